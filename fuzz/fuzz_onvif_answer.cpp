// The body of a camera's answer to an ONVIF request, read as OnvifClient reads it: the SOAP
// reader, the fault, then the operation's response element, given to every reader of answers
// (the client does not know which it will be when a camera answers something else). Whatever the
// bytes: the tree keeps to the reader's ceilings and to Qt's namespaces, and what the readers
// give is what their callers rely on; a pull point's reference parameters, which go back to the
// camera with every request to it, are written as they were read.
#include "onvif/event_messages.h"
#include "onvif/onvif_messages.h"
#include "xml_checks.h"

namespace {

void readAnswer(const XmlElement& answer)
{
    if (const std::optional<QDateTime> time = OnvifMessages::cameraTime(answer))
        fuzz::require(time->isValid() && time->timeSpec() == Qt::UTC,
                      "the camera's clock is a valid UTC time");
    OnvifMessages::fromServices(answer);
    OnvifMessages::fromCapabilities(answer);
    const QString title = OnvifMessages::deviceTitle(answer);
    fuzz::require(title == title.trimmed(), "the device title has no blanks at its ends");
    for (const OnvifMessages::Profile& profile : OnvifMessages::profiles(answer))
        fuzz::require(!profile.token.isEmpty(), "every profile has a token");
    OnvifMessages::streamUri(answer);
    for (const OnvifMessages::Preset& preset : OnvifMessages::presets(answer))
        fuzz::require(!preset.token.isEmpty(), "every preset has a token");
    if (const std::optional<std::chrono::milliseconds> granted = OnvifMessages::grantedTime(answer))
        fuzz::require(granted->count() > 0, "a subscription is granted some time");
    for (const OnvifMessages::MotionMessage& message : OnvifMessages::motionMessages(answer))
        fuzz::require(message.topic == u"RuleEngine/CellMotionDetector/Motion" ||
                          message.topic == u"VideoSource/MotionAlarm",
                      "only the motion topics are read");
}

// What writing an element tree and reading it again keeps: names, namespaces, attributes, text.
bool sameElements(const XmlElement& a, const XmlElement& b)
{
    if (a.name != b.name || a.namespaceUri != b.namespaceUri || a.attributes != b.attributes ||
        a.text != b.text || a.children.size() != b.children.size())
        return false;
    for (qsizetype i = 0; i < a.children.size(); ++i) {
        if (!sameElements(a.children.at(i), b.children.at(i)))
            return false;
    }
    return true;
}

void checkReferenceParameters(const XmlElement& answer)
{
    const std::optional<OnvifMessages::PullPoint> point = OnvifMessages::pullPoint(answer);
    if (!point)
        return;
    const QByteArray request =
        soapEnvelope(OnvifMessages::pullMessages(std::chrono::seconds(10), 10), std::nullopt,
                     OnvifMessages::addressing(OnvifMessages::EventAction::pullMessages,
                                               point->address, point->referenceParameters));
    const std::optional<XmlElement> sent = readXml(request, soapAnswerCeiling);
    fuzz::require(sent.has_value(), "a request with the camera's reference parameters is XML");
    const XmlElement* header = sent->child(u"Header");
    fuzz::require(header && header->childText(u"To") == point->address,
                  "the pull point's address goes back as written");
    const QList<XmlElement>& blocks = header->children;
    const qsizetype first = blocks.size() - point->referenceParameters.size();
    for (qsizetype i = 0; i < point->referenceParameters.size(); ++i) {
        XmlElement written = blocks.at(first + i);
        written.attributes.removeIf(
            [](const auto& attribute) { return attribute.first == u"IsReferenceParameter"; });
        XmlElement read = point->referenceParameters.at(i);
        read.attributes.removeIf(
            [](const auto& attribute) { return attribute.first == u"IsReferenceParameter"; });
        if (!sameElements(written, read))
            fuzz::fail(QStringLiteral("a reference parameter goes back otherwise: %1")
                           .arg(QString::fromUtf8(request)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzz::bytesOf(data, size).toByteArray();
    const std::optional<XmlElement> envelope = readXml(body, soapAnswerCeiling);
    if (!envelope)
        return 0;
    fuzz::checkTree(body, *envelope);
    if (const std::optional<SoapFault> fault = soapFault(*envelope)) {
        fault->refusesCredentials();
        return 0;
    }
    const XmlElement* answerBody = soapBody(*envelope);
    if (answerBody && !answerBody->children.isEmpty()) {
        readAnswer(answerBody->children.first());
        checkReferenceParameters(answerBody->children.first());
    }
    return 0;
}
