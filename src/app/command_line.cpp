/*
 * Turns the program's arguments into a CommandLine: either text to print with an exit code, or a
 * request for the running copy. It neither prints nor exits itself; the caller acts on finish, out
 * and err. Checks run in a fixed order, syntax first, then help and version, then stray arguments
 * and the request, and the first that applies decides the result.
 */
#include "app/command_line.h"

#include <QCommandLineParser>

namespace tavrel {

namespace {
// Read before the application object exists, the parser cannot know the program's name.
QString help_text(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    text.replace(QStringLiteral("<executable_name>"), QStringLiteral("tavrel"));
    return text;
}
}  // namespace

CommandLine parse_command_line(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tavrel: a board of snippets that types into the window you worked in."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and end."));
    const QCommandLineOption palette(
        QStringLiteral("palette"),
        QStringLiteral("Open the snippet palette of the running copy (starting Tavrel first when "
                       "none runs). Bind this to a key where the desktop has no global hotkeys "
                       "for programs (Wayland)."));
    const QCommandLineOption run(
        QStringLiteral("run"),
        QStringLiteral("Run a snippet as a click would, into the window that was in front. Exit "
                       "status 0 once it ran; otherwise the reason on standard error."),
        QStringLiteral("category/label"));
    const QCommandLineOption show(QStringLiteral("show"),
                                  QStringLiteral("Bring the window of the running copy forward."));
    parser.addOptions({help, version, palette, run, show});

    CommandLine cl;
    // Mistakes end with exit code 2 and the reason above the full help. Both texts go into a
    // single arg() call, so a "%2" inside a quoted argument stays as typed.
    const auto fail = [&cl, &parser](const QString& why) {
        cl.finish = true;
        cl.exit_code = 2;
        cl.err = QStringLiteral("tavrel: %1\n\n%2").arg(why, help_text(parser));
        return cl;
    };
    // parse() only reports a bad option or a missing value, where process() would end the program
    // itself. Coming first, it makes an unknown option beside --help a mistake.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        cl.finish = true;
        cl.out = help_text(parser);
        return cl;
    }
    if (parser.isSet(version)) {
        cl.finish = true;
        cl.out = QStringLiteral("Tavrel %1\n").arg(QStringLiteral(TAVREL_VERSION));
        return cl;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments()[0]));
    // Counts different verbs, not occurrences: --palette twice gives 1 and passes, --palette with
    // --show gives 2 and fails. A repeated --run is caught by its list of values, since value()
    // would just take the last.
    const int verbs = int(parser.isSet(palette)) + int(parser.isSet(run)) + int(parser.isSet(show));
    if (verbs > 1 || parser.values(run).size() > 1)
        return fail(QStringLiteral("give one of --palette, --run and --show"));
    // A plain start and --show both leave request.kind at its default; explicit_request tells them
    // apart.
    cl.explicit_request = verbs == 1;
    if (parser.isSet(palette)) {
        cl.request.kind = InstanceRequest::Kind::Palette;
    } else if (parser.isSet(run)) {
        cl.request.kind = InstanceRequest::Kind::Run;
        cl.request.name = parser.value(run);
        if (request_line(cl.request).isEmpty())
            return fail(
                QStringLiteral("--run takes \"<category>/<label>\": one line of text, at most %1 "
                               "bytes")
                    .arg(MAX_RUN_NAME_BYTES));
    }
    return cl;
}

}  // namespace tavrel
