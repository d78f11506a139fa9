#include "popover_fixture.h"
#include "settings_fixture.h"
#include "support/http_test_server.h"
#include "support/test_main.h"

#include "app/translations.h"
#include "app/tray_menu.h"
#include "popover/status_overlay.h"
#include "settings/sidebar.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <cstdio>
#include <cstring>

// Varno in the user's language, as the desktop's environment names it. Each case runs this binary
// again as a child under that environment (LANG, LANGUAGE and the rest as the desktop sets them),
// where it installs the catalogues as Varno's start does and reports what the tray menu, the
// settings' add menu and a camera's failure text in the popup say. The expected words come from
// the catalogue Varno embeds, never from this file.

namespace {

constexpr char childOption[] = "--report-texts";
// Not a text of Varno's: it is shown as it is in every language.
const QString cameraName = QStringLiteral("Porch");

QStringList actionTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    return texts;
}

// The child: what a user of this environment would read.
int reportTexts()
{
    QStandardPaths::setTestModeEnabled(true);
    QJsonObject report;
    report[u"language"] = installTranslations(QLocale::system().uiLanguages());

    HttpTestServer server;
    server.setFallback(HttpTestServer::body(404, "no such camera"));
    CameraSource porch = camera(cameraName, true, SourceKind::mjpeg,
                                server.url(QStringLiteral("/video")).toString());
    PopupUnderTest popup({porch}, Viewer::Mode::single);

    TrayMenu tray(*popup.env.viewer);
    tray.rebuild();
    report[u"tray menu"] = QJsonArray::fromStringList(actionTexts(tray.menu()));

    SettingsFixture settings({settingsCamera(cameraName)});
    const std::unique_ptr<SettingsView> view = settings.makeView();
    report[u"settings add menu"] =
        QJsonArray::fromStringList(actionTexts(*view->sidebar()->addButton()->menu()));

    // The popup's failure line, once the camera has answered.
    const StatusOverlay* overlay = popup.view.singleView()->statusOverlay();
    if (!QTest::qWaitFor([&] { return !overlay->messageLines().isEmpty(); }, 30'000))
        return 1;
    report[u"failure text"] = QJsonArray{overlay->messageLines().join(u' ')};

    // A standard button, which Qt's own catalogue translates.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    report[u"standard button"] = QJsonArray{buttons.button(QDialogButtonBox::Cancel)->text()};

    popup.close();
    std::fputs(QJsonDocument(report).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return 0;
}

// `variables`: set (NAME=value) or, without a value (NAME), removed. The desktop's own choices
// come first: none of LANGUAGE, LC_ALL and LC_MESSAGES unless the case sets it.
QJsonObject runChild(const QStringList& variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QString::fromLatin1(name));
    for (const QString& variable : variables) {
        const qsizetype equals = variable.indexOf(u'=');
        if (equals < 0)
            environment.remove(variable);
        else
            environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childOption)});
    if (!child.waitForFinished(120'000) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.constLast()).object();
}

QStringList strings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list.append(item.toString());
    return list;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private:
    QTranslator catalogue_; // Varno's German, as embedded
    QTranslator qtCatalogue_;
    QJsonObject german_;
    QJsonObject english_;

    // The catalogue's German for `english`, in the first of `contexts` that has it.
    QString catalogueGerman(const QString& english, const QStringList& contexts) const
    {
        for (const QString& context : contexts) {
            const QString translated =
                catalogue_.translate(qPrintable(context), qPrintable(english));
            if (!translated.isEmpty())
                return translated;
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(catalogue_.load(QStringLiteral(":/i18n/varno_de.qm")));
        QVERIFY(qtCatalogue_.load(QStringLiteral("qtbase_de"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        german_ = runChild({QStringLiteral("LANG=de_DE.UTF-8")});
        english_ = runChild({QStringLiteral("LANG=en_US.UTF-8")});
        QCOMPARE(german_.value(u"language").toString(), QStringLiteral("de"));
        QCOMPARE(english_.value(u"language").toString(), QStringLiteral("en"));
    }

    // Under a German desktop each text is the catalogue's German for the English one an English
    // desktop shows, and that English is the code's own (the catalogue's source text).
    void textsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("contexts");
        QTest::newRow("tray menu") << QStringLiteral("tray menu") << QStringList{"TrayMenu"};
        QTest::newRow("settings add menu")
            << QStringLiteral("settings add menu") << QStringList{"Kinds", "Sidebar"};
        QTest::newRow("failure text") << QStringLiteral("failure text") << QStringList{"Messages"};
    }

    void textsFollowTheLanguage()
    {
        QFETCH(QString, shown);
        QFETCH(QStringList, contexts);
        const QStringList english = strings(english_.value(shown));
        const QStringList german = strings(german_.value(shown));
        QVERIFY2(!english.isEmpty(), "the English child reported nothing");
        QCOMPARE(german.size(), english.size());
        for (qsizetype i = 0; i < english.size(); ++i) {
            if (english.at(i) == cameraName) {
                QCOMPARE(german.at(i), cameraName);
                continue;
            }
            const QString expected = catalogueGerman(english.at(i), contexts);
            QVERIFY2(!expected.isEmpty(),
                     qPrintable(QStringLiteral("not a text of the catalogue: ") + english.at(i)));
            QVERIFY(expected != english.at(i));
            QCOMPARE(german.at(i), expected);
        }
    }

    // The first of the user's languages that Varno speaks wins, English included; a language
    // without a catalogue is passed over. Qt's own German comes with Varno's, not without it.
    void firstLanguageThatVarnoSpeaks_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("language");
        // The test sessions' own choice, so that the other tests see English.
        QTest::newRow("English before German (LANGUAGE=en:de)")
            << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=en:de"} << QStringLiteral("en");
        QTest::newRow("French, which has no catalogue, before German")
            << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=fr:de"} << QStringLiteral("de");
        QTest::newRow("German of Austria")
            << QStringList{"LANG=en_US.UTF-8", "LANGUAGE=de_AT"} << QStringLiteral("de");
        QTest::newRow("LC_MESSAGES over LANG")
            << QStringList{"LANG=en_US.UTF-8", "LC_MESSAGES=de_DE.UTF-8"} << QStringLiteral("de");
        QTest::newRow("C") << QStringList{"LANG=C.UTF-8"} << QStringLiteral("en");
    }

    void firstLanguageThatVarnoSpeaks()
    {
        QFETCH(QStringList, variables);
        QFETCH(QString, language);
        const QJsonObject report = runChild(variables);
        QCOMPARE(report.value(u"language").toString(), language);
        const QJsonObject& same = language == u"de" ? german_ : english_;
        QCOMPARE(strings(report.value(u"tray menu")), strings(same.value(u"tray menu")));
        const QString cancel = strings(report.value(u"standard button")).value(0);
        const QString qtGerman = qtCatalogue_.translate("QPlatformTheme", "Cancel");
        QVERIFY(!qtGerman.isEmpty());
        QCOMPARE(cancel == qtGerman, language == u"de");
    }

    // The program itself: its help, which needs no display, in the language of the terminal.
    void programSpeaksTheTerminalsLanguage()
    {
        const auto help = [](const QString& lang) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "DISPLAY"})
                environment.remove(QString::fromLatin1(name));
            environment.insert(QStringLiteral("LANG"), lang);
            QProcess varno;
            varno.setProcessEnvironment(environment);
            varno.start(QStringLiteral(VARNO_BINARY_PATH), {QStringLiteral("--help")});
            varno.waitForFinished(60'000);
            // "Usage: varno [options]", then the description.
            return QString::fromUtf8(varno.readAllStandardOutput()).split(u'\n');
        };
        const QStringList english = help(QStringLiteral("en_US.UTF-8"));
        const QStringList german = help(QStringLiteral("de_DE.UTF-8"));
        QVERIFY(english.size() > 2);
        QCOMPARE(german.size(), english.size());
        QCOMPARE(german.at(1), catalogueGerman(english.at(1), {QStringLiteral("CommandLine")}));
        QVERIFY(german.at(1) != english.at(1));
    }
};

int main(int argc, char* argv[])
{
    CameraRelay::keepLoopbackOffProxies();
    QApplication app(argc, argv);
    useCNumericLocale();
    if (argc > 1 && std::strcmp(argv[1], childOption) == 0)
        return reportTexts();
    TestTranslations test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_translations.moc"
