// Time from the summon key's press to the palette being on the screen: the key comes as real key
// events through XTest; the palette counts as shown when its window is mapped (MapNotify) and
// viewable (its first Expose). Prints each run and the median.
// Usage: palette_latency <palette window id> <runs>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void key(Display* d, KeySym sym, bool down) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? True : False, CurrentTime);
}

// Waits for an event of type on window, up to 2 s.
bool wait_for(Display* d, Window w, int type) {
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < until) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == type && e.xany.window == w)
                return true;
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 5);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: palette_latency <palette window id> [runs]\n", stderr);
        return 2;
    }
    const Window palette = std::strtoul(argv[1], nullptr, 0);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    XSelectInput(d, palette, StructureNotifyMask | ExposureMask);
    std::vector<double> mapped_ms, drawn_ms;
    for (int i = 0; i < runs; ++i) {
        XSync(d, False);
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        const auto t0 = Clock::now();
        key(d, XK_Control_L, true);
        key(d, XK_Alt_L, true);
        key(d, XK_space, true);
        XFlush(d);
        if (!wait_for(d, palette, MapNotify)) {
            std::fprintf(stderr, "run %d: the palette was not mapped\n", i + 1);
            return 1;
        }
        const auto t1 = Clock::now();
        const bool drawn = wait_for(d, palette, Expose);
        const auto t2 = Clock::now();
        key(d, XK_space, false);
        key(d, XK_Alt_L, false);
        key(d, XK_Control_L, false);
        const double m = std::chrono::duration<double, std::milli>(t1 - t0).count();
        const double v = std::chrono::duration<double, std::milli>(t2 - t0).count();
        mapped_ms.push_back(m);
        drawn_ms.push_back(v);
        std::printf("run %d: mapped %.1f ms, viewable %s%.1f ms\n", i + 1, m,
                    drawn ? "" : "(no Expose) ", v);
        // Escape closes it once it has the focus; wait until it is gone before the next press.
        XFlush(d);
        poll(nullptr, 0, 300);
        key(d, XK_Escape, true);
        key(d, XK_Escape, false);
        XFlush(d);
        if (!wait_for(d, palette, UnmapNotify)) {
            std::fprintf(stderr, "run %d: Escape did not close the palette\n", i + 1);
            return 1;
        }
        // Let the focus settle back before the next press.
        poll(nullptr, 0, 200);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    std::printf("palette, median of %d: mapped %.1f ms, viewable %.1f ms (goal: 50 ms)\n", runs,
                median(mapped_ms), median(drawn_ms));
    XCloseDisplay(d);
    return 0;
}
