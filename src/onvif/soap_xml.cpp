#include "onvif/soap_xml.h"

#include <QXmlStreamReader>

namespace {

// SOAP answers of cameras nest about ten deep; a hostile one nesting thousands deep gets nowhere.
constexpr int maxDepth = 64;

void collect(const XmlElement& element, QStringView localName, QList<const XmlElement*>& found)
{
    for (const XmlElement& child : element.children) {
        if (child.name == localName)
            found.append(&child);
        collect(child, localName, found);
    }
}

} // namespace

const XmlElement* XmlElement::child(QStringView localName) const
{
    for (const XmlElement& element : children) {
        if (element.name == localName)
            return &element;
    }
    return nullptr;
}

const XmlElement* XmlElement::path(std::initializer_list<QStringView> localNames) const
{
    const XmlElement* at = this;
    for (QStringView name : localNames) {
        at = at->child(name);
        if (!at)
            return nullptr;
    }
    return at;
}

QList<const XmlElement*> XmlElement::descendants(QStringView localName) const
{
    QList<const XmlElement*> found;
    collect(*this, localName, found);
    return found;
}

const XmlElement* XmlElement::descendant(QStringView localName) const
{
    for (const XmlElement& element : children) {
        if (element.name == localName)
            return &element;
        if (const XmlElement* below = element.descendant(localName))
            return below;
    }
    return nullptr;
}

QString XmlElement::attribute(QStringView localName) const
{
    for (const auto& [name, value] : attributes) {
        if (name == localName)
            return value;
    }
    return {};
}

QString XmlElement::childText(QStringView localName) const
{
    const XmlElement* element = child(localName);
    return element ? element->text : QString();
}

std::optional<XmlElement> readXml(const QByteArray& bytes, qsizetype ceiling)
{
    if (bytes.size() > ceiling)
        return std::nullopt;
    QXmlStreamReader reader(bytes);
    QList<XmlElement> open;
    std::optional<XmlElement> root;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
            if (open.size() >= maxDepth || root)
                return std::nullopt;
            XmlElement element;
            element.name = reader.name().toString();
            element.namespaceUri = reader.namespaceUri().toString();
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                element.attributes.append(
                    {attribute.name().toString(), attribute.value().toString()});
            open.append(std::move(element));
            break;
        }
        case QXmlStreamReader::Characters:
            if (!open.isEmpty())
                open.last().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            XmlElement element = open.takeLast();
            element.text = element.text.trimmed();
            if (open.isEmpty())
                root = std::move(element);
            else
                open.last().children.append(std::move(element));
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError() || !root)
        return std::nullopt;
    return root;
}

bool SoapFault::refusesCredentials() const
{
    for (const QString& code : codes) {
        const QString local = code.mid(code.lastIndexOf(u':') + 1);
        if (local == u"NotAuthorized" || local == u"FailedAuthentication")
            return true;
    }
    return false;
}

const XmlElement* soapBody(const XmlElement& envelope)
{
    if (envelope.name != u"Envelope")
        return nullptr;
    return envelope.child(u"Body");
}

std::optional<SoapFault> soapFault(const XmlElement& envelope)
{
    const XmlElement* body = soapBody(envelope);
    const XmlElement* fault = body ? body->child(u"Fault") : nullptr;
    if (!fault)
        return std::nullopt;
    SoapFault result;
    // SOAP 1.2: Code/Value, Code/Subcode/Value, …; SOAP 1.1 cameras write faultcode.
    for (const XmlElement* code = fault->child(u"Code"); code; code = code->child(u"Subcode")) {
        if (const XmlElement* value = code->child(u"Value"))
            result.codes.append(value->text);
    }
    if (const XmlElement* old = fault->child(u"faultcode"))
        result.codes.append(old->text);
    if (const XmlElement* reason = fault->child(u"Reason"))
        result.reason = reason->childText(u"Text");
    else
        result.reason = fault->childText(u"faultstring");
    return result;
}
