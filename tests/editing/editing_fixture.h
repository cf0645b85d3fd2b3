#pragma once
// Helpers for driving the snippet editor and the snippet menu the way a user does.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app_fixture.h"
#include "model/qt_text.h"
#include "model/vocabulary.h"
#include "views/board.h"
#include "views/main_window.h"
#include "views/snippet_editor.h"

// Readable failure messages for record comparisons.
namespace nlohmann {
inline char* toString(const tavrel::Json& j) {
    return qstrdup(j.dump().c_str());
}
}  // namespace nlohmann

namespace tavrel::testing {

// A configuration holding the given categories (the built-in ones are added by the loader).
inline QByteArray config_with(Json categories, Json extra = Json::object()) {
    Json cfg = std::move(extra);
    cfg["categories"] = std::move(categories);
    return QByteArray::fromStdString(cfg.dump());
}

inline int category_index(const TavrelApp& app, std::string_view name) {
    for (int i = 0; i < static_cast<int>(app.document().data().size()); ++i)
        if (category_name(app.document().data()[i]) == name)
            return i;
    return -1;
}

// The editor opener blocks until the editor closes, so the steps run from the event loop once
// the editor is shown. Whatever the steps leave open is cancelled, so a failing check inside
// them cannot hang the test.
class EditorScript {
  public:
    EditorScript(TavrelApp& app, std::function<void(SnippetEditor&)> steps) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, &app, steps] {
            SnippetEditor* ed = app.snippet_commands().editor();
            if (!ed || !ed->isVisible())
                return;
            timer_.stop();
            ran_ = true;
            steps(*ed);
            if (app.snippet_commands().editor() && app.snippet_commands().editor()->isVisible()) {
                left_open_ = true;
                app.snippet_commands().editor()->reject();
            }
        });
        timer_.start();
    }
    bool ran() const { return ran_; }
    bool left_open() const { return left_open_; }

  private:
    QTimer timer_;
    bool ran_ = false;
    bool left_open_ = false;
};

// A real button of a board row (Add/Archive), found by its accessible name.
inline QPushButton* board_button(TavrelApp& app, int ci, const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QPushButton* b : board(app, ci)->findChildren<QPushButton*>())
        if (b->accessibleName() == name)
            return b;
    return nullptr;
}

inline void double_click_snippet(TavrelApp& app, int ci, int si) {
    BoardView* view = board(app, ci);
    QPoint p = view->snippet_button_rect(si).center();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, p);
}

// Right-clicks the snippet's button and returns the menu it popped up.
inline QMenu* open_snippet_menu(TavrelApp& app, int ci, int si) {
    app.jump_to_tab(ci);
    QCoreApplication::processEvents();
    BoardView* view = board(app, ci);
    QPoint p = view->snippet_button_rect(si).center();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, p);
    return app.snippet_commands().menu();
}

inline QAction* menu_action(QMenu* menu, const QString& text) {
    if (!menu)
        return nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

}  // namespace tavrel::testing
