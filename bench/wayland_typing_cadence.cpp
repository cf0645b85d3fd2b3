// Typing cadence of the Wayland backend: starts a headless sway of its own and a text box of
// another process (natively on Wayland, and on XWayland), types 500 characters at a 5 ms
// interval and measures the gaps between the key presses as the receiver got them (its own
// clock, microseconds). Prints the median over repeated runs of the mean and of the worst gap,
// and whether every character arrived.
// Usage: wayland_typing_cadence <typing_target program> [runs]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/platform.h"
#include "support/sway_session.h"

using namespace tavrel::platform;

namespace {

// Waits until a whole line is buffered; part of a line does not count. No event loop runs here, so
// output is taken in by waitForReadyRead, in slices of 20 ms so that the limit is checked often.
bool wait_line(QProcess& p, int ms) {
    QElapsedTimer t;
    t.start();
    while (!p.canReadLine()) {
        if (t.elapsed() > ms)
            return false;
        p.waitForReadyRead(20);
    }
    return true;
}

// One exchange with the receiver: the command must end in a newline, the receiver answers with a
// line, and only then is the file read. A timeout or a file that cannot be opened gives an empty
// string, the same as an empty file.
QString ask(QProcess& p, const char* command, const QString& file) {
    p.write(command);
    if (!wait_line(p, 5000))
        return {};
    // The answer is used up here; left in the buffer, it would be taken for the reply to the next
    // command.
    p.readLine();
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Takes the upper middle value of an even count, and 0 for an empty list, as when no run had two
// presses.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: wayland_typing_cadence <typing_target> [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    tavrel::testing::SwaySession sway;
    const QString why = sway.start();
    if (!why.isEmpty()) {
        std::fprintf(stderr, "wayland_typing_cadence: %s\n", qPrintable(why));
        return 1;
    }
    // Set before the backend is made, so that it finds this sway and not the compositor of the
    // user's session. The name check below stops the program if another backend came back.
    qputenv("WAYLAND_DISPLAY", QFile::encodeName(sway.socket()));
    auto backend = make_backend("offscreen");
    if (backend->name() != "wayland") {
        std::fprintf(stderr, "wayland_typing_cadence: no Wayland backend\n");
        return 1;
    }
    QTemporaryDir dir;
    QString lines;
    for (int i = 0; i < 20; ++i)
        lines += QStringLiteral("Line %1: the quick brown fox, Grüße Ωμέγα ✓ 日本語 😀.\n").arg(i);
    const std::u32string keys = lines.toStdU32String().substr(0, 500);
    const QString text = QString::fromStdU32String(keys);

    std::printf("target interval: 5 ms; %zu characters; %d runs each; medians over runs\n",
                keys.size(), runs);
    for (const char* kind : {"native Wayland", "XWayland"}) {
        const bool native = kind[0] == 'n';
        QProcess target;
        const QString title = QStringLiteral("cadence %1").arg(kind);
        const QString file =
            native ? dir.filePath("native.txt") : sway.shared_folder() + QStringLiteral("/x.txt");
        target.setProcessEnvironment(native ? sway.wayland_env() : sway.x11_env());
        // XWayland lets in only the compositor's user.
        QStringList command = native ? QStringList() : sway.as_compositor_user();
        command << QString::fromLocal8Bit(argv[1]) << title << file;
        // takeFirst removes the program from the list, and what remains are its arguments.
        // Natively the program is argv[1]; for XWayland it is the first word of the
        // compositor-user command, if that has one.
        target.start(command.takeFirst(), command);
        if (!target.waitForStarted(5000) || !wait_line(target, 15000)) {
            std::fprintf(stderr, "wayland_typing_cadence: the %s receiver did not start\n", kind);
            return 1;
        }
        // Uses up the line that told the receiver was ready, so that ask reads only replies to its
        // own commands.
        target.readLine();
        WindowHandle window = 0;
        // The window may appear some time after the ready line, so it is looked up as many as 500
        // times, 10 ms apart, which is about 5 s.
        for (int i = 0; i < 500 && !window; ++i) {
            window = backend->find_window_by_title(title.toStdString());
            QThread::msleep(10);
        }
        std::vector<double> means, worsts;
        int exact = 0;
        for (int r = 0; r < runs; ++r) {
            // Text left from the run before would make the comparison below fail.
            ask(target, "clear\n", file);
            if (!backend->restore_and_focus(window)) {
                std::fprintf(stderr, "wayland_typing_cadence: could not focus the receiver\n");
                return 1;
            }
            backend->type_text(window, keys, std::chrono::milliseconds(5));
            QString got;
            // The last characters may arrive after type_text has returned, so the text is fetched
            // again until it matches, at most 40 times with 50 ms between. The time stamps are
            // asked for only after that.
            for (int i = 0; i < 40 && got != text; ++i) {
                got = ask(target, "dump\n", file);
                QThread::msleep(50);
            }
            exact += got == text;
            const QStringList lines =
                ask(target, "times\n", file + ".times").split('\n', Qt::SkipEmptyParts);
            double sum = 0, worst = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                // Stamps are in microseconds: 1000, 6000 and 13500 give gaps of 5.0 and 7.5 ms, a
                // mean of 6.25 and a worst of 7.5.
                const double gap = (lines[i].toLongLong() - lines[i - 1].toLongLong()) / 1000.0;
                sum += gap;
                worst = std::max(worst, gap);
            }
            // A run with fewer than two presses is left out of the medians rather than counted as
            // 0; it still counts among the runs that exact is printed against.
            if (lines.size() > 1) {
                means.push_back(sum / double(lines.size() - 1));
                worsts.push_back(worst);
            }
        }
        std::printf("%-16s mean gap %5.2f ms  worst gap %5.1f ms  exact %d of %d runs\n", kind,
                    median(means), median(worsts), exact, runs);
        target.write("quit\n");
        // Gives the receiver time to end by itself, since destroying a QProcess that still runs
        // kills it.
        target.waitForFinished(5000);
    }
    return 0;
}
