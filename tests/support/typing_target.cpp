// A window of another process for the typing tests: one plain text box that keeps what it was
// typed. Usage: typing_target <window title> <output file>
// Commands on standard input, one a line: "dump" writes the text to the output file and answers
// "dumped"; "clear" empties the box (and the key times) and answers "cleared"; "times" writes
// when each key press arrived (microseconds, one a line) to the output file + ".times" and
// answers "timed"; "quit" ends. The text is also written on exit. "ready" is printed once the
// window is shown.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void write_text(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.commit();
    }
}

void answer(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Notes the arrival of every key press, for the typing cadence benchmarks.
class KeyTimes : public QObject {
  public:
    KeyTimes() { clock.start(); }
    std::vector<qint64> times;
    QElapsedTimer clock;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        (void)watched;
        if (event->type() == QEvent::KeyPress)
            times.push_back(clock.nsecsElapsed() / 1000);
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: typing_target <window title> <output file>\n", stderr);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[2]);

    QPlainTextEdit edit;
    edit.setWindowTitle(QString::fromUtf8(argv[1]));
    edit.resize(600, 300);
    edit.show();
    edit.activateWindow();
    edit.setFocus();

    KeyTimes key_times;
    edit.installEventFilter(&key_times);

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {  // the test went away
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buf, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string command = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (command == "dump") {
                write_text(output, edit.toPlainText());
                answer("dumped");
            } else if (command == "clear") {
                edit.clear();
                key_times.times.clear();
                answer("cleared");
            } else if (command == "times") {
                QString lines;
                for (qint64 t : key_times.times)
                    lines += QString::number(t) + QLatin1Char('\n');
                write_text(output + QStringLiteral(".times"), lines);
                answer("timed");
            } else if (command == "quit") {
                app.quit();
            }
        }
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [&] { write_text(output, edit.toPlainText()); });
    QTimer::singleShot(0, [] { answer("ready"); });
    return app.exec();
}
