#pragma once
// Drives an x11_helper process (see x11_helper.cpp) from a Qt test.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>

namespace tavrel::testing {

class X11Helper {
  public:
    X11Helper() = default;
    X11Helper(const X11Helper&) = delete;
    X11Helper& operator=(const X11Helper&) = delete;
    ~X11Helper() { stop(); }

    // Starts it and waits for its window; false when it did not come up.
    bool start(const QStringList& args) {
        process_.setProgram(X11_HELPER);
        process_.setArguments(args);
        process_.start();
        if (!process_.waitForStarted(5000))
            return false;
        const QByteArray first = line();
        if (!first.startsWith("window "))
            return false;
        window_ = first.mid(7).toULong();
        return line() == "ready";
    }
    unsigned long window() const { return window_; }
    // The next line it prints, without the line break; empty after 10 s without one.
    QByteArray line() {
        QElapsedTimer t;
        t.start();
        while (!process_.canReadLine() && t.elapsed() < 10000) {
            process_.waitForReadyRead(50);
            QCoreApplication::processEvents();
        }
        return process_.canReadLine() ? process_.readLine().trimmed() : QByteArray();
    }
    // The key presses its window has received; -1 when it does not answer.
    int keys() {
        process_.write("count\n");
        const QByteArray answer = line();
        return answer.startsWith("keys ") ? answer.mid(5).toInt() : -1;
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.write("quit\n");
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }

  private:
    QProcess process_;
    unsigned long window_ = 0;
};

}  // namespace tavrel::testing
