#include "widgets/content_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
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

void ContentWindow::centreOnScreen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
}

void ContentWindow::setContent(QWidget* content)
{
    delete content_;
    content_ = content;
    layout()->addWidget(content_);
}
