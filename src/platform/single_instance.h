#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// One running Varno per user and settings location. The first launch becomes the primary and
// hears the arguments of every later launch; a later launch hands its arguments over and leaves.
//
// GUI thread only. The primary's argumentsReceived is emitted from its event loop.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Role {
        primary,   // this process runs Varno; later launches reach it
        forwarded, // the running Varno has the arguments; this process should exit
        failed,    // another Varno holds the place but did not answer
    };

    using QObject::QObject;

    // Becomes the primary, or hands `arguments` to the primary that already runs. Blocks for at
    // most a few seconds while a primary that is just starting comes up.
    virtual Role claim(const QStringList& arguments) = 0;

Q_SIGNALS:
    // The arguments of a later launch; they are outside input, to be compared, never executed.
    void argumentsReceived(const QStringList& arguments);
};

// `settingsLocation` (the preferences file) and the user name the instance together, so sessions
// with their own configuration folder each get their own Varno.
std::unique_ptr<SingleInstance> makeSingleInstance(const QString& settingsLocation,
                                                   QObject* parent = nullptr);
