/*
 * Holds the program's colours and button sizes as constant tables and turns them into Qt palettes
 * and a style sheet. Callers look entries up by theme, category name, fixed role or size name, and
 * a name that is not known gets a neutral or middle entry instead of an error. palette_for feeds
 * the tabs and drop-down lists, dialog_palette_for the dialogs and the dark application palette.
 * apply_application_theme recolours the whole program, but roles that apply_dropdown_theme has set
 * on a combo box stay, so each such list needs its own call after a theme change.
 */
#include "views/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QPalette>
#include <QStyle>
#include <cmath>

#include "model/vocabulary.h"

namespace tavrel {

// The tables are built at the first call and live until the program ends, so callers may keep the
// reference. Values are matched to the fields of Palette by position; reordering the struct would
// mix up colours without a compile error.
const Palette& palette_for(bool dark) {
    static const Palette DARK{QColor("#1f2430"), QColor("#3b4660"), QColor("#f7f9ff"),
                              QColor("#2b3650"), QColor("#2a3244"), QColor("#24304a"),
                              QColor("#ffd166")};
    static const Palette LIGHT{QColor("#f7f9fc"), QColor("#e6ecf8"), QColor("#1f2a44"),
                               QColor("#dbe7ff"), QColor("#ffffff"), QColor("#eef4ff"),
                               QColor("#274690")};
    return dark ? DARK : LIGHT;
}

// Positional as well: window, text, field, bar, neutral, border. In the dark table field and
// neutral are the same colour, so changing one does not change the other.
const DialogPalette& dialog_palette_for(bool dark) {
    static const DialogPalette DARK{QColor("#2b2b2b"), QColor("#ffffff"), QColor("#3c3f41"),
                                    QColor("#1e1e1e"), QColor("#3c3f41"), QColor("#5f6366")};
    static const DialogPalette LIGHT{QColor("#f4f4f4"), QColor("#000000"), QColor("#ffffff"),
                                     QColor("#dddddd"), QColor("#f0f0f0"), QColor("#a0a0a0")};
    return dark ? DARK : LIGHT;
}

// One colour for both themes; the editor's fields and the dark application palette pair it with
// white text.
QColor dialog_selection_color() {
    return QColor("#4a90e2");
}

ColorPair fixed_colors(FixedColor which) {
    const QColor white("#ffffff"), black("#000000");
    // There is no default case, so a compiler with switch warnings on can point out a new
    // enumerator that has no colours yet.
    switch (which) {
        case FixedColor::ThemeButton:
            return {QColor("#8e9aaf"), white};
        case FixedColor::RenameCategory:
            return {QColor("#9c89b8"), white};
        case FixedColor::PinCorner:
        case FixedColor::Backup:
            return {QColor("#577590"), white};
        case FixedColor::AddCategory:
            return {QColor("#43aa8b"), white};
        case FixedColor::RemoveCategory:
        case FixedColor::PinCredentials:
            return {QColor("#d16b86"), white};
        case FixedColor::More:
            return {QColor("#6d597a"), white};
        case FixedColor::Restore:
            return {QColor("#f4a261"), black};
        case FixedColor::BackupManager:
            return {QColor("#7b9acc"), white};
        case FixedColor::ClearSearch:
            return {QColor("#7b8ba1"), white};
        case FixedColor::AddSnippet:
        case FixedColor::EditorSave:
            return {QColor("#90ee90"), black};  // light green
        case FixedColor::ArchiveSnippet:
            return {QColor("#fa8072"), black};  // salmon
        case FixedColor::EditorSaveNew:
            return {QColor("#87ceeb"), black};  // sky blue
        case FixedColor::EditorCancel:
            return {QColor("#f08080"), black};  // light coral
        case FixedColor::DragGhost:
            return {QColor("#add8e6"), black};  // light blue
        case FixedColor::Tooltip:
            return {QColor("#ffffe0"), black};
    }
    // Reached only by a value that matches no case above.
    return {white, black};
}

QColor icon_square_color() {
    return QColor(70, 120, 200);
}

QColor icon_bar_color() {
    return QColor(255, 255, 255);
}

// The comparison is exact, including case, so a renamed or differently written category gets the
// neutral pair at the end.
ColorPair get_tab_accent_colors(std::string_view name, bool dark) {
    const QColor white("#ffffff");
    if (name == TICKETS_NAME)
        return dark ? ColorPair{QColor("#5B8DEF"), white}
                    : ColorPair{QColor("#DCE9FF"), QColor("#1F2A44")};
    if (name == EMAILS_NAME)
        return dark ? ColorPair{QColor("#6FAF6A"), white}
                    : ColorPair{QColor("#E6F4D7"), QColor("#1F2A44")};
    if (name == CREDENTIALS_NAME)
        return dark ? ColorPair{QColor("#C96B6B"), white}
                    : ColorPair{QColor("#FFE0E0"), QColor("#5A1F1F")};
    return dark ? ColorPair{QColor("#55607A"), white}
                : ColorPair{QColor("#E6ECF8"), QColor("#1F2A44")};
}

ColorPair selected_tab_colors(std::string_view name, bool dark) {
    if (dark)
        return get_tab_accent_colors(name, true);
    const QColor white("#ffffff");
    if (name == TICKETS_NAME)
        return {QColor("#2f62c0"), white};
    if (name == EMAILS_NAME)
        return {QColor("#3b7a35"), white};
    if (name == CREDENTIALS_NAME)
        return {QColor("#a33b3b"), white};
    // Other categories borrow the light theme's title colour as their background, so a change of
    // title_fg also changes their selected tab.
    return {palette_for(false).title_fg, white};
}

QColor unselected_tab_color(bool dark) {
    return dark ? palette_for(true).bar_bg : QColor("#eef3ff");
}

double contrast_ratio(const QColor& a, const QColor& b) {
    // Relative luminance: each channel is first turned from its sRGB value into linear light, so
    // 0.5 becomes about 0.214. Small values use the straight part of the curve.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        // The weights add up to 1, so white has luminance 1 and black 0.
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger value on top makes the order of the arguments irrelevant. White and black
    // give 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Chosen by name like the tab accents but from a separate set of colours, so changing one set
// leaves the other as it is.
ColorPair snippet_button_colors(std::string_view name, bool dark) {
    const QColor white("#ffffff");
    if (name == CREDENTIALS_NAME)
        return dark ? ColorPair{QColor("#d16b86"), white}
                    : ColorPair{QColor("#ffe0e8"), QColor("#4a2030")};
    if (name == EMAILS_NAME)
        return dark ? ColorPair{QColor("#5aa469"), white}
                    : ColorPair{QColor("#e6f7df"), QColor("#254029")};
    if (name == TICKETS_NAME)
        return dark ? ColorPair{QColor("#4f8edc"), white}
                    : ColorPair{QColor("#dcecff"), QColor("#1f3e66")};
    return dark ? ColorPair{QColor("#55607a"), white}
                : ColorPair{QColor("#eef2f9"), QColor("#25304a")};
}

// The numbers fill ButtonGeometry by position: width, height, wrap, inner_pady, outer_pady, padx,
// bd, highlightthickness.
ButtonGeometry button_geometry_for(std::string_view size) {
    if (size == BUTTON_SMALL)
        return {28, 1, 240, 0, 1, 1, 1, 0};
    if (size == BUTTON_LARGE)
        return {34, 2, 320, 4, 2, 4, 2, 0};
    // The middle row, also used for an unknown size name. It differs from the small one only in
    // inner_pady, 2 instead of 0, and padx, 2 instead of 1.
    return {28, 1, 240, 2, 1, 2, 1, 0};
}

QString notebook_style_sheet(bool dark, const ColorPair& accent, const ColorPair& selected) {
    const Palette& p = palette_for(dark);
    // The order of the rules counts: hover and selected weigh the same, so the later one wins and
    // the selected tab keeps its colours under the mouse.
    return QStringLiteral(
               "QTabBar { background: %1; }"
               "QTabBar::tab { background: %2; color: %3; padding: 5px 10px; border: 0px;"
               " margin-right: 2px; border-top-left-radius: 4px; border-top-right-radius: 4px; }"
               "QTabBar::tab:hover { background: %4; color: %5; }"
               "QTabBar::tab:selected { background: %6; color: %7; }")
        .arg(p.bg.name(), unselected_tab_color(dark).name(), p.btn_fg.name(),
             accent.background.name(), accent.text.name(), selected.background.name(),
             selected.text.name());
}

void apply_application_theme(bool dark) {
    // Starts from the style's standard palette and not from the current one, so nothing of the
    // dark theme remains after a switch to light.
    QPalette pal = QApplication::style()->standardPalette();
    if (dark) {
        const DialogPalette& c = dialog_palette_for(true);
        const QColor disabled("#8a8a8a");
        pal.setColor(QPalette::Window, c.bg);
        pal.setColor(QPalette::WindowText, c.fg);
        pal.setColor(QPalette::Base, c.field);
        pal.setColor(QPalette::AlternateBase, c.bg);
        pal.setColor(QPalette::Text, c.fg);
        pal.setColor(QPalette::Button, c.neutral);
        pal.setColor(QPalette::ButtonText, c.fg);
        pal.setColor(QPalette::BrightText, QColor("#ff6b6b"));
        pal.setColor(QPalette::Highlight, dialog_selection_color());
        pal.setColor(QPalette::HighlightedText, QColor("#ffffff"));
        pal.setColor(QPalette::ToolTipBase, c.field);
        pal.setColor(QPalette::ToolTipText, c.fg);
        pal.setColor(QPalette::PlaceholderText, disabled);
        pal.setColor(QPalette::Link, QColor("#8ab4f8"));
        // lighter(130) raises the brightness by 30 percent: the border's strongest channel goes
        // from 102 to about 132.
        pal.setColor(QPalette::Light, c.border.lighter(130));
        pal.setColor(QPalette::Midlight, c.border);
        pal.setColor(QPalette::Mid, c.bar);
        pal.setColor(QPalette::Dark, c.bar);
        pal.setColor(QPalette::Shadow, QColor("#000000"));
        // Must follow the calls above, because setColor without a group writes the disabled group
        // too and would overwrite these greys.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                         QPalette::HighlightedText})
            pal.setColor(QPalette::Disabled, role, disabled);
        pal.setColor(QPalette::Disabled, QPalette::Button, c.bg);
    }
    // Setting a palette makes Qt notify and repaint widgets, so an equal one is not set again.
    if (QApplication::palette() != pal)
        QApplication::setPalette(pal);
}

void apply_dropdown_theme(QComboBox* combo, bool dark) {
    if (!combo)
        return;
    // Colours through the palette: the style then draws its own arrow in the text colour,
    // sharp at every scale, where a style sheet would need an arrow image.
    if (!combo->styleSheet().isEmpty())
        combo->setStyleSheet(QString());
    const Palette& p = palette_for(dark);
    QPalette pal = combo->palette();
    // The disabled group is left as it is, so a disabled list does not take on the active colours.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Button, p.entry_bg);
        pal.setColor(g, QPalette::Window, p.entry_bg);
        pal.setColor(g, QPalette::Base, p.entry_bg);
        pal.setColor(g, QPalette::ButtonText, p.btn_fg);
        pal.setColor(g, QPalette::WindowText, p.btn_fg);
        pal.setColor(g, QPalette::Text, p.btn_fg);
        pal.setColor(g, QPalette::Highlight, p.btn_bg);
        pal.setColor(g, QPalette::HighlightedText, p.btn_fg);
    }
    combo->setPalette(pal);
}

}  // namespace tavrel
