#pragma once

#include "stream/stream_controller.h"

#include <QPointer>
#include <QWidget>

// A 7 × 7 circle in the status colour of a stream (the connecting colour while a live picture is
// stale). GUI thread only.
class StatusDot : public QWidget
{
    Q_OBJECT

public:
    explicit StatusDot(StreamController* stream, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<StreamController> stream_;
};
