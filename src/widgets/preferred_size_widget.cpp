#include "widgets/preferred_size_widget.h"

void PreferredSizeWidget::refreshSize()
{
    updateGeometry();
    // The host may keep the old size (the hint did not change), yet the children must move.
    placeChildren();
    const QSize hint = sizeHint();
    if (hint == lastHint_)
        return;
    lastHint_ = hint;
    Q_EMIT preferredSizeChanged();
}

void PreferredSizeWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}
