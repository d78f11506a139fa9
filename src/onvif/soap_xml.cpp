#include "onvif/soap_xml.h"

#include <QXmlStreamReader>

namespace {

// SOAP answers of cameras nest about ten deep; a hostile one nesting thousands deep gets nowhere.
constexpr int maxDepth = 64;

const QString xmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// The characters a document may still have held for it.
class TextBudget
{
public:
    explicit TextBudget(qsizetype characters) : left_(characters) {}
    bool take(qsizetype characters)
    {
        left_ -= characters;
        return left_ >= 0;
    }

private:
    qsizetype left_;
};

// The namespace declarations in scope, innermost last. Each declared address is one string that
// every element in its scope shares: an element's namespace costs a reference, not a copy.
class NamespaceScopes
{
public:
    bool open(const QXmlStreamNamespaceDeclarations& declared, TextBudget& held)
    {
        for (const QXmlStreamNamespaceDeclaration& declaration : declared) {
            if (!held.take(declaration.prefix().size() + declaration.namespaceUri().size()))
                return false;
            declarations_.append(
                {declaration.prefix().toString(), declaration.namespaceUri().toString()});
        }
        counts_.append(declared.size());
        return true;
    }

    void close()
    {
        if (!counts_.isEmpty())
            declarations_.resize(declarations_.size() - counts_.takeLast());
    }

    // The reader has checked that the prefix is declared; an element without a prefix and
    // without a default namespace has none.
    QString resolve(QStringView prefix) const
    {
        for (auto it = declarations_.crbegin(); it != declarations_.crend(); ++it) {
            if (it->first == prefix)
                return it->second;
        }
        return prefix == u"xml" ? xmlNamespace : QString();
    }

private:
    QList<std::pair<QString, QString>> declarations_; // prefix, address
    QList<qsizetype> counts_;                         // declarations made by each open element
};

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
    NamespaceScopes namespaces;
    // Every character held comes from at least one byte of the document; twice its bytes leaves
    // room for what the reader may do that this count does not foresee.
    TextBudget held(2 * bytes.size());
    QList<XmlElement> open;
    std::optional<XmlElement> root;
    qsizetype elements = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
            if (open.size() >= maxDepth || root || ++elements > xmlElementCeiling)
                return std::nullopt;
            if (!namespaces.open(reader.namespaceDeclarations(), held))
                return std::nullopt;
            XmlElement element;
            element.name = reader.name().toString();
            element.namespaceUri = namespaces.resolve(reader.prefix());
            if (!held.take(element.name.size()))
                return std::nullopt;
            // Const: a loop over the shared list itself would copy it for every element.
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                if (!held.take(attribute.name().size() + attribute.value().size()))
                    return std::nullopt;
                element.attributes.append(
                    {attribute.name().toString(), attribute.value().toString()});
            }
            open.append(std::move(element));
            break;
        }
        case QXmlStreamReader::Characters:
            if (!open.isEmpty()) {
                if (!held.take(reader.text().size()))
                    return std::nullopt;
                open.last().text += reader.text();
            }
            break;
        case QXmlStreamReader::EndElement: {
            namespaces.close();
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
