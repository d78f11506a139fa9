#pragma once

#include <QStringList>

// Where this system's packages put the ffmpeg program, most specific first. Only these places are
// looked at: a program of that name found through the search path could be anything.
QStringList ffmpegLocations();
