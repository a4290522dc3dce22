#include "ZipArchive.h"

#include "System.h"

namespace platform {

bool isZipFile(const std::string& path) {
    // Opened without waiting, so that a pipe named as an input is not waited for.
    os::FileStatus status;
    os::File file = os::File::openForReading(path, status);
    if (!file.isOpen() || status.kind != os::FileKind::Regular) return false;
    unsigned char magic[4] = {};
    if (file.read(reinterpret_cast<char*>(magic), sizeof magic) != static_cast<std::int64_t>(sizeof magic))
        return false;
    return magic[0] == 'P' && magic[1] == 'K' &&
           ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6));
}

} // namespace platform
