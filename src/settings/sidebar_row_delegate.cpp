#include "settings/sidebar_row_delegate.h"

#include "settings/kind_presentation.h"
#include "settings/sidebar_model.h"
#include "widgets/symbols.h"
#include "widgets/type_scale.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int sidePadding = 8;
constexpr int rowPadding = 2;
constexpr int spacing = 9;
constexpr int lineSpacing = 1;
// Section two has no heading; a gap sets it apart from the cameras.
constexpr int sectionGap = 10;
constexpr int gridSymbolSize = 12;

SidebarModel::RowType rowType(const QModelIndex& index)
{
    return SidebarModel::RowType(index.data(SidebarModel::rowTypeRole).toInt());
}

QColor secondary(const QPalette& palette, bool selected)
{
    QColor colour = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    colour.setAlphaF(selected ? 0.8f : 0.6f);
    return colour;
}

} // namespace

QRect SidebarRowDelegate::gridSymbolRect(const QRect& rect)
{
    return QRect(rect.right() - sidePadding - gridSymbolSize,
                 rect.center().y() - gridSymbolSize / 2, gridSymbolSize, gridSymbolSize);
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const QFontMetrics body(option.font);
    const QFontMetrics caption(scaledFont(TextStyle::caption, option.font));
    switch (rowType(index)) {
    case SidebarModel::RowType::heading:
        return {0, QFontMetrics(scaledFont(TextStyle::caption, option.font)).height() + 10};
    case SidebarModel::RowType::general:
        return {0, sectionGap + std::max(badgeSize, body.height()) + 2 * rowPadding + 6};
    case SidebarModel::RowType::camera:
        break;
    }
    const int text = body.height() + lineSpacing + caption.height();
    return {0, std::max(badgeSize, text) + 2 * rowPadding + 6};
}

void SidebarRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const SidebarModel::RowType type = rowType(index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette& palette = opt.palette;
    QRect rect = opt.rect;

    painter->save();
    if (type == SidebarModel::RowType::heading) {
        QFont font = scaledFont(TextStyle::caption, opt.font);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(secondary(palette, false));
        painter->drawText(rect.adjusted(sidePadding, 0, -sidePadding, -2),
                          Qt::AlignLeft | Qt::AlignBottom, opt.text);
        painter->restore();
        return;
    }
    if (type == SidebarModel::RowType::general)
        rect.setTop(rect.top() + sectionGap);

    // The selection background only, without the style's own text and icon.
    QStyleOptionViewItem background = opt;
    background.rect = rect;
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QRect badge(rect.left() + sidePadding, rect.center().y() - badgeSize / 2 + 1, badgeSize,
                      badgeSize);
    if (type == SidebarModel::RowType::general) {
        painter->drawPixmap(badge.topLeft(),
                            KindPresentation::badge(QStringLiteral("gearshape.fill"),
                                                    QColor(142, 142, 147), badgeSize, 5.3, ratio));
    } else {
        const auto kind = SourceKind(index.data(SidebarModel::kindRole).toInt());
        painter->drawPixmap(badge.topLeft(), KindPresentation::badge(kind, badgeSize, ratio));
    }

    int right = rect.right() - sidePadding;
    const bool inGrid =
        type == SidebarModel::RowType::camera && index.data(SidebarModel::inGridRole).toBool();
    if (inGrid) {
        const QRect symbol = gridSymbolRect(rect);
        QColor tertiary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        tertiary.setAlphaF(selected ? 0.6f : 0.35f);
        Symbols::bundledIcon(QStringLiteral("square.grid.2x2"), tertiary).paint(painter, symbol);
        right = symbol.left() - 4;
    }

    const int textLeft = badge.right() + 1 + spacing;
    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QFontMetrics body(opt.font);
    if (type == SidebarModel::RowType::general) {
        painter->setFont(opt.font);
        painter->setPen(primary);
        painter->drawText(QRect(textLeft, rect.top(), right - textLeft, rect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          body.elidedText(opt.text, Qt::ElideRight, right - textLeft));
        painter->restore();
        return;
    }

    const QFont captionFont = scaledFont(TextStyle::caption, opt.font);
    const QFontMetrics caption(captionFont);
    const int textHeight = body.height() + lineSpacing + caption.height();
    const int top = rect.center().y() - textHeight / 2 + 1;
    const int width = std::max(0, right - textLeft);
    painter->setFont(opt.font);
    painter->setPen(primary);
    painter->drawText(QRect(textLeft, top, width, body.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      body.elidedText(opt.text, Qt::ElideRight, width));
    painter->setFont(captionFont);
    painter->setPen(secondary(palette, selected));
    const QString sub = index.data(SidebarModel::subtitleRole).toString();
    painter->drawText(QRect(textLeft, top + body.height() + lineSpacing, width, caption.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      caption.elidedText(sub, Qt::ElideRight, width));
    painter->restore();
}

bool SidebarRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.data(SidebarModel::inGridRole).toBool() &&
        gridSymbolRect(option.rect).contains(event->pos())) {
        //: Tool tip of the grid symbol on a camera's row in the settings' list.
        QToolTip::showText(event->globalPos(), tr("In the multi-camera view"), view);
        return true;
    }
    QToolTip::hideText();
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
