/*
 * Hosts one content widget in a layout without margins, which the constructor installs and
 * setContent() fills, and adds front-most presentation, centring and Enter handling.
 */
#include "widgets/content_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

ContentWindow::ContentWindow(const QString& title, Qt::WindowFlags flags, QWidget* parent)
    : QWidget(parent, flags)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

ContentWindow::~ContentWindow() = default;

void ContentWindow::present()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void ContentWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A tool button is also an abstract button, so the menu case has to be tested first; otherwise
    // Enter would click the button instead of opening its menu. Without a match, or without focus,
    // the key goes on to the base class.
    QWidget* focused = focusWidget();
    if (auto* tool = qobject_cast<QToolButton*>(focused); tool && tool->menu())
        tool->showMenu();
    else if (auto* button = qobject_cast<QAbstractButton*>(focused))
        button->animateClick();
    else if (auto* combo = qobject_cast<QComboBox*>(focused))
        combo->showPopup();
    else
        QWidget::keyPressEvent(event);
}

void ContentWindow::centreOnScreen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
}

void ContentWindow::setContent(QWidget* content)
{
    // Deleting the old content also takes it out of the layout; on the first call the pointer is
    // null and nothing happens.
    delete content_;
    content_ = content;
    layout()->addWidget(content_);
}
