#pragma once
// Asks the window manager to bring a window to the front, as a pager or the user would
// (source 2: honoured without a time stamp check). Include after Qt's headers.

#include <X11/Xlib.h>

namespace tavrel::testing {

inline void request_activation(Display* display, Window window) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(display);
}

}  // namespace tavrel::testing
