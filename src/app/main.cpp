#include "platform/memory_tuning.h"
#include "sources/source_store.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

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

    SourceStore::shared();
    return 0;
}
