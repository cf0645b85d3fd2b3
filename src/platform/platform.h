#pragma once
// Window tracking and keyboard typing, one interface for every system. Qt-free: texts are
// UTF-8 or UTF-32, windows are opaque handles.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrel::platform {

// An opaque window handle; 0 means none.
using WindowHandle = std::uint64_t;

// Typing failed, or the fail-safe aborted it; what() is shown to the user.
struct TypingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Windows keeps a normal program from sending keys to a program running as administrator; the
// keys are then dropped or refused without a word. Shown instead of a success.
inline constexpr const char* ELEVATED_TARGET_MESSAGE =
    "The target window runs as administrator; Tavrel cannot type into it";

// Typing was refused because the focused window runs with higher rights than this program;
// what() is ELEVATED_TARGET_MESSAGE.
struct ElevatedTargetError : TypingError {
    ElevatedTargetError() : TypingError(ELEVATED_TARGET_MESSAGE) {}
};

// The text of the TypingError thrown when the fail-safe aborts a typing run.
inline constexpr const char* FAIL_SAFE_MESSAGE =
    "Typing stopped by the fail-safe: the mouse pointer was moved into a screen corner";

class Backend {
  public:
    virtual ~Backend() = default;

    // Short name for diagnostics: "x11", "win32", "null", "fake".
    virtual std::string name() const = 0;

    // The window that has the user's attention now; 0 when none can be told.
    virtual WindowHandle foreground_window() = 0;
    // A file descriptor that turns readable when the foreground window may have changed, so a
    // caller can wait for it and call foreground_window() then instead of polling; -1 where the
    // system gives no such notice (then poll). Valid until the backend is destroyed.
    virtual int foreground_change_fd() { return -1; }
    // Where the system announces foreground changes to the thread's own message loop rather
    // than through a file descriptor (Windows), calls notify on this thread for each change of
    // the foreground window to one of another program, and returns true; false where there is
    // no such notice. An empty function stops the notices.
    virtual bool watch_foreground(std::function<void()> notify) {
        (void)notify;
        return false;
    }
    // Its title in UTF-8; nullopt when it cannot be read.
    virtual std::optional<std::string> window_title(WindowHandle window) = 0;
    // True when the window belongs to this process.
    virtual bool is_own_window(WindowHandle window) = 0;
    // Tells the backend which windows are ours (for Qt: each top-level widget's winId()), for
    // systems where a window's process cannot always be read (X11 windows without _NET_WM_PID).
    // Replaces the previous list.
    virtual void set_own_windows(std::vector<WindowHandle> windows) = 0;
    // A top-level window whose title is exactly this text; 0 when none.
    virtual WindowHandle find_window_by_title(const std::string& title) = 0;
    // True when the window belongs to a program with higher rights than this one (Windows:
    // a higher integrity level, as of a program run as administrator), so that keys sent to it
    // would not arrive.
    virtual bool runs_with_higher_rights(WindowHandle window) {
        (void)window;
        return false;
    }
    // Restores a minimised or maximised window and brings it to the front with the keyboard
    // focus. Returns false when that could not be done; callers go on regardless.
    virtual bool restore_and_focus(WindowHandle window) = 0;

    // Types the text into the focused window, code point by code point: '\n' as Return, '\t'
    // as Tab ("\r\n" and a lone '\r' as one Return), other control characters not at all,
    // everything else exactly. Waits (bounded, ~2 s) until the user has released modifier keys
    // first, and `interval` between characters. Blocks until the last key is sent (X11 also
    // gives back borrowed keycodes, ~100 ms later). Throws TypingError on failure or when the
    // fail-safe fires (pointer thrown into a screen corner), with FAIL_SAFE_MESSAGE then, and
    // ElevatedTargetError when the system refuses the keys because of the target's rights.
    virtual void type_text(const std::u32string& text, std::chrono::milliseconds interval) = 0;

    // Switches the fail-safe on or off for every later typing run (the real backends start with
    // it on).
    virtual void set_fail_safe(bool on) = 0;
};

// The backend for the running system: "xcb" gives X11 (on systems that have it), Windows
// gives Win32, anything else the null backend.
std::unique_ptr<Backend> make_backend(const std::string& qt_platform_name);

// Never a target window; typing fails with a clear error.
std::unique_ptr<Backend> make_null_backend();

}  // namespace tavrel::platform
