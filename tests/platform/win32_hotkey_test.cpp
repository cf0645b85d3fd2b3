// The summon key's registration on Windows, run under Wine: the combination is registered, a
// second registration of it is refused as taken (ERROR_HOTKEY_ALREADY_REGISTERED), a released one
// is free again, and a press sent with SendInput arrives as WM_HOTKEY at the grabber (Wine 8
// delivers hot keys for synthetic input). Exit status 0 when every check passed.

#include <windows.h>

#include <cstdio>

#include "platform/hotkey.h"

using namespace tavrel::platform;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    if (!ok)
        ++failures;
}

void send_combination() {
    INPUT in[6]{};
    const WORD keys[3] = {VK_CONTROL, VK_MENU, VK_SPACE};
    for (int i = 0; i < 3; ++i) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wVk = keys[i];
        in[5 - i].type = INPUT_KEYBOARD;
        in[5 - i].ki.wVk = keys[i];
        in[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    SendInput(6, in, sizeof(INPUT));
}

}  // namespace

int main() {
    const Hotkey key = *parse_hotkey("Ctrl+Alt+Space");
    auto first = make_hotkey_grabber("windows");
    auto second = make_hotkey_grabber("windows");
    check(first->grab(key) == HotkeyGrabber::Grab::Ok, "Ctrl+Alt+Space registers");
    check(second->grab(key) == HotkeyGrabber::Grab::Taken,
          "a second registration of it is reported as taken");
    check(second->grab(*parse_hotkey("Ctrl+Alt+F9")) == HotkeyGrabber::Grab::Ok,
          "another combination still registers");
    second->release();

    int presses = 0;
    first->on_press = [&presses](std::uint64_t) { ++presses; };
    send_combination();
    const DWORD until = GetTickCount() + 2000;
    MSG msg;
    while (presses == 0 && GetTickCount() < until) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
    check(presses == 1, "a synthetic Ctrl+Alt+Space arrives as one WM_HOTKEY");

    first.reset();  // released at exit
    auto third = make_hotkey_grabber("windows");
    check(third->grab(key) == HotkeyGrabber::Grab::Ok, "a released combination is free again");
    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
