#include "CallRun.h"

#include "CallTables.h"
#include "Converter.h"
#include "OrderedPool.h"
#include "PlotLoader.h"
#include "Shown.h"
#include "conversion/Conversion.h"
#include "conversion/DeniedOutput.h"
#include "conversion/Errors.h"
#include "conversion/FigureRequest.h"
#include "conversion/RunSummary.h"
#include "platform/Exceptions.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#ifndef CLOUDCOVER_VERSION
#define CLOUDCOVER_VERSION "unknown"
#endif

namespace cli {
namespace {

constexpr const char* kTooShort =
    " (the file has fewer than three lines: a header line and at least two days are needed; check that "
    "the download is complete)";

// What to do when the job was not let write its files (see deniedOutputAdvice).
std::string deniedAdviceOf(const Job& job, int systemError) {
    std::vector<std::string> outputs;
    for (const auto& [output, option] : job.writes())
        outputs.push_back(output);
    return conversion::deniedOutputAdvice(systemError, outputs, " with --output-dir DIR");
}

// Does a step of one input's run; returns the error line for stderr, or an empty text on success. An
// error that a line of the input caused names it the way compilers do, so that an editor can jump there.
template <typename Step> std::string failureOf(const Job& job, Step&& step) {
    try {
        step();
        return {};
    } catch (const std::bad_alloc&) {
        return shown(job.plan.input) + ": Out of memory";
    } catch (const platform::FileCreateError& error) {
        return shown(job.plan.input) + ": " + error.what() + deniedAdviceOf(job, error.systemError());
    } catch (const conversion::ListIndexError& error) {
        // The window shows the list's words alone; a terminal's reader is told what they mean.
        return shown(job.plan.input) + ": " + error.what() + kTooShort;
    } catch (const platform::Exception& error) {
        if (const long long line = conversion::inputLineOf(error); line > 0)
            return shown(job.plan.input) + ":" + std::to_string(line) + ": " + error.what();
        return shown(job.plan.input) + ": " + error.what();
    } catch (const std::exception& error) {
        return shown(job.plan.input) + ": " + error.what();
    }
}

// Converts one input; the error line for stderr, or an empty text on success.
std::string convertOne(const Job& job, bool keepDays, unsigned fileThreads, platform::BatchOfFiles& batch,
                       std::optional<conversion::ConvertedInput>& converted) {
    return failureOf(job, [&] {
        converted = conversion::convertInput(job.plan,
                                             {.keepDays = keepDays, .batch = &batch, .threads = fileThreads});
    });
}

// Another run writing the same pair is waited for, said after a second and given up on after --wait; a
// commit that a killed run left half done is said when it is repaired. Both for as long as the call lasts.
class WaitNotices {
public:
    WaitNotices(double waitSeconds, std::ostream& err) {
        platform::setPairWait(
            {.limit = std::chrono::milliseconds(static_cast<std::int64_t>(waitSeconds * 1000)),
             .onWaiting = [&err, waitSeconds](const std::string& first, const std::string& second,
                                              std::uint64_t holder) {
                 err << "cloudcover-convert: waiting for "
                     << (holder != 0 ? "process " + std::to_string(holder) : "another process")
                     << ", which holds " << quoted(first) << " and " << quoted(second)
                     << " locked; giving up after " << waitSeconds << " s (--wait)" << std::endl;
             }});
        platform::setCommitRepairNotice(
            [&err](const std::string& line) { err << "cloudcover-convert: " << line << std::endl; });
    }
    ~WaitNotices() {
        platform::setPairWait({});
        platform::setCommitRepairNotice({});
    }
    WaitNotices(const WaitNotices&) = delete;
    WaitNotices& operator=(const WaitNotices&) = delete;
};

// What the jobs say, in input order. A pair waiting in the batch can still fail when it is put in place,
// so what its job and every later one say waits until the batch is committed.
class JobReports {
public:
    JobReports(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    std::ostream& out() { return m_out; }
    std::ostream& err() { return m_err; }
    int exitCode() const { return m_exitCode; }

    void failed(const Job& job, std::string error) {
        if (m_waiting.empty())
            sayFailure(error);
        else
            m_waiting.push_back({&job, std::move(error), {}, {}});
    }

    void pairWaits(std::size_t pair, const Job& job, std::string warning, std::string result) {
        m_waitingOfPair[pair] = m_waiting.size();
        m_waiting.push_back({&job, {}, std::move(warning), std::move(result)});
    }

    void commit(platform::BatchOfFiles& batch) {
        for (const platform::BatchOfFiles::Outcome& outcome : batch.commitWaiting()) {
            if (outcome.error.empty()) continue;
            Said& said = m_waiting[m_waitingOfPair.at(outcome.pair)];
            said.error = shown(said.job->plan.input) + ": " + outcome.error +
                         deniedAdviceOf(*said.job, outcome.systemError);
        }
        for (const Said& said : m_waiting) {
            if (!said.error.empty()) {
                sayFailure(said.error);
                continue;
            }
            m_err << said.warning;
            m_out << said.result;
        }
        m_waiting.clear();
        m_waitingOfPair.clear();
    }

    void sayFailure(const std::string& error) {
        m_err << error << "\n";
        m_exitCode = kExitConversionFailed;
    }

private:
    // A failure, or a warning and the line for stdout.
    struct Said {
        const Job* job = nullptr;
        std::string error;
        std::string warning;
        std::string result;
    };
    std::ostream& m_out;
    std::ostream& m_err;
    int m_exitCode = kExitSuccess;
    std::vector<Said> m_waiting;
    std::map<std::size_t, std::size_t> m_waitingOfPair;
};

std::string warningOf(const Job& job, const conversion::RunResults& results) {
    const std::string doubt = conversion::doubtAbout(results, !job.plan.reference.clearSky);
    return doubt.empty() ? std::string() : shown(job.plan.input) + ": warning: " + doubt + "\n";
}

// A script reading the summary gets nothing else on stdout; the summary names the input.
std::string summaryLineOf(const Job& job, const conversion::ConvertedInput& converted) {
    const conversion::SummarySource source{converted.source.station, conversion::stationOf(job.plan),
                                           job.plan.site, job.plan.placeSources, CLOUDCOVER_VERSION};
    return conversion::formatSummaryLine(conversion::summarize(converted.results, job.plan.site),
                                         job.plan.input, source) +
           "\n";
}

std::string wroteLineOf(const Job& job, const std::vector<std::string>& written) {
    return shown(job.plan.input) + ": wrote " + listed(written) + "\n";
}

// An input's rows go into the call's tables, and into tables of its own where {stem} asks for them; a
// failure leaves the conversion's own files as written.
void writeTablesOf(const Options& options, const Job& job, const conversion::RunResults& results,
                   CallTables& callTables, JobReports& reports, std::vector<std::string>& written) {
    const conversion::TableSource source{conversion::stationOf(job.plan), job.plan.site};
    if (!callTables.empty())
        for (const std::string& error : callTables.add(results, source))
            reports.sayFailure("cloudcover-convert: " + error);
    struct Own {
        const std::optional<std::string>& pattern;
        const std::string& path;
        conversion::AnalysisTable::Kind kind;
    };
    const Own tables[] = {{options.plan.details, job.plan.details, conversion::AnalysisTable::Kind::Details},
                          {options.plan.monthly, job.plan.monthly, conversion::AnalysisTable::Kind::Monthly}};
    for (const Own& table : tables) {
        if (!table.pattern || tableForTheCall(table.pattern)) continue;
        try {
            writeTable(table.path, table.kind, results, source);
            written.push_back(shown(table.path));
        } catch (const platform::Exception& error) {
            reports.sayFailure(shown(job.plan.input) + ": " + error.what());
        }
    }
}

// A job whose pair is already in place writes its tables and its chart; a failure of either leaves the
// conversion's own files as written.
void finishAtOnce(const Options& options, const Job& job, conversion::ConvertedInput& converted,
                  CallTables& callTables, JobReports& reports) {
    // Counted before the plot, which lets the days go.
    const std::string summaryLine = options.summary ? summaryLineOf(job, converted) : std::string();
    std::vector<std::string> written = {shown(job.plan.outputs.cloudCover), shown(job.plan.outputs.combined)};
    writeTablesOf(options, job, converted.results, callTables, reports, written);
    if (options.plan.plot) {
        PlotOptions plot = options.plot;
        if (!options.plotTitle.empty()) plot.title = options.plotTitle.c_str();
        const std::string plotError =
            writePlot(converted.results, job.plan.site,
                      conversion::figureSubject(converted.source.displayName, converted.source.station),
                      job.plan.plot, plot);
        if (plotError.empty())
            written.push_back(shown(job.plan.plot));
        else
            reports.sayFailure(shown(job.plan.input) + ": " + plotError);
    }
    reports.out() << (options.summary ? summaryLine : wroteLineOf(job, written));
}

// The tables of the whole call, once every input has given its rows: the line that names them, after
// the inputs' own lines.
void commitCallTables(const Options& options, CallTables& callTables, JobReports& reports) {
    std::vector<std::string> written;
    for (const std::string& error : callTables.commit(written))
        reports.sayFailure("cloudcover-convert: " + error);
    if (written.empty() || options.summary) return;
    for (std::string& path : written)
        path = shown(path);
    const std::size_t inputs = callTables.inputs();
    reports.out() << "cloudcover-convert: wrote " << listed(written) << " with the rows of " << inputs
                  << (inputs == 1 ? " input\n" : " inputs\n");
}

// Qt, which draws the charts, is driven from one thread, and a single input needs no pool.
unsigned threadsFor(const Options& options, std::size_t inputs) {
    if (options.plan.plot || inputs < 2) return 1;
    return jobsOf(options);
}

// A lone input has the call's threads for its own lines, which the engine uses only for a large file.
unsigned fileThreadsFor(const Options& options, std::size_t inputs) {
    return inputs == 1 ? jobsOf(options) : 1;
}

// One input's run: the error line for stderr, or what it converted.
struct JobRun {
    std::string error;
    std::optional<conversion::ConvertedInput> converted;
    // The pair of a run on another thread waits here until the call takes it over, in input order.
    std::unique_ptr<platform::BatchOfFiles> batch;
};

// The runs of a call's jobs, handed out in input order: on this thread, or, with several threads, on
// a pool that runs a few inputs ahead, each into a batch of its own that the call's batch adopts in
// input order, so that pairs are put in place, and what the runs say is said, as one thread would.
class JobRuns {
public:
    JobRuns(const std::vector<Job>& jobs, unsigned threads, unsigned fileThreads, bool keepDays,
            platform::BatchOfFiles& batch)
        : m_jobs(jobs), m_keepDays(keepDays), m_fileThreads(fileThreads), m_batch(batch) {
        if (threads < 2) return;
        // Few enough that the runs under way and done keep the memory of a handful of inputs, and their
        // hidden files stay within what a signal's clean-up knows of beside the pairs waiting.
        constexpr std::size_t kAheadPerThread = 3;
        constexpr std::size_t kMostAhead = 48;
        const std::size_t window = std::min<std::size_t>(kAheadPerThread * threads, kMostAhead);
        m_runs.resize(window);
        m_pool = std::make_unique<OrderedPool>(jobs.size(), threads, window, [this, window](std::size_t i) {
            JobRun& run = m_runs[i % window];
            run = {};
            run.batch = m_batch.sharingListings();
            run.error = convertOne(m_jobs[i], m_keepDays, m_fileThreads, *run.batch, run.converted);
        });
    }

    JobRun take(std::size_t i) {
        JobRun run;
        if (!m_pool) {
            run.error = convertOne(m_jobs[i], m_keepDays, m_fileThreads, m_batch, run.converted);
            return run;
        }
        m_pool->waitFor(i);
        run = std::move(m_runs[i % m_runs.size()]);
        m_pool->done(i);
        if (run.error.empty())
            run.error = failureOf(m_jobs[i], [&] { run.converted->waitingPair = m_batch.adopt(*run.batch); });
        return run;
    }

private:
    const std::vector<Job>& m_jobs;
    const bool m_keepDays;
    const unsigned m_fileThreads;
    platform::BatchOfFiles& m_batch;
    std::vector<JobRun> m_runs; // by input modulo their number
    std::unique_ptr<OrderedPool> m_pool;
};

} // namespace

int runJobs(const Options& options, const std::vector<Job>& jobs, std::ostream& out, std::ostream& err,
            bool showProgress) {
    const WaitNotices notices(options.wait.value_or(30), err);
    // Each output folder is listed once for stale files. The pairs of a call are flushed to the disk
    // together, a few dozen at a time, and put in place in input order; a job that writes a chart or
    // details as well puts its pair in place at once, before those.
    const bool keepDays = options.plan.plot || options.plan.details || options.plan.monthly;
    const bool together = !keepDays;
    platform::BatchOfFiles batch(together ? platform::BatchOfFiles::Commits::Together
                                          : platform::BatchOfFiles::Commits::OneByOne);
    // Few enough that their files' locks (four a pair while it is renamed) stay well below the limit of
    // open files, which is 256 on some systems.
    constexpr std::size_t kPairsFlushedTogether = 32;
    JobReports reports(out, err);
    CallTables callTables(tableForTheCall(options.plan.details) ? jobs.front().plan.details : std::string(),
                          tableForTheCall(options.plan.monthly) ? jobs.front().plan.monthly : std::string());
    const bool progress = showProgress && jobs.size() > 1;
    // Every run is judged by its months and summed up as it goes, with the suspect days where the
    // summary asks for them (see checkJob); only the chart and the tables need its days.
    JobRuns runs(jobs, threadsFor(options, jobs.size()), fileThreadsFor(options, jobs.size()), keepDays,
                 batch);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        // The progress line is overwritten by the next one and cleared before anything else is said.
        if (progress)
            err << "\r\033[K[" << i + 1 << "/" << jobs.size() << "] " << shown(job.plan.input) << std::flush;
        JobRun run = runs.take(i);
        if (progress) err << "\r\033[K" << std::flush;
        if (!run.error.empty()) {
            reports.failed(job, run.error);
            continue;
        }
        conversion::ConvertedInput& converted = *run.converted;
        std::string warning = warningOf(job, converted.results);
        if (converted.waitingPair) {
            reports.pairWaits(*converted.waitingPair, job, std::move(warning),
                              options.summary ? summaryLineOf(job, converted)
                                              : wroteLineOf(job, {shown(job.plan.outputs.cloudCover),
                                                                  shown(job.plan.outputs.combined)}));
            if (batch.pairsWaiting() >= kPairsFlushedTogether) reports.commit(batch);
            continue;
        }
        err << warning;
        finishAtOnce(options, job, converted, callTables, reports);
    }
    reports.commit(batch);
    commitCallTables(options, callTables, reports);
    return reports.exitCode();
}

} // namespace cli
