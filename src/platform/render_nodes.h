#pragma once

#include <QStringList>

// The graphics render nodes a video decoder could run on (VA-API on Linux), in a stable order;
// none on a machine without a GPU. Any thread.
QStringList renderNodes();
