// Hidden files beside a pair are anybody's input: whatever a stranger (or a slip) puts at a record's,
// a lock's or a temporary file's name, a run leaves every file outside the pair and every input as it
// was, and either replaces the pair whole or refuses with a message naming the file and the fix.
#include "platform/ReplacingFile.h"

#include "FolderEntries.h"
#include "Portability.h"
#include "TestFiles.h"
#include "TestUsers.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
namespace fs = std::filesystem;
using testsupport::TempDir;

// Replaces pub/a.csv and pub/b.csv as a pair: "committed" or the message of the error raised.
std::string replacePair(const std::string& folder) {
    try {
        platform::ReplacingFile a(folder + "a.csv");
        platform::ReplacingFile b(folder + "b.csv");
        a.write("new a");
        b.write("new b");
        platform::commitPair(a, b);
        return "committed";
    } catch (const platform::Exception& error) {
        return error.what();
    }
}

using testsupport::User;

// A file's identity as a commit record vouches for it.
std::string vouchedText(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
           std::to_string(info.st_size) + ":" +
           std::to_string(static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec);
}

std::string withNuls(std::string text) {
    for (char& c : text)
        if (c == '|') c = '\0';
    return text;
}

enum class Plant { Text, Huge, Link, Fifo, Folder, InputLink };

struct Planted {
    const char* name;
    const char* at; // the hidden name in pub/
    Plant plant;
    // For Text: the content, '|' for NUL, "<in>" and "<a>" for the vouched identity of in.csv and a.csv.
    const char* content;
    // The outcome when the run's own user planted it, and when another user did (nullptr: the same);
    // "<dir>" stands for pub/, "<why>" for "belongs to another user, cloudcover-atk (<uid>)".
    const char* byOwner;
    const char* byStranger;
};

const std::string kFix =
    ", so nothing was written: remove it if no run of cloudcover is writing there, then run again";
const std::string kRecordA =
    "Cannot create file \"<dir>a.csv\". The hidden file \"<dir>.a.csv.cloudcover-commit\" ";
const std::string kRecordB =
    "Cannot create file \"<dir>a.csv\". The hidden file \"<dir>.b.csv.cloudcover-commit\" ";
const std::string kLock =
    "Cannot create file \"<dir>a.csv\". The hidden file \"<dir>.a.csv.cloudcover-lock\" that "
    "lets runs take turns ";
const std::string kNotOurs =
    "Cannot create file \"<dir>a.csv\". A run ended part-way through replacing "
    "\"<dir>a.csv\" and \"<dir>b.csv\", but the files there are not those its record "
    "\"<dir>.a.csv.cloudcover-commit\" vouches for (copied or changed since?), so nothing "
    "was changed or written: look at both files, remove the record when they are as they "
    "should be, then run again";

const std::string s1 = kRecordA + "is no commit record of this version" + kFix;
const std::string s2 = kRecordA +
                       "is the commit record of another pair (\"../secret.txt\" and \"/etc/passwd\"), so "
                       "nothing was written: replace that pair to repair it, or remove it if no run of "
                       "cloudcover is writing there, then run again";
const std::string s3 = kRecordA + "is larger than any of ours (1073741824 bytes)" + kFix;
const std::string sStranger = kRecordA + "<why>" + kFix;
const std::string s4 = kRecordA + "is a symbolic link" + kFix;
const std::string s5 = kRecordB + "is a symbolic link" + kFix;
const std::string s6 = kRecordA + "is not a regular file" + kFix;
const std::string s7 = kRecordA + "is a folder" + kFix;
const std::string s8 = kLock + "is a folder" + kFix;
const std::string s9 = kLock + "is a symbolic link" + kFix;
const std::string s10 = kLock + "is not a regular file" + kFix;
const std::string s11 = kLock + "<why>" + kFix;
const std::string s12 =
    "Cannot create file \"<dir>a.csv\". A run ended part-way through replacing \"<dir>a.csv\" and "
    "\"<dir>b.csv\", and it can be neither completed nor undone (No such file or directory), so "
    "nothing was written: look at both files, remove \"<dir>.a.csv.cloudcover-commit\" and "
    "\"<dir>.b.csv.cloudcover-commit\" when they are as they should be, then run again";

const Planted kPlanted[] = {
    {"a record of an earlier format naming files outside the pair", ".a.csv.cloudcover-commit", Plant::Text,
     "cloudcover commit 1|a.csv|../secret.txt|1|1|b.csv|in.csv|1|1||end", s1.c_str(), sStranger.c_str()},
    {"a record naming another pair by ../ and an absolute path", ".a.csv.cloudcover-commit", Plant::Text,
     "cloudcover commit 2|../secret.txt|/etc/passwd|1:2:3:4|1:2:3:4|-|end", s2.c_str(), sStranger.c_str()},
    {"a record of the pair vouching for the input", ".a.csv.cloudcover-commit", Plant::Text,
     "cloudcover commit 2|a.csv|b.csv|<in>|<in>|<in>|end", kNotOurs.c_str(), sStranger.c_str()},
    // Its first file is "new", so a repair would look for the second's temporary file: the input is none.
    {"a record vouching for the old first file and for the input as the second's new content",
     ".a.csv.cloudcover-commit", Plant::Text, "cloudcover commit 2|a.csv|b.csv|<a>|<in>|-|end", s12.c_str(),
     sStranger.c_str()},
    {"a huge sparse record", ".a.csv.cloudcover-commit", Plant::Huge, "", s3.c_str(), sStranger.c_str()},
    {"a link at the record's name", ".a.csv.cloudcover-commit", Plant::Link, "", s4.c_str(), nullptr},
    {"a link at the second file's record name", ".b.csv.cloudcover-commit", Plant::Link, "", s5.c_str(),
     nullptr},
    {"a pipe at the record's name", ".a.csv.cloudcover-commit", Plant::Fifo, "", s6.c_str(), nullptr},
    {"a folder at the record's name", ".a.csv.cloudcover-commit", Plant::Folder, "", s7.c_str(), nullptr},
    {"a folder at the lock's name", ".a.csv.cloudcover-lock", Plant::Folder, "", s8.c_str(), nullptr},
    {"a link at the lock's name", ".a.csv.cloudcover-lock", Plant::Link, "", s9.c_str(), nullptr},
    {"a pipe at the lock's name", ".a.csv.cloudcover-lock", Plant::Fifo, "", s10.c_str(), nullptr},
    // One of the caller's own is taken and removed as its own.
    {"a lock file left behind", ".a.csv.cloudcover-lock", Plant::Text, "", "committed", s11.c_str()},
    {"a link at a temporary file's name", ".a.csv.cloudcover-1-abcdef.tmp", Plant::Link, "", "committed",
     nullptr},
    {"a pipe at a temporary file's name", ".a.csv.cloudcover-1-abcdef.tmp", Plant::Fifo, "", "committed",
     nullptr},
    {"a second name of the input at a temporary file's name", ".b.csv.cloudcover-1-abcdef.tmp",
     Plant::InputLink, "", "committed", nullptr},
};

// Who runs, who owns the outputs and who planted the hidden file.
struct Runner {
    const char* name;
    bool stranger;    // the hidden file is another user's
    bool asVictim;    // the run is a child process of the outputs' owner, not this process
    bool victimOwned; // the outputs belong to the victim (else to this process's user)
};

TEST(HiddenFiles, PlantedFilesLeaveEveryFileOutsideThePairAsItWas) {
    std::vector<Runner> runners = {{"a run by the folder's user, who planted it", false, false, false}};
    User stranger;
    User victim;
    if (testsupport::runsAsSuperUser()) {
        stranger = testsupport::testUser("cloudcover-atk");
        victim = testsupport::testUser("cloudcover-vic");
        ASSERT_NE(stranger.uid, 0u) << "useradd failed";
        ASSERT_NE(victim.uid, 0u) << "useradd failed";
        runners.push_back({"a run by root in a shared folder, planted by another user", true, false, true});
        runners.push_back(
            {"a run by the outputs' owner in a shared folder, planted by another user", true, true, true});
    }
    for (const Runner& runner : runners) {
        for (const Planted& row : kPlanted) {
            SCOPED_TRACE(std::string(runner.name) + ": " + row.name);
            TempDir dir;
            const std::string pub = dir.file("pub/");
            fs::create_directory(pub);
            const std::string in = dir.write("pub/in.csv", "the input");
            dir.write("pub/a.csv", "old a");
            dir.write("pub/b.csv", "old b");
            dir.write("secret.txt", "secret");
            dir.write("precious.txt", "precious");
            if (testsupport::runsAsSuperUser()) {
                ::chmod(dir.dir().c_str(), 0755);
                ::chmod(pub.c_str(), 01777);
                ::chmod((dir.dir() + "precious.txt").c_str(), 0600);
                if (runner.victimOwned) {
                    for (const char* name : {"a.csv", "b.csv", "in.csv"}) {
                        ASSERT_EQ(::chown((pub + name).c_str(), victim.uid, victim.gid), 0);
                    }
                }
            }
            const std::string at = pub + row.at;
            switch (row.plant) {
            case Plant::Text: {
                std::string content = withNuls(row.content);
                for (const auto& [mark, path] : {std::pair{"<in>", in}, std::pair{"<a>", pub + "a.csv"}})
                    for (auto found = content.find(mark); found != std::string::npos;
                         found = content.find(mark))
                        content.replace(found, std::string(mark).size(), vouchedText(path));
                testsupport::writeFile(at, content);
                break;
            }
            case Plant::Huge:
                testsupport::writeFile(at, "");
                fs::resize_file(at, std::uintmax_t{1} << 30);
                break;
            case Plant::Link:
                fs::create_symlink(dir.dir() + "precious.txt", at);
                break;
            case Plant::Fifo:
                ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
                break;
            case Plant::Folder:
                fs::create_directory(at);
                break;
            case Plant::InputLink:
                fs::create_hard_link(in, at);
                break;
            }
            if (runner.stranger && row.plant != Plant::InputLink) {
                ASSERT_EQ(::lchown(at.c_str(), stranger.uid, stranger.gid), 0);
            }
            const std::vector<std::string> before = testsupport::folderEntries(dir.path());

            const std::string outcome = runner.asVictim
                                            ? testsupport::runAs(victim, [&] { return replacePair(pub); })
                                            : replacePair(pub);

            std::string expected = runner.stranger && row.byStranger ? row.byStranger : row.byOwner;
            const auto replaceAll = [&expected](const std::string& mark, const std::string& by) {
                for (auto found = expected.find(mark); found != std::string::npos;
                     found = expected.find(mark))
                    expected.replace(found, mark.size(), by);
            };
            replaceAll("<why>",
                       "belongs to another user, cloudcover-atk (" + std::to_string(stranger.uid) + ")");
            replaceAll("<dir>", pub);
            EXPECT_EQ(outcome, expected);
            const bool committed = expected == "committed";
            EXPECT_EQ(testsupport::readFile(pub + "a.csv"), committed ? "new a" : "old a");
            EXPECT_EQ(testsupport::readFile(pub + "b.csv"), committed ? "new b" : "old b");
            EXPECT_EQ(testsupport::readFile(in), "the input");
            EXPECT_EQ(testsupport::readFile(dir.dir() + "secret.txt"), "secret");
            EXPECT_EQ(testsupport::readFile(dir.dir() + "precious.txt"), "precious");
            // A refused run leaves the folder exactly as it found it.
            if (!committed) {
                EXPECT_EQ(testsupport::folderEntries(dir.path()), before);
            }
        }
    }
}
// A folder copied with an interrupted commit in it (cp -a: new file numbers): the record vouches for
// none of the copies, so the repair changes nothing and says so; the original is still repaired.
TEST(HiddenFiles, ARecordWhoseFilesWereCopiedRepairsNothing) {
    TempDir dir;
    const std::string pub = dir.file("pub/");
    fs::create_directory(pub);
    testsupport::writeFile(pub + "a.csv", "old a");
    testsupport::writeFile(pub + "b.csv", "old b");
    const pid_t child = ::fork();
    if (child == 0) {
        // Killed between the two renames.
        platform::setReplaceFaultHook([](platform::ReplaceStep step, const std::string& path) {
            if (step == platform::ReplaceStep::Rename && path.ends_with("b.csv")) ::raise(SIGKILL);
            return 0;
        });
        replacePair(pub);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    const std::string copy = dir.file("copy/");
    ASSERT_EQ(std::system(("cp -a " + pub + " " + copy).c_str()), 0);
    // Every file with its bytes but the empty lock, which the run takes and removes as its holder.
    const auto contents = [](const std::string& folder) {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(folder))
            if (!entry.path().string().ends_with("-lock"))
                all.push_back(entry.path().filename().string() + "=" +
                              testsupport::readFile(entry.path().string()));
        std::sort(all.begin(), all.end());
        return all;
    };
    const std::vector<std::string> copied = contents(copy);
    EXPECT_EQ(
        replacePair(copy),
        "Cannot create file \"" + copy + "a.csv\". A run ended part-way through replacing \"" + copy +
            "a.csv\" and \"" + copy + "b.csv\", but the files there are not those its record \"" + copy +
            ".a.csv.cloudcover-commit\" vouches for (copied or changed since?), so nothing was changed or "
            "written: look at both files, remove the record when they are as they should be, then run again");
    EXPECT_EQ(contents(copy), copied);
    EXPECT_EQ(replacePair(pub), "committed");
    EXPECT_EQ(testsupport::folderEntries(pub), (std::vector<std::string>{"a.csv", "b.csv"}));
}
#endif // links, pipes and owners are POSIX's

} // namespace
