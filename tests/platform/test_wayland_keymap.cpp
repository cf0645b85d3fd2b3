// The keyboard map of the Wayland backend, without a compositor: what a client that compiles
// the map we send reads for each key, and how keys are reused once the map is full.

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>

#include "platform/wayland/wayland_keymap.h"

using namespace tavrel::platform::wayland;
using namespace std::chrono_literals;

namespace {

// What a client reads for `code` under the map `text`, as the code point it inserts.
char32_t typed_by(const std::string& text, std::uint32_t code) {
    xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    xkb_keymap* map = xkb_keymap_new_from_string(ctx, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                 XKB_KEYMAP_COMPILE_NO_FLAGS);
    char32_t c = 0;
    if (map) {
        xkb_state* state = xkb_state_new(map);
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, code);
        c = sym == XKB_KEY_Return ? U'\n' : sym == XKB_KEY_Tab ? U'\t' : xkb_keysym_to_utf32(sym);
        xkb_state_unref(state);
        xkb_keymap_unref(map);
    }
    xkb_context_unref(ctx);
    return c;
}

}  // namespace

class WaylandKeymapTest : public QObject {
    Q_OBJECT

  private slots:
    void every_character_reads_back_from_its_key() {
        Keymap keymap;
        // ASCII is there from the start; the rest comes with the run.
        QVERIFY(keymap.code_of(U'a'));
        QVERIFY(!keymap.code_of(U'Ω'));
        const std::u32string run =
            U"Ωé✓😀\u0301中\U0010FFFD\U00020000\U0001D11E\u05e9\u200d\ufe0f\n\t a~";
        QVERIFY(keymap.make_room(run, 0));
        const std::string text = keymap.text();
        QCOMPARE(text.back(), '\0');
        for (char32_t c : run) {
            const auto code = keymap.code_of(c);
            QVERIFY2(code, qPrintable(QString::number(c, 16)));
            QVERIFY(*code >= Keymap::MIN_CODE && *code <= Keymap::MAX_CODE);
            QCOMPARE(typed_by(text, *code), c);
        }
        QCOMPARE(*keymap.code_of(U'\n'), Keymap::RETURN_CODE);
        QCOMPARE(*keymap.code_of(U'\t'), Keymap::TAB_CODE);
        // Nothing new: no new map.
        QVERIFY(!keymap.make_room(run, 0));
    }

    // XWayland loads the map through xkbcomp, which silently dropped the symbols of our first
    // maps (every key then typed what the US layout has there).
    void xkbcomp_keeps_every_section() {
        const QString xkbcomp = QStandardPaths::findExecutable(QStringLiteral("xkbcomp"));
        if (xkbcomp.isEmpty())
            QSKIP("xkbcomp is not installed (it comes with xwayland)");
        Keymap keymap;
        keymap.make_room(U"Ωé✓😀", 0);
        std::string text = keymap.text();
        text.pop_back();  // the closing NUL is for the compositor
        QTemporaryDir dir;
        const QString xkm = dir.filePath(QStringLiteral("map.xkm"));
        QProcess compile;
        compile.start(xkbcomp, {QStringLiteral("-w"), QStringLiteral("1"), QStringLiteral("-xkm"),
                                QStringLiteral("-"), xkm});
        compile.write(text.data(), static_cast<qint64>(text.size()));
        compile.closeWriteChannel();
        QVERIFY(compile.waitForFinished(10000));
        QCOMPARE(compile.exitCode(), 0);
        QProcess back;
        back.start(xkbcomp, {QStringLiteral("-xkb"), xkm, QStringLiteral("-")});
        QVERIFY(back.waitForFinished(10000));
        const QString loaded = QString::fromUtf8(back.readAllStandardOutput());
        for (const char* section :
             {"xkb_keycodes", "xkb_types", "xkb_compatibility", "xkb_symbols"})
            QVERIFY2(loaded.contains(QLatin1String(section)), section);
        QVERIFY(loaded.contains(QStringLiteral("Greek_OMEGA")));
    }

    void a_full_map_reuses_keys_pressed_longest_ago() {
        Keymap keymap;
        std::u32string first;
        for (char32_t c = 0x4E00; first.size() < Keymap::capacity(); ++c)
            first += c;
        QVERIFY(keymap.make_room(first, 0));
        for (char32_t c : first)
            QVERIFY(keymap.code_of(c));
        // Every key was pressed; the one pressed first is free again first, after the guard.
        const auto t0 = Keymap::Clock::now();
        for (std::size_t i = 0; i < first.size(); ++i)
            keymap.note_press(*keymap.code_of(first[i]), t0 + std::chrono::milliseconds(i));
        const std::u32string next = U"Ω" + first.substr(5, 3);
        const auto kept = *keymap.code_of(first[5]);
        const auto reused = *keymap.code_of(first[0]);
        const auto not_before = keymap.make_room(next, 0);
        QVERIFY(not_before);
        QVERIFY(*not_before == t0 + Keymap::REMAP_GUARD);
        QCOMPARE(*keymap.code_of(U'Ω'), reused);
        QVERIFY(!keymap.code_of(first[0]));
        // Characters wanted again keep their keys: a key on its way reads the same.
        QCOMPARE(*keymap.code_of(first[5]), kept);
        QCOMPARE(typed_by(keymap.text(), reused), U'Ω');
    }

    void more_distinct_characters_than_keys_come_in_batches() {
        Keymap keymap;
        std::u32string run;
        for (char32_t c = 0x3400; run.size() < Keymap::capacity() + 40; ++c)
            run += c;
        keymap.make_room(run, 0);
        QVERIFY(keymap.code_of(run[0]));
        QVERIFY(!keymap.code_of(run.back()));
        // Later in the run: the rest gets keys, those still to come keep theirs.
        const std::size_t at = Keymap::capacity();
        QVERIFY(keymap.make_room(run, at));
        for (std::size_t i = at; i < run.size(); ++i)
            QVERIFY(keymap.code_of(run[i]));
        const std::string text = keymap.text();
        QCOMPARE(typed_by(text, *keymap.code_of(run.back())), run.back());
    }
};

QTEST_GUILESS_MAIN(WaylandKeymapTest)
#include "test_wayland_keymap.moc"
