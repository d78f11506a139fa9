#pragma once

#include "base/delay.h"
#include "sources/camera_source.h"
#include "stream/status.h"

#include <QWidget>

#include <memory>
#include <optional>

class CertificateOffer;
class KindIcon;
class QLabel;
class QLineEdit;
class StreamController;
class VideoContent;

// The first row of a camera's editor: a live preview of the camera as it is being edited, its
// name as an editable title, its kind and a status line.
//
// The preview runs its own controller at full picture size. It starts 0.6 s after the header is
// shown, and again 0.6 s after the last change of anything that decides the connection (kind,
// address, device, entity, interval, token); the name, mirroring and grid membership never
// restart it. Hiding the header (another page, the window closing) stops it. When the connection
// fails for a certificate nobody vouches for, the certificate is offered for trust under the
// header until the preview goes live or the camera is edited. GUI thread only.
class SourceHeader : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pause{600};

    // Takes ownership of `stream`.
    SourceHeader(StreamController* stream, DelayFactory delays, QWidget* parent = nullptr);
    ~SourceHeader() override;

    // The camera's values as edited and the token field's text.
    void setCamera(const CameraSource& camera, const QString& token);

    StreamController* stream() const { return stream_; }
    QLineEdit* nameField() const { return name_; }
    CertificateOffer* certificateOffer() const { return offer_; }
    QString statusText() const;
    // "Live · <width>×<height>" or "Live" while live, "Connecting…" while idle or connecting, the
    // controller's message when it failed.
    static QString statusText(const Status& status, std::optional<QSize> resolution);

Q_SIGNALS:
    void nameEdited(const QString& name);
    // The user trusts the certificate on offer: its lower-case hex SHA-256.
    void certificateTrusted(const QString& fingerprint);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The values whose change restarts the preview.
    struct Key
    {
        SourceKind kind;
        QString url;
        QString deviceID;
        std::optional<QString> entity;
        double interval;
        QString token;
        std::optional<QString> certificate;
        bool operator==(const Key&) const = default;
    };

    void scheduleRun();
    void refreshStatus();

    StreamController* stream_;
    QMetaObject::Connection playerSize_;
    DelayFactory delays_;
    std::unique_ptr<PendingDelay> run_;
    std::optional<CameraSource> camera_;
    QString token_;
    std::optional<Key> runKey_;
    bool showingCamera_ = false;

    QWidget* preview_;
    VideoContent* video_;
    QWidget* overlay_;
    QLineEdit* name_;
    KindIcon* kindIcon_;
    QLabel* kindTitle_;
    QWidget* dot_;
    QLabel* status_;
    CertificateOffer* offer_;
};
