#include "platform/hotkey.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace tavrel::platform {

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The named keys a combination may end with, besides letters, digits and F1…F24.
const std::vector<std::string>& named_keys() {
    static const std::vector<std::string> names = {
        "Space",  "Return", "Enter", "Tab",   "Backspace", "Insert", "Delete", "Home",  "End",
        "PgUp",   "PgDown", "Left",  "Right", "Up",        "Down",   "Pause",  "Print", "Esc",
        "Escape", "Minus",  "Equal", "Comma", "Period",    "Slash",  ";",      "'",     "`",
        "[",      "]",      "\\",    ",",     ".",         "/",      "-",      "=",
    };
    return names;
}

class UnsupportedGrabber final : public HotkeyGrabber {
  public:
    Grab grab(const Hotkey&) override { return Grab::Unsupported; }
    void release() override {}
    void activate(WindowHandle, std::uint64_t) override {}
};

}  // namespace

std::optional<Hotkey> parse_hotkey(const std::string& text) {
    Hotkey key;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "Ctrl++" ends with the plus key itself: not supported, and refused below.
    while (true) {
        const std::size_t plus = text.find('+', start);
        parts.push_back(text.substr(start, plus == std::string::npos ? plus : plus - start));
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }
    if (parts.size() < 2 || parts.size() > 5)
        return std::nullopt;  // a global key without a modifier would take that key everywhere
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string m = lower(parts[i]);
        bool* flag = m == "ctrl"                   ? &key.ctrl
                     : m == "alt"                  ? &key.alt
                     : m == "shift"                ? &key.shift
                     : m == "meta" || m == "super" ? &key.super
                                                   : nullptr;
        if (!flag || *flag)
            return std::nullopt;
        *flag = true;
    }
    if (!key.ctrl && !key.alt && !key.super)
        return std::nullopt;  // Shift alone would take a typed character
    const std::string& last = parts.back();
    const bool single = last.size() == 1 && std::isalnum(static_cast<unsigned char>(last[0]));
    bool function = false;
    if (last.size() >= 2 && last.size() <= 3 && (last[0] == 'F' || last[0] == 'f')) {
        const std::string digits = last.substr(1);
        function =
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (function) {
            const int n = std::stoi(digits);
            function = n >= 1 && n <= 24;
        }
    }
    bool named = false;
    for (const std::string& n : named_keys())
        named = named || lower(n) == lower(last);
    if (!single && !function && !named)
        return std::nullopt;
    key.key = single ? std::string(
                           1, static_cast<char>(std::toupper(static_cast<unsigned char>(last[0]))))
                     : last;
    return key;
}

#if defined(_WIN32)
std::unique_ptr<HotkeyGrabber> make_win32_hotkey_grabber();
#elif defined(TAVREL_HAVE_X11)
std::unique_ptr<HotkeyGrabber> make_x11_hotkey_grabber();  // nullptr without a display
#endif

std::unique_ptr<HotkeyGrabber> make_hotkey_grabber(const std::string& qt_platform_name) {
#if defined(_WIN32)
    if (qt_platform_name == "windows")
        return make_win32_hotkey_grabber();
#elif defined(TAVREL_HAVE_X11)
    // Under XWayland a grab would see keys only while an X11 program has the focus: the
    // shortcut would seem to work now and then, which is worse than not at all.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (qt_platform_name == "xcb" && !(wayland && *wayland)) {
        if (auto g = make_x11_hotkey_grabber())
            return g;
    }
#endif
    (void)qt_platform_name;
    return std::make_unique<UnsupportedGrabber>();
}

}  // namespace tavrel::platform
