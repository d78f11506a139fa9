/*
 * Drives the general settings page through its widgets and checks what reaches the settings file
 * and the login item, then tests the autostart entry on its own. The page tests build a
 * SettingsFixture, put the stored state in place first, and only then make the view, since the
 * page takes up that state when it is made. The autostart tests work in temporary folders and
 * compare the file on disk with what the item reports.
 */
#include "settings_fixture.h"
#include "support/test_main.h"

#include "platform/linux/xdg_autostart.h"
#include "settings/general_page.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestGeneralPage : public QObject
{
    Q_OBJECT

private:
    // A file that cannot be opened reads as empty, so a missing entry fails the comparison with
    // the expected text.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The index of the checked segment, counted from the left as 0 to 3, or nothing if none is
    // checked, which is a valid state for a stored width that matches no segment.
    static std::optional<int> checkedSize(const GeneralPage& page)
    {
        const QList<QAbstractButton*> buttons = page.sizeButtons();
        for (int i = 0; i < buttons.size(); ++i) {
            if (buttons.at(i)->isChecked())
                return i;
        }
        return std::nullopt;
    }

private Q_SLOTS:
    // Keeps QStandardPaths away from the user's own folders while the tests run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void windowSize_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<std::optional<int>>("shown");

        // An invalid QVariant means that the key is not written at all, so this row tests the
        // default.
        QTest::newRow("nothing stored: Medium") << QVariant() << std::optional<int>(1);
        QTest::newRow("Small") << QVariant(320.0) << std::optional<int>(0);
        // An int here and doubles in the other rows: the stored number's type must not matter.
        QTest::newRow("Extra Large") << QVariant(720) << std::optional<int>(3);
        QTest::newRow("none of the four") << QVariant(500.0) << std::optional<int>();
    }

    // The stored width picks the segment; a width of none of the four stays until a segment is
    // chosen, which writes "popoverWidth" at once.
    void windowSize()
    {
        QFETCH(QVariant, stored);
        QFETCH(std::optional<int>, shown);

        SettingsFixture env;
        if (stored.isValid())
            env.settings->setValue(QStringLiteral("popoverWidth"), stored);
        const auto view = env.makeView(true);
        GeneralPage& page = *view->generalPage();

        QCOMPARE(checkedSize(page), shown);
        QStringList labels;
        for (QAbstractButton* button : page.sizeButtons())
            labels.append(button->text());
        QCOMPARE(labels, (QStringList{"Small", "Medium", "Large", "Extra Large"}));
        // Merely opening the page must not replace an unusual width with one of the four.
        if (!shown)
            QCOMPARE(env.settings->value(QStringLiteral("popoverWidth")).toDouble(), 500.0);

        QTest::mouseClick(page.sizeButtons().at(2), Qt::LeftButton);
        QCOMPARE(checkedSize(page), std::optional<int>(2));
        // A separate QSettings reads the key by file name, so the check rests on what was stored
        // and not on the button's state.
        QSettings reread(env.dir.filePath(QStringLiteral("Varno.conf")), QSettings::IniFormat);
        QCOMPARE(reread.value(QStringLiteral("popoverWidth")).toDouble(), 560.0);
        QCOMPARE(env.store->sources(), QList<CameraSource>());
    }

    void version()
    {
        // The application version is global to the process, so it is put back for the tests that
        // follow.
        const QString before = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("0.3.1"));
        QCOMPARE(GeneralPage::versionText(), QStringLiteral("Version 0.3.1"));
        QCoreApplication::setApplicationVersion(QString());
        QCOMPARE(GeneralPage::versionText(), QStringLiteral("Version 1.0"));
        QCoreApplication::setApplicationVersion(before);
    }

    // The switch shows the system's state when the page is made; a refused change shows the
    // system's text in red and the switch keeps the user's value; a later success clears it.
    void openAtLoginFailure()
    {
        SettingsFixture env;
        // While this text is set, the login item refuses changes and gives it as the reason.
        env.login.failure = QStringLiteral("Not a directory");
        const auto view = env.makeView(true);
        GeneralPage& page = *view->generalPage();
        QVERIFY(!page.openAtLogin()->isChecked());
        QVERIFY(page.loginError()->isHidden());

        page.openAtLogin()->setFocus();
        QTest::keyClick(page.openAtLogin(), Qt::Key_Space);
        QVERIFY(page.openAtLogin()->isChecked());
        // isVisible also needs every parent to be shown, whereas isHidden asks only about the
        // label's own state. The error must really be on screen here.
        QVERIFY(page.loginError()->isVisible());
        QCOMPARE(page.loginError()->text(), QStringLiteral("Not a directory"));
        QCOMPARE(page.loginError()->palette().color(QPalette::WindowText), QColor(255, 59, 48));

        // The switch still stands at on after the refusal, so the next key press asks for off, and
        // this time the change succeeds.
        env.login.failure.reset();
        QTest::keyClick(page.openAtLogin(), Qt::Key_Space);
        QVERIFY(!page.openAtLogin()->isChecked());
        QVERIFY(page.loginError()->isHidden());

        // Shown again, the page reads the system's state afresh.
        env.login.enabled = true;
        // Going to a camera's page and back is what brings about the new reading. The checks then
        // ask the view for its page again, as `page` was taken before the change.
        view->setPage(SettingsPage::of(env.store->add(SourceKind::mjpeg)));
        view->setPage(SettingsPage::general());
        QVERIFY(view->generalPage()->openAtLogin()->isChecked());
        QVERIFY(view->generalPage()->loginError()->isHidden());
    }

    // The entry itself, in a temporary XDG_CONFIG_HOME: written with the keys desktops read, read
    // back as on, off when hidden, removed again.
    void xdgAutostartEntry()
    {
        QTemporaryDir config;
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        // The variable is set only while the item is made, so the item must take its folder then
        // and keep it. If the variable was unset before, it is put back as empty, which the XDG
        // rules treat alike.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        const std::unique_ptr<LoginItem> item = makeLoginItem();
        qputenv("XDG_CONFIG_HOME", before);
        const QString path = config.filePath(QStringLiteral("autostart/varno.desktop"));

        QVERIFY(!item->isEnabled());
        // setEnabled returns nothing on success and the reason as text on failure. The temporary
        // folder starts empty, so this call also has to create `autostart`.
        QCOMPARE(item->setEnabled(true), std::nullopt);
        QVERIFY(item->isEnabled());
        const QString program = QCoreApplication::applicationFilePath();
        // Compared byte for byte, order of keys included. The program's path is expected bare,
        // which holds as long as it has no characters that execArgument would quote or double.
        QCOMPARE(read(path), QByteArray("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Varno\n"
                                        "Exec=" +
                                        QFile::encodeName(program) +
                                        "\n"
                                        "Icon=varno\n"
                                        "X-GNOME-Autostart-enabled=true\n"
                                        "X-GNOME-Autostart-Delay=3\n"
                                        "X-KDE-autostart-after=panel\n"
                                        "X-LXQt-Need-Tray=true\n"));

        QFile file(path);
        // Appending leaves X-GNOME-Autostart-enabled=true in place, so Hidden has to win over it.
        // The spaces around the equals sign are allowed in desktop files and must be accepted.
        QVERIFY(file.open(QIODevice::Append));
        file.write("Hidden = true\n");
        file.close();
        QVERIFY(!item->isEnabled());

        QCOMPARE(item->setEnabled(false), std::nullopt);
        QVERIFY(!QFile::exists(path));
        // Turning it off when no entry exists counts as success, so callers need not check first.
        QCOMPARE(item->setEnabled(false), std::nullopt);
    }

    // Root ignores folder permissions, so the write is made to fail with a file where the
    // autostart folder should be.
    void xdgAutostartWriteFails()
    {
        QTemporaryDir config;
        QFile blocker(config.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        XdgAutostart item(config.path(), QStringLiteral("/usr/bin/varno"));

        // The reason is the C library's, in the user's language: only its presence is checked.
        const std::optional<QString> error = item.setEnabled(true);
        QVERIFY(error);
        QVERIFY(!error->trimmed().isEmpty());
        QVERIFY(!item.isEnabled());
    }

    void execArgumentQuoting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");

        QTest::newRow("plain") << "/usr/bin/varno"
                               << "/usr/bin/varno";
        QTest::newRow("space") << "/opt/my apps/varno"
                               << "\"/opt/my apps/varno\"";
        // Two layers of escaping: inside quotes `$` and `"` each get a backslash, and the desktop
        // file's string rules then double that backslash. Without the C++ escapes, the result has
        // two backslashes before each of them.
        QTest::newRow("dollar and quote") << "/opt/a$b\"c/varno"
                                          << "\"/opt/a\\\\$b\\\\\"c/varno\"";
        // A percent sign starts a field code in Exec, so it is doubled; on its own it needs no
        // quotes.
        QTest::newRow("percent") << "/opt/100%/varno"
                                 << "/opt/100%%/varno";
    }

    void execArgumentQuoting()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutostart::execArgument(program), exec);
    }
};

VARNO_TEST_MAIN(TestGeneralPage)
#include "test_general_page.moc"
