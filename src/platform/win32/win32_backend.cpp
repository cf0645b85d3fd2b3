// Win32 backend: the foreground window, its title and process, and typing through SendInput
// with Unicode key events, so no character depends on the keyboard layout.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/utf16.h"

namespace tavrel::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long typing waits for the user to let go of Alt, Ctrl, Shift or Windows.
constexpr auto MODIFIER_WAIT = std::chrono::milliseconds(2000);
// How close to a corner of the screen the pointer must be to fire the fail-safe.
constexpr int CORNER_MARGIN = 2;

HWND to_hwnd(WindowHandle w) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w));
}
WindowHandle to_handle(HWND h) {
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(h));
}

std::wstring to_wide(const std::u16string& s) {
    return std::wstring(s.begin(), s.end());
}

INPUT key_input(WORD vk, WORD scan, DWORD flags) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = scan;
    in.ki.dwFlags = flags;
    return in;
}

bool modifier_held() {
    for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN}) {
        if (GetAsyncKeyState(vk) & 0x8000)
            return true;
    }
    return false;
}

bool close_to(int value, int edge) {
    return value >= edge - CORNER_MARGIN && value <= edge + CORNER_MARGIN;
}

// True when the pointer sits in a corner of the primary screen or of the whole desktop.
bool pointer_in_corner() {
    POINT p{};
    if (!GetCursorPos(&p))
        return false;
    auto in_corner_of = [&](int left, int top, int width, int height) {
        return (close_to(p.x, left) || close_to(p.x, left + width - 1)) &&
               (close_to(p.y, top) || close_to(p.y, top + height - 1));
    };
    return in_corner_of(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)) ||
           in_corner_of(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                        GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

// The key events of one character (see typed_characters): Return and Tab as their keys,
// everything else as Unicode events, both halves of a surrogate pair in the same batch so
// nothing can come between them.
std::vector<INPUT> inputs_for(char32_t c) {
    std::vector<INPUT> out;
    if (c == U'\n' || c == U'\t') {
        const WORD vk = c == U'\t' ? VK_TAB : VK_RETURN;
        const WORD scan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        out.push_back(key_input(vk, scan, 0));
        out.push_back(key_input(vk, scan, KEYEVENTF_KEYUP));
        return out;
    }
    for (char16_t unit : win32::code_point_to_utf16(c)) {
        out.push_back(key_input(0, unit, KEYEVENTF_UNICODE));
        out.push_back(key_input(0, unit, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
    }
    return out;
}

// The integrity level of a process token (SECURITY_MANDATORY_*_RID); nullopt when unreadable.
std::optional<DWORD> integrity_level(HANDLE token) {
    DWORD size = 0;
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size))
        return std::nullopt;
    PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
    if (sid == nullptr || !IsValidSid(sid) || *GetSidSubAuthorityCount(sid) == 0)
        return std::nullopt;
    return *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1U);
}

struct HandleCloser {
    HANDLE h = nullptr;
    ~HandleCloser() {
        if (h != nullptr)
            CloseHandle(h);
    }
};

// Windows drops synthetic input aimed at a window of a process with a higher integrity level
// (user interface privilege isolation), so typing there would report success and insert nothing.
bool process_above_us(HWND window) {
    DWORD pid = 0;
    if (window == nullptr || !IsWindow(window) || GetWindowThreadProcessId(window, &pid) == 0 ||
        pid == GetCurrentProcessId())
        return false;
    HandleCloser own;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own.h))
        return false;
    const std::optional<DWORD> ours = integrity_level(own.h);
    if (!ours)
        return false;
    HandleCloser process{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)};
    if (process.h == nullptr)
        return false;
    HandleCloser token;
    if (!OpenProcessToken(process.h, TOKEN_QUERY, &token.h)) {
        // A process whose rights we may not even read has more rights than ours, unless we run
        // with high rights ourselves.
        return GetLastError() == ERROR_ACCESS_DENIED && *ours < SECURITY_MANDATORY_HIGH_RID;
    }
    const std::optional<DWORD> theirs = integrity_level(token.h);
    return theirs && *theirs > *ours;
}

// The window property that marks a window of this program, readable from every process.
constexpr const wchar_t* PROGRAM_WINDOW_PROPERTY = L"TavrelWindow";

// The file name of a path, in lower case.
std::wstring lower_file_name(const std::wstring& path) {
    std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) {
        return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    });
    return name;
}

// The executable's file name of the process that owns the window; empty when unreadable.
std::wstring process_file_name(HWND window) {
    DWORD pid = 0;
    if (GetWindowThreadProcessId(window, &pid) == 0)
        return {};
    HandleCloser process{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)};
    if (process.h == nullptr)
        return {};
    wchar_t path[MAX_PATH * 4];
    DWORD size = static_cast<DWORD>(std::size(path));
    if (!QueryFullProcessImageNameW(process.h, 0, path, &size))
        return {};
    return lower_file_name(std::wstring(path, size));
}

// True when a menu is open in the target's thread (the keys would work the menu) or a window
// of another thread holds its capture. Where the state cannot be read, the focus check before
// each key stays the only guard.
bool keyboard_taken(HWND target) {
    const DWORD thread = GetWindowThreadProcessId(target, nullptr);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (thread == 0 || !GetGUIThreadInfo(thread, &info))
        return false;
    if (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE))
        return true;
    return info.hwndCapture != nullptr &&
           GetWindowThreadProcessId(info.hwndCapture, nullptr) != thread;
}

class Win32Backend;
// The backend that receives foreground notices; a WinEvent callback carries no context.
Win32Backend* foreground_watcher = nullptr;

void CALLBACK on_foreground_event(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD);

class Win32Backend final : public Backend {
  public:
    ~Win32Backend() override { watch_foreground({}); }

    bool watch_foreground(std::function<void()> notify) override {
        for (HWINEVENTHOOK& hook : hooks_) {
            if (hook != nullptr)
                UnhookWinEvent(hook);
            hook = nullptr;
        }
        if (foreground_watcher == this)
            foreground_watcher = nullptr;
        notify_ = std::move(notify);
        if (!notify_)
            return true;
        // Out of context: the notice is a message to this thread's own loop, so the callback
        // runs there, between other messages, and no code goes into other processes. Changes
        // to our own windows are not reported; they never become the target. Wine (8.0) sends
        // no foreground events at all, only focus events, so those are watched too; the caller
        // reads the foreground window itself, so a focus move inside a program costs one look.
        const DWORD flags = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;
        hooks_[0] = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                    on_foreground_event, 0, 0, flags);
        hooks_[1] = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr,
                                    on_foreground_event, 0, 0, flags);
        if (hooks_[0] == nullptr) {
            watch_foreground({});
            return false;
        }
        foreground_watcher = this;
        return true;
    }

    void foreground_changed() {
        if (!notify_)
            return;
        try {
            notify_();
        } catch (...) {
            // Nothing may leave a system callback.
        }
    }

    bool runs_with_higher_rights(WindowHandle window) override {
        return process_above_us(to_hwnd(window));
    }

    std::string name() const override { return "win32"; }

    WindowHandle foreground_window() override { return to_handle(GetForegroundWindow()); }

    std::optional<std::string> window_title(WindowHandle window) override {
        HWND h = to_hwnd(window);
        if (h == nullptr || !IsWindow(h))
            return std::nullopt;
        SetLastError(ERROR_SUCCESS);
        const int length = GetWindowTextLengthW(h);
        if (length == 0) {
            if (GetLastError() != ERROR_SUCCESS)
                return std::nullopt;
            return std::string();
        }
        std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
        SetLastError(ERROR_SUCCESS);
        const int got = GetWindowTextW(h, buffer.data(), length + 1);
        if (got == 0 && GetLastError() != ERROR_SUCCESS)
            return std::nullopt;
        buffer.resize(static_cast<std::size_t>(std::max(got, 0)));
        return win32::utf16_to_utf8(std::u16string(buffer.begin(), buffer.end()));
    }

    std::vector<std::string> window_classes(WindowHandle window) override {
        HWND h = to_hwnd(window);
        if (h == nullptr || !IsWindow(h))
            return {};
        wchar_t name[256];
        const int length = GetClassNameW(h, name, 256);
        if (length <= 0)
            return {};
        return {win32::utf16_to_utf8(std::u16string(name, name + length))};
    }

    bool is_own_window(WindowHandle window) override {
        if (window == 0)
            return false;
        if (std::find(own_windows_.begin(), own_windows_.end(), window) != own_windows_.end()) {
            return true;
        }
        DWORD pid = 0;
        if (GetWindowThreadProcessId(to_hwnd(window), &pid) == 0)
            return false;
        return pid == GetCurrentProcessId();
    }

    void mark_program_window(WindowHandle window) override {
        HWND h = to_hwnd(window);
        if (h != nullptr && IsWindow(h))
            SetPropW(h, PROGRAM_WINDOW_PROPERTY, reinterpret_cast<HANDLE>(1));
    }

    // Qt's window classes are shared by every Qt program; the mark and the executable's name
    // tell this program's windows apart.
    bool is_program_copy_window(WindowHandle window) override {
        HWND h = to_hwnd(window);
        if (h == nullptr || !IsWindow(h))
            return false;
        if (GetPropW(h, PROGRAM_WINDOW_PROPERTY) != nullptr)
            return true;
        const std::wstring name = process_file_name(h);
        if (name.empty())
            return false;
        wchar_t own[MAX_PATH * 4];
        const DWORD length = GetModuleFileNameW(nullptr, own, static_cast<DWORD>(std::size(own)));
        return name == L"tavrel.exe" ||
               (length > 0 && name == lower_file_name(std::wstring(own, length)));
    }

    void set_own_windows(std::vector<WindowHandle> windows) override {
        own_windows_ = std::move(windows);
    }

    WindowHandle find_window_by_title(const std::string& title) override {
        const std::wstring wide = to_wide(win32::utf8_to_utf16(title));
        return to_handle(FindWindowW(nullptr, wide.c_str()));
    }

    bool restore_and_focus(WindowHandle window) override {
        HWND h = to_hwnd(window);
        if (h == nullptr || !IsWindow(h))
            return false;
        ShowWindow(h, SW_RESTORE);
        if (SetForegroundWindow(h) && GetForegroundWindow() == h)
            return true;
        // Windows lets only the thread that has the user's input change the foreground window:
        // share that thread's input state for a moment and ask again.
        const DWORD ours = GetCurrentThreadId();
        const DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
        const DWORD target = GetWindowThreadProcessId(h, nullptr);
        const bool attach_fg = foreground != 0 && foreground != ours;
        const bool attach_target = target != 0 && target != ours && target != foreground;
        if (attach_fg)
            AttachThreadInput(ours, foreground, TRUE);
        if (attach_target)
            AttachThreadInput(ours, target, TRUE);
        BringWindowToTop(h);
        SetForegroundWindow(h);
        SetFocus(h);
        if (attach_target)
            AttachThreadInput(ours, target, FALSE);
        if (attach_fg)
            AttachThreadInput(ours, foreground, FALSE);
        return GetForegroundWindow() == h;
    }

    std::unique_ptr<TypingSession> begin_typing(WindowHandle target,
                                                const std::u32string& text) override {
        const std::u32string chars = typed_characters(text);
        if (chars.empty())
            return std::make_unique<EmptyTypingSession>();
        std::vector<std::vector<INPUT>> keys;
        keys.reserve(chars.size());
        for (char32_t c : chars)
            keys.push_back(inputs_for(c));
        if (process_above_us(to_hwnd(target)))
            throw ElevatedTargetError();

        // Alt still held from Alt+1 would turn the typed letters into shortcuts of the target.
        const auto deadline = Clock::now() + MODIFIER_WAIT;
        while (modifier_held()) {
            if (Clock::now() >= deadline)
                throw ModifiersHeldError();
            Sleep(10);
        }
        return std::make_unique<Session>(*this, to_hwnd(target), std::move(keys));
    }

    void set_fail_safe(bool on) override { fail_safe_ = on; }

  private:
    // A run through SendInput: the key events of each character, and how many were sent.
    class Session final : public TypingSession {
      public:
        Session(Win32Backend& backend, HWND target, std::vector<std::vector<INPUT>> keys)
            : backend_(backend), target_(target), keys_(std::move(keys)) {}

        std::size_t total() const override { return keys_.size(); }
        std::size_t typed() const override { return typed_; }

        void step() override {
            if (over_ || done())
                return;
            const std::size_t i = typed_;
            over_ = true;  // until the key has gone out
            if (backend_.fail_safe_ && pointer_in_corner())
                throw TypingError(FAIL_SAFE_MESSAGE);
            // The keys go to whichever window is in the foreground when Windows takes them
            // from the queue, and nothing can hold the foreground still: the look comes right
            // before the keys are handed over, which leaves a window of microseconds.
            if (target_ == nullptr || GetForegroundWindow() != target_) {
                if (i == 0)
                    throw TargetNotFocusedError();
                throw FocusMovedError(i, keys_.size());
            }
            // An open menu or another thread's capture would take the keys.
            if (keyboard_taken(target_))
                throw KeyboardGrabbedError(i, keys_.size());
            auto& inputs = keys_[i];
            const UINT sent =
                SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
            if (sent != inputs.size()) {
                if (GetLastError() == ERROR_ACCESS_DENIED)
                    throw ElevatedTargetError();
                throw TypingError(
                    "Typing failed: Windows refused the key presses (the target window may "
                    "belong to a program running as administrator)");
            }
            over_ = false;
            ++typed_;
        }

      private:
        Win32Backend& backend_;
        const HWND target_;
        std::vector<std::vector<INPUT>> keys_;
        std::size_t typed_ = 0;
        bool over_ = false;
    };

    std::vector<WindowHandle> own_windows_;
    bool fail_safe_ = true;
    HWINEVENTHOOK hooks_[2] = {nullptr, nullptr};
    std::function<void()> notify_;
};

void CALLBACK on_foreground_event(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
    if (foreground_watcher != nullptr)
        foreground_watcher->foreground_changed();
}

}  // namespace

std::unique_ptr<Backend> make_win32_backend() {
    return std::make_unique<Win32Backend>();
}

}  // namespace tavrel::platform
