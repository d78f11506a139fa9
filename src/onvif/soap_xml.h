#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The few SOAP documents ONVIF cameras send, read into a small element tree. Anyone on the network
// can answer a probe, so reading is strict: Qt's stream reader, no document type declaration (SOAP
// forbids one, and the reader would expand entities it declares), a ceiling on size, depth and
// elements, and on the text held (names, attributes, character data and namespace addresses,
// never more than the document's own characters). Each namespace address is held once per
// declaration and shared by every element in it (a long address declared once must not be copied
// into thousands of elements). Names are matched by local name; the SOAP, WS-Addressing and ONVIF
// namespaces do not overlap in the names read here. A plain value; any thread.
struct XmlElement
{
    QString name; // local name
    QString namespaceUri;
    QList<std::pair<QString, QString>> attributes; // local name, value
    QString text;                                  // the element's own character data, trimmed
    QList<XmlElement> children;

    // The first child with this local name; none when there is none.
    const XmlElement* child(QStringView localName) const;
    // Follows a path of child names: child("Body")->child("GetProfilesResponse") …
    const XmlElement* path(std::initializer_list<QStringView> localNames) const;
    // Every element with this local name at any depth below this one, in document order.
    QList<const XmlElement*> descendants(QStringView localName) const;
    // The first element with this local name at any depth below this one.
    const XmlElement* descendant(QStringView localName) const;
    QString attribute(QStringView localName) const;
    // The text of child(localName); empty when there is none.
    QString childText(QStringView localName) const;
};

inline constexpr qsizetype soapAnswerCeiling = 1024 * 1024;    // one SOAP answer over HTTP
inline constexpr qsizetype discoveryAnswerCeiling = 64 * 1024; // one discovery datagram
// A camera's largest answers (GetProfiles of a recorder with many channels) hold a few thousand.
inline constexpr qsizetype xmlElementCeiling = 32 * 1024;

// The document element; none when the bytes are past `ceiling`, are not well-formed XML, declare
// a document type, nest deeper than a SOAP message ever does, or hold more than
// xmlElementCeiling elements.
std::optional<XmlElement> readXml(const QByteArray& bytes, qsizetype ceiling);

// A SOAP 1.2 fault's codes and reason, as far as they are given.
struct SoapFault
{
    QStringList codes; // the Value of Code, then of each Subcode, as written (with prefixes)
    QString reason;

    // ter:NotAuthorized among the subcodes, or a WS-Security failed authentication.
    bool refusesCredentials() const;
};

// The envelope's Body; none when the document is no SOAP envelope.
const XmlElement* soapBody(const XmlElement& envelope);
// The fault in a SOAP envelope; none when it holds none.
std::optional<SoapFault> soapFault(const XmlElement& envelope);
