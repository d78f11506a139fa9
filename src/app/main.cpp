#include "app/app_delegate.h"
#include "platform/memory_tuning.h"
#include "platform/quit_on_signal.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>

#include <cstdio>
#include <cstring>

namespace {

void describeApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Varno"));
    QCoreApplication::setApplicationName(QStringLiteral("Varno"));
    const QString version = QStringLiteral(VARNO_VERSION);
    QCoreApplication::setApplicationVersion(version.isEmpty() ? QStringLiteral("1.0") : version);
}

void describeOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Live pictures of your cameras in the system tray."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("open"),
                      QCoreApplication::translate("main", "Open the camera view after start.")});
    parser.addOption({QStringLiteral("settings"),
                      QCoreApplication::translate("main", "Open the settings after start.")});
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

} // namespace

int main(int argc, char* argv[])
{
    tuneAllocatorForFrames();
    describeApplication();
    QCommandLineParser parser;

    if (asksOnlyForText(argc, argv)) {
        QCoreApplication app(argc, argv);
        describeOptions(parser);
        parser.process(app); // prints and exits
        return 0;
    }

    QApplication app(argc, argv);
    describeOptions(parser);
    parser.process(app);

    // A later launch only wakes the running one: with no arguments it asks for the cameras.
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        arguments.append(QStringLiteral("--open"));
    const std::unique_ptr<SingleInstance> instance = makeSingleInstance(QSettings().fileName());
    switch (instance->claim(arguments)) {
    case SingleInstance::Role::forwarded:
        return 0;
    case SingleInstance::Role::failed:
        std::fprintf(stderr, "varno: %s\n",
                     qPrintable(QCoreApplication::translate(
                         "main", "another Varno is starting or not answering.")));
        return 1;
    case SingleInstance::Role::primary:
        break;
    }

    // Varno lives in the tray: closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    const std::unique_ptr<QuitOnSignal> quitOnSignal = makeQuitOnSignal();

    AppDelegate::Options options;
    options.statsFile = qEnvironmentVariable("VARNO_STATS_FILE");
    AppDelegate delegate(std::move(options));
    QObject::connect(instance.get(), &SingleInstance::argumentsReceived, &delegate,
                     &AppDelegate::handleArguments);
    delegate.applicationDidFinishLaunching(app.arguments().mid(1));
    return app.exec();
}
