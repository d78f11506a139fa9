#pragma once

// What the SOAP reader promises of every tree it builds, checked against Qt's own stream reader;
// shared by the ONVIF answer and discovery targets.

#include "fuzz_support.h"
#include "onvif/soap_xml.h"

#include <QXmlStreamReader>

namespace fuzz {

inline void inDocumentOrder(const XmlElement& element, QList<const XmlElement*>& order)
{
    order.append(&element);
    for (const XmlElement& child : element.children)
        inDocumentOrder(child, order);
}

inline int depthOf(const XmlElement& element)
{
    int deepest = 0;
    for (const XmlElement& child : element.children)
        deepest = std::max(deepest, depthOf(child));
    return deepest + 1;
}

// Names, attributes and text held, namespace addresses left out: those are shared.
inline qsizetype textHeld(const XmlElement& element)
{
    qsizetype held = element.name.size() + element.text.size();
    for (const auto& [name, value] : element.attributes)
        held += name.size() + value.size();
    for (const XmlElement& child : element.children)
        held += textHeld(child);
    return held;
}

// The tree holds the document's elements in order, each in the namespace Qt's reader resolves
// for it, within the ceilings on depth, elements and text.
inline void checkTree(const QByteArray& document, const XmlElement& root)
{
    QList<const XmlElement*> order;
    inDocumentOrder(root, order);
    require(order.size() <= xmlElementCeiling, "no more elements than the ceiling");
    require(depthOf(root) <= 64, "no deeper than a SOAP message nests");
    require(textHeld(root) <= 2 * document.size(), "no more text held than the budget");

    QXmlStreamReader reader(document);
    qsizetype at = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        require(at < order.size(), "every element of the document is in the tree");
        const XmlElement& element = *order.at(at++);
        require(element.name == reader.name(), "elements keep their order and local names");
        if (element.namespaceUri != reader.namespaceUri())
            fail(QStringLiteral("<%1> is in \"%2\", Qt reads \"%3\"")
                     .arg(element.name, element.namespaceUri, reader.namespaceUri()));
        require(element.attributes.size() == reader.attributes().size(), "every attribute is kept");
    }
    require(!reader.hasError() && at == order.size(), "the tree holds the document, no more");
}

} // namespace fuzz
