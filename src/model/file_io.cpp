#include "model/file_io.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tavrel {

IoResult write_file_atomic(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return IoResult::failure(QStringLiteral("cannot open %1 for writing: %2")
                                     .arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        QString why = file.errorString();
        file.cancelWriting();
        return IoResult::failure(QStringLiteral("cannot write %1: %2").arg(path, why));
    }
    if (!file.commit())
        return IoResult::failure(
            QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return {};
}

std::optional<QByteArray> read_file(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot open %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    return bytes;
}

IoResult copy_file_atomic(const QString& src, const QString& dst) {
    QString why;
    auto bytes = read_file(src, &why);
    if (!bytes) return IoResult::failure(why);
    return write_file_atomic(dst, *bytes);
}

Clock system_clock() {
    return [] { return QDateTime::currentDateTime(); };
}

QString file_stamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")); }
QString display_stamp(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace tavrel
