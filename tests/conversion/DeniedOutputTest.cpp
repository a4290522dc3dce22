#include "conversion/DeniedOutput.h"

#include "Portability.h"
#include "TestFiles.h"
#include "TestUsers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

const std::string kElsewhere = " (write the files into a folder of yours with --output-dir DIR)";

} // namespace

// The hint follows the errno that says the system withheld a right, and no other.
TEST(DeniedOutput, AdvisesAnotherFolderWhereARightWasWithheld) {
    testsupport::TempDir dir;
    const std::vector<std::string> outputs = {dir.file("cloudcover.csv"), dir.file("Allcloudcover.csv")};
    struct Row {
        int error;
        std::string advice;
    };
    const Row rows[] = {
        {EACCES, kElsewhere}, {EPERM, kElsewhere}, {EROFS, kElsewhere}, {ENOSPC, ""}, {EMFILE, ""}, {0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        EXPECT_EQ(conversion::deniedOutputAdvice(row.error, outputs, " with --output-dir DIR"), row.advice);
    }
}

#ifndef _WIN32
// In a folder that everyone may write and only owners delete from (as /tmp), another user's file cannot be
// replaced: said with its owner, whatever reason the refusal carried. Not for the folder's owner, nor for
// the super-user, whom the folder does not hold back.
TEST(DeniedOutput, SaysWhoseFileASharedFolderKeeps) {
    if (!testsupport::runsAsSuperUser()) GTEST_SKIP() << "files of two other users take root";
    const testsupport::User owner = testsupport::testUser("cloudcover-vic");
    const testsupport::User user = testsupport::testUser("cloudcover-atk");
    ASSERT_NE(owner.uid, 0u);
    ASSERT_NE(user.uid, 0u);
    testsupport::TempDir dir;
    ASSERT_EQ(::chmod(dir.dir().c_str(), 01777), 0);
    testsupport::writeFile(dir.file("Allcloudcover.csv"), "theirs");
    ASSERT_EQ(::chown(dir.file("Allcloudcover.csv").c_str(), owner.uid, owner.gid), 0);
    testsupport::writeFile(dir.file("cloudcover.csv"), "mine");
    ASSERT_EQ(::chown(dir.file("cloudcover.csv").c_str(), user.uid, user.gid), 0);
    const std::vector<std::string> outputs = {dir.file("cloudcover.csv"), dir.file("Allcloudcover.csv")};
    const std::string why = ": \"Allcloudcover.csv\" belongs to cloudcover-vic, and in this folder, which "
                            "everyone may write, only a file's owner may replace it";
    struct Row {
        const char* name;
        int error;
        bool asUser; // else as root
        std::string advice;
    };
    const Row rows[] = {
        {"denied", EACCES, true, why + kElsewhere},
        {"not permitted", EPERM, true, why + kElsewhere},
        {"a refusal without a reason", 0, true, why + kElsewhere},
        {"another reason altogether", ENOSPC, true, ""},
        {"the super-user", EACCES, false, kElsewhere},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto advice = [&] {
            return conversion::deniedOutputAdvice(row.error, outputs, " with --output-dir DIR");
        };
        EXPECT_EQ(row.asUser ? testsupport::runAs(user, advice) : advice(), row.advice);
    }
    // The folder's owner may replace what is in it.
    ASSERT_EQ(::chown(dir.dir().c_str(), user.uid, user.gid), 0);
    EXPECT_EQ(
        testsupport::runAs(
            user, [&] { return conversion::deniedOutputAdvice(EACCES, outputs, " with --output-dir DIR"); }),
        kElsewhere);
}
#endif
