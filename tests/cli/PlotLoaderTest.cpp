#include "PlotLoader.h"
#include "Converter.h"
#include "Days.h"
#include "FolderEntries.h"

#include "TestFiles.h"
#include "conversion/OwnOutputs.h"
#include "platform/System.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// On Windows Qt is linked into the plot module, so Qt arrives with that module.
bool qtLoaded() {
#ifdef _WIN32
    return GetModuleHandleW(L"cloudcover-plot.dll") != nullptr;
#else
    return testsupport::readFile("/proc/self/maps").find("libQt6Core") != std::string::npos;
#endif
}

conversion::RunResults smallRun() {
    conversion::RunResults run;
    run.months[2].reference = 20;
    std::vector<conversion::DayResult> days;
    for (int d = 1; d <= 28; ++d)
        days.push_back(testsupport::makeDay(2000, 2, d, float(10 + d % 7)));
    testsupport::keepDays(run, days);
    return run;
}

// Qt Svg may be missing from the Windows libraries; the plugin then refuses SVG with a message.
bool pluginWritesSvg() {
#if defined(CLOUDCOVER_PLOT_WRITES_SVG)
    return CLOUDCOVER_PLOT_WRITES_SVG != 0;
#else
    return true;
#endif
}

std::string pluginPath() {
#ifdef CLOUDCOVER_PLOT_PLUGIN_PATH
    return CLOUDCOVER_PLOT_PLUGIN_PATH;
#else
    return {};
#endif
}

} // namespace

TEST(PlotLoader, PlotFileNameNeedsAKnownExtension) {
    struct Row {
        std::string path;
        bool accepted;
    };
    const Row rows[] = {
        {"out.svg", true},      {"out.png", true},      {"dir/out.pdf", true},
        {"OUT.PNG", true},      {"{stem}.svg", true},   {"out.jpg", false},
        {"out", false},         {"out.", false},        {".svg", false}, // a hidden file's name, no extension
        {"dir.svg/out", false}, {"out.svg.txt", false}, {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("'" + row.path + "'");
        const std::string error = cli::checkPlotFileName(row.path);
        if (row.accepted) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error, "the plot file '" + row.path + "' must end in .svg, .png or .pdf");
        }
    }
    // A name from outside never drives the terminal that shows the message.
    EXPECT_EQ(cli::checkPlotFileName("out\x1b[2J.jpg"),
              "the plot file 'out?[2J.jpg' must end in .svg, .png or .pdf");
}

TEST(PlotLoader, MissingPluginIsAClearError) {
    const testsupport::TempDir folder;
    conversion::RunResults run = smallRun();
    const std::string module = platform::os::Library::fileName("cloudcover-plot");
    EXPECT_EQ(cli::writePlot(run, std::nullopt, "t", folder.file("out.svg"), ""),
              "Cannot write the plot: the plot module " + module +
                  " is not installed (it comes with the desktop program)");
    const std::string missing = folder.file(module);
    const std::string error = cli::writePlot(run, std::nullopt, "t", folder.file("out.svg"), missing);
    EXPECT_EQ(error.rfind("Cannot load the plot module: " + missing, 0), 0u) << error;
    EXPECT_FALSE(qtLoaded());
}

TEST(PlotLoader, PluginOfAnotherBuildIsRefused) {
    const testsupport::TempDir folder;
    conversion::RunResults run = smallRun();
    EXPECT_EQ(cli::writePlot(run, std::nullopt, "t", folder.file("out.png"), OTHER_PLOT_PLUGIN_PATH),
              "Cannot load the plot module " + std::string(OTHER_PLOT_PLUGIN_PATH) +
                  ": it belongs to another version of cloudcover");
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.png")));
}

// The converter's own process: no Qt until the first plot, then the plugin draws without a display (the test
// runs with DISPLAY and WAYLAND_DISPLAY empty).
TEST(PlotLoader, PluginWritesTheFigureWithoutADisplay) {
    if (pluginPath().empty()) GTEST_SKIP() << "built without the window, so without the plot plugin";
    const testsupport::TempDir folder;
    EXPECT_FALSE(qtLoaded()) << "Qt was loaded before any plot";

    const std::string svg = folder.file("station.svg");
    conversion::RunResults run = smallRun();
    const std::int64_t days = run.days.tally().days;
    if (!pluginWritesSvg()) {
        EXPECT_EQ(cli::writePlot(run, std::nullopt, "station.csv", svg, pluginPath()),
                  "Cannot write the plot as SVG: this build cannot write SVG; use .png or .pdf");
        EXPECT_FALSE(std::filesystem::exists(svg));
        GTEST_SKIP() << "this build cannot write SVG";
    }
    ASSERT_EQ(cli::writePlot(run, std::nullopt, "station.csv", svg, pluginPath()), "");
    // A long record's days outweigh the figure, so they go once drawn; the summary's tally stays.
    EXPECT_TRUE(run.days.empty());
    EXPECT_EQ(run.days.tally().days, days);
    EXPECT_TRUE(qtLoaded());
    const std::string content = testsupport::readFile(svg);
    EXPECT_EQ(content.rfind("<?xml", 0), 0u);
    EXPECT_NE(content.find("station.csv"), std::string::npos) << "the title is missing";
    EXPECT_NE(content.find("</svg>"), std::string::npos);

    // A second plot in the same process reuses the loaded plugin; its errors come back as text.
    const std::string pdf = folder.file("station.pdf");
    run = smallRun();
    ASSERT_EQ(cli::writePlot(run, std::nullopt, "station.csv", pdf, pluginPath()), "");
    EXPECT_EQ(testsupport::readFile(pdf).rfind("%PDF-", 0), 0u);
    const std::string unwritable = folder.file("missing/station.png");
    const std::string error = cli::writePlot(run, std::nullopt, "station.csv", unwritable, pluginPath());
    EXPECT_EQ(error.rfind("Cannot create file \"" + unwritable + "\". ", 0), 0u) << error;
}

// Drawing starts Qt's pool of one thread a core; the plugin joins it before it returns, so that no thread of
// the loaded module outlives the plot (at exit such threads broke the leak checker on machines of 8 cores).
TEST(PlotLoader, PluginLeavesNoThreadBehind) {
    if (pluginPath().empty()) GTEST_SKIP() << "built without the window, so without the plot plugin";
#ifndef __linux__
    GTEST_SKIP() << "threads are counted from /proc";
#else
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    const testsupport::TempDir folder;
    const auto before = threads();
    for (const char* name : {"f.png", "f.pdf", "f.svg"}) {
        SCOPED_TRACE(name);
        if (std::string_view(name).ends_with(".svg") && !pluginWritesSvg()) continue;
        conversion::RunResults run = smallRun();
        ASSERT_EQ(cli::writePlot(run, std::nullopt, "station.csv", folder.file(name), pluginPath()), "");
        // Qt's threads are detached: a joined one may take a moment more to leave the process's list.
        for (int tries = 0; tries < 500 && threads() != before; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(threads(), before);
    }
#endif
}

// The converter plans the plot with the pair: it goes where --plot says (from the working folder, or from
// --output-dir), replaces an earlier one through a temporary file, and the line of the files written names
// it.
TEST(PlotLoader, ConverterWritesThePlotBesideThePair) {
    if (cli::findPlotPlugin().empty()) GTEST_SKIP() << "built without the window, so without the plot plugin";
    if (!pluginWritesSvg()) GTEST_SKIP() << "this build cannot write SVG";
    const testsupport::TempDir folder;
    std::filesystem::create_directory(folder.file("in"));
    std::filesystem::create_directory(folder.file("out"));
    const std::string input =
        folder.write("in/station.csv", "h\r\nX,Y,2020,3,1,10\r\nX,Y,2020,3,2,20\r\nX,Y,2020,4,1,7\r\n");
    folder.write("out/station.svg", "<?xml version=\"1.0\"?>\n<!-- made by cloudcover -->\n<svg/>\n");
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(cli::runConverter({"--output-dir", folder.file("out"), "--plot", "{stem}.svg", input}, out, err,
                                false),
              0)
        << err.str();
    EXPECT_EQ(out.str(), input + ": wrote " + folder.file("out/cloudcover.csv") + ", " +
                             folder.file("out/Allcloudcover.csv") + " and " + folder.file("out/station.svg") +
                             "\n");
    EXPECT_EQ(testsupport::readFile(folder.file("out/station.svg")).rfind("<?xml", 0), 0u);
    EXPECT_EQ(testsupport::folderEntries(folder.path()),
              (std::vector<std::string>{"in/", "in/station.csv", "out/", "out/Allcloudcover.csv",
                                        "out/cloudcover.csv", "out/station.svg"}));
}

// The plot's references panel has the clear-sky curve wherever the converter knows the station's
// latitude: from the note beside the input, or from --latitude (which wins); never without one.
TEST(PlotLoader, PlotShowsTheClearSkyCurveWhereTheLatitudeIsKnown) {
    if (cli::findPlotPlugin().empty()) GTEST_SKIP() << "built without the window, so without the plot plugin";
    if (!pluginWritesSvg()) GTEST_SKIP() << "this build cannot write SVG";
    struct Row {
        const char* why;
        const char* note; // beside the input, or none
        std::vector<std::string> options;
        const char* place; // in the curve's legend entry, or none for no curve
    };
    const char* const note = "Latitude (decimal degrees, south negative): -31.93\n"
                             "Height of station above mean sea level (metres): 15.4\n";
    const Row rows[] = {
        {"from the note", note, {}, "31.93\u00b0S, 15 m"},
        {"from the command line",
         nullptr,
         {"--latitude", "12.5", "--elevation", "300"},
         "12.50\u00b0N, 300 m"},
        {"the command line over the note", note, {"--latitude=-20"}, "20.00\u00b0S, 15 m"},
        {"no latitude anywhere", nullptr, {}, nullptr},
        // The curve is then the reference, and the monthly bars are there for comparison only.
        {"the clear sky as the reference", note, {"--reference", "clear-sky"}, "31.93\u00b0S, 15 m"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const testsupport::TempDir folder;
        const std::string input = folder.write("X_Data.csv", "h\r\nX,Y,2020,3,1,10\r\nX,Y,2020,3,2,20\r\n");
        if (row.note) folder.write("X_Note.txt", row.note);
        std::vector<std::string> arguments = row.options;
        arguments.insert(arguments.end(), {"--plot", folder.file("plot.svg"), input});
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(cli::runConverter(arguments, out, err, false), 0) << err.str();
        const std::string svg = testsupport::readFile(folder.file("plot.svg"));
        EXPECT_NE(svg.find("Mean exposure"), std::string::npos);
        const bool clearSkyRun = row.options.size() == 2 && row.options[1] == "clear-sky";
        EXPECT_EQ(svg.find("Monthly reference (not used)") != std::string::npos, clearSkyRun);
        EXPECT_EQ(svg.find("Reference: clear-sky exposure") != std::string::npos, clearSkyRun);
        if (row.place) {
            EXPECT_NE(svg.find("lear-sky exposure (FAO-56 Rso)"), std::string::npos);
            EXPECT_NE(svg.find(row.place), std::string::npos) << "the place is not " << row.place;
        } else {
            EXPECT_EQ(svg.find("Clear-sky"), std::string::npos);
        }
    }
}

// Every figure carries the mark by which a later call knows it as its own to replace, whatever its format;
// a file of the same name that is not one is kept.
TEST(PlotLoader, FiguresAreKnownAgainAsOurOwn) {
    if (pluginPath().empty()) GTEST_SKIP() << "built without the window, so without the plot plugin";
    const testsupport::TempDir folder;
    for (const char* name : {"f.png", "f.svg", "f.pdf"}) {
        SCOPED_TRACE(name);
        if (std::string_view(name).ends_with(".svg") && !pluginWritesSvg()) continue;
        conversion::RunResults run = smallRun();
        ASSERT_EQ(cli::writePlot(run, std::nullopt, "station.csv", folder.file(name), pluginPath()), "");
        EXPECT_EQ(conversion::ownOutputOf(folder.file(name)), conversion::OwnOutput::Figure);
    }
    // A picture of someone else's under the name --plot gives.
    const std::string input = folder.write("station.csv", "h\r\nX,Y,2020,3,1,10\r\nX,Y,2020,3,2,20\r\n");
    const std::string photo = folder.write("station.png", std::string("\x89PNG\r\n\x1a\n", 8) + "holiday");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::runConverter({"--plot", folder.file("{stem}.png"), input}, out, err, false), 2);
    EXPECT_EQ(err.str(),
              "cloudcover-convert: \"" + photo +
                  "\" exists and is not a cloudcover output; nothing was written (remove it, or add "
                  "--force to replace it)\n");
    EXPECT_EQ(testsupport::readFile(photo), std::string("\x89PNG\r\n\x1a\n", 8) + "holiday");
    EXPECT_FALSE(std::filesystem::exists(folder.file("cloudcover.csv")));
}

namespace {

// The size a figure file declares: a PNG's pixels and resolution, an SVG's page in mm, a PDF's in points.
struct DeclaredSize {
    double width = 0;
    double height = 0;
    double dpi = 0; // PNG only
};

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

double numberAfter(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::stod(text.substr(at + key.size()));
}

DeclaredSize declaredSize(const std::string& path) {
    const std::string bytes = testsupport::readFile(path);
    DeclaredSize size;
    if (path.ends_with(".png")) {
        size.width = bigEndian(bytes, 16);
        size.height = bigEndian(bytes, 20);
        // pHYs: dots per metre, then the unit (1 = metre).
        if (const std::size_t at = bytes.find("pHYs"); at != std::string::npos)
            size.dpi = bigEndian(bytes, at + 4) * 0.0254;
    } else if (path.ends_with(".svg")) {
        size.width = numberAfter(bytes, "<svg width=\"");
        size.height = numberAfter(bytes, "height=\"");
    } else {
        const std::size_t box = bytes.find("/MediaBox [0 0 ");
        if (box != std::string::npos) {
            std::istringstream numbers(bytes.substr(box + 15, 40));
            numbers >> size.width >> size.height;
        }
    }
    return size;
}

} // namespace

// --plot-size in each unit and --dpi, in each format: a PNG has the pixels of its size at its resolution and
// says that resolution, SVG and PDF declare their page in millimetres and points.
TEST(PlotLoader, PlotSizeInEachUnitAndFormat) {
    if (cli::findPlotPlugin().empty()) GTEST_SKIP() << "built without the window, so without the plot plugin";
    struct Row {
        std::vector<std::string> options;
        const char* file;
        DeclaredSize expected; // pixels and dpi; mm; points
    };
    const Row rows[] = {
        {{}, "default.png", {1200, 800, 96}},
        {{"--plot-size", "17x10cm", "--dpi", "300"}, "column.png", {2008, 1181, 300}},
        {{"--plot-size=6.5x4in", "--dpi=200"}, "inches.png", {1300, 800, 200}},
        {{"--plot-size", "600x400px", "--dpi", "48"}, "pixels.png", {600, 400, 48}},
        {{}, "default.svg", {317.5, 211.7, 0}},
        {{"--plot-size", "170x100mm"}, "column.svg", {170, 100, 0}},
        {{"--plot-size", "8.5x6cm"}, "narrow.svg", {85, 60, 0}},
        {{}, "default.pdf", {900, 600, 0}},
        {{"--plot-size", "8.5x6cm"}, "narrow.pdf", {241, 170, 0}},
        {{"--plot-size", "600x400", "--dpi", "50"}, "pixels.pdf", {864, 576, 0}},
    };
    const testsupport::TempDir folder;
    const std::string input = folder.write("station.csv", "h\r\nX,Y,2020,3,1,10\r\nX,Y,2020,3,2,20\r\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        if (std::string_view(row.file).ends_with(".svg") && !pluginWritesSvg()) continue;
        std::vector<std::string> arguments = row.options;
        arguments.insert(arguments.end(), {"--plot", folder.file(row.file), input});
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(cli::runConverter(arguments, out, err, false), 0) << err.str();
        const DeclaredSize size = declaredSize(folder.file(row.file));
        // The vector page is laid out in whole 1/96 inches; a PDF's page is whole points.
        EXPECT_NEAR(size.width, row.expected.width, 0.5);
        EXPECT_NEAR(size.height, row.expected.height, 0.5);
        EXPECT_NEAR(size.dpi, row.expected.dpi, 0.1);
        if (!std::string_view(row.file).ends_with(".svg")) continue;
        // Its text, at the page size it declares, is that of a journal's captions: 7 to 9 points.
        const std::string svg = testsupport::readFile(folder.file(row.file));
        const double pointsPerUnit = size.width / 25.4 * 72 / numberAfter(svg, "viewBox=\"0 0 ");
        std::size_t texts = 0;
        for (std::size_t at = svg.find("font-size=\""); at != std::string::npos;
             at = svg.find("font-size=\"", at + 1)) {
            // Only the groups that hold text count; Qt writes a size on every group.
            const std::size_t end = svg.find("</g>", at);
            if (svg.substr(at, end - at).find("<text") == std::string::npos) continue;
            ++texts;
            const double points = numberAfter(svg.substr(at), "font-size=\"") * pointsPerUnit;
            EXPECT_GE(points, 7.0);
            EXPECT_LE(points, 9.0);
        }
        EXPECT_GT(texts, 10u);
    }
}

// What makes no chart is a usage error before anything is written.
TEST(PlotLoader, WrongPlotOptionsAreUsageErrors) {
    struct Row {
        std::vector<std::string> options;
        const char* error;
    };
    const Row rows[] = {
        {{"--plot", "p.png", "--plot-size", "17x10pt"},
         "option '--plot-size' takes a size, not '17x10pt': a size is WIDTHxHEIGHT with px, mm, cm or in "
         "after "
         "it, e.g. 17x10cm"},
        {{"--plot", "p.png", "--dpi", "0"}, "option '--dpi' needs a number from 10 to 2400, not '0'"},
        {{"--plot", "p.png", "--dpi", "72.5"}, "option '--dpi' needs a whole number, not '72.5'"},
        {{"--plot", "p.svg", "--plot-range", "maybe"},
         "option '--plot-range' takes fixed or data, not 'maybe'"},
        {{"--plot-title", "Perth"},
         "option '--plot-title' shapes the chart of --plot, and no --plot FILE is given"},
        {{"--plot", "p.PNG", "--plot-size", "100x100cm", "--dpi", "600"},
         "cannot draw the plot: a PNG of 100x100cm at 600 dpi would have 558 million pixels, more than 60 "
         "million; choose a smaller size or resolution"},
        {{"--plot", "p.pdf", "--plot-size", "0.5x10cm"},
         "cannot draw the plot: each side of the figure must be from 1 cm to 120 cm (0.5x10cm at 96 dpi is "
         "0.5x10cm)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        const testsupport::TempDir folder;
        const std::string input = folder.write("station.csv", "h\r\nX,Y,2020,3,1,10\r\n");
        std::vector<std::string> arguments = row.options;
        arguments.push_back(input);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(cli::runConverter(arguments, out, err, false), 2);
        EXPECT_EQ(err.str(), std::string("cloudcover-convert: ") + row.error +
                                 "\nTry 'cloudcover-convert --help' for more information.\n");
        EXPECT_EQ(testsupport::folderEntries(folder.path()), (std::vector<std::string>{"station.csv"}));
    }
}

// The default title names the station and the reference; --plot-title replaces it whole.
TEST(PlotLoader, PlotTitleNamesTheStationOrTheUsersText) {
    if (cli::findPlotPlugin().empty()) GTEST_SKIP() << "built without the window, so without the plot plugin";
    if (!pluginWritesSvg()) GTEST_SKIP() << "this build cannot write SVG";
    const testsupport::TempDir folder;
    const std::string input = folder.write("X_Data.csv", "h\r\nX,Y,2020,3,1,10\r\nX,Y,2020,3,2,20\r\n");
    folder.write("X_Note.txt", "Station name: PERTH AIRPORT\nBureau of Meteorology station number: 009021\n");
    struct Row {
        std::vector<std::string> options;
        const char* title;
    };
    const Row rows[] = {
        {{}, "<title>PERTH AIRPORT (009021) \u2013 fractions against the monthly reference</title>"},
        {{"--plot-title", "Perth & friends, 2020"}, "<title>Perth &amp; friends, 2020</title>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        std::vector<std::string> arguments = row.options;
        arguments.insert(arguments.end(), {"--plot", folder.file("p.svg"), input});
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(cli::runConverter(arguments, out, err, false), 0) << err.str();
        EXPECT_NE(testsupport::readFile(folder.file("p.svg")).find(row.title), std::string::npos);
    }
}
