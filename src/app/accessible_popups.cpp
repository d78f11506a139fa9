/*
 * Makes the application's accessible object list its top-level windows, popups included, as
 * children. A factory supplies that object in place of Qt's own. Count, lookup and index each
 * rebuild the same list, so they agree as long as no window comes or goes between calls.
 */
#include "app/accessible_popups.h"

#include <QAccessibleObject>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

namespace {

class ApplicationWithPopups : public QAccessibleApplication
{
public:
    int childCount() const override { return int(windows().size()); }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(windows().indexOf(child->object())) : -1;
    }

    QAccessibleInterface* child(int index) const override
    {
        const QObjectList list = windows();
        if (index < 0 || index >= list.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(list.at(index));
    }

private:
    // As QAccessibleApplication lists them, but with popups.
    static QObjectList windows()
    {
        QObjectList list;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Desktop)
                continue;
            // Windows without an accessible root object are left out, as child() needs an object
            // to query.
            if (QAccessibleInterface* root = window->accessibleRoot(); root && root->object())
                list.append(root->object());
        }
        return list;
    }
};

QAccessibleInterface* makeApplication(const QString& className, QObject* object)
{
    // Null leaves any other object or class name to the remaining factories.
    if (object && object == QCoreApplication::instance() &&
        className == QLatin1String("QApplication"))
        return new ApplicationWithPopups;
    return nullptr;
}

} // namespace

void listPopupsForAssistiveTechnology()
{
    QAccessible::installFactory(makeApplication);
}
