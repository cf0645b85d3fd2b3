#pragma once
// Colours and sizes of the main window: the two palettes, the fixed colours of the bar buttons,
// the tab accents, the snippet button colours and the button geometry rows.

#include <QColor>
#include <QString>
#include <string_view>

class QComboBox;

namespace tavrel {

struct Palette {
    QColor bg, btn_bg, btn_fg, bar_bg, entry_bg, accent_bg, title_fg;
};
const Palette& palette_for(bool dark);

struct ColorPair {
    QColor background;
    QColor text;
};

// Tab accent of a category name (exact comparison with the protected names).
ColorPair get_tab_accent_colors(std::string_view category_name, bool dark);
// Snippet button colours of a category name.
ColorPair snippet_button_colors(std::string_view category_name, bool dark);

struct ButtonGeometry {
    int width;  // requested width in average characters
    int height;  // lines of text
    int wrap;   // pixels
    int inner_pady, outer_pady, padx, bd, highlightthickness;
};
ButtonGeometry button_geometry_for(std::string_view button_size);

// Style sheet shared by every notebook and drop-down list of the program.
QString notebook_style_sheet(bool dark, const ColorPair& accent);
// Colours a drop-down list (field, arrow and its pop-up list) with the theme.
void apply_dropdown_theme(QComboBox* combo, bool dark);

}  // namespace tavrel
