#pragma once
// X11 backend: window tracking through EWMH properties (with a fallback for no window manager)
// and typing through XTest. Internal to the platform library.

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrel::platform::x11 {

class X11TypingSession;

class X11Backend final : public Backend {
  public:
    explicit X11Backend(Display* display);
    ~X11Backend() override;
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    std::string name() const override { return "x11"; }
    WindowHandle foreground_window() override;
    int foreground_change_fd() override;
    std::optional<std::string> window_title(WindowHandle window) override;
    std::vector<std::string> window_classes(WindowHandle window) override;
    bool is_own_window(WindowHandle window) override;
    void set_own_windows(std::vector<WindowHandle> windows) override;
    void mark_program_window(WindowHandle window) override;
    bool is_program_copy_window(WindowHandle window) override;
    WindowHandle find_window_by_title(const std::string& title) override;
    bool restore_and_focus(WindowHandle window) override;
    std::unique_ptr<TypingSession> begin_typing(WindowHandle target,
                                                const std::u32string& text) override;
    void set_fail_safe(bool on) override { fail_safe_ = on; }

  private:
    friend class X11TypingSession;

    struct Atoms {
        Atom net_supporting_wm_check, net_supported, net_active_window, net_client_list,
            net_wm_name, net_wm_pid, net_wm_state, net_wm_state_hidden, net_wm_state_maximized_vert,
            net_wm_state_maximized_horz, wm_state, utf8_string, program_window;
    };

    // What the check before a key found.
    enum class KeyCheck { Ok, FailSafe, FocusMoved, Embedded, Grabbed };

    // Property readers; empty/nullopt when the window is gone or the property is missing.
    std::vector<unsigned long> cardinal_list(Window w, Atom property, Atom type);
    std::optional<unsigned long> cardinal(Window w, Atom property, Atom type);
    bool has_property(Window w, Atom property);
    bool window_exists(Window w);

    // The window manager's check window when a live EWMH window manager runs, else 0.
    Window ewmh_check_window();
    bool wm_supports(Atom hint);
    Window parent_of(Window w);
    std::vector<Window> children_of(Window w);
    // The client window (the one with WM_STATE) for a window the focus or a walk found.
    Window client_of(Window w);
    bool focus_inside(Window target);
    // Whether the input focus is `target` or inside it; `inside` remembers the windows found
    // inside so far, so that the check before each key is one round trip.
    bool focus_within(Window target, std::vector<Window>& inside, Window* focus_out = nullptr);
    // Where the pointer is on the screen, and the window a key sent now reaches: the deepest
    // window under the pointer when it lies inside the focus window (X delivers keys there),
    // else the focus window itself.
    struct Pointer {
        int x = 0, y = 0;
        bool on_this_screen = false;
        Window reached = None;
    };
    Pointer look_at_pointer(Window focus);
    // Whether a window from `reached` up to (not including) `target` belongs to another
    // program: a WM_CLASS or a _NET_WM_PID of its own, other than the target's.
    bool foreign_inside(Window reached, Window target, const std::vector<std::string>& classes,
                        std::optional<unsigned long> pid);
    // Whether another client holds the keyboard: a grab of ours, released at once, fails.
    bool keyboard_grabbed();
    // A mapped, unseen window of ours, the probe's grab window.
    Window probe_window();
    void send_root_message(Window w, Atom type, long l0, long l1, long l2, long l3);
    void request_focus(Window w, bool use_ewmh);

    // The poll asks many times a second; while the focus and the active-window property stay
    // as they were, the last answer stands (fully re-checked at least every
    // FULL_CHECK_INTERVAL).
    static constexpr std::chrono::seconds FULL_CHECK_INTERVAL{10};
    struct ForegroundMemo {
        Window focus = None;
        unsigned long active = 0;
        bool ewmh = false;
        WindowHandle result = 0;
        std::chrono::steady_clock::time_point checked{};
    };
    ForegroundMemo memo_;
    WindowHandle look_at_foreground();
    WindowHandle evaluate_foreground(Window focus, bool ewmh, std::optional<unsigned long> active);

    Display* dpy_;
    Window root_;
    Atoms atoms_{};
    std::vector<WindowHandle> own_windows_;
    Window probe_ = None;
    bool fail_safe_ = true;
};

}  // namespace tavrel::platform::x11
