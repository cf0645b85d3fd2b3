/*
 * Gives typed names to calls that libwayland-client makes through untyped proxies. Each helper
 * passes an opcode and arguments to wl_proxy_marshal_flags, which encodes them by the message
 * tables in wayland_protocols.cpp, so opcodes, argument order and listener members must all match
 * those tables. The helpers only queue a request: they neither flush the connection nor wait for
 * an answer, which is left to the caller.
 */
#pragma once
// The two wlroots protocols the Wayland backend speaks, described for libwayland-client: the
// window list (foreign toplevels, version 3) and the virtual keyboard (version 1). The
// interfaces are written out from the protocols' documented messages; the request helpers
// below send them the way generated bindings would.

#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

#include <cstdint>

extern "C" {
// These types stay incomplete. The pointers really are wl_proxy pointers, and the separate names
// only let the compiler tell the four kinds apart.
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
}

namespace tavrel::platform::wayland {

extern const wl_interface foreign_toplevel_manager_interface;
extern const wl_interface foreign_toplevel_handle_interface;
extern const wl_interface virtual_keyboard_manager_interface;
extern const wl_interface virtual_keyboard_interface;

// The names under which a compositor announces the two globals; they must equal the names in the
// interface tables.
inline constexpr const char* FOREIGN_TOPLEVEL_MANAGER = "zwlr_foreign_toplevel_manager_v1";
inline constexpr const char* VIRTUAL_KEYBOARD_MANAGER = "zwp_virtual_keyboard_manager_v1";

// zwlr_foreign_toplevel_handle_v1.state values.
enum ToplevelState : std::uint32_t {
    // The state event carries an array of these values, not a bit mask: a window both maximized
    // and activated is sent as 0 and 2.
    TOPLEVEL_MAXIMIZED = 0,
    TOPLEVEL_MINIMIZED = 1,
    TOPLEVEL_ACTIVATED = 2,
    TOPLEVEL_FULLSCREEN = 3,
};

// The events of one toplevel handle, in the order of the protocol.
struct ToplevelListener {
    // libwayland picks the member by event opcode, so the order is binding. The string lives only
    // as long as the callback; keep a copy.
    void (*title)(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title);
    void (*app_id)(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* app_id);
    void (*output_enter)(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_output* output);
    void (*output_leave)(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_output* output);
    void (*state)(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* state);
    void (*done)(void* data, zwlr_foreign_toplevel_handle_v1* handle);
    void (*closed)(void* data, zwlr_foreign_toplevel_handle_v1* handle);
    // Sent only from version 3 on; the parent may be null.
    void (*parent)(void* data, zwlr_foreign_toplevel_handle_v1* handle,
                   zwlr_foreign_toplevel_handle_v1* parent);
};

struct ToplevelManagerListener {
    // The handle is a new proxy that libwayland has already created for this event.
    void (*toplevel)(void* data, zwlr_foreign_toplevel_manager_v1* manager,
                     zwlr_foreign_toplevel_handle_v1* toplevel);
    void (*finished)(void* data, zwlr_foreign_toplevel_manager_v1* manager);
};

// Request opcodes.
namespace op {
// An opcode is the position in its own interface's request table, so values repeat across
// interfaces. HANDLE_DESTROY is 7 because "destroy" is the eighth entry of handle_requests.
inline constexpr std::uint32_t MANAGER_STOP = 0;
inline constexpr std::uint32_t HANDLE_UNSET_MAXIMIZED = 1;
inline constexpr std::uint32_t HANDLE_UNSET_MINIMIZED = 3;
inline constexpr std::uint32_t HANDLE_ACTIVATE = 4;
inline constexpr std::uint32_t HANDLE_DESTROY = 7;
inline constexpr std::uint32_t CREATE_VIRTUAL_KEYBOARD = 0;
inline constexpr std::uint32_t KEYBOARD_KEYMAP = 0;
inline constexpr std::uint32_t KEYBOARD_KEY = 1;
inline constexpr std::uint32_t KEYBOARD_MODIFIERS = 2;
inline constexpr std::uint32_t KEYBOARD_DESTROY = 3;
}  // namespace op

// Takes any pointer without a compile-time check; pass only proxies.
inline wl_proxy* as_proxy(void* object) {
    return static_cast<wl_proxy*>(object);
}

// The proxy survives this request, so the finished event can still arrive on it.
inline void manager_stop(zwlr_foreign_toplevel_manager_v1* m) {
    wl_proxy_marshal_flags(as_proxy(m), op::MANAGER_STOP, nullptr,
                           wl_proxy_get_version(as_proxy(m)), 0);
}

// Only for requests without arguments, such as unset_minimized. Activate needs a seat, and destroy
// has to release the proxy too.
inline void handle_request(zwlr_foreign_toplevel_handle_v1* h, std::uint32_t opcode) {
    wl_proxy_marshal_flags(as_proxy(h), opcode, nullptr, wl_proxy_get_version(as_proxy(h)), 0);
}

inline void handle_activate(zwlr_foreign_toplevel_handle_v1* h, wl_seat* seat) {
    wl_proxy_marshal_flags(as_proxy(h), op::HANDLE_ACTIVATE, nullptr,
                           wl_proxy_get_version(as_proxy(h)), 0, seat);
}

// The flag frees the proxy along with sending the request, so h must not be used afterwards.
inline void handle_destroy(zwlr_foreign_toplevel_handle_v1* h) {
    wl_proxy_marshal_flags(as_proxy(h), op::HANDLE_DESTROY, nullptr,
                           wl_proxy_get_version(as_proxy(h)), WL_MARSHAL_FLAG_DESTROY);
}

inline zwp_virtual_keyboard_v1* create_virtual_keyboard(zwp_virtual_keyboard_manager_v1* m,
                                                        wl_seat* seat) {
    // The signature is "on": the seat, then the new id. The nullptr holds the place of that id,
    // which libwayland fills in from the proxy it creates and returns; the new proxy takes the
    // manager's version.
    return reinterpret_cast<zwp_virtual_keyboard_v1*>(wl_proxy_marshal_flags(
        as_proxy(m), op::CREATE_VIRTUAL_KEYBOARD, &virtual_keyboard_interface,
        wl_proxy_get_version(as_proxy(m)), 0, seat, nullptr));
}

inline void keyboard_keymap(zwp_virtual_keyboard_v1* k, std::uint32_t format, int fd,
                            std::uint32_t size) {
    // libwayland duplicates fd while queuing the request, so the caller still owns its descriptor
    // and may close it at once.
    wl_proxy_marshal_flags(as_proxy(k), op::KEYBOARD_KEYMAP, nullptr,
                           wl_proxy_get_version(as_proxy(k)), 0, format, fd, size);
}

// key is an evdev code, 8 below the XKB keycode: Return is 36 on the map and goes out as 28. time
// is in milliseconds.
inline void keyboard_key(zwp_virtual_keyboard_v1* k, std::uint32_t time, std::uint32_t key,
                         std::uint32_t state) {
    wl_proxy_marshal_flags(as_proxy(k), op::KEYBOARD_KEY, nullptr,
                           wl_proxy_get_version(as_proxy(k)), 0, time, key, state);
}

// The first three are modifier masks and group is a layout index; a typing session sends four
// zeros before its first key.
inline void keyboard_modifiers(zwp_virtual_keyboard_v1* k, std::uint32_t depressed,
                               std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
    wl_proxy_marshal_flags(as_proxy(k), op::KEYBOARD_MODIFIERS, nullptr,
                           wl_proxy_get_version(as_proxy(k)), 0, depressed, latched, locked, group);
}

// Frees the proxy as handle_destroy does, so k is dead after the call.
inline void keyboard_destroy(zwp_virtual_keyboard_v1* k) {
    wl_proxy_marshal_flags(as_proxy(k), op::KEYBOARD_DESTROY, nullptr,
                           wl_proxy_get_version(as_proxy(k)), WL_MARSHAL_FLAG_DESTROY);
}

}  // namespace tavrel::platform::wayland
