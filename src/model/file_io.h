#pragma once
// Small file helpers with honest error reporting. Every file Tavrel writes for itself goes
// through write_file_atomic, so a crash or a full disk never leaves half a file behind.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFileDevice>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

// What every fallible file operation, read, parse and import gives back: the value it made, or
// the reason it failed, worded for the user. There is no default: each result is made by
// success() or failure(why), so a forgotten `return {}` cannot pass for either.
template <typename T>
struct Result {
    bool ok;
    T value;        // valid when ok
    QString error;  // the reason, for the user, when !ok
    explicit operator bool() const { return ok; }
    T value_or(T fallback) const& { return ok ? value : std::move(fallback); }
    static Result success(T v) { return Result(true, std::move(v), {}); }
    static Result failure(QString why) { return Result(false, T{}, std::move(why)); }

  private:
    Result(bool is_ok, T v, QString why) : ok(is_ok), value(std::move(v)), error(std::move(why)) {}
};

// The same for operations that make nothing but a file.
template <>
struct Result<void> {
    bool ok;
    QString error;
    explicit operator bool() const { return ok; }
    static Result success() { return Result(true, {}); }
    static Result failure(QString why) { return Result(false, std::move(why)); }

  private:
    Result(bool is_ok, QString why) : ok(is_ok), error(std::move(why)) {}
};
using IoResult = Result<void>;

// Names of the temporary files our writes make: "<target>" TEMP_FILE_MARK "<random>". Nobody
// else makes such names, so a leftover of a killed write can be told from a user's own file.
inline constexpr const char* TEMP_FILE_MARK = ".tavrel-tmp-";
// The files hold snippets and credentials in plain text. On POSIX systems every file written here
// is readable and writable by its owner only (0600) and every folder made here is open to its
// owner only (0700), whatever the umask says. Elsewhere the folder's own access rules apply.
inline constexpr QFileDevice::Permissions PRIVATE_FILE_PERMISSIONS =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions PRIVATE_DIR_PERMISSIONS =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Makes an open file (a QSaveFile's temporary file included) private before anything secret is
// written into it. False when the system refused.
bool make_file_private(QFileDevice& file);
// Creates the folder with every missing parent, each created one private. An existing folder is
// left as it is. False when the folder does not exist afterwards.
bool make_private_path(const QString& dir);
// Takes the group's and other users' access away from an existing file or folder (not through a
// symbolic link). True when it changed something.
bool tighten_permissions(const QString& path);

// ToDisk waits until the bytes are on the disk before the file replaces the old one. Lazy still
// replaces atomically but leaves the flush to the system: for copies of a file that is itself
// safely on disk, where waiting would make every save several times slower.
enum class Flush { ToDisk, Lazy };

// Where path is a symbolic link: Follow writes the file it leads to (the link stays), Replace
// puts a file of its own in place of the link and leaves the linked file as it is.
enum class Links { Follow, Replace };

// A write succeeds only when the whole content reached the disk (ToDisk) or the system (Lazy):
// a short write, a failed flush or sync cancels it and leaves the old file as it was.
IoResult write_file_atomic(const QString& path, const QByteArray& bytes,
                           Flush flush = Flush::ToDisk, Links links = Links::Follow);
// Writes the new content into the open temporary file; a failure carries the reason.
using Fill = std::function<IoResult(QFileDevice& out)>;
// The same for content that is made while it is written, so that a large text never has to
// stand in memory whole.
IoResult write_file_atomic(const QString& path, const Fill& fill, Flush flush = Flush::ToDisk,
                           Links links = Links::Follow);
// Copies src over dst atomically (dst is created or replaced). The bytes pass through in pieces,
// so copying a huge file costs no more memory than a small one.
IoResult copy_file_atomic(const QString& src, const QString& dst, Flush flush = Flush::ToDisk);
// The whole file. With max_bytes >= 0 a larger file is refused before it is read (and a device
// or pipe is read no further than that), so a huge or endless file cannot exhaust memory.
Result<QByteArray> read_file(const QString& path, qint64 max_bytes = -1);

// Hands the file to take in pieces of at most 64 KiB, in order, so a large file costs no
// more memory than a small one. The same limits, refusals and messages as read_file; take may
// have seen some pieces of a file that then fails.
IoResult read_file_pieces(const QString& path, const std::function<void(QByteArrayView)>& take,
                          qint64 max_bytes = -1);

// A 64-bit hash of bytes (XXH3): tells a file's text from what was last read or written without
// keeping the text. Not for use against an adversary.
size_t hash_bytes(QByteArrayView bytes, size_t seed = 0);

// hash_bytes of a text handed over in pieces, however it is cut.
class ByteHasher {
  public:
    explicit ByteHasher(size_t seed = 0);
    ByteHasher(ByteHasher&&) noexcept;
    ByteHasher& operator=(ByteHasher&&) noexcept;
    ~ByteHasher();
    void add(QByteArrayView bytes);
    size_t result() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The size and hash_bytes of the file at path, read in pieces so a file of megabytes is never
// held whole; nothing when it cannot be read or is larger than max_bytes.
struct FileHash {
    qint64 size = 0;
    size_t hash = 0;
};
std::optional<FileHash> hash_file(const QString& path, qint64 max_bytes = -1);

// A size for messages: megabytes (2^20 bytes) with one decimal, "0.5", "256.0".
QString megabytes_text(qint64 bytes);

// The local clock, injectable so tests can step through seconds without sleeping.
using Clock = std::function<QDateTime()>;
Clock system_clock();

// "%Y-%m-%d_%H-%M-%S" of the given local time.
QString file_stamp(const QDateTime& t);
// "%Y-%m-%d %H:%M:%S" of the given local time.
QString display_stamp(const QDateTime& t);

}  // namespace tavrel
