/*
 * Draws the flat controls of the bottom bar: symbol buttons, and menu labels with a chevron. Both
 * button classes take their colour strength from the same ink function and their focus ring from
 * the same painter, and the menu label's size and painting use the same widths, so a label given
 * its hinted size is shown uncut. The styled painting of the Qt base classes is replaced
 * completely; they still supply the press, focus and menu behaviour.
 */
#include "popover/bar_controls.h"

#include "widgets/symbols.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

constexpr int chevronWidth = 7;
constexpr int chevronGap = 5;
constexpr qreal restingStrength = 0.8;
constexpr qreal downStrength = 0.55;

} // namespace

namespace BarLook {

// A text 40.2 pixels wide counts as 41, so the label is 41 + 5 + 7 = 53 wide. paintMenuLabel takes
// the same 12 off again, so the two have to change together.
QSize menuLabelSize(const QFont& font, const QString& text)
{
    // Rounded up: elision compares with the exact advance.
    const int advance = int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
    return {advance + chevronGap + chevronWidth, QFontMetrics(font).height()};
}

// The order matters: a disabled control ignores the pointer, and a pressed one is normally under
// the mouse too, so pressing is tested before hovering. What remains is full strength under the
// pointer and 0.8 at rest.
QColor ink(const QWidget& widget, bool down)
{
    QColor colour = widget.palette().color(QPalette::ButtonText);
    if (!widget.isEnabled())
        colour = widget.palette().color(QPalette::Disabled, QPalette::ButtonText);
    else if (down)
        colour.setAlphaF(downStrength);
    else if (!widget.underMouse())
        colour.setAlphaF(restingStrength);
    return colour;
}

void paintMenuLabel(QPainter& painter, const QWidget& widget, const QString& text, bool down)
{
    const QRect rect = widget.rect();
    const QColor colour = ink(widget, down);
    const QFontMetricsF metrics(widget.font());
    // Kept at 0 or more, for a widget narrower than the chevron and its gap.
    const int textWidth = std::max(0, rect.width() - chevronGap - chevronWidth);
    painter.setPen(colour);
    painter.setFont(widget.font());
    painter.drawText(QRect(rect.left(), rect.top(), textWidth, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideRight, textWidth));

    // The chevron follows the text, not the widget's right edge. In a widget 100 wide the text may
    // take 88: a text of 40.2 puts the chevron at 41 + 5 = 46, while an elided one puts it at 93,
    // so that it ends at 100.
    const int textEnd =
        rect.left() + std::min(textWidth, int(std::ceil(metrics.horizontalAdvance(text))));
    const qreal left = textEnd + chevronGap;
    const qreal middle = rect.center().y() + 0.5;
    QPainterPath chevron;
    chevron.moveTo(left + 0.5, middle - 1.5);
    chevron.lineTo(left + chevronWidth / 2.0, middle + 2);
    chevron.lineTo(left + chevronWidth - 0.5, middle - 1.5);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
    paintFocusRing(painter, widget);
}

void paintFocusRing(QPainter& painter, const QWidget& widget)
{
    if (!widget.hasFocus())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = widget.palette().color(QPalette::Highlight);
    painter.setPen(QPen(ring, 1.5));
    painter.setBrush(Qt::NoBrush);
    // The inset is half the pen's width, which keeps the whole stroke inside the widget instead of
    // clipping its outer half.
    painter.drawRoundedRect(QRectF(widget.rect()).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
}

} // namespace BarLook

SymbolButton::SymbolButton(QWidget* parent) : QAbstractButton(parent)
{
    // Clicks don't take the focus, so the ring appears for keyboard users only.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover); // repainted as the pointer comes and goes
}

void SymbolButton::setSymbol(const QString& name)
{
    // Kept because the icon is made for one text colour; changeEvent needs the name to make it
    // again when the palette changes.
    symbol_ = name;
    // The bundled drawings share one size and weight; theme icons would not, side by side.
    setIcon(Symbols::bundledIcon(name, palette().color(QPalette::ButtonText)));
    update();
}

QSize SymbolButton::sizeHint() const
{
    return {BarLook::symbolSide, BarLook::symbolSide};
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only the strength is taken from the ink, as the icon already carries the text colour.
    painter.setOpacity(BarLook::ink(*this, isDown()).alphaF());
    const QRect symbol(QPoint(0, 0), QSize(BarLook::symbolSide, BarLook::symbolSide));
    icon().paint(&painter,
                 QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, symbol.size(), rect()));
    // Back to full strength, so that the focus ring doesn't fade with the symbol.
    painter.setOpacity(1);
    BarLook::paintFocusRing(painter, *this);
}

void SymbolButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // Dark and light desktop themes: the symbol follows the text colour.
    if (event->type() == QEvent::PaletteChange && !symbol_.isEmpty())
        setSymbol(symbol_);
}

PullDownButton::PullDownButton(QWidget* parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover); // repainted as the pointer comes and goes
}

QSize PullDownButton::sizeHint() const
{
    return BarLook::menuLabelSize(font(), text());
}

// Same as the preferred size, so layouts don't squeeze the label into an ellipsis.
QSize PullDownButton::minimumSizeHint() const
{
    return sizeHint();
}

void PullDownButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    BarLook::paintMenuLabel(painter, *this, text(), isDown());
}
