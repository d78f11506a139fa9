#pragma once

#include <QStyledItemDelegate>

// Draws the sidebar's rows: the "Cameras" heading; a camera as its kind's badge, its name over
// its subtitle and, for members of the multi-camera view, the grid symbol; the General row with
// its grey gear badge. GUI thread only.
class SidebarRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int badgeSize = 22;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where a member's grid symbol sits in a row of `rect`.
    static QRect gridSymbolRect(const QRect& rect);
};
