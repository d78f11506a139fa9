/*
 * Turns opening at login on and off by writing or deleting one desktop entry in the autostart
 * folder, and reads the state back from that file. No state is cached, so changes made by other
 * programs show up at the next query. The entry's text is built from the program path, which is
 * first quoted for the Exec line and then escaped for the file format.
 */
#include "platform/linux/xdg_autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

const QString entryName = QStringLiteral("varno.desktop");

// The fallback applies when the variable is unset, empty or relative.
QString configHomeFromEnvironment()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative path here.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

XdgAutostart::XdgAutostart(QString configHome, QString program)
    : configHome_(std::move(configHome)), program_(std::move(program))
{
}

QString XdgAutostart::entryPath() const
{
    return configHome_ + QStringLiteral("/autostart/") + entryName;
}

// A file that is missing or can't be opened counts as disabled; one that opens counts as enabled
// unless its main group hides it.
bool XdgAutostart::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Keys count only inside the [Desktop Entry] group, so a Hidden=true under some other heading
    // is ignored. Spaces around key and value are trimmed: "Hidden = true" matches too, but "True"
    // does not.
    bool inEntry = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (const qsizetype equals = line.indexOf('=');
                 inEntry && equals > 0 && line.left(equals).trimmed() == "Hidden" &&
                 line.mid(equals + 1).trimmed() == "true")
            return false;
    }
    return true;
}

std::optional<QString> XdgAutostart::setEnabled(bool enabled)
{
    if (!enabled) {
        // A failed removal is still a success when there is no file, so disabling twice is no
        // error.
        if (QFile::remove(entryPath()) || !QFile::exists(entryPath()))
            return std::nullopt;
        return QString::fromLocal8Bit(std::strerror(errno));
    }

    // QSaveFile does not create folders, so this has to come first; a folder that already exists
    // is no error.
    std::error_code error;
    std::filesystem::create_directories(
        std::filesystem::path(
            QFile::encodeName(configHome_ + QStringLiteral("/autostart")).toStdString()),
        error);
    if (error)
        return QString::fromLocal8Bit(error.message().c_str());

    // The text goes to a temporary file that replaces the entry only on commit, so a failure keeps
    // the old one. The whole entry is replaced, which also drops a Hidden=true set by others.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(entry(program_));
    // Also reports an earlier failed write, which is why the result of write() is not looked at.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

// Two layers, inside out. For /opt/a b$c the space and the dollar sign call for quotes, giving
// "/opt/a b\$c"; doubling the backslashes then gives "/opt/a b\\$c". A backslash in the path
// itself ends up as four.
QString XdgAutostart::execArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted = argument;
    if (std::any_of(argument.begin(), argument.end(),
                    [](QChar c) { return reserved.contains(c); })) {
        QString inner;
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                inner += QLatin1Char('\\');
            inner += c;
        }
        quoted = QLatin1Char('"') + inner + QLatin1Char('"');
    }
    // A "%" would start a field code; the string value itself escapes backslashes once more.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // Has to follow the quoting, because the backslashes added there need doubling as well.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

QByteArray XdgAutostart::entry(const QString& program)
{
    // Desktops with a tray delay the entry, or start it after their panel, so that the tray icon
    // finds its tray.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Varno\n"
                          "Exec=%1\n"
                          "Icon=varno\n"
                          "X-GNOME-Autostart-enabled=true\n"
                          "X-GNOME-Autostart-Delay=3\n"
                          "X-KDE-autostart-after=panel\n"
                          "X-LXQt-Need-Tray=true\n")
        .arg(execArgument(program))
        .toUtf8();
}

// Needs the QCoreApplication to exist, since the entry will start the file of the program now
// running.
std::unique_ptr<LoginItem> makeLoginItem()
{
    return std::make_unique<XdgAutostart>(configHomeFromEnvironment(),
                                          QCoreApplication::applicationFilePath());
}
