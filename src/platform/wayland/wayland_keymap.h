#pragma once
// The keyboard map of our virtual keyboard: every character a run needs sits on a keycode of
// its own at the first level, so no modifier is ever pressed; Return and Tab keep their usual
// keycodes. The map grows as runs need new characters and keeps the keycodes of the ones it
// has, so a key still on its way is read the same under the next map. A keycode is only given
// another character once its last press is REMAP_GUARD old: a client reads the map when it
// translates a key, not when the key was sent. Qt-free; no connection needed.

#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::platform::wayland {

class Keymap {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds REMAP_GUARD{100};
    // XKB keycodes (evdev + 8); X clients on XWayland know no keycodes above 255.
    static constexpr std::uint32_t MIN_CODE = 8;
    static constexpr std::uint32_t MAX_CODE = 255;
    static constexpr std::uint32_t RETURN_CODE = 36;
    static constexpr std::uint32_t TAB_CODE = 23;

    Keymap();
    ~Keymap();
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    // The XKB keycode that types `c` under the current map, if it has one.
    std::optional<std::uint32_t> code_of(char32_t c) const;
    // Puts chars[from] on the map, with as many of the next distinct characters the map lacks
    // as there is room for. Keycodes of characters that are not wanted soon are reused, those
    // pressed longest ago first. Returns the time before which the new map must not reach
    // the compositor (the guard of the reused keycodes); nullopt when nothing changed.
    std::optional<Clock::time_point> make_room(const std::u32string& chars, std::size_t from);
    // The map as text for the compositor, XKB_KEYMAP_FORMAT_TEXT_V1 with a closing NUL.
    // Throws std::runtime_error when libxkbcommon cannot compile it.
    std::string text() const;
    void note_press(std::uint32_t code, Clock::time_point when);
    // How many characters the map can hold at once.
    static std::size_t capacity();

  private:
    struct Slot {
        std::uint32_t code;
        char32_t character = 0;  // 0: free
        Clock::time_point last_press{};
    };
    Slot* slot_of(char32_t c);
    const Slot* slot_of(char32_t c) const;

    xkb_context* context_ = nullptr;
    std::vector<Slot> slots_;
};

// The keysym that types `c` (U+FFFD for what is no character).
xkb_keysym_t keysym_for(char32_t c);

}  // namespace tavrel::platform::wayland
