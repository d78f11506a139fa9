/*
 * Gives checked menu entries a checkmark in a column before their symbol, by letting the base
 * style work on a changed copy of the entry. withCheckColumn() makes that copy both for measuring
 * and for drawing, so the room reserved matches the room used. The base style draws the entry
 * without mark or symbol, and drawControl() then paints both on top. Separators and all other
 * controls go to the base style unchanged.
 */
#include "app/check_column_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionMenuItem>

namespace {

// The styles' own check column starts a few pixels into the entry.
constexpr int columnInset = 4;
constexpr int gap = 4;

// The symbol column as the menu measured it, or the small icon size when it had none.
int symbolWidth(const QStyleOptionMenuItem& item, const QStyle& style, const QWidget* widget)
{
    return item.maxIconWidth > 0 ? item.maxIconWidth
                                 : style.pixelMetric(QStyle::PM_SmallIconSize, &item, widget);
}

// The entry as the base style should see it: no check state of its own, and room for the
// checkmark before the symbol.
QStyleOptionMenuItem withCheckColumn(const QStyleOptionMenuItem& item, const QStyle& style,
                                     const QWidget* widget)
{
    QStyleOptionMenuItem adjusted(item);
    // The check column is passed off as part of the symbol column, which moves the text along: a
    // symbol width of 20 becomes 16 + 4 + 20 = 40.
    adjusted.maxIconWidth = CheckColumnStyle::checkSide + gap + symbolWidth(item, style, widget);
    adjusted.checkType = QStyleOptionMenuItem::NotCheckable;
    adjusted.checked = false;
    // Otherwise the base style could reserve a check column of its own as well.
    adjusted.menuHasCheckableItems = false;
    return adjusted;
}

void drawCheckmark(QPainter& painter, const QRect& box, const QColor& colour)
{
    // The inset leaves room for the round ends of the 2 pixel pen. A box of 16 by 16 gives an area
    // of 11 by 9; the stroke starts 55% down its left side, turns at the bottom 38% across and
    // ends at the top right.
    const QRectF area = QRectF(box).adjusted(2.5, 3.5, -2.5, -3.5);
    QPainterPath mark;
    mark.moveTo(area.left(), area.top() + area.height() * 0.55);
    mark.lineTo(area.left() + area.width() * 0.38, area.bottom());
    mark.lineTo(area.right(), area.top());
    // The painter belongs to the caller, so its pen, brush and hints are put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(mark);
    painter.restore();
}

} // namespace

CheckColumnStyle::CheckColumnStyle(QStyle* base) : QProxyStyle(base) {}

QRect CheckColumnStyle::checkRect(const QRect& item, Qt::LayoutDirection direction)
{
    // QRect's centre rounds down for even heights, which the + 1 makes up for: an entry 24 high
    // from 0 has its centre at 11, so the box starts at 11 - 8 + 1 = 4 and leaves 4 pixels above
    // and below.
    const QRect box(item.left() + columnInset, item.center().y() - checkSide / 2 + 1, checkSide,
                    checkSide);
    return QStyle::visualRect(direction, item, box);
}

void CheckColumnStyle::drawControl(ControlElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const
{
    // The cast gives null for an option of another type, which the test below sends to the base
    // style.
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }

    QStyleOptionMenuItem plain = withCheckColumn(*item, *this, widget);
    plain.icon = QIcon(); // drawn here, after the checkmark
    // Must come first, as the base style paints the entry's background, which would cover the mark
    // and the symbol.
    QProxyStyle::drawControl(element, &plain, painter, widget);

    const bool enabled = item->state & State_Enabled;
    // A disabled entry never counts as selected, so it keeps the disabled text colour even under
    // the pointer.
    const bool selected = enabled && (item->state & State_Selected);
    const QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
    const QColor ink =
        item->palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);

    const QRect check = checkRect(item->rect, item->direction);
    if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked)
        drawCheckmark(*painter, check, ink);

    if (!item->icon.isNull()) {
        const int side = pixelMetric(PM_SmallIconSize, option, widget);
        // Laid out from left to right and then mirrored within the entry, as checkRect() does, so
        // mark and symbol change sides together. In an entry starting at 0 the column begins at 4
        // + 16 + 4 = 24.
        const QRect column(item->rect.left() + columnInset + checkSide + gap, item->rect.top(),
                           symbolWidth(*item, *this, widget), item->rect.height());
        const QRect symbol = QStyle::visualRect(
            item->direction, item->rect,
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(side, side), column));
        const QIcon::Mode mode =
            !enabled ? QIcon::Disabled : (selected ? QIcon::Active : QIcon::Normal);
        item->icon.paint(painter, symbol, Qt::AlignCenter, mode);
    }
}

QSize CheckColumnStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                         const QSize& size, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const QStyleOptionMenuItem adjusted = withCheckColumn(*item, *this, widget);
    QSize result = QProxyStyle::sizeFromContents(type, &adjusted, size, widget);
    // At least 20 pixels, so the mark's box of 16 keeps 2 above and 2 below even with a small
    // font.
    result.setHeight(std::max(result.height(), checkSide + 4));
    return result;
}
