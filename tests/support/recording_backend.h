#pragma once
// A stand-in platform that records what would have been typed and into which window, and
// answers every question from fields the test sets.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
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
    std::unique_ptr<platform::TypingSession> begin_typing(Handle target,
                                                          const std::u32string& text) override {
        if (on_type)
            on_type();
        typed.push_back({{}, target, focused, Clock::now()});
        const std::u32string chars = platform::typed_characters(text);
        if (chars.empty())
            return std::make_unique<platform::EmptyTypingSession>();
        if (modifiers_held)
            throw platform::ModifiersHeldError();
        ++sessions_open;
        return std::make_unique<Session>(*this, target, chars, typed.size() - 1);
    }
    // Runs whose session still lives (a run that gives its keys back ends its session).
    int sessions_open = 0;
    // Each key's time, for the pace of runs driven a key at a time.
    std::vector<Clock::time_point> key_times;
    void set_fail_safe(bool on) override { fail_safe = on; }
    std::string typing_unavailable_reason() const override { return unavailable_reason; }
    void set_own_windows(std::vector<platform::WindowHandle>) override {}

  private:
    class Session final : public platform::TypingSession {
      public:
        Session(RecordingBackend& b, Handle target, std::u32string chars, std::size_t record)
            : b_(b), target_(target), chars_(std::move(chars)), record_(record) {}
        ~Session() override { --b_.sessions_open; }
        std::size_t total() const override { return chars_.size(); }
        std::size_t typed() const override { return typed_; }
        void step() override {
            const std::size_t i = typed_;
            if (b_.focus_moves_after && i == *b_.focus_moves_after)
                b_.focused = b_.focus_thief;
            if (b_.focused != target_) {
                if (i == 0)
                    throw platform::TargetNotFocusedError();
                throw platform::FocusMovedError(i, chars_.size());
            }
            b_.typed[record_].text += chars_[i];
            b_.key_times.push_back(Clock::now());
            ++typed_;
            if (done() && b_.typing_error)
                throw platform::TypingError(*b_.typing_error);
        }

      private:
        RecordingBackend& b_;
        Handle target_;
        std::u32string chars_;
        std::size_t record_;
        std::size_t typed_ = 0;
    };
};

}  // namespace tavrel::testing
