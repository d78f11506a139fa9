#include "popover/tile_view.h"

#include "browser/browser.h"
#include "popover/status_overlay.h"
#include "popover/video_content.h"
#include "stream/stream_controller.h"
#include "widgets/status_color.h"
#include "widgets/type_scale.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The camera's name after a status dot, on a dark capsule in the tile's bottom-left corner.
class TileLabel : public QWidget
{
public:
    static constexpr int inset = 6; // from the tile's bottom and left edges
    static constexpr int dot = 6;
    static constexpr int gap = 5;
    static constexpr int marginX = 7;
    static constexpr int marginY = 3;

    TileLabel(QString name, StreamController* stream, QWidget* tile)
        : QWidget(tile), name_(std::move(name)), stream_(stream),
          font_(scaledFont(TextStyle::caption))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (stream)
            connect(stream, &StreamController::statusChanged, this, qOverload<>(&QWidget::update));
    }

    // Bottom-left in the tile, as wide as the name needs but never past the tile's right inset.
    void place()
    {
        const QFontMetrics metrics(font_);
        const int height = std::max(dot, metrics.height()) + 2 * marginY;
        const int chrome = 2 * marginX + dot + gap;
        const int maxWidth = std::max(chrome, parentWidget()->width() - 2 * inset);
        // Rounded up: elision compares with the exact advance.
        const int text = int(std::ceil(QFontMetricsF(font_).horizontalAdvance(name_)));
        const int width = std::min(maxWidth, chrome + text);
        setGeometry(inset, parentWidget()->height() - inset - height, width, height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        QPainterPath capsule;
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.fillPath(capsule, QColor(0, 0, 0, 140));

        painter.setPen(Qt::NoPen);
        painter.setBrush(statusColor(stream_ ? stream_->status() : Status::idle()));
        painter.drawEllipse(QRectF(marginX, (height() - dot) / 2.0, dot, dot));

        const int textLeft = marginX + dot + gap;
        const QRect text(textLeft, 0, std::max(0, width() - textLeft - marginX), height());
        painter.setFont(font_);
        painter.setPen(Qt::white);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font_).elidedText(name_, Qt::ElideRight, text.width()));
    }

private:
    QString name_;
    QPointer<StreamController> stream_;
    QFont font_;
};

} // namespace

TileView::TileView(const CameraSource& source, StreamController* stream, Browser& browser,
                   OpenCallback onOpen, QWidget* parent)
    : QWidget(parent), source_(source), stream_(stream), browser_(browser),
      onOpen_(std::move(onOpen)), video_(new VideoContent(stream, this)),
      overlay_(new StatusOverlay(stream, true, this)),
      label_(new TileLabel(source.name, stream, this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    video_->setFill(true);
    video_->setMirror(source.mirror);
    setToolTip(helpText(source.name));
}

TileView::~TileView() = default;

QString TileView::helpText(const QString& name)
{
    return tr("%1: click to enlarge, right-click to open in the browser").arg(name);
}

std::unique_ptr<QMenu> TileView::makeContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    const QUuid id = source_.id;
    const OpenCallback onOpen = onOpen_;
    menu->addAction(tr("Enlarge"), menu.get(), [onOpen, id] {
        if (onOpen)
            onOpen(id);
    });
    if (Browser::canOpen(source_)) {
        menu->addAction(tr("Open in Browser"), menu.get(),
                        [&browser = browser_, source = source_, stream = stream_] {
                            browser.open(source, stream.data());
                        });
    }
    return menu;
}

void TileView::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->setAccepted(pressed_);
}

void TileView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (!click || !onOpen_)
        return;
    // Enlarging replaces the grid: nothing of this tile may be touched afterwards.
    const OpenCallback onOpen = onOpen_;
    const QUuid id = source_.id;
    onOpen(id);
}

void TileView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TileView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void TileView::placeChildren()
{
    video_->setGeometry(rect());
    overlay_->setGeometry(rect());
    static_cast<TileLabel*>(label_)->place();
}
