#pragma once

#include "platform/login_item.h"

#include <QString>

// Open at login through an XDG autostart entry, <config home>/autostart/varno.desktop: enabled
// when the file exists and does not say Hidden=true; enabling writes it atomically, disabling
// removes it. Errors are the system's own texts ("Not a directory", "Permission denied").
class XdgAutostart final : public LoginItem
{
public:
    // `configHome` is $XDG_CONFIG_HOME (or ~/.config); `program` the absolute path to start.
    XdgAutostart(QString configHome, QString program);

    bool isEnabled() const override;
    std::optional<QString> setEnabled(bool enabled) override;

    QString entryPath() const;
    // The entry's text for `program`.
    static QByteArray entry(const QString& program);
    // One argument of an Exec line, quoted as the Desktop Entry specification asks, and escaped
    // again as a string value of the file.
    static QString execArgument(const QString& argument);

private:
    QString configHome_;
    QString program_;
};
