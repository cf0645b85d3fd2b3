/*
 * Records X errors per display, so that a caller can ask whether its own requests failed.
 * install_error_trap must come first for a display; an ErrorTrap then marks where a group of
 * requests begins, and failed() tells whether one of them caused an error. The handler and the
 * list are shared by the whole process.
 */
#include "platform/x11/x11_errors.h"

#include <algorithm>
#include <vector>

namespace tavrel::platform::x11 {

namespace {

struct Trapped {
    Display* display;
    unsigned long last_error_serial;
    bool any_error;
};

// Only touched from the thread that uses the backends.
std::vector<Trapped>& trapped() {
    static std::vector<Trapped> list;
    return list;
}
XErrorHandler previous_handler = nullptr;

int on_error(Display* display, XErrorEvent* error) {
    for (auto& t : trapped()) {
        if (t.display == display) {
            t.last_error_serial = error->serial;
            t.any_error = true;
            return 0;
        }
    }
    // Errors of displays not in the list go to the handler that was there before.
    return previous_handler ? previous_handler(display, error) : 0;
}

Trapped* find(Display* display) {
    auto& list = trapped();
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Trapped& t) { return t.display == display; });
    return it == list.end() ? nullptr : &*it;
}

}  // namespace

void install_error_trap(Display* display) {
    // Xlib has one handler per process: the first display installs ours and the last one removed
    // restores the old.
    if (trapped().empty())
        previous_handler = XSetErrorHandler(on_error);
    trapped().push_back({display, 0, false});
}

void remove_error_trap(Display* display) {
    auto& list = trapped();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Trapped& t) { return t.display == display; }),
               list.end());
    if (list.empty()) {
        XSetErrorHandler(previous_handler);
        previous_handler = nullptr;
    }
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), first_serial_(NextRequest(display)) {}

bool ErrorTrap::failed() {
    // Errors arrive asynchronously; the round trip brings in those still pending.
    XSync(display_, False);
    Trapped* t = find(display_);
    // With first_serial_ 120, an error of request 118 is ignored and one of 121 counts.
    return t && t->any_error && t->last_error_serial >= first_serial_;
}

}  // namespace tavrel::platform::x11
