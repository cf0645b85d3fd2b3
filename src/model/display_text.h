#pragma once
// How stored names and labels are shown: on one line, without the invisible characters that
// reorder or hide text, and shortened where a widget has no room. The stored text never
// changes; these only make the text that a widget draws.

#include <QString>
#include <string_view>

namespace tavrel {

// Explicit direction marks, embeddings, overrides and isolates: they reorder what is drawn
// ("txt.exe" behind an override reads "exe.txt").
bool is_bidi_control(char32_t c);

// One line of text as it is drawn: direction controls are dropped, every line break (CR LF,
// LF, CR, VT, FF, NEL, U+2028, U+2029) and tab becomes one space, and the remaining control
// characters are dropped. Text without any of these is returned as is.
QString display_line(const QString& text);

// Cuts a text after `max_chars` user-perceived characters and ends it with "…"; text that
// fits is returned as is.
QString elide_chars(const QString& text, int max_chars);

// Longest name shown in a menu entry or a tab title, in user-perceived characters.
inline constexpr int MENU_TEXT_MAX_CHARS = 48;

// A name as a menu entry or tab title shows it: one line, elided, and with "&" doubled so the
// toolkit does not take it for a keyboard mnemonic.
QString menu_text(std::string_view name);

// Rich-text form of a plain text, for widgets that guess the format (tooltips): markup in
// the text is shown literally.
QString plain_tooltip(const QString& text);

}  // namespace tavrel
