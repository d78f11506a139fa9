#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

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

    Run run(const QStringList& arguments, const QString& configHome, bool display)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        if (display) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VARNO_BINARY_PATH), arguments);
        if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit)
            return {};
        return {process.exitCode(), process.readAllStandardOutput()};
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
        QTest::newRow("unknown option") << QStringList{"--version", "--bogus"} << 1 << QByteArray();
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
        const QString file = config.filePath(QStringLiteral("Varno/Varno.conf"));
        {
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(QStringLiteral("sources"), QByteArray("not a list"));
        }

        QCOMPARE(run(arguments, config.path(), true).exitCode, 0);
        QSettings settings(file, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("sources.unreadable")).toByteArray(),
                 QByteArray("not a list"));
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
