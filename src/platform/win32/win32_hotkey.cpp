// The summon key on Windows: a hot key registered for a hidden message-only window of ours. The
// system posts WM_HOTKEY to it and, with it, lets this process take the foreground.

#include <windows.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>

#include "platform/hotkey.h"

namespace tavrel::platform::win32 {

namespace {

constexpr int HOTKEY_ID = 0x5A17;
constexpr wchar_t WINDOW_CLASS[] = L"TavrelHotkeyWindow";

// Returns 0 for a name it does not know, which grab reports as Invalid. Names match in any letter
// case, so "PgUp" finds "pgup".
UINT virtual_key_of(const std::string& name) {
    static const std::map<std::string, UINT> named = {
        {"space", VK_SPACE},    {"return", VK_RETURN},
        {"enter", VK_RETURN},   {"tab", VK_TAB},
        {"backspace", VK_BACK}, {"insert", VK_INSERT},
        {"delete", VK_DELETE},  {"home", VK_HOME},
        {"end", VK_END},        {"pgup", VK_PRIOR},
        {"pgdown", VK_NEXT},    {"left", VK_LEFT},
        {"right", VK_RIGHT},    {"up", VK_UP},
        {"down", VK_DOWN},      {"pause", VK_PAUSE},
        {"print", VK_SNAPSHOT}, {"esc", VK_ESCAPE},
        {"escape", VK_ESCAPE},  {"minus", VK_OEM_MINUS},
        {"-", VK_OEM_MINUS},    {"equal", VK_OEM_PLUS},
        {"=", VK_OEM_PLUS},     {"comma", VK_OEM_COMMA},
        {",", VK_OEM_COMMA},    {"period", VK_OEM_PERIOD},
        {".", VK_OEM_PERIOD},   {"slash", VK_OEM_2},
        {"/", VK_OEM_2},        {";", VK_OEM_1},
        {"`", VK_OEM_3},        {"[", VK_OEM_4},
        {"\\", VK_OEM_5},       {"]", VK_OEM_6},
        {"'", VK_OEM_7},
    };
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto it = named.find(lower); it != named.end())
        return it->second;
    // The virtual-key codes of letters and digits equal their upper-case ASCII codes: "a" gives
    // 0x41.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return static_cast<UINT>(std::toupper(static_cast<unsigned char>(name[0])));
    // The function key codes are consecutive, so "F5" gives VK_F1 + 4. A lone "f" was already
    // taken as a letter above.
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f'))
        return VK_F1 + static_cast<UINT>(std::stoi(name.substr(1)) - 1);
    return 0;
}

// Holds at most one hot key at a time. Windows ties both the window and the hot key to a thread,
// so grab and release belong on the thread that constructed the object, and that thread must run a
// message loop for on_press to be called.
class Win32HotkeyGrabber final : public HotkeyGrabber {
  public:
    Win32HotkeyGrabber() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Win32HotkeyGrabber::window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = WINDOW_CLASS;
        RegisterClassExW(&wc);  // fails harmlessly when a second grabber registers it again
        window_ = CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
        // window_proc is static and finds its object through this pointer, so the object must stay
        // at one address. Messages sent during window creation come before it is set; they go to
        // DefWindowProcW, which does not need it.
        if (window_)
            SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Win32HotkeyGrabber() override {
        release();
        if (window_)
            DestroyWindow(window_);
    }

    Grab grab(const Hotkey& key) override {
        // The old key goes first because both use HOTKEY_ID. When the new key is then refused, no
        // key remains registered.
        release();
        const UINT vk = virtual_key_of(key.key);
        if (!window_ || vk == 0)
            return Grab::Invalid;
        // Holding the key down sends one WM_HOTKEY instead of a stream of repeats.
        UINT mods = MOD_NOREPEAT;
        if (key.ctrl)
            mods |= MOD_CONTROL;
        if (key.alt)
            mods |= MOD_ALT;
        if (key.shift)
            mods |= MOD_SHIFT;
        if (key.super)
            mods |= MOD_WIN;
        // The system ignores Num Lock, Caps Lock and Scroll Lock for hot keys.
        if (!RegisterHotKey(window_, HOTKEY_ID, mods, vk))
            return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED ? Grab::Taken : Grab::Invalid;
        registered_ = true;
        return Grab::Ok;
    }

    // The flag makes a repeated call do nothing, so grab and the destructor can call this whether
    // or not a key is registered.
    void release() override {
        if (registered_)
            UnregisterHotKey(window_, HOTKEY_ID);
        registered_ = false;
    }

    void activate(WindowHandle window, std::uint64_t) override {
        // The hot key's message gave this process the right to take the foreground.
        const HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
        // SetForegroundWindow does not restore a minimised window, so that comes first. A window
        // that is not minimised skips this, since SW_RESTORE would also shrink a maximised one.
        if (IsIconic(hwnd))
            ShowWindow(hwnd, SW_RESTORE);
        SetForegroundWindow(hwnd);
        BringWindowToTop(hwnd);
    }

  private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_HOTKEY && static_cast<int>(wp) == HOTKEY_ID) {
            auto* self =
                reinterpret_cast<Win32HotkeyGrabber*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            // A WM_HOTKEY already queued when release ran still arrives here; registered_ keeps it
            // from reaching on_press.
            if (self && self->registered_ && self->on_press)
                self->on_press(GetMessageTime());
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    HWND window_ = nullptr;
    bool registered_ = false;
};

}  // namespace

}  // namespace tavrel::platform::win32

namespace tavrel::platform {

std::unique_ptr<HotkeyGrabber> make_win32_hotkey_grabber() {
    return std::make_unique<win32::Win32HotkeyGrabber>();
}

}  // namespace tavrel::platform
