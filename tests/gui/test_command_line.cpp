/*
 * Feeds argument lists to CommandLine::parse and checks the action, the warnings and the help text
 * it returns. One test function runs once per row of a table and puts the program's path in front
 * of the row's arguments; another reads the usage text. As init makes a logged warning fail the
 * test, parse has to hand its complaints back in the result and not log them.
 */
#include "app/command_line.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

// The table's action column is stored and fetched by meta type.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Set before each test function, because Qt drops the pattern when one ends.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QStringList>("warnings");

        using A = CommandLine::Action;
        QTest::newRow("none") << QStringList() << A::run << QStringList();
        QTest::newRow("open and settings")
            << QStringList{"--open", "--settings"} << A::run << QStringList();
        // Only starts like "--open": ignored, and Varno still starts.
        QTest::newRow("open with a tail")
            << QStringList{"--openx"} << A::run << QStringList{"Unknown option 'openx' ignored."};
        // The unknown option does not stop the parsing: --open after it adds no second warning.
        QTest::newRow("unknown short option")
            << QStringList{"-z", "--open"} << A::run << QStringList{"Unknown option 'z' ignored."};
        QTest::newRow("stray word") << QStringList{"cameras"} << A::run
                                    << QStringList{"Unexpected argument 'cameras' ignored."};
        // An option that is ignored must not turn the version request back into a normal run.
        QTest::newRow("version with an unknown option")
            << QStringList{"--version", "--bogus"} << A::version
            << QStringList{"Unknown option 'bogus' ignored."};
        QTest::newRow("a camera")
            << QStringList{"--camera", "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"} << A::run
            << QStringList();
        QTest::newRow("no camera id") << QStringList{"--camera=front"} << A::run
                                      << QStringList{"'front' is no camera id; it is ignored."};
        QTest::newRow("help") << QStringList{"--help"} << A::help << QStringList();
        QTest::newRow("short help") << QStringList{"-h"} << A::help << QStringList();
    }

    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QStringList, warnings);

        // The first element is the program's own: the row "none" passes the path alone and expects
        // no warning about a stray word.
        const CommandLine line =
            CommandLine::parse(QStringList{QCoreApplication::applicationFilePath()} + arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.warnings, warnings);
    }

    // The usage line names the program as people type it, not by the path it was started from.
    void helpNamesTheProgram()
    {
        const CommandLine line = CommandLine::parse(
            {QCoreApplication::arguments().constFirst(), QStringLiteral("--help")});
        // Only the first line is compared whole, so options can be added to the help without
        // breaking this.
        const QString usage = line.helpText.section(u'\n', 0, 0);
        QCOMPARE(usage, QStringLiteral("Usage: varno [options]"));
        QVERIFY(line.helpText.contains(QStringLiteral("--open")));
        QVERIFY(line.helpText.contains(QStringLiteral("--settings")));
    }
};

VARNO_TEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
