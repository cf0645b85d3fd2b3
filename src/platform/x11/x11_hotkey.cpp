// The summon key on X11: a passive grab of the combination on the root window, on a connection of
// its own, in every state of Num Lock, Caps Lock and Scroll Lock (X matches the modifier state
// exactly, so a grab without them stops working the moment one of the locks is on).

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <strings.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/hotkey.h"
#include "platform/x11/x11_errors.h"

namespace tavrel::platform::x11 {

namespace {

// Names match the table in any case, then a single character stands for itself, then F with a
// number is counted from F1. NoSymbol means nothing matched, and grab() turns that into Invalid.
KeySym keysym_of(const std::string& name) {
    static const std::map<std::string, KeySym> named = {
        {"Space", XK_space},
        {"Return", XK_Return},
        {"Enter", XK_Return},
        {"Tab", XK_Tab},
        {"Backspace", XK_BackSpace},
        {"Insert", XK_Insert},
        {"Delete", XK_Delete},
        {"Home", XK_Home},
        {"End", XK_End},
        {"PgUp", XK_Prior},
        {"PgDown", XK_Next},
        {"Left", XK_Left},
        {"Right", XK_Right},
        {"Up", XK_Up},
        {"Down", XK_Down},
        {"Pause", XK_Pause},
        {"Print", XK_Print},
        {"Esc", XK_Escape},
        {"Escape", XK_Escape},
        {"Minus", XK_minus},
        {"Equal", XK_equal},
        {"Comma", XK_comma},
        {"Period", XK_period},
        {"Slash", XK_slash},
        {";", XK_semicolon},
        {"'", XK_apostrophe},
        {"`", XK_grave},
        {"[", XK_bracketleft},
        {"]", XK_bracketright},
        {"\\", XK_backslash},
        {",", XK_comma},
        {".", XK_period},
        {"/", XK_slash},
        {"-", XK_minus},
        {"=", XK_equal},
    };
    for (const auto& [n, sym] : named)
        if (strcasecmp(n.c_str(), name.c_str()) == 0)
            return sym;
    if (name.size() == 1) {
        // Lowercased so that "K" and "k" give the same keysym. The cast to unsigned char matters
        // because tolower is undefined for negative values.
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        return XStringToKeysym(std::string(1, c).c_str());
    }
    // The function keysyms are consecutive, so "F5" gives XK_F1 + 4. A lone "F" never gets here,
    // as the single character case has already taken it.
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f'))
        return XK_F1 + static_cast<KeySym>(std::stoi(name.substr(1)) - 1);
    return NoSymbol;
}

// The modifier bit that carries keysym (Num Lock and Scroll Lock sit on Mod2…Mod5 as the
// keyboard's map says); 0 when no modifier carries it.
unsigned int modifier_of(Display* dpy, KeySym sym) {
    // Unused slots of the modifier map hold 0, so looking for code 0 would match an empty slot and
    // report a wrong modifier.
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    if (code == 0)
        return 0;
    XModifierKeymap* map = XGetModifierMapping(dpy);
    if (!map)
        return 0;
    unsigned int mask = 0;
    // The map has eight rows of max_keypermod keycodes, and row m belongs to bit m. A key found in
    // row 4 gives 1 << 4 = 16, which is Mod2Mask. The break leaves only the inner loop; !mask ends
    // the outer one.
    for (int m = 0; m < 8 && !mask; ++m)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[m * map->max_keypermod + k] == code) {
                mask = 1u << m;
                break;
            }
    XFreeModifiermap(map);
    return mask;
}

// Owns its display connection and holds at most one combination at a time; a nonzero code_ means
// that a grab is in force.
class X11HotkeyGrabber final : public HotkeyGrabber {
  public:
    explicit X11HotkeyGrabber(Display* dpy) : dpy_(dpy), root_(DefaultRootWindow(dpy)) {
        install_error_trap(dpy_);
        // Without detectable auto-repeat a held key would open and close the palette.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(dpy_, True, &supported);
    }
    ~X11HotkeyGrabber() override {
        // Releasing sends requests and waits for the answers, so it needs the error trap still
        // installed and the connection still open.
        release();
        remove_error_trap(dpy_);
        XCloseDisplay(dpy_);
    }

    Grab grab(const Hotkey& key) override {
        // The old combination goes first, so after Invalid or Taken no hotkey is in force.
        release();
        const KeySym sym = keysym_of(key.key);
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy_, sym);
        if (code == 0)
            return Grab::Invalid;
        unsigned int mods = 0;
        if (key.ctrl)
            mods |= ControlMask;
        if (key.shift)
            mods |= ShiftMask;
        if (key.alt)
            mods |= modifier_of(dpy_, XK_Alt_L) ? modifier_of(dpy_, XK_Alt_L) : Mod1Mask;
        if (key.super)
            mods |= modifier_of(dpy_, XK_Super_L) ? modifier_of(dpy_, XK_Super_L) : Mod4Mask;
        const unsigned int locks[] = {LockMask, modifier_of(dpy_, XK_Num_Lock),
                                      modifier_of(dpy_, XK_Scroll_Lock)};
        // Each usable lock doubles the list: with Caps Lock on 2, Num Lock on 16 and no Scroll
        // Lock it grows from {0} to {0, 2} to {0, 2, 16, 18}.
        std::vector<unsigned int> variants{0};
        for (unsigned int lock : locks) {
            if (!lock || (mods & lock))
                continue;
            const std::size_t n = variants.size();
            for (std::size_t i = 0; i < n; ++i)
                variants.push_back(variants[i] | lock);
        }
        ErrorTrap trap(dpy_);
        for (unsigned int extra : variants)
            XGrabKey(dpy_, code, mods | extra, root_, False, GrabModeAsync, GrabModeAsync);
        // BadAccess: another client grabbed one of them first.
        if (trap.failed()) {
            // The server may have granted some variants and refused others, so all are given back
            // rather than leaving the key working only in some lock states.
            for (unsigned int extra : variants)
                XUngrabKey(dpy_, code, mods | extra, root_);
            XSync(dpy_, False);
            return Grab::Taken;
        }
        // Recorded only once every variant is granted, since release() relies on these fields to
        // undo exactly this grab.
        code_ = code;
        mods_ = mods;
        variants_ = std::move(variants);
        return Grab::Ok;
    }

    void release() override {
        if (!code_)
            return;
        ErrorTrap trap(dpy_);
        for (unsigned int extra : variants_)
            XUngrabKey(dpy_, code_, mods_ | extra, root_);
        trap.failed();  // waits until the server has let go
        code_ = 0;
        variants_.clear();
    }

    int event_fd() override { return ConnectionNumber(dpy_); }

    void dispatch() override {
        // Drains everything, because events already read into Xlib's queue no longer make the
        // descriptor readable. XNextEvent cannot block here, as XPending has just reported an
        // event.
        while (XPending(dpy_) > 0) {
            XEvent event;
            XNextEvent(dpy_, &event);
            // A press still queued after release() is dropped, because code_ is 0 by then.
            if (event.type == KeyPress && code_ && event.xkey.keycode == code_ && on_press)
                on_press(event.xkey.time);
        }
    }

    void activate(WindowHandle window, std::uint64_t press_time) override {
        const Window w = static_cast<Window>(window);
        const Atom active = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = active;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // as a pager would: the user asked for this window
        e.xclient.data.l[1] = static_cast<long>(press_time);
        e.xclient.data.l[2] = 0;
        ErrorTrap trap(dpy_);
        XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XRaiseWindow(dpy_, w);
        // Sends the queued requests and waits for them. The result is ignored: the window may be
        // gone already, and the error is swallowed.
        trap.failed();
    }

  private:
    Display* dpy_;
    Window root_;
    KeyCode code_ = 0;
    unsigned int mods_ = 0;
    std::vector<unsigned int> variants_;
};

}  // namespace

}  // namespace tavrel::platform::x11

namespace tavrel::platform {

// Null when no X server can be reached; otherwise the grabber takes over the connection and closes
// it when destroyed.
std::unique_ptr<HotkeyGrabber> make_x11_hotkey_grabber() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return nullptr;
    return std::make_unique<x11::X11HotkeyGrabber>(dpy);
}

}  // namespace tavrel::platform
