#include "model/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/files.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tavrel {

namespace {

Fill fill_with(const QByteArray& bytes, const QString& path) {
    return [&bytes, &path](QFileDevice& out) -> IoResult {
        if (out.write(bytes) != bytes.size())
            return IoResult::failure(
                QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
        return IoResult::success();
    };
}

// A free name "<path>" TEMP_FILE_MARK "<six random letters>" beside path.
QString marked_temp_name(const QString& path) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name;
    do {
        name = path + QLatin1String(TEMP_FILE_MARK);
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    } while (QFileInfo::exists(name));
    return name;
}

// Temporary file beside the target, then one rename over it, without waiting for the disk.
// On Windows a plain file made new under a marked name: the rename of a closed QTemporaryFile
// over an existing target fails there. Elsewhere QTemporaryFile, which on Linux can keep its
// file unnamed until the content is complete, so a crash while writing leaves less behind.
IoResult write_lazy_marked(const QString& path, const Fill& fill) {
    const QFileInfo target(path);
    if (target.isDir())
        return IoResult::failure(QStringLiteral("cannot write %1: it is a folder").arg(path));
    const QString tmp_path = marked_temp_name(target.absoluteFilePath());
    QFile tmp(tmp_path);
    if (!tmp.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return IoResult::failure(
            QStringLiteral("cannot open %1 for writing: %2").arg(path, tmp.errorString()));
    const auto give_up = [&tmp, &tmp_path](IoResult failed) {
        tmp.close();
        QFile::remove(tmp_path);
        return failed;
    };
    if (!make_file_private(tmp))
        return give_up(IoResult::failure(
            QStringLiteral("cannot restrict access to %1: %2").arg(path, tmp.errorString())));
    if (IoResult filled = fill(tmp); !filled)
        return give_up(filled);
    if (!tmp.flush())
        return give_up(
            IoResult::failure(QStringLiteral("cannot write %1: %2").arg(path, tmp.errorString())));
    tmp.close();
    if (tmp.error() != QFileDevice::NoError)
        return give_up(
            IoResult::failure(QStringLiteral("cannot write %1: %2").arg(path, tmp.errorString())));
    // std::filesystem::rename replaces an existing target in one step on every platform.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tmp_path.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), ec);
    if (ec)
        return give_up(IoResult::failure(
            QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(ec.message()))));
    return IoResult::success();
}
IoResult write_lazy_temporary(const QString& path, const Fill& fill) {
    const QFileInfo target(path);
    if (target.isDir())
        return IoResult::failure(QStringLiteral("cannot write %1: it is a folder").arg(path));
    QTemporaryFile tmp(target.absoluteDir().filePath(
        target.fileName() + QLatin1String(TEMP_FILE_MARK) + QStringLiteral("XXXXXX")));
    if (!tmp.open())
        return IoResult::failure(
            QStringLiteral("cannot open %1 for writing: %2").arg(path, tmp.errorString()));
    if (!make_file_private(tmp))
        return IoResult::failure(
            QStringLiteral("cannot restrict access to %1: %2").arg(path, tmp.errorString()));
    if (IoResult filled = fill(tmp); !filled)
        return filled;
    if (!tmp.flush())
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
    return IoResult::success();
}

IoResult write_lazy(const QString& path, const Fill& fill) {
    if constexpr (platform::TEMP_FILE_RENAMES_OVER_TARGET)
        return write_lazy_temporary(path, fill);
    else
        return write_lazy_marked(path, fill);
}

// The reason a write did not reach the disk. A short write (a file size limit, the last blocks
// of a disk) can leave the system's error empty.
QString write_failure(const QString& path, const QFileDevice& file) {
    QString why = file.errorString();
    if (why.isEmpty() || why == QLatin1String("Unknown error"))
        why = QStringLiteral("not all of it reached the disk (is the disk full?)");
    return QStringLiteral("cannot write %1: %2").arg(path, why);
}

IoResult write_atomic(const QString& requested, const Fill& fill, Flush flush, Links links) {
    // A link is written through, so a configuration file linked into another folder stays so,
    // unless the caller asks for the link itself to be replaced.
    const QFileInfo link(requested);
    const bool through = link.isSymLink() && links == Links::Follow;
    const QString path = through ? link.symLinkTarget() : requested;
    if (flush == Flush::Lazy)
        return write_lazy(path, fill);
    if ((!link.isSymLink() || through) && QFileInfo(path).isDir())
        return IoResult::failure(QStringLiteral("cannot write %1: it is a folder").arg(path));
    // The content goes to disk under a marked name first, then takes the real name in one
    // rename: whatever a crash leaves behind carries the mark.
    const QString staged = marked_temp_name(path);
    QSaveFile file(staged);
    if (!file.open(QIODevice::WriteOnly))
        return IoResult::failure(
            QStringLiteral("cannot open %1 for writing: %2").arg(path, file.errorString()));
    // QSaveFile gives a new file the umask's rights and a replaced one its old rights.
    if (!make_file_private(file)) {
        file.cancelWriting();
        return IoResult::failure(
            QStringLiteral("cannot restrict access to %1: %2").arg(path, file.errorString()));
    }
    if (IoResult filled = fill(file); !filled) {
        file.cancelWriting();
        return filled;
    }
    // A small content stays in the write buffer until here. QSaveFile::commit() does not look at
    // the outcome of its own final flush or sync: on a full disk it reports success and puts an
    // empty or cut file in place of the old one. So both are checked before it.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString why = write_failure(path, file);
        file.cancelWriting();
        return IoResult::failure(why);
    }
    // Some file systems (network ones) report a failed write only here.
    if (const std::string why = platform::sync_to_disk(file.handle()); !why.empty()) {
        file.cancelWriting();
        return IoResult::failure(
            QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(why)));
    }
    if (!file.commit())
        return IoResult::failure(
            QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(staged.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), ec);
    if (ec) {
        QFile::remove(staged);
        return IoResult::failure(
            QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(ec.message())));
    }
    return IoResult::success();
}

QString too_large(const QString& path, qint64 size, qint64 limit) {
    return QStringLiteral("cannot read %1: the file is %2 MB, over the limit of %3 MB")
        .arg(path, megabytes_text(size), megabytes_text(limit));
}

constexpr QFileDevice::Permissions GROUP_AND_OTHERS =
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

}  // namespace

bool make_file_private(QFileDevice& file) {
    if constexpr (platform::OWNER_ACCESS_RIGHTS)
        return file.setPermissions(PRIVATE_FILE_PERMISSIONS);
    else
        return true;
}

bool make_private_path(const QString& dir) {
    const QString target = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    QStringList missing;
    for (QString d = target; !QFileInfo::exists(d);) {
        missing.prepend(d);
        const QString parent = QFileInfo(d).path();
        if (parent == d)
            break;
        d = parent;
    }
    for (const QString& d : missing) {
        // Made with the rights at once: there is no moment in which others could enter.
        if constexpr (platform::OWNER_ACCESS_RIGHTS)
            QDir().mkdir(d, PRIVATE_DIR_PERMISSIONS);
        else
            QDir().mkdir(d);
    }
    return QFileInfo(target).isDir();
}

bool tighten_permissions(const QString& path) {
    if constexpr (!platform::OWNER_ACCESS_RIGHTS)
        return false;
    const QFileInfo info(path);
    if (info.isSymLink() || !info.exists())
        return false;
    const QFileDevice::Permissions now = info.permissions();
    if (!(now & GROUP_AND_OTHERS))
        return false;
    return QFile::setPermissions(path,
                                 info.isDir() ? PRIVATE_DIR_PERMISSIONS : PRIVATE_FILE_PERMISSIONS);
}

IoResult write_file_atomic(const QString& path, const QByteArray& bytes, Flush flush, Links links) {
    return write_atomic(path, fill_with(bytes, path), flush, links);
}

IoResult write_file_atomic(const QString& path, const Fill& fill, Flush flush, Links links) {
    return write_atomic(path, fill, flush, links);
}

IoResult read_file_pieces(const QString& path, const std::function<void(QByteArrayView)>& take,
                          qint64 max_bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return IoResult::failure(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()));
    if (max_bytes >= 0 && !f.isSequential() && f.size() > max_bytes)
        return IoResult::failure(too_large(path, f.size(), max_bytes));
    // As read_file reads a device; small enough to come from the heap, not fresh pages.
    constexpr qint64 PIECE = 64 * 1024;
    std::unique_ptr<char[]> buf(new char[PIECE]);
    qint64 total = 0;
    qint64 n = 0;
    while ((n = f.read(buf.get(), PIECE)) > 0) {
        total += n;
        // A file that grows while it is read, or a device that tells no size.
        if (max_bytes >= 0 && total > max_bytes)
            return IoResult::failure(too_large(path, total, max_bytes));
        take(QByteArrayView(buf.get(), n));
    }
    if (n < 0 || f.error() != QFileDevice::NoError)
        return IoResult::failure(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    return IoResult::success();
}

Result<QByteArray> read_file(const QString& path, qint64 max_bytes) {
    auto fail = [](QString why) { return Result<QByteArray>::failure(std::move(why)); };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()));
    QByteArray bytes;
    if (max_bytes < 0 || !f.isSequential()) {
        if (max_bytes >= 0 && f.size() > max_bytes)
            return fail(too_large(path, f.size(), max_bytes));
        bytes = f.readAll();
    } else {
        // A pipe or device tells no size: read no more than one byte past the limit.
        char buf[65536];
        qint64 n = 0;
        while ((n = f.read(buf, sizeof buf)) > 0) {
            if (bytes.size() + n > max_bytes)
                return fail(too_large(path, bytes.size() + n, max_bytes));
            bytes.append(buf, n);
        }
    }
    if (f.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    return Result<QByteArray>::success(std::move(bytes));
}

IoResult copy_file_atomic(const QString& src, const QString& dst, Flush flush) {
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly))
        return IoResult::failure(QStringLiteral("cannot open %1: %2").arg(src, in.errorString()));
    return write_atomic(
        dst,
        [&](QFileDevice& out) -> IoResult {
            // Small enough to come from the heap: a buffer of its own would be fresh pages on
            // every copy, and a save makes two.
            QByteArray buf(64 * 1024, Qt::Uninitialized);
            qint64 n = 0;
            while ((n = in.read(buf.data(), buf.size())) > 0)
                if (out.write(buf.constData(), n) != n)
                    return IoResult::failure(
                        QStringLiteral("cannot write %1: %2").arg(dst, out.errorString()));
            if (n < 0 || in.error() != QFileDevice::NoError)
                return IoResult::failure(
                    QStringLiteral("cannot read %1: %2").arg(src, in.errorString()));
            return IoResult::success();
        },
        flush, Links::Follow);
}

struct ByteHasher::State {
    XXH3_state_t xxh;
};

ByteHasher::ByteHasher(size_t seed) : state_(std::make_unique<State>()) {
    XXH3_64bits_reset_withSeed(&state_->xxh, seed);
}

ByteHasher::ByteHasher(ByteHasher&&) noexcept = default;
ByteHasher& ByteHasher::operator=(ByteHasher&&) noexcept = default;
ByteHasher::~ByteHasher() = default;

void ByteHasher::add(QByteArrayView bytes) {
    XXH3_64bits_update(&state_->xxh, bytes.data(), static_cast<size_t>(bytes.size()));
}

size_t ByteHasher::result() const {
    return static_cast<size_t>(XXH3_64bits_digest(&state_->xxh));
}

size_t hash_bytes(QByteArrayView bytes, size_t seed) {
    return static_cast<size_t>(
        XXH3_64bits_withSeed(bytes.data(), static_cast<size_t>(bytes.size()), seed));
}

std::optional<FileHash> hash_file(const QString& path, qint64 max_bytes) {
    ByteHasher h;
    FileHash out;
    const IoResult read = read_file_pieces(
        path,
        [&](QByteArrayView piece) {
            h.add(piece);
            out.size += piece.size();
        },
        max_bytes);
    if (!read)
        return std::nullopt;
    out.hash = h.result();
    return out;
}

QString megabytes_text(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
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
