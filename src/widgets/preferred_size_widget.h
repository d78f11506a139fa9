#pragma once

#include <QSize>
#include <QWidget>

// A widget whose size hint is the size its host must give it (the popup's views): the host
// resizes it on preferredSizeChanged. GUI thread only.
class PreferredSizeWidget : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

Q_SIGNALS:
    // The size hint changed; not emitted when a refresh leaves it as it was.
    void preferredSizeChanged();

protected:
    // Lays the children out in the widget's current size.
    virtual void placeChildren() = 0;

    // Call when anything the size hint depends on has changed, and once at the end of the
    // constructor so that the first real change is measured against the first hint.
    void refreshSize();

    void resizeEvent(QResizeEvent* event) override;

private:
    QSize lastHint_;
};
