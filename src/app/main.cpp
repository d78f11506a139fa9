#include "app/accessible_popups.h"
#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/translations.h"
#include "net/camera_relay.h"
#include "platform/c_numeric_locale.h"
#include "platform/memory_tuning.h"
#include "platform/quit_on_signal.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void describeApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Varno"));
    QCoreApplication::setApplicationName(QStringLiteral("Varno"));
    const QString version = QStringLiteral(VARNO_VERSION);
    QCoreApplication::setApplicationVersion(version.isEmpty() ? QStringLiteral("1.0") : version);
}

// Help and version are answered without a display, e.g. from a terminal over SSH.
bool asksOnlyForText(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

// Warnings go to standard error; help and version end the program, as their readers expect.
void actOnText(const CommandLine& line)
{
    for (const QString& warning : line.warnings)
        std::fprintf(stderr, "varno: %s\n", qPrintable(warning));
    if (line.action == CommandLine::Action::help) {
        std::fputs(qPrintable(line.helpText), stdout);
        std::exit(0);
    }
    if (line.action == CommandLine::Action::version) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        std::exit(0);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    CameraRelay::keepLoopbackOffProxies();
    tuneAllocatorForFrames();
    describeApplication();

    if (asksOnlyForText(argc, argv)) {
        QCoreApplication app(argc, argv);
        installTranslations(QLocale::system().uiLanguages());
        actOnText(CommandLine::parse(app.arguments()));
        return 0;
    }

    listPopupsForAssistiveTechnology();
    QApplication app(argc, argv);
    useCNumericLocale();
    installTranslations(QLocale::system().uiLanguages());
    actOnText(CommandLine::parse(app.arguments()));

    // A later launch only wakes the running one: with no arguments it asks for the cameras.
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        arguments.append(QStringLiteral("--open"));
    const std::unique_ptr<SingleInstance> instance = makeSingleInstance(QSettings().fileName());
    switch (instance->claim(arguments)) {
    case SingleInstance::Role::forwarded:
        return 0;
    case SingleInstance::Role::failed:
        //: Printed in the terminal after "varno: " when a second start cannot reach the running
        //: program.
        std::fprintf(stderr, "varno: %s\n",
                     qPrintable(QCoreApplication::translate(
                         "CommandLine", "another Varno is starting or not answering.")));
        return 1;
    case SingleInstance::Role::primary:
        break;
    }

    // Varno lives in the tray: closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    const std::unique_ptr<QuitOnSignal> quitOnSignal = makeQuitOnSignal();

    AppDelegate::Options options;
    options.statsFile = qEnvironmentVariable("VARNO_STATS_FILE");
    // bench/player_cpu.sh only: the same stream without the relay, to measure what it costs.
    if (!options.statsFile.isEmpty() && qEnvironmentVariableIsSet("VARNO_BENCH_PLAYER_DIRECT"))
        CameraRelay::setBypassedForBenchmark(true);
    AppDelegate delegate(std::move(options));
    QObject::connect(instance.get(), &SingleInstance::argumentsReceived, &delegate,
                     &AppDelegate::handleArguments);
    delegate.applicationDidFinishLaunching(app.arguments().mid(1));
    return app.exec();
}
