#pragma once
// Wayland backend for compositors that offer a window list (wlr foreign toplevels) and a
// virtual keyboard: the target is the activated toplevel, and keys go through one virtual
// keyboard made at start. It has a connection of its own, so it works the same whether our
// windows are native Wayland windows or run on XWayland. Internal to the platform library.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/wayland/wayland_protocols.h"

namespace tavrel::platform::wayland {

class Keymap;
class WaylandTypingSession;

// Our windows carry this app id (native Wayland) or class (XWayland), in any letter case; a
// window with it is ours whichever process shows it.
inline constexpr const char* OWN_APP_ID = "tavrel";

class WaylandBackend final : public Backend {
  public:
    // Connects to the compositor of WAYLAND_DISPLAY. nullptr when there is none; with a
    // compositor that lacks a protocol, nullptr and `missing` names what it lacks.
    static std::unique_ptr<WaylandBackend> connect(std::string* missing);
    ~WaylandBackend() override;
    WaylandBackend(const WaylandBackend&) = delete;
    WaylandBackend& operator=(const WaylandBackend&) = delete;

    std::string name() const override { return "wayland"; }
    WindowHandle foreground_window() override;
    int foreground_change_fd() override;
    std::optional<std::string> window_title(WindowHandle window) override;
    std::vector<std::string> window_classes(WindowHandle window) override;
    bool is_own_window(WindowHandle window) override;
    bool sees_held_modifiers() const override { return false; }
    void set_own_windows(std::vector<WindowHandle> windows) override;
    WindowHandle find_window_by_title(const std::string& title) override;
    bool restore_and_focus(WindowHandle window) override;
    std::unique_ptr<TypingSession> begin_typing(WindowHandle target,
                                                const std::u32string& text) override;
    void set_fail_safe(bool on) override { fail_safe_ = on; }

    // One toplevel of the compositor's list. What the compositor sends is pending until its
    // "done"; the list shows the state of the last "done".
    struct Toplevel {
        WaylandBackend* owner = nullptr;
        zwlr_foreign_toplevel_handle_v1* proxy = nullptr;
        WindowHandle id = 0;
        std::string title, app_id;
        std::vector<std::uint32_t> state;
        std::optional<std::string> pending_title, pending_app_id;
        std::optional<std::vector<std::uint32_t>> pending_state;
        bool listed = false;  // a first "done" came
        bool closed = false;
        bool has(std::uint32_t s) const;
        // The newest word on the activated state, "done" or not: a change that is still
        // pending already counts for the check before a key.
        bool latest_activated() const;
    };

  private:
    friend class WaylandTypingSession;

    WaylandBackend() = default;

    // Reads and handles whatever the compositor has sent, without waiting.
    void pump();
    // Waits until the compositor has handled every request sent so far and its answers are
    // handled here; false when it did not answer in time or the connection broke.
    bool sync(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    bool broken() const;
    Toplevel* find(WindowHandle window);
    // True when `target` is the one activated toplevel by the newest word from the compositor.
    bool target_is_active(WindowHandle target);
    void upload_keymap(const std::string& text);
    void send_key(std::uint32_t evdev_code);

    static void on_global(void* data, wl_registry* registry, std::uint32_t name,
                          const char* interface, std::uint32_t version);
    static void on_global_remove(void* data, wl_registry* registry, std::uint32_t name);
    static void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1* manager,
                            zwlr_foreign_toplevel_handle_v1* handle);
    static void on_finished(void* data, zwlr_foreign_toplevel_manager_v1* manager);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* toplevels_manager_ = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboard_manager_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    std::uint32_t seat_name_ = 0;
    bool list_finished_ = false;
    bool seat_gone_ = false;
    std::vector<std::unique_ptr<Toplevel>> toplevels_;
    WindowHandle next_id_ = 1;
    std::unique_ptr<Keymap> keymap_;
    bool fail_safe_ = true;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();

    friend struct ToplevelEvents;
};

// True for the app id of our own windows.
bool is_own_app_id(const std::string& app_id);

}  // namespace tavrel::platform::wayland
