#pragma once
// What the file code above needs to know of the system it runs on, and the few file calls Qt
// does not offer. Standard C++ only, like the rest of platform/.

#include <cstddef>
#include <string>

namespace tavrel::platform {

#ifdef _WIN32
inline constexpr bool WINDOWS_FILES = true;
#else
inline constexpr bool WINDOWS_FILES = false;
#endif

// Files and folders carry owner, group and other access rights (POSIX). Elsewhere the folder's
// own access rules apply.
inline constexpr bool OWNER_ACCESS_RIGHTS = !WINDOWS_FILES;
// Two names that differ only in letter case name the same file.
inline constexpr bool FILE_NAMES_IGNORE_CASE = WINDOWS_FILES;
// Some file names have a meaning of their own (devices such as CON, alternate data streams
// after a colon, trailing dots and spaces dropped).
inline constexpr bool RESERVED_FILE_NAMES = WINDOWS_FILES;
// A closed temporary file can be renamed over an existing file. Not on Windows, where the
// temporary file has to be a plain file of its own.
inline constexpr bool TEMP_FILE_RENAMES_OVER_TARGET = !WINDOWS_FILES;
// Without APPDATA, the user's data folder is found by the XDG base directory rules, and a
// program installed under /usr is a system install whose folder holds no user data.
inline constexpr bool XDG_DATA_FOLDERS = !WINDOWS_FILES;

// Waits until what was written to the open file descriptor is on the disk. Empty when it is (or
// when the file system cannot sync at all, which has lost nothing), else the system's reason.
// Where the system has no such call for a descriptor, empty: the caller's own commit flushes.
std::string sync_to_disk(int fd);

}  // namespace tavrel::platform
