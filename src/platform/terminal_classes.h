#pragma once
// Window classes of terminal emulators and consoles: typed text there runs as a command, so
// auto-paste refuses them whatever their titles say (a shell prompt's title rarely names the
// terminal). Shared by every backend: X11 WM_CLASS, Windows window classes and Wayland app ids.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::platform {

// Compared without regard to (ASCII) case; any class that holds "terminal" counts too.
inline constexpr auto TERMINAL_WINDOW_CLASSES = std::to_array<std::string_view>(
    {// X11, WM_CLASS instance or class
     "xterm", "uxterm", "gnome-terminal", "gnome-terminal-server", "konsole", "xfce4-terminal",
     "alacritty", "kitty", "terminator", "tilix", "urxvt", "rxvt", "urxvt-unicode", "wezterm",
     "org.wezfurlong.wezterm", "foot", "footclient", "mate-terminal", "lxterminal", "qterminal",
     "terminology", "st-256color", "sakura", "guake", "yakuake", "kgx", "org.gnome.Console",
     "ptyxis", "org.gnome.Ptyxis", "ghostty", "com.mitchellh.ghostty", "cool-retro-term", "mlterm",
     "eterm", "aterm", "mrxvt", "roxterm",
     // Wayland app ids where they differ from the classes above
     "org.gnome.Terminal", "org.kde.konsole", "org.kde.yakuake", "com.gexperts.Tilix",
     "org.codeberg.dnkl.foot", "rio", "contour", "zutty",
     // Windows
     "ConsoleWindowClass", "CASCADIA_HOSTING_WINDOW_CLASS", "mintty", "PuTTY",
     "VirtualConsoleClass"});

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return out;
}

// True when one of the class names (or app ids) is a terminal's.
inline bool is_terminal_window_class(const std::vector<std::string>& classes) {
    for (const std::string& name : classes) {
        const std::string lowered = ascii_lower(name);
        if (lowered.find("terminal") != std::string::npos)
            return true;
        for (std::string_view terminal : TERMINAL_WINDOW_CLASSES)
            if (lowered == ascii_lower(terminal))
                return true;
    }
    return false;
}

}  // namespace tavrel::platform
