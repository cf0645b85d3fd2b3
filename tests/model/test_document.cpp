// The document: reading through accessors, one announcement per change that took effect, of
// the right kind, and none for a change that leaves the state as it was.

#include <QSignalSpy>
#include <QtTest>

#include "model/document.h"
#include "model/operations.h"
#include "model/settings.h"
#include "model/vocabulary.h"
#include "support/data_helpers.h"

using namespace tavrel;

// Must stand at global scope with the full type name, because the macro specializes a template of
// Qt's own.
Q_DECLARE_METATYPE(tavrel::ChangeKind)

namespace {

// The kinds announced while change runs.
QList<ChangeKind> announced(Document& doc, const std::function<void()>& change) {
    QList<ChangeKind> kinds;
    // With no context object the lambda runs directly inside the emission, so kinds is complete
    // and in order as soon as change() returns.
    auto c = QObject::connect(&doc, &Document::changed, [&](ChangeKind k) { kinds << k; });
    change();
    // The lambda holds a reference to the local kinds. Left connected, it would write to a dead
    // list at the next announcement, and the tests call this helper repeatedly on one document.
    QObject::disconnect(c);
    return kinds;
}

}  // namespace

class TestDocument : public QObject {
    Q_OBJECT

  private slots:
    // Each setting says Data or View as the table declares it; setting the value it has says
    // nothing.
    void settings_announce_their_kind_data() {
        // "what" is the key looked up in the settings table and also picks the setter in the test;
        // "view" is the kind expected from both the table and the announcement.
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("view");
        QTest::newRow("dark mode") << "dark_mode" << false;
        QTest::newRow("always on top") << "always_on_top" << false;
        QTest::newRow("size lock") << "lock_window_size" << false;
        QTest::newRow("corner") << "pin_corner" << false;
        QTest::newRow("pin") << "credentials_pin" << false;
        QTest::newRow("button size") << "button_size" << false;
        QTest::newRow("start minimized") << "start_minimized" << false;
        QTest::newRow("unlock at start") << "unlock_credentials_on_start" << false;
        QTest::newRow("geometry") << "window_x" << true;
        QTest::newRow("tab") << "selected_tab_index" << true;
    }
    void settings_announce_their_kind() {
        QFETCH(QString, what);
        QFETCH(bool, view);
        const std::string key = what.toStdString();
        // The lookup gives a pointer, so a key the table does not know stops the row here, before
        // the pointer is used.
        const Setting* setting = find_setting(key);
        QVERIFY(setting);
        QCOMPARE(setting->kind == ChangeKind::View, view);
        Document doc;
        // Each branch derives the new value from the current one (a toggle, one more, a character
        // appended), so the change takes effect whatever the defaults are. The last else takes any
        // remaining key, so a new row without a branch of its own would change the tab instead.
        std::function<void()> change;
        if (key == "dark_mode")
            change = [&] { doc.set_dark_mode(!doc.dark_mode()); };
        else if (key == "always_on_top")
            change = [&] { doc.set_always_on_top(!doc.always_on_top()); };
        else if (key == "lock_window_size")
            change = [&] { doc.set_lock_window_size(!doc.lock_window_size()); };
        else if (key == "pin_corner")
            change = [&] { doc.set_pin_corner(doc.pin_corner().is_null() ? Json("ne") : Json()); };
        else if (key == "credentials_pin")
            change = [&] { doc.set_credentials_pin(doc.credentials_pin() + "1"); };
        else if (key == "button_size")
            change = [&] {
                // Large becomes small and anything else becomes large, so the result differs from
                // the current size.
                doc.set_button_size(
                    std::string(doc.button_size() == BUTTON_LARGE ? BUTTON_SMALL : BUTTON_LARGE));
            };
        else if (key == "start_minimized")
            change = [&] { doc.set_start_minimized(!doc.start_minimized()); };
        else if (key == "unlock_credentials_on_start")
            change = [&] {
                doc.set_unlock_credentials_on_start(!doc.unlock_credentials_on_start());
            };
        else if (key == "window_x")
            change = [&] {
                // Only x moves, by one; the other three values go back in as they are. One
                // differing field must be enough for an announcement.
                doc.set_window_geometry(doc.window_width(), doc.window_height(), doc.window_x() + 1,
                                        doc.window_y());
            };
        else
            change = [&] { doc.set_selected_tab_index(doc.selected_tab_index() + 1); };
        const ChangeKind kind = view ? ChangeKind::View : ChangeKind::Data;
        // Comparing whole lists checks the count as well as the kind: a second announcement fails
        // the row just as a wrong one does.
        QCOMPARE(announced(doc, change), QList<ChangeKind>{kind});
        // Setting what is already there again is no change.
        const AppState before = doc.state();
        // The snapshot is taken after the row's change, so each setter here receives the value
        // already in place. Five setters share one run, and an empty list shows that none of them
        // spoke.
        QCOMPARE(announced(doc,
                           [&] {
                               doc.set_window_geometry(before.window_width, before.window_height,
                                                       before.window_x, before.window_y);
                               doc.set_selected_tab_index(before.selected_tab_index);
                               doc.set_dark_mode(before.dark_mode);
                               doc.set_credentials_pin(before.credentials_pin);
                               doc.set_pin_corner(before.pin_corner);
                           }),
                 QList<ChangeKind>{});
    }

    // The operations change the lists as the free functions do, say Data once when they changed
    // something and nothing when they were refused.
    void operations_announce_data_once() {
        Document doc;
        // The count before the addition is also the index of the new last category: with two
        // categories present, add_category returns 2. The steps below keep working on that
        // category.
        const int n = doc.category_count();
        // A failed check inside the lambda is recorded but leaves only the lambda; the test
        // function itself goes on.
        QCOMPARE(announced(doc, [&] { QCOMPARE(doc.add_category("Work"), n); }),
                 QList<ChangeKind>{ChangeKind::Data});
        QCOMPARE(announced(doc, [&] { QVERIFY(doc.append_placeholder_snippet(n)); }),
                 QList<ChangeKind>{ChangeKind::Data});
        // A separate value: changing its text leaves the document alone until set_snippet hands it
        // back.
        Json edited = category_snippets(*doc.category(n))[0];
        edited["text"] = "hello";
        QCOMPARE(announced(doc, [&] { QVERIFY(doc.set_snippet(n, 0, edited)); }),
                 QList<ChangeKind>{ChangeKind::Data});
        QCOMPARE(category_snippets(*doc.category(n))[0]["text"], "hello");
        // The same record again, the same name again: nothing changed, nothing to save.
        QCOMPARE(announced(doc, [&] { QVERIFY(!doc.set_snippet(n, 0, edited)); }),
                 QList<ChangeKind>{});
        // The return value does not tell whether something changed: renaming to the same name
        // succeeds, while set_snippet with an equal record returns false. Both stay silent.
        QCOMPARE(announced(doc, [&] { QVERIFY(doc.rename_category(n, "Work")); }),
                 QList<ChangeKind>{});
        QCOMPARE(announced(doc, [&] { QVERIFY(doc.archive_snippet(n, 0)); }),
                 QList<ChangeKind>{ChangeKind::Data});
        QCOMPARE(doc.archived_snippets().size(), 1u);
        // Refused: bad indices change nothing and say nothing.
        QCOMPARE(announced(doc,
                           [&] {
                               // Each call names an index out of range, above or below. No
                               // category has been archived in this test, so 3 lies past the end
                               // of that list too.
                               QVERIFY(!doc.duplicate_snippet(n, 5));
                               QVERIFY(!doc.archive_snippet(99, 0));
                               QVERIFY(!doc.set_snippet(99, 0, edited));
                               QVERIFY(!doc.append_snippet(-1, edited));
                               QVERIFY(!doc.set_category_mode(99, "copy"));
                               QVERIFY(!doc.delete_archived_category_permanently(3));
                           }),
                 QList<ChangeKind>{});
        // Index 0 is the snippet archived above; it is still there only because the refused calls
        // left the archive untouched.
        QCOMPARE(announced(doc, [&] { QVERIFY(doc.restore_archived_snippet(0)); }),
                 QList<ChangeKind>{ChangeKind::Data});
        QVERIFY(doc.archived_snippets().empty());
    }

    // A batch says once what happened inside it, Data over View; an empty batch says nothing.
    void batch_announces_once() {
        Document doc;
        QCOMPARE(announced(doc,
                           [&] {
                               // The batch ends with the lambda, while announced() is still
                               // connected. One that lived longer would speak after the disconnect
                               // and be missed.
                               Document::Batch batch(doc);
                               doc.set_selected_tab_index(3);
                               // The Data change sits between two View changes, so neither the
                               // first nor the last change may decide the kind; one Data among
                               // them is enough.
                               doc.set_pin_corner(Json("sw"));
                               doc.set_window_geometry(1, 2, 3, 4);
                           }),
                 QList<ChangeKind>{ChangeKind::Data});
        QCOMPARE(announced(doc,
                           [&] {
                               Document::Batch batch(doc);
                               // The tab and the geometry must differ from what the first batch
                               // left (3 and 1, 2, 3, 4), or there would be no change to announce.
                               doc.set_selected_tab_index(4);
                               doc.set_window_geometry(5, 6, 7, 8);
                           }),
                 QList<ChangeKind>{ChangeKind::View});
        QCOMPARE(announced(doc, [&] { Document::Batch batch(doc); }), QList<ChangeKind>{});
        // replace() hands out the state and counts as a change of the data.
        QCOMPARE(announced(doc, [&] { doc.replace([](AppState& s) { s.data = Json::array(); }); }),
                 QList<ChangeKind>{ChangeKind::Data});
        // The count reflects the empty array set in the lambda, so replace() worked on the
        // document's own state and not on a copy.
        QCOMPARE(doc.category_count(), 0);
    }
};

// No application object exists here, hence no event loop: announcements have to arrive by direct
// call.
QTEST_APPLESS_MAIN(TestDocument)
#include "test_document.moc"
