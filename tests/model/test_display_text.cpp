/*
 * Runs tables of sample names through the functions that make stored text fit for display:
 * display_line for one clean line, elide_chars for a length limit, menu_text for menu entries and
 * plain_tooltip for tooltips. Qt Test calls each _data slot first and then runs the slot of the
 * same name once per row, where QFETCH reads the columns by name. The tests share only the two
 * constants at the top, so they can run in any order.
 */
#include <QTextDocument>
#include <QtTest>

#include "model/display_text.h"

using namespace tavrel;

namespace {

// Built from its code point, so the source holds no invisible character that would reorder the
// line in an editor.
const QString RLO = QString(QChar(0x202E));
const QString ELLIPSIS = QString(QChar(0x2026));

}  // namespace

class TestDisplayText : public QObject {
    Q_OBJECT
  private slots:
    void display_line_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain text is kept") << "Greeting"
                                            << "Greeting";
        // The ampersand stays single here; doubling it belongs to menu_text alone.
        QTest::newRow("ampersand and markup are text") << "R&D <b>x</b>"
                                                       << "R&D <b>x</b>";
        QTest::newRow("right-to-left override") << "Signature " + RLO + "txt.exe"
                                                << "Signature txt.exe";
        // Eleven marks, which together with U+202E from the row above make up Unicode's twelve
        // direction controls. They vanish without leaving a space.
        QTest::newRow("every direction control")
            << QString::fromUtf8(
                   "a\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u061Cb")
            << "ab";
        // "\r\n" gives one space, not two. U+0085 is a control character too, but it counts as a
        // line break and so is not dropped.
        QTest::newRow("line breaks become spaces")
            << QString::fromUtf8("a\nb\r\nc\rd\u2028e\u2029f\u0085g") << "a b c d e f g";
        QTest::newRow("tab becomes a space") << "a\tb"
                                             << "a b";
        QTest::newRow("other controls are dropped") << QString::fromUtf8(
                                                           "a\x01\x1b\x7f\u009b"
                                                           "b")
                                                    << "ab";
        // U+200D has to survive although its neighbours U+200E and U+200F are removed: without it
        // the last emoji would fall apart into two.
        QTest::newRow("emoji and joiners are kept")
            << QString::fromUtf8("🔐 Credentials \u200D👩‍💻")
            << QString::fromUtf8("🔐 Credentials \u200D👩‍💻");
        QTest::newRow("right-to-left letters are kept")
            << QString::fromUtf8("שלום abc") << QString::fromUtf8("שלום abc");
    }
    void display_line() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(tavrel::display_line(stored), shown);
    }

    void elide_chars_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fits") << "abcdef" << 6 << "abcdef";
        // The ellipsis counts towards the limit: seven letters with a limit of 6 give five letters
        // plus the ellipsis.
        QTest::newRow("one too many") << "abcdefg" << 6 << "abcde" + ELLIPSIS;
        QTest::newRow("limit of one") << "abc" << 1 << ELLIPSIS;
        // User-perceived characters: an emoji with its variation selector, a family, and a
        // letter with a combining accent count once each and are never cut apart.
        QTest::newRow("clusters count once")
            << QString::fromUtf8("✉️👩‍👩‍👧e\u0301") << 3
            << QString::fromUtf8("✉️👩‍👩‍👧e\u0301");
        // Four characters against a limit of 3: two are kept whole and the ellipsis is the third.
        QTest::newRow("clusters are not split")
            << QString::fromUtf8("✉️👩‍👩‍👧e\u0301x") << 3
            << QString::fromUtf8("✉️👩‍👩‍👧") + ELLIPSIS;
        QTest::newRow("5,000 characters")
            << QString(5000, 'x') << 48 << QString(47, 'x') + ELLIPSIS;
    }
    void elide_chars() {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, shown);
        QCOMPARE(tavrel::elide_chars(text, max), shown);
    }

    void menu_text_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("entry");
        QTest::newRow("ampersand is no mnemonic") << "R&D"
                                                  << "R&&D";
        QTest::newRow("markup stays text") << "<b>x</b>"
                                           << "<b>x</b>";
        QTest::newRow("override dropped") << "a" + RLO + "bc"
                                          << "abc";
        QTest::newRow("one line") << "two\nlines"
                                  << "two lines";
        // Shortening comes before doubling: 47 ampersands are kept beside the ellipsis, then
        // become 94. The other order would count the doubled signs and could cut a pair in half.
        QTest::newRow("long name elided") << QString(5000, '&') << QString(47 * 2, '&') + ELLIPSIS;
    }
    void menu_text() {
        QFETCH(QString, name);
        QFETCH(QString, entry);
        const QByteArray utf8 = name.toUtf8();
        // The view only points into utf8, which must stay alive until menu_text returns.
        QCOMPARE(tavrel::menu_text(std::string_view(utf8.constData(), utf8.size())), entry);
    }

    void plain_tooltip_escapes_markup() {
        // Rich text (so the format is not guessed) whose only markup is the wrapper.
        const QString tip = plain_tooltip(QStringLiteral("<b>x</b> & y"));
        QVERIFY(Qt::mightBeRichText(tip));
        QVERIFY(tip.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; y")));
        QVERIFY(!tip.contains(QStringLiteral("<b>")));
    }
};

QTEST_GUILESS_MAIN(TestDisplayText)
#include "test_display_text.moc"
