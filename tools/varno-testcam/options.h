#pragma once

#include "switches.h"

#include <QHostAddress>
#include <QStringList>

#include <variant>

// Everything the command line sets. Plain values, any thread.
struct Options
{
    QHostAddress bind{QHostAddress::LocalHost};
    quint16 port = 8080;
    FrameFormat format;
    int ringFrames = 0; // pre-encoded pictures per format; 0: two seconds' worth, at most 120
    FaultSwitches faults;
    bool verbose = false;
};

// Reads the command line. --help and --version print and exit the process with 0, an unknown
// option exits with 1 (QCommandLineParser's own behaviour); a bad value comes back as an error
// sentence. Needs a QCoreApplication for the application name and version.
std::variant<Options, QString> readCommandLine(const QStringList& arguments);
