#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include "actions/dialogs.h"
#include "app/stale_lock.h"

#ifdef Q_OS_WIN
#include <windows.h>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#else
#include "app/local_socket_unix.h"
#endif

namespace tavrel {

namespace {

constexpr char SHOW_REQUEST[] = "show\n";
constexpr char PALETTE_REQUEST[] = "palette\n";
constexpr char RUN_PREFIX[] = "run ";
constexpr char SHOW_ANSWER[] = "ok\n";
// A run lasts as long as its typing and the questions on the way; the start waits that long.
constexpr int RUN_ANSWER_MS = 10 * 60 * 1000;
// How long a second start tries to reach the first one before it gives up.
constexpr int HANDOVER_MS = 800;
// One attempt of a second start: to connect, to send the request, to wait for the answer.
constexpr int CONNECT_MS = 200;
constexpr int WRITE_MS = 500;
constexpr int ANSWER_MS = 300;
// A peer that sends no request within this time is let go.
constexpr int PEER_SILENCE_MS = 2000;
// A copy that makes its lock file has it empty for a moment, never for this long.
constexpr int EMPTY_LOCK_GRACE_MS = 100;
// Rounds of clearing a lock nobody holds and trying again, before one that keeps coming back
// counts as held.
constexpr int CLEAR_ROUNDS = 3;
// The longest request or answer line read from a peer.
constexpr qint64 LocalAnswerLimit = MAX_RUN_NAME_BYTES + 64;

QString canonical(const QString& folder) {
    const QString c = QFileInfo(folder).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : c;
}

QString lock_path(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(INSTANCE_LOCK_FILE));
}

NativePath native_path(const QString& path) {
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path).toStdWString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

// The computer named in a lock file (its third line: process id, program, computer), when it is
// not this one; empty otherwise. The name comes from a file: only printable characters of it
// are shown, and not too many.
QString other_host(const std::string& contents) {
    const QList<QByteArray> lines = QByteArray::fromStdString(contents).split('\n');
    if (lines.size() < 3)
        return {};
    QString host;
    for (const QChar c : QString::fromUtf8(lines[2]).trimmed().left(64))
        host += c.isPrint() ? c : QChar(u'?');
    if (host.isEmpty() || host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0)
        return {};
    return host;
}

// Text of one line that a peer may send: no control character, no broken UTF-8.
bool usable_name(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > MAX_RUN_NAME_BYTES)
        return false;
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            return false;
    return true;
}

}  // namespace

QByteArray request_line(const InstanceRequest& request) {
    switch (request.kind) {
        case InstanceRequest::Kind::Show:
            return SHOW_REQUEST;
        case InstanceRequest::Kind::Palette:
            return PALETTE_REQUEST;
        case InstanceRequest::Kind::Run: {
            const QByteArray name = request.name.toUtf8();
            return usable_name(name) ? RUN_PREFIX + name + '\n' : QByteArray();
        }
    }
    return {};
}

std::optional<InstanceRequest> parse_request_line(const QByteArray& line) {
    if (line == SHOW_REQUEST)
        return InstanceRequest{InstanceRequest::Kind::Show, {}};
    if (line == PALETTE_REQUEST)
        return InstanceRequest{InstanceRequest::Kind::Palette, {}};
    if (line.startsWith(RUN_PREFIX) && line.endsWith('\n')) {
        const QByteArray name = line.mid(4, line.size() - 5);
        if (usable_name(name))
            return InstanceRequest{InstanceRequest::Kind::Run, QString::fromUtf8(name)};
    }
    return std::nullopt;
}

QByteArray run_answer(bool ran, const QString& reason) {
    if (ran)
        return SHOW_ANSWER;
    QString one_line = reason;
    for (QChar& c : one_line)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return "fail " + one_line.toUtf8() + '\n';
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

void SingleInstance::handle(const QByteArray& line,
                            const std::function<void(const QByteArray&)>& reply) {
    const std::optional<InstanceRequest> request = parse_request_line(line);
    if (!request) {
        reply({});
        return;
    }
    switch (request->kind) {
        case InstanceRequest::Kind::Show:
            emit show_requested();
            reply(SHOW_ANSWER);
            return;
        case InstanceRequest::Kind::Palette:
            emit palette_requested();
            reply(SHOW_ANSWER);
            return;
        case InstanceRequest::Kind::Run:
            if (!run_handler_) {
                reply(run_answer(false, QStringLiteral("This copy of Tavrel cannot run snippets")));
                return;
            }
            run_handler_(request->name, [reply](bool ran, const QString& reason) {
                reply(run_answer(ran, reason));
            });
            return;
    }
}

void SingleInstance::release() {
    stop_listening();
    lock_.reset();
}

bool SingleInstance::send(const QString& folder, const InstanceRequest& request, int wait_ms,
                          int answer_ms) {
    answer_.clear();
    const QByteArray line = request_line(request);
    if (line.isEmpty())
        return false;
    QDeadlineTimer deadline(wait_ms);
    while (true) {
        if (ask(folder, line, answer_ms))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}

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
#ifndef Q_OS_WIN
        // Made with the umask's rights; like every file here, it is its owner's only.
        QFile::setPermissions(lock->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
        return lock;
    }
    *why = lock->error();
    return nullptr;
}

bool SingleInstance::ask(const QString& folder, const QByteArray& line, int answer_ms) {
    answer_.clear();
#ifdef Q_OS_WIN
    // The user started this copy, so it may hand the foreground on to the first one.
    AllowSetForegroundWindow(ASFW_ANY);
    QLocalSocket socket;
    socket.connectToServer(server_name(folder));
    if (!socket.waitForConnected(CONNECT_MS))
        return false;
    socket.write(line);
    if (!socket.waitForBytesWritten(WRITE_MS))
        return false;
    // The first copy answers once it has done what was asked; the request is delivered either
    // way.
    QDeadlineTimer deadline(answer_ms);
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
           !deadline.hasExpired())
        socket.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 500)));
    if (socket.canReadLine())
        answer_ = socket.readLine(LocalAnswerLimit);
    socket.disconnectFromServer();
    return true;
#else
    return send_local_request(server_name(folder), line, {CONNECT_MS, WRITE_MS, answer_ms},
                              &answer_);
#endif
}

SingleInstance::Take SingleInstance::take_lock(const QString& folder, bool empty_is_stale,
                                               std::unique_ptr<QLockFile>* lock, QString* left_by) {
    for (int round = 0; round < CLEAR_ROUNDS; ++round) {
        QLockFile::LockError why = QLockFile::NoError;
        if ((*lock = try_lock(folder, &why)))
            return Take::Taken;
        if (why != QLockFile::LockFailedError)
            return Take::Unusable;
        // Not a lock of a copy that ended on this computer (that one is taken over above): one
        // of another computer, a damaged one, or one that a running copy holds.
        const LockPlace place = clear_unheld_lock(native_path(lock_path(folder)), empty_is_stale);
        switch (place.kind) {
            case LockPlace::Held:
                return Take::Held;
            case LockPlace::Blocked:
                return Take::Blocked;
            case LockPlace::Unremovable:
                return Take::Unusable;
            case LockPlace::Cleared:
                if (const QString host = other_host(place.contents); !host.isEmpty())
                    *left_by = host;
                break;
        }
    }
    return Take::Held;
}

SingleInstance::Outcome SingleInstance::claim(const QString& folder,
                                              const InstanceRequest& request) {
    const QByteArray line = request_line(request);
    const int answer_ms = request.kind == InstanceRequest::Kind::Run ? RUN_ANSWER_MS : ANSWER_MS;
    note_.clear();
    QDeadlineTimer deadline(HANDOVER_MS);
    while (true) {
        // The last round also clears an empty lock file that nobody holds: no copy takes that
        // long to write its lock.
        const bool last = deadline.hasExpired();
        std::unique_ptr<QLockFile> lock;
        QString left_by;
        switch (take_lock(folder, last, &lock, &left_by)) {
            case Take::Taken:
                lock_ = std::move(lock);
                folder_ = folder;
                if (!left_by.isEmpty())
                    add_note(QStringLiteral("Took over the lock that Tavrel on %1 had left in "
                                            "this folder: no running copy held it")
                                 .arg(left_by));
                listen();
                return Outcome::First;
            case Take::Unusable:
                return Outcome::Unlocked;
            case Take::Blocked:
                return Outcome::Blocked;
            case Take::Held:
                break;
        }
        if (!line.isEmpty() && ask(folder, line, answer_ms))
            return Outcome::HandedOver;
        // The holder may be starting (not listening yet) or ending (lock about to go).
        if (last)
            return Outcome::NoAnswer;
        QThread::msleep(50);
    }
}

void SingleInstance::start_unlocked(const QString& folder, const QString& note) {
    stop_listening();
    lock_.reset();
    folder_ = folder;
    note_.clear();
    add_note(note);
}

bool SingleInstance::move_to(const QString& folder, QString* error) {
    if (lock_ && canonical(folder) == canonical(folder_))
        return true;
    std::unique_ptr<QLockFile> lock;
    QString left_by;
    Take take = take_lock(folder, false, &lock, &left_by);
    if (take == Take::Held) {
        // An empty lock file may belong to a copy that is making it this very moment.
        QThread::msleep(EMPTY_LOCK_GRACE_MS);
        take = take_lock(folder, true, &lock, &left_by);
    }
    const QString where = QDir::toNativeSeparators(folder);
    if (take == Take::Held || take == Take::Blocked) {
        if (error)
            *error = take == Take::Held
                         ? QStringLiteral(
                               "Another running copy of Tavrel uses the files in %1. "
                               "Close it first.")
                               .arg(where)
                         : QStringLiteral(
                               "%1 is in the way of Tavrel's lock on the files in %2: it is not "
                               "a lock file of Tavrel. Move it away first.")
                               .arg(QDir::toNativeSeparators(lock_path(folder)), where);
        return false;
    }
    // Unusable: a folder without a lock file of ours cannot be shared either; saves there will
    // tell.
    stop_listening();
    lock_ = std::move(lock);
    folder_ = folder;
    note_.clear();
    if (!left_by.isEmpty())
        add_note(QStringLiteral("Took over the lock that Tavrel on %1 had left in %2: no running "
                                "copy held it")
                     .arg(left_by, where));
    if (lock_)
        listen();
    return true;
}

void SingleInstance::add_note(const QString& text) {
    note_ = note_.isEmpty() ? text : QStringLiteral("%1; %2").arg(note_, text);
}

bool start_on(SingleInstance& instance, Dialogs& dialogs, const QString& folder, int* exit_code,
              const InstanceRequest& request) {
    const QString where = QDir::toNativeSeparators(folder);
    QString text;
    QString note;
    switch (instance.claim(folder, request)) {
        case SingleInstance::Outcome::First:
        case SingleInstance::Outcome::Unlocked:
            return true;
        case SingleInstance::Outcome::HandedOver:
            *exit_code = 0;
            return false;
        case SingleInstance::Outcome::NoAnswer:
            text = QStringLiteral(
                       "Tavrel is already running with the files in %1, but it does not "
                       "answer. Close it (or end its process) and start Tavrel again.")
                       .arg(where);
            note = QStringLiteral(
                "Started without the lock: another copy of Tavrel that does not answer may "
                "still use these files");
            break;
        case SingleInstance::Outcome::Blocked:
            text = QStringLiteral(
                       "Tavrel cannot lock the files in %1 against a second copy: %2 is not a "
                       "lock file of Tavrel. Move it away and start Tavrel again.")
                       .arg(where, QDir::toNativeSeparators(lock_path(folder)));
            note = QStringLiteral("Started without the lock: %1 is not a lock file of Tavrel")
                       .arg(QString::fromLatin1(INSTANCE_LOCK_FILE));
            break;
    }
    text += QStringLiteral(
        "\n\nIf you start anyway, two copies may change the same files: whichever saves later "
        "keeps the other one's version only as a conflict copy.");
    if (!dialogs.ask_choice(nullptr, QStringLiteral("Tavrel"), text, QStringLiteral("Start anyway"),
                            QStringLiteral("Close"))) {
        *exit_code = 1;
        return false;
    }
    instance.start_unlocked(folder, note);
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
    if (!server->listen(name)) {
        // A second start then finds nobody to hand over to and says so.
        add_note(QStringLiteral("A second start of Tavrel cannot reach this copy: %1")
                     .arg(server->errorString()));
        delete server;
        server_ = nullptr;
        return;
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* peer = server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            auto* silence = new QTimer(peer);
            auto on_ready = [this, peer, silence] {
                if (peer->property("tavrel_asked").toBool())
                    return;
                if (!peer->canReadLine()) {
                    // A peer that sends more than a request line without its end is dropped.
                    if (peer->bytesAvailable() >= LocalAnswerLimit)
                        peer->disconnectFromServer();
                    return;
                }
                peer->setProperty("tavrel_asked", true);
                silence->stop();
                const QByteArray line = peer->readLine(LocalAnswerLimit);
                const QPointer<QLocalSocket> guarded(peer);
                this->handle(line, [guarded](const QByteArray& answer) {
                    if (!guarded || guarded->property("tavrel_answered").toBool())
                        return;
                    guarded->setProperty("tavrel_answered", true);
                    if (!answer.isEmpty()) {
                        guarded->write(answer);
                        guarded->flush();
                    }
                    guarded->disconnectFromServer();
                });
            };
            connect(peer, &QLocalSocket::readyRead, peer, on_ready);
            // A peer that says nothing is not kept waiting for.
            silence->setSingleShot(true);
            connect(silence, &QTimer::timeout, peer, [peer] { peer->disconnectFromServer(); });
            silence->start(PEER_SILENCE_MS);
            on_ready();  // the request may have arrived with the connection
        }
    });
}

#else

void SingleInstance::listen() {
    // We hold the lock, so a socket file of that name was left by a copy that is gone: listening
    // replaces it. Where nothing can listen, a second start finds nobody to hand over to and
    // says so, and so does the status line here.
    QString why;
    server_ = LocalLineServer::listen(
        server_name(folder_), PEER_SILENCE_MS,
        [this](const QByteArray& line, const LocalLineServer::Reply& reply) {
            handle(line, reply);
        },
        this, &why);
    if (!server_)
        add_note(QStringLiteral("A second start of Tavrel cannot reach this copy: %1").arg(why));
}

#endif

}  // namespace tavrel
