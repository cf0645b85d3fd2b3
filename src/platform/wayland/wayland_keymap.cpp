/*
 * Hands out keycodes to characters and renders the result as XKB map text. The constructor fills a
 * list of slots, one for each keycode not held by Return, Tab or a modifier key; make_room writes
 * characters into slots, code_of looks them up and note_press stamps them. make_room changes only
 * this table in memory, so once it returns a time the caller has to wait for it, upload text() and
 * let the compositor take that map before pressing a new code, as key_for in the typing session
 * does.
 */
#include "platform/wayland/wayland_keymap.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace tavrel::platform::wayland {

namespace {

// The four key types every X server expects (XWayland loads the map we send).
constexpr const char* KEY_TYPES = R"(  xkb_types "tavrel" {
    virtual_modifiers NumLock;
    type "ONE_LEVEL" { modifiers = none; level_name[Level1] = "Any"; };
    type "TWO_LEVEL" { modifiers = Shift; map[Shift] = Level2;
                       level_name[Level1] = "Base"; level_name[Level2] = "Shift"; };
    type "ALPHABETIC" { modifiers = Shift+Lock; map[Shift] = Level2; map[Lock] = Level2;
                        level_name[Level1] = "Base"; level_name[Level2] = "Caps"; };
    type "KEYPAD" { modifiers = Shift+NumLock; map[None] = Level1; map[Shift] = Level2;
                    map[NumLock] = Level2; map[Shift+NumLock] = Level1;
                    level_name[Level1] = "Base"; level_name[Level2] = "Number"; };
  };
)";

// The modifier keys of a usual layout, on their usual keycodes. Never pressed by us; an X
// server and its clients expect a map to have them (XWayland crashed on one without).
struct ModifierKey {
    // XKB keycode, not evdev. The constructor keeps it out of the slots, so no character can land
    // on it.
    std::uint32_t code;
    const char* keysym;
    // The real modifier that a modifier_map line in text() binds the key to.
    const char* modifier;
};
constexpr ModifierKey MODIFIER_KEYS[] = {
    {50, "Shift_L", "Shift"}, {66, "Caps_Lock", "Lock"}, {37, "Control_L", "Control"},
    {64, "Alt_L", "Mod1"},    {77, "Num_Lock", "Mod2"},  {133, "Super_L", "Mod4"},
};

bool is_modifier_code(std::uint32_t code) {
    for (const ModifierKey& m : MODIFIER_KEYS)
        if (m.code == code)
            return true;
    return false;
}

// Keycode 255 gives T255 in angle brackets: four characters, the most an X server's key name can
// hold.
std::string key_name(std::uint32_t code) {
    return "<T" + std::to_string(code) + ">";
}

// U+0020 gives "space", for example. On failure the buffer is ignored and the key gets NoSymbol,
// which still compiles but types nothing.
std::string keysym_name(xkb_keysym_t sym) {
    char buf[64];
    if (xkb_keysym_get_name(sym, buf, sizeof buf) <= 0)
        return "NoSymbol";
    return buf;
}

}  // namespace

xkb_keysym_t keysym_for(char32_t c) {
    if (c == U'\n')
        return XKB_KEY_Return;
    if (c == U'\t')
        return XKB_KEY_Tab;
    // Surrogates and values above the Unicode range are no characters, so 0xD800 becomes U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    // A code point in range can still have no keysym; it then types U+FFFD as well, instead of
    // leaving a key without a symbol.
    const xkb_keysym_t sym = xkb_utf32_to_keysym(c);
    return sym != XKB_KEY_NoSymbol ? sym : xkb_utf32_to_keysym(0xFFFD);
}

Keymap::Keymap() : context_(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES)) {
    if (!context_)
        throw std::runtime_error("libxkbcommon could not start");
    // Codes 9 to 255 are 247 keycodes; without Return, Tab and the six modifier keys 239 slots
    // remain. Keycode 8 is left out, as it would be evdev code 0.
    for (std::uint32_t code = MIN_CODE + 1; code <= MAX_CODE; ++code) {
        if (code != RETURN_CODE && code != TAB_CODE && !is_modifier_code(code))
            slots_.push_back({code});
    }
    // Plain ASCII from the start: most runs need no new map.
    std::u32string ascii;
    for (char32_t c = 0x20; c < 0x7F; ++c)
        ascii += c;
    // These 95 characters leave 144 slots free. The returned time can be dropped because no key
    // has been pressed yet.
    make_room(ascii, 0);
}

Keymap::~Keymap() {
    xkb_context_unref(context_);
}

std::size_t Keymap::capacity() {
    // 255 - 8 - 2 - 6 = 239, which has to stay equal to the number of slots the constructor makes.
    return MAX_CODE - MIN_CODE - 2 - std::size(MODIFIER_KEYS);
}

// Not to be called with 0: that marks a free slot, so the first free one would match. make_room
// and code_of both turn 0 away beforehand.
Keymap::Slot* Keymap::slot_of(char32_t c) {
    for (Slot& s : slots_)
        if (s.character == c)
            return &s;
    return nullptr;
}

const Keymap::Slot* Keymap::slot_of(char32_t c) const {
    for (const Slot& s : slots_)
        if (s.character == c)
            return &s;
    return nullptr;
}

std::optional<std::uint32_t> Keymap::code_of(char32_t c) const {
    if (c == U'\n')
        return RETURN_CODE;
    if (c == U'\t')
        return TAB_CODE;
    if (c == 0)
        return std::nullopt;
    if (const Slot* s = slot_of(c))
        return s->code;
    return std::nullopt;
}

std::optional<Keymap::Clock::time_point> Keymap::make_room(const std::u32string& chars,
                                                           std::size_t from) {
    // The characters wanted soon: those already on the map keep their keys, the others need one.
    std::vector<char32_t> wanted, missing;
    // Capping wanted at the number of slots guarantees that enough reusable slots exist for all of
    // missing. For "naïve" from index 2 on a fresh map, wanted is ï, v, e and only ï is missing.
    for (std::size_t j = from; j < chars.size() && wanted.size() < slots_.size(); ++j) {
        const char32_t c = chars[j];
        if (c == U'\n' || c == U'\t' || c == 0 ||
            std::find(wanted.begin(), wanted.end(), c) != wanted.end())
            continue;
        wanted.push_back(c);
        if (!slot_of(c))
            missing.push_back(c);
    }
    if (missing.empty())
        return std::nullopt;
    // Slots whose character is wanted stay out of this list, so making room for one character
    // cannot push out another that is needed soon.
    std::vector<Slot*> reusable;
    for (Slot& s : slots_)
        if (s.character == 0 ||
            std::find(wanted.begin(), wanted.end(), s.character) == wanted.end())
            reusable.push_back(&s);
    // Free keys first, then those pressed longest ago.
    std::stable_sort(reusable.begin(), reusable.end(), [](const Slot* a, const Slot* b) {
        if ((a->character == 0) != (b->character == 0))
            return a->character == 0;
        return a->last_press < b->last_press;
    });
    // The latest guard among the reused slots wins. Reusing keys last pressed at 5.00 s and 5.04 s
    // gives 5.14 s.
    Clock::time_point not_before{};
    for (std::size_t k = 0; k < missing.size() && k < reusable.size(); ++k) {
        Slot& s = *reusable[k];
        if (s.character != 0)
            not_before = std::max(not_before, s.last_press + REMAP_GUARD);
        s.character = missing[k];
        // The old press belongs to the old character and is already counted in not_before.
        s.last_press = {};
    }
    // When only free slots were taken this is still the clock's epoch: a wait until then ends at
    // once, yet the caller learns that the map has changed.
    return not_before;
}

// Return and Tab match no slot and are not recorded; they need no guard, since their keycodes are
// not reassigned.
void Keymap::note_press(std::uint32_t code, Clock::time_point when) {
    for (Slot& s : slots_)
        if (s.code == code)
            s.last_press = when;
}

std::string Keymap::text() const {
    std::string src = "xkb_keymap {\n  xkb_keycodes \"tavrel\" {\n";
    src += "    minimum = " + std::to_string(MIN_CODE) + ";\n";
    src += "    maximum = " + std::to_string(MAX_CODE) + ";\n";
    src += "    " + key_name(RETURN_CODE) + " = " + std::to_string(RETURN_CODE) + ";\n";
    src += "    " + key_name(TAB_CODE) + " = " + std::to_string(TAB_CODE) + ";\n";
    for (const ModifierKey& m : MODIFIER_KEYS)
        src += "    " + key_name(m.code) + " = " + std::to_string(m.code) + ";\n";
    // Free slots are left out here and again in the symbols section; the two conditions must
    // agree, or a symbol line would name an undeclared key.
    for (const Slot& s : slots_)
        if (s.character != 0)
            src += "    " + key_name(s.code) + " = " + std::to_string(s.code) + ";\n";
    src += "    indicator 1 = \"Caps Lock\";\n    indicator 2 = \"Num Lock\";\n  };\n";
    src += KEY_TYPES;
    // XWayland compiles the map with xkbcomp, which drops the symbols of a map whose
    // compatibility section has no interpretation at all.
    src += R"(  xkb_compatibility "tavrel" {
    virtual_modifiers NumLock;
    interpret Caps_Lock+AnyOfOrNone(all) { action = LockMods(modifiers = Lock); };
    interpret Num_Lock+AnyOfOrNone(all) { virtualModifier = NumLock;
                                          action = LockMods(modifiers = NumLock); };
    interpret Any+AnyOf(all) { action = SetMods(modifiers = modMapMods, clearLocks); };
    indicator "Caps Lock" { whichModState = locked; modifiers = Lock; };
    indicator "Num Lock" { whichModState = locked; modifiers = NumLock; };
  };
)";
    src += "  xkb_symbols \"tavrel\" {\n    name[Group1] = \"Tavrel\";\n";
    for (const ModifierKey& m : MODIFIER_KEYS)
        src += "    key " + key_name(m.code) + " { [ " + m.keysym + " ] };\n    modifier_map " +
               m.modifier + " { " + key_name(m.code) + " };\n";
    src += "    key " + key_name(RETURN_CODE) + " { [ Return ] };\n";
    src += "    key " + key_name(TAB_CODE) + " { [ Tab ] };\n";
    // With ONE_LEVEL the key gives the same symbol whatever modifiers are set, so Caps Lock cannot
    // change the case; "a" and "A" sit on separate keys.
    for (const Slot& s : slots_)
        if (s.character != 0)
            src += "    key " + key_name(s.code) + " { type = \"ONE_LEVEL\", symbols[Group1] = [ " +
                   keysym_name(keysym_for(s.character)) + " ] };\n";
    src += "  };\n};\n";

    // Compiled here first: the compositor gets the canonical form, which every client parses.
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_string(context_, src.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                   XKB_KEYMAP_COMPILE_NO_FLAGS),
        &xkb_keymap_unref);
    if (!keymap)
        throw std::runtime_error("the keyboard map for the typed characters does not compile");
    // libxkbcommon allocates this string with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&free)> out(
        xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &free);
    if (!out)
        throw std::runtime_error("the keyboard map for the typed characters does not compile");
    std::string result(out.get());
    // The NUL becomes part of size(), so the size that upload_keymap announces covers it.
    result.push_back('\0');
    return result;
}

}  // namespace tavrel::platform::wayland
