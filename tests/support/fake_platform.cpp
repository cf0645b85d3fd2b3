/*
 * Answers window queries from fields a test sets and records focus and typing calls. A successful
 * restore_and_focus changes the foreground that later type_text calls store with their text, so
 * the order of the two shows in the record.
 */
#include "support/fake_platform.h"

namespace tavrel::test {

std::string FakeBackend::to_utf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+00E9 gives 0xC3 0xA9: the top bits go in the lead byte, the low six in the
            // continuation byte.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string FakeBackend::typed_utf8(std::size_t i) const {
    // at() throws std::out_of_range when fewer than i + 1 texts were typed.
    return to_utf8(typed.at(i).text);
}

std::optional<std::string> FakeBackend::window_title(WindowHandle window) {
    auto it = titles.find(window);
    if (it == titles.end())
        return std::nullopt;
    return it->second;
}

void FakeBackend::set_own_windows(std::vector<WindowHandle> windows) {
    // Replaces the earlier set rather than adding to it.
    own_windows = std::set<WindowHandle>(windows.begin(), windows.end());
}

WindowHandle FakeBackend::find_window_by_title(const std::string& title) {
    // The map is ordered by handle, so the lowest handle wins when titles are equal.
    for (const auto& [window, t] : titles) {
        if (t == title)
            return window;
    }
    return 0;
}

bool FakeBackend::restore_and_focus(WindowHandle window) {
    // Recorded before the failure check, so refused requests count too.
    focus_requests.push_back(window);
    if (focus_fails || window == 0)
        return false;
    foreground = window;
    return true;
}

void FakeBackend::type_text(const std::u32string& text, std::chrono::milliseconds interval) {
    // Throws before recording, so a failed call leaves no entry in typed.
    if (typing_error)
        throw platform::TypingError(*typing_error);
    typed.push_back({text, foreground, interval});
}

}  // namespace tavrel::test
