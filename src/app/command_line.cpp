#include "app/command_line.h"

#include <QCommandLineParser>
#include "sources/camera_source.h"

#include <QCoreApplication>

namespace {

const QString programName = QStringLiteral("varno");

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    //: First line of the help that "varno --help" prints in the terminal.
    parser.setApplicationDescription(tr("Live pictures of your cameras in the system tray."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    //: Help of the option --open in "varno --help" (terminal).
    parser.addOption({QStringLiteral("open"), tr("Open the camera view after start.")});
    //: Help of the option --settings in "varno --help" (terminal).
    parser.addOption({QStringLiteral("settings"), tr("Open the settings after start.")});
    const QCommandLineOption camera(QStringLiteral("camera"),
                                    //: Help of the option --camera in "varno --help" (terminal).
                                    //: "id" is the camera's identifier, the value the option takes.
                                    tr("Open the camera view on this camera (its id)."),
                                    //: The value of the option --camera in "varno --help":
                                    //: "--camera <id>". One word, no spaces.
                                    tr("id"));
    parser.addOption(camera);

    CommandLine result;
    parser.parse(arguments);
    for (const QString& name : parser.unknownOptionNames())
        //: Printed in the terminal after "varno: ". %1: the option as typed, e.g. --fullscreen.
        result.warnings.append(tr("Unknown option '%1' ignored.").arg(name));
    for (const QString& argument : parser.positionalArguments())
        //: Printed in the terminal after "varno: ". %1: the argument as typed.
        result.warnings.append(tr("Unexpected argument '%1' ignored.").arg(argument));
    if (parser.isSet(camera) && !cameraToShow(arguments))
        result.warnings.append(
            //: Printed in the terminal after "varno: ". %1: the value typed after --camera.
            tr("'%1' is no camera id; it is ignored.").arg(parser.value(camera)));

    if (parser.isSet(help) || arguments.contains(QStringLiteral("--help-all"))) {
        result.action = Action::help;
        // The parser names the program by the path it was started from, e.g. a build folder.
        QString text = parser.helpText();
        const QString started = QCoreApplication::arguments().value(0);
        const qsizetype at = started.isEmpty() ? -1 : text.indexOf(started);
        if (at >= 0 && at < text.indexOf(u'\n'))
            text.replace(at, started.size(), programName);
        result.helpText = text;
    } else if (parser.isSet(version)) {
        result.action = Action::version;
    }
    return result;
}

std::optional<QUuid> CommandLine::cameraToShow(const QStringList& arguments)
{
    const QString option = QStringLiteral("--camera");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == option && i + 1 < arguments.size())
            return uuidFromCanonicalText(arguments.at(i + 1));
        if (argument.startsWith(option + u'='))
            return uuidFromCanonicalText(QStringView(argument).mid(option.size() + 1));
    }
    return std::nullopt;
}
