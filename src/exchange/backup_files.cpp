/*
 * Writes and restores backups in two forms: a copy of the configuration file, and a ZIP that can
 * also hold the latest backup and the automatic backup folder. A full backup is gathered and
 * packed in memory, then written in one atomic step. A restore reads and checks its input before
 * the first file is replaced, gives the caller's callback a last chance to stop it, and puts the
 * configuration in place last. Packing and unpacking share the limits MAX_CONFIG_BYTES for one
 * file and MAX_RESTORE_BYTES for the sum, and failures come back as results with a message.
 */
#include "exchange/backup_files.h"

#include <zip.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>
#include <vector>

#include "model/app_state.h"
#include "model/auto_backup.h"
#include "model/config.h"
#include "platform/files.h"

namespace tavrel {

namespace {

// The error text may belong to err, so it is copied into the QString before zip_error_fini
// releases it.
QString zip_code_message(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    QString why = QString::fromUtf8(zip_error_strerror(&err));
    zip_error_fini(&err);
    return why;
}

// The text belongs to the archive handle, so this must be called while the handle is still open;
// the result is a copy.
QString zip_archive_message(zip_t* za) {
    return QString::fromUtf8(zip_strerror(za));
}

// Canonical paths resolve links, so a link to the configuration counts as the configuration. They
// are empty for a file that does not exist; then the cleaned absolute paths are compared, where
// "/a/b/../c.json" equals "/a/c.json".
bool same_file(const QString& a, const QString& b) {
    constexpr Qt::CaseSensitivity cs =
        platform::FILE_NAMES_IGNORE_CASE ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QFileInfo fa(a), fb(b);
    QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca.compare(cb, cs) == 0;
    return QDir::cleanPath(fa.absoluteFilePath())
               .compare(QDir::cleanPath(fb.absoluteFilePath()), cs) == 0;
}

// MS-DOS date and time fields (local time, two-second steps, 1980 to 2107).
void to_dos_time(const QDateTime& when, zip_uint16_t& dos_time, zip_uint16_t& dos_date) {
    QDateTime t = when.toLocalTime();
    QDate d = t.date();
    QTime tm = t.time();
    // An invalid time, such as that of a file that has vanished, also ends up at the start of
    // 1980. Clamping keeps the year offset between 0 and 127, which fits its seven bits.
    if (!d.isValid() || d.year() < 1980) {
        d = QDate(1980, 1, 1);
        tm = QTime(0, 0);
    } else if (d.year() > 2107) {
        d = QDate(2107, 12, 31);
        tm = QTime(23, 59, 58);
    }
    // For 2024-03-15 13:45:31 the date is (44 << 9) | (3 << 5) | 15 = 22639 and the time (13 <<
    // 11) | (45 << 5) | 15 = 28079; the odd second is lost, so it reads back as 30.
    dos_date = static_cast<zip_uint16_t>(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
    dos_time =
        static_cast<zip_uint16_t>((tm.hour() << 11) | (tm.minute() << 5) | (tm.second() / 2));
}

// "backup_meta.json" is the one text of ours indented by two spaces; the library writes it.
QByteArray meta_text(const Json& meta) {
    // The replace handler turns invalid UTF-8 into the replacement character; the default handler
    // would throw here.
    const std::string text = meta.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// One file waiting to be packed. libzip gets a pointer to bytes without copying them, so they must
// stay unchanged until the archive has been closed.
struct PackedMember {
    std::string name;
    QByteArray bytes;
    QDateTime mtime;
};

// Reads one source with the limit a restore puts on every file, so nothing goes into an archive
// that its restore would refuse.
IoResult pack_file(const QString& src, std::string name, std::vector<PackedMember>& out,
                   qint64& total) {
    Result<QByteArray> bytes = read_file(src, MAX_CONFIG_BYTES);
    if (!bytes)
        return IoResult::failure(
            QStringLiteral("%1. A restore would refuse a backup holding it.").arg(bytes.error));
    // total runs on across the calls for one backup, so the limit applies to the sum of the files.
    // Reaching it exactly is still accepted.
    total += bytes.value.size();
    if (total > MAX_RESTORE_BYTES)
        return IoResult::failure(
            QStringLiteral("the files to back up come to more than %1 MB, the most a restore "
                           "accepts")
                .arg(megabytes_text(MAX_RESTORE_BYTES)));
    out.push_back({std::move(name), std::move(bytes.value), QFileInfo(src).lastModified()});
    return IoResult::success();
}

bool plain_file(const QFileInfo& fi) {
    // isFile follows links and is true for a link to a file, so links need the second test.
    return fi.isFile() && !fi.isSymLink();
}

// A restore target that exists must be a plain file: writing through a link would change a file
// elsewhere, and a folder or device cannot be replaced.
IoResult check_target(const QString& target) {
    const QFileInfo fi(target);
    // exists is false for a link whose destination is missing, so isSymLink is asked as well; a
    // target that is simply absent passes.
    if ((fi.exists() || fi.isSymLink()) && !plain_file(fi))
        return IoResult::failure(
            QStringLiteral("cannot restore over %1: it is not a plain file; nothing was restored")
                .arg(QDir::toNativeSeparators(target)));
    return IoResult::success();
}

// Discarding drops the archive's changes, where zip_close would write them. An early return
// therefore abandons a half-built archive.
struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

}  // namespace

QString manual_backup_suggested_name(const QDateTime& now) {
    return QStringLiteral("tavrel_backup_%1.json").arg(file_stamp(now));
}

IoResult write_manual_backup(const Storage& storage, const QString& target) {
    // Copies the file on disk, so the backup holds the last saved state and not changes still in
    // memory.
    return copy_file_atomic(storage.get_config_path(), target);
}

namespace {

// Loading could use these bytes as a configuration file; otherwise the reason.
IoResult usable_config(const QByteArray& bytes) {
    // The bytes are loaded into a throwaway state, so the check leaves the running application's
    // state alone. should_preserve is the sign that they cannot be used, and its error text may be
    // empty.
    AppState scratch;
    const LoadOutcome outcome = load_config_bytes(bytes, scratch);
    if (!outcome.should_preserve())
        return IoResult::success();
    return IoResult::failure(
        outcome.error.isEmpty() ? QStringLiteral("its categories cannot be read") : outcome.error);
}

}  // namespace

// Returns the bytes that were checked, so the caller writes exactly those and does not have to
// read the file a second time. The tests run from cheap to costly: same file, kind of file, size
// while reading, then content.
Result<QByteArray> read_restorable_config(const Storage& storage, const QString& chosen) {
    using Bytes = Result<QByteArray>;
    const QString config = storage.get_config_path();
    if (same_file(chosen, config))
        return Bytes::failure(
            QStringLiteral("%1 is the configuration file itself; choose a backup file instead.")
                .arg(QDir::toNativeSeparators(chosen)));
    const QFileInfo fi(chosen);
    // A missing file passes this test on purpose, and read_file then reports why it cannot be
    // read.
    if (fi.exists() && !fi.isFile())
        return Bytes::failure(
            QStringLiteral("%1 is not a plain file.").arg(QDir::toNativeSeparators(chosen)));
    Bytes bytes = read_file(chosen, MAX_CONFIG_BYTES);
    if (!bytes)
        return bytes;
    if (const IoResult usable = usable_config(bytes.value); !usable)
        return Bytes::failure(QStringLiteral("%1 is not a configuration file that can be read "
                                             "(%2); nothing was changed.")
                                  .arg(QDir::toNativeSeparators(chosen), usable.error));
    return bytes;
}

// Replaces the configuration with a checked copy. The flag is cleared first, so it is right on
// each early return; the caller may pass null for it.
IoResult restore_config_copy(const Storage& storage, const QString& chosen,
                             const BeforeReplacing& before_replacing, bool* config_replaced) {
    if (config_replaced)
        *config_replaced = false;
    Result<QByteArray> bytes = read_restorable_config(storage, chosen);
    if (!bytes)
        return IoResult::failure(bytes.error);
    // The callback sees the new content while the old file is still in place. If it fails, its
    // result is returned and nothing has been written.
    if (before_replacing)
        if (IoResult ready = before_replacing(&bytes.value); !ready)
            return ready;
    const QString config = storage.get_config_path();
    IoResult written =
        write_file_atomic(config, bytes.value, Flush::ToDisk, config_link_use(config));
    // Set from the outcome of the write itself, so true means the new content is in place.
    if (config_replaced)
        *config_replaced = written.ok;
    return written;
}

QString full_backup_suggested_name(const QDateTime& now) {
    return QStringLiteral("clipboard_full_backup_%1.zip").arg(file_stamp(now));
}

// Sources that do not exist are left out without an error, so a profile with no files yet still
// gives an archive with the meta member. A source that cannot be read or is too large stops the
// backup before anything is written.
IoResult write_full_backup(const Storage& storage, const QString& zip_path,
                           const QString& created_stamp, const QDateTime& written_at) {
    // Read every source first: the buffers must live until the archive is closed.
    std::vector<PackedMember> members;
    qint64 total = 0;
    const QString config = storage.get_config_path();
    // Only isFile is asked here, so a configuration reached through a link is packed too, while
    // the other sources must be plain files.
    if (QFileInfo(config).isFile())
        if (IoResult r = pack_file(config, ZIP_CONFIG_MEMBER, members, total); !r)
            return r;
    const QString latest = storage.get_latest_backup_path();
    if (plain_file(QFileInfo(latest)))
        if (IoResult r = pack_file(latest, ZIP_LATEST_MEMBER, members, total); !r)
            return r;
    QDir folder(storage.get_auto_backup_dir());
    if (folder.exists() && backup_folder_usable(folder.path())) {
        // Hidden files are included, subfolders are not, and links are skipped in the loop.
        const auto entries = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
        for (const QFileInfo& f : entries) {
            if (!plain_file(f))
                continue;
            std::string name = std::string(ZIP_AUTO_BACKUP_PREFIX) + f.fileName().toStdString();
            if (IoResult r = pack_file(f.filePath(), std::move(name), members, total); !r)
                return r;
        }
    }
    // Describes the backup for a reader; restore_full_backup_files has no branch for this member
    // and skips it.
    Json meta = Json::object();
    meta["profile_mode"] = storage.using_profile_mode();
    meta["created"] = created_stamp.toStdString();
    members.push_back({ZIP_META_MEMBER, meta_text(meta), written_at});

    // The archive is built in memory and written like every other file of ours: atomically and
    // private to its owner. libzip's own temporary file would take the umask's rights.
    zip_error_t zerr;
    zip_error_init(&zerr);
    // A source with no data and no length serves as an empty, growing buffer, in which libzip
    // builds the archive.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zerr);
    if (!buffer) {
        QString why = QString::fromUtf8(zip_error_strerror(&zerr));
        zip_error_fini(&zerr);
        return IoResult::failure(QStringLiteral("cannot create %1: %2").arg(zip_path, why));
    }
    struct SourceFree {
        void operator()(zip_source_t* s) const { zip_source_free(s); }
    };
    // Owns one reference to the buffer. If opening fails, that reference is still ours and is
    // freed here; if it succeeds, the archive takes it over and zip_source_keep below adds a
    // second one. Being declared before za, it is also destroyed after it.
    std::unique_ptr<zip_source_t, SourceFree> archive(buffer);
    ZipPtr za(zip_open_from_source(buffer, ZIP_TRUNCATE, &zerr));
    if (!za) {
        QString why = QString::fromUtf8(zip_error_strerror(&zerr));
        zip_error_fini(&zerr);
        return IoResult::failure(QStringLiteral("cannot create %1: %2").arg(zip_path, why));
    }
    zip_error_fini(&zerr);
    // The archive now holds the buffer; one more reference keeps it alive past zip_close,
    // which leaves the finished archive in it.
    zip_source_keep(buffer);

    for (const PackedMember& m : members) {
        // The last argument 0 tells libzip not to free the data, which stays owned by members.
        zip_source_t* src = zip_source_buffer(za.get(), m.bytes.constData(),
                                              static_cast<zip_uint64_t>(m.bytes.size()), 0);
        if (!src)
            return IoResult::failure(
                QStringLiteral("cannot add %1: %2")
                    .arg(QString::fromStdString(m.name), zip_archive_message(za.get())));
        zip_int64_t idx = zip_file_add(za.get(), m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        // A source that was added belongs to the archive; after a failed add it is still ours and
        // must be freed by hand.
        if (idx < 0) {
            zip_source_free(src);
            return IoResult::failure(
                QStringLiteral("cannot add %1: %2")
                    .arg(QString::fromStdString(m.name), zip_archive_message(za.get())));
        }
        zip_uint16_t dos_time = 0, dos_date = 0;
        to_dos_time(m.mtime, dos_time, dos_date);
        const auto i = static_cast<zip_uint64_t>(idx);
        if (zip_set_file_compression(za.get(), i, ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_dostime(za.get(), i, dos_time, dos_date, 0) != 0)
            return IoResult::failure(
                QStringLiteral("cannot add %1: %2")
                    .arg(QString::fromStdString(m.name), zip_archive_message(za.get())));
    }
    // The members are read and compressed here, not when they are added. On failure the handle
    // stays open, so ZipPtr still has to discard it.
    if (zip_close(za.get()) != 0)
        return IoResult::failure(
            QStringLiteral("cannot write %1: %2").arg(zip_path, zip_archive_message(za.get())));
    za.release();  // closed and freed by zip_close

    QByteArray bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    // The size is needed to reserve the result before reading. The valid bit is tested because
    // libzip fills in the size only when it is known.
    if (zip_source_stat(buffer, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        zip_source_open(buffer) != 0)
        return IoResult::failure(
            QStringLiteral("cannot write %1: %2")
                .arg(zip_path, QString::fromUtf8(zip_error_strerror(zip_source_error(buffer)))));
    bytes.resize(static_cast<qsizetype>(st.size));
    const zip_int64_t got =
        zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(bytes.size()));
    zip_source_close(buffer);
    // Catches both a read error, reported as -1, and a short read; either way no incomplete
    // archive reaches the target.
    if (got != static_cast<zip_int64_t>(bytes.size()))
        return IoResult::failure(QStringLiteral("cannot write %1: the archive could not be read "
                                                "back from memory")
                                     .arg(zip_path));
    return write_file_atomic(zip_path, bytes);
}

// Takes the last part of a path, without folders, and gives the reason when Windows could not
// store it under that name. "a:b.json" fails on the colon and "copy.json." on the trailing dot.
IoResult windows_file_name_allowed(const QString& leaf) {
    if (leaf.isEmpty() || leaf == QLatin1String(".") || leaf == QLatin1String(".."))
        return IoResult::failure(QStringLiteral("it names no file"));
    for (const QChar c : leaf) {
        if (c.unicode() < 0x20)
            return IoResult::failure(QStringLiteral("it holds a control character"));
        if (QStringView(u"<>:\"/\\|?*").contains(c))
            return IoResult::failure(
                QStringLiteral("Windows does not allow the character \"%1\" in a file name")
                    .arg(c));
    }
    if (leaf.endsWith(QLatin1Char('.')) || leaf.endsWith(QLatin1Char(' ')))
        return IoResult::failure(
            QStringLiteral("Windows drops a trailing dot or space from a file name"));
    // Device names count with any extension and with spaces before it: "nul.json", "COM1 .txt".
    const QString stem = leaf.left(leaf.indexOf(QLatin1Char('.'))).trimmed().toUpper();
    // Built once on first use: 6 fixed names and 2 * 12 ports, 30 in all. They are upper case,
    // like the stem they are compared with.
    static const QStringList devices = [] {
        QStringList d{QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
        // Windows also takes the superscript digits 1, 2 and 3 as port numbers.
        for (const QString& port : {QStringLiteral("COM"), QStringLiteral("LPT")})
            for (const QChar n : QStringView(u"123456789\u00B9\u00B2\u00B3"))
                d << port + n;
        return d;
    }();
    // The whole stem must match: "con.old.json" has the stem CON and is refused, while
    // "COM10.json" passes because COM10 is not in the list.
    if (devices.contains(stem))
        return IoResult::failure(QStringLiteral("%1 is a device name on Windows").arg(stem));
    return IoResult::success();
}

// Works in two phases. The loop unpacks members into memory or temporary files, and an error there
// leaves the existing files alone; after the configuration check and the callback, the files are
// committed one by one. rules chooses the file name checks, and an invalid now means the current
// time.
IoResult restore_full_backup_files(
    const Storage& storage, const QString& zip_path,
    const std::function<IoResult(const QByteArray*)>& before_replacing, bool* config_replaced,
    FileNameRules rules, const QDateTime& now) {
    if (config_replaced)
        *config_replaced = false;
    int code = 0;
    // libzip takes a byte string, so the path is converted to the encoding the system uses for
    // file names.
    const QByteArray native = QFile::encodeName(zip_path);
    ZipPtr za(zip_open(native.constData(), ZIP_RDONLY, &code));
    if (!za)
        return IoResult::failure(QStringLiteral("cannot open %1 as a ZIP archive: %2")
                                     .arg(zip_path, zip_code_message(code)));

    const QString backup_dir = storage.get_auto_backup_dir();
    if (!backup_folder_usable(backup_dir))
        return IoResult::failure(
            QStringLiteral("the backup folder %1 is a link to another place or not a folder; "
                           "nothing was restored")
                .arg(QDir::toNativeSeparators(backup_dir)));
    // Unpacked into temporary files first; nothing is replaced until every member has been read.
    // The configuration member is held in memory, to be checked before it replaces anything.
    std::optional<QByteArray> config_bytes;
    // Each QSaveFile writes to a temporary file beside its target and replaces the target only on
    // commit; destroying it uncommitted removes the temporary file.
    std::vector<std::unique_ptr<QSaveFile>> others;
    qint64 total = 0;
    // Folders made to hold the temporary files, removed again when the restore fails.
    QStringList made_dirs;
    // Walks up from the backup folder to the first one that exists and notes the missing ones,
    // outermost first. If "/d" exists but "/d/p" does not, "/d/p/b" gives the list "/d/p",
    // "/d/p/b". Later calls find the folder present and add nothing.
    auto make_backup_dir = [&]() {
        for (QString d = backup_dir; !QFileInfo::exists(d); d = QFileInfo(d).path())
            made_dirs.prepend(d);
        return make_private_path(backup_dir);
    };
    // Runs on every way out of the function. It is declared after the two lists it refers to, so
    // it is destroyed while they still exist. Folders are removed innermost first, and rmdir
    // leaves one that is not empty.
    struct DirCleanup {
        QStringList& dirs;
        std::vector<std::unique_ptr<QSaveFile>>& others;
        ~DirCleanup() {
            others.clear();  // discards the temporary files first
            for (auto it = dirs.crbegin(); it != dirs.crend(); ++it)
                QDir().rmdir(*it);
        }
    } cleanup{made_dirs, others};

    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto idx = static_cast<zip_uint64_t>(i);
        const char* raw_name = zip_get_name(za.get(), idx, ZIP_FL_ENC_GUESS);
        if (!raw_name)
            continue;
        QString name = QString::fromUtf8(raw_name);
        // Some programs write backslashes into member names; with one kind of separator, the
        // comparisons below and the search for the last part work for both.
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));

        // Members that match no branch keep Skip and are ignored, so extra entries do not make a
        // restore fail.
        enum { Config, Latest, Auto, Skip } kind = Skip;
        QString target;
        if (name == QLatin1String(ZIP_CONFIG_MEMBER)) {
            kind = Config;
            target = storage.get_config_path();
        } else if (name == QLatin1String(ZIP_LATEST_MEMBER)) {
            kind = Latest;
            target = storage.get_latest_backup_path();
        } else if (name.startsWith(QLatin1String(ZIP_AUTO_BACKUP_PREFIX)) &&
                   !name.endsWith(QLatin1Char('/'))) {
            // Only the last part of the name counts: "x/../../evil.json" and absolute names
            // land inside the folder; "." and ".." name no file at all.
            const QString leaf = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
            if (leaf.isEmpty() || leaf == QLatin1String(".") || leaf == QLatin1String(".."))
                continue;
            // The rules come from the caller, not from the platform the code runs on. One refused
            // name stops the whole restore instead of being left out silently.
            if (rules == FileNameRules::Windows) {
                if (const IoResult allowed = windows_file_name_allowed(leaf); !allowed)
                    return IoResult::failure(
                        QStringLiteral("cannot restore %1: %2; nothing was restored")
                            .arg(name, allowed.error));
            }
            kind = Auto;
            target = backup_dir + QLatin1Char('/') + leaf;
        }
        if (kind == Skip)
            continue;

        auto too_big = [&name](const QString& what) {
            return IoResult::failure(
                QStringLiteral("cannot restore %1: %2; nothing was restored").arg(name, what));
        };
        const QString member_limit =
            QStringLiteral("it unpacks to more than %1 MB, the limit for one file")
                .arg(megabytes_text(MAX_CONFIG_BYTES));
        // Refuses an oversized member by its stated size before unpacking starts. If the size is
        // not stated, the count in the read loop decides.
        zip_stat_t st;
        if (zip_stat_index(za.get(), idx, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
            st.size > static_cast<zip_uint64_t>(MAX_CONFIG_BYTES))
            return too_big(member_limit);

        // The configuration is left out because it is written at the end by write_file_atomic,
        // which is told how to treat a link.
        if (kind != Config)
            if (IoResult r = check_target(target); !r)
                return r;
        // The folder is made when the first automatic copy turns up, because QSaveFile needs an
        // existing folder for its temporary file.
        if (kind == Auto && !make_backup_dir())
            return IoResult::failure(QStringLiteral("cannot create the folder %1").arg(backup_dir));
        // For the configuration this object is never opened, so it makes no temporary file and the
        // bytes go to in_memory instead.
        auto out = std::make_unique<QSaveFile>(target);
        QBuffer in_memory;
        QIODevice* sink = out.get();
        if (kind == Config) {
            in_memory.open(QIODevice::WriteOnly);
            sink = &in_memory;
        } else if (!out->open(QIODevice::WriteOnly)) {
            return IoResult::failure(
                QStringLiteral("cannot open %1 for writing: %2").arg(target, out->errorString()));
        } else if (!make_file_private(*out)) {
            return IoResult::failure(
                QStringLiteral("cannot restrict access to %1: %2").arg(target, out->errorString()));
        }

        zip_file_t* zf = zip_fopen_index(za.get(), idx, 0);
        if (!zf)
            return IoResult::failure(
                QStringLiteral("cannot read %1: %2").arg(name, zip_archive_message(za.get())));
        // Closes the member at the end of its round of the loop, on the error returns too, and so
        // before za is discarded.
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(zf, zip_fclose);
        char buf[65536];
        qint64 member = 0;
        zip_int64_t n = 0;
        // The limits are tested after each block of at most 65536 bytes and before it is written,
        // so an oversized member stops at most one block past the limit. The loop ends on 0 at the
        // end of the data or on a negative value for an error, which is told apart below.
        while ((n = zip_fread(zf, buf, sizeof buf)) > 0) {
            // The stated size may lie: count what actually comes out.
            member += n;
            total += n;
            if (member > MAX_CONFIG_BYTES)
                return too_big(member_limit);
            if (total > MAX_RESTORE_BYTES)
                return too_big(QStringLiteral("the archive unpacks to more than %1 MB in all")
                                   .arg(megabytes_text(MAX_RESTORE_BYTES)));
            if (sink->write(buf, n) != n)
                return IoResult::failure(
                    QStringLiteral("cannot write %1: %2").arg(target, sink->errorString()));
        }
        if (n < 0)
            return IoResult::failure(QStringLiteral("cannot read %1: %2")
                                         .arg(name, QString::fromUtf8(zip_file_strerror(zf))));
        // A small member is still in the write buffer, and commit() would not tell a failed
        // final flush: on a full disk it must show here, before anything is replaced.
        if (kind != Config && (!out->flush() || out->error() != QFileDevice::NoError))
            return IoResult::failure(
                QStringLiteral("cannot write %1: %2; nothing was restored")
                    .arg(target, out->errorString().isEmpty()
                                     ? QStringLiteral("not all of it reached the disk")
                                     : out->errorString()));

        // If the archive holds the configuration twice, the later one wins. Files of the same name
        // are committed in archive order, with the same result.
        if (kind == Config)
            config_bytes = in_memory.data();
        else
            others.push_back(std::move(out));
    }
    // An archive without a configuration member is accepted, and then only the other files are
    // restored. The content is tried on a throwaway state.
    if (config_bytes) {
        AppState scratch;
        const LoadOutcome outcome = load_config_bytes(*config_bytes, scratch);
        if (outcome.should_preserve())
            return IoResult::failure(
                QStringLiteral("the configuration in %1 cannot be read (%2); nothing was restored")
                    .arg(QDir::toNativeSeparators(zip_path),
                         outcome.error.isEmpty() ? QStringLiteral("its categories cannot be read")
                                                 : outcome.error));
    }
    // Done even when the archive held no automatic copies, so the folder exists before the files
    // are committed.
    if (!make_private_path(backup_dir))
        return IoResult::failure(
            QStringLiteral("cannot create the folder %1; nothing was restored").arg(backup_dir));
    // The callback gets null when the archive holds no configuration. It is the last point at
    // which the restore can stop with the existing files unchanged.
    if (before_replacing)
        if (IoResult r = before_replacing(config_bytes ? &*config_bytes : nullptr); !r)
            return r;

    // Empties the list DirCleanup works on. Its other duty remains: temporary files not yet
    // committed are still discarded if a commit fails.
    made_dirs.clear();  // from here on the folders stay
    const QDateTime restored_at = now.isValid() ? now : QDateTime::currentDateTime();
    // Each commit replaces one file. If one fails, the files before it stay replaced, the rest are
    // dropped, and the configuration has not been touched.
    for (const auto& f : others) {
        if (!f->commit())
            return IoResult::failure(
                QStringLiteral("cannot write %1: %2").arg(f->fileName(), f->errorString()));
        // A copy named for a time still ahead of the clock (made on a computer whose clock or
        // time zone was ahead) would outrank every copy made from now on; it counts from the
        // restore instead.
        if (stamped_in_future(QFileInfo(f->fileName()).fileName(), restored_at)) {
            // The file must be open to have its time set. ReadWrite keeps the content, whereas
            // WriteOnly alone would cut the file to nothing.
            QFile file(f->fileName());
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(restored_at, QFileDevice::FileModificationTime);
        }
    }
    // Last, so that a failure above leaves the configuration in memory and on disk alike.
    if (config_bytes) {
        const QString config = storage.get_config_path();
        if (IoResult r =
                write_file_atomic(config, *config_bytes, Flush::ToDisk, config_link_use(config));
            !r)
            return r;
        // Reached only after the write succeeded, so the caller can tell whether the configuration
        // on disk is the restored one; it stays false when the archive had none.
        if (config_replaced)
            *config_replaced = true;
    }
    return IoResult::success();
}

}  // namespace tavrel
