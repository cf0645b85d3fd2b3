#pragma once
// A key combination that reaches this program from any other program: a passive grab on X11,
// a registered hot key on Windows. Wayland gives programs no such thing; there the desktop's
// own shortcut settings start `tavrel --palette` instead. Qt-free.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace tavrel::platform {

// A combination as the settings write it ("Ctrl+Alt+Space"): modifiers and one key, named as
// a key-sequence editor names it ("Space", "F5", "A", "1", "Return").
struct Hotkey {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;  // "Meta"
    std::string key;
};

// nullopt for anything that is not modifiers and one key of the names we know.
std::optional<Hotkey> parse_hotkey(const std::string& text);

class HotkeyGrabber {
  public:
    enum class Grab {
        Ok,
        Taken,        // another program holds that combination
        Unsupported,  // the system has no global keys for programs (Wayland)
        Invalid,      // no key of this keyboard has that name
    };

    virtual ~HotkeyGrabber() = default;

    // Listens for key (and lets go of the one before); presses go to on_press.
    virtual Grab grab(const Hotkey& key) = 0;
    // Lets go of the combination; nothing is listened for afterwards.
    virtual void release() = 0;
    // A file descriptor that turns readable when presses may wait (call dispatch() then); -1
    // where presses come through the thread's own message loop (Windows).
    virtual int event_fd() { return -1; }
    virtual void dispatch() {}
    // Makes window (one of ours, just shown) the active window with the keyboard focus, with the
    // right the press gave (X11: its time; Windows: the foreground right of the hot key).
    virtual void activate(WindowHandle window, std::uint64_t press_time) = 0;

    // Called for each press of the combination, with the press's time (X11 server time; 0
    // where the system gives none).
    std::function<void(std::uint64_t press_time)> on_press;
};

// The grabber for the running system; one that answers Unsupported where there is none.
std::unique_ptr<HotkeyGrabber> make_hotkey_grabber(const std::string& qt_platform_name);

}  // namespace tavrel::platform
