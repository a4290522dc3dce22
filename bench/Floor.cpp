// cloudcover-floor: the I/O floor of converting some inputs in one call. Reads each input whole, writes
// files of the sizes its two outputs have (already there from a run) into hidden temporary files,
// starting each one's writing to the disk as it is closed, then, once all are written, waits for each
// one's data and flushes their file system once (sync_file_range, syncfs, as the converter does on
// Linux), and renames them over the floor's own files of an earlier run beside the outputs
// (OUTPUT.floor), so that the outputs stay the converter's and the two can be timed by turns.
//
//   cloudcover-floor [--name NAME] INPUT...     NAME as the converter's --name (default cloudcover.csv)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "cloudcover-floor: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(path);
    struct stat status {};
    if (::fstat(fd, &status) != 0) fail(path);
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got <= 0) fail(path);
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
}

void writeSized(const std::string& path, std::uintmax_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(path);
    const std::string bytes(static_cast<std::size_t>(size), 'x');
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) fail(path);
        done += static_cast<std::size_t>(put);
    }
    // Writing starts now, so that the flush below waits for all files at once, as the converter's.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> inputs(argv + 1, argv + argc);
    std::string name = "cloudcover.csv";
    if (inputs.size() >= 2 && inputs[0] == "--name") {
        name = inputs[1];
        inputs.erase(inputs.begin(), inputs.begin() + 2);
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: cloudcover-floor [--name NAME] INPUT...\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> files; // temporary, final
    for (const std::string& input : inputs) {
        readWhole(input);
        const std::filesystem::path path(input);
        std::string own = name;
        if (const std::size_t at = own.find("{stem}"); at != std::string::npos)
            own.replace(at, 6, path.stem().string());
        for (const std::string& output : {own, "All" + own}) {
            const std::filesystem::path target = path.parent_path() / output;
            const std::string temporary = (path.parent_path() / ("." + output + ".floor.tmp")).string();
            writeSized(temporary, std::filesystem::file_size(target));
            files.emplace_back(temporary, target.string() + ".floor");
        }
    }
    for (const auto& [temporary, final] : files) {
        const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) fail(temporary);
        ::sync_file_range(fd, 0, 0,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        ::close(fd);
    }
    const std::string folder = std::filesystem::path(files.front().first).parent_path().string();
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0 || ::syncfs(folderFd) != 0) fail("syncfs " + folder);
    ::close(folderFd);
    for (const auto& [temporary, final] : files)
        if (::rename(temporary.c_str(), final.c_str()) != 0) fail(final);
    return 0;
}
