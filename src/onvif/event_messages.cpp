#include "onvif/event_messages.h"

#include <QDateTime>
#include <QUuid>
#include <QXmlStreamWriter>

namespace {

using namespace SoapNamespace;

const QString concreteSet =
    QStringLiteral("http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet");

const QStringList motionTopics{QStringLiteral("RuleEngine/CellMotionDetector/Motion"),
                               QStringLiteral("VideoSource/MotionAlarm")};

// The body's namespaces are declared on the Body, whose start tag is still open.
void declareEventNamespaces(QXmlStreamWriter& writer)
{
    writer.writeNamespace(events, QStringLiteral("tev"));
    writer.writeNamespace(notification, QStringLiteral("wsnt"));
}

// An element as it was read (its attributes without their namespaces, which the reader does not
// keep). A reference parameter goes back marked as one, in the addressing namespace.
void writeElement(QXmlStreamWriter& writer, const XmlElement& element,
                  bool referenceParameter = false)
{
    if (element.namespaceUri.isEmpty())
        writer.writeStartElement(element.name);
    else
        writer.writeStartElement(element.namespaceUri, element.name);
    if (referenceParameter)
        writer.writeAttribute(SoapNamespace::addressing, QStringLiteral("IsReferenceParameter"),
                              QStringLiteral("true"));
    for (const auto& [name, value] : element.attributes) {
        if (!referenceParameter || name != u"IsReferenceParameter")
            writer.writeAttribute(name, value);
    }
    if (!element.text.isEmpty())
        writer.writeCharacters(element.text);
    for (const XmlElement& child : element.children)
        writeElement(writer, child);
    writer.writeEndElement();
}

// "tns1:RuleEngine/CellMotionDetector/Motion" → "RuleEngine/CellMotionDetector/Motion": cameras
// pick their own prefixes, and some write one on every step.
QString withoutPrefixes(const QString& topic)
{
    QStringList steps = topic.trimmed().split(u'/', Qt::SkipEmptyParts);
    for (QString& step : steps)
        step = step.mid(step.lastIndexOf(u':') + 1);
    return steps.join(u'/');
}

std::optional<QDateTime> dateTime(const XmlElement* element)
{
    if (!element)
        return std::nullopt;
    QDateTime time = QDateTime::fromString(element->text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    // Without an offset both times are in the camera's clock all the same.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time;
}

std::optional<bool> booleanOf(const QString& value)
{
    if (value.compare(u"true", Qt::CaseInsensitive) == 0 || value == u"1")
        return true;
    if (value.compare(u"false", Qt::CaseInsensitive) == 0 || value == u"0")
        return false;
    return std::nullopt;
}

QList<const XmlElement*> simpleItems(const XmlElement* parent)
{
    QList<const XmlElement*> items;
    if (parent) {
        for (const XmlElement& child : parent->children) {
            if (child.name == u"SimpleItem")
                items.append(&child);
        }
    }
    return items;
}

} // namespace

namespace OnvifMessages {

QString durationText(std::chrono::milliseconds duration)
{
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(duration).count();
    return QStringLiteral("PT%1S").arg(std::max<qint64>(1, seconds));
}

BodyWriter createPullPointSubscription(std::chrono::milliseconds terminationTime)
{
    return [terminationTime](QXmlStreamWriter& writer) {
        declareEventNamespaces(writer);
        writer.writeStartElement(events, QStringLiteral("CreatePullPointSubscription"));
        writer.writeStartElement(events, QStringLiteral("Filter"));
        writer.writeStartElement(notification, QStringLiteral("TopicExpression"));
        // The expression's prefix must be declared where the camera reads it.
        writer.writeNamespace(topics, QStringLiteral("tns1"));
        writer.writeAttribute(QStringLiteral("Dialect"), concreteSet);
        writer.writeCharacters(motionTopicExpression);
        writer.writeEndElement();
        writer.writeEndElement(); // Filter
        writer.writeTextElement(events, QStringLiteral("InitialTerminationTime"),
                                durationText(terminationTime));
        writer.writeEndElement();
    };
}

BodyWriter pullMessages(std::chrono::milliseconds timeout, int messageLimit)
{
    return [timeout, messageLimit](QXmlStreamWriter& writer) {
        declareEventNamespaces(writer);
        writer.writeStartElement(events, QStringLiteral("PullMessages"));
        writer.writeTextElement(events, QStringLiteral("Timeout"), durationText(timeout));
        writer.writeTextElement(events, QStringLiteral("MessageLimit"),
                                QString::number(messageLimit));
        writer.writeEndElement();
    };
}

BodyWriter renew(std::chrono::milliseconds terminationTime)
{
    return [terminationTime](QXmlStreamWriter& writer) {
        declareEventNamespaces(writer);
        writer.writeStartElement(notification, QStringLiteral("Renew"));
        writer.writeTextElement(notification, QStringLiteral("TerminationTime"),
                                durationText(terminationTime));
        writer.writeEndElement();
    };
}

BodyWriter unsubscribe()
{
    return [](QXmlStreamWriter& writer) {
        declareEventNamespaces(writer);
        writer.writeEmptyElement(notification, QStringLiteral("Unsubscribe"));
    };
}

HeaderWriter addressing(const QString& action, const QString& to,
                        const QList<XmlElement>& referenceParameters)
{
    return [action, to, referenceParameters](QXmlStreamWriter& writer) {
        writer.writeNamespace(SoapNamespace::addressing, QStringLiteral("wsa"));
        writer.writeTextElement(SoapNamespace::addressing, QStringLiteral("Action"), action);
        writer.writeTextElement(SoapNamespace::addressing, QStringLiteral("MessageID"),
                                QUuid::createUuid()
                                    .toString(QUuid::WithoutBraces)
                                    .prepend(QStringLiteral("urn:uuid:")));
        writer.writeTextElement(SoapNamespace::addressing, QStringLiteral("To"), to);
        // WS-Addressing: each parameter goes back as a header block of its own.
        for (const XmlElement& parameter : referenceParameters)
            writeElement(writer, parameter, true);
    };
}

std::optional<PullPoint> pullPoint(const XmlElement& answer)
{
    const XmlElement* reference = answer.child(u"SubscriptionReference");
    const QString address = reference ? reference->childText(u"Address") : QString();
    if (address.isEmpty())
        return std::nullopt;
    PullPoint point;
    point.address = address;
    if (const XmlElement* parameters = reference->child(u"ReferenceParameters"))
        point.referenceParameters = parameters->children;
    return point;
}

std::optional<std::chrono::milliseconds> grantedTime(const XmlElement& answer)
{
    const std::optional<QDateTime> current = dateTime(answer.child(u"CurrentTime"));
    const std::optional<QDateTime> termination = dateTime(answer.child(u"TerminationTime"));
    if (!current || !termination || *termination <= *current)
        return std::nullopt;
    return std::chrono::milliseconds(current->msecsTo(*termination));
}

QList<MotionMessage> motionMessages(const XmlElement& answer)
{
    QList<MotionMessage> result;
    for (const XmlElement& notificationMessage : answer.children) {
        if (notificationMessage.name != u"NotificationMessage")
            continue;
        const QString topic = withoutPrefixes(notificationMessage.childText(u"Topic"));
        const XmlElement* message = notificationMessage.path({u"Message", u"Message"});
        if (!message || !motionTopics.contains(topic))
            continue;
        MotionMessage motion;
        motion.topic = topic;
        QStringList source;
        for (const XmlElement* item : simpleItems(message->child(u"Source")))
            source.append(item->attribute(u"Name") + u'=' + item->attribute(u"Value"));
        motion.source = source.join(u';');
        const QString operation = message->attribute(u"PropertyOperation");
        if (operation == u"Initialized")
            motion.operation = MotionMessage::Operation::initialized;
        else if (operation == u"Deleted")
            motion.operation = MotionMessage::Operation::deleted;
        for (const XmlElement* item : simpleItems(message->child(u"Data"))) {
            const QString name = item->attribute(u"Name");
            if (name == u"IsMotion" || name == u"State") {
                motion.motion = booleanOf(item->attribute(u"Value").trimmed());
                break;
            }
        }
        result.append(motion);
    }
    return result;
}

} // namespace OnvifMessages
