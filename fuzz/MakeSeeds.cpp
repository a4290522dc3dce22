// cloudcover-fuzz-seeds FOLDER: writes the seed corpora of the fuzz targets into FOLDER/<target>/,
// made by our own sample generator and a few hand-made files, so that no corpus is ever committed.
#include "SampleGenerator.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct Seed {
    std::string name;
    std::string bytes;
};

std::string sample(std::int64_t days, std::uint32_t seed, double emptyRate) {
    samplegen::SampleOptions options;
    options.days = days;
    options.seed = seed;
    options.emptyRate = emptyRate;
    options.oddLines = true;
    return samplegen::generateSample(options);
}

std::string withLineEnds(const std::string& text, const std::string& lineEnd) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out.append(lineEnd);
        else
            out.push_back(c);
    }
    return out;
}

// The generator writes ASCII only, so each byte is one UTF-16 code unit.
std::string asUtf16(const std::string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) {
        out.push_back(bigEndian ? '\0' : c);
        out.push_back(bigEndian ? c : '\0');
    }
    return out;
}

std::vector<Seed> fileSeeds() {
    const std::string small = sample(40, 3, 0.1);
    const std::string crlf = withLineEnds(small, "\r\n");
    return {
        {"days-3", sample(3, 1, 0.0)},
        {"days-10", sample(10, 2, 0.3)},
        {"days-40", small},
        {"days-400", sample(400, 4, 0.05)},
        {"crlf", crlf},
        {"cr", withLineEnds(small, "\r")},
        {"utf8-mark", "\xEF\xBB\xBF" + crlf},
        {"utf16le", asUtf16(crlf, false)},
        {"utf16be", asUtf16(crlf, true)},
        {"two-days", "h\nX,Y,2020,3,1,10\nX,Y,2020,3,2,20\n"},
        {"gap-kinds", "h\nX,Y,2001,3,15,\nX,Y,2001,3,16,12.3\nX,Y,2001,3,17\nX,Y,2001,3,18,9000\n"
                      "X,Y,2001,4,1,\nX,Y,2001,5,1,\nX,Y,2001,5,2,7.5\n"},
        {"month-13", "h\nX,Y,2020,3,1,5\nX,Y,2020,3,2,5\nX,Y,2020,13,3,5\n"},
        {"month-0", "h\nX,Y,2020,0,1,0\nX,Y,2020,0,2,4\n"},
        {"empty-lines", "h\n\n\n\n"},
        {"bad-numbers", "h\nX,Y,2001,3,1,1.2\nX,Y,2001,3,2,1.2.3\nX,Y,2001.0,3,3,4\n"},
        {"nul-bytes", "h\nX,Y,2001,3,1,5\0\nX,Y,2001,3,2,6\n"s},
    };
}

std::vector<Seed> textSeeds() {
    std::vector<Seed> seeds = fileSeeds();
    seeds.push_back({"mixed-breaks", "a\r\nb\nc\rd\n\re"});
    seeds.push_back({"utf8-text", "\xEF\xBB\xBF"
                                  "caf\xC3\xA9\r\n\xF0\x9F\x8C\x9E\r\n"});
    seeds.push_back({"utf16-pair", "\xFF\xFE"
                                   "=\xD8\x00\xDE\r\0\n\0"s});
    seeds.push_back({"ansi-high", "\xE9t\xE9\r\n\xFF\r\n"});
    return seeds;
}

// Record lines of every kind.
std::vector<Seed> lineSeeds() {
    std::set<std::string> lines;
    std::string text = sample(200, 5, 0.1);
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != text.npos; start = end + 1)
        lines.insert(text.substr(start, end - start));
    for (const char* line :
         {"X,Y,2001,3,15,22.7", "X,Y,2001,3,15,", "X,Y,2001,3,15,,Z", "X;Y;2001;3;15;22.7",
          "X,Y,2001/3/15,22.7", ",,,,,", ",,,,,,", "X,Y,2001,3,15,1.2.3", "X,Y,2001,3,15,.",
          "X,Y,2147483648,3,15,1", "X,Y,2001.0,3,15,1", "X,Y,007,3,15,0.1", "X,Y,2001,3,15,9000"})
        lines.insert(line);
    std::vector<Seed> seeds;
    int number = 0;
    for (const std::string& line : lines)
        seeds.push_back({"line-" + std::to_string(number++), line});
    return seeds;
}

// Archives made with libzip from generated files and notes, whole and cut, and notes on their own.
std::string zipOf(const std::vector<Seed>& entries, const fs::path& scratch) {
    int error = 0;
    zip_t* archive = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot make an archive");
    for (const Seed& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        if (!source || zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("cannot add to an archive");
    }
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write an archive");
    std::ifstream in(scratch, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(scratch);
    return bytes;
}

std::vector<Seed> archiveSeeds(const fs::path& scratch) {
    const std::string note = "Station details\r\nStation name: PERTH AIRPORT\r\n"
                             "Bureau of Meteorology station number: 009021\r\n"
                             "Latitude (decimal degrees, south negative): -31.93\r\n"
                             "Longitude (decimal degrees, east positive): 115.98\r\n"
                             "Height of station above mean sea level (metres): 15.4\r\n";
    const std::string data = sample(40, 6, 0.1);
    const std::string bureau = "IDCJAC0016_009021_1800";
    std::vector<Seed> seeds = {
        {"bureau", zipOf({{bureau + "_Data.csv", data}, {bureau + "_Note.txt", note}}, scratch)},
        {"utf16", zipOf({{"solar.csv", asUtf16(withLineEnds(data, "\r\n"), false)}}, scratch)},
        {"two-csv", zipOf({{"a.csv", data}, {"b.csv", data}}, scratch)},
        {"empty", zipOf({{"solar.csv", ""}}, scratch)},
        {"note", note},
        {"note-lf", withLineEnds(note, "\n")},
    };
    const std::string whole = seeds.front().bytes;
    seeds.push_back({"cut", whole.substr(0, whole.size() / 2)});
    return seeds;
}

void writeAll(const fs::path& folder, const std::vector<Seed>& seeds) {
    fs::create_directories(folder);
    for (const Seed& seed : seeds) {
        std::ofstream file(folder / seed.name, std::ios::binary);
        file << seed.bytes;
        if (!file.flush()) throw std::runtime_error("cannot write " + (folder / seed.name).string());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: cloudcover-fuzz-seeds FOLDER\n";
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        writeAll(folder / "read-line", lineSeeds());
        writeAll(folder / "line-reader", textSeeds());
        writeAll(folder / "conversion-run", fileSeeds());
        fs::create_directories(folder);
        writeAll(folder / "archive", archiveSeeds(folder / "scratch.zip"));
    } catch (const std::exception& error) {
        std::cerr << "cloudcover-fuzz-seeds: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
