#include "Formatter.h"

#include "Exceptions.h"

#include <charconv>
#include <cmath>

namespace platform {
namespace {

[[noreturn]] void refuseFormat(std::string_view format) {
    throw Exception("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

void appendInteger(std::string& out, std::int32_t value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendFixed3(std::string& out, Extended value) {
    if (std::isnan(value)) {
        out.append(std::signbit(value) ? "-NAN" : "+NAN");
        return;
    }
    if (std::isinf(value)) {
        out.append(value < 0 ? "-INF" : "+INF");
        return;
    }
    // Room for the largest Extended in fixed notation (4933 digits) and its decimals.
    char buffer[4960];
    const auto asDouble = static_cast<double>(value);
    // Most values are exact doubles; the double routine is much the faster of the two.
    const auto result = static_cast<Extended>(asDouble) == value
                            ? std::to_chars(buffer, buffer + sizeof buffer, asDouble, std::chars_format::fixed, 3)
                            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    out.append(buffer, result.ptr);
}

} // namespace

void appendFormat(std::string& out, std::string_view format, std::initializer_list<FormatArg> args) {
    auto arg = args.begin();
    std::size_t pos = 0;
    while (pos < format.size()) {
        const std::size_t percent = format.find('%', pos);
        out.append(format.substr(pos, percent - pos));
        if (percent == std::string_view::npos) break;
        const std::string_view rest = format.substr(percent);
        if (rest.starts_with("%%")) {
            out.push_back('%');
            pos = percent + 2;
        } else if (rest.starts_with("%i")) {
            if (arg == args.end() || !arg->isInteger()) refuseFormat(format);
            appendInteger(out, (arg++)->integer());
            pos = percent + 2;
        } else if (rest.starts_with("%0.3f")) {
            if (arg == args.end() || arg->isInteger()) refuseFormat(format);
            appendFixed3(out, (arg++)->real());
            pos = percent + 5;
        } else {
            refuseFormat(format);
        }
    }
}

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    appendFormat(out, format, args);
    return out;
}

} // namespace platform
