#pragma once
// The command line, read before any window system is touched: "--help" and "--version" print
// and end without a display; "--palette", "--run <category>/<label>" and "--show" are requests
// for the running copy.

#include <QString>
#include <QStringList>

#include "app/single_instance.h"

namespace tavrel {

struct CommandLine {
    // Print this and end with exit_code (help, version, a mistake) instead of starting.
    bool finish = false;
    int exit_code = 0;
    QString out;  // for standard output
    QString err;  // for standard error
    // Whether a request was given at all; a plain start asks the running copy to show itself.
    bool explicit_request = false;
    InstanceRequest request;
};

// arguments: the program's arguments, the program's name first.
CommandLine parse_command_line(const QStringList& arguments);

}  // namespace tavrel
