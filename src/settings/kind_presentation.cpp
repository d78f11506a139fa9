#include "settings/kind_presentation.h"

#include "widgets/symbols.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace KindPresentation {

QString title(SourceKind kind)
{
    switch (kind) {
    case SourceKind::device:
        return QCoreApplication::translate("Kinds", "Camera on this computer");
    case SourceKind::mjpeg:
        return QCoreApplication::translate("Kinds", "MJPEG stream (HTTP)");
    case SourceKind::snapshot:
        return QCoreApplication::translate("Kinds", "Snapshot (refreshing JPEG)");
    case SourceKind::player:
        return QCoreApplication::translate("Kinds", "HLS / video URL");
    case SourceKind::homeassistant:
        return QCoreApplication::translate("Kinds", "Home Assistant camera");
    case SourceKind::ffmpeg:
        return QCoreApplication::translate("Kinds", "RTSP / other (ffmpeg)");
    }
    return {};
}

QString symbol(SourceKind kind)
{
    switch (kind) {
    case SourceKind::device:
        return QStringLiteral("web.camera");
    case SourceKind::mjpeg:
        return QStringLiteral("video");
    case SourceKind::snapshot:
        return QStringLiteral("photo");
    case SourceKind::player:
        return QStringLiteral("play.rectangle");
    case SourceKind::homeassistant:
        return QStringLiteral("house");
    case SourceKind::ffmpeg:
        return QStringLiteral("antenna.radiowaves.left.and.right");
    }
    return {};
}

// The standard system colours of the light appearance.
QColor badgeColor(SourceKind kind)
{
    switch (kind) {
    case SourceKind::device:
        return QColor(0, 122, 255); // blue
    case SourceKind::mjpeg:
        return QColor(255, 149, 0); // orange
    case SourceKind::snapshot:
        return QColor(175, 82, 222); // purple
    case SourceKind::player:
        return QColor(255, 45, 85); // pink
    case SourceKind::homeassistant:
        return QColor(48, 176, 199); // teal
    case SourceKind::ffmpeg:
        return QColor(88, 86, 214); // indigo
    }
    return Qt::gray;
}

QPixmap badge(const QString& symbol, const QColor& colour, qreal size, qreal radius, qreal ratio)
{
    const int pixels = std::max(1, int(std::ceil(size * ratio)));
    QPixmap pixmap(pixels, pixels);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A gentle top-to-bottom fall, as the system's colour gradients have.
    QLinearGradient gradient(0, 0, 0, size);
    gradient.setColorAt(0, colour.lighter(112));
    gradient.setColorAt(1, colour.darker(108));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    painter.fillPath(shape, gradient);

    const qreal glyph = size * 0.5;
    const QRectF box((size - glyph) / 2, (size - glyph) / 2, glyph, glyph);
    Symbols::bundledIcon(symbol, Qt::white).paint(&painter, box.toAlignedRect());
    return pixmap;
}

QPixmap badge(SourceKind kind, qreal size, qreal ratio)
{
    return badge(KindPresentation::symbol(kind), badgeColor(kind), size, size * 0.24, ratio);
}

} // namespace KindPresentation

KindIcon::KindIcon(SourceKind kind, int size, QWidget* parent)
    : QWidget(parent), kind_(kind), size_(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KindIcon::setKind(SourceKind kind)
{
    if (kind == kind_)
        return;
    kind_ = kind;
    update();
}

void KindIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, KindPresentation::badge(kind_, size_, devicePixelRatioF()));
}
