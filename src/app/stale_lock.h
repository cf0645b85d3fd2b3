#pragma once
// Whether anybody still holds a lock file that could not be taken, and clearing it when nobody
// does. The copy that holds the lock keeps it for its whole life: a lock on the open file
// (flock) on Unix, the open file itself, shared with readers only, on Windows.

#include <string>

namespace tavrel {

#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

struct LockPlace {
    enum Kind {
        Cleared,      // nobody held it, and it is gone now (or was gone already): take the lock
        Held,         // a process holds it, or that cannot be ruled out
        Blocked,      // something that is no lock file is there and is not ours to remove
        Unremovable,  // nobody holds it, but it cannot be removed (a folder we may not write)
    };
    Kind kind = Held;
    std::string contents;  // the first bytes of the lock file that was cleared
};

// Clears what stands at path when nobody holds it: a lock file, or an empty folder. A non-empty
// folder, a link or any other kind of file is left alone (Blocked). An empty lock file is cleared
// only when empty_is_stale: a copy that is just making its lock has it empty for a moment.
LockPlace clear_unheld_lock(const NativePath& path, bool empty_is_stale);

}  // namespace tavrel
