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
        std::u32string text;
        Handle focused = 0;  // the window that had the focus when typing began
        std::chrono::milliseconds interval{0};
        Clock::time_point at;
    };

    // Answers.
    Handle foreground = 0;
    bool foreground_throws = false;
    std::map<Handle, std::string> titles;  // a window missing here has an unreadable title
    std::set<Handle> own;
    std::optional<std::string> typing_error;  // thrown as TypingError when set
    std::function<void()> on_type;            // runs when typing begins
    std::set<Handle> higher_rights;           // windows of programs run as administrator
    bool offers_foreground_notices = false;   // watch_foreground() succeeds

    // The function a watch_foreground() call left; the test calls it as the system would.
    std::function<void()> foreground_notify;

    // Records.
    int foreground_calls = 0;
    Handle focused = 0;
    std::vector<Handle> restored;
    Clock::time_point restored_at;
    std::vector<Typing> typed;
    std::optional<bool> fail_safe;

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
    bool is_own_window(Handle window) override { return own.count(window) > 0; }
    bool watch_foreground(std::function<void()> notify) override {
        if (!offers_foreground_notices)
            return false;
        foreground_notify = std::move(notify);
        return true;
    }
    bool runs_with_higher_rights(Handle window) override { return higher_rights.count(window) > 0; }
    Handle find_window_by_title(const std::string&) override { return 0; }
    bool restore_and_focus(Handle window) override {
        restored.push_back(window);
        restored_at = Clock::now();
        focused = window;
        return true;
    }
    void type_text(const std::u32string& text, std::chrono::milliseconds interval) override {
        if (on_type)
            on_type();
        typed.push_back({text, focused, interval, Clock::now()});
        if (typing_error)
            throw platform::TypingError(*typing_error);
    }
    void set_fail_safe(bool on) override { fail_safe = on; }
    void set_own_windows(std::vector<platform::WindowHandle>) override {}
};

}  // namespace tavrel::testing
