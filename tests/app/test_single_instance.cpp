// The hand-over socket on Unix: whom the first copy listens to, where its socket lives, and a
// place where no socket can be made. Two starts of the real program are tested end to end in
// single_instance.sh.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "app/single_instance.h"
#include "support/scripted_dialogs.h"

using namespace tavrel;

namespace {

constexpr size_t SOCKET_PATH_ROOM = sizeof(sockaddr_un{}.sun_path);
constexpr uid_t NOBODY = 65534;

sockaddr_un address_of(const QByteArray& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.constData(), std::min(size_t(path.size()), SOCKET_PATH_ROOM - 1));
    return a;
}

// A client connected to the socket at path, or -1.
int connect_to(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un a = address_of(QFile::encodeName(path));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// What the server sends until it hangs up; nothing when it has not hung up within ms. Events
// are processed meanwhile, so a server in this process works.
std::optional<QByteArray> read_until_hangup(int fd, int ms) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    QDeadlineTimer deadline(ms);
    QByteArray got;
    while (!deadline.hasExpired()) {
        char chunk[64];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0)
            got.append(chunk, n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return got;
        else
            QTest::qWait(5);
    }
    return std::nullopt;
}

// Sends request over a new connection and returns what came back before the server hung up.
std::optional<QByteArray> exchange(const QString& path, const QByteArray& request, int ms = 3000) {
    const int fd = connect_to(path);
    if (fd < 0)
        return std::nullopt;
    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    auto answer = read_until_hangup(fd, ms);
    ::close(fd);
    return answer;
}

// Starts body in a child process as the user "nobody" (only root can); the child makes system
// calls only, and its exit status is body's.
pid_t start_as_nobody(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    return pid;
}

// Ends the child when it goes out of scope, also when a check fails before.
struct Child {
    pid_t pid;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The child's exit status, or -1 when it did not end within 10 s (events processed meanwhile).
int exit_status(pid_t pid) {
    int status = 0;
    QDeadlineTimer deadline(10000);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (deadline.hasExpired())
            return -1;
        QTest::qWait(5);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where a lock goes in folder.
QString lock_path(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(INSTANCE_LOCK_FILE));
}

bool write_file(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush();
}

// A process id that no process has any more.
qint64 ended_pid() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> runtime_;
    std::unique_ptr<QTemporaryDir> folder_;

    // The runtime folder under another name, made private like the real one.
    void use_runtime(const QString& path) {
        QVERIFY(QDir().mkpath(path));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0700) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
    }

  private slots:
    void init() {
        runtime_ = std::make_unique<QTemporaryDir>();
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(runtime_->isValid() && folder_->isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
    }
    void cleanup() {
        runtime_.reset();
        folder_.reset();
    }

    // Only a whole "show" line is a request; anything else gets no answer, no window, and is let
    // go (silence after a while, the rest at once), and the next start is still listened to.
    void only_a_show_request_is_answered_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("hang_up");
        QTest::addColumn<QByteArray>("answer");
        QTest::addRow("show request") << QByteArray("show\n") << false << QByteArray("ok\n");
        QTest::addRow("nothing") << QByteArray() << false << QByteArray();
        QTest::addRow("another line") << QByteArray("hello\n") << false << QByteArray();
        QTest::addRow("show without line end") << QByteArray("show") << false << QByteArray();
        QTest::addRow("half a request, hung up") << QByteArray("sho") << true << QByteArray();
        QTest::addRow("zero byte") << QByteArray("show\0\n", 6) << false << QByteArray();
        QTest::addRow("long line") << QByteArray(200, 'x') + "\n" << false << QByteArray();
        QTest::addRow("long line, show after it") << QByteArray(70, 'x') + "show\n"
                                                  << false << QByteArray();
        QTest::addRow("longer than a request, show after it") << QByteArray(1300, 'x') + "show\n"
                                                              << false << QByteArray();
    }
    void only_a_show_request_is_answered() {
        QFETCH(QByteArray, sent);
        QFETCH(bool, hang_up);
        QFETCH(QByteArray, answer);
        SingleInstance first;
        QCOMPARE(first.claim(folder_->path()), SingleInstance::Outcome::First);
        QSignalSpy shown(&first, &SingleInstance::show_requested);
        const QString socket = SingleInstance::server_name(folder_->path());

        const int fd = connect_to(socket);
        QVERIFY(fd >= 0);
        ::send(fd, sent.constData(), size_t(sent.size()), MSG_NOSIGNAL);
        if (hang_up)
            ::shutdown(fd, SHUT_WR);
        const auto got = read_until_hangup(fd, 3000);  // a silent peer goes after 2 s
        ::close(fd);
        QVERIFY2(got, "the peer was not let go");
        QCOMPARE(*got, answer);
        QCOMPARE(shown.count(), answer.isEmpty() ? 0 : 1);

        QCOMPARE(exchange(socket, "show\n"), std::optional(QByteArray("ok\n")));
        QCOMPARE(shown.count(), answer.isEmpty() ? 1 : 2);
    }

    // The other requests are exact lines too; a run's name is one line of text of bounded
    // length, handed on as it is (never read as a path or a pattern), and its answer may come
    // later, once the run is over.
    void requests_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("palettes");
        QTest::addColumn<QString>("run");  // the name handed to the run handler
        const QByteArray longest(MAX_RUN_NAME_BYTES, 'n');
        QTest::addRow("palette") << QByteArray("palette\n") << QByteArray("ok\n") << 1 << "";
        QTest::addRow("palette, more after it")
            << QByteArray("palette now\n") << QByteArray() << 0 << "";
        QTest::addRow("run") << QByteArray("run Work/Address\n") << QByteArray("ok\n") << 0
                             << "Work/Address";
        QTest::addRow("run, not found")
            << QByteArray("run Work/missing\n")
            << QByteArray("fail No such snippet: Work/missing\n") << 0 << "Work/missing";
        QTest::addRow("run, answered later")
            << QByteArray("run Later/x\n") << QByteArray("ok\n") << 0 << "Later/x";
        QTest::addRow("run, UTF-8 name")
            << QByteArray("run \xF0\x9F\x8E\xAB Tickets/Caf\xC3\xA9\n") << QByteArray("ok\n") << 0
            << QString::fromUtf8("\xF0\x9F\x8E\xAB Tickets/Caf\xC3\xA9");
        QTest::addRow("run, longest name")
            << "run " + longest + "\n"
            << QByteArray("ok\n") << 0 << QString::fromLatin1(longest);
        QTest::addRow("run, name too long") << "run " + longest + "n\n" << QByteArray() << 0 << "";
        QTest::addRow("run, no name") << QByteArray("run \n") << QByteArray() << 0 << "";
        QTest::addRow("run, carriage return")
            << QByteArray("run a\rb\n") << QByteArray() << 0 << "";
        QTest::addRow("run, broken UTF-8") << QByteArray("run a\xC3\n") << QByteArray() << 0 << "";
        QTest::addRow("Run, capital") << QByteArray("Run a/b\n") << QByteArray() << 0 << "";
    }
    void requests() {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, answer);
        QFETCH(int, palettes);
        QFETCH(QString, run);
        SingleInstance first;
        QCOMPARE(first.claim(folder_->path()), SingleInstance::Outcome::First);
        QSignalSpy palette(&first, &SingleInstance::palette_requested);
        QSignalSpy shown(&first, &SingleInstance::show_requested);
        QStringList asked;
        first.set_run_handler([&asked](const QString& name, SingleInstance::RunDone done) {
            asked << name;
            if (name.startsWith(QStringLiteral("Later/")))
                QTimer::singleShot(300, [done] { done(true, {}); });
            else if (name.endsWith(QStringLiteral("missing")))
                done(false, QStringLiteral("No such snippet: %1").arg(name));
            else
                done(true, {});
        });
        const QString socket = SingleInstance::server_name(folder_->path());
        QCOMPARE(exchange(socket, sent), std::optional(answer));
        QCOMPARE(palette.count(), palettes);
        QCOMPARE(shown.count(), 0);
        QCOMPARE(asked, run.isEmpty() ? QStringList() : QStringList{run});
    }

    // A start with a request hands it to the copy that runs and gets its answer.
    void a_start_hands_its_request_over() {
        SingleInstance first;
        QCOMPARE(first.claim(folder_->path()), SingleInstance::Outcome::First);
        first.set_run_handler([](const QString& name, SingleInstance::RunDone done) {
            QTimer::singleShot(
                100, [name, done] { done(false, QStringLiteral("Cancelled %1").arg(name)); });
        });
        // The second start waits in its own thread: the first copy answers from this one's
        // event loop.
        QByteArray got;
        SingleInstance::Outcome outcome = SingleInstance::Outcome::First;
        std::atomic<bool> ended{false};
        std::thread second([&] {
            SingleInstance start;
            outcome = start.claim(folder_->path(),
                                  {InstanceRequest::Kind::Run, QStringLiteral("Work/x")});
            got = start.answer();
            ended = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(ended.load(), 5000);
        second.join();
        QCOMPARE(outcome, SingleInstance::Outcome::HandedOver);
        QCOMPARE(got, QByteArray("fail Cancelled Work/x\n"));
    }

    // What a start finds at the lock's place, and what it does about it. Whoever holds the lock
    // (a lock on the file, kept for the holder's whole life) is never pushed aside, whatever the
    // file says; a lock that nobody holds never keeps a start out, whatever it says; something
    // that is no lock of ours is removed only when that loses nothing (an empty folder).
    void lock_states_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("note");  // a word the status note must hold; "-": no note
        const int first = int(SingleInstance::Outcome::First);
        const int handed_over = int(SingleInstance::Outcome::HandedOver);
        const int no_answer = int(SingleInstance::Outcome::NoAnswer);
        const int blocked = int(SingleInstance::Outcome::Blocked);
        QTest::addRow("none") << "none" << first << "-";
        QTest::addRow("held by a copy that answers") << "answers" << handed_over << "-";
        QTest::addRow("held by a copy that does not answer") << "held" << no_answer << "-";
        QTest::addRow("held, naming another host") << "held other host" << no_answer << "-";
        QTest::addRow("left by an ended copy on this host") << "dead pid" << first << "-";
        QTest::addRow("left by a copy on another host") << "other host" << first << "far-away-pc";
        QTest::addRow("empty") << "empty" << first << "-";
        QTest::addRow("garbled") << "garbled" << first << "-";
        QTest::addRow("empty folder") << "empty folder" << first << "-";
        QTest::addRow("folder with a file") << "folder with a file" << blocked << "-";
        QTest::addRow("symbolic link") << "link" << blocked << "-";
    }
    void lock_states() {
        QFETCH(QString, state);
        QFETCH(int, outcome);
        QFETCH(QString, note);
        const QString folder = folder_->path();
        const QString path = lock_path(folder);
        const QByteArray native = QFile::encodeName(path);
        const QByteArray other_host("4242\ntavrel\nfar-away-pc\n");
        SingleInstance answering;
        QLockFile holder(path);
        int held_fd = -1;
        if (state == "answers") {
            QCOMPARE(answering.claim(folder), SingleInstance::Outcome::First);
        } else if (state == "held") {
            QVERIFY(holder.tryLock(0));
        } else if (state == "held other host") {
            QVERIFY(write_file(path, other_host));
            held_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(held_fd >= 0 && ::flock(held_fd, LOCK_EX | LOCK_NB) == 0);
        } else if (state == "dead pid") {
            QVERIFY(write_file(path, QByteArray::number(ended_pid()) + "\ntavrel\n" +
                                         QSysInfo::machineHostName().toUtf8() + "\n"));
        } else if (state == "other host") {
            QVERIFY(write_file(path, other_host));
        } else if (state == "empty") {
            QVERIFY(write_file(path, {}));
        } else if (state == "garbled") {
            QVERIFY(write_file(path, QByteArray("\x00\xff\x13garbage\n\n\n", 12)));
        } else if (state == "empty folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (state == "folder with a file") {
            QVERIFY(QDir().mkdir(path));
            QVERIFY(write_file(QDir(path).filePath("mine.txt"), "the user's"));
        } else if (state == "link") {
            QVERIFY(write_file(folder + "/target.txt", "the user's"));
            QVERIFY(QFile::link(folder + "/target.txt", path));
        }
        // What is at the lock's place, to see that it stays as it was.
        const auto seen = [&] {
            QFile f(QFileInfo(path).isDir() ? QDir(path).filePath("mine.txt") : path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
        };
        const QByteArray before = seen();

        ::umask(022);
        SingleInstance start;
        const auto got = start.claim(folder);
        if (held_fd >= 0)
            ::close(held_fd);
        QCOMPARE(int(got), outcome);
        QCOMPARE(start.note().isEmpty(), note == "-");
        if (note != "-")
            QVERIFY2(start.note().contains(note), qPrintable(start.note()));
        if (got != SingleInstance::Outcome::First) {
            QCOMPARE(seen(), before);
            QCOMPARE(QFileInfo(path).isSymLink(), state == "link");
            return;
        }
        // The lock is ours now: private, naming this process, and a further start hands over.
        struct stat st {};
        QVERIFY(::lstat(native.constData(), &st) == 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readLine().trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
        QSignalSpy shown(&start, &SingleInstance::show_requested);
        SingleInstance third;
        QCOMPARE(third.claim(folder), SingleInstance::Outcome::HandedOver);
        QTRY_COMPARE(shown.count(), 1);
    }

    // A copy that holds the lock but does not answer, or something else in the lock's place,
    // strands nobody: a box says so and offers to start anyway. That start goes on without the
    // lock (the holder keeps it) and says so on the status line; the other answer ends the
    // start with an error status. Starts that need no question ask none.
    void start_anyway_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("goes_on");
        QTest::addColumn<int>("status");  // exit status when it does not go on
        QTest::addRow("no lock") << "none" << false << false << true << 0;
        QTest::addRow("a copy that answers") << "answers" << false << false << false << 0;
        QTest::addRow("a copy that does not answer, start anyway")
            << "held" << true << true << true << 0;
        QTest::addRow("a copy that does not answer, close")
            << "held" << true << false << false << 1;
        QTest::addRow("a folder with files, start anyway") << "folder" << true << true << true << 0;
        QTest::addRow("a folder with files, close") << "folder" << true << false << false << 1;
    }
    void start_anyway() {
        QFETCH(QString, state);
        QFETCH(bool, asked);
        QFETCH(bool, answer);
        QFETCH(bool, goes_on);
        QFETCH(int, status);
        const QString folder = folder_->path();
        const QString path = lock_path(folder);
        SingleInstance answering;
        QLockFile holder(path);
        if (state == "answers")
            QCOMPARE(answering.claim(folder), SingleInstance::Outcome::First);
        else if (state == "held")
            QVERIFY(holder.tryLock(0));
        else if (state == "folder")
            QVERIFY(QDir().mkdir(path) && write_file(QDir(path).filePath("mine.txt"), "x"));

        testing::ScriptedDialogs dialogs;
        dialogs.yes_no_answers = {answer};
        SingleInstance start;
        int exit_status = -1;
        QCOMPARE(start_on(start, dialogs, folder, &exit_status), goes_on);
        if (!goes_on)
            QCOMPARE(exit_status, status);
        QCOMPARE(dialogs.calls.size(), size_t(asked ? 1 : 0));
        if (asked) {
            const auto& box = dialogs.calls.front();
            QCOMPARE(box.kind, QStringLiteral("choice"));
            QCOMPARE(box.buttons, (QStringList{"Start anyway", "Close"}));
            QVERIFY2(box.text.contains(QDir::toNativeSeparators(folder)), qPrintable(box.text));
            QCOMPARE(start.note().startsWith("Started without the lock"), answer);
            QCOMPARE(start.folder(), answer ? folder : QString());
        } else {
            QVERIFY(start.note().isEmpty());
        }
        // Whatever was there stays.
        if (state == "held")
            QVERIFY(holder.isLocked() && QFileInfo(path).isFile());
        if (state == "folder")
            QVERIFY(QFileInfo::exists(QDir(path).filePath("mine.txt")));
    }

    // A folder where the hand-over socket goes is removed when it is empty; one with anything in
    // it is left as it is, and the status note says that a second start cannot reach this copy
    // (which that start then says too, instead of handing over).
    void a_folder_at_the_socket_path_data() {
        QTest::addColumn<bool>("with_file");
        QTest::addRow("empty folder") << false;
        QTest::addRow("folder with a file") << true;
    }
    void a_folder_at_the_socket_path() {
        QFETCH(bool, with_file);
        const QString socket = SingleInstance::server_name(folder_->path());
        QVERIFY(QDir().mkdir(socket));
        if (with_file)
            QVERIFY(write_file(QDir(socket).filePath("mine.txt"), "the user's"));
        SingleInstance first;
        QCOMPARE(first.claim(folder_->path()), SingleInstance::Outcome::First);
        QSignalSpy shown(&first, &SingleInstance::show_requested);
        SingleInstance second;
        if (!with_file) {
            QVERIFY(first.note().isEmpty());
            struct stat st {};
            QVERIFY(::lstat(QFile::encodeName(socket).constData(), &st) == 0 &&
                    S_ISSOCK(st.st_mode));
            QCOMPARE(second.claim(folder_->path()), SingleInstance::Outcome::HandedOver);
            QTRY_COMPARE(shown.count(), 1);
        } else {
            QVERIFY2(first.note().startsWith("A second start of Tavrel cannot reach this copy") &&
                         first.note().contains(socket),
                     qPrintable(first.note()));
            QCOMPARE(QFile(QDir(socket).filePath("mine.txt")).size(), qint64(10));
            QCOMPARE(second.claim(folder_->path()), SingleInstance::Outcome::NoAnswer);
            QCOMPARE(shown.count(), 0);
        }
    }

    // The socket is never open to others: 0600 in the private runtime folder, with nothing else
    // left there, whatever an ended copy left behind under its name. It goes with the copy.
    void listens_privately_in_place_of_what_was_left_data() {
        QTest::addColumn<QString>("left");
        QTest::addRow("nothing") << QString();
        QTest::addRow("socket of an ended copy") << QStringLiteral("socket");
        QTest::addRow("some file") << QStringLiteral("file");
    }
    void listens_privately_in_place_of_what_was_left() {
        QFETCH(QString, left);
        const QString socket = SingleInstance::server_name(folder_->path());
        const QByteArray native = QFile::encodeName(socket);
        QCOMPARE(QFileInfo(socket).absolutePath(), QDir(runtime_->path()).absolutePath());
        if (left == "socket") {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un a = address_of(native);
            QVERIFY(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0);
            ::close(fd);  // the file stays, with nobody listening
            QVERIFY(connect_to(socket) < 0);
        } else if (left == "file") {
            QFile f(socket);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("left over");
        }
        {
            SingleInstance first;
            QCOMPARE(first.claim(folder_->path()), SingleInstance::Outcome::First);
            struct stat st {};
            QVERIFY(::lstat(native.constData(), &st) == 0);
            QVERIFY(S_ISSOCK(st.st_mode));
            QCOMPARE(st.st_mode & 07777, mode_t(0600));
            QCOMPARE(st.st_uid, ::geteuid());
            QVERIFY(::stat(QFile::encodeName(runtime_->path()).constData(), &st) == 0);
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
            QCOMPARE(QDir(runtime_->path())
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot),
                     QStringList{QFileInfo(socket).fileName()});
            QSignalSpy shown(&first, &SingleInstance::show_requested);
            QCOMPARE(exchange(socket, "show\n"), std::optional(QByteArray("ok\n")));
            QCOMPARE(shown.count(), 1);
        }
        QVERIFY(!QFileInfo::exists(socket));
    }

    // A socket path must fit in a socket address: at the limit it works; one byte over, nothing
    // is made anywhere (no path cut short), the folder is still ours, and a second start finds
    // nobody to hand over to.
    void socket_path_at_the_limit_data() {
        QTest::addColumn<int>("over");
        QTest::addRow("longest that fits") << -1;
        QTest::addRow("one byte too long") << 0;
    }
    void socket_path_at_the_limit() {
        QFETCH(int, over);
        // The socket's name adds the same number of characters to any runtime folder.
        use_runtime(runtime_->filePath(QStringLiteral("r")));
        const int added = SingleInstance::server_name(folder_->path()).size() -
                          runtime_->filePath(QStringLiteral("r")).size();
        const qsizetype wanted = qsizetype(SOCKET_PATH_ROOM) + over - added;
        QString runtime = runtime_->path();
        if (wanted - runtime.size() < 2)
            QSKIP("the temporary folder's path is too long for this test");
        while (wanted - runtime.size() > 101)
            runtime += '/' + QString(50, 'd');
        runtime += '/' + QString(wanted - runtime.size() - 1, 'd');
        use_runtime(runtime);
        const QString socket = SingleInstance::server_name(folder_->path());
        QCOMPARE(QFile::encodeName(socket).size(), qsizetype(SOCKET_PATH_ROOM) + over);

        SingleInstance first;
        QCOMPARE(first.claim(folder_->path()), SingleInstance::Outcome::First);
        QSignalSpy shown(&first, &SingleInstance::show_requested);
        const QStringList made = QDir(runtime).entryList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot);
        SingleInstance second;
        if (over < 0) {
            QCOMPARE(made, QStringList{QFileInfo(socket).fileName()});
            QVERIFY(first.note().isEmpty());
            QCOMPARE(second.claim(folder_->path()), SingleInstance::Outcome::HandedOver);
            QTRY_COMPARE(shown.count(), 1);
        } else {
            QCOMPARE(made, QStringList());
            QVERIFY2(first.note().contains("too long"), qPrintable(first.note()));
            QCOMPARE(second.claim(folder_->path()), SingleInstance::Outcome::NoAnswer);
            QCOMPARE(shown.count(), 0);
        }
    }

    // Another user is neither listened to nor believed, also where the file system would let
    // them in (as root here opens the folder to them).
    void another_user_is_not_a_copy_of_ours() {
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        const QString socket = SingleInstance::server_name(folder_->path());
        const QByteArray native = QFile::encodeName(socket);
        const QByteArray runtime = QFile::encodeName(runtime_->path());
        SingleInstance first;
        QCOMPARE(first.claim(folder_->path()), SingleInstance::Outcome::First);
        QSignalSpy shown(&first, &SingleInstance::show_requested);

        // Their show request gets no answer and no window.
        QVERIFY(::chmod(runtime.constData(), 0777) == 0);
        QVERIFY(::chmod(native.constData(), 0666) == 0);
        Child asking{start_as_nobody([&] {
            const sockaddr_un a = address_of(native);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
                return 2;
            ::send(fd, "show\n", 5, MSG_NOSIGNAL);
            char answer[8];
            return ::recv(fd, answer, sizeof answer, 0) > 0 ? 1 : 0;
        })};
        QCOMPARE(exit_status(std::exchange(asking.pid, 0)), 0);
        // The child ended once we had hung up on it: a request let through would have been
        // announced before that (and answered, which the child reports).
        QCoreApplication::processEvents();
        QCOMPARE(shown.count(), 0);

        // Their socket in our place gets no show request: a second start says nobody answers.
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        Child impostor{start_as_nobody([&] {
            ::unlink(native.constData());
            const sockaddr_un a = address_of(native);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
                ::listen(fd, 8) != 0)
                return 2;
            ::write(ready[1], "r", 1);
            while (true) {
                const int peer = ::accept(fd, nullptr, nullptr);
                ::write(ready[1], "a", 1);
                ::send(peer, "ok\n", 3, MSG_NOSIGNAL);
                ::close(peer);
            }
        })};
        ::close(ready[1]);  // the child's copy stays open while it lives
        char r = 0;
        QCOMPARE(::read(ready[0], &r, 1), ssize_t(1));
        // Private again, so the runtime folder counts (and the second start goes there).
        QVERIFY(::chmod(runtime.constData(), 0700) == 0);
        SingleInstance second;
        const auto outcome = second.claim(folder_->path());
        ::fcntl(ready[0], F_SETFL, O_NONBLOCK);
        const bool reached = ::read(ready[0], &r, 1) == 1 && r == 'a';
        ::close(ready[0]);
        QVERIFY2(reached, "the second start did not reach the other user's socket");
        QCOMPARE(outcome, SingleInstance::Outcome::NoAnswer);
        QCOMPARE(shown.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
