#include "settings/certificate_offer.h"

#include "net/certificate_trust.h"
#include "widgets/type_scale.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* valueLabel(const QString& name)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAccessibleName(name);
    return label;
}

} // namespace

CertificateOffer::CertificateOffer(QWidget* parent)
    //: What a screen reader calls the fingerprint of a camera's HTTPS certificate, shown on the
    //: camera's page in the settings when no authority vouches for the certificate.
    : QWidget(parent), fingerprint_(valueLabel(tr("SHA-256 fingerprint"))),
      //: What a screen reader calls whom the camera's HTTPS certificate names.
      subject_(valueLabel(tr("Issued to"))),
      //: What a screen reader calls the dates between which the camera's certificate is valid.
      validity_(valueLabel(tr("Valid"))),
      //: Button on a camera's page in the settings: trusts the certificate shown above it.
      trust_(new QPushButton(tr("Trust This Certificate")))
{
    const QFont callout = scaledFont(TextStyle::callout, font());
    //: Note over an HTTPS camera's certificate on the camera's page in the settings.
    auto* note = new QLabel(tr("No authority vouches for the certificate this camera presented. "
                               "Trust it only if this fingerprint is the one of your camera."));
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);
    note->setFont(callout);
    note->setForegroundRole(QPalette::PlaceholderText);

    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(callout.pointSizeF());
    fingerprint_->setFont(fixed);
    subject_->setFont(callout);
    validity_->setFont(callout);

    auto* details = new QFormLayout;
    details->setContentsMargins(0, 0, 0, 0);
    details->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    details->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    details->setRowWrapPolicy(QFormLayout::DontWrapRows);
    const auto addRow = [&](const QString& title, QLabel* value) {
        auto* label = new QLabel(title);
        label->setFont(callout);
        label->setForegroundRole(QPalette::PlaceholderText);
        details->addRow(label, value);
    };
    //: Label of the certificate's fingerprint on a camera's page in the settings. The name of the
    //: hash; keep it.
    addRow(tr("SHA-256"), fingerprint_);
    //: Label of whom the camera's certificate names, on the camera's page in the settings.
    addRow(tr("Issued to"), subject_);
    //: Label of the dates between which the camera's certificate is valid.
    addRow(tr("Valid"), validity_);

    //: What a screen reader calls the button that trusts the camera's certificate.
    trust_->setAccessibleName(tr("Trust This Certificate"));
    trust_->setAutoDefault(false);
    connect(trust_, &QPushButton::clicked, this, [this] {
        const QString fingerprint = certificateFingerprint(certificate_);
        offer(QSslCertificate());
        Q_EMIT trusted(fingerprint);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(trust_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    layout->addWidget(note);
    layout->addLayout(details);
    layout->addLayout(buttons);
    hide();
}

void CertificateOffer::offer(const QSslCertificate& certificate)
{
    certificate_ = certificate;
    if (certificate.isNull()) {
        hide();
        return;
    }
    fingerprint_->setText(readableFingerprint(certificateFingerprint(certificate)));
    subject_->setText(subjectText(certificate));
    validity_->setText(validityText(certificate));
    show();
}

QString CertificateOffer::subjectText(const QSslCertificate& certificate)
{
    const QString name = certificate.subjectInfo(QSslCertificate::CommonName).join(u", ");
    const QString organisation = certificate.subjectInfo(QSslCertificate::Organization).join(u", ");
    if (name.isEmpty())
        return organisation.isEmpty() ? certificate.subjectDisplayName() : organisation;
    return organisation.isEmpty() ? name : name + QStringLiteral(" (") + organisation + u')';
}

QString CertificateOffer::validityText(const QSslCertificate& certificate)
{
    const QLocale locale;
    //: The dates between which a camera's certificate is valid, on the camera's page in the
    //: settings. %1, %2: dates as the user's locale writes them.
    return tr("From %1 until %2")
        .arg(
            locale.toString(certificate.effectiveDate().toLocalTime().date(), QLocale::ShortFormat),
            locale.toString(certificate.expiryDate().toLocalTime().date(), QLocale::ShortFormat));
}
