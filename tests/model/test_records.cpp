#include <QtTest>

#include "model/records.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"

using namespace tavrel;

class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void lower_case_is_full_unicode_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dotted capital I") << QString::fromUtf8("İ") << QString::fromUtf8("i̇");
        QTest::newRow("final sigma") << QString::fromUtf8("ΑΣ") << QString::fromUtf8("ας");
        QTest::newRow("capital sharp s") << QString::fromUtf8("ẞ") << QString::fromUtf8("ß");
        QTest::newRow("ascii") << "Snippet 10" << "snippet 10";
    }
    void lower_case_is_full_unicode() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(lower_text(input.toStdString())), expected);
    }
};

QTEST_APPLESS_MAIN(TestRecords)
#include "test_records.moc"
