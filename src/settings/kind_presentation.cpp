#include "settings/kind_presentation.h"

#include "widgets/symbols.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace {

// Addresses are not translated: they go in as arguments.
using KindPresentation::Row;
constexpr std::array<Row, sourceKindCount> presentationTable{{
    {.kind = SourceKind::device,
     //: Type of camera, in the settings' + menu, the Type menu and under a camera's name: a webcam
     //: or other camera plugged into this computer.
     .title = QT_TRANSLATE_NOOP("Kinds", "Camera on this computer"),
     .symbol = "web.camera",
     .badgeColor = qRgb(0, 122, 255), // blue
     .connectionHelp =
         [] {
             //: Help under the connection fields of a local camera's page in the settings.
             //: "Default" is the first entry of the Camera menu above; quote it as translated
             //: there.
             return QCoreApplication::translate(
                 "SourceEditor",
                 "Built-in or USB camera. A phone used as a webcam shows up here too. "
                 "\"Default\" uses the camera the system picks.");
         },
     .addressPlaceholder = "http://…",
     //: Placeholder of the Token field on a camera's page in the settings: a token may be given, it
     //: need not.
     .tokenPlaceholder = QT_TRANSLATE_NOOP("SourceEditor", "Optional")},
    {.kind = SourceKind::mjpeg,
     //: Type of camera, in the settings' + menu, the Type menu and under a camera's name. MJPEG and
     //: HTTP are the formats' names; keep them.
     .title = QT_TRANSLATE_NOOP("Kinds", "MJPEG stream (HTTP)"),
     .symbol = "video",
     .badgeColor = qRgb(255, 149, 0), // orange
     .connectionHelp =
         [] {
             //: Help under the connection fields of an MJPEG camera's page in the settings. Before
             //: the colons: names of programs; keep them. %1 to %3: example addresses. The quoted
             //: type is the one of the Type menu (context Kinds); quote it as translated there.
             return QCoreApplication::translate(
                        "SourceEditor",
                        "Fluidd / Mainsail (crowsnest): %1\ngo2rtc: %2\nAndroid IP Webcam: %3\n"
                        "For Home Assistant cameras, the \"Home Assistant camera\" type is "
                        "smoother.")
                 .arg(QStringLiteral("http://printer.local/webcam/?action=stream"),
                      QStringLiteral("http://server.local:1984/api/stream.mjpeg?src=camera"),
                      QStringLiteral("http://phone.local:8080/video"));
         },
     .addressPlaceholder = "http://…",
     .tokenPlaceholder = QT_TRANSLATE_NOOP("SourceEditor", "Optional")},
    {.kind = SourceKind::snapshot,
     //: Type of camera, in the settings' + menu, the Type menu and under a camera's name: a single
     //: picture fetched again and again.
     .title = QT_TRANSLATE_NOOP("Kinds", "Snapshot (refreshing JPEG)"),
     .symbol = "photo",
     .badgeColor = qRgb(175, 82, 222), // purple
     .connectionHelp =
         [] {
             //: Help under the connection fields of a snapshot camera's page in the settings.
             //: Before the colons: names of programs; keep them. %1, %2: example addresses.
             return QCoreApplication::translate(
                        "SourceEditor", "Fluidd / Mainsail: %1\nHome Assistant: %2 (needs a token)")
                 .arg(QStringLiteral("http://printer.local/webcam/?action=snapshot"),
                      QStringLiteral(
                          "http://homeassistant.local:8123/api/camera_proxy/camera.living_room"));
         },
     .addressPlaceholder = "http://…",
     .tokenPlaceholder = QT_TRANSLATE_NOOP("SourceEditor", "Optional"),
     .showsInterval = true},
    {.kind = SourceKind::player,
     //: Type of camera, in the settings' + menu, the Type menu and under a camera's name: a video
     //: stream played like a film. HLS is the format's name; keep it.
     .title = QT_TRANSLATE_NOOP("Kinds", "HLS / video URL"),
     .symbol = "play.rectangle",
     .badgeColor = qRgb(255, 45, 85), // pink
     .connectionHelp =
         [] {
             //: Help under the connection fields of a video stream camera's page in the settings.
             //: go2rtc is a program's name. %1: an example address.
             return QCoreApplication::translate("SourceEditor",
                                                "An HLS (.m3u8) or MP4 address, e.g. go2rtc: %1")
                 .arg(QStringLiteral("http://server.local:1984/api/stream.m3u8?src=camera"));
         },
     .addressPlaceholder = "http://…",
     .tokenPlaceholder = QT_TRANSLATE_NOOP("SourceEditor", "Optional")},
    {.kind = SourceKind::homeassistant,
     //: Type of camera, in the settings' + menu, the Type menu and under a camera's name. Home
     //: Assistant is a product's name; keep it.
     .title = QT_TRANSLATE_NOOP("Kinds", "Home Assistant camera"),
     .symbol = "house",
     .badgeColor = qRgb(48, 176, 199), // teal
     .connectionHelp =
         [] {
             //: Help under the connection fields of a Home Assistant camera's page in the
             //: settings. %1: an example address. HA: Home Assistant. The path to the token
             //: names Home Assistant's own menus, as its German user interface calls them.
             return QCoreApplication::translate(
                        "SourceEditor",
                        "Address: %1. Token: your HA profile › Security › Long-lived access "
                        "tokens. The picture comes from HA's live (HLS) stream and falls back to "
                        "MJPEG. Any camera in HA works, Xiaomi included.")
                 .arg(QStringLiteral("http://homeassistant.local:8123"));
         },
     .addressPlaceholder = "http://homeassistant.local:8123",
     //: Placeholder of the Token field on a Home Assistant camera's page in the settings. Home
     //: Assistant's own name of the token, as its German profile page shows it.
     .tokenPlaceholder = QT_TRANSLATE_NOOP("SourceEditor", "Long-lived access token"),
     .picksEntity = true},
    {.kind = SourceKind::ffmpeg,
     //: Type of camera, in the settings' + menu, the Type menu and under a camera's name: any
     //: address the ffmpeg program opens. RTSP and ffmpeg are names; keep them.
     .title = QT_TRANSLATE_NOOP("Kinds", "RTSP / other (ffmpeg)"),
     .symbol = "antenna.radiowaves.left.and.right",
     .badgeColor = qRgb(88, 86, 214), // indigo
     .connectionHelp =
         [] {
             //: Help under the connection fields of an RTSP camera's page in the settings. %1: an
             //: example address.
             return QCoreApplication::translate("SourceEditor",
                                                "Addresses like %1. Decoded with ffmpeg, at 15 "
                                                "fps and at most 1280 px wide.")
                 .arg(QStringLiteral("rtsp://user:password@192.168.1.20:554/stream1"));
         },
     .addressPlaceholder = "rtsp://…",
     .tokenPlaceholder = QT_TRANSLATE_NOOP("SourceEditor", "Optional"),
     .needsFFmpeg = true},
}};
static_assert(hasOneRowPerKind(presentationTable));

} // namespace

namespace KindPresentation {

const Row& row(SourceKind kind)
{
    return presentationTable[std::size_t(kind)];
}

QString title(SourceKind kind)
{
    return QCoreApplication::translate("Kinds", row(kind).title);
}

QString symbol(SourceKind kind)
{
    return QString::fromLatin1(row(kind).symbol);
}

// The standard system colours of the light appearance.
QColor badgeColor(SourceKind kind)
{
    return QColor::fromRgb(row(kind).badgeColor);
}

QString helpText(SourceKind kind)
{
    const QString own = row(kind).connectionHelp();
    if (!traits(kind).takesGridAddress)
        return own;
    //: Last line of the help under the connection fields of a camera's page in the settings, for
    //: the types that take a grid address. "Grid address" and "Address" are the fields' labels
    //: above; use the same words.
    const QString grid = QCoreApplication::translate(
        "SourceEditor",
        "Grid address: a smaller stream of the same camera (a sub-stream), if it has one. The grid "
        "shows it; the large view keeps the Address.");
    return own + u'\n' + grid;
}

QString addressPlaceholder(SourceKind kind)
{
    return QString::fromUtf8(row(kind).addressPlaceholder);
}

QString tokenPlaceholder(SourceKind kind)
{
    return QCoreApplication::translate("SourceEditor", row(kind).tokenPlaceholder);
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
