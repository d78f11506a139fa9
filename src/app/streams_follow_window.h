#pragma once

#include <QObject>

#include <chrono>

class QWidget;
class Viewer;

// Streams run exactly while a window shows the cameras: its show event gives the viewer the
// window's screen density and makes it visible, its hide event stops every stream unless another
// followed window (the popup, the full-screen window) still shows them. Both sync the
// viewer at once. The link lives as long as the window (its parent). GUI thread only.
class StreamsFollowWindow : public QObject
{
    Q_OBJECT

public:
    StreamsFollowWindow(Viewer& viewer, QWidget& window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr std::chrono::milliseconds releaseDelay{3000};

    Viewer& viewer_;
    QWidget& window_;
};
