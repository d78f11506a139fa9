#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

// The interface's symbols by their names ("gearshape", "video.slash", …): the desktop theme's icon
// where the freedesktop naming has one, else a monochrome drawing shipped with the program, so
// every symbol shows even without an icon theme. GUI thread only.
namespace Symbols {

// Every name with a drawing, in no particular order.
QStringList names();

// The theme's icon when it has one; otherwise the bundled drawing in `colour`, which should be
// the text colour of the surface the icon sits on. Null for an unknown name.
QIcon icon(const QString& name, const QColor& colour);

// Always the bundled drawing, in `colour`: for symbols over pictures, where a theme's colours
// would not read.
QIcon bundledIcon(const QString& name, const QColor& colour);

} // namespace Symbols
