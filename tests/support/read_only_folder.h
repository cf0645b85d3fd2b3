#pragma once
// Makes a folder refuse new files while the object lives. Permission bits do not bind root, who
// runs the tests here, so for root the file system's immutable flag is used where it exists.
// ok() is false when neither works; the test then skips.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryFile>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace tavrel::testing {

class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(QString dir) : dir_(std::move(dir)) {
#ifdef Q_OS_LINUX
        if (geteuid() == 0)
            immutable_ = set_immutable(true);
        else
#endif
            chmodded_ = QFile::setPermissions(dir_, QFile::ReadOwner | QFile::ExeOwner);
        ok_ = (immutable_ || chmodded_) && !takes_a_file();
    }
    ~ReadOnlyFolder() {
        release();
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ok() const {
        return ok_;
    }

    // Writable again (also done by the destructor).
    void release() {
#ifdef Q_OS_LINUX
        if (immutable_)
            set_immutable(false);
#endif
        if (chmodded_)
            QFile::setPermissions(dir_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        immutable_ = chmodded_ = false;
    }

  private:
    bool takes_a_file() const {
        QTemporaryFile probe(QDir(dir_).filePath(QStringLiteral("probeXXXXXX")));
        return probe.open();
    }
#ifdef Q_OS_LINUX
    bool set_immutable(bool on) const {
        const int fd = ::open(QFile::encodeName(dir_).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
#endif

    QString dir_;
    bool immutable_ = false;
    bool chmodded_ = false;
    bool ok_ = false;
};

}  // namespace tavrel::testing
