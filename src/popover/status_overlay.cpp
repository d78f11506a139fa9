#include "popover/status_overlay.h"

#include "popover/spinner.h"
#include "stream/stream_controller.h"
#include "viewer/picture_memory.h"
#include "widgets/soft_shadow.h"
#include "widgets/symbols.h"
#include "widgets/type_scale.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>

#include <algorithm>

namespace {

// White at 85 %: the whole failure block.
const QColor ink(255, 255, 255, 217);
const QString symbolName = QStringLiteral("video.slash");
constexpr int compactLines = 3;
constexpr int shadowRadius = 3;
const QColor shadowColour(0, 0, 0, 210);
const QChar noBreakSpace(0x00A0);

// "Retrying in 4 s…": the number and its unit stay on one line.
QString keepRetryDelayTogether(QString message)
{
    return message.replace(QStringLiteral(" s\u2026"), noBreakSpace + QStringLiteral("s\u2026"));
}

} // namespace

QStringList wrapText(const QString& text, const QFont& font, int width, int maxLines)
{
    if (text.isEmpty())
        return {};
    QString flat = text;
    flat.replace(u'\n', u' ');
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);

    const QFontMetrics metrics(font);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            const QString rest = flat.mid(line.textStart()).trimmed();
            lines.append(metrics.elidedText(rest, Qt::ElideRight, std::max(1, width)));
            break;
        }
        lines.append(flat.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

StatusOverlay::StatusOverlay(StreamController* stream, bool compact, QWidget* parent)
    : QWidget(parent), stream_(stream), compact_(compact),
      symbolFont_(scaledFont(compact ? TextStyle::body : TextStyle::title2)),
      messageFont_(scaledFont(compact ? TextStyle::caption2 : TextStyle::callout)),
      //: Small button under the failure text over a camera's picture in the popup: connects again
      //: at once.
      spinner_(new Spinner(this)), retry_(new QPushButton(tr("Try Again"), this))
{
    // A small button in the dark look, on a dark translucent face so it reads on any picture.
    retry_->setFont(scaledFont(TextStyle::caption));
    retry_->setCursor(Qt::ArrowCursor);
    retry_->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgba(255, 255, 255, 217); background: rgba(64, 64, 64, 170);"
        " border: 1px solid rgba(255, 255, 255, 90); border-radius: 4px; padding: 2px 10px; }"
        "QPushButton:hover { background: rgba(84, 84, 84, 190); }"
        "QPushButton:pressed { background: rgba(110, 110, 110, 200); }"
        "QPushButton:focus { border: 1px solid palette(highlight); }"));
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (!stream_)
            return;
        // start() stops first, which clears the stream's source: pass a copy.
        const std::optional<CameraSource> source = stream_->source();
        stream_->start(source);
    });
    spinner_->hide();
    retry_->hide();

    if (stream) {
        connect(stream, &StreamController::statusChanged, this, &StatusOverlay::refresh);
        connect(stream, &StreamController::sourceChanged, this, &StatusOverlay::sourceChanged);
    }
    sourceChanged();
}

void StatusOverlay::setPictureMemory(const PictureMemory* memory)
{
    if (memory_)
        disconnect(memory_, nullptr, this, nullptr);
    memory_ = memory;
    if (memory)
        connect(memory, &PictureMemory::forgotten, this, &StatusOverlay::refresh);
    refresh();
}

StatusOverlay::~StatusOverlay() = default;

int StatusOverlay::margin() const
{
    return compact_ ? 10 : 20;
}

int StatusOverlay::spacing() const
{
    return compact_ ? 4 : 8;
}

void StatusOverlay::sourceChanged()
{
    // A retry restarts the same camera, which clears the source on the way: only another camera
    // starts the story afresh.
    if (stream_ && stream_->source() && stream_->source()->id != camera_) {
        camera_ = stream_->source()->id;
        wasLive_ = false;
    }
    refresh();
}

void StatusOverlay::refresh()
{
    const Status status = stream_ ? stream_->status() : Status::idle();
    const bool connecting = status.kind == Status::Kind::connecting;
    // Counted only on screen: a stream stopped after the popup closed is still live for a moment.
    wasLive_ = wasLive_ || (status.kind == Status::Kind::live && isVisible());
    spinner_->setVisible(connecting);
    retry_->setVisible(status.isFailed());
    message_ = status.isFailed() ? status.message : QString();
    const bool remembered = memory_ && stream_ && !memory_->picture(stream_->source()).isNull();
    //: Shown over the last picture of a camera in the popup while Varno connects to it again.
    notice_ = connecting && wasLive_ && remembered ? tr("Reconnecting\u2026") : QString();
    relayout();
}

void StatusOverlay::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Opening the popup again connects anew; it does not reconnect.
    wasLive_ = false;
}

StatusOverlay::Block StatusOverlay::blockGeometry() const
{
    const int width = std::max(1, this->width() - 2 * margin());
    const int symbolSide = QFontMetrics(symbolFont_).height();
    const int textHeight = int(lines_.size()) * QFontMetrics(messageFont_).lineSpacing();
    const QSize button = retry_->sizeHint();
    const int height = symbolSide + spacing() + textHeight + spacing() + button.height();

    // Centred; a block taller than the overlay overflows both edges alike and is clipped.
    int y = (this->height() - height) / 2;
    Block block;
    block.symbol = QRect((this->width() - symbolSide) / 2, y, symbolSide, symbolSide);
    y += symbolSide + spacing();
    block.text = QRect(margin(), y, width, textHeight);
    y += textHeight + spacing();
    block.button = QRect(QPoint((this->width() - button.width()) / 2, y), button);
    return block;
}

void StatusOverlay::relayout()
{
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    lines_ = message_.isEmpty() ? QStringList()
                                : wrapText(keepRetryDelayTogether(message_), messageFont_,
                                           width() - 2 * margin(), compact_ ? compactLines : 0);
    for (QString& line : lines_)
        line.replace(noBreakSpace, u' ');
    shadow_ = QImage();
    if (retry_->isVisibleTo(this))
        retry_->setGeometry(blockGeometry().button);
    update();
}

void StatusOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

QRect StatusOverlay::noticeRect() const
{
    const int lineSpacing = QFontMetrics(messageFont_).lineSpacing();
    const int top = spinner_->geometry().bottom() + 1 + spacing();
    return QRect(margin(), top, std::max(1, width() - 2 * margin()), lineSpacing);
}

void StatusOverlay::paintInk(QPainter& painter, const QColor& colour) const
{
    if (!message_.isEmpty() || retry_->isVisibleTo(this)) {
        paintBlock(painter, colour);
        return;
    }
    const QRect line = noticeRect();
    painter.setFont(messageFont_);
    painter.setPen(colour);
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop,
                     QFontMetrics(messageFont_).elidedText(notice_, Qt::ElideRight, line.width()));
}

void StatusOverlay::paintBlock(QPainter& painter, const QColor& colour) const
{
    const Block block = blockGeometry();
    Symbols::bundledIcon(symbolName, colour).paint(&painter, block.symbol);

    painter.setFont(messageFont_);
    painter.setPen(colour);
    const int lineSpacing = QFontMetrics(messageFont_).lineSpacing();
    QRect line(block.text.left(), block.text.top(), block.text.width(), lineSpacing);
    for (const QString& text : std::as_const(lines_)) {
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, text);
        line.translate(0, lineSpacing);
    }
}

void StatusOverlay::paintEvent(QPaintEvent*)
{
    if (message_.isEmpty() && !retry_->isVisibleTo(this) && notice_.isEmpty())
        return;
    QPainter painter(this);
    // The shadow changes only with the text or the size, not with the picture under it.
    if (shadow_.isNull() && !size().isEmpty()) {
        QImage shape(size(), QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter shapePainter(&shape);
        paintInk(shapePainter, Qt::black);
        shapePainter.end();
        shadow_ = softShadow(shape, shadowRadius, shadowColour);
    }
    painter.drawImage(-shadowRadius, -shadowRadius + 1, shadow_);
    paintInk(painter, ink);
}
