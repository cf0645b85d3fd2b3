#pragma once
// FakeBackend: a platform backend for tests that types nothing and remembers everything.
//
//   tavrel::test::FakeBackend fake;
//   fake.foreground = 42;                    // the window the user is in
//   fake.titles[42] = "Notes - Editor";      // a window without an entry has no readable title
//   fake.own_windows = {7};                  // windows of "our" process
//   ... run the code under test with `fake` as its Backend ...
//   QCOMPARE(fake.typed.size(), 1u);
//   QCOMPARE(fake.typed[0].window, 42u);     // the window that had the focus while typing
//   QCOMPARE(fake.typed_utf8(0), "hello");
//
// restore_and_focus(w) moves the focus to w (foreground = w) unless focus_fails is set; every
// request is kept in focus_requests. Set typing_error to make type_text throw a TypingError with
// that text (the fail-safe's text is tavrel::platform::FAIL_SAFE_MESSAGE).

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrel::test {

using platform::WindowHandle;

class FakeBackend final : public platform::Backend {
  public:
    struct Typed {
        std::u32string text;
        WindowHandle window;  // the foreground window at the time of typing
        std::chrono::milliseconds interval;
    };

    // What the fake reports; change freely between calls.
    WindowHandle foreground = 0;
    std::map<WindowHandle, std::string> titles;
    std::set<WindowHandle> own_windows;
    bool focus_fails = false;
    std::optional<std::string> typing_error;

    // What the code under test did.
    std::vector<Typed> typed;
    std::vector<WindowHandle> focus_requests;
    bool fail_safe = false;

    // The i-th typed text in UTF-8.
    std::string typed_utf8(std::size_t i) const;
    static std::string to_utf8(const std::u32string& text);

    std::string name() const override { return "fake"; }
    WindowHandle foreground_window() override { return foreground; }
    std::optional<std::string> window_title(WindowHandle window) override;
    bool is_own_window(WindowHandle window) override { return own_windows.count(window) > 0; }
    void set_own_windows(std::vector<WindowHandle> windows) override;
    WindowHandle find_window_by_title(const std::string& title) override;
    bool restore_and_focus(WindowHandle window) override;
    void type_text(const std::u32string& text, std::chrono::milliseconds interval) override;
    void set_fail_safe(bool on) override { fail_safe = on; }
};

}  // namespace tavrel::test
