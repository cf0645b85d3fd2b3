/*
 * Exercises atomic writing and copying, reading with a size limit, and reading or hashing in
 * pieces, on real files in a temporary folder. The folder is emptied before each test row, so a
 * listing shows only what that row created, including leftovers. Writing and copying are run in
 * both flush modes, which must give the same visible result. Plain read_file serves as the
 * reference that the piecewise reader and the hash are measured against.
 */
#include <QtTest>

#include "model/file_io.h"

using namespace tavrel;

// Lets Flush travel through the test table as a column type; the macro has to stand at global
// scope.
Q_DECLARE_METATYPE(tavrel::Flush)

class TestFileIo : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;

    QStringList listing() const {
        // Hidden entries are included, so a temporary file with a leading dot would show up. QDir
        // sorts by name unless told otherwise, which keeps the lists comparable.
        return QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

  private slots:
    void init() {
        // This removes the folder itself as well, so it has to be made again at the same path.
        QDir(tmp_.path()).removeRecursively();
        QDir().mkpath(tmp_.path());
    }

    // Qt Test does not run slots ending in _data as tests, so this one can serve as a table that
    // other _data slots call.
    void flush_modes_data() {
        QTest::addColumn<Flush>("flush");
        QTest::newRow("to disk") << Flush::ToDisk;
        QTest::newRow("lazy") << Flush::Lazy;
    }

    void replaces_whole_file_data() { flush_modes_data(); }
    void replaces_whole_file() {
        QFETCH(Flush, flush);
        const QString path = tmp_.filePath("f.json");
        // The longer content goes first: writing over it in place without truncating would leave
        // its tail behind "short".
        QVERIFY(write_file_atomic(path, "a much longer first content", flush).ok);
        QVERIFY(write_file_atomic(path, "short", flush).ok);
        QCOMPARE(read_file(path).value_or("<none>"), QByteArray("short"));
        const QString copy = tmp_.filePath("copy.json");
        QVERIFY(copy_file_atomic(path, copy, flush).ok);
        QCOMPARE(read_file(copy).value_or("<none>"), QByteArray("short"));
        QCOMPARE(listing(), (QStringList{"copy.json", "f.json"}));  // no temporary files left
    }

    void failures_are_reported_data() {
        QTest::addColumn<Flush>("flush");
        QTest::addColumn<QString>("target");
        for (auto [name, flush] : {std::pair{"to disk", Flush::ToDisk}, {"lazy", Flush::Lazy}}) {
            // Three ways to fail, crossed with two flush modes, give six rows. The paths are
            // relative to the temporary folder.
            QTest::addRow("%s: missing folder", name) << flush << "missing/f.json";
            QTest::addRow("%s: target is a folder", name) << flush << "dir";
            QTest::addRow("%s: folder is a file", name) << flush << "plain/f.json";
        }
    }
    void failures_are_reported() {
        QFETCH(Flush, flush);
        QFETCH(QString, target);
        // The inner folder makes "dir" non-empty, and it must still be there after the refused
        // write.
        QVERIFY(QDir().mkpath(tmp_.filePath("dir/keep")));
        QFile plain(tmp_.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("keep");
        plain.close();
        // Taken after the set-up and before the write, so the comparison below shows a temporary
        // file that a failed write left behind.
        const QStringList before = listing();
        const IoResult r = write_file_atomic(tmp_.filePath(target), "x", flush);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(listing(), before);
        QVERIFY(QFileInfo(tmp_.filePath("dir/keep")).isDir());
        QCOMPARE(read_file(tmp_.filePath("plain")).value_or("<none>"), QByteArray("keep"));
        QVERIFY(!copy_file_atomic(tmp_.filePath("none"), tmp_.filePath("out"), flush).ok);
    }

    // A copy passes through in pieces; every piece must arrive, in order.
    void copies_a_file_larger_than_one_piece_data() { flush_modes_data(); }
    void copies_a_file_larger_than_one_piece() {
        QFETCH(Flush, flush);
        QByteArray big;
        // Running numbers make the content differ from place to place, so a piece lost, repeated
        // or swapped changes the result; a constant fill would hide a swap.
        for (int i = 0; big.size() < 3 * 1024 * 1024 + 7; ++i)
            big += QByteArray::number(i) + ',';
        const QString src = tmp_.filePath("big.json");
        // The source is written with the default flush; the mode under test applies to the copy.
        QVERIFY(write_file_atomic(src, big).ok);
        QVERIFY(copy_file_atomic(src, tmp_.filePath("copy.json"), flush).ok);
        QCOMPARE(read_file(tmp_.filePath("copy.json")).value_or("<none>"), big);
    }

    void read_limit() {
        const QString path = tmp_.filePath("f.json");
        QVERIFY(write_file_atomic(path, QByteArray(1000, 'x')).ok);
        // The limit is inclusive: 1000 bytes pass a limit of 1000 and are refused at 999.
        QCOMPARE(read_file(path, 1000).value_or("<none>").size(), 1000);
        Result<QByteArray> refused = read_file(path, 999);
        QVERIFY(!refused);
        // Sizes are shown in megabytes with one decimal, so both 1000 and 999 bytes read as 0.0.
        QCOMPARE(refused.error,
                 QStringLiteral("cannot read %1: the file is 0.0 MB, over the limit of 0.0 MB")
                     .arg(path));
        // A device without end is read no further than the limit.
        if (!QFileInfo::exists("/dev/zero"))
            QSKIP("no endless device here");
        // The device has no end and no useful size, so the limit must hold while reading; a check
        // of the size beforehand would not stop it. A megabyte is 1024 * 1024 bytes here: with
        // 1,000,000 the message would say 3.1.
        refused = read_file("/dev/zero", 3 * 1024 * 1024);
        QVERIFY(!refused);
        QVERIFY2(refused.error.contains("over the limit of 3.0 MB"), qPrintable(refused.error));
    }

    // Reading in pieces (and hashing so) gives exactly what read_file gives: bytes, refusals
    // and messages.
    void pieces_read_as_read_file_does_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");  // -1: not created
        QTest::addColumn<qint64>("limit");
        QTest::addRow("empty") << "f.json" << qint64{0} << qint64{-1};
        QTest::addRow("small") << "f.json" << qint64{1000} << qint64{-1};
        // Many pieces, the last one short.
        QTest::addRow("large") << "f.json" << qint64{3 * 1024 * 1024 + 7} << qint64{-1};
        QTest::addRow("large, at the limit")
            << "f.json" << qint64{2 * 1024 * 1024} << qint64{2 * 1024 * 1024};
        QTest::addRow("large, over the limit")
            << "f.json" << qint64{2 * 1024 * 1024 + 1} << qint64{2 * 1024 * 1024};
        QTest::addRow("missing") << "none.json" << qint64{-1} << qint64{-1};
        QTest::addRow("a folder") << "dir" << qint64{-1} << qint64{-1};
        QTest::addRow("endless device") << "/dev/zero" << qint64{-1} << qint64{3 * 1024 * 1024};
    }
    void pieces_read_as_read_file_does() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(qint64, limit);
        if (name.startsWith('/') && !QFileInfo::exists(name))
            QSKIP("no such device here");
        QVERIFY(QDir().mkpath(tmp_.filePath("dir")));
        const QString path = name.startsWith('/') ? name : tmp_.filePath(name);
        if (size >= 0) {
            QByteArray bytes;
            // The loop can overshoot, so left() cuts to the exact size: for 1000 it builds 1002
            // bytes and drops two. For size 0 it never runs and an empty file is written.
            for (int i = 0; bytes.size() < size; ++i)
                bytes += QByteArray::number(i) + ',';
            QVERIFY(write_file_atomic(path, bytes.left(size)).ok);
        }
        const Result<QByteArray> plain = read_file(path, limit);
        if (plain)
            QCOMPARE(plain.value.size(), size);
        // In pieces: the same bytes in order, the same refusals.
        QByteArray joined;
        qsizetype largest = 0;
        const IoResult pieces = read_file_pieces(
            path,
            [&](QByteArrayView piece) {
                // The piece is only a view, so its bytes are copied here, while the call lasts.
                joined.append(piece);
                largest = std::max(largest, piece.size());
            },
            limit);
        QCOMPARE(pieces.ok, plain.ok);
        if (plain) {
            QCOMPARE(joined, plain.value);
            // No piece may exceed 64 KiB, so the 3 MiB + 7 row needs at least 49 calls.
            QVERIFY(largest <= 64 * 1024);
        } else {
            // After a refusal only the message is compared, not the bytes, since pieces may have
            // been handed over before the limit was reached.
            QCOMPARE(pieces.error, plain.error);
        }
        // A failure comes back as an empty optional without a message, so only its presence can be
        // compared.
        const std::optional<FileHash> hashed = hash_file(path, limit);
        QCOMPARE(hashed.has_value(), plain.ok);
        if (plain) {
            QCOMPARE(hashed->size, size);
            // Hashing piece by piece must equal hashing the whole content at once, wherever the
            // pieces were cut.
            QCOMPARE(hashed->hash, hash_bytes(plain.value));
        }
    }
};

QTEST_APPLESS_MAIN(TestFileIo)
#include "test_file_io.moc"
