#pragma once

#include <QSslCertificate>
#include <QWidget>

class QLabel;
class QPushButton;

// Under a camera's preview when its connection failed because nobody vouches for the certificate
// it presented: that certificate's SHA-256 fingerprint, subject and validity, and "Trust This
// Certificate", which hands the fingerprint on. Hidden until a certificate is offered. GUI thread
// only.
class CertificateOffer : public QWidget
{
    Q_OBJECT

public:
    explicit CertificateOffer(QWidget* parent = nullptr);

    // Shows `certificate`; a null one hides the offer.
    void offer(const QSslCertificate& certificate);
    QSslCertificate certificate() const { return certificate_; }

    QLabel* fingerprintLabel() const { return fingerprint_; }
    QLabel* subjectLabel() const { return subject_; }
    QLabel* validityLabel() const { return validity_; }
    QPushButton* trustButton() const { return trust_; }

    // "Issued to" text: the subject's common name, with its organisation when it has one.
    static QString subjectText(const QSslCertificate& certificate);
    // "From <date> until <date>", in the user's short date format.
    static QString validityText(const QSslCertificate& certificate);

Q_SIGNALS:
    // The user trusts the certificate: its lower-case hex SHA-256.
    void trusted(const QString& fingerprint);

private:
    QSslCertificate certificate_;
    QLabel* fingerprint_;
    QLabel* subject_;
    QLabel* validity_;
    QPushButton* trust_;
};
