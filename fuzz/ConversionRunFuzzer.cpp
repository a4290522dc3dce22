// runConversion on arbitrary file contents: it either writes both files, each with one line per input
// line in the agreed layout, or raises one of the errors a bad file may cause and writes nothing. The
// results a caller receives agree with the files, and no temporary file is ever left behind.
#include "conversion/Conversion.h"
#include "conversion/Errors.h"
#include "conversion/LineReader.h"
#include "conversion/RecordParser.h"
#include "platform/Exceptions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A text's lines and the encoding its mark gave.
struct Text {
    std::vector<std::string> lines;
    platform::TextEncoding encoding = platform::TextEncoding::Ansi;

    long long count() const { return static_cast<long long>(lines.size()); }
};

// Fills text as it reads, so that a refusal half way keeps the lines before it.
void readText(conversion::LineReader reader, Text& text) {
    text.encoding = reader.encoding();
    for (std::string_view line; reader.next(line);)
        text.lines.emplace_back(line);
}

Text textOf(conversion::LineReader reader) {
    Text text;
    readText(std::move(reader), text);
    return text;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "runConversion: %s\n", what.c_str());
    std::abort();
}

void check(bool condition, const std::string& what) {
    if (!condition) fail(what);
}

// One folder for the whole campaign, in memory when the system offers it. Its name outlives every
// static object, so that the clean-up at exit can still read it.
const std::string& workFolder() {
    static const std::string* const folder = [] {
        const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/cloudcover-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) fail("cannot make a work folder");
        auto* name = new std::string(pattern + "/");
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(workFolder(), ignored);
        });
        return name;
    }();
    return *folder;
}

// "d,m,y" as the run writes it: three integers that no field can make negative, the month 0 to 12.
bool isDate(std::string_view text) {
    int fields = 0;
    long month = -1;
    std::size_t start = 0;
    for (std::size_t p = 0; p <= text.size(); ++p) {
        if (p < text.size() && text[p] != ',') continue;
        const std::string_view field = text.substr(start, p - start);
        if (field.empty() || field.find_first_not_of("0123456789") != field.npos) return false;
        if (++fields == 2) month = std::strtol(std::string(field).c_str(), nullptr, 10);
        start = p + 1;
    }
    return fields == 3 && month >= 0 && month <= 12;
}

// A fraction: capped at 1, a negative or minus-infinite one for a day without a value, or -NAN.
bool isFraction(std::string_view text) {
    if (text == "-NAN" || text == "-INF") return true;
    const std::size_t point = text.find('.');
    if (point == text.npos || text.size() - point != 4) return false;
    if (text.starts_with('-')) return true;
    return std::strtod(std::string(text).c_str(), nullptr) <= 1.0;
}

// Whether any data line gives an observed exposure, as the record parser reads it.
bool hasExposure(const Text& input) {
    for (std::size_t i = 1; i < input.lines.size(); ++i) {
        if (conversion::parseRecordLine(input.lines[i]).kind == conversion::ValueKind::Observed) return true;
    }
    return false;
}

void checkOutputs(const Text& input, const std::string& cloudPath, const std::string& combinedPath,
                  const conversion::RunResults& results) {
    const Text cloud = textOf(conversion::LineReader::fromFile(cloudPath));
    const Text combined = textOf(conversion::LineReader::fromFile(combinedPath));
    check(cloud.encoding == input.encoding, "the cloud cover file lost the input's encoding");
    check(combined.encoding == platform::TextEncoding::Ansi, "the combined file is not plain text");
    check(cloud.count() == input.count() && combined.count() == input.count(), "line counts differ");
    check(cloud.lines[0] == "#cloud,daily,fraction", "wrong cloud cover header");
    check(results.days.size() == static_cast<std::size_t>(input.count() - 1),
          "a day is missing from the results");
    check(combined.lines[0] == "#solar exposure-cloud cover,daily,fraction,fraction",
          "wrong combined header");
    for (std::size_t i = 1; i < input.lines.size(); ++i) {
        const std::string_view day = cloud.lines[i];
        const std::string_view both = combined.lines[i];
        const std::size_t fractionStart = day.rfind(',') + 1;
        const std::string_view date = day.substr(0, fractionStart - 1);
        const std::string_view fraction = day.substr(fractionStart);
        const std::string where = " in line " + std::to_string(i + 1) + ": " + std::string(day);
        check(isDate(date), "not a date" + where);
        check(isFraction(fraction), "not a fraction" + where);
        check(both.starts_with(std::string(date) + ",") && both.ends_with("," + std::string(fraction)),
              "the combined line disagrees" + where);
        const conversion::DayResult& result = results.days[i - 1];
        char expected[700];
        std::snprintf(expected, sizeof expected, "%d,%d,%d", result.day, result.month, result.year);
        check(date == expected, "the results' date disagrees" + where);
    }
}

// The folder holds the input and, after a run that succeeded, both outputs: nothing else.
void checkNothingLeft(const std::string& folder, bool converted) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        check(name == "input.csv" || (converted && (name == "out.csv" || name == "Allout.csv")),
              "the run left " + name + " behind");
    }
}

// A run's line errors: a number the conversions refuse, or a month out of range.
bool isLineError(const std::string& message) {
    return (message.starts_with("'") && (message.ends_with(" is not a valid integer value") ||
                                         message.ends_with(" is not a valid floating point value"))) ||
           message.starts_with("Invalid month ");
}

// The refusal of another Bureau product names the code that opens the line it stops at.
bool isProductRefusal(const std::string& message, const Text& input, long long lineNumber) {
    if (!message.starts_with("This is the Bureau's product ") || lineNumber < 2 || lineNumber > input.count())
        return false;
    const std::string& line = input.lines[static_cast<std::size_t>(lineNumber - 1)];
    const std::string code = line.substr(0, line.find_first_of(",;/"));
    return code.size() == 10 && code.starts_with("IDC") && code != "IDCJAC0016" &&
           message.find(code) != std::string::npos;
}

// Our own outputs are refused by their header line, before any line is read.
bool isOwnOutputRefusal(const std::string& message, long long lineNumber) {
    return lineNumber == 0 && message.starts_with("This is a ") &&
           message.ends_with(" written by this program, not a daily solar exposure file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = workFolder();
    const std::string inputPath = folder + "input.csv";
    const std::string cloudPath = folder + "out.csv";
    const std::string combinedPath = folder + "Allout.csv";
    std::remove(cloudPath.c_str());
    std::remove(combinedPath.c_str());
    {
        std::FILE* file = std::fopen(inputPath.c_str(), "wb");
        check(file && std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0,
              "cannot write input");
    }

    Text input;
    std::string loadError;
    long long notTextLine = 0; // the line that is no text, which the run reaches only after the ones before
    try {
        readText(conversion::LineReader::fromBytes(std::string(reinterpret_cast<const char*>(data), size)),
                 input);
    } catch (const conversion::NotTextError& error) {
        loadError = error.what();
        notTextLine = conversion::inputLineOf(error);
    } catch (const platform::EncodingError& error) {
        loadError = error.what();
    }

    conversion::RunResults results;
    try {
        conversion::runConversion(inputPath, folder, "out.csv", &results);
    } catch (const conversion::MissingInputError&) {
        check(false, "an existing input was not found");
    } catch (const platform::Exception& error) {
        const std::string message = error.what();
        check(!fs::exists(cloudPath) && !fs::exists(combinedPath), "a failed run wrote a file: " + message);
        checkNothingLeft(folder, false);
        if (isOwnOutputRefusal(message, conversion::inputLineOf(error)) ||
            isProductRefusal(message, input, conversion::inputLineOf(error))) {
            return 0;
        } else if (notTextLine > 0 && conversion::inputLineOf(error) >= 2 &&
                   conversion::inputLineOf(error) < notTextLine) {
            check(isLineError(message), "unexpected error before a line that is no text: " + message);
        } else if (!loadError.empty()) {
            check(message == loadError, "wrong error for undecodable bytes: " + message);
        } else if (input.count() < 3) {
            check(message.starts_with("List index out of bounds (2)"),
                  "wrong error for a short file: " + message);
        } else if (message == "The file has no day with a solar exposure value") {
            check(!hasExposure(input), "a file with an exposure was refused");
            check(conversion::inputLineOf(error) == 0, "a refusal of the whole file names a line");
        } else {
            check(conversion::inputLineOf(error) >= 2 && conversion::inputLineOf(error) <= input.count(),
                  "an error names no input line");
            check(isLineError(message), "unexpected error: " + message);
        }
        return 0;
    }
    check(loadError.empty() && input.count() >= 3, "a run succeeded on a file it cannot read");
    check(hasExposure(input), "a file without an exposure converted");
    checkOutputs(input, cloudPath, combinedPath, results);
    checkNothingLeft(folder, true);
    return 0;
}
