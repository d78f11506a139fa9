#pragma once

#include <QAbstractButton>
#include <QToolButton>

// The bottom bar's controls share one flat look, so that the bar reads the same in both modes:
// buttons are a symbol with no frame, and the two menus (the camera picker and the grid menu) are
// their label followed by a small chevron. Hover and press only change the ink's strength; a
// keyboard focus shows a ring. GUI thread only.
namespace BarLook {

// Side of a button's symbol, and so of the button.
inline constexpr int symbolSide = 16;

// Size of a menu's label and chevron in `font`.
QSize menuLabelSize(const QFont& font, const QString& text);

// Paints a menu's label and chevron in `rect` (as large as menuLabelSize or larger, text elided).
void paintMenuLabel(QPainter& painter, const QWidget& widget, const QString& text, bool down);

// The ink colour of the bar's controls in `widget`'s palette, at the state's strength.
QColor ink(const QWidget& widget, bool down);

// A focus ring around `widget`'s whole rectangle, when it has the keyboard focus.
void paintFocusRing(QPainter& painter, const QWidget& widget);

} // namespace BarLook

// A borderless button showing one of the interface's symbols (Symbols), in the text colour of
// the palette it sits on.
class SymbolButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SymbolButton(QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    void setSymbol(const QString& name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString symbol_;
};

// A pull-down menu button drawn as its label and a chevron, like the camera picker next to it.
class PullDownButton : public QToolButton
{
    Q_OBJECT

public:
    explicit PullDownButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
