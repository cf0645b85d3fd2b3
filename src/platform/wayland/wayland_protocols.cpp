// The message tables of the two protocols: for each request and event its name, its argument
// signature (since-version first, '?' for a nullable object, then one letter per argument:
// u uint, i int, s string, o object, n new id, a array, h file descriptor) and the interface
// of each object argument. The order of the entries is the opcode.

#include "platform/wayland/wayland_protocols.h"

namespace tavrel::platform::wayland {

namespace {

const wl_interface* no_types[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface* seat_type[] = {&wl_seat_interface};
const wl_interface* output_type[] = {&wl_output_interface};
const wl_interface* rectangle_types[] = {&wl_surface_interface, nullptr, nullptr, nullptr, nullptr};
const wl_interface* handle_type[] = {&foreign_toplevel_handle_interface};
const wl_interface* create_keyboard_types[] = {&wl_seat_interface, &virtual_keyboard_interface};

const wl_message manager_requests[] = {
    {"stop", "", no_types},
};
const wl_message manager_events[] = {
    {"toplevel", "n", handle_type},
    {"finished", "", no_types},
};

const wl_message handle_requests[] = {
    {"set_maximized", "", no_types},
    {"unset_maximized", "", no_types},
    {"set_minimized", "", no_types},
    {"unset_minimized", "", no_types},
    {"activate", "o", seat_type},
    {"close", "", no_types},
    {"set_rectangle", "?oiiii", rectangle_types},
    {"destroy", "", no_types},
    {"set_fullscreen", "2?o", output_type},
    {"unset_fullscreen", "2", no_types},
};
const wl_message handle_events[] = {
    {"title", "s", no_types},           {"app_id", "s", no_types},
    {"output_enter", "o", output_type}, {"output_leave", "o", output_type},
    {"state", "a", no_types},           {"done", "", no_types},
    {"closed", "", no_types},           {"parent", "3?o", handle_type},
};

const wl_message keyboard_manager_requests[] = {
    {"create_virtual_keyboard", "on", create_keyboard_types},
};

const wl_message keyboard_requests[] = {
    {"keymap", "uhu", no_types},
    {"key", "uuu", no_types},
    {"modifiers", "uuuu", no_types},
    {"destroy", "", no_types},
};

}  // namespace

const wl_interface foreign_toplevel_manager_interface = {
    "zwlr_foreign_toplevel_manager_v1", 3, 1, manager_requests, 2, manager_events};
const wl_interface foreign_toplevel_handle_interface = {
    "zwlr_foreign_toplevel_handle_v1", 3, 10, handle_requests, 8, handle_events};
const wl_interface virtual_keyboard_manager_interface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, keyboard_manager_requests, 0, nullptr};
const wl_interface virtual_keyboard_interface = {"zwp_virtual_keyboard_v1", 1, 4,
                                                 keyboard_requests,         0, nullptr};

}  // namespace tavrel::platform::wayland
