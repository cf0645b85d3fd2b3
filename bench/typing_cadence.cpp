// Typing cadence of the X11 backend: types texts at a 5 ms interval into a window of its own and
// measures the gaps between the key presses the X server delivered (server time stamps, 1 ms
// resolution). Prints the median over repeated runs of the mean and of the worst gap, and how
// long a run waits for a held Ctrl before it refuses to type.
// Run under an X server without other load, e.g. bench/run_typing_cadence.sh.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace tavrel::platform {
// Called directly by main, so the figures are for the X11 backend whatever the session would
// otherwise choose. This declaration has to match the definition it links to.
std::unique_ptr<Backend> make_x11_backend();
}

using namespace tavrel::platform;

namespace {

// Mean and worst stay 0 when fewer than two presses arrived, while presses still tells how many
// did.
struct Gaps {
    double mean_ms;
    double worst_ms;
    std::size_t presses;
};

// Types the text once and works out the gaps from the KeyPress events queued on dpy, so the window
// must be mapped and must have selected KeyPressMask through this same connection.
Gaps measure(Backend& backend, Display* dpy, Window window, const std::u32string& text) {
    backend.restore_and_focus(window);
    XSync(dpy, True);  // drop what came before
    backend.type_text(window, text, std::chrono::milliseconds(5));
    // Leaves time for the last presses to be delivered. The XSync after it passes False to keep
    // the queue; True would throw away the very events to be measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    XSync(dpy, False);
    const KeyCode shift_l = XKeysymToKeycode(dpy, XK_Shift_L);
    const KeyCode shift_r = XKeysymToKeycode(dpy, XK_Shift_R);
    std::vector<Time> times;
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        // Shift presses are left out: one that comes before a capital letter would split a single
        // gap between characters into two shorter ones.
        if (ev.type == KeyPress && ev.xkey.keycode != shift_l && ev.xkey.keycode != shift_r) {
            times.push_back(ev.xkey.time);
        }
    }
    Gaps g{0, 0, times.size()};
    if (times.size() < 2)
        return g;
    double sum = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double gap = static_cast<double>(times[i] - times[i - 1]);
        sum += gap;
        g.worst_ms = std::max(g.worst_ms, gap);
    }
    // There is one gap fewer than there are presses: times 0, 5 and 12 give gaps of 5 and 7 ms, so
    // the mean is 6 and the worst 7.
    g.mean_ms = sum / static_cast<double>(times.size() - 1);
    return g;
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values (1, 2, 3, 4 gives 3), and an empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Expects well-formed UTF-8, as the literals in main are: the lead byte alone decides how many
// bytes are read, with no check of the bytes that follow.
std::u32string utf32(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // Keeps the payload bits of the lead byte; the loop then adds six bits per following byte.
        // For é, bytes C3 A9: C3 gives 3, and 3 << 6 with 29 (hex) added gives E9.
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += c;
        i += static_cast<std::size_t>(len);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, so at least one run is made.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    auto backend = make_x11_backend();
    Display* dpy = XOpenDisplay(nullptr);
    if (!backend || !dpy) {
        std::fprintf(stderr, "typing_cadence: no X display\n");
        return 1;
    }
    backend->set_fail_safe(false);
    Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 100, 100, 400, 200, 0, 0, 0);
    XStoreName(dpy, window, "typing cadence");
    // Events are selected before the window is mapped; otherwise MapNotify could be missed and the
    // loop below would wait for ever.
    XSelectInput(dpy, window, KeyPressMask | StructureNotifyMask);
    XMapRaised(dpy, window);
    // Blocks until the window is mapped, dropping other events, because X gives the input focus
    // only to a viewable window.
    for (XEvent ev; XNextEvent(dpy, &ev), ev.type != MapNotify;) {
    }

    const struct {
        const char* name;
        std::u32string text;
    } texts[] = {
        {"on the US keymap",
         utf32(std::string(
             "The Quick Brown Fox Jumps Over The Lazy Dog, 0123456789; (a+b)*c = d! \"quoted\" "
             "text_with_underscores and MIXED case letters {braces} [brackets] <angles> "
             "~tilde~ @at #hash $dollar %percent ^caret &amp| end."))},
        {"100 characters, 71 off the keymap",
         utf32("Ελληνικά λέξεις, Кириллица и 日本語の文字と中文字符 😀🎉🚀🎫 àéîõüçñ ÅØß “quotes” — "
               "€42 ½ ∑√∞ ✓ ąęłńśźż Ωμέγα ŷ ok!")},
    };
    std::printf("target interval: 5 ms; %d runs each; medians over runs\n", runs);
    for (const auto& t : texts) {
        std::vector<double> means, worsts;
        std::size_t presses = 0;
        for (int r = 0; r < runs; ++r) {
            const Gaps g = measure(*backend, dpy, window, t.text);
            means.push_back(g.mean_ms);
            worsts.push_back(g.worst_ms);
            // Holds the count of the last run only, unlike the gaps, which are medians over the
            // runs.
            presses = g.presses;
        }
        std::printf("%-36s presses %3zu  mean gap %5.2f ms  worst gap %5.1f ms\n", t.name, presses,
                    median(means), median(worsts));
    }

    // Ctrl held throughout: the run waits for it to be let go, then refuses.
    const KeyCode ctrl = XKeysymToKeycode(dpy, XK_Control_L);
    std::vector<double> waits;
    for (int r = 0; r < runs; ++r) {
        backend->restore_and_focus(window);
        XTestFakeKeyEvent(dpy, ctrl, True, CurrentTime);
        // The fake press is still buffered in this connection; the round trip makes sure the
        // server has Ctrl down before the clock starts and the backend looks.
        XSync(dpy, False);
        const auto t0 = std::chrono::steady_clock::now();
        bool refused = false;
        try {
            backend->type_text(window, U"abc", std::chrono::milliseconds(5));
        } catch (const ModifiersHeldError&) {
            refused = true;
        }
        const auto t1 = std::chrono::steady_clock::now();
        // Let go whether or not the run refused, or Ctrl would stay down on the server for the
        // next run.
        XTestFakeKeyEvent(dpy, ctrl, False, CurrentTime);
        XSync(dpy, False);
        // A run that typed in spite of Ctrl adds no wait, so the size of waits is also the number
        // of refusals printed below.
        if (refused)
            waits.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::printf("%-36s refused %d of %d  median wait %6.0f ms\n", "Ctrl held throughout",
                static_cast<int>(waits.size()), runs, median(waits));
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
    return 0;
}
