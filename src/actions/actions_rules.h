#pragma once
// Fixed rules of running a snippet and of the credentials lock, shared with the tests.

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// Words in a window title that make auto-paste refuse the window (case-insensitive, anywhere).
inline constexpr std::array<std::string_view, 4> BLOCKED_WINDOW_TITLES{
    "PowerShell", "Command Prompt", "Terminal", "Administrator"};
// Window classes (X11, Windows) and app ids (Wayland) of terminal emulators and consoles, refused
// whatever their titles say (a shell prompt's title rarely names the terminal). Compared without
// regard to case; any class that holds "terminal" counts too.
inline constexpr auto BLOCKED_WINDOW_CLASSES = std::to_array<std::string_view>(
    {// X11, WM_CLASS instance or class
     "xterm", "uxterm", "gnome-terminal", "gnome-terminal-server", "konsole", "xfce4-terminal",
     "alacritty", "kitty", "terminator", "tilix", "urxvt", "rxvt", "urxvt-unicode", "wezterm",
     "org.wezfurlong.wezterm", "foot", "footclient", "mate-terminal", "lxterminal", "qterminal",
     "terminology", "st-256color", "sakura", "guake", "yakuake", "kgx", "org.gnome.Console",
     // Wayland app ids (XWayland windows show their WM_CLASS class there)
     "org.kde.konsole", "org.kde.yakuake", "com.mitchellh.ghostty", "ghostty", "org.gnome.Ptyxis",
     "ptyxis", "com.gexperts.Tilix", "org.codeberg.dnkl.foot", "rio", "contour", "zutty", "Eterm",
     // Windows
     "ConsoleWindowClass", "CASCADIA_HOSTING_WINDOW_CLASS", "mintty", "PuTTY",
     "VirtualConsoleClass"});
// Longer texts (in code points) are typed only after a confirmation.
inline constexpr std::size_t PASTE_CONFIRM_THRESHOLD = 200;
// Time for the target window to take the focus before the first key.
inline constexpr std::chrono::milliseconds PASTE_FOCUS_PAUSE{80};
inline constexpr std::chrono::milliseconds TYPING_INTERVAL{5};
inline constexpr int REVEAL_LIFETIME_MS = 5000;
// A copied credential leaves the clipboard this long after the copy, unless replaced first.
inline constexpr int CLIPBOARD_CLEAR_MS = 30'000;

// True when the title holds one of the blocked words.
bool is_blocked_window_title(std::string_view title);
// True when one of the window's class names is a terminal's.
bool is_blocked_window_class(const std::vector<std::string>& classes);

}  // namespace tavrel
