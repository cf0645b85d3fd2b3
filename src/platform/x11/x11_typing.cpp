// Typing through XTest. Characters on the keyboard map are typed with their own key (with Shift
// for the second level); every other character borrows a spare keycode (one with no keysyms),
// which is mapped to it for the run and given back at the end.
//
// Every change of the keyboard map is broadcast to all X clients, and each of them reloads its
// keymap (a window manager may take tens of milliseconds for it), so spares are remapped in
// batches: one XKB request maps the next distinct characters of the text all at once.

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_errors.h"

namespace tavrel::platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// A keycode is never remapped within this time of its last press: the target translates a key
// with the map it holds when it reads the event, not when the key was sent.
constexpr auto REMAP_GUARD = std::chrono::milliseconds(100);
// How long typing waits for the user to let go of Alt, Ctrl, Shift or Super.
constexpr auto MODIFIER_WAIT = std::chrono::milliseconds(2000);
// How close to a corner of the screen the pointer must be to fire the fail-safe.
constexpr int CORNER_MARGIN = 2;

// The keysym to type for a code point; NoSymbol for characters that are skipped.
KeySym keysym_for(char32_t c) {
    if (c == U'\n' || c == U'\r')
        return XK_Return;
    if (c == U'\t')
        return XK_Tab;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return NoSymbol;  // other control characters
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c <= 0xFF)
        return c;          // Latin-1 keysyms equal their code points
    return 0x1000000 + c;  // the Unicode keysym range
}

// Holds the server for a few requests: other clients (the window manager included) wait.
class ServerGrab {
  public:
    explicit ServerGrab(Display* dpy) : dpy_(dpy) { XGrabServer(dpy_); }
    // Sent, not waited for: the server handles the keys and the release in order, and the look
    // at the pointer before the next key is a round trip anyway.
    ~ServerGrab() {
        XUngrabServer(dpy_);
        XFlush(dpy_);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

  private:
    Display* dpy_;
};

}  // namespace

// One typing run: the keyboard map as it was at the start, the keycodes borrowed so far and
// the cleanup that every run owes the display, however it ends.
class Typist {
  public:
    Typist(Display* dpy, const std::vector<KeySym>& keys) : dpy_(dpy), keys_(keys) {
        XDisplayKeycodes(dpy_, &min_code_, &max_code_);
        KeySym* syms = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(min_code_),
                                           max_code_ - min_code_ + 1, &per_code_);
        if (syms) {
            map_.assign(syms, syms + (max_code_ - min_code_ + 1) * per_code_);
            XFree(syms);
        }
        for (int code = min_code_; code <= max_code_; ++code) {
            const KeySym* s = syms_of(code);
            if (std::all_of(s, s + per_code_, [](KeySym k) { return k == NoSymbol; })) {
                spares_.push_back({static_cast<KeyCode>(code), NoSymbol, {}});
            }
        }
        if (!spares_.empty()) {
            xkb_ = XkbGetMap(dpy_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
            if (xkb_ && xkb_->map && xkb_->map->key_sym_map) {
                for (Spare& s : spares_) {
                    const XkbSymMapRec& m = xkb_->map->key_sym_map[s.code];
                    s.group_info = m.group_info;
                    s.width = m.width;
                }
            } else if (xkb_) {
                XkbFreeKeyboard(xkb_, 0, True);
                xkb_ = nullptr;
            }
        }
        shift_code_ = XKeysymToKeycode(dpy_, XK_Shift_L);
        if (shift_code_ == 0)
            shift_code_ = XKeysymToKeycode(dpy_, XK_Shift_R);

        XkbStateRec state{};
        if (XkbGetState(dpy_, XkbUseCoreKbd, &state) == Success) {
            group_ = state.group;
            caps_locked_ = (state.locked_mods & LockMask) != 0;
        }
    }

    ~Typist() {
        // Caps Lock back on as a lock state, never as a key: after a stop the focus is in
        // another window, which must not get a key from us.
        if (caps_off_)
            XkbLockModifiers(dpy_, XkbUseCoreKbd, LockMask, LockMask);
        restore_remaps();
        XSync(dpy_, False);
        if (xkb_)
            XkbFreeKeyboard(xkb_, 0, True);
    }

    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;

    enum class Modifiers { Released, Held, Locked };

    // Held: a modifier is still held after the wait. Locked: one other than Caps Lock and Num
    // Lock is latched or locked (Sticky Keys), which no wait ends.
    Modifiers wait_for_modifiers_released() {
        const unsigned int num_lock = XkbKeysymToModifiers(dpy_, XK_Num_Lock);
        const unsigned int ignored = LockMask | num_lock;
        std::vector<KeyCode> modifiers;
        if (XModifierKeymap* mods = XGetModifierMapping(dpy_)) {
            for (int i = 0; i < 8 * mods->max_keypermod; ++i) {
                if (mods->modifiermap[i] != 0)
                    modifiers.push_back(mods->modifiermap[i]);
            }
            XFreeModifiermap(mods);
        }
        const auto deadline = Clock::now() + MODIFIER_WAIT;
        while (Clock::now() < deadline) {
            XkbStateRec state{};
            if (XkbGetState(dpy_, XkbUseCoreKbd, &state) != Success)
                return Modifiers::Locked;  // cannot tell: refuse
            if ((state.latched_mods | state.locked_mods) & ~ignored & 0xFF)
                return Modifiers::Locked;
            char keys[32];
            XQueryKeymap(dpy_, keys);
            bool held = std::any_of(modifiers.begin(), modifiers.end(),
                                    [&](KeyCode k) { return (keys[k / 8] >> (k % 8)) & 1; });
            if (!held)
                return Modifiers::Released;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Modifiers::Held;
    }

    // Whether the pointer, at (x, y) on the screen, is in a corner.
    bool in_corner(int x, int y) {
        if (screen_width_ == 0) {
            // Once a run: each key already costs a look at the pointer and one at the focus.
            XWindowAttributes attrs{};
            if (!XGetWindowAttributes(dpy_, DefaultRootWindow(dpy_), &attrs))
                return false;
            screen_width_ = attrs.width;
            screen_height_ = attrs.height;
        }
        const bool at_x = x <= CORNER_MARGIN || x >= screen_width_ - 1 - CORNER_MARGIN;
        const bool at_y = y <= CORNER_MARGIN || y >= screen_height_ - 1 - CORNER_MARGIN;
        return at_x && at_y;
    }

    // Types keys[i] if `check()` says the key reaches the target (the focus is still where it
    // belongs, nobody else holds the keyboard); what it found (and nothing sent) when not. The
    // server is grabbed from the check until the key has been sent, so no other client can move
    // the focus or take the keyboard in between: the key reaches the window that was checked,
    // or no key is sent at all.
    template <typename Check, typename Result = std::invoke_result_t<Check>>
    Result type_if_reached(std::size_t i, Check check) {
        Placement placed{};
        if (auto on_map = find_on_keymap(keys_[i]))
            placed = *on_map;
        else
            placed = {borrow(i), false};  // may remap and wait: outside the grab
        Result found{};
        {
            ServerGrab grab(dpy_);
            found = check();
            if (found == Result{}) {
                // Caps Lock would turn typed letters into capitals: off for the run, switched
                // only once the keys are known to go to the target.
                if (caps_locked_ && !caps_off_) {
                    XkbLockModifiers(dpy_, XkbUseCoreKbd, LockMask, 0);
                    caps_off_ = true;
                }
                send_press(placed.code, placed.shift);
            }
        }
        if (found == Result{})
            note_press(placed.code);
        return found;
    }

  private:
    struct Placement {
        KeyCode code;
        bool shift;
    };
    struct Spare {
        KeyCode code;
        KeySym sym;
        Clock::time_point last_press;
        unsigned char group_info = 0;  // as the XKB map had it before the run
        unsigned char width = 1;
    };

    const KeySym* syms_of(int code) const { return &map_[(code - min_code_) * per_code_]; }

    std::optional<Placement> find_on_keymap(KeySym sym) const {
        // The core map holds two levels of each of the first two groups; other groups and
        // levels (AltGr) are reached by borrowing a spare keycode instead.
        const int first = group_ == 0 ? 0 : group_ == 1 ? 2 : -1;
        if (first < 0 || first + 1 >= per_code_ || map_.empty())
            return std::nullopt;
        std::optional<Placement> shifted;
        for (int code = min_code_; code <= max_code_; ++code) {
            KeySym level1 = syms_of(code)[first];
            KeySym level2 = syms_of(code)[first + 1];
            if (level2 == NoSymbol) {
                // A lone letter stands for its lower and upper case.
                KeySym lower = NoSymbol, upper = NoSymbol;
                XConvertCase(level1, &lower, &upper);
                level1 = lower;
                level2 = upper;
            }
            if (level1 == sym)
                return Placement{static_cast<KeyCode>(code), false};
            if (level2 == sym && !shifted && shift_code_ != 0) {
                shifted = Placement{static_cast<KeyCode>(code), true};
            }
        }
        return shifted;
    }

    Spare* mapped_spare(KeySym sym) {
        for (Spare& s : spares_) {
            if (s.sym == sym)
                return &s;
        }
        return nullptr;
    }

    // The keycode for keys[i], a character that is not on the keyboard map. When it has none yet,
    // the next distinct such characters of the text (as many as there are spares) get one
    // together; the spares they take are those whose characters are not among them.
    KeyCode borrow(std::size_t i) {
        if (Spare* s = mapped_spare(keys_[i]))
            return s->code;
        if (spares_.empty()) {
            const char* name = XKeysymToString(keys_[i]);
            throw TypingError(std::string("Typing failed: the keyboard map has no free key for ") +
                              (name ? name : "a character"));
        }
        std::vector<KeySym> wanted;
        for (std::size_t j = i; j < keys_.size() && wanted.size() < spares_.size(); ++j) {
            const KeySym k = keys_[j];
            if (std::find(wanted.begin(), wanted.end(), k) == wanted.end() && !find_on_keymap(k)) {
                wanted.push_back(k);
            }
        }
        std::vector<Spare*> free;
        for (Spare& s : spares_) {
            if (std::find(wanted.begin(), wanted.end(), s.sym) == wanted.end())
                free.push_back(&s);
        }
        std::sort(free.begin(), free.end(),
                  [](const Spare* a, const Spare* b) { return a->last_press < b->last_press; });
        std::vector<std::pair<Spare*, KeySym>> batch;
        for (KeySym k : wanted) {
            if (mapped_spare(k) == nullptr && batch.size() < free.size()) {
                batch.emplace_back(free[batch.size()], k);
            }
        }
        for (const auto& [spare, sym] : batch) {
            if (spare->sym != NoSymbol)
                std::this_thread::sleep_until(spare->last_press + REMAP_GUARD);
        }
        remap(batch);
        return mapped_spare(keys_[i])->code;
    }

    // Maps each spare to its keysym (NoSymbol gives it back), in one request where XKB allows.
    void remap(const std::vector<std::pair<Spare*, KeySym>>& batch) {
        if (batch.empty())
            return;
        if (xkb_) {
            int lo = max_code_, hi = min_code_;
            for (const auto& [spare, sym] : batch) {
                if (sym == NoSymbol) {
                    XkbSymMapRec& m = xkb_->map->key_sym_map[spare->code];
                    m.group_info = spare->group_info;
                    m.width = spare->width;
                } else {
                    // One group of one level: the same character whatever the modifiers. Room
                    // first, while the key still counts its own symbols: keys without any share
                    // one place in the table.
                    KeySym* syms = XkbResizeKeySyms(xkb_, spare->code, 1);
                    if (!syms)
                        throw TypingError("Typing failed: out of memory");
                    XkbSymMapRec& r = xkb_->map->key_sym_map[spare->code];
                    r.kt_index[0] = XkbOneLevelIndex;
                    r.group_info = XkbSetNumGroups(r.group_info, 1);
                    r.width = 1;
                    syms[0] = sym;
                }
                lo = std::min<int>(lo, spare->code);
                hi = std::max<int>(hi, spare->code);
            }
            XkbMapChangesRec changes{};
            changes.changed = XkbKeySymsMask;
            changes.first_key_sym = static_cast<KeyCode>(lo);
            changes.num_key_syms = static_cast<unsigned char>(hi - lo + 1);
            XkbChangeMap(dpy_, xkb_, &changes);
        } else {
            for (const auto& [spare, sym] : batch) {
                KeySym syms[2] = {sym, sym};  // the same character with or without Shift
                XChangeKeyboardMapping(dpy_, spare->code, 2, syms, 1);
            }
        }
        XSync(dpy_, False);
        for (const auto& [spare, sym] : batch)
            spare->sym = sym;
        remapped_ = true;
    }

    // The key events of one character, queued; the caller sends them.
    void send_press(KeyCode code, bool shift) {
        if (shift)
            XTestFakeKeyEvent(dpy_, shift_code_, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(dpy_, shift_code_, False, CurrentTime);
    }

    void note_press(KeyCode code) {
        last_key_ = Clock::now();
        for (Spare& s : spares_) {
            if (s.code == code)
                s.last_press = last_key_;
        }
    }

    // All borrowed keycodes go back at once, after the target has read the last key.
    void restore_remaps() {
        if (!remapped_)
            return;
        std::this_thread::sleep_until(last_key_ + REMAP_GUARD);
        std::vector<std::pair<Spare*, KeySym>> batch;
        for (Spare& s : spares_) {
            if (s.sym != NoSymbol)
                batch.emplace_back(&s, NoSymbol);
        }
        remap(batch);
    }

    Display* dpy_;
    const std::vector<KeySym>& keys_;
    XkbDescPtr xkb_ = nullptr;
    int min_code_ = 8, max_code_ = 255, per_code_ = 0;
    std::vector<KeySym> map_;
    std::vector<Spare> spares_;
    KeyCode shift_code_ = 0;
    bool caps_off_ = false;  // switched off for the run, back on at the end
    int group_ = 0;
    bool caps_locked_ = false;
    int screen_width_ = 0, screen_height_ = 0;
    bool remapped_ = false;
    Clock::time_point last_key_{};
};

bool X11Backend::focus_within(Window target, std::vector<Window>& inside, Window* focus_out) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    if (focus_out)
        *focus_out = focus;
    if (focus == None || focus == PointerRoot)
        return false;
    if (std::find(inside.begin(), inside.end(), focus) != inside.end())
        return true;
    // A focus seen for the first time: inside when the target is among its ancestors (a text
    // box with a native window of its own, for example).
    for (Window cur = focus; cur != None && cur != root_; cur = parent_of(cur)) {
        if (cur == target) {
            inside.push_back(focus);
            return true;
        }
    }
    return false;
}

X11Backend::Pointer X11Backend::look_at_pointer(Window focus) {
    Pointer out;
    out.reached = focus;
    // Down the windows under the pointer, from the focus window; usually it has none.
    for (int depth = 0; depth < 32; ++depth) {
        Window root = None, child = None;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        const bool same_screen =
            XQueryPointer(dpy_, out.reached, &root, &child, &rx, &ry, &wx, &wy, &mask);
        if (depth == 0) {
            out.x = rx;
            out.y = ry;
            out.on_this_screen = same_screen && root == root_;
        }
        if (!same_screen || child == None || focus == root_)
            break;
        out.reached = child;
    }
    return out;
}

bool X11Backend::foreign_inside(Window reached, Window target,
                                const std::vector<std::string>& classes,
                                std::optional<unsigned long> pid) {
    int steps = 0;
    for (Window cur = reached; cur != target; cur = parent_of(cur)) {
        // Lost on the way up (a window went away) or never reaching the target: cannot tell.
        if (cur == None || cur == root_ || ++steps > 64)
            return true;
        const auto own_classes = window_classes(cur);
        if (!own_classes.empty() && own_classes != classes)
            return true;
        const auto own_pid = cardinal(cur, atoms_.net_wm_pid, XA_CARDINAL);
        if (own_pid && own_pid != pid)
            return true;
    }
    return false;
}

Window X11Backend::probe_window() {
    if (probe_ != None)
        return probe_;
    // Input only, off the screen, not managed: nobody sees it and it takes no pointer event.
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    probe_ = XCreateWindow(dpy_, root_, -100, -100, 1, 1, 0, CopyFromParent, InputOnly,
                           CopyFromParent, CWOverrideRedirect, &attrs);
    mark_program_window(probe_);
    XMapWindow(dpy_, probe_);
    return probe_;
}

bool X11Backend::keyboard_grabbed() {
    // A grab that succeeds says nobody else has one; it ends before the key is sent. Frozen (a
    // synchronous grab of another client) and a grab that fails for any other reason count as
    // taken: when it cannot be told, no key goes.
    const int status =
        XGrabKeyboard(dpy_, probe_window(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status != GrabSuccess)
        return true;
    XUngrabKeyboard(dpy_, CurrentTime);
    return false;
}

// A run through XTest: the keyboard map as the Typist found it, the windows known to be the
// target or inside it, and what tells another program's window inside the target apart.
class X11TypingSession final : public TypingSession {
  public:
    X11TypingSession(X11Backend& backend, WindowHandle target, std::vector<KeySym> keys)
        : backend_(backend),
          target_(target),
          target_window_(static_cast<Window>(target)),
          keys_(std::move(keys)),
          typist_(backend.dpy_, keys_),
          inside_{target_window_} {}

    // The checks before the first key that need no key: held or locked modifiers.
    void begin() {
        switch (typist_.wait_for_modifiers_released()) {
            case Typist::Modifiers::Released:
                break;
            case Typist::Modifiers::Held:
                throw ModifiersHeldError();
            case Typist::Modifiers::Locked:
                throw ModifiersLockedError();
        }
        // A window inside the target with a class or a process of its own is another
        // program's.
        target_classes_ = backend_.window_classes(target_);
        target_pid_ = backend_.cardinal(target_window_, backend_.atoms_.net_wm_pid, XA_CARDINAL);
        backend_.probe_window();
    }

    std::size_t total() const override { return keys_.size(); }
    std::size_t typed() const override { return typed_; }

    void step() override {
        if (over_ || done())
            return;
        const std::size_t i = typed_;
        // Whatever happens below ends the run unless the key goes out.
        over_ = true;
        switch (typist_.type_if_reached(i, [this] { return check(); })) {
            case X11Backend::KeyCheck::Ok:
                break;
            case X11Backend::KeyCheck::FailSafe:
                throw TypingError(FAIL_SAFE_MESSAGE);
            case X11Backend::KeyCheck::FocusMoved:
                if (i == 0)
                    throw TargetNotFocusedError();
                throw FocusMovedError(i, keys_.size());
            case X11Backend::KeyCheck::Embedded:
                throw EmbeddedWindowError(i, keys_.size());
            case X11Backend::KeyCheck::Grabbed:
                throw KeyboardGrabbedError(i, keys_.size());
        }
        over_ = false;
        ++typed_;
    }

  private:
    X11Backend::KeyCheck check() {
        X11Backend& b = backend_;
        Window focus = None;
        const bool focused = target_ != 0 && b.focus_within(target_window_, inside_, &focus);
        // One look at the pointer serves the fail-safe and finds the window the key reaches.
        X11Backend::Pointer pointer = b.look_at_pointer(focused ? focus : b.root_);
        if (b.fail_safe_ && pointer.on_this_screen && typist_.in_corner(pointer.x, pointer.y))
            return X11Backend::KeyCheck::FailSafe;
        if (!focused)
            return X11Backend::KeyCheck::FocusMoved;
        const Window reached = pointer.reached;
        if (reached != target_window_ &&
            b.foreign_inside(reached, target_window_, target_classes_, target_pid_))
            return X11Backend::KeyCheck::Embedded;
        if (b.keyboard_grabbed())
            return X11Backend::KeyCheck::Grabbed;
        return X11Backend::KeyCheck::Ok;
    }

    X11Backend& backend_;
    const WindowHandle target_;
    const Window target_window_;
    const std::vector<KeySym> keys_;
    Typist typist_;  // after keys_, which it reads; gives the keyboard map back when destroyed
    // Windows known to be the target or inside it; the usual look at the focus is then one
    // round trip.
    std::vector<Window> inside_;
    std::vector<std::string> target_classes_;
    std::optional<unsigned long> target_pid_;
    std::size_t typed_ = 0;
    bool over_ = false;
};

std::unique_ptr<TypingSession> X11Backend::begin_typing(WindowHandle target,
                                                        const std::u32string& text) {
    const std::u32string chars = typed_characters(text);
    if (chars.empty())
        return std::make_unique<EmptyTypingSession>();
    std::vector<KeySym> keys;
    keys.reserve(chars.size());
    for (char32_t c : chars)
        keys.push_back(keysym_for(c));
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy_, &event, &error, &major, &minor)) {
        throw TypingError("Typing failed: the X server does not offer the XTEST extension");
    }
    auto session = std::make_unique<X11TypingSession>(*this, target, std::move(keys));
    session->begin();
    return session;
}

}  // namespace tavrel::platform::x11
