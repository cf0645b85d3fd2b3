#include "app/local_socket_unix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tavrel {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int SEND_FLAGS = MSG_NOSIGNAL;  // a peer that went away is an error, not our end
#else
constexpr int SEND_FLAGS = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

// Closes the socket when it goes out of scope, unless it was handed on.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// The address of path; false when path does not fit in one, rather than a cut-off path that
// names another file.
bool make_address(const QByteArray& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.isEmpty() || path.contains('\0') ||
        static_cast<size_t>(path.size()) >= sizeof(address->sun_path))
        return false;
    std::memcpy(address->sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

// Close-on-exec, so no program we start inherits it, and non-blocking, so no call waits on a
// peer beyond the time we give it.
bool prepare(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
        return false;
#ifdef SO_NOSIGPIPE
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    return true;
}

int open_socket() {
    Fd fd{::socket(AF_UNIX, SOCK_STREAM, 0)};
    return fd.fd >= 0 && prepare(fd.fd) ? fd.release() : -1;
}

// Whether the process at the other end runs as this user.
bool same_user(int fd) {
#ifdef __linux__
    ucred cred{};
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && size == sizeof cred &&
           cred.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::geteuid();
#endif
}

// Until fd is ready for events (or has failed: the next call tells), or the deadline passes.
bool wait_for(int fd, short events, const QDeadlineTimer& deadline) {
    while (true) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool connect_within(int fd, const sockaddr_un& address, int ms) {
    const QDeadlineTimer deadline(ms);
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINPROGRESS || errno == EINTR) {
            int error = 0;
            socklen_t size = sizeof error;
            return wait_for(fd, POLLOUT, deadline) &&
                   ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        // EAGAIN: the server's queue is full for the moment.
        if (errno != EAGAIN || deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

bool write_within(int fd, const QByteArray& data, int ms) {
    const QDeadlineTimer deadline(ms);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done,
                                 static_cast<size_t>(data.size() - done), SEND_FLAGS);
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
                 wait_for(fd, POLLOUT, deadline))
            continue;
        else
            return false;
    }
    return true;
}

// Binds and listens at path so that no other user can reach the socket at any moment: it is
// made in a fresh private folder beside path, set to 0600 there and renamed into place when it
// already listens. The rename also replaces a stale file of that name in one step; an empty
// folder in its way is removed first, one with anything in it is never touched.
int listen_privately(const QByteArray& path, QString* why) {
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return -1;
    };
    const auto system_error = [](int error) { return QString::fromLocal8Bit(::strerror(error)); };
    sockaddr_un address;
    if (!make_address(path, &address))
        return fail(
            QStringLiteral("the socket's path %1 is too long").arg(QFile::decodeName(path)));
    QByteArray folder = path.left(path.lastIndexOf('/') + 1) + ".tavrel-XXXXXX";
    if (!::mkdtemp(folder.data()))  // 0700
        return fail(system_error(errno));
    const QByteArray staged = folder + "/s";  // shorter than path, so it fits too
    Fd fd{open_socket()};
    bool ok = fd.fd >= 0 && make_address(staged, &address) &&
              ::bind(fd.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              ::chmod(staged.constData(), 0600) == 0 && ::listen(fd.fd, SOMAXCONN) == 0;
    int error = ok ? 0 : errno;
    if (ok) {
        ok = ::rename(staged.constData(), path.constData()) == 0;
        struct stat st {};
        if (!ok && (errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) &&
            ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // rmdir removes a folder only while it is empty.
            ok = ::rmdir(path.constData()) == 0 &&
                 ::rename(staged.constData(), path.constData()) == 0;
            if (!ok && (errno == ENOTEMPTY || errno == EEXIST)) {
                ::unlink(staged.constData());
                ::rmdir(folder.constData());
                return fail(
                    QStringLiteral("%1 is a folder with files in it").arg(QFile::decodeName(path)));
            }
        }
        error = ok ? 0 : errno;
    }
    if (!ok)
        ::unlink(staged.constData());
    ::rmdir(folder.constData());
    return ok ? fd.release() : fail(system_error(error));
}

// One connection: it may send one request line, gets the answer and is let go.
class Peer : public QObject {
  public:
    Peer(int fd, int silence_ms, const LocalLineServer::Handler& handler, QObject* parent)
        : QObject(parent),
          fd_(fd),
          handler_(handler),
          notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
          silence_(new QTimer(this)) {
        connect(notifier_, &QSocketNotifier::activated, this, &Peer::read);
        // A peer that says nothing is not kept waiting for.
        silence_->setSingleShot(true);
        connect(silence_, &QTimer::timeout, this, &Peer::drop);
        silence_->start(silence_ms);
        read();  // the request may have come with the connection
    }
    ~Peer() override {
        delete notifier_;
        ::close(fd_);
    }

  private:
    void read() {
        while (!done_) {
            char chunk[LocalLineServer::MAX_LINE];
            const ssize_t n = ::recv(
                fd_, chunk, static_cast<size_t>(LocalLineServer::MAX_LINE - line_.size()), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;  // the rest comes later
            if (n <= 0) {
                drop();  // hung up, or broken
                return;
            }
            line_.append(chunk, n);
            const qsizetype end = line_.indexOf('\n');
            if (end >= 0)
                answer(line_.left(end + 1));
            else if (line_.size() >= LocalLineServer::MAX_LINE)
                drop();
        }
    }

    void answer(const QByteArray& line) {
        // No more reading, and no more waiting for silence: the request is in.
        done_ = true;
        notifier_->setEnabled(false);
        silence_->stop();
        const QPointer<Peer> self(this);
        handler_(line, [self](const QByteArray& reply) {
            if (!self || self->replied_)
                return;
            self->replied_ = true;
            // A short line into an empty send buffer: this does not wait.
            if (!reply.isEmpty())
                ::send(self->fd_, reply.constData(), static_cast<size_t>(reply.size()), SEND_FLAGS);
            self->deleteLater();
        });
    }

    void drop() {
        done_ = true;
        notifier_->setEnabled(false);
        deleteLater();
    }

    int fd_;
    LocalLineServer::Handler handler_;
    QSocketNotifier* notifier_;
    QTimer* silence_;
    QByteArray line_;
    bool done_ = false;
    bool replied_ = false;
};

}  // namespace

LocalLineServer* LocalLineServer::listen(const QString& path, int silence_ms, Handler handler,
                                         QObject* parent, QString* why) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = listen_privately(native, why);
    if (fd < 0)
        return nullptr;
    return new LocalLineServer(fd, native, silence_ms, std::move(handler), parent);
}

LocalLineServer::LocalLineServer(int fd, QByteArray path, int silence_ms, Handler handler,
                                 QObject* parent)
    : QObject(parent),
      fd_(fd),
      path_(std::move(path)),
      silence_ms_(silence_ms),
      handler_(std::move(handler)),
      notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {
    connect(notifier_, &QSocketNotifier::activated, this, &LocalLineServer::accept_peers);
}

LocalLineServer::~LocalLineServer() {
    delete notifier_;
    ::unlink(path_.constData());
    ::close(fd_);
}

void LocalLineServer::accept_peers() {
    while (true) {
        Fd peer{::accept(fd_, nullptr, nullptr)};
        if (peer.fd < 0) {
            if (errno == EINTR)
                continue;
            return;  // none left (or none to take now: the notifier comes back)
        }
        // The socket file keeps other users out; a peer that got in anyway is not listened to.
        if (prepare(peer.fd) && same_user(peer.fd))
            new Peer(peer.release(), silence_ms_, handler_, this);
    }
}

bool send_local_request(const QString& path, const QByteArray& request, LocalRequestTimes times,
                        QByteArray* answer) {
    sockaddr_un address;
    if (!make_address(QFile::encodeName(path), &address))
        return false;
    const Fd fd{open_socket()};
    // A socket of another user's is no copy of ours, whatever it answers.
    if (fd.fd < 0 || !connect_within(fd.fd, address, times.connect_ms) || !same_user(fd.fd) ||
        !write_within(fd.fd, request, times.write_ms))
        return false;
    // One line, read until its end, the deadline or the server's hang-up.
    const QDeadlineTimer deadline(times.answer_ms);
    QByteArray line;
    while (!line.contains('\n') && line.size() < LocalLineServer::MAX_LINE &&
           wait_for(fd.fd, POLLIN, deadline)) {
        char chunk[256];
        const ssize_t n = ::recv(fd.fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            break;
        line.append(chunk, n);
    }
    if (answer)
        *answer = line.contains('\n') ? line.left(line.indexOf('\n') + 1) : QByteArray();
    return true;
}

}  // namespace tavrel
