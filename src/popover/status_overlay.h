#pragma once

#include "stream/stream_controller.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

class PictureMemory;
class QPainter;
class QPushButton;
class Spinner;

// The stream's state over its picture: nothing while idle or live, a spinner while connecting
// (with "Reconnecting…" under it when a stream that was live on show reconnects over the
// camera's remembered picture), and on failure the "video.slash" symbol, the message and a "Try
// Again" button that restarts the camera. The compact form (grid tiles) uses smaller type, tighter
// spacing and at most three lines of message, the last one elided; the full form never cuts the
// message short. Has no background: the picture or the black behind it shows through, and a soft
// shadow under the symbol and the text keeps them legible over it. GUI thread only.
class StatusOverlay : public QWidget
{
    Q_OBJECT

public:
    StatusOverlay(StreamController* stream, bool compact, QWidget* parent = nullptr);
    ~StatusOverlay() override;

    bool compact() const { return compact_; }

    // Where the remembered pictures come from; none by default. Must outlive this widget or be
    // reset first.
    void setPictureMemory(const PictureMemory* memory);
    // The line under the spinner; empty when there is none.
    QString notice() const { return notice_; }

    // The failure message as laid out at the current width, one entry per line; empty unless
    // the stream failed.
    QStringList messageLines() const { return lines_; }
    QPushButton* retryButton() const { return retry_; }
    Spinner* spinner() const { return spinner_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Block
    {
        QRect symbol;
        QRect text;
        QRect button;
    };

    void refresh();
    void sourceChanged();
    void relayout();
    // Whatever is drawn in text and symbols: the failure block or the notice.
    void paintInk(QPainter& painter, const QColor& colour) const;
    void paintBlock(QPainter& painter, const QColor& colour) const;
    QRect noticeRect() const;
    Block blockGeometry() const;
    int margin() const;
    int spacing() const;

    QPointer<StreamController> stream_;
    QPointer<const PictureMemory> memory_;
    bool compact_;
    // Whether the stream has been live for the camera it shows since this overlay last showed.
    bool wasLive_ = false;
    QUuid camera_;
    QString notice_;
    QFont symbolFont_;
    QFont messageFont_;
    QString message_;
    QStringList lines_;
    QImage shadow_;
    Spinner* spinner_;
    QPushButton* retry_;
};

// `text` broken into lines no wider than `width` in `font`, at word boundaries where possible.
// With a `maxLines` above 0, a text that needs more lines ends in an elided last line.
QStringList wrapText(const QString& text, const QFont& font, int width, int maxLines);
