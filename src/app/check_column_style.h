#pragma once

#include <QProxyStyle>

// Menus whose entries carry a symbol: a check column of its own goes before the symbol, and a
// checked entry shows a checkmark there in the entry's text colour. Qt's styles draw a checked
// entry that has an icon as a faint sunken frame around the icon, which hardly reads as checked;
// this draws the same mark in every style, on dark and light menus alike. GUI thread only.
class CheckColumnStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Draws through `base` (taken over), or through the application's style when null.
    explicit CheckColumnStyle(QStyle* base = nullptr);

    // The check column's width; the symbol and the text follow it.
    static constexpr int checkSide = 16;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;

    // Where an entry's checkmark goes within the entry's rectangle `item`.
    static QRect checkRect(const QRect& item, Qt::LayoutDirection direction);
};
