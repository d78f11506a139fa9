#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// What the command line asks of Varno. "--open", "--settings" and "--camera <id>" are acted on
// later (AppDelegate); anything else the parser does not know is ignored with a warning rather
// than ending the program, so a mistyped option never keeps the tray icon from appearing.
// Needs a QCoreApplication for the help text. GUI thread only.
struct CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    enum class Action { run, help, version };

    Action action = Action::run;
    QString helpText;     // the usage text, naming the program "varno" whatever its path
    QStringList warnings; // one line per ignored argument, for standard error

    // `arguments` as the program got them, the program's own path first.
    static CommandLine parse(const QStringList& arguments);

    // The camera "--camera <id>" (or "--camera=<id>") asks to show large, by its id as the camera
    // list writes it; none when not asked or not an id.
    static std::optional<QUuid> cameraToShow(const QStringList& arguments);
};
