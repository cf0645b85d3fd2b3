#pragma once
// Fixed rules of running a snippet and of the credentials lock, shared with the tests.

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_classes.h"

namespace tavrel {

// Words in a window title that make auto-paste refuse the window (case-insensitive, anywhere).
inline constexpr std::array<std::string_view, 4> BLOCKED_WINDOW_TITLES{
    "PowerShell", "Command Prompt", "Terminal", "Administrator"};
// Longer texts (in code points) are typed only after a confirmation.
inline constexpr std::size_t PASTE_CONFIRM_THRESHOLD = 200;
// Time for the target window to take the focus before the first key.
inline constexpr std::chrono::milliseconds PASTE_FOCUS_PAUSE{80};
inline constexpr std::chrono::milliseconds TYPING_INTERVAL{5};
// How often the status line tells how far a run got.
inline constexpr std::chrono::milliseconds TYPING_PROGRESS_EVERY{100};
// How long a run waits for held modifier keys to be released before it refuses.
inline constexpr std::chrono::milliseconds MODIFIER_RELEASE_WAIT{2000};
inline constexpr int REVEAL_LIFETIME_MS = 5000;
// A copied credential leaves the clipboard this long after the copy, unless replaced first.
inline constexpr int CLIPBOARD_CLEAR_MS = 30'000;

// True when the title holds one of the blocked words.
bool is_blocked_window_title(std::string_view title);
// True when one of the window's class names is a terminal's (platform/terminal_classes.h).
bool is_blocked_window_class(const std::vector<std::string>& classes);

}  // namespace tavrel
