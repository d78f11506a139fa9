#include "settings/source_header.h"

#include "popover/spinner.h"
#include "popover/video_content.h"
#include "settings/certificate_offer.h"
#include "settings/kind_presentation.h"
#include "stream/stream_controller.h"
#include "stream/video_surface.h"
#include "widgets/status_color.h"
#include "widgets/symbols.h"
#include "widgets/type_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr QSize previewSize{208, 117};
constexpr qreal previewRadius = 9;
const QColor orange(255, 149, 0);

// Over the picture: the failure symbol and the frame's border; the spinner is a child.
class PreviewOverlay : public QWidget
{
public:
    PreviewOverlay(StreamController* stream, QWidget* parent)
        : QWidget(parent), stream_(stream), spinner_(new Spinner(this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(stream, &StreamController::statusChanged, this, &PreviewOverlay::refresh);
        refresh();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (stream_->status().isFailed()) {
            const int side = QFontMetrics(scaledFont(TextStyle::title3, font())).height();
            QColor white(Qt::white);
            white.setAlphaF(0.6f);
            Symbols::bundledIcon(QStringLiteral("video.slash"), white)
                .paint(&painter, QRect((width() - side) / 2, (height() - side) / 2, side, side));
        }
        // The window's corners around the rounded frame, then its 1-point border inside it.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()), previewRadius, previewRadius);
        painter.fillPath(outside.subtracted(frame), palette().color(QPalette::Base));
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), previewRadius - 0.5,
                                previewRadius - 0.5);
    }

private:
    void refresh()
    {
        spinner_->setVisible(stream_->status().kind == Status::Kind::connecting);
        update();
    }

    StreamController* stream_;
    Spinner* spinner_;
};

class Dot : public QWidget
{
public:
    using QWidget::QWidget;
    void setColour(const QColor& colour)
    {
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawEllipse(QRectF(0, 0, 7, 7));
    }

private:
    QColor colour_;
};

} // namespace

SourceHeader::SourceHeader(StreamController* stream, DelayFactory delays, QWidget* parent)
    : QWidget(parent), stream_(stream), delays_(std::move(delays)), preview_(new QWidget),
      video_(new VideoContent(stream, preview_)), overlay_(new PreviewOverlay(stream, preview_)),
      name_(new QLineEdit), kindIcon_(new KindIcon(CameraSource().kind, 16)),
      kindTitle_(new QLabel), dot_(new Dot), status_(new QLabel), offer_(new CertificateOffer)
{
    stream_->setParent(this);
    preview_->setFixedSize(previewSize);
    video_->setGeometry(QRect(QPoint(), previewSize));
    video_->setFill(true);
    overlay_->setGeometry(QRect(QPoint(), previewSize));
    //: What a screen reader calls the small live picture at the top of a camera's page in the
    //: settings.
    preview_->setAccessibleName(tr("Preview"));

    QFont nameFont = scaledFont(TextStyle::title2, font());
    nameFont.setWeight(QFont::DemiBold);
    name_->setFont(nameFont);
    name_->setFrame(false);
    //: Placeholder of the name field at the top of a camera's page in the settings.
    name_->setPlaceholderText(tr("Camera name"));
    //: What a screen reader calls the name field at the top of a camera's page in the settings.
    name_->setAccessibleName(tr("Camera name"));
    name_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name_->setAutoFillBackground(false);
    // Any change of the text is the user's (keys, paste, an accessibility tool) except our own.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& name) {
        if (!showingCamera_)
            Q_EMIT nameEdited(name);
    });

    const QFont callout = scaledFont(TextStyle::callout, font());
    kindTitle_->setFont(callout);
    kindTitle_->setForegroundRole(QPalette::PlaceholderText);
    auto* kindLine = new QHBoxLayout;
    kindLine->setSpacing(6);
    kindLine->addWidget(kindIcon_);
    kindLine->addWidget(kindTitle_);
    kindLine->addStretch();

    dot_->setFixedSize(7, 7);
    status_->setFont(callout);
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    status_->setMaximumHeight(QFontMetrics(callout).lineSpacing() * 3 + 2);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(6);
    // The dot sits on the first line of text, its bottom a point below the baseline.
    auto* dotColumn = new QVBoxLayout;
    dotColumn->setContentsMargins(0, QFontMetrics(callout).ascent() - 6, 0, 0);
    dotColumn->addWidget(dot_);
    dotColumn->addStretch();
    statusLine->addLayout(dotColumn);
    statusLine->addWidget(status_, 1);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addStretch();
    texts->addWidget(name_);
    texts->addLayout(kindLine);
    texts->addLayout(statusLine);
    texts->addStretch();

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(preview_, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    layout->addLayout(row);
    layout->addWidget(offer_);
    connect(offer_, &CertificateOffer::trusted, this, &SourceHeader::certificateTrusted);

    connect(stream_, &StreamController::statusChanged, this, &SourceHeader::refreshStatus);
    connect(stream_, &StreamController::frameChanged, this, &SourceHeader::refreshStatus);
    // Played streams draw their own pictures: their size comes from the player.
    connect(stream_, &StreamController::playerReadyChanged, this, &SourceHeader::refreshStatus);
    connect(stream_, &StreamController::playerChanged, this, [this] {
        disconnect(playerSize_);
        if (VideoSurface* player = stream_->player())
            playerSize_ = connect(player, &VideoSurface::presentationSizeChanged, this,
                                  &SourceHeader::refreshStatus);
        refreshStatus();
    });
    refreshStatus();
}

SourceHeader::~SourceHeader()
{
    run_.reset();
    stream_->stop();
}

void SourceHeader::setCamera(const CameraSource& camera, const QString& token)
{
    camera_ = camera;
    token_ = token;
    if (name_->text() != camera.name) {
        showingCamera_ = true;
        name_->setText(camera.name);
        showingCamera_ = false;
    }
    kindIcon_->setKind(camera.kind);
    kindTitle_->setText(KindPresentation::title(camera.kind));
    video_->setMirror(camera.mirror);
    if (isVisible() && runKey_ != Key{camera.kind, camera.url, camera.deviceID, camera.entity,
                                      camera.interval, token, camera.certificateSHA256})
        scheduleRun();
}

void SourceHeader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleRun();
}

void SourceHeader::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    run_.reset();
    runKey_.reset();
    stream_->stop();
}

void SourceHeader::scheduleRun()
{
    if (!camera_)
        return;
    runKey_ = Key{camera_->kind,     camera_->url, camera_->deviceID,         camera_->entity,
                  camera_->interval, token_,       camera_->certificateSHA256};
    // An offer made for what the camera was before an edit says nothing about what it is now.
    offer_->offer(QSslCertificate());
    // Replacing the wait cancels the one before: typing restarts the pause at every keystroke.
    run_ = delays_(pause, [this] { stream_->start(camera_, false); });
}

void SourceHeader::refreshStatus()
{
    const Status status = stream_->status();
    std::optional<QSize> resolution;
    if (!stream_->frame().isNull())
        resolution = stream_->frame().size();
    else if (stream_->playerReady() && stream_->player() &&
             !stream_->player()->presentationSize().isEmpty())
        resolution = stream_->player()->presentationSize();
    status_->setText(statusText(status, resolution));
    // Which way a played stream reaches Varno, for those who wonder why one camera lags another.
    QString way;
    if (status.kind == Status::Kind::live && stream_->playerReady())
    {
        //: Tool tip of the status line under a Home Assistant camera's preview in the settings:
        //: its live picture arrives over WebRTC.
        const QString webRtc = tr("Playing over WebRTC");
        //: Tool tip of the status line under a camera's preview in the settings: its live
        //: picture arrives as an HLS stream.
        const QString hls = tr("Playing over HLS");
        way = stream_->playsOverWebRtc() ? webRtc : stream_->hlsURL() ? hls : QString();
    }
    status_->setToolTip(way);
    // Kept while the stream tries again, so the offer does not flicker with every retry, and
    // through failures that say nothing about the certificate (a Home Assistant camera without an
    // entity yet, whose server list offered it).
    if (status.kind == Status::Kind::live || !status.certificate.isNull())
        offer_->offer(status.certificate);

    QColor dot = orange;
    if (status.kind == Status::Kind::live || status.isFailed())
        dot = statusColor(status);
    static_cast<Dot*>(dot_)->setColour(dot);

    // A selectable label draws in the Text role.
    QPalette palette = status_->palette();
    const QColor text =
        status.isFailed() ? statusColor(status) : this->palette().color(QPalette::PlaceholderText);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    status_->setPalette(palette);
}

QString SourceHeader::statusText() const
{
    return status_->text();
}

QString SourceHeader::statusText(const Status& status, std::optional<QSize> resolution)
{
    switch (status.kind) {
    case Status::Kind::idle:
    case Status::Kind::connecting:
        //: Status line beside the preview at the top of a camera's page in the settings.
        return tr("Connecting…");
    case Status::Kind::live:
        if (resolution)
            //: Status line beside the preview at the top of a camera's page in the settings. %1×%2:
            //: the picture's width and height in pixels.
            return tr("Live · %1×%2").arg(resolution->width()).arg(resolution->height());
        //: Status line beside the preview at the top of a camera's page in the settings: pictures
        //: arrive.
        return tr("Live");
    case Status::Kind::failed:
        return status.message;
    }
    return {};
}
