#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The varno program itself, run as a child with its own temporary configuration folder.
class TestProgram : public QObject
{
    Q_OBJECT

private:
    struct Run
    {
        int exitCode = -1;
        QByteArray output;
    };

    static QProcessEnvironment environment(const QString& configHome, bool display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        if (display) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        return env;
    }

    // Runs the program to its end.
    Run run(const QStringList& arguments, const QString& configHome, bool display)
    {
        QProcess process;
        process.setProcessEnvironment(environment(configHome, display));
        process.start(QStringLiteral(VARNO_BINARY_PATH), arguments);
        if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit)
            return {};
        return {process.exitCode(), process.readAllStandardOutput()};
    }

    // Starts the program on the offscreen display; it runs until stop().
    std::unique_ptr<QProcess> launch(const QStringList& arguments, const QString& configHome)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment(configHome, true));
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(VARNO_BINARY_PATH), arguments);
        return process;
    }

    // Asks the program to end as the desktop does at logout; it quits normally.
    static int stop(QProcess& process)
    {
        process.terminate();
        if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }

    static QString storeFile(const QTemporaryDir& config)
    {
        return config.filePath(QStringLiteral("Varno/Varno.conf"));
    }

    // A list the program cannot read; it sets the value aside as soon as its store opens.
    static void spoilStore(const QTemporaryDir& config)
    {
        QSettings settings(storeFile(config), QSettings::IniFormat);
        settings.setValue(QStringLiteral("sources"), QByteArray("not a list"));
    }

    static QByteArray setAside(const QTemporaryDir& config)
    {
        return QSettings(storeFile(config), QSettings::IniFormat)
            .value(QStringLiteral("sources.unreadable"))
            .toByteArray();
    }

private Q_SLOTS:
    void textOptionsNeedNoDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << QByteArray("Varno " VARNO_VERSION "\n");
        QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("--settings");
        QTest::newRow("help names open") << QStringList{"-h"} << 0 << QByteArray("--open");
        // Unknown options are ignored with a warning, not refused.
        QTest::newRow("unknown option")
            << QStringList{"--version", "--bogus"} << 0 << QByteArray("Varno " VARNO_VERSION "\n");
        QTest::newRow("help names the program")
            << QStringList{"--help"} << 0 << QByteArray("Usage: varno [options]\n");
    }

    void textOptionsNeedNoDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QTemporaryDir config;
        const Run result = run(arguments, config.path(), false);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.output.contains(output), result.output.constData());
        QVERIFY(QDir(config.path()).isEmpty());
    }

    // The program opens the user's store ("Varno/Varno.conf" under the configuration folder),
    // which sets an unreadable list aside before anything else happens.
    void startsTheUsersStore_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no arguments") << QStringList();
        QTest::newRow("open") << QStringList{"--open"};
        QTest::newRow("settings") << QStringList{"--settings"};
    }

    void startsTheUsersStore()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir config;
        spoilStore(config);

        const std::unique_ptr<QProcess> varno = launch(arguments, config.path());
        QTRY_COMPARE_WITH_TIMEOUT(setAside(config), QByteArray("not a list"), 60'000);
        QCOMPARE(stop(*varno), 0);
    }

    // libmpv and the FFmpeg libraries under it cost tens of megabytes; a Varno whose cameras
    // play no stream never loads them.
    void videoPlayerLibraryWaitsForAPlayedStream()
    {
        QTemporaryDir config;
        spoilStore(config);
        const std::unique_ptr<QProcess> varno = launch({QStringLiteral("--open")}, config.path());
        QTRY_COMPARE_WITH_TIMEOUT(setAside(config), QByteArray("not a list"), 60'000);

        QFile maps(QStringLiteral("/proc/%1/maps").arg(varno->processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("libQt6Widgets"));
        QVERIFY(!mapped.contains("libmpv"));
        QCOMPARE(stop(*varno), 0);
    }

    // A later launch with the same configuration hands over to the running program and leaves;
    // one with another configuration folder is a Varno of its own.
    void laterLaunchesReachTheRunningOne()
    {
        QTemporaryDir config;
        spoilStore(config);
        const std::unique_ptr<QProcess> first = launch({}, config.path());
        QTRY_COMPARE_WITH_TIMEOUT(setAside(config), QByteArray("not a list"), 60'000);

        QCOMPARE(run({}, config.path(), true).exitCode, 0);
        QCOMPARE(run({QStringLiteral("--settings")}, config.path(), true).exitCode, 0);
        QCOMPARE(first->state(), QProcess::Running);

        QTemporaryDir other;
        spoilStore(other);
        const std::unique_ptr<QProcess> second = launch({}, other.path());
        QTRY_COMPARE_WITH_TIMEOUT(setAside(other), QByteArray("not a list"), 60'000);
        QCOMPARE(second->state(), QProcess::Running);

        QCOMPARE(stop(*second), 0);
        QCOMPARE(stop(*first), 0);
    }
};

VARNO_TEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
