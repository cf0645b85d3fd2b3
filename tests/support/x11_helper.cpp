// Windows of another X client for the typing tests, in plain Xlib. Usage:
//   x11_helper window <instance> <class> <title> [mark]
//       a managed top-level window with that WM_CLASS and title and this process's
//       _NET_WM_PID; "mark" also sets the window property this program puts on its own windows
//   x11_helper embed <parent window id> <instance> <class>
//       a child window inside another program's window (as `xterm -into` makes one), in its
//       top-left quarter, with its own WM_CLASS and _NET_WM_PID
//   x11_helper grabkey <keysym>
//       another program's passive grab of Ctrl+Alt+<keysym> on the root window (without the
//       lock keys' variants); prints "grabbed" and holds it until its input ends
//   x11_helper grab <delay ms>
//       after the delay, maps an override-redirect pop-up and grabs the keyboard on it without
//       touching the input focus, as menus and launchers do; prints "grabbed"
// Prints "window <id>" and then "ready" once its window is mapped. Counts the key presses its
// window receives; the command "count" on standard input answers "keys <n>"; "quit" or the end
// of the input ends it.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void set_class_and_pid(Display* d, Window w, const char* instance, const char* cls) {
    std::string i(instance), c(cls);
    XClassHint hint{i.data(), c.data()};
    XSetClassHint(d, w, &hint);
    const long pid = getpid();
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

void wait_mapped(Display* d, Window w) {
    for (XEvent ev; XWindowEvent(d, w, StructureNotifyMask, &ev), ev.type != MapNotify;) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: x11_helper window|embed|grab|grabkey ...\n", stderr);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    const std::string mode = argv[1];
    const Window root = DefaultRootWindow(d);
    Window w = None;
    bool grab = false;
    int grab_delay_ms = 0;
    if (mode == "window" && argc >= 5) {
        w = XCreateSimpleWindow(d, root, 100, 100, 400, 300, 0, 0, 0xFFFFFF);
        set_class_and_pid(d, w, argv[2], argv[3]);
        XStoreName(d, w, argv[4]);
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(d, w, &hints);
        if (argc >= 6 && std::strcmp(argv[5], "mark") == 0) {
            const long pid = getpid();
            XChangeProperty(d, w, XInternAtom(d, "_TAVREL_WINDOW", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        }
    } else if (mode == "embed" && argc >= 5) {
        const Window parent = std::strtoul(argv[2], nullptr, 0);
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(d, parent, &attrs))
            return 1;
        w = XCreateSimpleWindow(d, parent, 0, 0, attrs.width / 2, attrs.height / 2, 0, 0, 0x808080);
        set_class_and_pid(d, w, argv[3], argv[4]);
    } else if (mode == "grabkey") {
        const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(argv[2]));
        XGrabKey(d, code, ControlMask | Mod1Mask, root, False, GrabModeAsync, GrabModeAsync);
        XSync(d, False);
        say("grabbed");
        char buf[64];
        while (read(STDIN_FILENO, buf, sizeof buf) > 0) {
        }
        XCloseDisplay(d);
        return 0;
    } else if (mode == "grab") {
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.background_pixel = 0xC0C0C0;
        w = XCreateWindow(d, root, 10, 10, 200, 100, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attrs);
        grab = true;
        grab_delay_ms = std::atoi(argv[2]);
    } else {
        return 2;
    }
    XSelectInput(d, w, KeyPressMask | StructureNotifyMask);
    say("window " + std::to_string(w));
    if (grab) {
        say("ready");
        usleep(static_cast<useconds_t>(grab_delay_ms) * 1000);
    }
    XMapRaised(d, w);
    wait_mapped(d, w);
    if (grab) {
        // The pop-up's grab, retried while the server is busy with another client's.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (XGrabKeyboard(d, w, False, GrabModeAsync, GrabModeAsync, CurrentTime) !=
                   GrabSuccess &&
               std::chrono::steady_clock::now() < until)
            usleep(1000);
        say("grabbed");
    } else {
        say("ready");
    }

    int keys = 0;
    std::string pending;
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (true) {
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == KeyPress)
                ++keys;
        }
        if (poll(fds, 2, -1) < 0)
            break;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[256];
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0)
                break;
            pending.append(buf, static_cast<std::size_t>(n));
            bool quit = false;
            for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                const std::string command = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (command == "count") {
                    // Everything sent before the question has arrived once the server answers.
                    XSync(d, False);
                    while (XPending(d)) {
                        XEvent ev;
                        XNextEvent(d, &ev);
                        if (ev.type == KeyPress)
                            ++keys;
                    }
                    say("keys " + std::to_string(keys));
                } else if (command == "quit") {
                    quit = true;
                }
            }
            if (quit)
                break;
        }
    }
    XCloseDisplay(d);
    return 0;
}
