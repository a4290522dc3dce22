#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every call into the operating system, in one place: the SystemPosix files on Linux, the SystemWindows
// files on Windows (each side's paths, files and process), chosen at build time. Paths are UTF-8 on both.
// A call that fails says so in its result and leaves the reason in errno, as an errno value on both
// systems (Windows' own codes are translated), so that a message reads the same wherever the program runs.
namespace platform::os {

// The system's text for an errno value, such as "No such file or directory".
std::string errorText(int errorNumber);

enum class FileKind {
    Regular,
    Directory,
    // A pipe, a device, a socket: anything without a known end.
    Other,
};

// Which file a path leads to, whatever the path: two paths name one file when their identities are equal
// (a device and an inode number; on Windows the volume's serial number and the file's index).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    // The last modification, in the system's own unit: only ever compared with another reading.
    std::int64_t modified = 0;
    FileIdentity identity;
    // What a file that replaces this one keeps of it, where the system has it: the POSIX permission
    // bits and owner.
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
};

// What a path names, links followed. False (errno set) when there is nothing or it cannot be looked at.
bool statusOf(const std::string& path, FileStatus& status);

// Follows symbolic links from path the way opening it would, also to a file that does not exist yet:
// target is the path of the file at the end, exists tells whether it is there, and status describes it
// when it is. Returns 0, or an errno value (ELOOP for a loop of links).
int followLinks(const std::string& path, std::string& target, FileStatus& status, bool& exists);

// The first symbolic link on the way from path to its file that the system would not follow for this
// process: one in a folder that everyone may write and only owners may delete from (sticky, as /tmp),
// made by neither this process's user nor the folder's owner, and so maybe planted to make this process
// write where its maker may not. followLinks refuses it with EACCES. Empty when there is none.
std::string untrustedLink(const std::string& path);

// A text that is the same for two spellings of one place (".." and links to folders resolved; on
// Windows, where file names ignore case, in one case), for telling whether two paths that lead to no
// file yet would make the same file.
std::string comparablePath(const std::string& path);

// A file name as its folder tells names apart (on Windows in one case), for telling whether two names
// in one folder are one file.
std::string comparableName(std::string_view name);

// False (errno set) when this process may not write the file at path.
bool mayWrite(const std::string& path);

// False (errno EPERM) when this process may not rename over or remove the existing file of that status in
// folder ("" for the working folder): a folder with the sticky bit (as /tmp) lets only the file's owner,
// the folder's owner and the super-user do so. True on Windows, which has no such bit, and when the folder
// cannot be looked at (the step that needs it then says why).
bool mayReplaceIn(const std::string& folder, const FileStatus& file);

// True when files can be added to the folder ("" for the working folder) but none of its names removed
// or replaced (Linux's append-only attribute, chattr +a).
bool isAppendOnly(const std::string& folder);

// True when the path names a folder (links followed).
bool isDirectory(const std::string& path);

// One open file, closed when dropped.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // An existing file for reading, as bytes. A pipe without a writer does not hold the open: it opens
    // and the caller refuses it by its kind. A folder fails with EISDIR.
    static File openForReading(const std::string& path);
    // The same, giving the status of what it opened, so that the caller need not ask again.
    static File openForReading(const std::string& path, FileStatus& status);

    enum class Creation {
        // Created, or emptied when it exists.
        Truncate,
        // Created; fails with EEXIST when the name is taken.
        New,
    };
    // A file for writing, as bytes, never through a symbolic link at path (ELOOP). A created file starts
    // with the permission bits mode (less the process's umask), so that it is never, even for a moment,
    // readable by more users than it should be. A pipe that nobody reads fails at once instead of waiting.
    static File openForWriting(const std::string& path, Creation creation, std::uint32_t mode = 0666);
    // A file held only for its lock: an existing one opened for reading, else created; never through a
    // symbolic link, never waiting on a pipe and never emptied. The caller judges what it opened by its
    // status (a folder opens too).
    static File openForLocking(const std::string& path);
    // An existing file that anyone who may write its folder could have put there, opened for reading
    // without following a symbolic link at path (ELOOP) and without waiting (a pipe opens at once): the
    // caller judges it by its status before it reads a byte.
    static File openPlanted(const std::string& path);
    // Tells other runs that an existing hidden file is in use for as long as the File returned is open:
    // a lock they can take only once its holder has ended, however it ended, whichever PID namespace
    // or host it ran in. Not open, errno set (EWOULDBLOCK: another holds it), when it cannot be had.
    // Windows has no lock that leaves the writes of other handles alone: there it is never open, errno
    // ENOSYS, and removeIfAbandoned goes by the process id in the file's name.
    static File holdInUse(const std::string& path);
    // An existing file held by its name alone, nothing opened (Linux's O_PATH; a symbolic link at path
    // is held itself): its blocks outlive its last name until this is closed, so that they are freed by
    // whoever closes it. Not open, errno ENOSYS, where the system has no such hold.
    static File holdOnly(const std::string& path);

    bool isOpen() const;
    bool status(FileStatus& status) const;
    // Bytes read, 0 at the end, or -1 (errno set).
    std::int64_t read(char* into, std::size_t size);
    // The same from a given offset; where read() goes on after it is not told.
    std::int64_t readAt(char* into, std::size_t size, std::uint64_t offset);
    // Bytes written, or -1 (errno set).
    std::int64_t write(const char* from, std::size_t size);
    // Waits until the data written is on the disk, so that a power cut after a later rename cannot
    // leave the file renamed but empty. A file system that cannot do it (it says EINVAL) counts as done.
    bool syncData();
    // Starts writing the data written so far to the disk without waiting for it, where the system can, so
    // that a later flush of many files waits for all of them at once rather than for each in turn.
    void startFlush();
    // Waits for and takes an advisory lock on the whole file, held until the file is closed; other
    // processes that ask for it wait. False (errno set) when the file system has no locks.
    bool lock();
    // The same without waiting: false with errno EWOULDBLOCK while another holds it, with another errno
    // when the file system has no locks.
    bool tryLock();
    // The process holding a lock on this file, as far as the system tells (on Linux /proc/locks, which
    // shows no process of another PID namespace); 0 when unknown.
    std::uint64_t lockHolder() const;
    // Closes, reporting a failure that the system only tells at the end.
    bool close();
    // Gives the file the owner (or, when this process may not give it away, the group), the permission
    // bits, the access control list and the extended attributes of the file at path, whose status is of.
    // Returns what could not be kept, each as a short text such as "the owner" or "the access control
    // list (Operation not supported)"; where the system has none of them, nothing changes.
    std::vector<std::string> takeAttributesOf(const std::string& path, const FileStatus& of);

private:
    explicit File(std::intptr_t handle) : m_handle(handle) {}

    std::intptr_t m_handle = -1;
};

// The bytes this process may still write on the file system that holds folder ("" for the working
// folder), and its size. False (errno set) when the system cannot tell.
bool spaceOn(const std::string& folder, std::uint64_t& available, std::uint64_t& total);

// Waits until the data of the closed file at path is on the disk, as File::syncData does for an open one.
bool syncFile(const std::string& path);

// Writes the data of the closed file at path to the disk and waits for it, reporting a write error, but
// leaves the file system's own records of it (its size, where its blocks are) to syncFileSystem. False
// (errno set) on a failure; ENOSYS where the system has no such call.
bool writeOutFile(const std::string& path);

// True where writeOutFile and syncFileSystem do their work (Linux), so that many files can be written out
// one by one and then flushed with one wait.
bool flushesFileSystemAtOnce();

// Waits until everything written to the file system that holds folder is on the disk, its records
// included: one wait for many files. False (errno set) on a failure; ENOSYS where the system has no
// such call.
bool syncFileSystem(const std::string& folder);

// Waits until the names in a folder ("" for the working folder) are on the disk, so that a file made,
// renamed or removed there stays so after a power cut. Where the system keeps names on the disk with each
// change (Windows), or the file system cannot do it, it counts as done.
bool syncFolder(const std::string& folder);

// Removes a file. False (errno set) when it cannot.
bool removeFile(const std::string& path);

// Removes a hidden file that the run that made it (the process maker, as its name says) left behind:
// only when its in-use lock (File::holdInUse) can be taken, never by the process id alone. True when
// it was removed.
bool removeIfAbandoned(const std::string& path, std::uint64_t maker);

// Puts the file from over to in one step, replacing whatever to named. False (errno set) when it cannot.
bool replaceFile(const std::string& from, const std::string& to);

// Gives an existing file a second name. False (errno set) when the file system cannot.
bool hardLink(const std::string& existing, const std::string& newName);

// The names in a folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> folderEntries(const std::string& folder);

// The user this process acts for (its effective user id); 0 is the super-user, who may give files away.
// 0 on Windows, whose files here have no owner.
std::uint32_t userId();

// The login name of user id, as messages name a user; empty when the system knows none (and on Windows).
std::string userNameOf(std::uint32_t id);

// This process's number, different from any other running process's.
std::uint64_t processId();

// Files a run is writing, removed when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the program, which then ends
// with the signal as it would have without us. The handler is installed with the first file, only where the
// program left the signal's default action. The files are kept in a fixed table, so that the handler
// calls nothing but the system. Gives a slot to forget the file by, or -1 when the table is full or
// the system has no such signals (on Windows a later run removes what a stopped run left).
int removeOnTermination(const std::string& path);
void forgetOnTermination(int slot);

// While one of these lives, those signals wait and act when the last one ends: renaming a pair
// is not cut in two by them.
class TerminationDeferred {
public:
    TerminationDeferred();
    ~TerminationDeferred();
    TerminationDeferred(const TerminationDeferred&) = delete;
    TerminationDeferred& operator=(const TerminationDeferred&) = delete;
};

// Writes to a pipe whose reader has gone (stdout into `head`, a closed terminal) fail with EPIPE instead
// of ending the program, so that it can say so and end with its own exit code.
void ignoreBrokenPipe();

// When one of those signals is waiting for a TerminationDeferred to end, acts on it now: removes the
// files and ends the program. For a wait inside the deferred part that nothing needs to finish.
void endIfTerminationWaits();

// The folder of the running program, with its trailing separator; empty when it cannot be told.
std::string programFolder();

// A library loaded at run time; it stays loaded for the life of the process.
class Library {
public:
    // The file name the system gives a library of that name ("libNAME.so", "NAME.dll").
    static std::string fileName(std::string_view name);
    // Loads it; false with the system's reason in error when it cannot.
    bool load(const std::string& path, std::string& error);
    // The address of a function the library exports, or nullptr.
    void* symbol(const char* name) const;

private:
    void* m_handle = nullptr;
};

// True for a character that separates folders in a path: '/', on Windows also '\'.
bool isPathSeparator(char c);

// Why a text cannot name a file of its own in a folder on this system, beyond separators and NUL: on
// Windows a device name (CON, NUL, COM1...), a character Windows keeps for itself, a trailing dot or
// space. Empty when it can.
std::string fileNameProblem(std::string_view name);

// The longest file name, in bytes, that the file system of an existing folder takes (empty: the working
// folder), and the longest path the system takes.
std::size_t longestFileName(const std::string& folder);
std::size_t longestPath();

// The part of a path up to and including its last separator; empty when it has none. On Windows
// "C:x.csv" gives "C:", the current folder of drive C.
std::string_view folderWithSeparator(std::string_view path);

// Asks the system to back a large block of fresh memory with large pages (2 MiB), where it has them, so
// that filling it costs one page fault per large page rather than one per 4 KiB. Blocks under 4 MiB are
// left as they are.
void adviseLargePages(void* start, std::size_t size);

// The program's arguments after its name, as UTF-8 whatever the system's code page.
std::vector<std::string> programArguments(int argc, char** argv);

// Readies the console, if the program writes to one, to show UTF-8 text. True when standard error is a
// terminal that understands the escape codes a progress line needs.
bool prepareConsole();

#ifdef _WIN32
// A UTF-8 path as Windows' wide text, and back. Invalid UTF-8 gives an empty text and errno EINVAL.
std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view wide);
#endif

} // namespace platform::os
