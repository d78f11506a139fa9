/*
 * Resolves a symbol name to an icon, either from the desktop theme or from a bundled SVG. The name
 * table drives both: its keys are the known symbols and its values the theme names to try. Bundled
 * drawings go through an icon engine that renders the SVG at the requested pixel size, recolours
 * it and keeps the result in Qt's global pixmap cache.
 */
#include "widgets/symbols.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

// The resources live in a static library: nothing would pull them in without this reference.
static void initResources()
{
    // The macro declares a function by its global name and so cannot be used inside a namespace,
    // which is why this helper stands outside the unnamed one.
    Q_INIT_RESOURCE(resources);
}

namespace {

// Symbol name → freedesktop icon name; empty where the naming has no match.
const QHash<QString, QString>& themeNames()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("web.camera"), QStringLiteral("camera-web")},
        {QStringLiteral("video"), QStringLiteral("camera-video")},
        {QStringLiteral("photo"), QStringLiteral("image-x-generic")},
        {QStringLiteral("play.rectangle"), QStringLiteral("video-x-generic")},
        {QStringLiteral("house"), QStringLiteral("go-home")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("network-wireless")},
        {QStringLiteral("square.grid.2x2"), QString()},
        {QStringLiteral("rectangle"), QString()},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("safari"), QStringLiteral("internet-web-browser")},
        {QStringLiteral("video.slash"), QString()},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("minus"), QStringLiteral("list-remove")},
        {QStringLiteral("gearshape.fill"), QString()},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
    };
    return table;
}

QString resourcePath(const QString& name)
{
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

// Draws a black-on-transparent SVG in one colour at any size and pixel ratio.
class TintedSvgEngine : public QIconEngine
{
public:
    TintedSvgEngine(QString path, QColor colour) : path_(std::move(path)), colour_(colour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The device's ratio decides how many pixels are rendered: a 16 × 16 rectangle at ratio
        // 1.5 gets a 24 × 24 drawing, so it stays sharp instead of being scaled up.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // Rounds up and keeps at least one pixel each way, so that an empty size still gives a
        // valid image to paint on.
        const QSize pixels(std::max(1, int(std::ceil(size.width() * scale))),
                           std::max(1, int(std::ceil(size.height() * scale))));
        QColor colour = colour_;
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.35f);
        // The key holds everything that changes the pixels: drawing, colour with its alpha, and
        // size. The disabled look needs no part of its own because its alpha differs. The pixel
        // ratio is left out, so 16 points at ratio 2 and 32 points at ratio 1 share one entry.
        const QString key = QStringLiteral("varno-symbol:%1:%2:%3x%4")
                                .arg(path_, colour.name(QColor::HexArgb))
                                .arg(pixels.width())
                                .arg(pixels.height());
        QPixmap cached;
        if (!QPixmapCache::find(key, &cached)) {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            QSvgRenderer renderer(path_);
            // Square drawings stay square in a rectangle, centred.
            const int side = std::min(pixels.width(), pixels.height());
            // In 24 × 16 pixels the side is 16 and the drawing starts 4 pixels from the left.
            renderer.render(&painter, QRectF((pixels.width() - side) / 2.0,
                                             (pixels.height() - side) / 2.0, side, side));
            // Replaces the drawing's own colour everywhere but keeps its alpha, so smooth edges
            // survive the tint.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), colour);
            painter.end();
            cached = QPixmap::fromImage(std::move(image));
            QPixmapCache::insert(key, cached);
        }
        // Set after the cache lookup, on this copy only; the pixmap detaches, so the cached entry
        // keeps its own ratio for other callers.
        cached.setDevicePixelRatio(scale);
        return cached;
    }

    QIconEngine* clone() const override { return new TintedSvgEngine(path_, colour_); }
    QString key() const override { return QStringLiteral("VarnoTintedSvg"); }

private:
    QString path_;
    QColor colour_;
};

} // namespace

namespace Symbols {

QStringList names()
{
    return themeNames().keys();
}

QIcon bundledIcon(const QString& name, const QColor& colour)
{
    // The static initialiser registers the resources once, on the first call, before any engine
    // opens a path in them.
    static const bool resourcesReady = (initResources(), true);
    Q_UNUSED(resourcesReady);
    if (!themeNames().contains(name))
        return {};
    return QIcon(new TintedSvgEngine(resourcePath(name), colour));
}

QIcon icon(const QString& name, const QColor& colour)
{
    // Both an unknown name and a symbol without a theme counterpart give an empty string here;
    // bundledIcon() then tells them apart by looking for the key.
    const QString themeName = themeNames().value(name);
    if (!themeName.isEmpty() && QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return bundledIcon(name, colour);
}

} // namespace Symbols
