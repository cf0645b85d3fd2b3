// A small Windows helper for the end-to-end test of tavrel.exe under Wine: it plays the other
// program (a window with an edit box), presses keys as the user would, and reads back what
// arrived in the edit box and on the clipboard.
//   win_probe target <title>          a window with a multi-line edit box; runs until closed
//   win_probe wait <title> <seconds>  exit 0 once a top-level window with that title exists
//   win_probe focus <title>           brings that window to the front
//   win_probe keys <combination>      presses and releases e.g. alt+1 or ctrl+alt+escape
//   win_probe read <title>            prints the text of that window's edit box
//   win_probe clipboard               prints the clipboard text and the history markers
//   win_probe close <title>           asks that window to close
// Texts are printed with \r, \n, \t and \\ escaped, so line ends survive any console.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Converts in two calls: the first only measures. The length of -1 makes the count include the
// terminating null, so "ab" gives n = 3, and the final resize drops that null to leave 2
// characters. When the conversion fails, n is 0, the buffer holds one character and the same
// resize leaves an empty string.
std::wstring wide(const char* utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}

// Doubling the backslash keeps the output unambiguous: a typed backslash followed by n prints as
// \\n, a real line feed as \n.
std::string escaped(const std::wstring& text) {
    std::wstring e;
    for (wchar_t c : text) {
        if (c == L'\r')
            e += L"\\r";
        else if (c == L'\n')
            e += L"\\n";
        else if (c == L'\t')
            e += L"\\t";
        else if (c == L'\\')
            e += L"\\\\";
        else
            e += c;
    }
    // The explicit length means no null is counted, so n is exactly the UTF-8 size. Empty text
    // gives n = 0 and an empty result.
    const int n = WideCharToMultiByte(CP_UTF8, 0, e.data(), static_cast<int>(e.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, e.data(), static_cast<int>(e.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

// Set by target_proc in the target process only; "read" runs in another process and looks the box
// up by its class.
HWND edit_box = nullptr;

LRESULT CALLBACK target_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE:
            edit_box = CreateWindowExW(
                0, L"EDIT", L"",
                WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0, 0, 400,
                200, hwnd, nullptr, nullptr, nullptr);
            return 0;
        // Activation gives the focus to the top-level window; without handing it on, typed keys
        // would not reach the edit box.
        case WM_SETFOCUS:
            SetFocus(edit_box);
            return 0;
        // WM_CLOSE falls through to DefWindowProcW, which destroys the window; the quit message
        // posted here then ends the loop in run_target.
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

int run_target(const std::wstring& title) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = target_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TavrelProbeTarget";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW, 600, 500,
                                420, 240, nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    MSG msg;
    // GetMessageW returns 0 for the quit message and -1 on an error, so comparing with 0 ends the
    // loop in both cases.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Turns key presses into the character messages from which the edit box takes its text.
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

// Looks at top-level windows of any class and needs the whole title, not a part of it; null when
// there is none.
HWND find(const std::wstring& title) {
    return FindWindowW(nullptr, title.c_str());
}

WORD key_code(const std::string& name) {
    if (name == "alt")
        return VK_MENU;
    if (name == "ctrl")
        return VK_CONTROL;
    if (name == "shift")
        return VK_SHIFT;
    if (name == "escape")
        return VK_ESCAPE;
    // Virtual key codes of digits and letters equal their upper-case ASCII codes, so "a" becomes
    // 0x41. Names are lower case only: "A" yields 0, the mark for an unknown key.
    if (name.size() == 1 &&
        ((name[0] >= '0' && name[0] <= '9') || (name[0] >= 'a' && name[0] <= 'z')))
        return static_cast<WORD>(std::toupper(static_cast<unsigned char>(name[0])));
    return 0;
}

int press(const std::string& combination) {
    std::vector<WORD> keys;
    std::size_t start = 0;
    // The <= lets a trailing plus be seen: "alt+" gives a second, empty name, which key_code
    // rejects. For "alt+1" start ends at 6, past the size of 5.
    while (start <= combination.size()) {
        std::size_t end = combination.find('+', start);
        if (end == std::string::npos)
            end = combination.size();
        const WORD vk = key_code(combination.substr(start, end - start));
        // Parsing finishes before anything is sent, so a bad name leaves no key held down.
        if (vk == 0) {
            std::fprintf(stderr, "unknown key in %s\n", combination.c_str());
            return 2;
        }
        keys.push_back(vk);
        start = end + 1;
    }
    std::vector<INPUT> inputs;
    auto add = [&inputs](WORD vk, DWORD flags) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        in.ki.dwFlags = flags;
        inputs.push_back(in);
    };
    for (WORD vk : keys)
        add(vk, 0);
    // Releases in reverse, as a hand would: ctrl+alt+1 sends ctrl, alt, 1 down, then 1, alt, ctrl
    // up, six events in all.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        add(*it, KEYEVENTF_KEYUP);
    // One call for the whole batch keeps other input from slipping in between the events.
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    return sent == inputs.size() ? 0 : 1;
}

int print_clipboard() {
    // Another program may hold the clipboard open, so this retries for about 5 s.
    for (int i = 0; i < 50 && !OpenClipboard(nullptr); ++i)
        Sleep(100);
    std::wstring text = L"<none>";
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            // Copied before the unlock; the handle stays the clipboard's and must not be freed
            // here.
            text = p;
            GlobalUnlock(h);
        }
    }
    std::printf("text=%s\n", escaped(text).c_str());
    for (const wchar_t* name : {L"ExcludeClipboardContentFromMonitorProcessing",
                                L"CanIncludeInClipboardHistory", L"CanUploadToCloudClipboard"}) {
        // Registering a name that already exists returns the same number in every process, which
        // is how this finds a format another program placed.
        const UINT format = RegisterClipboardFormatW(name);
        std::string value = "missing";
        // Ends as "missing" when the format is absent, as the data's bytes in hex, or as "present"
        // when it is there but no bytes could be read. A DWORD of 1 shows as 01000000, low byte
        // first.
        if (IsClipboardFormatAvailable(format)) {
            value.clear();
            if (HANDLE h = GetClipboardData(format)) {
                const SIZE_T size = GlobalSize(h);
                if (auto* p = static_cast<const unsigned char*>(GlobalLock(h))) {
                    for (SIZE_T i = 0; i < size; ++i) {
                        char hex[3];
                        std::snprintf(hex, sizeof hex, "%02x", p[i]);
                        value += hex;
                    }
                    GlobalUnlock(h);
                }
            }
            if (value.empty())
                value = "present";
        }
        std::printf("%s=%s\n", escaped(name).c_str(), value.c_str());
    }
    CloseClipboard();
    return 0;
}

}  // namespace

// Exit codes: 0 for success, 1 when the action failed, 2 for an unknown command, key name or too
// few arguments.
int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string cmd = argv[1];
    const std::wstring arg = argc > 2 ? wide(argv[2]) : std::wstring();
    if (cmd == "target" && argc > 2)
        return run_target(arg);
    if (cmd == "wait" && argc > 3) {
        // "3" gives 30 looks 100 ms apart; 0 or a non-number gives none and exits with 1.
        const int tenths = std::atoi(argv[3]) * 10;
        for (int i = 0; i < tenths; ++i) {
            if (find(arg) != nullptr)
                return 0;
            Sleep(100);
        }
        return 1;
    }
    if (cmd == "focus" && argc > 2) {
        HWND h = find(arg);
        if (h == nullptr)
            return 1;
        ShowWindow(h, SW_RESTORE);
        SetForegroundWindow(h);
        // Windows may refuse or delay the switch, so the result rests on which window is in front
        // within about 3 s, not on the call's return value.
        for (int i = 0; i < 30 && GetForegroundWindow() != h; ++i)
            Sleep(100);
        return GetForegroundWindow() == h ? 0 : 1;
    }
    if (cmd == "keys" && argc > 2)
        return press(argv[2]);
    if (cmd == "read" && argc > 2) {
        HWND h = find(arg);
        HWND edit = h ? FindWindowExW(h, nullptr, L"EDIT", nullptr) : nullptr;
        if (edit == nullptr)
            return 1;
        wchar_t buffer[4096];
        DWORD_PTR got = 0;
        // The timeout keeps a hung target from blocking the test. got is the number of characters
        // copied without the null, so at most 4095; longer text is cut.
        if (!SendMessageTimeoutW(edit, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer),
                                 SMTO_ABORTIFHUNG, 2000, &got))
            return 1;
        std::printf("%s\n", escaped(std::wstring(buffer, got)).c_str());
        return 0;
    }
    if (cmd == "clipboard")
        return print_clipboard();
    if (cmd == "close" && argc > 2) {
        HWND h = find(arg);
        // Posted, not sent: 0 means the request was queued, and the window may still exist when
        // this exits.
        return h && PostMessageW(h, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    return 2;
}
