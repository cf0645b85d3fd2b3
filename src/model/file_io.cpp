#include "model/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

namespace tavrel {

namespace {

// Temporary file beside the target, then one rename over it, without waiting for the disk.
IoResult write_file_lazy(const QString& path, const QByteArray& bytes) {
    const QFileInfo target(path);
    if (target.isDir())
        return IoResult::failure(QStringLiteral("cannot write %1: it is a folder").arg(path));
    QTemporaryFile tmp(
        target.absoluteDir().filePath(target.fileName() + QStringLiteral(".XXXXXX")));
    if (!tmp.open())
        return IoResult::failure(
            QStringLiteral("cannot open %1 for writing: %2").arg(path, tmp.errorString()));
    if (tmp.write(bytes) != bytes.size() || !tmp.flush())
        return IoResult::failure(
            QStringLiteral("cannot write %1: %2").arg(path, tmp.errorString()));
    const QString tmp_path = tmp.fileName();
    tmp.close();
    if (tmp.error() != QFileDevice::NoError)
        return IoResult::failure(
            QStringLiteral("cannot write %1: %2").arg(path, tmp.errorString()));
    // std::filesystem::rename replaces an existing target in one step on every platform.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tmp_path.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), ec);
    if (ec)
        return IoResult::failure(
            QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(ec.message())));
    tmp.setAutoRemove(false);
    return {};
}

}  // namespace

IoResult write_file_atomic(const QString& path, const QByteArray& bytes, Flush flush) {
    if (flush == Flush::Lazy)
        return write_file_lazy(path, bytes);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return IoResult::failure(
            QStringLiteral("cannot open %1 for writing: %2").arg(path, file.errorString()));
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
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    return bytes;
}

IoResult copy_file_atomic(const QString& src, const QString& dst, Flush flush) {
    QString why;
    auto bytes = read_file(src, &why);
    if (!bytes)
        return IoResult::failure(why);
    return write_file_atomic(dst, *bytes, flush);
}

Clock system_clock() {
    return [] { return QDateTime::currentDateTime(); };
}

QString file_stamp(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}
QString display_stamp(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace tavrel
