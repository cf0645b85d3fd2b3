#pragma once
// Every colour of the program and the sizes of the main window: the two palettes, the dialogs'
// palettes, the fixed colours of the buttons that keep theirs in both themes, the tab accents,
// the snippet button colours, the icon's colours and the button geometry rows.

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

// The snippet editor's and the Backup Manager's colours: window, text, entry fields, button bar,
// neutral (disabled) buttons, field borders.
struct DialogPalette {
    QColor bg, fg, field, bar, neutral, border;
};
const DialogPalette& dialog_palette_for(bool dark);
// Background of selected text and list rows in the dialogs (its text is white).
QColor dialog_selection_color();

// Buttons and small windows whose colours do not follow the theme.
enum class FixedColor {
    ThemeButton,
    RenameCategory,
    PinCorner,
    AddCategory,
    RemoveCategory,
    More,
    Backup,
    Restore,
    BackupManager,
    ClearSearch,
    PinCredentials,
    AddSnippet,      // the board's "Add"
    ArchiveSnippet,  // the board's "Archive"
    EditorSaveNew,
    EditorSave,
    EditorCancel,
    DragGhost,
    Tooltip,
};
ColorPair fixed_colors(FixedColor which);

// The program's icon: the rounded square and its three bars.
QColor icon_square_color();
QColor icon_bar_color();

// Tab accent of a category name (exact comparison with the protected names).
ColorPair get_tab_accent_colors(std::string_view category_name, bool dark);
// The selected tab's colours: in the light theme a strong colour that stands out from the pale
// unselected tabs (a contrast ratio of at least 3:1), in the dark theme the accent itself.
ColorPair selected_tab_colors(std::string_view category_name, bool dark);
// Background of the tabs that are not selected.
QColor unselected_tab_color(bool dark);
// WCAG contrast ratio of two colours, 1 to 21.
double contrast_ratio(const QColor& a, const QColor& b);
// Snippet button colours of a category name.
ColorPair snippet_button_colors(std::string_view category_name, bool dark);

struct ButtonGeometry {
    int width;   // requested width in average characters
    int height;  // lines of text
    int wrap;    // pixels
    int inner_pady, outer_pady, padx, bd, highlightthickness;
};
ButtonGeometry button_geometry_for(std::string_view button_size);

// Style sheet shared by every notebook and drop-down list of the program.
QString notebook_style_sheet(bool dark, const ColorPair& accent, const ColorPair& selected);
// The whole program's palette: menus, drop-down lists, message boxes, prompts and small windows
// follow the theme; widgets with colours of their own keep them.
void apply_application_theme(bool dark);
// Colours a drop-down list (field, arrow and its pop-up list) with the theme.
void apply_dropdown_theme(QComboBox* combo, bool dark);

}  // namespace tavrel
