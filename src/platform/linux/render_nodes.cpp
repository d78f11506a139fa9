/*
 * Lists the renderD* device nodes in /dev/dri as full paths, sorted by name; QDir::System admits
 * device files.
 */
#include "platform/render_nodes.h"

#include <QDir>

QStringList renderNodes()
{
    const QDir dri(QStringLiteral("/dev/dri"));
    QStringList nodes;
    for (const QString& name :
         dri.entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files, QDir::Name))
        nodes.append(dri.filePath(name));
    return nodes;
}
