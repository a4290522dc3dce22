#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace testsupport {

// Paths as the program takes them: UTF-8 on every system. (On Windows, std::filesystem's narrow text is
// not UTF-8, so non-ASCII names go through these.)
inline std::filesystem::path pathOf(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(pathOf(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        // A random name; creating the folder fails while another test holds that name.
        std::random_device seed;
        std::mt19937_64 random((std::uint64_t{seed()} << 32) ^ seed());
        do {
            m_path = std::filesystem::temp_directory_path() / ("cloudcover-test-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(m_path));
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The folder as the engine takes it: with its trailing separator.
    std::string dir() const { return utf8Of(m_path) + "/"; }
    // A path in the folder, joined as the engine joins a folder and a name.
    std::string file(std::string_view name) const { return dir() + std::string(name); }
    // Writes a file in the folder and gives its path.
    std::string write(std::string_view name, std::string_view bytes) const {
        writeFile(file(name), bytes);
        return file(name);
    }

private:
    std::filesystem::path m_path;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(pathOf(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines joined with CR LF after each, as the outputs are written.
inline std::string crlfLines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text.append(line);
        text.append("\r\n");
    }
    return text;
}

// The folder of the public real data, next to the project; empty when it is not there.
inline std::filesystem::path sharedDataDir() {
#ifdef CLOUDCOVER_SHARED_DATA_DIR
    const std::filesystem::path dir(CLOUDCOVER_SHARED_DATA_DIR);
    std::error_code error;
    if (std::filesystem::is_directory(dir, error)) return dir;
#endif
    return {};
}

} // namespace testsupport
