#pragma once
// A headless sway of its own for the Wayland tests and benchmarks: started as an unprivileged
// user when we run as root (sway refuses root), with a private runtime folder, and with
// XWayland. The test connects to its socket by path; receivers get the environment for native
// Wayland (wayland_env) or XWayland (x11_env).

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::testing {

class SwaySession {
  public:
    SwaySession() = default;
    ~SwaySession() { stop(); }
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // Starts sway and waits for its sockets; an empty string on success, else why not.
    QString start() {
        const QString sway = QStandardPaths::findExecutable(QStringLiteral("sway"));
        if (sway.isEmpty())
            return QStringLiteral("sway is not installed (scripts/deps.sh test installs it)");
        if (!dir_.isValid())
            return QStringLiteral("no temporary folder");
        runtime_ = dir_.filePath(QStringLiteral("run"));
        client_runtime_ = dir_.filePath(QStringLiteral("client"));
        QDir().mkpath(runtime_);
        QDir().mkpath(client_runtime_);
        ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
        ::chmod(QFile::encodeName(runtime_).constData(), 0700);
        ::chmod(QFile::encodeName(client_runtime_).constData(), 0700);
        // Files of receivers that run as the compositor's user.
        shared_ = dir_.filePath(QStringLiteral("shared"));
        QDir().mkpath(shared_);
        ::chmod(QFile::encodeName(shared_).constData(), 01777);
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody)
                return QStringLiteral("no user 'nobody' to run sway as");
            if (::chown(QFile::encodeName(runtime_).constData(), nobody->pw_uid, nobody->pw_gid) !=
                0)
                return QStringLiteral("cannot hand the runtime folder to 'nobody'");
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                return QStringLiteral("setpriv is missing");
            as_user_ = QStringList{setpriv, QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                   QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                                   QStringLiteral("--clear-groups")};
        }
        QStringList command = as_user_;
        command << sway;
        const QString config = dir_.filePath(QStringLiteral("sway.conf"));
        QFile conf(config);
        if (!conf.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the sway configuration");
        // The X display's name, for the XWayland receivers; new windows take the focus.
        conf.write(QStringLiteral("xwayland enable\n"
                                  "focus_on_window_activation focus\n"
                                  "exec sh -c 'echo \"$DISPLAY\" > %1/display'\n")
                       .arg(runtime_)
                       .toUtf8());
        conf.close();
        ::chmod(QFile::encodeName(config).constData(), 0644);

        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", "/usr/bin:/bin"));
        env.insert(QStringLiteral("HOME"), runtime_);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(dir_.filePath(QStringLiteral("sway.log")));
        command << QStringLiteral("-c") << config;
        process_.start(command.takeFirst(), command);
        if (!process_.waitForStarted(5000))
            return QStringLiteral("sway did not start");
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 15000) {
            if (process_.state() == QProcess::NotRunning)
                return QStringLiteral("sway ended at once: %1").arg(log().right(600));
            const QDir run(runtime_);
            const QStringList sockets =
                run.entryList({QStringLiteral("wayland-*")}, QDir::System | QDir::AllEntries);
            const QStringList ipc =
                run.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System | QDir::AllEntries);
            for (const QString& s : sockets) {
                if (!s.endsWith(QStringLiteral(".lock")))
                    socket_ = run.filePath(s);
            }
            if (!ipc.isEmpty())
                ipc_ = run.filePath(ipc.first());
            QFile display(run.filePath(QStringLiteral("display")));
            if (display.open(QIODevice::ReadOnly))
                x_display_ = QString::fromUtf8(display.readAll()).trimmed();
            if (!socket_.isEmpty() && !ipc_.isEmpty() && !x_display_.isEmpty())
                return {};
            QThread::msleep(20);
        }
        return QStringLiteral("sway did not open its sockets: %1").arg(log().right(600));
    }

    void stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }

    QString log() const {
        QFile f(dir_.filePath(QStringLiteral("sway.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The socket by path: WAYLAND_DISPLAY for this process and the receivers.
    const QString& socket() const { return socket_; }
    const QString& x_display() const { return x_display_; }

    QProcessEnvironment wayland_env() const {
        QProcessEnvironment env = client_env();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
        env.remove(QStringLiteral("DISPLAY"));
        return env;
    }
    QProcessEnvironment x11_env() const {
        QProcessEnvironment env = client_env();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x_display_);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // The command prefix that runs a program as the compositor's user (XWayland lets only that
    // user in); empty when that is us.
    const QStringList& as_compositor_user() const { return as_user_; }
    // A folder that user can write in.
    const QString& shared_folder() const { return shared_; }

    // Runs swaymsg with these arguments; true when it succeeded.
    bool swaymsg(const QStringList& args) const {
        QProcess p;
        p.start(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-s"), ipc_} + args);
        return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

  private:
    QProcessEnvironment client_env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), client_runtime_);
        return env;
    }

    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/tavrel-sway-XXXXXX")};
    QProcess process_;
    QString runtime_, client_runtime_, shared_, socket_, ipc_, x_display_;
    QStringList as_user_;
};

}  // namespace tavrel::testing
