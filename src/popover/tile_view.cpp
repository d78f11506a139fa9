#include "popover/tile_view.h"

#include "browser/browser.h"
#include "popover/status_overlay.h"
#include "popover/video_content.h"
#include "stream/stream_controller.h"
#include "widgets/status_color.h"
#include "widgets/type_scale.h"

#include <QContextMenuEvent>
#include <QMenu>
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
        if (!stream)
            return;
        connect(stream, &StreamController::statusChanged, this, qOverload<>(&QWidget::update));
        connect(stream, &StreamController::staleChanged, this, qOverload<>(&QWidget::update));
    }

    // Bottom-left in the tile, as wide as the name needs but never past the tile's right inset.
    void place()
    {
        const QFontMetrics metrics(font_);
        const int height = std::max(dot, metrics.height()) + 2 * marginY;
        const int chrome = 2 * marginX + dot + gap;
        // With a font 14 pixels high the capsule is 14 + 2 * 3 = 20 high, and its fixed parts take
        // 2 * 7 + 6 + 5 = 25 of the width. A tile 200 wide allows 200 - 12 = 188, so 163 for the
        // name; a very narrow one still gets 25, with no room for text.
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
        // The pointer turns null when the controller is destroyed, and the dot then falls back to
        // the idle colour.
        painter.setBrush(stream_ ? statusColor(stream_->status(), stream_->stale())
                                 : statusColor(Status::idle()));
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

// A ring over the whole tile while it has the keyboard focus; the picture would cover one drawn
// by the tile itself.
class FocusRing : public QWidget
{
public:
    explicit FocusRing(QWidget* tile) : QWidget(tile)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the rectangle's edge, so moving it in by half of the 3-pixel width
        // keeps the whole stroke inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
};

} // namespace

TileView::TileView(const CameraSource& source, StreamController* stream, Browser& browser,
                   OpenCallback onOpen, QWidget* parent)
    : QAbstractButton(parent), source_(source), stream_(stream), browser_(browser),
      onOpen_(std::move(onOpen)), video_(new VideoContent(stream, this)),
      overlay_(new StatusOverlay(stream, true, this)),
      label_(new TileLabel(source.name, stream, this)), focusRing_(new FocusRing(this))
{
    // Qt skips clearing the background, which works only as long as the children cover the tile,
    // since paintEvent draws nothing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A mouse click does not give the tile focus, so clicking does not bring up the ring.
    setFocusPolicy(Qt::TabFocus);
    video_->setFill(true);
    video_->setMirror(source.mirror);
    setToolTip(helpText(source.name));
    setAccessibleName(source.name);
    setAccessibleDescription(helpText(source.name));
    connect(this, &QAbstractButton::clicked, this, &TileView::open);
}

TileView::~TileView() = default;

QString TileView::helpText(const QString& name)
{
    //: Tool tip of a tile of the popup's multi-camera view, also what a screen reader says of it.
    //: %1: the camera's name.
    return tr("%1: click to enlarge, right-click to open in the browser").arg(name);
}

void TileView::setPictureMemory(const PictureMemory* memory)
{
    video_->setPictureMemory(memory);
    overlay_->setPictureMemory(memory);
}

std::unique_ptr<QMenu> TileView::makeContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    const QUuid id = source_.id;
    const OpenCallback onOpen = onOpen_;
    //: Context menu of a tile of the popup's multi-camera view: shows that camera alone.
    menu->addAction(tr("Enlarge"), menu.get(), [onOpen, id] {
        if (onOpen)
            onOpen(id);
    });
    if (Browser::canOpen(source_)) {
        //: Context menu of a tile of the popup's multi-camera view: opens the camera's stream in
        //: the web browser.
        menu->addAction(tr("Open in Browser"), menu.get(),
                        [&browser = browser_, source = source_] { browser.open(source); });
    }
    return menu;
}

void TileView::open()
{
    if (!onOpen_)
        return;
    // Enlarging replaces the grid: nothing of this tile may be touched afterwards.
    const OpenCallback onOpen = onOpen_;
    // The callback takes the id by reference, so it must not refer into a tile that may be deleted
    // during the call.
    const QUuid id = source_.id;
    onOpen(id);
}

void TileView::paintEvent(QPaintEvent*)
{
    // The picture, the overlay and the label cover the whole tile.
}

void TileView::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    focusRing_->show();
    focusRing_->raise();
}

void TileView::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    focusRing_->hide();
}

void TileView::contextMenuEvent(QContextMenuEvent* event)
{
    // From here Qt owns the menu: popup() returns at once, and the menu is deleted when it closes,
    // or with the tile if that goes first.
    QMenu* menu = makeContextMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TileView::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    placeChildren();
}

void TileView::placeChildren()
{
    video_->setGeometry(rect());
    overlay_->setGeometry(rect());
    // label_ is a plain widget pointer because TileLabel is local to this file; the cast holds as
    // the constructor puts nothing else there.
    static_cast<TileLabel*>(label_)->place();
    focusRing_->setGeometry(rect());
}
