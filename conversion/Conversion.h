#pragma once

// The engine's one door: what the user asks of every input (PlanRequest), the plan of one input worked out
// and checked once at the edge (planInput), and the run from that plan to the two files (convertInput, or
// runConversion for a path, a folder and a name).

#include "ConversionRun.h"
#include "Download.h"
#include "Errors.h"
#include "OutputNames.h"
#include "RunResults.h"
#include "SolarRadiation.h"
#include "StationDetails.h"
#include "StationTable.h"
#include "platform/FileSystem.h"
#include "platform/ZipArchive.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace conversion {

// An input as the converter and the window take it: a CSV file, or a zip archive as it is downloaded.
struct InputSource {
    // The bytes to convert when they do not come from the path itself (the data entry of an archive,
    // open and read as the engine goes); empty when the engine reads the path as before, so a missing
    // or unreadable CSV is reported as it always was.
    std::optional<platform::ZipEntryReader> content;
    // From the archive's note or the note beside the CSV; empty details when there is none.
    StationDetails station;
    // What to call the input in a summary or a title: the file name, and for an archive the entry
    // converted, e.g. "IDCJAC0016_009021_1800.zip (IDCJAC0016_009021_1800_Data.csv)".
    std::string displayName;
};

// Opens what an input's bytes come from and names it. For an archive this opens the data entry and raises
// platform::Exception with the archive's message when it is refused (nothing is written then); anything
// else is read from its path by the engine, and this never fails. The station is the plan's: its note is
// read once, when the input is planned.
InputSource openInput(const std::string& inputPath);
// The same for an input whose plan knows whether it is an archive (isArchiveInput).
InputSource openInput(const std::string& inputPath, bool archive);

// What the user asked of every input alike (the converter's options, the window's fields).
struct PlanRequest {
    // The cloud cover file's name; "{stem}" in it stands for each input's stem.
    std::string name{kDefaultOutputName};
    // The folder of the outputs instead of each input's own; a relative details or plot path goes there too.
    std::optional<std::string> folder = {};
    // Paths of the per-day details table, of the monthly table and of the chart, "{stem}" as in name; none
    // when not asked for.
    std::optional<std::string> details = {};
    std::optional<std::string> monthly = {};
    std::optional<std::string> plot = {};
    // The station's place when the user gives it; else the note's, else the table's.
    std::optional<double> latitude = {};
    std::optional<double> elevation = {};
    // Stations the user knows (--stations FILE): looked up before the shipped table, so they add to it
    // and override its entries.
    std::shared_ptr<const StationTable> stations = {};
    // The reference: the day's clear-sky exposure at the station instead of the month's, where the plan
    // finds the station's place (the caller refuses a plan without one, or where the sun does not rise
    // every day). And the suspect days judged there as the run goes, for a summary.
    bool clearSky = false;
    bool judgeSuspects = false;
};

// One input and everything its run writes and reads, worked out and checked once, at the edge (the converter
// or the window); the engine takes it as true.
struct InputPlan {
    std::string input;
    // The file there, as the engine tells one file from another; none when nothing is there to convert (the
    // run then raises MissingInputError).
    std::optional<platform::FileKey> inputKey;
    // Read as a zip archive (isArchiveInput), as the plan found it.
    bool archive = false;
    // From the note inside the archive or beside the CSV; what the note leaves out, the table of stations
    // gives for the number of the input's data lines.
    StationDetails station;
    // The station number of the input's first data line (its second field), read once when the input is
    // planned: it finds the station in the table and tells the stations of several inputs apart. Empty when
    // the input cannot be read or its line gives none.
    std::string dataStation;
    OutputPair outputs;
    std::string details; // empty without a details table
    std::string monthly; // empty without a monthly table
    std::string plot;    // empty without a chart
    // Where the station lies, for the clear-sky reference, the details, the chart and the suspect days.
    std::optional<solar::Site> site;
    PlaceSources placeSources; // where the site's latitude and height came from
    // As the request asks it, at the site where there is one; monthly without.
    ReferenceChoice reference;
};

// Refuses, with OutputNameError saying why, a request whose output name is no file name or whose names
// hold a "{...}" other than {stem}, before any input is looked at.
void checkRequest(const PlanRequest& request);

// The plan of one input: the request checked (checkRequest), {stem} expanded, the output name checked
// (OutputNameError saying why), the outputs placed, the station's note read, and the station looked up by
// the number of the input's first data line where the note does not tell all. Reads nothing else; an input
// that is not there is planned too, and its run says so.
InputPlan planInput(const std::string& inputPath, const PlanRequest& request = {});

// The station of a planned input as the Bureau writes its number (072150): the note's, else that of its
// first data line; empty when neither gives one. Shown safely: a control character becomes '?'.
std::string stationOf(const InputPlan& plan);

// How a run of a planned input is carried out.
struct InputChoices {
    // Every run is judged by its months and summed up as it goes; only a chart or a details file needs its
    // days.
    bool keepDays = true;
    // Asked once the input is known to be there and before anything is written; false ends the run, which
    // then writes nothing.
    std::function<bool()> mayWrite = {};
    // The batch of a call that writes many pairs, which the pair then joins (see platform::BatchOfFiles);
    // none puts the pair in place before the run returns.
    platform::BatchOfFiles* batch = nullptr;
    // Threads a large input (from 4 MiB) is converted on: its lines read and its day lines laid out side by
    // side, the outputs the same bytes. 1, and any smaller input, keeps to the calling thread.
    unsigned threads = 1;
};

// An input converted: where it came from and what the run found.
struct ConvertedInput {
    InputSource source;
    RunResults results;
    // The pair's number in choices.batch while it waits there to be put in place; none once it is.
    std::optional<std::size_t> waitingPair;
};

// The one way from a plan to the two files, for the window and the converter alike: opens a CSV file or a
// downloaded zip archive, converts it into the plan's pair, and returns what it found. Raises
// MissingInputError where it finds no file, and every other failure as a platform::Exception (see
// runConversion). Empty only when choices.mayWrite said no.
std::optional<ConvertedInput> convertInput(const InputPlan& plan, const InputChoices& choices = {});

// Converts the solar-exposure file at inputPath into the cloud cover file outputDirectory + outputName
// and the combined file outputDirectory + combinedName(outputName). The directory text is used as given, so
// it ends with a separator (or is empty for the working directory), and the name is taken as its plan
// checked it (checkOutputName). When results is not null, it receives every day and month as written.
//
// Raises MissingInputError, having read and written nothing, when inputPath names no file, and every other
// failure as a platform::Exception (with the line number of the input line that caused it, where one did).
// The two files are replaced as a pair, so on a failure both keep what they held before.
void runConversion(const std::string& inputPath, const std::string& outputDirectory,
                   const std::string& outputName, RunResults* results = nullptr,
                   const ReferenceChoice& reference = {});

} // namespace conversion
