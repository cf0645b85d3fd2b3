// What the user sees of names and labels, and the colours of both themes, on the real window:
// the favourites bar at the narrowest window, stored names through every place that shows
// them, and the theme of the bar, the board and the drop-down lists.

#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QtTest>

#include "app_fixture.h"
#include "editing/editing_fixture.h"
#include "model/display_text.h"
#include "model/vocabulary.h"
#include "views/board.h"
#include "views/favorites_bar.h"
#include "views/main_window.h"
#include "views/theme.h"
#include "views/window_placement.h"

using namespace tavrel;
using namespace tavrel::testing;

namespace {

const QChar ELLIPSIS(0x2026);

// Plain text of a tooltip as the tooltip shows it.
QString shown_tooltip(const QString& tip) {
    QTextDocument doc;
    if (Qt::mightBeRichText(tip))
        doc.setHtml(tip);
    else
        doc.setPlainText(tip);
    return doc.toPlainText();
}

// Eight favourites of about twenty characters, as a real user's might be.
Json eight_long_favourites() {
    const char* labels[] = {"Customer greeting A",    "Customer greeting B",
                            "Escalation to level 2",  "Refund policy reply",
                            "Shipping delay notice",  "Password reset steps",
                            "Meeting follow-up note", "Weekly status summary"};
    Json snippets = Json::array();
    for (const char* l : labels)
        snippets.push_back(make_snippet(l, "text", true));
    return Json::array({make_category("Work", ACTION_AUTOPASTE, SORT_FAVORITES, snippets)});
}

std::vector<FavoriteButton*> bar_buttons(TavrelApp& app) {
    std::vector<FavoriteButton*> out;
    QLayout* l = widget<QFrame>(app, "favorites_bar")->layout();
    for (int i = 0; i < l->count(); ++i)
        if (auto* b = qobject_cast<FavoriteButton*>(l->itemAt(i)->widget()))
            out.push_back(b);
    return out;
}

QLabel* bar_caption(TavrelApp& app) {
    return qobject_cast<QLabel*>(
        widget<QFrame>(app, "favorites_bar")->layout()->itemAt(0)->widget());
}

TavrelApp& start_with(AppFixture& f, Json categories, bool dark = true) {
    Json extra = Json::object();
    extra["dark_mode"] = dark;
    f.write_config(config_with(std::move(categories), extra));
    TavrelApp& app = f.start();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return app;
}

void resize_window(TavrelApp& app, int width) {
    app.window()->resize(width, app.window()->height());
    QCoreApplication::processEvents();
    app.window()->layout()->activate();
    widget<QFrame>(app, "favorites_bar")->layout()->activate();
}

// Distance of two colours, summed over the channels.
int distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

}  // namespace

class TestDisplay : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        // The program's own style, as main() sets it.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }

    // ---- favourites bar -------------------------------------------------------------------

    void share_width_data() {
        QTest::addColumn<QList<int>>("natural");
        QTest::addColumn<QList<int>>("minimum");
        QTest::addColumn<int>("room");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("all fit") << QList<int>{50, 80} << QList<int>{20, 20} << 200
                                 << QList<int>{50, 80};
        QTest::newRow("widest gives way first")
            << QList<int>{40, 200, 100} << QList<int>{20, 20, 20} << 200 << QList<int>{40, 80, 80};
        QTest::newRow("equal shares")
            << QList<int>{100, 100, 100} << QList<int>{20, 20, 20} << 90 << QList<int>{30, 30, 30};
        QTest::newRow("spare pixels go to shortened entries")
            << QList<int>{100, 100} << QList<int>{10, 10} << 101 << QList<int>{51, 50};
        QTest::newRow("a minimum above the share is kept")
            << QList<int>{100, 100} << QList<int>{70, 10} << 100 << QList<int>{70, 30};
        QTest::newRow("below the minimums: equal shares, never past the room")
            << QList<int>{100, 100, 100} << QList<int>{50, 50, 50} << 60 << QList<int>{20, 20, 20};
        QTest::newRow("no room") << QList<int>{100} << QList<int>{50} << -5 << QList<int>{0};
    }
    void share_width() {
        QFETCH(QList<int>, natural);
        QFETCH(QList<int>, minimum);
        QFETCH(int, room);
        QFETCH(QList<int>, widths);
        const std::vector<int> got = FavoritesBarLayout::share_width(
            {natural.begin(), natural.end()}, {minimum.begin(), minimum.end()}, room);
        QCOMPARE(QList<int>(got.begin(), got.end()), widths);
    }

    void favourites_bar_fits_the_narrowest_window_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void favourites_bar_fits_the_narrowest_window() {
        QFETCH(bool, dark);
        AppFixture f;
        TavrelApp& app = start_with(f, eight_long_favourites(), dark);
        resize_window(app, MIN_WIDTH);
        QCOMPARE(app.window()->width(), app.window()->minimumWidth());

        std::vector<FavoriteButton*> buttons = bar_buttons(app);
        QCOMPARE(buttons.size(), size_t(8));
        QLabel* caption = bar_caption(app);
        QVERIFY(caption);
        QCOMPARE(caption->text(), QStringLiteral("★ Favorites:"));
        // The caption keeps its colon: it is as wide as its text needs.
        QVERIFY(caption->width() >= caption->fontMetrics().horizontalAdvance(caption->text()));

        std::vector<QWidget*> entries{caption};
        entries.insert(entries.end(), buttons.begin(), buttons.end());
        const QRect window = app.window()->rect();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            QWidget* w = entries[i];
            QVERIFY(w->isVisible());
            const QRect r(w->mapTo(app.window(), QPoint(0, 0)), w->size());
            QVERIFY2(window.contains(r),
                     qPrintable(QStringLiteral("entry %1 runs past the window").arg(i)));
            QVERIFY(widget<QFrame>(app, "favorites_bar")->rect().contains(w->geometry()));
            QVERIFY(w->width() > 0);
            for (std::size_t j = i + 1; j < entries.size(); ++j)
                QVERIFY2(!w->geometry().intersects(entries[j]->geometry()),
                         qPrintable(QStringLiteral("entries %1 and %2 overlap").arg(i).arg(j)));
        }
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            FavoriteButton* b = buttons[i];
            const QString shown = b->shown_caption();
            // The number stays wherever the bar could give the button the room for "N. …".
            // With the wider fonts Wine offers it cannot at the narrowest window: the button is
            // then below its own minimum size. Here the fonts leave room for every one.
#ifdef Q_OS_WIN
            const bool squeezed = b->width() < b->minimumSizeHint().width();
#else
            const bool squeezed = false;
            QVERIFY2(b->width() >= b->minimumSizeHint().width(),
                     qPrintable(QStringLiteral("%1 px, below its minimum of %2 px")
                                    .arg(b->width())
                                    .arg(b->minimumSizeHint().width())));
#endif
            QVERIFY2(shown.startsWith(QStringLiteral("%1. ").arg(i + 1)) || squeezed,
                     qPrintable(QStringLiteral("%1 in %2 px").arg(shown).arg(b->width())));
            QVERIFY2(shown.endsWith(ELLIPSIS), qPrintable(shown));
            QVERIFY(b->fontMetrics().horizontalAdvance(shown) <= b->width());
            QCOMPARE(shown_tooltip(b->toolTip()), b->label());
        }
        QCOMPARE(buttons[0]->label(), QStringLiteral("Customer greeting A"));

        // With room to spare every caption is whole, and the bar still ends inside the window
        // (wider than 1900 pixels where the font is as wide as Wine's).
        resize_window(
            app, std::max(1900, widget<QFrame>(app, "favorites_bar")->sizeHint().width() + 40));
        for (FavoriteButton* b : bar_buttons(app)) {
            QVERIFY2(!b->shown_caption().endsWith(ELLIPSIS), qPrintable(b->shown_caption()));
            QVERIFY(app.window()->rect().contains(
                QRect(b->mapTo(app.window(), QPoint(0, 0)), b->size())));
        }
    }

    void favourites_bar_keeps_its_order_and_clicks() {
        AppFixture f;
        TavrelApp& app = start_with(f, eight_long_favourites());
        resize_window(app, MIN_WIDTH);
        std::vector<FavoriteButton*> buttons = bar_buttons(app);
        for (std::size_t i = 1; i < buttons.size(); ++i)
            QVERIFY(buttons[i]->x() > buttons[i - 1]->x());
        app.set_status(QStringLiteral("earlier"));
        QTest::mouseClick(buttons[2], Qt::LeftButton);  // "3. Escalation to level 2"
        QVERIFY(widget<QLabel>(app, "status_label")->text() != QStringLiteral("earlier"));
    }

    // ---- theme ------------------------------------------------------------------------------

    void theme_colours_of_bar_board_and_lists_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void theme_colours_of_bar_board_and_lists() {
        QFETCH(bool, dark);
        AppFixture f;
        TavrelApp& app = start_with(f, eight_long_favourites(), dark);
        resize_window(app, 900);
        const Palette& p = palette_for(dark);

        // The bar's caption sits on the bar's own colour, in the theme's text colour.
        QLabel* caption = bar_caption(app);
        const QImage bar = widget<QFrame>(app, "favorites_bar")->grab().toImage();
        const QRect c = caption->geometry();
        QVERIFY(!caption->autoFillBackground());
        QCOMPARE(QColor(bar.pixel(c.left() + 1, c.bottom())), p.accent_bg);
        QCOMPARE(QColor(bar.pixel(c.right() + 3, c.center().y())), p.accent_bg);
        QCOMPARE(caption->palette().color(QPalette::WindowText), p.btn_fg);
        // The entries are filled with the theme's button colour.
        FavoriteButton* b = bar_buttons(app).front();
        const QImage button = b->grab().toImage();
        QCOMPARE(QColor(button.pixel(b->width() - 4, b->height() / 2)), p.btn_bg);
        bool text_drawn = false;
        for (int x = 0; x < button.width() && !text_drawn; ++x)
            for (int y = 0; y < button.height(); ++y)
                text_drawn |= distance(button.pixel(x, y), p.btn_fg) < 60;
        QVERIFY(text_drawn);

        // The "Favorites" header of the board is a strip of the bar's colour with theme text,
        // not a light strip on a dark board.
        const int work = category_index(app, "Work");
        app.jump_to_tab(work);
        BoardView* view = board(app, work);
        BoardModel* model = board_model(app, work);
        QCOMPARE(model->row(0).kind, RowKind::FavoritesHeader);
        const QRect header = view->visualRect(model->index(0));
        const QImage board = view->viewport()->grab().toImage();
        QCOMPARE(QColor(board.pixel(header.right() - 8, header.center().y())), p.accent_bg);
        QCOMPARE(QColor(board.pixel(header.right() - 8, header.top())), p.bg);

        // The drop-down lists show a real arrow: a downward triangle in the text colour's
        // direction, wider at the top than at the bottom, at the right end of the field.
        for (QComboBox* combo :
             {widget<QComboBox>(app, "mode_dropdown"), widget<QComboBox>(app, "sort_dropdown"),
              widget<QComboBox>(app, "size_dropdown")}) {
            QVERIFY(combo->styleSheet().isEmpty());
            const QImage img = combo->grab().toImage();
            const QColor field(img.pixel(img.width() / 2, img.height() - 4));
            // The style shades the field a little; it stays the theme's field colour.
            QVERIFY(distance(field, p.entry_bg) < 80);
            QList<int> row_widths;
            for (int y = 3; y < img.height() - 3; ++y) {
                int w = 0;
                for (int x = img.width() - 22; x < img.width() - 3; ++x)
                    w += distance(img.pixel(x, y), p.btn_fg) < distance(img.pixel(x, y), field) ? 1
                                                                                                : 0;
                if (w > 0)
                    row_widths << w;
            }
            QVERIFY2(row_widths.size() >= 3,
                     qPrintable(QStringLiteral("%1 rows").arg(row_widths.size())));
            QVERIFY2(
                row_widths.front() >= row_widths.back() + 3,
                qPrintable(
                    QStringLiteral("%1 .. %2").arg(row_widths.front()).arg(row_widths.back())));
            for (int i = 1; i < row_widths.size(); ++i)
                QVERIFY(row_widths[i] <= row_widths[i - 1]);
        }
    }

    void theme_switch_recolours_the_bar_at_once() {
        AppFixture f;
        TavrelApp& app = start_with(f, eight_long_favourites(), true);
        QCOMPARE(bar_caption(app)->palette().color(QPalette::WindowText), palette_for(true).btn_fg);
        QTest::mouseClick(widget<QPushButton>(app, "theme_button"), Qt::LeftButton);
        QVERIFY(!app.document().dark_mode());
        QCOMPARE(bar_caption(app)->palette().color(QPalette::WindowText),
                 palette_for(false).btn_fg);
        FavoriteButton* b = bar_buttons(app).front();
        const QImage button = b->grab().toImage();
        QCOMPARE(QColor(button.pixel(b->width() - 4, b->height() / 2)), palette_for(false).btn_bg);
    }

    // The selected tab of the light theme stands out from the others (WCAG contrast of at
    // least 3:1), with readable text; measured on the painted tab bar.
    void selected_tab_stands_out_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain category") << QStringLiteral("Work");
        QTest::newRow("tickets") << qs(TICKETS_NAME);
        QTest::newRow("emails") << qs(EMAILS_NAME);
        QTest::newRow("credentials") << qs(CREDENTIALS_NAME);
    }
    void selected_tab_stands_out() {
        QFETCH(QString, name);
        const ColorPair selected = selected_tab_colors(name.toStdString(), false);
        QVERIFY(contrast_ratio(selected.background, unselected_tab_color(false)) >= 3.0);
        QVERIFY(contrast_ratio(selected.background, selected.text) >= 4.5);

        AppFixture f;
        Json cats = eight_long_favourites();
        cats.push_back(
            make_category(name.toStdString(), ACTION_AUTOPASTE, SORT_MANUAL, Json::array()));
        cats.push_back(make_category("Other", ACTION_AUTOPASTE, SORT_MANUAL, Json::array()));
        TavrelApp& app = start_with(f, cats, false);
        resize_window(app, 900);
        const int at = category_index(app, name.toStdString());
        app.jump_to_tab(at);
        QCoreApplication::processEvents();
        QTabBar* bar = app.window()->tab_bar();
        const int other = at == 0 ? 1 : 0;
        const QImage img = bar->grab().toImage();
        const QRect sel = bar->tabRect(at), off = bar->tabRect(other);
        const QColor sel_px(img.pixel(sel.left() + 3, sel.center().y()));
        const QColor off_px(img.pixel(off.left() + 3, off.center().y()));
        QCOMPARE(sel_px, selected.background);
        QVERIFY2(contrast_ratio(sel_px, off_px) >= 3.0,
                 qPrintable(QStringLiteral("%1 against %2").arg(sel_px.name(), off_px.name())));
    }

    // A theme switch draws the boards in the new colours at once.
    void theme_switch_redraws_the_boards_at_once() {
        AppFixture f;
        TavrelApp& app = start_with(f, eight_long_favourites(), true);
        const int work = category_index(app, "Work");
        QCOMPARE(board_model(app, work)->colors().background,
                 snippet_button_colors("Work", true).background);
        QTest::mouseClick(widget<QPushButton>(app, "theme_button"), Qt::LeftButton);
        QCOMPARE(board_model(app, work)->colors().background,
                 snippet_button_colors("Work", false).background);
        QCOMPARE(board_model(app, work)->colors().text, snippet_button_colors("Work", false).text);
    }

    // Menus, message boxes, prompts and the managers take the theme from the program's palette.
    void menus_and_dialogs_follow_the_theme() {
        AppFixture f;
        TavrelApp& app = start_with(f, eight_long_favourites(), true);
        const DialogPalette& dark = dialog_palette_for(true);
        QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("x"),
                        QMessageBox::Ok, app.window());
        for (QWidget* w : {static_cast<QWidget*>(widget<QMenu>(app, "more_menu")),
                           static_cast<QWidget*>(&box)}) {
            QCOMPARE(w->palette().color(QPalette::Window), dark.bg);
            QCOMPARE(w->palette().color(QPalette::WindowText), dark.fg);
        }
        QCOMPARE(QApplication::palette().color(QPalette::Base), dark.field);

        QTest::mouseClick(widget<QPushButton>(app, "theme_button"), Qt::LeftButton);
        const QPalette standard = QApplication::style()->standardPalette();
        QTRY_COMPARE(box.palette().color(QPalette::Window), standard.color(QPalette::Window));
        QTRY_COMPARE(widget<QMenu>(app, "more_menu")->palette().color(QPalette::Window),
                     standard.color(QPalette::Window));
    }

    // At the narrowest width the window allows, every button, label and drop-down list of the
    // rows keeps its whole caption and none overlaps the next; also with the PIN button shown.
    // Run at 100 %, and at 150 % and 200 % as test_display_rows_150 / _200.
    void rows_keep_their_captions_at_the_narrowest_width() {
        AppFixture f;
        Json cats = eight_long_favourites();
        cats.push_back(make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL,
                                     Json::array()));
        TavrelApp& app = start_with(f, cats, false);
        QVERIFY(app.window()->minimumWidth() >= MIN_WIDTH);
        for (const std::string& tab : {std::string("Work"), std::string(CREDENTIALS_NAME)}) {
            app.jump_to_tab(category_index(app, tab));
            QCoreApplication::processEvents();
            resize_window(app, 100);  // as narrow as it goes
            QCOMPARE(app.window()->width(), app.window()->minimumWidth());
            for (const char* row : {"top_row", "controls_row", "bottom_row_1"}) {
                QList<QWidget*> shown;
                for (QWidget* w : widget<QFrame>(app, row)->findChildren<QWidget*>(
                         QString(), Qt::FindDirectChildrenOnly))
                    if (w->isVisible() && (qobject_cast<QAbstractButton*>(w) ||
                                           qobject_cast<QLabel*>(w) || qobject_cast<QComboBox*>(w)))
                        shown << w;
                std::sort(shown.begin(), shown.end(),
                          [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
                for (int i = 0; i < shown.size(); ++i) {
                    QWidget* w = shown[i];
                    const int needs = qobject_cast<QComboBox*>(w) ? w->minimumSizeHint().width()
                                                                  : w->sizeHint().width();
                    QVERIFY2(w->width() >= needs,
                             qPrintable(QStringLiteral("%1 in %2 (%3): %4 < %5")
                                            .arg(w->objectName(), QString::fromLatin1(row), qs(tab))
                                            .arg(w->width())
                                            .arg(needs)));
                    QVERIFY(w->geometry().right() < widget<QFrame>(app, row)->width());
                    if (i > 0)
                        QVERIFY2(shown[i - 1]->geometry().right() < w->x(),
                                 qPrintable(shown[i - 1]->objectName() + " overlaps " +
                                            w->objectName()));
                }
            }
        }
    }

    // ---- names ------------------------------------------------------------------------------

    void names_are_shown_literally_data() {
        QTest::addColumn<QString>("name");   // category name and snippet label
        QTest::addColumn<QString>("entry");  // tab title and menu entry
        QTest::addColumn<QString>("line");   // the label on one line, as bar and board draw it
        QTest::addColumn<QString>("file");   // suggested name of the category export
        QTest::newRow("ampersand") << "R&D"
                                   << "R&&D"
                                   << "R&D"
                                   << "R&D.json";
        QTest::newRow("markup") << "<b>x</b>"
                                << "<b>x</b>"
                                << "<b>x</b>"
                                << "<b>x<-b>.json";
        QTest::newRow("direction override")
            << QString::fromUtf8("Signature \u202Etxt.exe") << "Signature txt.exe"
            << "Signature txt.exe"
            << "Signature txt.exe.json";
        QTest::newRow("line break") << "two\nlines"
                                    << "two lines"
                                    << "two lines"
                                    << "twolines.json";
        QTest::newRow("5,000 characters") << QString(5000, 'n') << QString(47, 'n') + ELLIPSIS
                                          << QString(5000, 'n') << QString(250, 'n') + ".json";
    }
    void names_are_shown_literally() {
        QFETCH(QString, name);
        QFETCH(QString, entry);
        QFETCH(QString, line);
        QFETCH(QString, file);
        AppFixture f;
        const std::string n = name.toStdString();
        Json cats = Json::array({make_category("Other", ACTION_AUTOPASTE, SORT_MANUAL,
                                               Json::array({make_snippet("plain", "p")})),
                                 make_category(n, ACTION_AUTOPASTE, SORT_MANUAL,
                                               Json::array({make_snippet(n, "text", true)}))});
        TavrelApp& app = start_with(f, cats);
        resize_window(app, 720);
        const int ci = category_index(app, n);
        QVERIFY(ci >= 0);
        // Stored text never changes.
        QCOMPARE(qs(category_name(app.document().data()[ci])), name);
        QCOMPARE(qs(snippet_label(category_snippets(app.document().data()[ci])[0])), name);

        // Tab title: literal, one line, no keyboard mnemonic; the whole name in its tooltip
        // when it had to be shortened.
        QCOMPARE(widget<QTabWidget>(app, "tabs")->tabText(ci), entry);
        QVERIFY(QKeySequence::mnemonic(widget<QTabWidget>(app, "tabs")->tabText(ci)).isEmpty());
        if (entry.endsWith(ELLIPSIS))
            QCOMPARE(shown_tooltip(widget<QTabWidget>(app, "tabs")->tabToolTip(ci)), line);
        QVERIFY(app.window()->tab_bar()->tabRect(ci).width() < app.window()->width());

        // Snippet menu of the other category: the "Move To Category" entry.
        QMenu* menu = open_snippet_menu(app, category_index(app, "Other"), 0);
        QVERIFY(menu);
        QAction* move = menu_action(menu, QStringLiteral("Move To Category"));
        QVERIFY(move && move->menu());
        QCOMPARE(menu_texts(move->menu()),
                 (QStringList{qs(TICKETS_NAME), qs(EMAILS_NAME), entry, qs(CREDENTIALS_NAME)}));
        QVERIFY(QKeySequence::mnemonic(move->menu()->actions().at(2)->text()).isEmpty());
        menu->close();

        // Favourites bar: one line, shortened to its room, the whole label in the tooltip.
        FavoriteButton* b = bar_buttons(app).front();
        QCOMPARE(b->label(), line);
        QCOMPARE(shown_tooltip(b->toolTip()), line);
        QVERIFY(QKeySequence::mnemonic(b->text()).isEmpty());
        const QString shown = b->shown_caption();
        QVERIFY(!shown.contains('\n') && !shown.contains(QChar(0x202E)));
        QVERIFY(b->fontMetrics().horizontalAdvance(shown) <= b->width());

        // Board row: one line of the button's width, shortened with "…" when it is longer.
        app.jump_to_tab(ci);
        BoardModel* model = board_model(app, ci);
        const int row = model->row_of_snippet(0);
        const QFont font = board(app, ci)->font();
        const ButtonGeometry g = button_geometry_for(app.document().button_size());
        const QStringList lines =
            BoardDelegate::caption_lines(model->row(row).text, font, g.wrap, g.height);
        QCOMPARE(lines.size(), 1);
        QVERIFY(QFontMetrics(font).horizontalAdvance(lines[0]) <= g.wrap);
        QVERIFY(!lines[0].contains('\n') && !lines[0].contains(QChar(0x202E)));
        const QString caption = model->row(row).text;
        if (QFontMetrics(font).horizontalAdvance(display_line(caption)) <= g.wrap)
            QCOMPARE(lines[0], display_line(caption));
        else
            QVERIFY(lines[0].endsWith(ELLIPSIS));
        // Two-line buttons wrap first and shorten the second line.
        const QStringList large = BoardDelegate::caption_lines(caption, font, 320, 2);
        QVERIFY(large.size() <= 2);
        if (name.size() > 1000) {
            QCOMPARE(large.size(), 2);
            QVERIFY(large[1].endsWith(ELLIPSIS));
        }

        // Suggested file name of the category export.
        trigger_more(app, QStringLiteral("Export Current Category"));
        QVERIFY(f.dialogs.last());
        QCOMPARE(f.dialogs.last()->kind, QStringLiteral("save_file"));
        QCOMPARE(f.dialogs.last()->initial, file);
    }
};

QTEST_MAIN(TestDisplay)
#include "test_display.moc"
