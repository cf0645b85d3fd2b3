#pragma once
// Small file helpers with honest error reporting. Every file Tavrel writes for itself goes
// through write_file_atomic, so a crash or a full disk never leaves half a file behind.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace tavrel {

struct IoResult {
    bool ok = true;
    QString error;  // the reason, for the user, when !ok
    explicit operator bool() const { return ok; }
    static IoResult failure(QString why) { return {false, std::move(why)}; }
};

IoResult write_file_atomic(const QString& path, const QByteArray& bytes);
// Copies src over dst atomically (dst is created or replaced).
IoResult copy_file_atomic(const QString& src, const QString& dst);
std::optional<QByteArray> read_file(const QString& path, QString* error = nullptr);

// The local clock, injectable so tests can step through seconds without sleeping.
using Clock = std::function<QDateTime()>;
Clock system_clock();

// "%Y-%m-%d_%H-%M-%S" of the given local time.
QString file_stamp(const QDateTime& t);
// "%Y-%m-%d %H:%M:%S" of the given local time.
QString display_stamp(const QDateTime& t);

}  // namespace tavrel
