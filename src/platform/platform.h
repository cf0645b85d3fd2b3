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
#include <thread>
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

// Nothing was typed: when the first key was due, the target did not have the keyboard focus.
struct TargetNotFocusedError : TypingError {
    TargetNotFocusedError()
        : TypingError("Nothing typed: the target window does not have the keyboard focus") {}
};

// Nothing was typed: Alt, Ctrl, Shift or Super was still held when the wait for it ended, and
// the keys would have become shortcuts of the target.
struct ModifiersHeldError : TypingError {
    ModifiersHeldError() : TypingError("Nothing typed: a modifier key is still held") {}
};

// The focus left the target during the run: the first `typed` of `total` characters were sent
// while it had the focus, the rest not at all. X11 holds the server from the look at the focus
// to the key, so they all reached the target; Windows hands a key to the window in front when
// it takes the key from its queue, and a Wayland compositor may move the focus between our look
// and the key, so there the last of them may have gone to the new window.
struct FocusMovedError : TypingError {
    FocusMovedError(std::size_t typed_count, std::size_t total_count)
        : TypingError("Typing stopped: the focus moved to another window"),
          typed(typed_count),
          total(total_count) {}
    std::size_t typed;
    std::size_t total;
};

// Typing stopped before a key because another program holds the keyboard (an open menu, a
// launcher, a screen locker grabbed it): the key would have gone to that program. The first
// `typed` of `total` characters were sent before.
struct KeyboardGrabbedError : TypingError {
    KeyboardGrabbedError(std::size_t typed_count, std::size_t total_count)
        : TypingError("Typing stopped: another program has the keyboard"),
          typed(typed_count),
          total(total_count) {}
    std::size_t typed;
    std::size_t total;
};

// Typing stopped before a key because the key would have reached a window of another program
// inside the target (a terminal embedded in an editor's window, under the pointer) instead of
// the target itself. The first `typed` of `total` characters were sent before.
struct EmbeddedWindowError : TypingError {
    EmbeddedWindowError(std::size_t typed_count, std::size_t total_count)
        : TypingError(
              "Typing stopped: the keys would reach another program's window inside the "
              "target"),
          typed(typed_count),
          total(total_count) {}
    std::size_t typed;
    std::size_t total;
};

// Nothing was typed: Ctrl, Alt, Super (or another modifier besides Caps Lock and Num Lock) is
// latched or locked, as Sticky Keys leave them, and the keys would have become shortcuts.
struct ModifiersLockedError : TypingError {
    ModifiersLockedError()
        : TypingError(
              "Nothing typed: a modifier key is latched or locked (Sticky Keys); press it again "
              "to release it, then run the snippet again") {}
};

// The class name every window of this program carries (X11: the class part of WM_CLASS).
inline constexpr const char* PROGRAM_WINDOW_CLASS = "Tavrel";

// The characters a typing run sends, one key each: "\r\n" and a lone '\r' become '\n', other
// control characters are dropped.
inline std::u32string typed_characters(const std::u32string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r') {
            if (i + 1 < text.size() && text[i + 1] == U'\n')
                continue;
            out += U'\n';
        } else if (c == U'\n' || c == U'\t' || !(c < 0x20 || (c >= 0x7F && c < 0xA0))) {
            out += c;
        }
    }
    return out;
}

// One typing run, sent a key at a time by whoever started it (Backend::begin_typing). Lives
// no longer than its backend.
class TypingSession {
  public:
    // Ends the run wherever it stands: sends no further key, and gives back what the run
    // borrowed or switched (X11: the keycodes, ~100 ms after the last key, and Caps Lock).
    virtual ~TypingSession() = default;
    TypingSession() = default;
    TypingSession(const TypingSession&) = delete;
    TypingSession& operator=(const TypingSession&) = delete;

    // The characters of the run (typed_characters of its text), and how many were sent.
    virtual std::size_t total() const = 0;
    virtual std::size_t typed() const = 0;
    bool done() const { return typed() >= total(); }

    // Checks, as type_text does before every key (the fail-safe corner, the focus inside the
    // target, nobody else holding the keyboard, no other program's window in the way), and
    // sends the next character only when they pass. Throws what type_text throws for that key;
    // after a throw, and once done(), the run is over and takes no further step.
    virtual void step() = 0;
};

// The run of a text with no character to type: done from the start.
class EmptyTypingSession final : public TypingSession {
  public:
    std::size_t total() const override { return 0; }
    std::size_t typed() const override { return 0; }
    void step() override {}
};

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
    // Its class names (X11: the instance and class of WM_CLASS; Windows: the window class);
    // empty when none can be read.
    virtual std::vector<std::string> window_classes(WindowHandle window) = 0;
    // True when the window belongs to this process.
    virtual bool is_own_window(WindowHandle window) = 0;
    // Tells the backend which windows are ours (for Qt: each top-level widget's winId()), for
    // systems where a window's process cannot always be read (X11 windows without _NET_WM_PID).
    // Replaces the previous list.
    virtual void set_own_windows(std::vector<WindowHandle> windows) = 0;
    // Marks a window of this process as one of this program's, so that other copies of the
    // program (other processes) can tell it apart from any other program's window.
    virtual void mark_program_window(WindowHandle window) { (void)window; }
    // True when the window belongs to a copy of this program, in this process or another (its
    // mark, its class, its executable): typing there would run that copy's snippets.
    virtual bool is_program_copy_window(WindowHandle window) {
        (void)window;
        return false;
    }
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

    // Types the text into `target`, which must have the keyboard focus, code point by code
    // point (see typed_characters): '\n' as Return, '\t' as Tab, everything else exactly.
    // Waits (bounded, ~2 s) until the user has released modifier keys first, and `interval`
    // between characters. Before every key it checks that the focus is still inside `target`
    // and sends nothing anywhere else. Blocks until the last key is sent (X11 also gives back
    // borrowed keycodes, ~100 ms later). Throws ModifiersHeldError, ModifiersLockedError,
    // TargetNotFocusedError (before the first key) or FocusMovedError (later);
    // KeyboardGrabbedError when another program holds the keyboard, EmbeddedWindowError when
    // the key would reach another program's window inside the target; ElevatedTargetError when
    // the system refuses the keys because of the target's rights; TypingError on any other
    // failure or when the fail-safe fires (pointer thrown into a screen corner), with
    // FAIL_SAFE_MESSAGE. A loop over begin_typing() and TypingSession::step().
    void type_text(WindowHandle target, const std::u32string& text,
                   std::chrono::milliseconds interval);

    // Starts a typing run that the caller drives one key at a time (a program with a window
    // paces the keys from its event loop, so that the window stays alive meanwhile). Does what
    // type_text does before the first key: the checks that need no key and the bounded wait
    // for held modifiers, throwing what type_text throws then. Sends no key. A text with no
    // character to type gives a session with total() 0.
    virtual std::unique_ptr<TypingSession> begin_typing(WindowHandle target,
                                                        const std::u32string& text) = 0;

    // Switches the fail-safe on or off for every later typing run (the real backends start with
    // it on).
    virtual void set_fail_safe(bool on) = 0;

    // False when the backend cannot see modifier keys the user holds (Wayland gives a program
    // the keyboard's state only while one of its windows has the focus): the caller then waits
    // for their release itself, while its own window still has the focus.
    virtual bool sees_held_modifiers() const { return true; }

    // Non-empty when this system cannot type into other programs at all: why, in words for
    // the status line (what is missing, and that copying still works).
    virtual std::string typing_unavailable_reason() const { return {}; }
};

inline void Backend::type_text(WindowHandle target, const std::u32string& text,
                               std::chrono::milliseconds interval) {
    const std::unique_ptr<TypingSession> session = begin_typing(target, text);
    // Paced from the previous key, so the time spent sending a key is part of the interval.
    auto previous = std::chrono::steady_clock::now();
    for (bool first = true; !session->done(); first = false) {
        if (!first)
            std::this_thread::sleep_until(previous + interval);
        previous = std::chrono::steady_clock::now();
        session->step();
    }
}

// The backend for the running system: Windows gives Win32; a Wayland session whose compositor
// offers a window list and a virtual keyboard gives Wayland (for native and XWayland windows
// alike); otherwise "xcb" gives X11 (on systems that have it), and anything else the null
// backend, which in a Wayland session says what the compositor lacks.
std::unique_ptr<Backend> make_backend(const std::string& qt_platform_name);

// Never a target window; typing fails with a clear error. A non-empty `unavailable_reason` is
// its typing_unavailable_reason().
std::unique_ptr<Backend> make_null_backend(std::string unavailable_reason = {});

// The status text for a Wayland compositor that lacks what typing needs (`missing` names it).
std::string wayland_unavailable_message(const std::string& missing);

}  // namespace tavrel::platform
