#pragma once

#include <QComboBox>

// A pop-up menu that is only as wide as its current choice needs (not as its widest entry),
// drawn in the bar's flat look (BarLook); the open list is as wide as its entries. GUI thread
// only.
class CameraPicker : public QComboBox
{
    Q_OBJECT

public:
    explicit CameraPicker(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
