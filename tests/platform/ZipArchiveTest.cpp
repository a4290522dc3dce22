#include "platform/ZipArchive.h"
#include "Errors.h"
#include "Portability.h"
#include "TestFiles.h"
#include "ZipFiles.h"
#include "conversion/LineReader.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using testsupport::TempDir;

TEST(ZipArchive, IsZipFileByItsFirstBytes) {
    TempDir dir;
    testsupport::writeZip(dir.file("archive.bin"), {{"a.csv", "1"}});
    dir.write("empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    dir.write("text.zip", "Product code,Bureau\n");
    dir.write("short", "PK");
    testsupport::makeFifo(dir.file("pipe")); // Windows has none: there the row is one more missing file
    struct Row {
        const char* name;
        bool zip;
    };
    const Row rows[] = {
        {"archive.bin", true}, // the name does not matter
        {"empty.zip", true},   {"text.zip", false}, {"short", false},
        {"missing", false},    {"", false}, // the folder
        {"pipe", false},                    // never waited for
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::isZipFile(dir.file(row.name)), row.zip);
    }
}

TEST(ZipArchive, InflatedBytesMustMatchTheDeclaredSize) {
    // The compressed data of 1000 bytes, its headers claiming another size within the ratio limit.
    struct Row {
        std::uint32_t claimed;
        const char* message;
    };
    const Row rows[] = {
        {500, "The archive entry \"a.csv\" is damaged: it holds more bytes than its header declares"},
        {1500, "The archive entry \"a.csv\" is damaged: Zip archive inconsistent"}, // libzip notices first,
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.claimed);
        TempDir dir;
        testsupport::writeZip(dir.file("a.zip"), {{"a.csv", testsupport::noise(1000)}});
        std::string bytes = testsupport::readBytes(dir.file("a.zip"));
        testsupport::claimSize(bytes, row.claimed);
        testsupport::writeFile(dir.file("a.zip"), bytes);
        platform::ZipArchive archive(dir.file("a.zip"));
        EXPECT_EQ(testsupport::messageOf([&] { archive.read("a.csv"); }), std::string(row.message));
    }
}

TEST(ZipArchive, HostileArchivesAreRefusedBeforeTheyCostMemory) {
    struct Row {
        const char* name;
        std::vector<testsupport::ZipEntry> entries;
        std::function<void(std::string&)> damage; // applied to the archive's bytes when set
        std::string message; // "<archive>" stands for its path, "<size>" for its length in bytes
    };
    const Row rows[] = {
        {"headers declaring 1 GiB from 2 MiB of compressed bytes that are not there",
         {{"a.csv", std::string(5000, 'x')}},
         [](std::string& bytes) {
             testsupport::claimSize(bytes, 1u << 30);
             testsupport::putLittle32(bytes, 18, 2u << 20);
             testsupport::putLittle32(bytes, bytes.find(std::string("PK\x01\x02", 4)) + 20, 2u << 20);
         },
         "The archive entry \"a.csv\" is damaged: it declares 2097152 compressed bytes, the whole archive "
         "holds <size>"},
        {"a list of entries declared larger than 16 MiB",
         {{"a.csv", "x"}},
         [](std::string& bytes) { testsupport::putLittle32(bytes, bytes.size() - 22 + 12, 17u << 20); },
         "Cannot open archive \"<archive>\". Its list of entries takes 17825792 bytes, the limit is 16777216 "
         "bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.file("a.zip");
        testsupport::writeZip(path, row.entries);
        std::string bytes = testsupport::readBytes(path);
        if (row.damage) row.damage(bytes);
        testsupport::writeFile(path, bytes);
        std::string expected = row.message;
        for (const auto& [mark, text] :
             {std::pair<std::string, std::string>{"<archive>", path},
              std::pair<std::string, std::string>{"<size>", std::to_string(bytes.size())}})
            if (const auto at = expected.find(mark); at != std::string::npos)
                expected.replace(at, mark.size(), text);
        EXPECT_EQ(testsupport::messageOf([&] {
                      const platform::ZipArchive archive(path);
                      archive.read("a.csv");
                  }),
                  expected);
    }
}

TEST(ZipArchive, EntryReadInChunksStopsAtItsLimits) {
    // A UTF-16 text far larger than a chunk, read through the engine's reader: every line arrives whole.
    std::string text = "\xFF\xFE";
    const std::string line = std::string("1,2,3,4,5,6\r\n");
    for (int i = 0; i < 200'000; ++i)
        for (const char c : line) {
            text += c;
            text += '\0';
        }
    TempDir dir;
    testsupport::writeZip(dir.file("a.zip"), {{"a.csv", text}});
    const platform::ZipArchive archive(dir.file("a.zip"));
    auto reader =
        conversion::LineReader::fromSource(std::make_unique<platform::ZipEntryReader>(archive.open("a.csv")));
    std::size_t lines = 0;
    for (std::string_view got; reader.next(got); ++lines)
        ASSERT_EQ(got, "1,2,3,4,5,6") << lines;
    EXPECT_EQ(lines, 200'000u);
    // A limit below what the entry declares refuses it before a byte is inflated.
    EXPECT_EQ(testsupport::messageOf([&] { archive.open("a.csv", 1000); }),
              "The archive entry \"a.csv\" is too large: it declares " + std::to_string(text.size()) +
                  " bytes, the limit is 1000 bytes");
}

TEST(ZipArchive, AChangeOfTheArchiveWhileAnEntryIsReadIsRefused) {
    struct Row {
        const char* name;
        std::function<void(const std::string& path)> change;
    };
    const Row rows[] = {
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; }},
        {"truncated", [](const std::string& path) { std::filesystem::resize_file(path, 100); }},
        {"touched at the same size",
         [](const std::string& path) {
             // The clock may not have moved since the archive was opened.
             std::filesystem::last_write_time(path,
                                              std::filesystem::last_write_time(path) + std::chrono::hours(1));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // Noise does not deflate, so the entry is read from the disk as it goes.
        testsupport::writeZip(dir.file("a.zip"), {{"a.csv", testsupport::noise(1 << 20)}});
        const platform::ZipArchive archive(dir.file("a.zip"));
        platform::ZipEntryReader reader = archive.open("a.csv");
        char buffer[4096];
        EXPECT_EQ(reader.read(buffer, sizeof buffer), sizeof buffer);
        row.change(dir.file("a.zip"));
        try {
            while (reader.read(buffer, sizeof buffer) > 0) {
            }
            ADD_FAILURE() << "the change went unseen";
        } catch (const platform::ReadError& error) {
            EXPECT_STREQ(error.what(), "The archive changed while it was being read");
        }
    }
}

// The archive is read from the file opened and checked, never again by its path: a pipe put in its
// place after the check, or at its name from the start, cannot make the run wait for a writer.
TEST(ZipArchive, IsReadFromTheFileOpenedNotByItsPathAgain) {
    SKIP_ON_WINDOWS("pipes in folders");
    TempDir dir;
    testsupport::writeZip(dir.file("a.zip"), {{"a.csv", "x,y\n"}});
    {
        const platform::ZipArchive archive(dir.file("a.zip"));
        std::filesystem::rename(dir.file("a.zip"), dir.file("b.zip"));
        ASSERT_TRUE(testsupport::makeFifo(dir.file("a.zip")));
        platform::ZipEntryReader reader = archive.open("a.csv");
        char buffer[16];
        EXPECT_EQ(reader.read(buffer, sizeof buffer), 4u);
    }
    try {
        const platform::ZipArchive archive(dir.file("a.zip"));
        ADD_FAILURE() << "a pipe was taken for an archive";
    } catch (const platform::Exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open archive \"" + dir.file("a.zip") + "\". Invalid argument");
    }
}
