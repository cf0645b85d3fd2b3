// The Win32 backend for real (under Wine in CI): a window with an edit box in a second process is
// found by its title, brought to the front and typed into; the text is read back exactly.
// Usage: win32_backend_test            runs the checks (starts the target itself)
//        win32_backend_test target N   the target window, titled after N

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/win32/utf16.h"

using namespace tavrel::platform;
using namespace std::chrono_literals;

namespace {

int passed = 0, failed = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what.c_str());
    std::fflush(stdout);
    (ok ? passed : failed)++;
}

std::wstring wide(const std::string& utf8) {
    auto s = win32::utf8_to_utf16(utf8);
    return std::wstring(s.begin(), s.end());
}

std::string utf8(const std::wstring& w) {
    return win32::utf16_to_utf8(std::u16string(w.begin(), w.end()));
}

std::u32string utf32(const std::string& utf8_text) {
    // Through UTF-16, which the conversion under test already gets right (checked first).
    auto u16 = win32::utf8_to_utf16(utf8_text);
    std::u32string out;
    for (std::size_t i = 0; i < u16.size(); ++i) {
        char32_t c = u16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u16.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u16[++i] - 0xDC00);
        }
        out += c;
    }
    return out;
}

INPUT key_event(WORD vk, DWORD flags) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = flags;
    return in;
}

std::string target_title(const std::string& token) {
    return "Tavrel typing target " + token + " \xE2\x9C\x93";  // ✓
}

// --- the target process -------------------------------------------------------------------

HWND g_edit = nullptr;
// Posted by the checks: the window takes the foreground itself, as a pop-up would.
constexpr UINT TAKE_FOREGROUND = WM_APP + 1;

LRESULT CALLBACK target_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE:
            g_edit = CreateWindowExW(
                0, L"EDIT", L"",
                WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                0, 0, 600, 300, hwnd, nullptr, nullptr, nullptr);
            SendMessageW(g_edit, EM_SETLIMITTEXT, 0, 0);
            return 0;
        case WM_SETFOCUS:
            SetFocus(g_edit);
            return 0;
        case TAKE_FOREGROUND:
            SetForegroundWindow(hwnd);
            SetFocus(g_edit);
            return 0;
        case WM_SIZE:
            MoveWindow(g_edit, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

int run_target(const std::string& token) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = target_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TavrelTypingTarget";
    RegisterClassW(&wc);
    HWND hwnd =
        CreateWindowExW(0, wc.lpszClassName, wide(target_title(token)).c_str(), WS_OVERLAPPEDWINDOW,
                        100, 100, 640, 360, nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

// --- the checks ---------------------------------------------------------------------------

std::wstring edit_text(HWND edit) {
    wchar_t buffer[4096];
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(edit, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG, 2000, &got)) {
        return L"<no answer>";
    }
    return std::wstring(buffer, got);
}

// Keys may still be queued in the target when typing returns: read until it matches or 5 s pass.
std::wstring read_back(HWND edit, const std::wstring& expected) {
    std::wstring text;
    for (int i = 0; i < 100; ++i) {
        text = edit_text(edit);
        if (text == expected)
            break;
        Sleep(50);
    }
    return text;
}

// Handles this thread's messages for a while (window events are delivered in between).
void pump_messages(int ms) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void check_conversions() {
    const std::string mixed = "Hello, w\xC3\xB6rld \xE2\x9C\x93 \xF0\x9F\x8E\xAB";
    const std::u16string u16 = win32::utf8_to_utf16(mixed);
    check(u16 == u"Hello, w\u00F6rld \u2713 \U0001F3AB", "UTF-8 to UTF-16 with a surrogate pair");
    check(win32::utf16_to_utf8(u16) == mixed, "UTF-16 back to UTF-8");
    check(win32::utf8_to_utf16("a\xFF"
                               "b\xE2\x82") == u"a\uFFFDb\uFFFD",
          "invalid UTF-8 becomes U+FFFD, the rest stays");
    check(win32::utf8_to_utf16("\xC0\xAF") == u"\uFFFD\uFFFD" ||
              win32::utf8_to_utf16("\xC0\xAF") == u"\uFFFD",
          "an overlong form is refused");
    check(win32::utf16_to_utf8(u"x\xD800y") == "x\xEF\xBF\xBDy", "a lone surrogate becomes U+FFFD");
}

struct Started {
    PROCESS_INFORMATION pi{};
    WindowHandle window = 0;
    HWND edit = nullptr;
};

// Starts this program as a target window titled after `token` and waits for its window.
Started start_target(Backend& backend, const std::string& token) {
    Started out;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" target " + wide(token);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &out.pi)) {
        return out;
    }
    for (int i = 0; i < 600 && out.window == 0; ++i) {  // up to 30 s on a busy machine
        out.window = backend.find_window_by_title(target_title(token));
        if (out.window == 0)
            Sleep(50);
    }
    if (out.window != 0)
        out.edit = FindWindowExW(reinterpret_cast<HWND>(out.window), nullptr, L"EDIT", nullptr);
    return out;
}

void stop_target(Started& t) {
    if (t.pi.hProcess == nullptr)
        return;
    PostMessageW(reinterpret_cast<HWND>(t.window), WM_CLOSE, 0, 0);
    if (WaitForSingleObject(t.pi.hProcess, 5000) != WAIT_OBJECT_0)
        TerminateProcess(t.pi.hProcess, 1);
    CloseHandle(t.pi.hThread);
    CloseHandle(t.pi.hProcess);
}

void clear_edit(HWND edit) {
    SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""), SMTO_ABORTIFHUNG, 2000,
                        nullptr);
}

// Keys go only to the target while it is in the foreground: not before it is, and not after
// another window has come forward.
void check_foreground_guard(Backend& backend, WindowHandle target, HWND edit) {
    Started other = start_target(backend, "other-" + std::to_string(GetCurrentProcessId()));
    check(other.window != 0 && other.edit != nullptr, "start a second window");
    if (other.edit == nullptr) {
        stop_target(other);
        return;
    }
    clear_edit(edit);

    // Before the first key.
    check(backend.restore_and_focus(other.window), "the other window is in front");
    bool refused = false;
    try {
        backend.type_text(target, U"abc\n", 5ms);
    } catch (const TargetNotFocusedError&) {
        refused = true;
    }
    check(refused, "another window in front: nothing typed, refused");
    bool refused_none = false;
    try {
        backend.type_text(0, U"abc", 5ms);
    } catch (const TargetNotFocusedError&) {
        refused_none = true;
    }
    check(refused_none, "no target: refused");
    Sleep(200);
    check(edit_text(edit).empty() && edit_text(other.edit).empty(),
          "neither window received a key");

    // During the run: 400 characters (about 2 s); the other window comes forward after 0.3 s.
    std::u32string text;
    while (text.size() < 400)
        text += U"abc\u2713d\u03BBf ";
    check(backend.restore_and_focus(target), "the target is in front again");
    // A thread of its own (MinGW's win32 flavour has no std::thread).
    HANDLE thief = CreateThread(
        nullptr, 0,
        [](LPVOID window) -> DWORD {
            Sleep(300);
            PostMessageW(static_cast<HWND>(window), TAKE_FOREGROUND, 0, 0);
            return 0;
        },
        reinterpret_cast<LPVOID>(other.window), 0, nullptr);
    std::size_t typed = 0, total = 0;
    try {
        backend.type_text(target, text, 5ms);
    } catch (const FocusMovedError& e) {
        typed = e.typed;
        total = e.total;
    }
    WaitForSingleObject(thief, INFINITE);
    CloseHandle(thief);
    check(total == text.size() && typed > 0 && typed < total,
          "typing stopped when the other window came forward, after " + std::to_string(typed) +
              " of " + std::to_string(total));
    auto prefix = [&](std::size_t n) {
        std::wstring out;
        for (std::size_t i = 0; i < n; ++i) {
            for (char16_t unit : win32::code_point_to_utf16(text[i]))
                out += static_cast<wchar_t>(unit);
        }
        return out;
    };
    // The system hands a key to the window in front when the key is taken from the queue, not
    // when it was sent: keys the target had not read yet when the other window came forward may
    // go astray (Wine drops them; on a loaded machine that was up to a dozen). None sent after
    // the change reaches anyone, and the target holds the start of the text, nothing else.
    std::wstring got = read_back(edit, prefix(typed));
    Sleep(300);
    got = edit_text(edit);
    const std::wstring stray = edit_text(other.edit);
    std::printf("INFO: %zu keys sent, %zu arrived in the target, %zu in the other window\n", typed,
                got.size(), stray.size());
    check(
        !got.empty() && got.size() <= typed && prefix(typed).compare(0, got.size(), got) == 0,
        "the target has the start of the text, no more than was sent (got \"" + utf8(got) + "\")");
    // At most one key, and not because of the test: Windows has no call that sends a key only
    // while a given window is in front, so the look at the foreground and SendInput are two
    // steps. A switch that falls between them (microseconds, against 5 ms between keys) hands
    // that one key to the new window; Wine follows Windows here. A second key would have been
    // sent after the look had seen the change: that is the fault this check is for.
    check(stray.size() <= 1,
          "the other window received at most the key in flight (\"" + utf8(stray) + "\")");
    stop_target(other);
}

// A modifier still held after the wait: nothing is typed.
void check_held_modifier(Backend& backend, WindowHandle target, HWND edit) {
    clear_edit(edit);
    check(backend.restore_and_focus(target), "modifier: focus the target");
    // Wine sets its key state from the X server's keymap when the focus arrives; a Ctrl pressed
    // before that focus notice is processed reads as released again. Let the focus settle, then
    // press it and wait until it reads as held.
    Sleep(300);
    INPUT down = key_event(VK_CONTROL, 0);
    SendInput(1, &down, sizeof(INPUT));
    for (int i = 0; i < 100 && !(GetAsyncKeyState(VK_CONTROL) & 0x8000); ++i)
        Sleep(10);
    check((GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0, "Ctrl held: the key reads as down");
    const auto start = std::chrono::steady_clock::now();
    bool refused = false;
    try {
        backend.type_text(target, U"abc", 5ms);
    } catch (const ModifiersHeldError&) {
        refused = true;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    INPUT up = key_event(VK_CONTROL, KEYEVENTF_KEYUP);
    SendInput(1, &up, sizeof(INPUT));
    check(refused && waited >= 1900ms, "Ctrl held: refused after the wait");
    Sleep(200);
    check(edit_text(edit).empty(), "Ctrl held: nothing typed");
}

int run_checks() {
    check_conversions();

    auto backend = make_backend("windows");
    check(backend->name() == "win32", "make_backend(\"windows\") gives the Win32 backend");

    const std::string token = std::to_string(GetCurrentProcessId());
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" target " + wide(token);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        check(false, "start the target process");
        return 1;
    }

    const std::string title = target_title(token);
    WindowHandle target = 0;
    for (int i = 0; i < 200 && target == 0; ++i) {
        target = backend->find_window_by_title(title);
        if (target == 0)
            Sleep(50);
    }
    check(target != 0, "find the target by its exact title");
    // The title is there before the window has made its edit box.
    HWND edit = nullptr;
    for (int i = 0; i < 100 && target != 0 && edit == nullptr; ++i) {
        edit = FindWindowExW(reinterpret_cast<HWND>(target), nullptr, L"EDIT", nullptr);
        if (edit == nullptr)
            Sleep(50);
    }
    if (target != 0 && edit != nullptr) {
        check(backend->window_title(target) == title, "read the target's title");
        check(!backend->is_own_window(target), "the target is not our window");
        check(backend->find_window_by_title(title + "x") == 0, "no window for another title");

        const std::wstring own_title = L"Tavrel - by Orlund \u03A9";
        HWND own = CreateWindowExW(0, L"STATIC", own_title.c_str(), WS_OVERLAPPEDWINDOW, 50, 50,
                                   200, 100, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(own, SW_SHOW);
        check(backend->find_window_by_title(utf8(own_title)) == reinterpret_cast<WindowHandle>(own),
              "find our own window by title");
        check(backend->is_own_window(reinterpret_cast<WindowHandle>(own)), "our window is ours");
        DestroyWindow(own);
        check(!backend->window_title(reinterpret_cast<WindowHandle>(own)).has_value(),
              "no title for a window that is gone");
        check(!backend->restore_and_focus(reinterpret_cast<WindowHandle>(own)),
              "no focus for a window that is gone");

        // Foreground changes arrive as notices on this thread's message loop.
        {
            int notices = 0;
            check(backend->watch_foreground([&notices] { ++notices; }),
                  "the backend offers foreground notices");
            HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW, 60, 60, 200,
                                         100, nullptr, nullptr, nullptr, nullptr);
            ShowWindow(other, SW_SHOW);
            SetForegroundWindow(other);
            pump_messages(300);
            notices = 0;
            backend->restore_and_focus(target);
            for (int i = 0; i < 40 && notices == 0; ++i)
                pump_messages(50);
            check(notices > 0, "a notice when another program's window comes to the front");
            backend->watch_foreground({});
            notices = 0;
            SetForegroundWindow(other);
            pump_messages(200);
            backend->restore_and_focus(target);
            pump_messages(300);
            check(notices == 0, "no notices after they were stopped");
            DestroyWindow(other);
        }
        check(!backend->runs_with_higher_rights(target),
              "a program with our own rights is no administrator's");
        check(!backend->runs_with_higher_rights(0), "no window, no higher rights");

        struct Case {
            const char* name;
            std::string text;
            std::wstring expected;
        };
        const Case cases[] = {
            {"mixed", "Hello, w\xC3\xB6rld \xE2\x9C\x93 \xF0\x9F\x8E\xAB\nline2\tend",
             L"Hello, w\u00F6rld \u2713 \U0001F3AB\r\nline2\tend"},
            {"off the US keymap",
             "Ελληνικά λέξεις, Кириллица и 日本語の文字と中文字符 😀🎉🚀🎫 àéîõüçñ ÅØß “quotes” — €42 "
             "½ "
             "∑√∞ ✓ ąęłńśźż Ωμέγα ŷ ok!",
             L"Ελληνικά λέξεις, Кириллица и 日本語の文字と中文字符 😀🎉🚀🎫 àéîõüçñ ÅØß “quotes” — €42 "
             L"½ "
             L"∑√∞ ✓ ąęłńśźż Ωμέγα ŷ ok!"},
            {"CRLF is one line break", "one\r\ntwo\rthree", L"one\r\ntwo\r\nthree"},
        };
        for (const Case& c : cases) {
            SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""),
                                SMTO_ABORTIFHUNG, 2000, nullptr);
            check(backend->restore_and_focus(target), std::string(c.name) + ": focus the target");
            check(backend->foreground_window() == target,
                  std::string(c.name) + ": the target is in the foreground");
            try {
                backend->type_text(target, utf32(c.text), 5ms);
                const std::wstring got = read_back(edit, c.expected);
                check(got == c.expected,
                      std::string(c.name) + ": typed exactly (got \"" + utf8(got) + "\")");
            } catch (const TypingError& e) {
                check(false, std::string(c.name) + ": typing failed: " + e.what());
            }
        }

        // A minimised target comes back and takes the keys.
        SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""), SMTO_ABORTIFHUNG,
                            2000, nullptr);
        ShowWindow(reinterpret_cast<HWND>(target), SW_MINIMIZE);
        check(backend->restore_and_focus(target) && !IsIconic(reinterpret_cast<HWND>(target)),
              "a minimised target is restored and focused");
        backend->type_text(target, U"back", 5ms);
        check(read_back(edit, L"back") == L"back", "typed into the restored target");

        // The fail-safe: the pointer in a corner stops typing before the first key.
        SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""), SMTO_ABORTIFHUNG,
                            2000, nullptr);
        backend->set_fail_safe(true);
        SetCursorPos(0, 0);
        POINT p{};
        GetCursorPos(&p);
        if (p.x == 0 && p.y == 0) {
            std::string error;
            try {
                backend->type_text(target, U"abc", 5ms);
            } catch (const TypingError& e) {
                error = e.what();
            }
            check(error == FAIL_SAFE_MESSAGE, "the fail-safe stops typing in a corner");
            Sleep(200);
            check(edit_text(edit).empty(), "nothing was typed after the fail-safe fired");
        } else {
            std::printf("SKIP: the pointer cannot be moved here; fail-safe not checked\n");
        }
        SetCursorPos(300, 300);

        // The target runs this very executable: a second copy of the program, never typed
        // into; the desktop belongs to another program.
        check(backend->is_program_copy_window(target),
              "a window of another process of our executable is another copy's");
        check(!backend->is_program_copy_window(
                  static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(GetDesktopWindow()))),
              "the desktop window is no copy's");

        check_foreground_guard(*backend, target, edit);
        check_held_modifier(*backend, target, edit);
    } else {
        check(false, "the target has an edit box");
    }

    PostMessageW(reinterpret_cast<HWND>(target), WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 5000) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "target") == 0)
        return run_target(argv[2]);
    return run_checks();
}
