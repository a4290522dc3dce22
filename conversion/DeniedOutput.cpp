#include "conversion/DeniedOutput.h"

#include "platform/FileSystem.h"
#include "platform/System.h"
#include "platform/TextEncoding.h"

#include <cerrno>
#include <cstdint>

namespace conversion {
namespace {

constexpr std::uint32_t kOthersWrite = 0002;

// Why the output at path may not be replaced where the folder's sticky bit keeps others' files for their
// owners: ": "name" belongs to user, ..."; empty when that is not so (the super-user is not held back).
std::string heldByItsOwner(const std::string& path) {
    const std::string file = platform::replacedFile(path);
    const std::string folder(platform::os::folderWithSeparator(file));
    platform::os::FileStatus fileStatus;
    platform::os::FileStatus folderStatus;
    if (!platform::os::statusOf(file, fileStatus) ||
        !platform::os::statusOf(folder.empty() ? std::string(".") : folder, folderStatus))
        return {};
    if ((folderStatus.mode & kOthersWrite) == 0 || platform::os::mayReplaceIn(folder, fileStatus)) return {};
    const std::string owner = platform::os::userNameOf(fileStatus.owner);
    return ": \"" + platform::printable(platform::fileName(file)) + "\" belongs to " +
           (owner.empty() ? std::string("another user") : platform::printable(owner)) +
           ", and in this folder, which everyone may write, only a file's owner may replace it";
}

} // namespace

std::string deniedOutputAdvice(int systemError, const std::vector<std::string>& outputs,
                               std::string_view how) {
    const bool denied = systemError == EACCES || systemError == EPERM || systemError == EROFS;
    std::string why;
    // A refusal of the file's own (a rename or a copy that failed) may carry no reason.
    if (denied || systemError == 0)
        for (const std::string& output : outputs)
            if (why = heldByItsOwner(output); !why.empty()) break;
    if (why.empty() && !denied) return {};
    return why + " (write the files into a folder of yours" + std::string(how) + ")";
}

} // namespace conversion
