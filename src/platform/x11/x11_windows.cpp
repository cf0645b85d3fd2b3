#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_errors.h"

namespace tavrel::platform {

std::unique_ptr<Backend> make_x11_backend() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    return std::make_unique<x11::X11Backend>(display);
}

namespace x11 {

namespace {

std::string latin1_to_utf8(const unsigned char* s, std::size_t n) {
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

X11Backend::X11Backend(Display* display) : dpy_(display), root_(DefaultRootWindow(display)) {
    install_error_trap(dpy_);
    const char* names[] = {"_NET_SUPPORTING_WM_CHECK",
                           "_NET_SUPPORTED",
                           "_NET_ACTIVE_WINDOW",
                           "_NET_CLIENT_LIST",
                           "_NET_WM_NAME",
                           "_NET_WM_PID",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_STATE_MAXIMIZED_VERT",
                           "_NET_WM_STATE_MAXIMIZED_HORZ",
                           "WM_STATE",
                           "UTF8_STRING",
                           "_TAVREL_WINDOW"};
    Atom atoms[std::size(names)];
    XInternAtoms(dpy_, const_cast<char**>(names), std::size(names), False, atoms);
    atoms_ = Atoms{atoms[0], atoms[1], atoms[2], atoms[3],  atoms[4],  atoms[5], atoms[6],
                   atoms[7], atoms[8], atoms[9], atoms[10], atoms[11], atoms[12]};
    // The window manager announces every change of the active window on the root window, so
    // the poll can skip the server while nothing changed.
    XSelectInput(dpy_, root_, PropertyChangeMask);
    XFlush(dpy_);
}

X11Backend::~X11Backend() {
    if (probe_ != None)
        XDestroyWindow(dpy_, probe_);
    XCloseDisplay(dpy_);
    remove_error_trap(dpy_);  // only compares the pointer
}

std::vector<unsigned long> X11Backend::cardinal_list(Window w, Atom property, Atom type) {
    std::vector<unsigned long> out;
    if (w == None)
        return out;
    ErrorTrap trap(dpy_);
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int rc = XGetWindowProperty(dpy_, w, property, 0, 1 << 16, False, type, &actual_type, &format,
                                &count, &after, &data);
    if (rc == Success && !trap.failed() && actual_type == type && format == 32 && data) {
        // Xlib hands 32-bit items back as longs.
        auto* items = reinterpret_cast<unsigned long*>(data);
        out.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return out;
}

std::optional<unsigned long> X11Backend::cardinal(Window w, Atom property, Atom type) {
    auto list = cardinal_list(w, property, type);
    if (list.empty())
        return std::nullopt;
    return list.front();
}

bool X11Backend::has_property(Window w, Atom property) {
    ErrorTrap trap(dpy_);
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int rc = XGetWindowProperty(dpy_, w, property, 0, 0, False, AnyPropertyType, &actual_type,
                                &format, &count, &after, &data);
    if (data)
        XFree(data);
    return rc == Success && !trap.failed() && actual_type != None;
}

bool X11Backend::window_exists(Window w) {
    if (w == None)
        return false;
    ErrorTrap trap(dpy_);
    XWindowAttributes attrs;
    Status ok = XGetWindowAttributes(dpy_, w, &attrs);
    return ok != 0 && !trap.failed();
}

Window X11Backend::ewmh_check_window() {
    auto check = cardinal(root_, atoms_.net_supporting_wm_check, XA_WINDOW);
    if (!check || *check == None)
        return None;
    // A stale property from a window manager that has gone points nowhere.
    auto self = cardinal(*check, atoms_.net_supporting_wm_check, XA_WINDOW);
    return (self && *self == *check) ? *check : None;
}

bool X11Backend::wm_supports(Atom hint) {
    if (ewmh_check_window() == None)
        return false;
    auto supported = cardinal_list(root_, atoms_.net_supported, XA_ATOM);
    return std::find(supported.begin(), supported.end(), hint) != supported.end();
}

Window X11Backend::parent_of(Window w) {
    ErrorTrap trap(dpy_);
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int n = 0;
    Status ok = XQueryTree(dpy_, w, &root, &parent, &children, &n);
    if (children)
        XFree(children);
    return (ok && !trap.failed()) ? parent : None;
}

std::vector<Window> X11Backend::children_of(Window w) {
    ErrorTrap trap(dpy_);
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int n = 0;
    Status ok = XQueryTree(dpy_, w, &root, &parent, &children, &n);
    std::vector<Window> out;
    if (ok && !trap.failed() && children)
        out.assign(children, children + n);
    if (children)
        XFree(children);
    return out;
}

Window X11Backend::client_of(Window w) {
    if (w == None || w == root_)
        return None;
    // Up from the focus: the first window with WM_STATE is the client.
    Window top = None;
    for (Window cur = w; cur != None && cur != root_; cur = parent_of(cur)) {
        if (has_property(cur, atoms_.wm_state))
            return cur;
        top = cur;
    }
    if (top == None)
        return None;
    // The focus sits on a window manager frame: the client is below it.
    std::vector<Window> level{top};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window parent : level) {
            for (Window child : children_of(parent)) {
                if (has_property(child, atoms_.wm_state))
                    return child;
                next.push_back(child);
            }
        }
        level.swap(next);
    }
    // Without a window manager nobody sets WM_STATE: the top-level window is the client.
    return top;
}

WindowHandle X11Backend::foreground_window() {
    WindowHandle result = look_at_foreground();
    // Replies read on the way may have queued new notices inside Xlib, where the connection's
    // descriptor no longer shows them: look again until nothing waits.
    for (int round = 0; round < 4 && XQLength(dpy_) > 0; ++round)
        result = look_at_foreground();
    return result;
}

int X11Backend::foreground_change_fd() {
    // Without a window manager the focus moves without any notice on the root window.
    return memo_.ewmh ? ConnectionNumber(dpy_) : -1;
}

WindowHandle X11Backend::look_at_foreground() {
    bool changed = false;
    while (XPending(dpy_) > 0) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type == PropertyNotify && (ev.xproperty.atom == atoms_.net_active_window ||
                                          ev.xproperty.atom == atoms_.net_supporting_wm_check))
            changed = true;
    }
    const auto age = std::chrono::steady_clock::now() - memo_.checked;
    if (memo_.ewmh && !changed && age < std::chrono::seconds(1))
        return memo_.result;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    // The window manager announces every change of the active window, so while none came and
    // the focus stayed put one look at the focus is enough; the full check, which also notices
    // a window manager that has gone, runs every few seconds. An idle program stays idle.
    if (memo_.ewmh && !changed && focus == memo_.focus && age < FULL_CHECK_INTERVAL)
        return memo_.result;
    const auto now = std::chrono::steady_clock::now();
    const bool fresh = now - memo_.checked < std::chrono::seconds(1);
    // Whether a window manager runs changes rarely: look again once a second.
    const bool ewmh = fresh ? memo_.ewmh : ewmh_check_window() != None;
    std::optional<unsigned long> active;
    if (ewmh)
        active = cardinal(root_, atoms_.net_active_window, XA_WINDOW);
    if (fresh && focus == memo_.focus && ewmh == memo_.ewmh && active.value_or(0) == memo_.active)
        return memo_.result;
    WindowHandle result = evaluate_foreground(focus, ewmh, active);
    memo_ = {focus, active.value_or(0), ewmh, result, now};
    return result;
}

WindowHandle X11Backend::evaluate_foreground(Window focus, bool ewmh,
                                             std::optional<unsigned long> active) {
    const bool has_focus = focus != None && focus != PointerRoot;
    if (ewmh) {
        // The window manager updates _NET_ACTIVE_WINDOW a moment after the focus moves, and
        // window ids are reused: the focus decides when the two disagree.
        const bool live = active && *active != None && window_exists(*active);
        if (live && (!has_focus || focus_inside(*active)))
            return *active;
        if (has_focus) {
            Window client = client_of(focus);
            if (client != None && has_property(client, atoms_.wm_state))
                return client;
        }
        return live ? *active : 0;
    }
    return has_focus ? client_of(focus) : 0;
}

std::optional<std::string> X11Backend::window_title(WindowHandle window) {
    Window w = static_cast<Window>(window);
    if (!window_exists(w))
        return std::nullopt;
    {
        ErrorTrap trap(dpy_);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        int rc = XGetWindowProperty(dpy_, w, atoms_.net_wm_name, 0, 1 << 16, False,
                                    atoms_.utf8_string, &type, &format, &count, &after, &data);
        if (rc == Success && !trap.failed() && type == atoms_.utf8_string && format == 8 && data) {
            std::string title(reinterpret_cast<char*>(data), count);
            XFree(data);
            return title;
        }
        if (data)
            XFree(data);
    }
    ErrorTrap trap(dpy_);
    XTextProperty prop{};
    if (!XGetWMName(dpy_, w, &prop) || trap.failed() || prop.value == nullptr) {
        if (prop.value)
            XFree(prop.value);
        // The window exists but has no name.
        return trap.failed() ? std::nullopt : std::optional<std::string>(std::string());
    }
    std::optional<std::string> title;
    if (prop.encoding == XA_STRING) {
        title = latin1_to_utf8(prop.value, prop.nitems);
    } else if (prop.encoding == atoms_.utf8_string) {
        title = std::string(reinterpret_cast<char*>(prop.value), prop.nitems);
    } else {
        char** list = nullptr;
        int n = 0;
        if (Xutf8TextPropertyToTextList(dpy_, &prop, &list, &n) >= Success && list) {
            std::string joined;
            for (int i = 0; i < n; ++i)
                joined += list[i];
            title = joined;
            XFreeStringList(list);
        }
    }
    XFree(prop.value);
    return title;
}

std::vector<std::string> X11Backend::window_classes(WindowHandle window) {
    std::vector<std::string> out;
    Window w = static_cast<Window>(window);
    if (w == None)
        return out;
    ErrorTrap trap(dpy_);
    XClassHint hint{};
    const Status ok = XGetClassHint(dpy_, w, &hint);
    if (ok && !trap.failed()) {
        for (const char* part : {hint.res_name, hint.res_class}) {
            if (part && *part)
                out.emplace_back(part);
        }
    }
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return out;
}

bool X11Backend::is_own_window(WindowHandle window) {
    if (window == 0)
        return false;
    if (std::find(own_windows_.begin(), own_windows_.end(), window) != own_windows_.end()) {
        return true;
    }
    auto pid = cardinal(static_cast<Window>(window), atoms_.net_wm_pid, XA_CARDINAL);
    return pid && *pid == static_cast<unsigned long>(getpid());
}

void X11Backend::mark_program_window(WindowHandle window) {
    if (window == 0)
        return;
    ErrorTrap trap(dpy_);
    const long pid = static_cast<long>(getpid());
    XChangeProperty(dpy_, static_cast<Window>(window), atoms_.program_window, XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XFlush(dpy_);
}

bool X11Backend::is_program_copy_window(WindowHandle window) {
    const Window w = static_cast<Window>(window);
    if (w == None)
        return false;
    if (has_property(w, atoms_.program_window))
        return true;
    const auto classes = window_classes(window);
    return std::find(classes.begin(), classes.end(), PROGRAM_WINDOW_CLASS) != classes.end();
}

void X11Backend::set_own_windows(std::vector<WindowHandle> windows) {
    own_windows_ = std::move(windows);
}

WindowHandle X11Backend::find_window_by_title(const std::string& title) {
    auto matches = [&](Window w) {
        auto t = window_title(w);
        return t && *t == title;
    };
    if (ewmh_check_window() != None) {
        for (unsigned long w : cardinal_list(root_, atoms_.net_client_list, XA_WINDOW)) {
            if (matches(w))
                return w;
        }
    }
    // Windows no window manager lists: unmapped ones, or all of them when none runs.
    for (Window top : children_of(root_)) {
        Window client = client_of(top);
        if (client != None && matches(client))
            return client;
        if (client != top && matches(top))
            return top;
    }
    return 0;
}

bool X11Backend::focus_inside(Window target) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    for (Window cur = focus; cur != None && cur != PointerRoot; cur = parent_of(cur)) {
        if (cur == target)
            return true;
        if (cur == root_)
            break;
    }
    return false;
}

void X11Backend::send_root_message(Window w, Atom type, long l0, long l1, long l2, long l3) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

void X11Backend::request_focus(Window w, bool use_ewmh) {
    ErrorTrap trap(dpy_);
    if (use_ewmh) {
        // Source 2: a pager acting for the user, which window managers obey without
        // focus-stealing checks.
        send_root_message(w, atoms_.net_active_window, 2, CurrentTime, 0, 0);
    } else {
        XMapRaised(dpy_, w);
        XRaiseWindow(dpy_, w);
        XSetInputFocus(dpy_, w, RevertToParent, CurrentTime);
    }
    XSync(dpy_, False);
}

bool X11Backend::restore_and_focus(WindowHandle window) {
    Window w = static_cast<Window>(window);
    if (!window_exists(w))
        return false;
    const bool ewmh = wm_supports(atoms_.net_active_window);
    {
        ErrorTrap trap(dpy_);
        // A minimised window comes back by being mapped (ICCCM); maximised and hidden states
        // are removed so the window returns to its normal size, as a restore does.
        auto wm_state = cardinal(w, atoms_.wm_state, atoms_.wm_state);
        if (wm_state && *wm_state == IconicState)
            XMapWindow(dpy_, w);
        if (ewmh_check_window() != None) {
            auto states = cardinal_list(w, atoms_.net_wm_state, XA_ATOM);
            auto has = [&](Atom a) {
                return std::find(states.begin(), states.end(), a) != states.end();
            };
            if (has(atoms_.net_wm_state_hidden)) {
                send_root_message(w, atoms_.net_wm_state, 0, atoms_.net_wm_state_hidden, 0, 2);
            }
            if (has(atoms_.net_wm_state_maximized_vert) ||
                has(atoms_.net_wm_state_maximized_horz)) {
                send_root_message(w, atoms_.net_wm_state, 0, atoms_.net_wm_state_maximized_vert,
                                  atoms_.net_wm_state_maximized_horz, 2);
            }
        }
        XSync(dpy_, False);
    }
    // A busy window manager ignores early requests: ask again every 100 ms until the focus is
    // really inside the target, for up to two seconds.
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(2000);
    // The focus moves before the window manager announces it: the next look must not trust the
    // remembered answer.
    memo_ = {};
    while (true) {
        request_focus(w, ewmh);
        const auto retry_at = std::min(clock::now() + std::chrono::milliseconds(100), deadline);
        while (clock::now() < retry_at) {
            if (focus_inside(w))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (clock::now() >= deadline)
            return focus_inside(w);
    }
}

}  // namespace x11
}  // namespace tavrel::platform
