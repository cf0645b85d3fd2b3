#pragma once
// A real TavrelApp on the offscreen platform, with its files in a temporary folder, scripted
// dialogs, a stand-in platform and a clock that counts the saves.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

#include "actions/auto_paster.h"
#include "app/tavrel_app.h"
#include "model/config.h"
#include "platform/platform.h"
#include "support/scripted_dialogs.h"
#include "views/board.h"

namespace tavrel::testing {

// A widget of the main window, by its object name; null when there is none.
template <class W = QWidget>
W* widget(const TavrelApp& app, const char* name) {
    return app.window()->findChild<W*>(QString::fromLatin1(name));
}

// Waits until the typing run under way, if any, has ended: its keys go out from the event loop.
inline void wait_for_typing(const TavrelApp& app, int timeout_ms = 20000) {
    auto* paster = app.findChild<AutoPaster*>(QStringLiteral("auto_paster"));
    QVERIFY(paster);
    QTRY_VERIFY_WITH_TIMEOUT(!paster->is_running(), timeout_ms);
}

// The snippet at (cat_idx, snip_idx) of the document, as the object a file holds; null when
// there is none.
inline Json snippet_of(const TavrelApp& app, int cat_idx, int snip_idx) {
    const Json* s = snippet_at(app.document().data(), cat_idx, snip_idx);
    return s ? expanded_snippet(*s) : Json();
}

// The board of the tab at `index`, and its model.
inline BoardView* board(const TavrelApp& app, int index) {
    QWidget* page = widget<QTabWidget>(app, "tabs")->widget(index);
    return page ? page->findChild<BoardView*>(QStringLiteral("board")) : nullptr;
}

inline BoardModel* board_model(const TavrelApp& app, int index) {
    BoardView* view = board(app, index);
    return view ? view->board_model() : nullptr;
}

// Whole content of a file; empty when it cannot be read.
inline QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a file, creating its folder; private to its owner, as the program keeps its own files.
inline void put_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// Captions of a menu's entries, "---" for a separator; empty for no menu.
inline QStringList menu_texts(QMenu* menu) {
    QStringList out;
    if (!menu)
        return out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

// Titles of the category tabs, in order.
inline QStringList tab_texts(const TavrelApp& app) {
    QStringList out;
    for (int i = 0; i < widget<QTabWidget>(app, "tabs")->count(); ++i)
        out << widget<QTabWidget>(app, "tabs")->tabText(i);
    return out;
}

// Runs the entry of the More menu with this caption, as a click on it would.
inline void trigger_more(TavrelApp& app, const QString& text) {
    for (QAction* a : widget<QMenu>(app, "more_menu")->actions())
        if (a->text() == text) {
            a->trigger();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no More-menu entry %1").arg(text)));
}

struct AppFixture {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<platform::Backend> backend = platform::make_null_backend();
    int clock_calls = 0;  // one per save
    QDateTime now = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    // The steady clock of the PIN waits, stepped by hand.
    qint64 steady_ms = 1'000'000;
    // Timers that tests fire by hand; by default real ones on the event loop.
    OneShotTimer one_shot = event_loop_timer();
    // The lock on the storage location, when a test gives one.
    SingleInstance* instance = nullptr;
    // Whether the user holds a modifier key, as the program's own window would see it.
    std::function<bool()> modifiers_held = [] { return false; };
    // How long a mouse click on a typing snippet waits for a double click: none by default, so
    // a click runs at once; the double-click tests give the real wait.
    std::function<int()> double_click_ms = [] { return 0; };
    // With hold_timers(): the timers started since, in order, until fired.
    struct HeldTimer {
        int ms;
        QPointer<QObject> owner;
        std::function<void()> fire;
    };
    std::vector<HeldTimer> held;
    std::unique_ptr<TavrelApp> app;

    QString base() const { return dir.filePath("base"); }
    QString appdata() const { return dir.filePath("appdata/Tavrel"); }
    QString config_path() const { return QDir(base()).filePath("tavrel_config.json"); }

    AppFixture() { QDir().mkpath(base()); }

    void write_config(const QByteArray& bytes) {
        QFile f(config_path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // As the program leaves it: a file others can read would be reported at start.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    // Builds the app; with `finish` it also lets start-up complete.
    TavrelApp& start(bool finish = true, bool tray = false, platform::Backend* custom = nullptr) {
        AppContext ctx{Storage(base(), appdata()),
                       &dialogs,
                       custom ? custom : backend.get(),
                       [this] {
                           ++clock_calls;
                           now = now.addSecs(1);
                           return now;
                       },
                       tray,
                       instance,
                       one_shot,
                       [this] { return steady_ms; },
                       [this] { return modifiers_held(); },
                       [this] { return double_click_ms(); }};
        app = std::make_unique<TavrelApp>(std::move(ctx));
        if (finish)
            finish_startup();
        return *app;
    }

    // Every one-shot timer of the app is held instead of run (call before start()).
    void hold_timers() {
        one_shot = [this](int ms, QObject* owner, std::function<void()> fire) {
            held.push_back({ms, owner, std::move(fire)});
        };
    }
    // Delays of the held timers, in the order they were started.
    QList<int> held_delays() const {
        QList<int> out;
        for (const HeldTimer& t : held)
            out << t.ms;
        return out;
    }
    // Runs the held timers of this delay, as their time had come: those whose owner is gone do
    // nothing. How many were taken.
    int fire_held(int ms) {
        std::vector<HeldTimer> due;
        for (auto it = held.begin(); it != held.end();) {
            if (it->ms == ms) {
                due.push_back(std::move(*it));
                it = held.erase(it);
            } else {
                ++it;
            }
        }
        for (HeldTimer& t : due)
            if (t.owner)
                t.fire();
        return static_cast<int>(due.size());
    }

    void finish_startup() {
        QTRY_VERIFY_WITH_TIMEOUT(app->config_store().view_saves_enabled(), 2000);
        QCoreApplication::processEvents();
    }

    // Waits until no debounced save is pending: the one started has run, or none was.
    void wait_for_pending_save() {
        QTRY_VERIFY_WITH_TIMEOUT(!app->config_store().pending_save()->isActive(), 5000);
    }

    Json saved() const {
        QFile f(config_path());
        if (!f.open(QIODevice::ReadOnly))
            return Json();
        QByteArray b = f.readAll();
        return Json::parse(b.constBegin(), b.constEnd(), nullptr, false);
    }
};

}  // namespace tavrel::testing
