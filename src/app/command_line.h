#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of Varno. "--open" and "--settings" are acted on by exact match
// later (AppDelegate); anything else the parser does not know is ignored with a warning rather
// than ending the program, so a mistyped option never keeps the tray icon from appearing.
// Needs a QCoreApplication for the help text. GUI thread only.
struct CommandLine
{
    enum class Action { run, help, version };

    Action action = Action::run;
    QString helpText;     // the usage text, naming the program "varno" whatever its path
    QStringList warnings; // one line per ignored argument, for standard error

    // `arguments` as the program got them, the program's own path first.
    static CommandLine parse(const QStringList& arguments);
};
