#pragma once
// A stand-in platform that records what would have been typed and into which window, and
// answers every question from fields the test sets.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrel::testing {

class RecordingBackend final : public platform::Backend {
  public:
    using Handle = platform::WindowHandle;
    using Clock = std::chrono::steady_clock;

    struct Typing {
        std::u32string text;  // the characters that reached the target
        Handle target = 0;
        Handle focused = 0;  // the window that had the focus when typing began
        std::chrono::milliseconds interval{0};
        Clock::time_point at;
    };

    // Answers.
    Handle foreground = 0;
    bool foreground_throws = false;
    std::map<Handle, std::string> titles;  // a window missing here has an unreadable title
    std::map<Handle, std::vector<std::string>> classes;
    // What a search by window title finds (another copy of the program bears the same title).
    Handle window_by_title = 0;
    bool restore_fails = false;
    // The window that has the focus once a restore has been asked for; 0: the restored one.
    Handle focus_after_restore = 0;
    bool modifiers_held = false;
    // false: held modifiers are the caller's to see (as on Wayland).
    bool sees_modifiers = true;
    // After this many keys the focus moves to `focus_thief`.
    std::optional<std::size_t> focus_moves_after;
    Handle focus_thief = 0x7000'0999;
    std::set<Handle> own;
    std::set<Handle> program_copies;          // windows of other copies of the program
    std::optional<std::string> typing_error;  // thrown as TypingError when set
    std::function<void()> on_type;            // runs when typing begins
    std::set<Handle> higher_rights;           // windows of programs run as administrator
    bool offers_foreground_notices = false;   // watch_foreground() succeeds
    std::string unavailable_reason;           // typing_unavailable_reason()

    // The function a watch_foreground() call left; the test calls it as the system would.
    std::function<void()> foreground_notify;

    // Records.
    int foreground_calls = 0;
    Handle focused = 0;
    std::vector<Handle> restored;
    Clock::time_point restored_at;
    std::vector<Typing> typed;
    std::optional<bool> fail_safe;
    std::vector<Handle> marked;  // windows marked as the program's

    std::string name() const override { return "fake"; }
    Handle foreground_window() override {
        ++foreground_calls;
        if (foreground_throws)
            throw std::runtime_error("no display");
        return foreground;
    }
    std::optional<std::string> window_title(Handle window) override {
        auto it = titles.find(window);
        if (it == titles.end())
            return std::nullopt;
        return it->second;
    }
    std::vector<std::string> window_classes(Handle window) override {
        auto it = classes.find(window);
        return it == classes.end() ? std::vector<std::string>{} : it->second;
    }
    bool is_own_window(Handle window) override { return own.count(window) > 0; }
    void mark_program_window(Handle window) override { marked.push_back(window); }
    bool is_program_copy_window(Handle window) override { return program_copies.count(window) > 0; }
    bool watch_foreground(std::function<void()> notify) override {
        if (!offers_foreground_notices)
            return false;
        foreground_notify = std::move(notify);
        return true;
    }
    bool runs_with_higher_rights(Handle window) override { return higher_rights.count(window) > 0; }
    Handle find_window_by_title(const std::string&) override { return window_by_title; }
    bool restore_and_focus(Handle window) override {
        restored.push_back(window);
        restored_at = Clock::now();
        if (restore_fails)
            return false;
        focused = focus_after_restore ? focus_after_restore : window;
        return true;
    }
    bool sees_held_modifiers() const override { return sees_modifiers; }

    // Checks the focus before every key, as the real backends do.
    void type_text(Handle target, const std::u32string& text,
                   std::chrono::milliseconds interval) override {
        if (on_type)
            on_type();
        typed.push_back({{}, target, focused, interval, Clock::now()});
        const std::u32string chars = platform::typed_characters(text);
        if (chars.empty())
            return;
        if (modifiers_held)
            throw platform::ModifiersHeldError();
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (focus_moves_after && i == *focus_moves_after)
                focused = focus_thief;
            if (focused != target) {
                if (i == 0)
                    throw platform::TargetNotFocusedError();
                throw platform::FocusMovedError(i, chars.size());
            }
            typed.back().text += chars[i];
        }
        if (typing_error)
            throw platform::TypingError(*typing_error);
    }
    void set_fail_safe(bool on) override { fail_safe = on; }
    std::string typing_unavailable_reason() const override { return unavailable_reason; }
    void set_own_windows(std::vector<platform::WindowHandle>) override {}
};

}  // namespace tavrel::testing
