#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#else
#include "app/local_socket_unix.h"
#endif

namespace tavrel {

namespace {

constexpr char SHOW_REQUEST[] = "show\n";
constexpr char SHOW_ANSWER[] = "ok\n";
// How long a second start tries to reach the first one before it gives up.
constexpr int HANDOVER_MS = 800;
// One attempt of a second start: to connect, to send the request, to wait for the answer.
constexpr int CONNECT_MS = 200;
constexpr int WRITE_MS = 500;
constexpr int ANSWER_MS = 300;
// A peer that sends no request within this time is let go.
constexpr int PEER_SILENCE_MS = 2000;

QString canonical(const QString& folder) {
    const QString c = QFileInfo(folder).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : c;
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    // Before the lock goes: the next copy may take it at once and listen under the same name.
    stop_listening();
}

QString SingleInstance::server_name(const QString& folder) {
    QString key = canonical(folder);
#ifdef Q_OS_WIN
    key = key.toLower();
#endif
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    const QString name = QStringLiteral("tavrel-%1").arg(QString::fromLatin1(hash));
#ifdef Q_OS_WIN
    return name;
#else
    // The user's own runtime folder, which nobody else can enter, rather than the shared /tmp.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime.isEmpty() ? QDir::tempPath() : runtime).filePath(name);
#endif
}

std::unique_ptr<QLockFile> SingleInstance::try_lock(const QString& folder,
                                                    QLockFile::LockError* why) {
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(INSTANCE_LOCK_FILE));
    // Held for the whole session: only a lock whose process is gone counts as stale, never one
    // that is merely old.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        *why = QLockFile::NoError;
        return lock;
    }
    *why = lock->error();
    return nullptr;
}

bool SingleInstance::ask_to_show(const QString& folder) {
#ifdef Q_OS_WIN
    // The user started this copy, so it may hand the foreground on to the first one.
    AllowSetForegroundWindow(ASFW_ANY);
    QLocalSocket socket;
    socket.connectToServer(server_name(folder));
    if (!socket.waitForConnected(CONNECT_MS))
        return false;
    socket.write(SHOW_REQUEST);
    if (!socket.waitForBytesWritten(WRITE_MS))
        return false;
    // The first copy answers once it has shown itself; the request is delivered either way.
    socket.waitForReadyRead(ANSWER_MS);
    socket.disconnectFromServer();
    return true;
#else
    return send_local_request(server_name(folder), SHOW_REQUEST, {CONNECT_MS, WRITE_MS, ANSWER_MS});
#endif
}

SingleInstance::Outcome SingleInstance::claim(const QString& folder) {
    QDeadlineTimer deadline(HANDOVER_MS);
    while (true) {
        QLockFile::LockError why = QLockFile::NoError;
        if (auto lock = try_lock(folder, &why)) {
            lock_ = std::move(lock);
            folder_ = folder;
            listen();
            return Outcome::First;
        }
        if (why != QLockFile::LockFailedError)
            return Outcome::Unlocked;
        if (ask_to_show(folder))
            return Outcome::HandedOver;
        // The holder may be starting (not listening yet) or ending (lock about to go).
        if (deadline.hasExpired())
            return Outcome::NoAnswer;
        QThread::msleep(50);
    }
}

bool SingleInstance::move_to(const QString& folder, QString* error) {
    if (lock_ && canonical(folder) == canonical(folder_))
        return true;
    QLockFile::LockError why = QLockFile::NoError;
    auto lock = try_lock(folder, &why);
    if (!lock) {
        if (why == QLockFile::LockFailedError) {
            if (error)
                *error = QStringLiteral(
                             "Another running copy of Tavrel uses the files in %1. "
                             "Close it first.")
                             .arg(QDir::toNativeSeparators(folder));
            return false;
        }
        // A folder without a lock file of ours cannot be shared either; saves there will tell.
    }
    stop_listening();
    lock_ = std::move(lock);
    folder_ = folder;
    if (lock_)
        listen();
    return true;
}

void SingleInstance::stop_listening() {
    delete server_;  // also removes the socket file where there is one
    server_ = nullptr;
}

#ifdef Q_OS_WIN

void SingleInstance::listen() {
    const QString name = server_name(folder_);
    // We hold the lock, so a socket of that name was left by a copy that is gone.
    QLocalServer::removeServer(name);
    auto* server = new QLocalServer(this);
    server_ = server;
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name))
        return;  // a second start then finds nobody to hand over to and says so
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* peer = server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            auto handle = [this, peer] {
                if (!peer->canReadLine())
                    return;
                const QByteArray line = peer->readLine(64);
                if (line == SHOW_REQUEST) {
                    emit show_requested();
                    peer->write(SHOW_ANSWER);
                    peer->flush();
                }
                peer->disconnectFromServer();
            };
            connect(peer, &QLocalSocket::readyRead, peer, handle);
            // A peer that says nothing is not kept waiting for.
            QTimer::singleShot(PEER_SILENCE_MS, peer, [peer] { peer->disconnectFromServer(); });
            handle();  // the request may have arrived with the connection
        }
    });
}

#else

void SingleInstance::listen() {
    // We hold the lock, so a socket file of that name was left by a copy that is gone: listening
    // replaces it. Where nothing can listen, a second start finds nobody to hand over to and
    // says so.
    server_ = LocalLineServer::listen(
        server_name(folder_), PEER_SILENCE_MS,
        [this](const QByteArray& line) {
            if (line != SHOW_REQUEST)
                return QByteArray();
            emit show_requested();
            return QByteArray(SHOW_ANSWER);
        },
        this);
}

#endif

}  // namespace tavrel
