// Inputs as the converter and the window plan and load them: a CSV file with the note beside it, or a
// downloaded zip archive, read where the build has libzip and refused with a message that says what to do
// where not.
#include "conversion/Conversion.h"
#include "Errors.h"
#include "FolderEntries.h"
#include "Portability.h"
#include "TestFiles.h"
#if CLOUDCOVER_TESTS_WITH_LIBZIP
#include "ZipFiles.h"
#endif
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#if CLOUDCOVER_TESTS_WITH_LIBZIP
using testsupport::TempDir;
using testsupport::ZipEntry;

namespace {

const std::string kCsv = "Product code,Bureau of Meteorology station number,Year,Month,Day,"
                         "Daily global solar exposure (MJ/m*m)\r\n"
                         "IDCJAC0016,009021,1990,01,01,31.2\r\n"
                         "IDCJAC0016,009021,1990,01,02,\r\n"
                         "IDCJAC0016,009021,1990,01,03,29.9\r\n";

const std::string kNote = "Station details\n"
                          "Station name: PERTH AIRPORT\n"
                          "Bureau of Meteorology station number: 009021\n"
                          "Latitude (decimal degrees, south negative): -31.93\n"
                          "Longitude (decimal degrees, east positive): 115.98\n";

const std::string kBureau = "IDCJAC0016_009021_1800";

struct Row {
    const char* name;
    std::vector<ZipEntry> entries;
    std::function<void(std::string&)> damage; // applied to the archive's bytes when set
    const char* content;                      // the bytes expected, or nullptr when refused
    const char* displayName;                  // for an accepted archive
    const char* message;                      // for a refused archive; "<archive>" stands for its path
};

// A byte in the middle of the first entry's compressed data, turned over.
void flipDataByte(std::string& bytes) {
    bytes.at(30 + 9 + 40) ^= 0x55;
}

} // namespace

TEST(Conversion, ArchivesGiveTheirCsvBytesOrARefusal) {
    const std::string noise = testsupport::noise(1000);
    const std::string bigNoise = testsupport::noise(2 << 20);
    const Row rows[] = {
        {"one CSV", {{"solar.csv", kCsv}}, nullptr, kCsv.c_str(), "input.zip (solar.csv)", nullptr},
        {"the Bureau's layout",
         {{kBureau + "_Data.csv", kCsv}, {kBureau + "_Note.txt", kNote}},
         nullptr,
         kCsv.c_str(),
         "input.zip (IDCJAC0016_009021_1800_Data.csv)",
         nullptr},
        {"_Data.csv wins over another CSV",
         {{"readme.csv", "x"}, {kBureau + "_DATA.CSV", kCsv}},
         nullptr,
         kCsv.c_str(),
         "input.zip (IDCJAC0016_009021_1800_DATA.CSV)",
         nullptr},
        {"folder entries are no files, even one named like a CSV",
         {{"odd.csv/", "", false, true}, {"download/", "", false, true}, {"download/solar.csv", kCsv}},
         nullptr,
         kCsv.c_str(),
         "input.zip (solar.csv)",
         nullptr},
        {"macOS shadow files are no data",
         {{"solar.csv", kCsv}, {"__MACOSX/._solar.csv", "shadow"}},
         nullptr,
         kCsv.c_str(),
         "input.zip (solar.csv)",
         nullptr},
        {"an empty CSV is content like any other",
         {{"solar.csv", ""}},
         nullptr,
         "",
         "input.zip (solar.csv)",
         nullptr},
        {"no CSV", {{"readme.txt", "hello"}}, nullptr, nullptr, nullptr, "The archive holds no CSV file"},
        {"two CSVs",
         {{"a.csv", kCsv}, {"b.CSV", kCsv}},
         nullptr,
         nullptr,
         nullptr,
         "The archive holds more than one CSV file to convert: \"a.csv\", \"b.CSV\""},
        {"two _Data.csv beside another CSV",
         {{"x.csv", kCsv}, {"A_Data.csv", kCsv}, {"sub/B_Data.csv", kCsv}},
         nullptr,
         nullptr,
         nullptr,
         "The archive holds more than one CSV file to convert: \"A_Data.csv\", \"sub/B_Data.csv\""},
        {"a name with a control character: libzip reads it as code page 437, so no escape reaches a terminal",
         {{"a\x1b[2J.csv", kCsv}, {"b.csv", kCsv}},
         nullptr,
         nullptr,
         nullptr,
         "The archive holds more than one CSV file to convert: \"a\u2190[2J.csv\", \"b.csv\""},
        {"an encrypted entry",
         {{"solar.csv", kCsv, true}},
         nullptr,
         nullptr,
         nullptr,
         "The archive entry \"solar.csv\" is encrypted; only archives without a password can be read"},
        {"damaged compressed data",
         {{"solar.csv", noise}},
         flipDataByte,
         nullptr,
         nullptr,
         "The archive entry \"solar.csv\" is damaged: CRC error"},
        {"a cut-off archive",
         {{"solar.csv", kCsv}},
         [](std::string& bytes) { bytes.resize(bytes.size() / 2); },
         nullptr,
         nullptr,
         "Cannot open archive \"<archive>\". Not a zip archive"},
        {"an entry claiming 1.5 GiB",
         {{"solar.csv", bigNoise}},
         [](std::string& bytes) { testsupport::claimSize(bytes, 3u << 29); },
         nullptr,
         nullptr,
         "The archive entry \"solar.csv\" is too large: it declares 1610612736 bytes, the limit is "
         "1073741824 "
         "bytes"},
        {"an entry claiming 100,000 times its compressed size",
         {{"solar.csv", noise}},
         [](std::string& bytes) { testsupport::claimSize(bytes, 100'000'000); },
         nullptr,
         nullptr,
         "The archive entry \"solar.csv\" is compressed more than 1000:1; it is refused as a possible zip "
         "bomb"},
        {"an archive without entries (PK 5 6)",
         {},
         [](std::string& bytes) { bytes = std::string("PK\x05\x06", 4) + std::string(18, '\0'); },
         nullptr,
         nullptr,
         "The archive holds no CSV file"},
        {"text under a .zip name",
         {},
         [](std::string& bytes) { bytes = kCsv; },
         nullptr,
         nullptr,
         "Cannot open archive \"<archive>\". Not a zip archive"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The Windows libzip has no crypto library: it reads any archive but makes no encrypted one.
        const bool encrypts = std::any_of(row.entries.begin(), row.entries.end(),
                                          [](const ZipEntry& entry) { return entry.encrypted; });
        if (encrypts && !zip_encryption_method_supported(ZIP_EM_AES_256, 1)) continue;
        TempDir dir;
        const std::string path = dir.file("input.zip");
        if (!row.entries.empty()) testsupport::writeZip(path, row.entries);
        if (row.damage) {
            std::string bytes = testsupport::readBytes(path);
            row.damage(bytes);
            testsupport::writeFile(path, bytes);
        }
        if (row.content) {
            conversion::InputSource source = conversion::openInput(path);
            ASSERT_TRUE(source.content.has_value());
            EXPECT_EQ(source.content->readAll(), row.content);
            EXPECT_EQ(source.displayName, row.displayName);
        } else {
            std::string expected = row.message;
            if (const auto at = expected.find("<archive>"); at != std::string::npos)
                expected.replace(at, 9, path);
            // Damage inside the data shows while it is read.
            EXPECT_EQ(testsupport::messageOf([&] {
                          conversion::InputSource source = conversion::openInput(path);
                          if (source.content) source.content->readAll();
                      }),
                      expected);
        }
        // Nothing is ever extracted beside the archive.
        EXPECT_EQ(testsupport::folderEntries(dir.path()), std::vector<std::string>{"input.zip"});
    }
}

TEST(Conversion, StationDetailsComeFromTheNoteInsideOrBeside) {
    TempDir dir;
    // The height the note leaves out is the table's.
    const conversion::StationDetails perth{"PERTH AIRPORT", "009021", "-31.93", "115.98", "15.4"};

    const std::string archive = dir.file("download.zip");
    testsupport::writeZip(archive, {{kBureau + "_Data.csv", kCsv}, {kBureau + "_Note.txt", kNote}});
    EXPECT_EQ(conversion::planInput(archive).station, perth);

    const std::string csv = dir.write(kBureau + "_Data.csv", kCsv);
    dir.write(kBureau + "_Note.txt", kNote);
    const conversion::InputSource beside = conversion::openInput(csv);
    EXPECT_FALSE(beside.content.has_value()) << "a CSV is read from its path by the engine";
    EXPECT_EQ(conversion::planInput(csv).station, perth);
    EXPECT_EQ(beside.displayName, kBureau + "_Data.csv");

    // Without a note, all of it is the table's, for the station of the data lines.
    const std::string plain = dir.write("solar.csv", kCsv);
    EXPECT_EQ(conversion::planInput(plain).station,
              (conversion::StationDetails{"PERTH AIRPORT", "009021", "-31.9275", "115.9764", "15.4"}));
    const std::string unknown = dir.write("unknown.csv", "h\nX,999999,1990,1,1,20\n");
    EXPECT_EQ(conversion::planInput(unknown).station, conversion::StationDetails{});

    // An archive is opened once for its note and its first data line: without a note, the table tells
    // the station of the entry's lines; without one data entry, neither is read.
    testsupport::writeZip(dir.file("bare.zip"), {{kBureau + "_Data.csv", kCsv}});
    const conversion::InputPlan bare = conversion::planInput(dir.file("bare.zip"));
    EXPECT_TRUE(bare.archive);
    EXPECT_EQ(bare.dataStation, "009021");
    EXPECT_EQ(bare.station.name, "PERTH AIRPORT");
    testsupport::writeZip(dir.file("two.zip"),
                          {{"a_Data.csv", kCsv}, {"b_Data.csv", kCsv}, {kBureau + "_Note.txt", kNote}});
    const conversion::InputPlan two = conversion::planInput(dir.file("two.zip"));
    EXPECT_TRUE(two.archive);
    EXPECT_EQ(two.dataStation, "");
    EXPECT_EQ(two.station, conversion::StationDetails{});
}

// The place wins in this order: the command line, the note, the user's stations, the shipped table.
TEST(Conversion, ThePlaceComesFromTheOptionThenTheNoteThenTheTable) {
    using conversion::PlaceSource;
    const auto mine = std::make_shared<conversion::StationTable>(
        conversion::StationTable::parseUserFile("9021,-32.5,20,MY PERTH\n123456,-12.5,30\n", "mine.csv"));
    struct Row {
        const char* name;
        const char* number;           // of the data lines
        const char* note;             // beside the input; none when null
        std::optional<double> option; // --latitude
        bool userStations;
        PlaceSource source;
        double latitude;
        double elevation;
        const char* stationName;
    };
    const Row rows[] = {
        {"the table", "009021", nullptr, {}, false, PlaceSource::Table, -31.9275, 15.4, "PERTH AIRPORT"},
        {"the user's stations over the table",
         "009021",
         nullptr,
         {},
         true,
         PlaceSource::StationsFile,
         -32.5,
         20,
         "MY PERTH"},
        {"a station only the user knows",
         "123456",
         nullptr,
         {},
         true,
         PlaceSource::StationsFile,
         -12.5,
         30,
         ""},
        {"the note over both",
         "009021",
         "Station name: NOTED\nLatitude: -31.93\nHeight of station: 12\n",
         {},
         true,
         PlaceSource::Note,
         -31.93,
         12,
         "NOTED"},
        {"a note without a place: the table's",
         "009021",
         "Station name: NOTED\n",
         {},
         false,
         PlaceSource::Table,
         -31.9275,
         15.4,
         "NOTED"},
        {"the option over all", "009021", "Latitude: -31.93\n", -20.0, true, PlaceSource::Option, -20, 20,
         "MY PERTH"},
        {"no place anywhere", "999999", nullptr, {}, true, PlaceSource::None, 0, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string input =
            dir.write("X_Data.csv", std::string("h\nIDCJAC0016,") + row.number + ",1990,1,1,20\n");
        if (row.note) dir.write("X_Note.txt", row.note);
        conversion::PlanRequest request;
        request.latitude = row.option;
        if (row.userStations) request.stations = mine;
        const conversion::InputPlan plan = conversion::planInput(input, request);
        EXPECT_EQ(plan.placeSources.latitude, row.source);
        EXPECT_EQ(plan.station.name, row.stationName);
        if (row.source == PlaceSource::None) {
            EXPECT_FALSE(plan.site.has_value());
            continue;
        }
        ASSERT_TRUE(plan.site.has_value());
        EXPECT_EQ(plan.site->latitude, row.latitude);
        EXPECT_EQ(plan.site->elevation, row.elevation);
    }
}

// The reference is asked for in the request and set at the place the plan finds, so no caller patches a
// plan; without a place the plan keeps the monthly reference, which the caller then refuses to run.
TEST(Conversion, TheRequestChoosesTheReferenceAtThePlaceFound) {
    struct Row {
        const char* why;
        const char* number; // of the data lines
        bool clearSky;
        bool judgeSuspects;
        bool placed; // the clear sky and the judging happen at a site
    };
    const Row rows[] = {
        {"monthly, nothing judged", "009021", false, false, true},
        {"the clear sky at the table's place", "009021", true, false, true},
        {"the suspect days judged there", "009021", false, true, true},
        {"no place: monthly, nothing judged", "999999", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        TempDir dir;
        const std::string input =
            dir.write("X_Data.csv", std::string("h\nIDCJAC0016,") + row.number + ",1990,1,1,20\n");
        const conversion::InputPlan plan =
            conversion::planInput(input, {.clearSky = row.clearSky, .judgeSuspects = row.judgeSuspects});
        EXPECT_EQ(plan.site.has_value(), row.placed);
        const auto latitudeOf = [](const std::optional<conversion::solar::Site>& site) {
            return site ? std::optional(site->latitude) : std::nullopt;
        };
        const std::optional<double> placed = latitudeOf(plan.site);
        EXPECT_EQ(latitudeOf(plan.reference.clearSky), row.clearSky ? placed : std::nullopt);
        EXPECT_EQ(latitudeOf(plan.reference.suspectsAt), row.judgeSuspects ? placed : std::nullopt);
    }
}

TEST(Conversion, AMissingOrOddInputIsLeftToTheEngine) {
    TempDir dir;
    testsupport::makeFifo(dir.file("pipe.zip")); // Windows has none: there it is one more missing file
    // The engine reports these as it always has; loading them must neither fail nor wait.
    for (const std::string& path : {dir.file("missing.csv"), dir.file("missing.zip"), dir.dir(),
                                    dir.file("pipe.zip"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(conversion::openInput(path).content.has_value());
        EXPECT_EQ(conversion::planInput(path).station, conversion::StationDetails{});
    }
}

TEST(Conversion, ConvertInputTakesACsvOrAnArchiveAndSaysWhatIsMissing) {
    TempDir dir;
    const std::string csv = dir.write("solar.csv", kCsv);
    const std::string archive = dir.file("download.zip");
    testsupport::writeZip(archive, {{kBureau + "_Data.csv", kCsv}, {kBureau + "_Note.txt", kNote}});
    const auto fromCsv = conversion::convertInput(conversion::planInput(csv, {.name = "csv.csv"}));
    const auto fromArchive =
        conversion::convertInput(conversion::planInput(archive, {.name = "zip.csv"}), {.keepDays = false});
    ASSERT_TRUE(fromCsv && fromArchive);
    EXPECT_EQ(testsupport::readFile(dir.file("csv.csv")), testsupport::readFile(dir.file("zip.csv")));
    EXPECT_EQ(fromCsv->results.days.size(), 3u);
    EXPECT_TRUE(fromArchive->results.days.empty());
    EXPECT_EQ(fromArchive->source.station.name, "PERTH AIRPORT");

    // Asked after the input is found, before anything is written; a no writes nothing.
    int asked = 0;
    EXPECT_FALSE(
        conversion::convertInput(conversion::planInput(archive, {.name = "declined.csv"}), {.mayWrite = [&] {
                                     ++asked;
                                     return false;
                                 }}));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(std::filesystem::exists(testsupport::pathOf(dir.file("declined.csv"))));

    const std::pair<std::string, const char*> missing[] = {{dir.file("missing.csv"), "No such file"},
                                                           {dir.file("missing.zip"), "No such file"},
                                                           {dir.dir(), "Is a directory"}};
    for (const auto& row : missing) {
        // A named path, not a structured binding: clang 14 cannot capture those in the lambda.
        const std::string& path = row.first;
        const char* const message = row.second;
        SCOPED_TRACE(path);
        EXPECT_EQ(testsupport::messageOf<conversion::MissingInputError>([&] {
                      conversion::convertInput(conversion::planInput(path, {.name = "out.csv"}),
                                               {.mayWrite = [&] {
                                                   ++asked;
                                                   return true;
                                               }});
                  }),
                  message);
    }
    EXPECT_EQ(asked, 1) << "nothing is asked about an input that is not there";

    // The run takes the plan as true: an input gone since it was planned fails as it is opened, and an
    // output that became the input since is still refused.
    const conversion::InputPlan gone =
        conversion::planInput(dir.write("gone.csv", kCsv), {.name = "gone-out.csv"});
    std::filesystem::remove(testsupport::pathOf(dir.file("gone.csv")));
    EXPECT_EQ(testsupport::messageOf<platform::FileOpenError>([&] { conversion::convertInput(gone); }),
              "Cannot open file \"" + dir.file("gone.csv") + "\". No such file or directory");
    const conversion::InputPlan over = conversion::planInput(csv, {.name = "over.csv"});
    ASSERT_TRUE(platform::os::hardLink(csv, dir.file("Allover.csv")));
    EXPECT_EQ(testsupport::messageOf<platform::FileCreateError>([&] { conversion::convertInput(over); }),
              "Cannot create file \"" + dir.file("Allover.csv") + "\". It is the input file");
    EXPECT_EQ(testsupport::readFile(csv), kCsv);
    EXPECT_FALSE(std::filesystem::exists(testsupport::pathOf(dir.file("over.csv"))));
    EXPECT_FALSE(std::filesystem::exists(testsupport::pathOf(dir.file("gone-out.csv"))));
}

// An archive's data entry converts as the CSV itself would, and never over the archive it came from.
TEST(Conversion, AnArchiveConvertsAsItsCsv) {
    TempDir dir;
    const std::string csv = dir.write("solar.csv", kCsv);
    conversion::runConversion(csv, dir.dir(), "csv.csv");
    testsupport::writeZip(dir.file("download.zip"), {{kBureau + "_Data.csv", kCsv}});
    conversion::convertInput(conversion::planInput(dir.file("download.zip"), {.name = "zip.csv"}));
    EXPECT_EQ(testsupport::readFile(dir.file("zip.csv")), testsupport::readFile(dir.file("csv.csv")));
    EXPECT_EQ(testsupport::readFile(dir.file("Allzip.csv")), testsupport::readFile(dir.file("Allcsv.csv")));

    testsupport::writeZip(dir.file("Allcloudcover.csv"), {{kBureau + "_Data.csv", kCsv}});
    EXPECT_EQ(testsupport::messageOf<platform::FileCreateError>(
                  [&] { conversion::convertInput(conversion::planInput(dir.file("Allcloudcover.csv"))); }),
              "Cannot create file \"" + dir.file("Allcloudcover.csv") + "\". It is the input file");
}

// A small archive of empty lines would make outputs many times its size: each output stops at what the
// entry itself may hold, counted on the bytes written, and nothing is written.
TEST(Conversion, AnArchivesOutputsAreBoundedByItsLimits) {
    TempDir dir;
    const std::string path = dir.file("input.zip");
    testsupport::writeZip(path, {{"solar.csv", kCsv + std::string(std::size_t{3} << 20, '\n')}});
    const std::string message = testsupport::messageOf<platform::WriteError>(
        [&] { conversion::convertInput(conversion::planInput(path)); });
    // The combined file's lines are the longer; the limit is 1000 times what zlib made of the entry.
    EXPECT_TRUE(message.starts_with("Stream write error: \"" + dir.file("Allcloudcover.csv") +
                                    "\" would grow beyond "))
        << message;
    EXPECT_TRUE(message.ends_with("000 bytes, as much as the archive's entry may hold (1000 times its "
                                  "compressed size, at most 1 GiB); nothing was written"))
        << message;
    EXPECT_EQ(testsupport::folderEntries(dir.path()), std::vector<std::string>{"input.zip"});
}

TEST(Conversion, AnArchiveChangedDuringTheRunWritesNothing) {
    TempDir dir;
    const std::string path = dir.file("input.zip");
    testsupport::writeZip(path, {{"solar.csv", kCsv}});
    // The entry is open by the time the run asks whether it may write.
    EXPECT_EQ(testsupport::messageOf<platform::ReadError>([&] {
                  conversion::convertInput(conversion::planInput(path), {.mayWrite = [&] {
                                               std::ofstream(path, std::ios::app)
                                                   << "appended while the run reads";
                                               return true;
                                           }});
              }),
              "The archive changed while it was being read");
    EXPECT_EQ(testsupport::folderEntries(dir.path()), std::vector<std::string>{"input.zip"});
}
#else
// Inputs in a build without libzip (the Windows build): an archive is still recognised, by its first
// bytes or its name, and refused with a message that says what to do; a CSV file and the note beside
// it are read as in every build.
using testsupport::TempDir;
using namespace std::string_literals;

TEST(Conversion, ArchivesAreRefusedWithAMessage) {
    struct Row {
        const char* name;
        const char* file;
        std::string bytes;
    };
    const Row rows[] = {
        {"an archive, by its first bytes", "download.dat", "PK\x03\x04\x14\x00\x00\x00"s},
        {"an archive without entries", "empty.zip", "PK\x05\x06"s + std::string(18, '\0')},
        {"a damaged download, by its name", "damaged.ZIP", "not an archive"},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.write(row.file, row.bytes);
        EXPECT_TRUE(conversion::isArchiveInput(path));
        EXPECT_EQ(testsupport::messageOf([&] { conversion::openInput(path); }),
                  "Cannot open archive \"" + path +
                      "\". This build of the program reads no zip archives; unpack it "
                      "and convert its CSV file");
    }
}

TEST(Conversion, CsvFilesAndTheirNotesAreReadAsInEveryBuild) {
    TempDir dir;
    const std::string csv =
        dir.write("IDCJAC0016_009021_1800_Data.csv", "Product code\r\nIDCJAC0016,009021\r\n");
    dir.write("IDCJAC0016_009021_1800_Note.txt", "Station details\n"
                                                 "Station name: PERTH AIRPORT\n"
                                                 "Bureau of Meteorology station number: 009021\n");
    EXPECT_FALSE(conversion::isArchiveInput(csv));
    const conversion::InputSource source = conversion::openInput(csv);
    EXPECT_FALSE(source.content.has_value()) << "a CSV is read from its path by the engine";
    EXPECT_EQ(conversion::planInput(csv).station.name, "PERTH AIRPORT");
    EXPECT_EQ(source.displayName, "IDCJAC0016_009021_1800_Data.csv");
}
#endif

// The plan places every file a run writes, one way for the converter and the window, and finds the
// station's place once: what the user gives first, then the note.
TEST(InputPlan, PlacesEveryFileTheRunWrites) {
    struct Row {
        const char* name;
        conversion::PlanRequest request;
        const char* cloudCover;
        const char* combined;
        const char* details;
        const char* plot;
    };
    const Row rows[] = {
        {"the defaults: beside the input",
         {},
         "data/x_Data.csv.d/cloudcover.csv",
         "data/x_Data.csv.d/Allcloudcover.csv",
         "",
         ""},
        {"{stem} in the name",
         {.name = "{stem}-cc.csv"},
         "data/x_Data.csv.d/x_Data-cc.csv",
         "data/x_Data.csv.d/Allx_Data-cc.csv",
         "",
         ""},
        // A relative details or plot file goes into the output folder, a separator added to it.
        {"an output folder",
         {.folder = "out", .details = "{stem}.details.csv", .plot = "/charts/{stem}.svg"},
         "out/cloudcover.csv",
         "out/Allcloudcover.csv",
         "out/x_Data.details.csv",
         "/charts/x_Data.svg"},
        // Without one, a relative details file is taken from the working folder, not the input's.
        {"details without an output folder",
         {.details = "d.csv"},
         "data/x_Data.csv.d/cloudcover.csv",
         "data/x_Data.csv.d/Allcloudcover.csv",
         "d.csv",
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const conversion::InputPlan plan = conversion::planInput("data/x_Data.csv.d/x_Data.csv", row.request);
        EXPECT_EQ(plan.input, "data/x_Data.csv.d/x_Data.csv");
        EXPECT_FALSE(plan.inputKey.has_value()) << "no file is there; its run says so";
        EXPECT_EQ(plan.outputs.cloudCover, row.cloudCover);
        EXPECT_EQ(plan.outputs.combined, row.combined);
        EXPECT_EQ(plan.details, row.details);
        EXPECT_EQ(plan.plot, row.plot);
        EXPECT_FALSE(plan.reference.clearSky) << "the caller chooses the clear sky once it has checked it";
    }
    // A stem that makes no file name is refused as the name is.
    EXPECT_EQ(testsupport::messageOf<conversion::OutputNameError>(
                  [] { conversion::planInput("data/..", {.name = "{stem}"}); }),
              "The output name \".\" is not a file name");
}

TEST(InputPlan, TheStationsPlaceIsGivenOrNoted) {
    testsupport::TempDir dir;
    const std::string csv = dir.write("IDCJAC0016_009021_1800_Data.csv", "h\r\n");
    dir.write("IDCJAC0016_009021_1800_Note.txt", "Station name: PERTH AIRPORT\n"
                                                 "Latitude (decimal degrees, south negative): -31.93\n"
                                                 "Height of station above mean sea level (metres): 15.4\n");
    struct Row {
        const char* name;
        conversion::PlanRequest request;
        double latitude;
        double elevation;
    };
    const Row rows[] = {
        {"the note's", {}, -31.93, 15.4},
        {"a latitude given", {.latitude = 10}, 10, 15.4},
        {"a height given", {.elevation = 0}, -31.93, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const conversion::InputPlan plan = conversion::planInput(csv, row.request);
        EXPECT_EQ(plan.station.name, "PERTH AIRPORT");
        EXPECT_TRUE(plan.inputKey.has_value());
        ASSERT_TRUE(plan.site.has_value());
        EXPECT_EQ(plan.site->latitude, row.latitude);
        EXPECT_EQ(plan.site->elevation, row.elevation);
    }
    EXPECT_FALSE(conversion::planInput(dir.write("solar.csv", "h\r\n")).site) << "no note, no latitude";
}
