#include "app/stale_lock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace tavrel {

namespace {
// Enough for the process id, program and host names at the start of a lock file.
constexpr unsigned READ_LIMIT = 512;
}  // namespace

#ifdef _WIN32

LockPlace clear_unheld_lock(const NativePath& path, bool empty_is_stale) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return {error == ERROR_FILE_NOT_FOUND ? LockPlace::Cleared : LockPlace::Held, {}};
    }
    // A link leads somewhere else: never ours to remove.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return {LockPlace::Blocked, {}};
    // Only an empty folder can be removed.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return {RemoveDirectoryW(path.c_str()) ? LockPlace::Cleared : LockPlace::Blocked, {}};
    // Shared with nobody: this fails while the holder has the file open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return {error == ERROR_FILE_NOT_FOUND ? LockPlace::Cleared : LockPlace::Held, {}};
    }
    char buffer[READ_LIMIT];
    DWORD got = 0;
    LockPlace place{LockPlace::Held, {}};
    if (ReadFile(file, buffer, READ_LIMIT, &got, nullptr) && (got > 0 || empty_is_stale)) {
        // Removed when our handle closes; nobody can open it before that.
        FILE_DISPOSITION_INFO dispose{TRUE};
        if (SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose))
            place = {LockPlace::Cleared, std::string(buffer, got)};
    }
    CloseHandle(file);
    return place;
}

#else

LockPlace clear_unheld_lock(const NativePath& path, bool empty_is_stale) {
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) != 0)
        return {errno == ENOENT ? LockPlace::Cleared : LockPlace::Held, {}};
    // Only an empty folder can be removed.
    if (S_ISDIR(seen.st_mode))
        return {::rmdir(path.c_str()) == 0 ? LockPlace::Cleared : LockPlace::Blocked, {}};
    // A link leads somewhere else, and nothing else is a lock file.
    if (!S_ISREG(seen.st_mode))
        return {LockPlace::Blocked, {}};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno == ENOENT ? LockPlace::Cleared : LockPlace::Held, {}};
    LockPlace place{LockPlace::Held, {}};
    // Every holder keeps this lock, and everybody who removes a lock file takes it first: while
    // we have it, the file at path can neither be held nor replaced by anyone else. Without it
    // (held, or a file system without such locks) nobody can tell that the holder is gone.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat opened {};
        struct stat now {};
        char buffer[READ_LIMIT];
        ssize_t got = 0;
        if (::fstat(fd, &opened) != 0) {
            // Unknown: leave it.
        } else if (::lstat(path.c_str(), &now) != 0 || now.st_dev != opened.st_dev ||
                   now.st_ino != opened.st_ino) {
            // Removed or replaced since we opened it: look again.
            place.kind = LockPlace::Cleared;
        } else {
            do
                got = ::read(fd, buffer, READ_LIMIT);
            while (got < 0 && errno == EINTR);
            if (got > 0 || (got == 0 && empty_is_stale)) {
                if (::unlink(path.c_str()) == 0)
                    place = {LockPlace::Cleared, std::string(buffer, static_cast<size_t>(got))};
                else if (errno == EROFS || errno == EACCES || errno == EPERM)
                    place.kind = LockPlace::Unremovable;
            }
        }
    }
    ::close(fd);
    return place;
}

#endif

}  // namespace tavrel
