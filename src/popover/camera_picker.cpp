/*
 * Shows the camera choice as a flat label with a chevron while keeping the combo box's own
 * selection and list.
 */
#include "popover/camera_picker.h"

#include "popover/bar_controls.h"

#include <QAbstractItemView>
#include <QPainter>

CameraPicker::CameraPicker(QWidget* parent) : QComboBox(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    // sizeHint depends on the current text, so each new choice needs a fresh layout.
    connect(this, &QComboBox::currentIndexChanged, this, &QWidget::updateGeometry);
}

QSize CameraPicker::sizeHint() const
{
    return BarLook::menuLabelSize(font(), currentText());
}

QSize CameraPicker::minimumSizeHint() const
{
    // A long name may be cut short rather than push the bar's buttons out.
    return BarLook::menuLabelSize(font(), QStringLiteral("xxxx"));
}

void CameraPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    BarLook::paintMenuLabel(painter, *this, currentText(), false);
}

void CameraPicker::showPopup()
{
    // The closed picker may be narrower than its entries; the list is widened to fit the longest.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth());
    QComboBox::showPopup();
}
