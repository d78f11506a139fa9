// A datagram that arrives while a search runs, from anyone on the network. Whatever it holds, a
// device is listed only when it relates to a probe we sent, and then with an http(s) device
// address that carries no user info and an endpoint to tell it by.
#include "fuzz_probe_ids.h"
#include "onvif/discovery.h"
#include "xml_checks.h"

namespace {

// Who sent it; the fuzzer picks by the first bytes, since an address on the sender's host wins.
QHostAddress senderOf(uint64_t seed)
{
    static const char* const senders[] = {"127.0.0.1", "192.0.2.1", "::1", "::ffff:127.0.0.1"};
    return QHostAddress(QString::fromLatin1(senders[(seed >> 40) % 4]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray datagram = fuzz::bytesOf(data, size).toByteArray();
    if (const std::optional<XmlElement> tree = readXml(datagram, discoveryAnswerCeiling))
        fuzz::checkTree(datagram, *tree);

    const QSet<QString> sent = fuzz::probeIds();
    const std::optional<DiscoveredDevice> device =
        readProbeMatch(datagram, senderOf(fuzz::seedOf(datagram)), sent);
    if (!device)
        return 0;
    const QString scheme = device->device.scheme();
    fuzz::require(device->device.isValid() && (scheme == u"http" || scheme == u"https"),
                  "the device address is http(s)");
    fuzz::require(!device->host().isEmpty(), "the device address has a host");
    fuzz::require(device->device.userInfo().isEmpty(), "the device address carries no user info");
    fuzz::require(!device->endpoint.isEmpty(), "the device has an endpoint");
    const std::optional<XmlElement> envelope = readXml(datagram, discoveryAnswerCeiling);
    const XmlElement* relatesTo = envelope ? envelope->path({u"Header", u"RelatesTo"}) : nullptr;
    fuzz::require(relatesTo && sent.contains(relatesTo->text), "it relates to a probe we sent");
    return 0;
}
