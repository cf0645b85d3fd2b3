#include "platform/wayland/wayland_backend.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/terminal_classes.h"
#include "platform/wayland/wayland_keymap.h"

namespace tavrel::platform {

std::unique_ptr<Backend> make_wayland_backend(std::string* missing) {
    return wayland::WaylandBackend::connect(missing);
}

namespace wayland {

namespace {

using Clock = std::chrono::steady_clock;

// Our handles never equal a Qt window id (an X window id or a pointer), so the caller's check
// of its own windows by id cannot mistake one of them for ours or the other way round.
constexpr WindowHandle HANDLE_TAG = WindowHandle{1} << 62;

std::vector<std::uint32_t> array_values(const wl_array* array) {
    std::vector<std::uint32_t> out;
    if (!array || !array->data)
        return out;
    const std::size_t n = array->size / sizeof(std::uint32_t);
    out.resize(n);
    std::memcpy(out.data(), array->data, n * sizeof(std::uint32_t));
    return out;
}

template <typename Listener>
void add_listener(void* proxy, const Listener& listener, void* data) {
    wl_proxy_add_listener(static_cast<wl_proxy*>(proxy),
                          reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener)),
                          data);
}

}  // namespace

bool is_own_app_id(const std::string& app_id) {
    return ascii_lower(app_id) == OWN_APP_ID;
}

bool WaylandBackend::Toplevel::has(std::uint32_t s) const {
    return std::find(state.begin(), state.end(), s) != state.end();
}

bool WaylandBackend::Toplevel::latest_activated() const {
    const auto& newest = pending_state ? *pending_state : state;
    return std::find(newest.begin(), newest.end(), TOPLEVEL_ACTIVATED) != newest.end();
}

struct ToplevelEvents {
    using T = WaylandBackend::Toplevel;
    static void title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
        static_cast<T*>(data)->pending_title = title ? title : "";
    }
    static void app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
        static_cast<T*>(data)->pending_app_id = app_id ? app_id : "";
    }
    static void output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state) {
        static_cast<T*>(data)->pending_state = array_values(state);
    }
    static void done(void* data, zwlr_foreign_toplevel_handle_v1*) {
        T* t = static_cast<T*>(data);
        if (t->pending_title)
            t->title = *std::exchange(t->pending_title, std::nullopt);
        if (t->pending_app_id)
            t->app_id = *std::exchange(t->pending_app_id, std::nullopt);
        if (t->pending_state)
            t->state = *std::exchange(t->pending_state, std::nullopt);
        t->listed = true;
    }
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1*) {
        T* t = static_cast<T*>(data);
        t->closed = true;
        handle_destroy(t->proxy);
        t->proxy = nullptr;
        auto& list = t->owner->toplevels_;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [t](const std::unique_ptr<T>& p) { return p.get() == t; }),
                   list.end());
    }
    static void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
};

namespace {

const ToplevelListener TOPLEVEL_LISTENER = {
    ToplevelEvents::title, ToplevelEvents::app_id, ToplevelEvents::output, ToplevelEvents::output,
    ToplevelEvents::state, ToplevelEvents::done,   ToplevelEvents::closed, ToplevelEvents::parent,
};

}  // namespace

void WaylandBackend::on_global(void* data, wl_registry* registry, std::uint32_t name,
                               const char* interface, std::uint32_t version) {
    auto* self = static_cast<WaylandBackend*>(data);
    const std::string_view iface(interface);
    if (iface == wl_seat_interface.name && !self->seat_) {
        // The first seat is the user's (seat0); we only name it, so version 1 is enough.
        self->seat_ =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        self->seat_name_ = name;
    } else if (iface == FOREIGN_TOPLEVEL_MANAGER && !self->toplevels_manager_) {
        self->toplevels_manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
            registry, name, &foreign_toplevel_manager_interface, std::min(version, 3u)));
        static const ToplevelManagerListener listener = {on_toplevel, on_finished};
        add_listener(self->toplevels_manager_, listener, self);
    } else if (iface == VIRTUAL_KEYBOARD_MANAGER && !self->keyboard_manager_) {
        self->keyboard_manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &virtual_keyboard_manager_interface, 1));
    }
}

void WaylandBackend::on_global_remove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<WaylandBackend*>(data);
    if (name == self->seat_name_ && self->seat_)
        self->seat_gone_ = true;
}

void WaylandBackend::on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                                 zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<WaylandBackend*>(data);
    auto t = std::make_unique<Toplevel>();
    t->owner = self;
    t->proxy = handle;
    t->id = HANDLE_TAG | self->next_id_++;
    add_listener(handle, TOPLEVEL_LISTENER, t.get());
    self->toplevels_.push_back(std::move(t));
}

void WaylandBackend::on_finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
    static_cast<WaylandBackend*>(data)->list_finished_ = true;
}

std::unique_ptr<WaylandBackend> WaylandBackend::connect(std::string* missing) {
    std::unique_ptr<WaylandBackend> b(new WaylandBackend);
    b->display_ = wl_display_connect(nullptr);
    if (!b->display_)
        return nullptr;
    b->registry_ = wl_display_get_registry(b->display_);
    static const wl_registry_listener registry_listener = {on_global, on_global_remove};
    wl_registry_add_listener(b->registry_, &registry_listener, b.get());
    if (!b->sync())
        return nullptr;
    std::vector<std::string> lacking;
    if (!b->keyboard_manager_)
        lacking.push_back(std::string("a virtual keyboard (") + VIRTUAL_KEYBOARD_MANAGER + ")");
    if (!b->toplevels_manager_)
        lacking.push_back(std::string("a window list (") + FOREIGN_TOPLEVEL_MANAGER + ")");
    if (!b->seat_)
        lacking.push_back("a seat (wl_seat)");
    if (!lacking.empty()) {
        if (missing) {
            missing->clear();
            for (std::size_t i = 0; i < lacking.size(); ++i)
                *missing += (i == 0 ? "" : i + 1 == lacking.size() ? " and " : ", ") + lacking[i];
        }
        return nullptr;
    }
    // One keyboard for the whole session, warmed up now: a keyboard made for a run and used at
    // once lost keys, the compositor still setting it up while the first ones came.
    b->keyboard_ = create_virtual_keyboard(b->keyboard_manager_, b->seat_);
    try {
        b->keymap_ = std::make_unique<Keymap>();
        b->upload_keymap(b->keymap_->text());
    } catch (const std::exception&) {
        // Keymap throws when libxkbcommon cannot start: then there is no Wayland typing.
        return nullptr;
    }
    keyboard_modifiers(b->keyboard_, 0, 0, 0, 0);
    // The second round brings the state of the toplevels the first one announced.
    if (!b->sync() || !b->sync())
        return nullptr;
    return b;
}

WaylandBackend::~WaylandBackend() {
    if (!display_)
        return;
    for (auto& t : toplevels_)
        if (t->proxy)
            handle_destroy(t->proxy);
    toplevels_.clear();
    if (keyboard_)
        keyboard_destroy(keyboard_);
    if (toplevels_manager_) {
        manager_stop(toplevels_manager_);
        wl_proxy_destroy(as_proxy(toplevels_manager_));
    }
    if (keyboard_manager_)
        wl_proxy_destroy(as_proxy(keyboard_manager_));
    if (seat_)
        wl_seat_destroy(seat_);
    if (registry_)
        wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

bool WaylandBackend::broken() const {
    return wl_display_get_error(display_) != 0;
}

void WaylandBackend::pump() {
    if (broken())
        return;
    while (wl_display_prepare_read(display_) != 0)
        wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
    pollfd pfd{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&pfd, 1, 0) > 0)
        wl_display_read_events(display_);
    else
        wl_display_cancel_read(display_);
    wl_display_dispatch_pending(display_);
}

bool WaylandBackend::sync(std::chrono::milliseconds timeout) {
    if (broken())
        return false;
    bool done = false;
    wl_callback* callback = wl_display_sync(display_);
    static const wl_callback_listener listener = {
        [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(callback, &listener, &done);
    const auto deadline = Clock::now() + timeout;
    while (!done && !broken()) {
        if (wl_display_prepare_read(display_) != 0) {
            wl_display_dispatch_pending(display_);
            continue;
        }
        wl_display_flush(display_);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) {
            wl_display_cancel_read(display_);
            break;
        }
        pollfd pfd{wl_display_get_fd(display_), POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count()) + 1) > 0)
            wl_display_read_events(display_);
        else
            wl_display_cancel_read(display_);
        wl_display_dispatch_pending(display_);
    }
    wl_callback_destroy(callback);
    return done;
}

WaylandBackend::Toplevel* WaylandBackend::find(WindowHandle window) {
    if (window == 0)
        return nullptr;
    for (auto& t : toplevels_)
        if (t->id == window && !t->closed)
            return t.get();
    return nullptr;
}

WindowHandle WaylandBackend::foreground_window() {
    pump();
    if (broken() || list_finished_)
        return 0;
    WindowHandle found = 0;
    for (const auto& t : toplevels_) {
        if (!t->listed || t->closed || !t->has(TOPLEVEL_ACTIVATED))
            continue;
        if (found)
            return 0;  // two at once: the compositor is between two states, look again later
        found = t->id;
    }
    return found;
}

int WaylandBackend::foreground_change_fd() {
    // A broken connection stays readable: watching it would wake the caller without end.
    if (broken() || list_finished_)
        return -1;
    return wl_display_get_fd(display_);
}

std::optional<std::string> WaylandBackend::window_title(WindowHandle window) {
    pump();
    const Toplevel* t = find(window);
    if (!t || !t->listed)
        return std::nullopt;
    return t->title;
}

std::vector<std::string> WaylandBackend::window_classes(WindowHandle window) {
    pump();
    const Toplevel* t = find(window);
    if (!t || t->app_id.empty())
        return {};
    return {t->app_id};
}

bool WaylandBackend::is_own_window(WindowHandle window) {
    const Toplevel* t = find(window);
    return t && is_own_app_id(t->app_id);
}

void WaylandBackend::set_own_windows(std::vector<WindowHandle>) {
    // Qt's window ids name surfaces of another connection, never a toplevel of this list; our
    // windows are known by their app id instead.
}

WindowHandle WaylandBackend::find_window_by_title(const std::string& title) {
    pump();
    for (const auto& t : toplevels_)
        if (t->listed && !t->closed && t->title == title)
            return t->id;
    return 0;
}

bool WaylandBackend::target_is_active(WindowHandle target) {
    const Toplevel* t = find(target);
    if (!t || !t->latest_activated())
        return false;
    for (const auto& other : toplevels_)
        if (other.get() != t && !other->closed && other->latest_activated())
            return false;
    return true;
}

bool WaylandBackend::restore_and_focus(WindowHandle window) {
    if (broken() || list_finished_ || seat_gone_)
        return false;
    pump();
    if (Toplevel* t = find(window)) {
        if (t->has(TOPLEVEL_MINIMIZED))
            handle_request(t->proxy, op::HANDLE_UNSET_MINIMIZED);
        if (t->has(TOPLEVEL_MAXIMIZED))
            handle_request(t->proxy, op::HANDLE_UNSET_MAXIMIZED);
    } else {
        return false;
    }
    // Asked again every 100 ms, for up to two seconds, until the compositor reports the window
    // activated (and no other one).
    const auto deadline = Clock::now() + std::chrono::milliseconds(2000);
    while (Clock::now() < deadline) {
        Toplevel* t = find(window);
        if (!t)
            return false;
        handle_activate(t->proxy, seat_);
        const auto retry_at = std::min(Clock::now() + std::chrono::milliseconds(100), deadline);
        while (Clock::now() < retry_at) {
            if (!sync())
                return false;
            if (target_is_active(window))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return sync() && target_is_active(window);
}

}  // namespace wayland
}  // namespace tavrel::platform
