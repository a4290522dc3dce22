// ReplacingFile and commitPair: a pair of files is replaced whole or not at all, whatever step fails,
// and nothing but the targets is left in the folder.
#include "platform/ReplacingFile.h"
#include "Errors.h"

#include "FolderEntries.h"
#include "Portability.h"
#include "TestFiles.h"
#include "TestUsers.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using platform::ReplaceStep;
using testsupport::TempDir;

// Three writes of more than half the write buffer each go to the system one by one, so that a fault
// can hit the first, a middle or the last write of a file.
const std::string kPart(600 * 1024, 'n');

// Fails the nth call of a step for the path ending in a name, with an error number.
struct Fault {
    ReplaceStep step;
    // Compared with the end of the path the hook is given, so "a.csv" also matches "locked/a.csv".
    // The pointer is stored as it is, so the text must outlive the plan; the rows use string
    // literals.
    const char* name;
    // Counted from 1. The count is raised before it is compared, so 0 never fires, which the
    // "none" rows rely on.
    int nth;
    // An errno value, handed back to the code under test as if the system call had failed with it.
    int error;
};

// Each step called, as "<step number> <file name>", into log when there is one.
class FaultPlan {
public:
    // The hook keeps the address of this object and of log, so both must stay where they are while
    // the plan lives. That is why copying is ruled out below and why a log is declared outside the
    // plan's scope.
    explicit FaultPlan(std::vector<Fault> faults, std::vector<std::string>* log = nullptr)
        : m_faults(std::move(faults)) {
        platform::setReplaceFaultHook([this, log](ReplaceStep step, const std::string& path) {
            // Logged before the faults are looked at, so a call that is about to fail is in the
            // log too. The batch test counts its flushes on that basis.
            if (log)
                log->push_back(std::to_string(static_cast<int>(step)) + " " +
                               fs::path(path).filename().string());
            for (const Fault& fault : m_faults) {
                if (fault.step != step || !path.ends_with(fault.name)) continue;
                // The counter belongs to a step and a name, not to a fault, so two faults with the
                // same step and name in one plan would both raise it on a single call. For {Write,
                // "a.csv", 4} the first three writes raise it to 1, 2 and 3 and pass, and the
                // fourth returns the error.
                if (++m_calls[{static_cast<int>(step), fault.name}] == fault.nth) return fault.error;
            }
            // Zero lets the step go ahead.
            return 0;
        });
    }
    // An empty hook takes the old one out. Left in place, it would use a destroyed plan at the
    // next replacement in this process.
    ~FaultPlan() { platform::setReplaceFaultHook({}); }
    FaultPlan(const FaultPlan&) = delete;
    FaultPlan& operator=(const FaultPlan&) = delete;

private:
    std::vector<Fault> m_faults;
    // Keyed by step number and fault name; a missing key starts at 0, so no setup is needed before
    // the first call.
    std::map<std::pair<int, std::string>, int> m_calls;
};

// Replaces a.csv and b.csv as a pair; "committed" or the message of the error raised.
std::string replacePair(const TempDir& dir, const std::string& first = "a.csv",
                        const std::string& second = "b.csv", platform::BatchOfFiles* batch = nullptr) {
    try {
        platform::ReplacingFile a(dir.file(first), batch);
        platform::ReplacingFile b(dir.file(second), batch);
        for (int i = 0; i < 3; ++i) {
            a.write(kPart);
            b.write(kPart);
        }
        a.write("new a");
        b.write("new b");
        platform::commitPair(a, b);
        return "committed";
    } catch (const platform::Exception& error) {
        return error.what();
    }
}

// Must match what replacePair writes: 3 * 614400 + 5 = 1843205 bytes for a one-letter name.
std::string newContent(const char* name) {
    return kPart + kPart + kPart + "new " + name;
}

// A file's content as a failure message can show it: a large one by its size and its end.
std::string shortForm(const std::string& content) {
    // Short contents such as "old a" come back unchanged, so they can be compared with plain
    // literals.
    if (content.size() <= 40) return content;
    // The new a.csv becomes: 1843205 bytes ending in "nnnnnnew a". Comparing short forms thus
    // checks the size and the last ten bytes. The substr is within range because the content is
    // longer than 40 bytes here.
    return std::to_string(content.size()) + " bytes ending in \"" + content.substr(content.size() - 10) +
           "\"";
}

std::string contentOf(const TempDir& dir, const char* name) {
    return shortForm(testsupport::readFile(dir.file(name)));
}

// fs::status follows links, so for a link these are the permissions of the file behind it.
fs::perms permissionsOf(const std::string& path) {
    return fs::status(path).permissions();
}

TEST(ReplacingFile, EachFaultLeavesBothTargetsAsTheyWere) {
    struct Row {
        const char* name;
        std::vector<Fault> faults;
        std::string message; // "<dir>" stands for the folder
    };
    const std::string full = "Stream write error: No space left on device";
    const Row rows[] = {
        {"no fault", {}, "committed"},
        {"creating the second temporary file",
         {{ReplaceStep::Create, "b.csv", 1, EMFILE}},
         "Cannot create file \"<dir>b.csv\". Too many open files"},
        {"the first write of the first file", {{ReplaceStep::Write, "a.csv", 1, ENOSPC}}, full},
        {"the last write of the first file",
         {{ReplaceStep::Write, "a.csv", 4, EIO}},
         "Stream write error: Input/output error"},
        {"a middle write of the second file", {{ReplaceStep::Write, "b.csv", 2, ENOSPC}}, full},
        {"closing the first file, where a network file system tells of a full disk",
         {{ReplaceStep::Close, "a.csv", 1, testsupport::kQuotaExceeded}},
         std::string("Stream write error: ") + testsupport::kQuotaExceededText},
        {"closing the second file",
         {{ReplaceStep::Close, "b.csv", 1, EIO}},
         "Stream write error: Input/output error"},
        {"renaming the first file",
         {{ReplaceStep::Rename, "a.csv", 1, EACCES}},
         "Cannot create file \"<dir>a.csv\". Permission denied"},
        {"renaming the second file after the first is in place",
         {{ReplaceStep::Rename, "b.csv", 1, EIO}},
         "Cannot create file \"<dir>b.csv\". Input/output error"},
        {"no hard links, so the old first file is copied aside; renaming the second file fails",
         {{ReplaceStep::KeepAside, "a.csv", 1, EPERM}, {ReplaceStep::Rename, "b.csv", 1, EXDEV}},
         "Cannot create file \"<dir>b.csv\". Invalid cross-device link"},
        {"no hard links, and nothing else fails", {{ReplaceStep::KeepAside, "a.csv", 1, EPERM}}, "committed"},
        {"writing the commit record", {{ReplaceStep::Record, "a.csv", 1, ENOSPC}}, full},
        // The record stays, vouching for two files in place: the next run only removes it.
        {"removing the commit record, both files in place",
         {{ReplaceStep::Forget, "a.csv", 1, EIO}},
         "committed"},
    };
    for (const bool earlier : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (earlier ? ", over earlier files" : ", no earlier files"));
            TempDir dir;
            if (earlier) {
                dir.write("a.csv", "old a");
                dir.write("b.csv", "old b");
                fs::permissions(dir.file("a.csv"),
                                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
            }
            std::string outcome;
            {
                FaultPlan plan(row.faults);
                outcome = replacePair(dir);
            }
            std::string expected = row.message;
            if (const auto at = expected.find("<dir>"); at != std::string::npos)
                expected.replace(at, 5, dir.dir());
            EXPECT_EQ(outcome, expected);
            const bool committed = row.message == "committed";
            const std::vector<std::string> none;
            const std::vector<std::string> both = {"a.csv", "b.csv"};
            if (!row.faults.empty() && row.faults.front().step == ReplaceStep::Forget) {
                EXPECT_EQ(testsupport::folderEntries(dir.path()),
                          (std::vector<std::string>{".a.csv.cloudcover-commit", ".b.csv.cloudcover-commit",
                                                    "a.csv", "b.csv"}));
                EXPECT_EQ(replacePair(dir), "committed");
            }
            EXPECT_EQ(testsupport::folderEntries(dir.path()), committed || earlier ? both : none);
            if (committed) {
                EXPECT_EQ(contentOf(dir, "a.csv"), shortForm(newContent("a")));
                EXPECT_EQ(contentOf(dir, "b.csv"), shortForm(newContent("b")));
            } else if (earlier) {
                EXPECT_EQ(contentOf(dir, "a.csv"), "old a");
                EXPECT_EQ(contentOf(dir, "b.csv"), "old b");
            }
            // Windows keeps no permission bits to compare.
            if (earlier && !testsupport::kOnWindows) {
                EXPECT_EQ(permissionsOf(dir.file("a.csv")),
                          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
            }
        }
    }
}

// A hidden name that the old first file was kept aside under, and that cannot be removed once its pair is
// through, stays and is said: in the pair's error, or in a line when the pair is in place. The next run
// removes it, its maker's lock on it gone.
TEST(ReplacingFile, AnOldFileKeptAsideThatCannotBeRemovedIsSaid) {
    struct Row {
        const char* name;
        std::vector<Fault> faults;
        std::string message; // "<dir>" for the folder, "<left>" for what was left, as a sentence
        bool told;           // the line is told rather than put in the error
        const char* first;   // what a.csv holds after
    };
    const Fault unkeep{ReplaceStep::Unkeep, "a.csv", 1, EPERM};
    const Row rows[] = {
        {"the pair in place", {unkeep}, "committed", true, "new a"},
        {"the commit record failed, before the renames",
         {{ReplaceStep::Record, "a.csv", 1, ENOSPC}, unkeep},
         "Stream write error: No space left on device. <left>",
         false,
         "old a"},
        {"the first rename failed",
         {{ReplaceStep::Rename, "a.csv", 1, EACCES}, unkeep},
         "Cannot create file \"<dir>a.csv\". Permission denied. <left>",
         false,
         "old a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write("a.csv", "old a");
        dir.write("b.csv", "old b");
        std::vector<std::string> told;
        platform::setCommitRepairNotice([&](const std::string& line) { told.push_back(line); });
        std::string outcome;
        {
            FaultPlan plan(row.faults);
            outcome = replacePair(dir);
        }
        platform::setCommitRepairNotice({});
        std::vector<std::string> entries = testsupport::folderEntries(dir.path());
        ASSERT_EQ(entries.size(), 3u) << "the hidden file is left";
        const std::string aside = entries.front();
        EXPECT_TRUE(aside.starts_with(".a.csv.cloudcover-") && aside.ends_with(".tmp")) << aside;
        EXPECT_EQ(testsupport::readFile(dir.file(aside)), "old a");
        const std::string left = "hidden file \"" + dir.file(aside) + "\", which kept the earlier \"" +
                                 dir.file("a.csv") +
                                 "\" aside, could not be removed (Operation not permitted)";
        std::string expected = row.message;
        if (const auto at = expected.find("<dir>"); at != std::string::npos)
            expected.replace(at, 5, dir.dir());
        if (const auto at = expected.find("<left>"); at != std::string::npos)
            expected.replace(at, 6, "The " + left);
        EXPECT_EQ(outcome, expected);
        EXPECT_EQ(told, row.told ? std::vector<std::string>{"the " + left} : std::vector<std::string>{});
        EXPECT_EQ(shortForm(testsupport::readFile(dir.file("a.csv"))),
                  shortForm(std::string(row.first) == "new a" ? newContent("a") : row.first));
        EXPECT_EQ(replacePair(dir), "committed");
        // Windows, which has no in-use lock, goes by the process id in the name: this one still lives.
        if (!testsupport::kOnWindows) {
            EXPECT_EQ(testsupport::folderEntries(dir.path()), (std::vector<std::string>{"a.csv", "b.csv"}));
        }
    }
}

// The same with a line in each file.
// Into a batch: number tells the pair's number there while it waits.
std::string replaceSmallPair(const TempDir& dir, const std::string& first, const std::string& second,
                             platform::BatchOfFiles& batch, std::optional<std::size_t>& number) {
    try {
        platform::ReplacingFile a(dir.file(first), &batch);
        platform::ReplacingFile b(dir.file(second), &batch);
        a.write("new a");
        b.write("new b");
        number = batch.commitPair(a, b);
        return "committed";
    } catch (const platform::Exception& error) {
        return error.what();
    }
}

// Pairs made on other threads, in any order, each in a batch that shares the call's listings, wait until
// the call's batch adopts them and are numbered and put in place in the order of adoption; a batch of
// pairs one by one puts an adopted pair in place at once and raises its failure.
TEST(ReplacingFile, PairsMadeOnOtherThreadsTakeTheOrderTheyAreAdoptedIn) {
    for (const bool together : {true, false}) {
        SCOPED_TRACE(together ? "together" : "one by one");
        TempDir dir;
        platform::BatchOfFiles batch(together ? platform::BatchOfFiles::Commits::Together
                                              : platform::BatchOfFiles::Commits::OneByOne);
        std::vector<std::unique_ptr<platform::BatchOfFiles>> own(3);
        std::vector<std::string> outcomes(3);
        {
            std::vector<std::jthread> threads;
            for (std::size_t pair = 3; pair-- > 0;)
                threads.emplace_back([&, pair] {
                    own[pair] = batch.sharingListings();
                    std::optional<std::size_t> waiting;
                    const std::string number = std::to_string(pair + 1);
                    outcomes[pair] = replaceSmallPair(dir, "a" + number + ".csv", "b" + number + ".csv",
                                                      *own[pair], waiting);
                });
        }
        EXPECT_EQ(outcomes, std::vector<std::string>(3, "committed"));
        EXPECT_FALSE(fs::exists(dir.file("a1.csv"))); // waiting in their own batches
        FaultPlan plan({{ReplaceStep::Rename, "b2.csv", 1, EIO}});
        std::vector<std::string> adopted;
        for (std::size_t pair = 0; pair < 3; ++pair) {
            try {
                const std::optional<std::size_t> number = batch.adopt(*own[pair]);
                adopted.push_back(number ? std::to_string(*number) : "in place");
            } catch (const platform::Exception& error) {
                adopted.push_back(error.what());
            }
        }
        const std::string failed = "Cannot create file \"" + dir.file("b2.csv") + "\". Input/output error";
        if (together) {
            EXPECT_EQ(adopted, (std::vector<std::string>{"0", "1", "2"}));
            EXPECT_FALSE(fs::exists(dir.file("a1.csv")));
            EXPECT_EQ(batch.commitWaiting(),
                      (std::vector<platform::BatchOfFiles::Outcome>{{0, ""}, {1, failed, EIO}, {2, ""}}));
        } else {
            EXPECT_EQ(adopted, (std::vector<std::string>{"in place", failed, "in place"}));
        }
        EXPECT_EQ(testsupport::folderEntries(dir.path()),
                  (std::vector<std::string>{"a1.csv", "a3.csv", "b1.csv", "b3.csv"}));
    }
}

TEST(ReplacingFile, ABatchFlushesAllItsPairsBeforeItsFirstRenameAndAFailureCostsOnlyItsOwnPair) {
    struct Row {
        const char* name;
        Fault fault;         // on the second of three pairs, a2.csv and b2.csv
        std::string message; // of the second pair, "committed" when it is in place
        long flushed;        // files flushed, all before the first rename
    };
    const std::string full = "Stream write error: No space left on device";
    const std::string failedIo = "Stream write error: Input/output error";
    const Row rows[] = {
        {"no fault", {ReplaceStep::Create, "none", 0, 0}, "committed", 6},
        {"creating a temporary file",
         {ReplaceStep::Create, "b2.csv", 1, EMFILE},
         "Cannot create file \"<dir>b2.csv\". Too many open files",
         4},
        {"a write", {ReplaceStep::Write, "a2.csv", 1, ENOSPC}, full, 4},
        {"closing a file", {ReplaceStep::Close, "b2.csv", 1, EIO}, failedIo, 4},
        {"flushing the first file", {ReplaceStep::Sync, "a2.csv", 1, EIO}, failedIo, 5},
        {"flushing the second file", {ReplaceStep::Sync, "b2.csv", 1, EIO}, failedIo, 6},
        {"no hard links, so the old first file is copied aside",
         {ReplaceStep::KeepAside, "a2.csv", 1, EPERM},
         "committed",
         6},
        {"writing the commit record", {ReplaceStep::Record, "a2.csv", 1, ENOSPC}, full, 4},
        {"renaming the first file",
         {ReplaceStep::Rename, "a2.csv", 1, EACCES},
         "Cannot create file \"<dir>a2.csv\". Permission denied",
         6},
        {"renaming the second file after the first is in place",
         {ReplaceStep::Rename, "b2.csv", 1, EIO},
         "Cannot create file \"<dir>b2.csv\". Input/output error",
         6},
        {"removing the commit record, both files in place",
         {ReplaceStep::Forget, "a2.csv", 1, EIO},
         "committed",
         6},
    };
    const std::string sync = std::to_string(static_cast<int>(ReplaceStep::Sync)) + " ";
    const std::string rename = std::to_string(static_cast<int>(ReplaceStep::Rename)) + " ";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        for (const char* pair : {"1", "2", "3"}) {
            dir.write(std::string("a") + pair + ".csv", "old a");
            dir.write(std::string("b") + pair + ".csv", "old b");
        }
        std::vector<std::string> steps;
        std::vector<std::string> outcomes(3, "committed");
        {
            FaultPlan plan({row.fault}, &steps);
            platform::BatchOfFiles batch(platform::BatchOfFiles::Commits::Together);
            std::map<std::size_t, std::size_t> pairOfNumber;
            for (std::size_t pair = 0; pair < 3; ++pair) {
                const std::string number = std::to_string(pair + 1);
                std::optional<std::size_t> waiting;
                outcomes[pair] =
                    replaceSmallPair(dir, "a" + number + ".csv", "b" + number + ".csv", batch, waiting);
                if (waiting) pairOfNumber[*waiting] = pair;
            }
            // Nothing is in place before the batch commits.
            EXPECT_EQ(testsupport::readFile(dir.file("a1.csv")), "old a");
            EXPECT_EQ(batch.pairsWaiting(), pairOfNumber.size());
            for (const platform::BatchOfFiles::Outcome& outcome : batch.commitWaiting())
                if (!outcome.error.empty()) outcomes[pairOfNumber.at(outcome.pair)] = outcome.error;
        }
        std::string expected = row.message;
        if (const auto at = expected.find("<dir>"); at != std::string::npos)
            expected.replace(at, 5, dir.dir());
        EXPECT_EQ(outcomes, (std::vector<std::string>{"committed", expected, "committed"}));
        for (const std::string pair : {"1", "2", "3"}) {
            SCOPED_TRACE("pair " + pair);
            const bool committed = outcomes[std::stoi(pair) - 1] == "committed";
            EXPECT_EQ(contentOf(dir, ("a" + pair + ".csv").c_str()), committed ? "new a" : "old a");
            EXPECT_EQ(contentOf(dir, ("b" + pair + ".csv").c_str()), committed ? "new b" : "old b");
        }
        std::vector<std::string> left{"a1.csv", "a2.csv", "a3.csv", "b1.csv", "b2.csv", "b3.csv"};
        // A record whose removal failed stays, vouching for two files in place, until the next run.
        if (row.fault.step == ReplaceStep::Forget)
            left.insert(left.begin(), {".a2.csv.cloudcover-commit", ".b2.csv.cloudcover-commit"});
        EXPECT_EQ(testsupport::folderEntries(dir.path()), left);
        // Every file that reached the disk did so before the first rename of any pair.
        const auto firstRename = std::find_if(
            steps.begin(), steps.end(), [&](const std::string& step) { return step.starts_with(rename); });
        const auto syncs = std::count_if(steps.begin(), firstRename,
                                         [&](const std::string& step) { return step.starts_with(sync); });
        EXPECT_EQ(std::count_if(firstRename, steps.end(),
                                [&](const std::string& step) { return step.starts_with(sync); }),
                  0);
        EXPECT_EQ(syncs, row.flushed);
    }
}

TEST(ReplacingFile, NewFilesGetTheModeOfAnyNewFile) {
    SKIP_ON_WINDOWS("Unix permissions");
    TempDir dir;
    // The mask applies to the whole process, so it is put back right after the replacement, before
    // the checks. A new file asks for 0666, and 0666 with the bits of 0027 taken away is 0640.
    const ::mode_t mask = ::umask(0027);
    const std::string outcome = replacePair(dir);
    ::umask(mask);
    EXPECT_EQ(outcome, "committed");
    // A temporary file that kept a private mode such as 0600 through the rename would fail here.
    EXPECT_EQ(permissionsOf(dir.file("a.csv")),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// What a target path may lead to, and what replacing it does there.
TEST(ReplacingFile, TargetsBehindLinksAndTargetsThatAreNoFiles) {
    SKIP_ON_WINDOWS("symbolic links, which the C++ library makes none of there, and named pipes");
    struct Row {
        const char* name;
        // Sets up the folder before replacePair runs; the names it uses are relative to that row's
        // own folder.
        std::function<void(const TempDir&)> prepare;
        std::string message; // "committed", or the error with "<dir>" for the folder
        // In listing order. A folder ends in a slash, and a link is shown with the last part of
        // its target only, so a link to missing/a.csv reads "a.csv -> a.csv".
        std::vector<std::string> entries;
        // Left out by the rows that fail, where the empty default skips the content check.
        const char* replaced = ""; // after a commit: the file that holds the new content of a.csv
    };
    // In the failing rows the listing holds just what prepare made, so the good half of the pair
    // was not created either. The last row has no a.csv yet and spells the link as "./a.csv", so
    // the two targets must be recognised as one although their texts differ and there is no file
    // to compare.
    const Row rows[] = {
        {"a link to a file in another folder: the file is replaced, the link stays",
         [](const TempDir& d) {
             fs::create_directory(d.file("data"));
             d.write("data/real.csv", "old");
             // A relative link is resolved from the folder the link is in, here the test folder,
             // not from the current directory of the process.
             fs::create_symlink("data/real.csv", d.file("a.csv"));
         },
         "committed",
         {"a.csv -> real.csv", "b.csv", "data/", "data/real.csv"},
         "data/real.csv"},
        {"a chain of links, the last one relative to its own folder",
         [](const TempDir& d) {
             fs::create_directory(d.file("data"));
             d.write("data/real.csv", "old");
             // This target is relative to data/. Resolved from the folder of a.csv instead, it
             // would create a stray real.csv beside a.csv, and the listing would show it.
             fs::create_symlink("real.csv", d.file("data/link.csv"));
             fs::create_symlink(d.file("data/link.csv"), d.file("a.csv"));
         },
         "committed",
         {"a.csv -> link.csv", "b.csv", "data/", "data/link.csv -> real.csv", "data/real.csv"},
         "data/real.csv"},
        {"a link to a file not made yet: it is made",
         [](const TempDir& d) { fs::create_symlink("later.csv", d.file("a.csv")); },
         "committed",
         {"a.csv -> later.csv", "b.csv", "later.csv"},
         "later.csv"},
        {"a folder",
         [](const TempDir& d) { fs::create_directory(d.file("a.csv")); },
         "Cannot create file \"<dir>a.csv\". Is a directory",
         {"a.csv/"}},
        {"a pipe",
         [](const TempDir& d) { testsupport::makeFifo(d.file("a.csv")); },
         "Cannot create file \"<dir>a.csv\". It is not a regular file",
         {"a.csv"}},
        {"a link to a device",
         [](const TempDir& d) { fs::create_symlink("/dev/null", d.file("b.csv")); },
         "Cannot create file \"<dir>b.csv\". It is not a regular file",
         {"b.csv -> null"}},
        {"a link loop",
         [](const TempDir& d) {
             // Each link names the other, so following them never reaches a file; the resolving
             // has to stop by itself and report it.
             fs::create_symlink("x", d.file("a.csv"));
             fs::create_symlink("a.csv", d.file("x"));
         },
         "Cannot create file \"<dir>a.csv\". Too many levels of symbolic links",
         {"a.csv -> x", "x -> a.csv"}},
        {"a folder that does not exist",
         [](const TempDir& d) { fs::create_symlink("missing/a.csv", d.file("a.csv")); },
         "Cannot create file \"<dir>a.csv\". No such file or directory",
         {"a.csv -> a.csv"}},
        {"both targets leading to one file",
         [](const TempDir& d) { fs::create_symlink("./a.csv", d.file("b.csv")); },
         "Cannot create file \"<dir>b.csv\". It is the file \"<dir>a.csv\"",
         {"b.csv -> a.csv"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        row.prepare(dir);
        std::string expected = row.message;
        // A loop, because the message about both targets being one file names the folder twice. It
        // ends since the inserted path does not contain the placeholder.
        for (auto at = expected.find("<dir>"); at != std::string::npos; at = expected.find("<dir>"))
            expected.replace(at, 5, dir.dir());
        EXPECT_EQ(replacePair(dir), expected);
        // Also proves that the links themselves survive: a rename onto the link's own path would
        // turn "a.csv -> real.csv" into a plain "a.csv".
        EXPECT_EQ(testsupport::folderEntries(dir.path()), row.entries);
        if (*row.replaced) {
            EXPECT_EQ(contentOf(dir, row.replaced), shortForm(newContent("a")));
        }
    }
}

#ifndef _WIN32
// The system follows a link in a sticky folder that everyone may write only for the link's maker and
// the folder's owner; a link planted by anyone else must not make this process write behind it.
TEST(ReplacingFile, LinksOfOtherUsersInSharedFoldersAreNotFollowed) {
    // The test itself runs as root, so a link owned by kRoot is one of ours and one owned by
    // kNobody belongs to somebody else.
    if (!testsupport::runsAsSuperUser()) GTEST_SKIP() << "giving a link to another user takes root";
    constexpr ::uid_t kRoot = 0;
    constexpr ::uid_t kNobody = 65534;
    struct Row {
        const char* name;
        ::mode_t folderMode;
        ::uid_t folderOwner;
        ::uid_t linkOwner;
        // The refusal has to hold for a link met on the way, not just for the path that was asked
        // for, and its message then names both.
        bool throughSecondLink; // a.csv is a link of ours to the link in the shared folder
        std::string message;    // "committed", or the error with "<dir>" for the folder
    };
    const std::string refused =
        "Cannot create file \"<dir>shared/a.csv\". It is a symbolic link that is not yours, in a folder "
        "that everyone may write, so it is not followed: remove the link, or write the file elsewhere";
    // A refusal needs four things together: a sticky folder, write permission for everyone, a link
    // that is not ours, and a link owner other than the folder's owner. Each of the last four rows
    // takes away one of them and expects the link to be followed.
    const Row rows[] = {
        {"a link of another user in a sticky folder everyone may write", 01777, kRoot, kNobody, false,
         refused},
        {"the same reached through a link of ours", 01777, kRoot, kNobody, true,
         "Cannot create file \"<dir>a.csv\". It leads through \"<dir>shared/a.csv\", a symbolic link that "
         "is not yours, in a folder that everyone may write, so it is not followed: remove the link, or "
         "write the file elsewhere"},
        {"a link of ours", 01777, kRoot, kRoot, false, "committed"},
        {"a link of the folder's owner", 01777, kNobody, kNobody, false, "committed"},
        {"a folder that is not sticky", 0777, kRoot, kNobody, false, "committed"},
        {"a sticky folder that only its group may write", 01775, kRoot, kNobody, false, "committed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        fs::create_directory(dir.file("shared"));
        ASSERT_EQ(::chown(dir.file("shared").c_str(), row.folderOwner, 0), 0);
        // Set with chmod because the mode given at creation is cut by the umask, which could drop
        // the write bit for everyone that the rows depend on.
        ASSERT_EQ(::chmod(dir.file("shared").c_str(), row.folderMode), 0);
        dir.write("precious.txt", "precious");
        fs::create_symlink(dir.file("precious.txt"), dir.file("shared/a.csv"));
        // lchown changes the owner of the link; chown would follow it and give away precious.txt.
        ASSERT_EQ(::lchown(dir.file("shared/a.csv").c_str(), row.linkOwner, 0), 0);
        if (row.throughSecondLink) fs::create_symlink(dir.file("shared/a.csv"), dir.file("a.csv"));
        std::string expected = row.message;
        for (auto at = expected.find("<dir>"); at != std::string::npos; at = expected.find("<dir>"))
            expected.replace(at, 5, dir.dir());
        // The second target stays in the test folder itself, so a.csv is the one that meets the
        // shared folder.
        const std::string first = row.throughSecondLink ? "a.csv" : "shared/a.csv";
        EXPECT_EQ(replacePair(dir, first, "b.csv"), expected);
        // The target behind the link is the real witness: it must be untouched on a refusal and
        // hold the new content when the link is followed.
        EXPECT_EQ(contentOf(dir, "precious.txt"),
                  row.message == "committed" ? shortForm(newContent("a")) : "precious");
        if (row.message != "committed") {
            EXPECT_FALSE(fs::exists(dir.file("b.csv")));
            // No temporary file may stay in the shared folder either.
            EXPECT_EQ(testsupport::folderEntries(dir.path() / "shared"),
                      std::vector<std::string>{"a.csv -> precious.txt"});
        }
    }
}
#endif

TEST(ReplacingFile, NulInAPathIsRefused) {
    TempDir dir;
    // A C string ends at the NUL, so passed on unchecked this path would open a.csv, a different
    // file from the one named. The message shows the NUL as "?" so that it stays readable.
    EXPECT_EQ(testsupport::messageOf<platform::FileCreateError>(
                  [&] { platform::ReplacingFile file(dir.file("a.csv") + '\0' + "x"); }),
              "Cannot create file \"" + dir.file("a.csv") + "?x\". Invalid argument");
    EXPECT_TRUE(testsupport::folderEntries(dir.path()).empty());
}

// A single file where none can be written: the message names the path and the system's reason, and
// nothing is left behind.
TEST(ReplacingFile, HostilePlacesToWrite) {
    TempDir folder;
    folder.write("file", "a");
    fs::create_directory(folder.file("folder"));
    struct Row {
        const char* name;
        std::string path;
        std::string error;
    };
    const Row rows[] = {
        {"a folder", folder.file("folder"),
         "Cannot create file \"" + folder.file("folder") + "\". Is a directory"},
        {"a path through a file", folder.file("file") + "/x",
         "Cannot create file \"" + folder.file("file") + "/x\". " +
             (testsupport::kOnWindows ? "No such file or directory" : "Not a directory")},
        {"a missing folder", folder.file("missing/x"),
         "Cannot create file \"" + folder.file("missing/x") + "\". No such file or directory"},
        {"a full device", "/dev/full", "Cannot create file \"/dev/full\". It is not a regular file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Not every system has this device, so its row is passed over where it is missing.
        if (row.path == "/dev/full" && !fs::exists(row.path)) continue;
        try {
            // The error may come from opening, writing or committing; the test accepts any of the
            // three places and checks the text.
            platform::ReplacingFile file(row.path);
            file.write("a line\r\n");
            file.commit();
            // Reached only if nothing threw, which is a failure in itself.
            ADD_FAILURE() << "saved";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.what(), row.error);
        }
    }
    // Checked once for all rows, as they share one folder: the file and the folder used as
    // obstacles are still there, with nothing beside them.
    EXPECT_EQ(testsupport::folderEntries(folder.path()), (std::vector<std::string>{"file", "folder/"}));
}

// The system lets root past every permission, so these refusals only show for other users.
TEST(ReplacingFile, ReadOnlyTargetsAndFoldersAreRefused) {
    if (testsupport::runsAsSuperUser()) GTEST_SKIP() << "root is granted every permission";
    TempDir dir;
    dir.write("a.csv", "old a");
    // On POSIX a rename needs write permission on the folder, not on the file it replaces, so the
    // replacement would go through if the target's own permission were not looked at first.
    fs::permissions(dir.file("a.csv"), fs::perms::owner_read);
    EXPECT_EQ(replacePair(dir), "Cannot create file \"" + dir.file("a.csv") + "\". Permission denied");
    EXPECT_EQ(testsupport::readFile(dir.file("a.csv")), "old a");
    // Made writable again so that the read-only target plays no part in the rest of the test or in
    // removing the folder.
    fs::permissions(dir.file("a.csv"), fs::perms::owner_all);
    // Placed in the middle so that the checks above still run on Windows.
    SKIP_ON_WINDOWS("Unix permissions of a folder: a read-only folder there still takes new files");
    fs::create_directory(dir.file("locked"));
    // Read and search without write: paths through the folder can be looked up, but no temporary
    // file can be created in it.
    fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(replacePair(dir, "locked/a.csv", "locked/b.csv"),
              "Cannot create file \"" + dir.file("locked/a.csv") + "\". Permission denied");
    EXPECT_EQ(testsupport::folderEntries(dir.path()), (std::vector<std::string>{"a.csv", "locked/"}));
}

TEST(ReplacingFile, SingleCommitAndDiscard) {
    TempDir dir;
    dir.write("a.csv", "old a");
    {
        // Goes out of scope without a commit, which must drop what was written and leave the
        // target alone.
        platform::ReplacingFile dropped(dir.file("a.csv"));
        dropped.write("never");
    }
    EXPECT_EQ(testsupport::readFile(dir.file("a.csv")), "old a");
    EXPECT_EQ(testsupport::folderEntries(dir.path()), std::vector<std::string>{"a.csv"});
    // Still alive during the checks below, so it is commit() that leaves the folder clean, not the
    // destructor.
    platform::ReplacingFile kept(dir.file("a.csv"));
    kept.write("new a");
    kept.commit();
    EXPECT_EQ(testsupport::readFile(dir.file("a.csv")), "new a");
    EXPECT_EQ(testsupport::folderEntries(dir.path()), std::vector<std::string>{"a.csv"});
}

#ifndef _WIN32
// A process number that no running process has: a child's, once it has ended.
pid_t endedProcess() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the flushing of output buffers copied from the parent. The
    // parent then collects the child, since its number stays taken until that is done.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Sends signalNumber to child once it has written a byte into the pipe, and returns how the child ended
// (killed outright if it never got that far).
int signalWhenReady(pid_t child, int (&pipe)[2], int signalNumber) {
    // The read blocks until the child has reported, so the signal cannot arrive before the state
    // under test is reached.
    char byte = 0;
    ::kill(child, ::read(pipe[0], &byte, 1) == 1 ? signalNumber : SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipe[0]);
    ::close(pipe[1]);
    return status;
}

void writePair(platform::ReplacingFile& a, platform::ReplacingFile& b, const std::string& content) {
    a.write(content);
    b.write(content);
}

// A process that holds the locks of files, as a live run holds its own, until it is killed.
class LockHolder {
public:
    // Returns once the child holds each lock, or with process() at -1 if that did not work, so
    // callers check the number before relying on it.
    explicit LockHolder(const std::vector<std::string>& paths) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        m_process = ::fork();
        if (m_process == 0) {
            for (const std::string& path : paths) {
                // Creates a missing file, which is how the lock file of a pair comes to exist in
                // the waiting tests, and leaves the content of an existing one alone.
                const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
                // A flock lock lasts as long as the open file does. The descriptor is deliberately
                // kept open, so the system drops the lock when the process is killed.
                if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            }
            // Sent after the last lock is taken; sent earlier, it would let the test start while
            // some files were still free.
            if (::write(ready[1], "r", 1) != 1) ::_exit(1);
            // The child must never leave the constructor, or a second copy of the test would run
            // on.
            for (;;)
                ::pause();
        }
        char byte = 0;
        if (::read(ready[0], &byte, 1) != 1) m_process = -1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder() {
        // The guard matters: kill with -1 signals every process the user may signal, and with 0
        // the whole process group of the test.
        if (m_process <= 0) return;
        ::kill(m_process, SIGKILL);
        ::waitpid(m_process, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    pid_t process() const { return m_process; }

private:
    pid_t m_process = -1;
};

// A hidden file is judged by the lock its run holds on it while it lives, never by the process number
// in its name: that number may belong to another PID namespace (a container) or another host.
TEST(ReplacingFile, HiddenFilesOfEndedRunsAreRemovedAndLiveOnesKept) {
    SKIP_ON_WINDOWS("fork");
    const std::string ended = std::to_string(endedProcess());
    const std::string running = std::to_string(::getppid());
    struct Row {
        std::string name;
        bool held; // by a live run
        bool kept;
    };
    const Row rows[] = {
        {".a.csv.cloudcover-" + ended + "-Ab3dE9.tmp", false, false},
        {".b.csv.cloudcover-" + ended + "-Ab3dE9.tmp", false, false},   // of the second file too
        {".a.csv.cloudcover-lock", false, false},                       // a lock its holder could not remove
        {".a.csv.cloudcover-" + running + "-Ab3dE9.tmp", false, false}, // a number in use here, its run gone
        {".a.csv.cloudcover-" + running + "-Xy3dE9.tmp", true, true},
        {".a.csv.cloudcover-" + ended + "-Xy3dE9.tmp", true, true}, // a live run of another namespace
        {".b.csv.cloudcover-" + ended + "-Xy3dE9.tmp", true, true},
        {".c.csv.cloudcover-" + ended + "-Ab3dE9.tmp", false, true}, // not a file of ours
        {".a.csv.cloudcover-" + ended + "-Ab3.tmp", false, true},    // not a name we make
        {".a.csv.cloudcover-x" + ended + "-Ab3dE9.tmp", false, true},
        {".a.csv.Ab3dE9", false, true},
        {"a.csv.cloudcover-" + ended + "-Ab3dE9.tmp", false, true},
    };
    // A batch lists the folder once for all its files.
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "in a batch" : "alone");
        TempDir dir;
        std::vector<std::string> expected = {"a.csv", "b.csv"};
        std::vector<std::string> held;
        for (const Row& row : rows) {
            dir.write(row.name, "left");
            if (row.kept) expected.push_back(row.name);
            if (row.held) held.push_back(dir.file(row.name));
        }
        std::sort(expected.begin(), expected.end());
        const LockHolder holder(held);
        ASSERT_GT(holder.process(), 0);
        platform::BatchOfFiles files;
        EXPECT_EQ(replacePair(dir, "a.csv", "b.csv", batch ? &files : nullptr), "committed");
        EXPECT_EQ(testsupport::folderEntries(dir.path()), expected);
    }
}

// Ctrl+C, kill, a closed terminal and Ctrl+\\ all end a run without leaving its temporary files.
TEST(ReplacingFile, SignalsThatEndARunRemoveTheTemporaryFiles) {
    SKIP_ON_WINDOWS("POSIX signals");
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signalNumber);
        TempDir dir;
        // Only a.csv exists beforehand, so a b.csv in the final listing would mean that a part of
        // the pair got through.
        dir.write("a.csv", "old a");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // SIGQUIT would leave a core dump behind.
            const ::rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            platform::ReplacingFile a(dir.file("a.csv"));
            platform::ReplacingFile b(dir.file("b.csv"));
            writePair(a, b, kPart);
            // The signal then finds one file finished and the other still being written, and has
            // to clear away both.
            a.finish();
            // Tells the parent that both temporary files exist; a signal before that would prove
            // nothing.
            if (::write(ready[1], "r", 1) != 1) ::_exit(1);
            for (;;)
                ::pause();
        }
        const int status = signalWhenReady(child, ready, signalNumber);
        // The child must die of the signal itself, not exit with a code after cleaning up, so that
        // a shell or a calling process sees why it ended.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(testsupport::folderEntries(dir.path()), std::vector<std::string>{"a.csv"});
        EXPECT_EQ(testsupport::readFile(dir.file("a.csv")), "old a");
    }
}

TEST(ReplacingFile, ASignalDuringTheRenamesWaitsForTheWholePair) {
    SKIP_ON_WINDOWS("POSIX signals");
    TempDir dir;
    // The ready pipe carries word from the child to the test, the sent pipe the answer. With both,
    // the signal is placed between the renames without relying on time.
    int ready[2];
    int sent[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(sent), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        platform::ReplacingFile a(dir.file("a.csv"));
        platform::ReplacingFile b(dir.file("b.csv"));
        writePair(a, b, "new");
        // Between the two renames, SIGTERM arrives.
        platform::setReplaceFaultHook([&](ReplaceStep step, const std::string& path) {
            char byte = 0;
            // The child stops just before the second rename and goes on once the parent has sent
            // SIGTERM, so the signal is there while a.csv is new and b.csv is not yet in place.
            if (step == ReplaceStep::Rename && path.ends_with("b.csv"))
                if (::write(ready[1], "r", 1) != 1 || ::read(sent[0], &byte, 1) != 1) ::_exit(1);
            return 0;
        });
        platform::commitPair(a, b);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGTERM);
    // Written after kill has returned, so the signal is already on its way when the child wakes
    // up.
    ASSERT_EQ(::write(sent[1], "s", 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const int fd : {ready[0], ready[1], sent[0], sent[1]})
        ::close(fd);
    // An exit with 0 would mean that the signal was swallowed: it has to be held back during the
    // renames and then still end the process.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // The lock and the commit record must be gone as well, although the process died of a signal.
    EXPECT_EQ(testsupport::folderEntries(dir.path()), (std::vector<std::string>{"a.csv", "b.csv"}));
    EXPECT_EQ(testsupport::readFile(dir.file("a.csv")), "new");
    EXPECT_EQ(testsupport::readFile(dir.file("b.csv")), "new");
}

TEST(ReplacingFile, TwoProcessesReplacingOnePairTakeTurns) {
    SKIP_ON_WINDOWS("fork");
    TempDir dir;
    int between[2];
    ASSERT_EQ(::pipe(between), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        platform::ReplacingFile a(dir.file("a.csv"));
        platform::ReplacingFile b(dir.file("b.csv"));
        writePair(a, b, "child");
        // Its first file in place, the child dawdles before the second.
        platform::setReplaceFaultHook([&](ReplaceStep step, const std::string& path) {
            if (step == ReplaceStep::Rename && path.ends_with("b.csv")) {
                if (::write(between[1], "b", 1) != 1) ::_exit(1);
                ::usleep(300'000);
            }
            return 0;
        });
        platform::commitPair(a, b);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(between[0], &byte, 1), 1);
    {
        platform::ReplacingFile a(dir.file("a.csv"));
        platform::ReplacingFile b(dir.file("b.csv"));
        writePair(a, b, "parent");
        platform::commitPair(a, b); // waits for the child's pair
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(between[0]);
    ::close(between[1]);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::readFile(dir.file("a.csv")), "parent");
    EXPECT_EQ(testsupport::readFile(dir.file("b.csv")), "parent");
    EXPECT_EQ(testsupport::folderEntries(dir.path()), (std::vector<std::string>{"a.csv", "b.csv"}));
}
// Another run holding the pair: the wait is told with the holder's process, given up on after its
// limit, and cut short by every signal that ends a run; each time nothing is written.
TEST(ReplacingFile, WaitingForAnotherRunsPair) {
    SKIP_ON_WINDOWS("fork");
    const std::vector<std::string> untouched = {".a.csv.cloudcover-lock", "a.csv", "b.csv"};
    {
        SCOPED_TRACE("giving up");
        TempDir dir;
        dir.write("a.csv", "old a");
        dir.write("b.csv", "old b");
        const LockHolder holder({dir.file(".a.csv.cloudcover-lock")});
        ASSERT_GT(holder.process(), 0);
        std::vector<std::string> told;
        platform::setPairWait(
            {.noticeAfter = {},
             .limit = {},
             .onWaiting = [&](const std::string& first, const std::string& second, std::uint64_t process) {
                 told = {first, second, std::to_string(process)};
             }});
        const std::string outcome = replacePair(dir);
        platform::setPairWait({});
        const std::string process = std::to_string(holder.process());
        EXPECT_EQ(outcome, "Cannot create file \"" + dir.file("a.csv") + "\". Process " + process +
                               " kept it and \"" + dir.file("b.csv") +
                               "\" locked for 0 s, so nothing was written: try again when that run has "
                               "finished, or wait longer");
        EXPECT_EQ(told, (std::vector<std::string>{dir.file("a.csv"), dir.file("b.csv"), process}));
        EXPECT_EQ(testsupport::folderEntries(dir.path()), untouched);
        EXPECT_EQ(contentOf(dir, "a.csv"), "old a");
        EXPECT_EQ(contentOf(dir, "b.csv"), "old b");
    }
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        TempDir dir;
        dir.write("a.csv", "old a");
        dir.write("b.csv", "old b");
        const LockHolder holder({dir.file(".a.csv.cloudcover-lock")});
        ASSERT_GT(holder.process(), 0);
        int waiting[2];
        ASSERT_EQ(::pipe(waiting), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            platform::setPairWait({.noticeAfter = {},
                                   .limit = std::chrono::hours(1),
                                   .onWaiting = [&](const std::string&, const std::string&, std::uint64_t) {
                                       if (::write(waiting[1], "w", 1) != 1) ::_exit(1);
                                   }});
            replacePair(dir);
            ::_exit(0);
        }
        const int status = signalWhenReady(child, waiting, signalNumber);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(testsupport::folderEntries(dir.path()), untouched);
        EXPECT_EQ(contentOf(dir, "a.csv"), "old a");
        EXPECT_EQ(contentOf(dir, "b.csv"), "old b");
    }
}
// The same for a link to a folder anywhere on the way, as --output-dir shared/out would take.
TEST(ReplacingFile, AFolderLinkOfAnotherUserInASharedFolderIsNotFollowed) {
    if (!testsupport::runsAsSuperUser()) GTEST_SKIP() << "giving a link to another user takes root";
    TempDir dir;
    fs::create_directory(dir.file("shared"));
    fs::create_directory(dir.file("private"));
    ASSERT_EQ(::chmod(dir.file("shared").c_str(), 01777), 0);
    fs::create_directory_symlink(dir.file("private"), dir.file("shared/out"));
    ASSERT_EQ(::lchown(dir.file("shared/out").c_str(), 65534, 65534), 0);
    EXPECT_EQ(replacePair(dir, "shared/out/a.csv", "shared/out/b.csv"),
              "Cannot create file \"" + dir.file("shared/out/a.csv") + "\". It leads through \"" +
                  dir.file("shared/out") +
                  "\", a symbolic link that is not yours, in a folder that everyone may write, so it is not "
                  "followed: remove the link, or write the file elsewhere");
    EXPECT_TRUE(fs::is_empty(dir.file("private")));
}

// Limits that would leave hidden files behind end the run with a clear error instead, both targets
// untouched: the file size limit (ulimit -f), which by default kills the process, and an append-only
// folder, where a hidden file could be made but never renamed or removed again.
TEST(ReplacingFile, LimitsOfTheSystemEndWithAClearErrorAndNoHiddenFile) {
    SKIP_ON_WINDOWS("fork and resource limits");
    // The new files over the limit, or the copy of a large old first file kept aside (no hard links).
    for (const bool copyAside : {false, true}) {
        SCOPED_TRACE(copyAside ? "the file size limit, copying the old file aside" : "the file size limit");
        TempDir dir;
        const std::string old = copyAside ? std::string(3 << 19, 'o') : "old a";
        dir.write("a.csv", old);
        dir.write("b.csv", "old b");
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            const struct rlimit limit { 1 << 20, 1 << 20 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::string outcome;
            if (copyAside) {
                FaultPlan plan({{ReplaceStep::KeepAside, "a.csv", 1, EPERM}});
                try {
                    platform::ReplacingFile a(dir.file("a.csv"));
                    platform::ReplacingFile b(dir.file("b.csv"));
                    a.write("new a");
                    b.write("new b");
                    platform::commitPair(a, b);
                    outcome = "committed";
                } catch (const platform::Exception& error) {
                    outcome = error.what();
                }
            } else {
                outcome = replacePair(dir);
            }
            if (::write(channel[1], outcome.data(), outcome.size()) < 0) ::_exit(2);
            ::_exit(0);
        }
        ::close(channel[1]);
        char buffer[512] = {};
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer - 1);
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0),
                  "Stream write error: File too large");
        EXPECT_EQ(testsupport::folderEntries(dir.path()), (std::vector<std::string>{"a.csv", "b.csv"}));
        EXPECT_EQ(testsupport::readFile(dir.file("a.csv")), old);
    }
#ifdef __linux__
    if (testsupport::runsAsSuperUser()) {
        SCOPED_TRACE("an append-only folder");
        TempDir dir;
        fs::create_directory(dir.file("log"));
        dir.write("log/a.csv", "old a");
        dir.write("log/b.csv", "old b");
        const auto setFlags = [&](int flags) {
            const int fd = ::open(dir.file("log").c_str(), O_RDONLY | O_DIRECTORY);
            const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            if (fd >= 0) ::close(fd);
            return done;
        };
        if (setFlags(FS_APPEND_FL)) {
            EXPECT_EQ(
                replacePair(dir, "log/a.csv", "log/b.csv"),
                "Cannot create file \"" + dir.file("log/a.csv") +
                    "\". Its folder is append-only (chattr +a): files can be added to it but not replaced, "
                    "so nothing was written");
            setFlags(0);
            EXPECT_EQ(testsupport::folderEntries(dir.path()),
                      (std::vector<std::string>{"log/", "log/a.csv", "log/b.csv"}));
        }
    }
#endif
}

// A new file keeps what the old one had (owner, or at least its group, mode, access list and extended
// attributes) and says what it could not keep; it is never readable by more users than the old one.
TEST(ReplacingFile, TheNewFileKeepsWhatTheOldOneHad) {
    if (!testsupport::runsAsSuperUser()) GTEST_SKIP() << "files of other users take root";
    const std::string group = "cloudcover-grp";
    const testsupport::User owner = testsupport::testUser("cloudcover-vic", group);
    const testsupport::User member = testsupport::testUser("cloudcover-atk", group);
    const ::gid_t shared = testsupport::groupId(group);
    ASSERT_NE(owner.uid, 0u);
    ASSERT_NE(member.uid, 0u);
    ASSERT_NE(shared, 0u);
    struct Row {
        const char* name;
        bool byMember;    // the run is the group member's, who cannot give the file to its owner
        ::uid_t newOwner; // of the new file
        std::string told; // "<dir>" for the folder
    };
    const Row rows[] = {
        {"a run by root", false, owner.uid, ""},
        {"a run by another member of the file's group", true, member.uid,
         "the new \"<dir>a.csv\" could not keep the owner of the file it replaces\nthe new \"<dir>b.csv\" "
         "could "
         "not keep the owner of the file it replaces"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        ASSERT_EQ(::chmod(dir.dir().c_str(), 02775), 0);
        ASSERT_EQ(::chown(dir.dir().c_str(), owner.uid, shared), 0);
        dir.write("a.csv", "old a");
        dir.write("b.csv", "old b");
        for (const char* name : {"a.csv", "b.csv"}) {
            ASSERT_EQ(::chown(dir.file(name).c_str(), owner.uid, shared), 0);
            ASSERT_EQ(::chmod(dir.file(name).c_str(), 0660), 0);
        }
        // A reader named in the list (not the member, whom it would make a reader only).
        const std::string acl = "u::rw-,u:65534:r--,g::rw-,m::rw-,o::---";
        const bool withAcl =
            std::system(("setfacl --set '" + acl + "' " + dir.file("a.csv") + " 2>/dev/null").c_str()) == 0;
        const bool withAttribute = ::setxattr(dir.file("a.csv").c_str(), "user.note", "keep", 4, 0) == 0;
        std::vector<unsigned> modesAtFirstWrite;
        const auto run = [&] {
            std::vector<std::string> told;
            platform::setCommitRepairNotice([&](const std::string& line) { told.push_back(line); });
            // The temporary file's mode as its first byte is written.
            platform::setReplaceFaultHook([&](ReplaceStep step, const std::string& path) {
                if (step != ReplaceStep::Write || !path.ends_with("a.csv")) return 0;
                for (const auto& entry : fs::directory_iterator(dir.path()))
                    if (entry.path().filename().string().starts_with(".a.csv.cloudcover-"))
                        modesAtFirstWrite.push_back(static_cast<unsigned>(entry.status().permissions()));
                return 0;
            });
            std::string outcome = replacePair(dir);
            platform::setReplaceFaultHook({});
            platform::setCommitRepairNotice({});
            for (const std::string& line : told)
                outcome += "\n" + line;
            return outcome;
        };
        const std::string outcome = row.byMember ? testsupport::runAs(member, run) : run();
        std::string expected = "committed";
        if (!row.told.empty()) expected += "\n" + row.told;
        for (auto at = expected.find("<dir>"); at != std::string::npos; at = expected.find("<dir>"))
            expected.replace(at, 5, dir.dir());
        EXPECT_EQ(outcome, expected);
        struct stat info {};
        ASSERT_EQ(::stat(dir.file("a.csv").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, row.newOwner);
        EXPECT_EQ(info.st_gid, shared);
        EXPECT_EQ(info.st_mode & 07777, 0660u);
        if (!row.byMember) {
            EXPECT_FALSE(modesAtFirstWrite.empty());
            EXPECT_EQ(std::count(modesAtFirstWrite.begin(), modesAtFirstWrite.end(), 0660u),
                      static_cast<std::ptrdiff_t>(modesAtFirstWrite.size()));
        }
        if (withAcl) {
            FILE* shown = ::popen(
                ("getfacl --omit-header --numeric " + dir.file("a.csv") + " 2>/dev/null").c_str(), "r");
            std::string text;
            char buffer[256];
            while (shown && std::fgets(buffer, sizeof buffer, shown))
                text += buffer;
            if (shown) ::pclose(shown);
            EXPECT_NE(text.find("user:65534:r--"), std::string::npos) << text;
        }
        if (withAttribute) {
            char value[16] = {};
            EXPECT_EQ(::getxattr(dir.file("a.csv").c_str(), "user.note", value, sizeof value), 4);
            EXPECT_EQ(std::string(value), "keep");
        }
    }
}

// A reader's lock on the old file (flock on cloudcover.csv) lies on any second name of it too, which then
// cannot be held as ours: the old content is copied aside instead, and no hidden name is left.
TEST(ReplacingFile, AReadersLockOnTheOldFileCostsNoHiddenFiles) {
    SKIP_ON_WINDOWS("fork");
    TempDir dir;
    dir.write("a.csv", "old a");
    dir.write("b.csv", "old b");
    {
        const LockHolder reader({dir.file("a.csv")});
        ASSERT_GT(reader.process(), 0);
        EXPECT_EQ(replacePair(dir), "committed");
    }
    EXPECT_EQ(testsupport::folderEntries(dir.path()), (std::vector<std::string>{"a.csv", "b.csv"}));
    EXPECT_EQ(contentOf(dir, "a.csv"), shortForm(newContent("a")));
}

// Replaces the pair a.csv and b.csv of dir while another run holds its lock, doing meanwhile during the
// wait, with check as the caller's own check of a changed first target; "committed" or the error, with
// "<dir>" for the folder.
std::string commitAfterAWait(const TempDir& dir, const std::function<void(const TempDir&)>& meanwhile,
                             const std::function<std::string(const std::string&)>& check = {}) {
    std::optional<LockHolder> holder(std::in_place,
                                     std::vector<std::string>{dir.file(".a.csv.cloudcover-lock")});
    platform::setPairWait({.noticeAfter = {},
                           .limit = std::chrono::seconds(30),
                           .onWaiting = [&](const std::string&, const std::string&, std::uint64_t) {
                               meanwhile(dir);
                               holder.reset();
                           }});
    std::string outcome = "committed";
    try {
        platform::ReplacingFile a(dir.file("a.csv"));
        platform::ReplacingFile b(dir.file("b.csv"));
        if (check) a.recheckWith(check);
        a.write("new a");
        b.write("new b");
        platform::commitPair(a, b);
    } catch (const platform::Exception& error) {
        outcome = error.what();
    }
    platform::setPairWait({});
    for (auto at = outcome.find(dir.dir()); at != std::string::npos; at = outcome.find(dir.dir()))
        outcome.replace(at, dir.dir().size(), "<dir>");
    return outcome;
}

// What the plan checked is checked again once the pair's lock is held: a file put at an output's name,
// or a link put in its place, while the run waited for another run's pair is not written over.
TEST(ReplacingFile, WhatChangedDuringTheWaitIsCheckedAgain) {
    SKIP_ON_WINDOWS("fork");
    struct Row {
        const char* name;
        std::function<void(const TempDir&)> meanwhile; // done while the run waits
        const char* check;   // the caller's own check of a changed target: its refusal, or "" to accept
        std::string message; // "<dir>" for the folder
    };
    const auto moveNotes = [](const TempDir& dir) { fs::rename(dir.file("notes.txt"), dir.file("a.csv")); };
    const Row rows[] = {
        {"another file moved to the first output's name, which the caller refuses", moveNotes,
         "It is not a cloudcover output", "Cannot create file \"<dir>a.csv\". It is not a cloudcover output"},
        {"the same, which the caller accepts", moveNotes, "", "committed"},
        {"a link to another file put at the first output's name",
         [](const TempDir& dir) {
             fs::remove(dir.file("a.csv"));
             fs::create_symlink(dir.file("notes.txt"), dir.file("a.csv"));
         },
         "",
         "Cannot create file \"<dir>a.csv\". It led to another file while this run waited for its turn, so "
         "nothing was written: run again"},
        {"nothing changed, and the caller's check is not asked", [](const TempDir&) {}, "never asked",
         "committed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write("a.csv", "old a");
        dir.write("b.csv", "old b");
        dir.write("notes.txt", "notes");
        const std::string outcome =
            commitAfterAWait(dir, row.meanwhile, [&](const std::string&) { return std::string(row.check); });
        EXPECT_EQ(outcome, row.message);
        const bool committed = row.message == "committed";
        EXPECT_EQ(testsupport::readFile(dir.file("b.csv")), committed ? "new b" : "old b");
        EXPECT_EQ(testsupport::readFile(dir.file("a.csv")), committed ? "new a" : "notes");
        if (fs::exists(dir.file("notes.txt"))) {
            EXPECT_EQ(testsupport::readFile(dir.file("notes.txt")), "notes");
        }
    }
}

#ifndef _WIN32
// In a sticky folder (as /tmp) only a file's owner, the folder's owner and root may rename over it or
// remove it: another user's target, whatever its mode lets others do, is refused before anything is made
// beside it (a second name of it made aside could not be removed either), and so is another user's file
// that took a target's place while the run waited for its turn.
TEST(ReplacingFile, AnotherUsersTargetInAStickyFolderIsRefusedBeforeAnythingIsMade) {
    if (!testsupport::runsAsSuperUser()) GTEST_SKIP() << "files of other users take root";
    const testsupport::User owner = testsupport::testUser("cloudcover-vic");
    const testsupport::User user = testsupport::testUser("cloudcover-atk");
    ASSERT_NE(owner.uid, 0u);
    ASSERT_NE(user.uid, 0u);
    struct Row {
        const char* name;
        const char* foreign; // the target that is the owner's
        ::mode_t mode;       // of the owner's file
        ::mode_t folderMode;
        bool folderOfUser; // the folder is the running user's
        bool duringWait;   // the owner's file takes the target's place while the run waits
        std::string message;
    };
    const std::string notPermitted = "Cannot create file \"<dir>a.csv\". Operation not permitted";
    const Row rows[] = {
        {"the first target, which everyone may write", "a.csv", 0666, 01777, false, false, notPermitted},
        {"the first target, which only its owner may write", "a.csv", 0644, 01777, false, false,
         "Cannot create file \"<dir>a.csv\". Permission denied"},
        {"the second target, which everyone may write", "b.csv", 0666, 01777, false, false,
         "Cannot create file \"<dir>b.csv\". Operation not permitted"},
        {"the second target, which only its owner may write", "b.csv", 0644, 01777, false, false,
         "Cannot create file \"<dir>b.csv\". Permission denied"},
        {"a file that everyone may write, put at the first target's name during the wait", "a.csv", 0666,
         01777, false, true, notPermitted},
        {"a sticky folder of the running user", "a.csv", 0666, 01777, true, false, "committed"},
        {"a folder that is not sticky", "a.csv", 0666, 0777, false, false, "committed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        ASSERT_EQ(::chown(dir.dir().c_str(), row.folderOfUser ? user.uid : 0, 0), 0);
        ASSERT_EQ(::chmod(dir.dir().c_str(), row.folderMode), 0);
        dir.write("a.csv", "old a");
        dir.write("b.csv", "old b");
        // Where the owner's file waits, in a folder the user may move it out of.
        const std::string spare = row.duringWait ? dir.file("spare") : "";
        if (row.duringWait) {
            fs::create_directory(spare);
            ASSERT_EQ(::chmod(spare.c_str(), 0777), 0);
        }
        const std::string foreign = row.duringWait ? spare + "/theirs" : dir.file(row.foreign);
        if (row.duringWait) testsupport::writeFile(foreign, "theirs");
        for (const char* name : {"a.csv", "b.csv"})
            ASSERT_EQ(::chown(dir.file(name).c_str(), user.uid, user.gid), 0);
        ASSERT_EQ(::chown(foreign.c_str(), owner.uid, owner.gid), 0);
        ASSERT_EQ(::chmod(foreign.c_str(), row.mode), 0);
        const std::string outcome = testsupport::runAs(user, [&] {
            std::vector<std::string> told;
            platform::setCommitRepairNotice([&](const std::string& line) { told.push_back(line); });
            std::string said =
                row.duringWait
                    ? commitAfterAWait(dir, [&](const TempDir&) { fs::rename(foreign, dir.file("a.csv")); })
                    : replacePair(dir);
            platform::setCommitRepairNotice({});
            for (const std::string& line : told)
                said += "\n" + line;
            for (auto at = said.find(dir.dir()); at != std::string::npos; at = said.find(dir.dir()))
                said.replace(at, dir.dir().size(), "<dir>");
            return said;
        });
        // A new file of the user's in place of the owner's one cannot be given to that owner.
        const std::string kept = "\nthe new \"<dir>a.csv\" could not keep the owner and the group (Operation "
                                 "not permitted) of the "
                                 "file it replaces";
        EXPECT_EQ(outcome, row.message + (row.message == "committed" ? kept : ""));
        std::vector<std::string> entries{"a.csv", "b.csv"};
        if (row.duringWait) entries.push_back("spare/");
        EXPECT_EQ(testsupport::folderEntries(dir.path()), entries) << "nothing else is made or left";
        if (row.message == "committed") {
            EXPECT_EQ(contentOf(dir, "a.csv"), shortForm(newContent("a")));
            continue;
        }
        EXPECT_EQ(contentOf(dir, "a.csv"), row.duringWait ? "theirs" : "old a");
        EXPECT_EQ(contentOf(dir, "b.csv"), "old b");
    }
}
#endif

// The two files of a pair are told apart by what they found as they were made; a second output that
// became the first one while the run waited, through a link or as a second name, is refused under the
// lock, and neither file is written.
TEST(ReplacingFile, APairThatBecameOneFileDuringTheWaitIsRefused) {
    SKIP_ON_WINDOWS("symbolic and hard links");
    struct Row {
        const char* name;
        std::function<void(const TempDir&)> meanwhile;
        const char* message;
    };
    const Row rows[] = {
        {"a link to the first output put at the second's name",
         [](const TempDir& dir) {
             fs::remove(dir.file("b.csv"));
             fs::create_symlink("a.csv", dir.file("b.csv"));
         },
         "Cannot create file \"<dir>b.csv\". It led to another file while this run waited for its turn, so "
         "nothing was written: run again"},
        {"the first output given the second's name too",
         [](const TempDir& dir) {
             fs::remove(dir.file("b.csv"));
             fs::create_hard_link(dir.file("a.csv"), dir.file("b.csv"));
         },
         "Cannot create file \"<dir>b.csv\". It is the file \"<dir>a.csv\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write("a.csv", "old a");
        dir.write("b.csv", "old b");
        EXPECT_EQ(commitAfterAWait(dir, row.meanwhile), row.message);
        EXPECT_EQ(testsupport::readFile(dir.file("a.csv")), "old a");
        EXPECT_EQ(testsupport::folderEntries(dir.path()).size(), 2u) << "no hidden file is left";
    }
}

// A run killed outright at each step of its commit (SIGKILL, which cannot wait): the next run that
// replaces the pair, in either order, first completes the commit or undoes it, says which in one line, and
// never leaves the new file of one run beside the old file of the other.
TEST(ReplacingFile, ACommitKilledAtEachStepIsRepairedByTheNextRun) {
    SKIP_ON_WINDOWS("fork and SIGKILL");
    struct Row {
        const char* name;
        ReplaceStep step; // the killed run dies just before this step for file
        const char* file;
        bool earlier;        // an earlier pair is there
        const char* touched; // the first file of the next run's pair
        Fault repairFault;   // in the next run
        const char* a;       // after the repair: "new", "old" or "" for no file
        const char* b;
        const char* notice; // "<pair>" for the two paths; the next run's error when it cannot repair
    };
    const Fault none{ReplaceStep::Create, "none", 0, 0};
    const std::string completed =
        "completed the replacement of <pair> that a run ended between its two renames";
    const std::string undone =
        "undid the replacement of <pair> that a run ended part-way: both keep what they held";
    const std::string stuck =
        "Cannot create file \"<dir>b.csv\". A run ended part-way through replacing <pair>, and it can be "
        "neither completed nor undone (Input/output error), so nothing was written: look at both files, "
        "remove "
        "\"<dir>.a.csv.cloudcover-commit\" and \"<dir>.b.csv.cloudcover-commit\" when they are as they "
        "should "
        "be, then run again";
    const Row rows[] = {
        {"before the record", ReplaceStep::Record, "a.csv", true, "a.csv", none, "old", "old", ""},
        {"before the first rename", ReplaceStep::Rename, "a.csv", true, "b.csv", none, "old", "old",
         undone.c_str()},
        {"between the renames", ReplaceStep::Rename, "b.csv", true, "b.csv", none, "new", "new",
         completed.c_str()},
        {"between the renames, the first file touched", ReplaceStep::Rename, "b.csv", true, "a.csv", none,
         "new", "new", completed.c_str()},
        {"between the renames, and the repair cannot rename",
         ReplaceStep::Rename,
         "b.csv",
         true,
         "a.csv",
         {ReplaceStep::Rename, "b.csv", 1, EIO},
         "old",
         "old",
         undone.c_str()},
        {"after both renames", ReplaceStep::Forget, "a.csv", true, "a.csv", none, "new", "new", ""},
        {"no earlier pair, before the first rename", ReplaceStep::Rename, "a.csv", false, "b.csv", none, "",
         "", undone.c_str()},
        {"no earlier pair, between the renames", ReplaceStep::Rename, "b.csv", false, "b.csv", none, "new",
         "new", completed.c_str()},
        // Removing the new first file would lose the only copy of that output: it stays for a later run.
        {"no earlier pair, between the renames, and the repair cannot rename",
         ReplaceStep::Rename,
         "b.csv",
         false,
         "b.csv",
         {ReplaceStep::Rename, "b.csv", 1, EIO},
         "new",
         "",
         stuck.c_str()},
    };
    const auto shown = [](const TempDir& dir, const char* name) -> std::string {
        if (!fs::exists(dir.file(name))) return "";
        const std::string content = testsupport::readFile(dir.file(name));
        return content.starts_with("old")                          ? "old"
               : content == newContent(name[0] == 'a' ? "a" : "b") ? "new"
                                                                   : content;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        if (row.earlier) {
            dir.write("a.csv", "old a");
            dir.write("b.csv", "old b");
        }
        const pid_t child = ::fork();
        if (child == 0) {
            platform::setReplaceFaultHook([&](ReplaceStep step, const std::string& path) {
                if (step == row.step && path.ends_with(row.file)) ::raise(SIGKILL);
                return 0;
            });
            replacePair(dir);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        std::vector<std::string> told;
        std::string outcome;
        platform::setCommitRepairNotice([&](const std::string& line) { told.push_back(line); });
        {
            // The next run's own pair fails once the repair is done, so that the repair shows.
            const std::string other = std::string(row.touched) == "a.csv" ? "b.csv" : "a.csv";
            FaultPlan plan({row.repairFault, {ReplaceStep::Record, row.touched, 1, ENOSPC}});
            outcome = replacePair(dir, row.touched, other);
        }
        platform::setCommitRepairNotice({});
        std::string notice = row.notice;
        if (const auto at = notice.find("<pair>"); at != std::string::npos)
            notice.replace(at, 6, "\"" + dir.file("a.csv") + "\" and \"" + dir.file("b.csv") + "\"");
        for (auto at = notice.find("<dir>"); at != std::string::npos; at = notice.find("<dir>"))
            notice.replace(at, 5, dir.dir());
        const bool stuckRepair = notice.starts_with("Cannot create file");
        EXPECT_EQ(outcome, stuckRepair ? notice : "Stream write error: No space left on device");
        if (stuckRepair) notice.clear();
        EXPECT_EQ(told, notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{notice});
        EXPECT_EQ(shown(dir, "a.csv"), row.a);
        EXPECT_EQ(shown(dir, "b.csv"), row.b);
        // A whole run afterwards leaves nothing hidden behind.
        EXPECT_EQ(replacePair(dir), "committed");
        EXPECT_EQ(testsupport::folderEntries(dir.path()), (std::vector<std::string>{"a.csv", "b.csv"}));
    }
}

// A round's pairs in one folder share one record file, linked at each pair's names, where a pair in another
// folder has its own; after a kill between two renames, a run of one pair repairs that pair alone and
// leaves the others' names for their own runs.
TEST(ReplacingFile, ARoundsPairsShareOneRecordAndEachIsRepairedOnItsOwn) {
    SKIP_ON_WINDOWS("fork and SIGKILL");
    TempDir dir;
    fs::create_directory(dir.file("other"));
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"a1.csv", "b1.csv"}, {"a2.csv", "b2.csv"}, {"a3.csv", "b3.csv"}, {"other/a4.csv", "other/b4.csv"}};
    for (const auto& [first, second] : pairs) {
        dir.write(first, "old a");
        dir.write(second, "old b");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        platform::setReplaceFaultHook([](ReplaceStep step, const std::string& path) {
            if (step == ReplaceStep::Rename && path.ends_with("/b2.csv")) ::raise(SIGKILL);
            return 0;
        });
        platform::BatchOfFiles batch(platform::BatchOfFiles::Commits::Together);
        for (const auto& [first, second] : pairs) {
            std::optional<std::size_t> number;
            replaceSmallPair(dir, first, second, batch, number);
        }
        batch.commitWaiting();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    struct ::stat record {};
    const auto recordOf = [&](const std::string& name) {
        const fs::path target(dir.file(name));
        const std::string path =
            (target.parent_path() / ("." + target.filename().string() + ".cloudcover-commit")).string();
        record = {};
        return ::stat(path.c_str(), &record) == 0;
    };
    ASSERT_TRUE(recordOf("a2.csv"));
    const ino_t shared = record.st_ino;
    EXPECT_EQ(record.st_nlink, 4u); // the first pair, in place, took its names away
    for (const char* name : {"b2.csv", "a3.csv", "b3.csv"}) {
        ASSERT_TRUE(recordOf(name)) << name;
        EXPECT_EQ(record.st_ino, shared) << name;
    }
    ASSERT_TRUE(recordOf("other/a4.csv"));
    EXPECT_EQ(record.st_nlink, 2u);
    EXPECT_FALSE(recordOf("a1.csv"));

    std::vector<std::string> told;
    platform::setCommitRepairNotice([&](const std::string& line) { told.push_back(line); });
    const auto pairText = [&](const std::string& first, const std::string& second) {
        return "\"" + dir.file(first) + "\" and \"" + dir.file(second) + "\"";
    };
    EXPECT_EQ(replacePair(dir, "a3.csv", "b3.csv"), "committed");
    EXPECT_EQ(told, (std::vector<std::string>{"undid the replacement of " + pairText("a3.csv", "b3.csv") +
                                              " that a run ended part-way: both keep what they held"}));
    ASSERT_TRUE(recordOf("a2.csv"));
    EXPECT_EQ(record.st_nlink, 2u);
    EXPECT_EQ(testsupport::readFile(dir.file("a2.csv")), "new a"); // not yet repaired, not touched
    EXPECT_EQ(testsupport::readFile(dir.file("b2.csv")), "old b");
    told.clear();
    EXPECT_EQ(replacePair(dir, "a2.csv", "b2.csv"), "committed");
    EXPECT_EQ(told, (std::vector<std::string>{"completed the replacement of " + pairText("a2.csv", "b2.csv") +
                                              " that a run ended between its two renames"}));
    told.clear();
    EXPECT_EQ(replacePair(dir, "other/a4.csv", "other/b4.csv"), "committed");
    EXPECT_EQ(told.size(), 1u);
    platform::setCommitRepairNotice({});
    EXPECT_EQ(testsupport::folderEntries(dir.path()),
              (std::vector<std::string>{"a1.csv", "a2.csv", "a3.csv", "b1.csv", "b2.csv", "b3.csv", "other/",
                                        "other/a4.csv", "other/b4.csv"}));
}

// A record holds at most 32 pairs: a round of 40 in one folder writes two, seen before its first rename.
TEST(ReplacingFile, ARecordHoldsAtMostThirtyTwoPairs) {
    TempDir dir;
    std::map<ino_t, int> names; // each record file's names
    platform::setReplaceFaultHook([&](ReplaceStep step, const std::string&) {
        if (step != ReplaceStep::Rename || !names.empty()) return 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
            struct ::stat status {};
            if (entry.path().string().ends_with(".cloudcover-commit") &&
                ::stat(entry.path().c_str(), &status) == 0)
                ++names[status.st_ino];
        }
        return 0;
    });
    platform::BatchOfFiles batch(platform::BatchOfFiles::Commits::Together);
    for (int pair = 0; pair < 40; ++pair) {
        std::optional<std::size_t> number;
        EXPECT_EQ(replaceSmallPair(dir, "a" + std::to_string(pair) + ".csv",
                                   "b" + std::to_string(pair) + ".csv", batch, number),
                  "committed");
    }
    for (const platform::BatchOfFiles::Outcome& outcome : batch.commitWaiting())
        EXPECT_EQ(outcome.error, "");
    platform::setReplaceFaultHook({});
    std::vector<int> counts;
    for (const auto& [file, count] : names)
        counts.push_back(count);
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<int>{16, 64}));
    EXPECT_EQ(testsupport::folderEntries(dir.path()).size(), 80u);
}
#endif // fork, signals and pipes are POSIX's

} // namespace
