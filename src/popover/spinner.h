#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A small light arc that turns while it is on screen, for a stream that is connecting. Its timer
// runs only while the widget is visible, so a hidden spinner costs nothing. GUI thread only.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    explicit Spinner(QWidget* parent = nullptr);

    bool isSpinning() const { return timer_.isActive(); }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};
