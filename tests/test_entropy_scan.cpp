#include "frames/entropy_scan.h"
#include "support/test_main.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <array>
#include <cstring>
#include <memory>

namespace {

// The rule byte by byte: the first 0xFF followed by anything but 00, D0-D7 or FF.
int64_t firstMarker(const QByteArray& bytes)
{
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        const auto next = static_cast<uint8_t>(bytes[i + 1]);
        if (static_cast<uint8_t>(bytes[i]) == 0xFF && next != 0x00 && next != 0xFF &&
            (next < 0xD0 || next > 0xD7))
            return i;
    }
    return bytes.size() - 1;
}

// Entropy-coded data with every escape that must not stop the scan: stuffed zeros, the eight
// restart markers and runs of fill bytes, so that every block holds several of them.
QByteArray escapes(qsizetype size)
{
    static const std::array<uint8_t, 24> pattern = {0x12, 0xFF, 0x00, 0xFF, 0xD0, 0x34, 0xFF, 0xD7,
                                                    0xFF, 0xFF, 0x00, 0x56, 0xFF, 0xD3, 0xFF, 0xFF,
                                                    0xFF, 0xD5, 0x78, 0xFF, 0x00, 0xFF, 0xD1, 0x9A};
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = static_cast<char>(pattern[i % pattern.size()]);
    return out;
}

// Scans `bytes` placed `shift` bytes into an allocation that ends with them (so that the vector
// loads meet every alignment, and the address sanitizer any read past the end) and checks the
// result and the copy: the bytes before the marker (all of them when there is none) arrive, and
// nothing is written past `size`.
QString check(const EntropyScanner& scanner, const QByteArray& bytes, int shift)
{
    constexpr char untouched = 0x5A;
    const auto source = std::make_unique<char[]>(size_t(shift + bytes.size()));
    std::memcpy(source.get() + shift, bytes.constData(), size_t(bytes.size()));
    QByteArray copy(shift + bytes.size() + 80, untouched);
    const int64_t want = firstMarker(bytes);
    const int64_t got = scanner.scan(source.get() + shift, bytes.size(), copy.data() + shift);
    if (got != want)
        return QStringLiteral("size %1: marker at %2, want %3")
            .arg(bytes.size())
            .arg(got)
            .arg(want);
    const qsizetype copied = want == bytes.size() - 1 ? bytes.size() : want;
    if (copy.mid(shift, copied) != bytes.first(copied))
        return QStringLiteral("size %1: the copy differs").arg(bytes.size());
    if (copy.first(shift) != QByteArray(shift, untouched) ||
        copy.sliced(shift + bytes.size()) != QByteArray(80, untouched))
        return QStringLiteral("size %1: written outside the copy").arg(bytes.size());
    if (scanner.scan(source.get() + shift, bytes.size(), nullptr) != want)
        return QStringLiteral("size %1: differs without a copy").arg(bytes.size());
    return {};
}

} // namespace

class TestEntropyScan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void markerAtEveryPlace_data();
    void markerAtEveryPlace();
    void noMarker_data() { markerAtEveryPlace_data(); }
    void noMarker();
    void randomBytes_data() { markerAtEveryPlace_data(); }
    void randomBytes();
};

void TestEntropyScan::markerAtEveryPlace_data()
{
    QTest::addColumn<int>("scanner");
    const std::vector<EntropyScanner> scanners = entropyScanners();
    for (size_t i = 0; i < scanners.size(); ++i)
        QTest::newRow(scanners[i].name) << int(i);
}

// Around and across the 64-byte blocks, after every kind of escape, with each kind of marker code.
void TestEntropyScan::markerAtEveryPlace()
{
    QFETCH(int, scanner);
    const EntropyScanner scan = entropyScanners().at(scanner);
    static const std::array<uint8_t, 6> codes = {0xD9, 0xC4, 0xDA, 0x01, 0xFE, 0xD8};
    for (qsizetype size = 2; size <= 200; ++size) {
        for (qsizetype at = 0; at + 1 < size; ++at) {
            QByteArray bytes = escapes(size);
            bytes[at] = static_cast<char>(0xFF);
            bytes[at + 1] = static_cast<char>(codes[(size + at) % codes.size()]);
            QCOMPARE(firstMarker(bytes), at); // the fixture holds no earlier marker
            const QString difference = check(scan, bytes, int(at % 4));
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }
}

// Without a marker the whole input is copied and the last byte waits, a 0xFF most of all.
void TestEntropyScan::noMarker()
{
    QFETCH(int, scanner);
    const EntropyScanner scan = entropyScanners().at(scanner);
    for (qsizetype size = 1; size <= 300; ++size) {
        for (const bool endsInFF : {false, true}) {
            QByteArray bytes = escapes(size);
            if (endsInFF)
                bytes.back() = static_cast<char>(0xFF);
            QCOMPARE(firstMarker(bytes), size - 1);
            const QString difference = check(scan, bytes, int(size % 3));
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }
}

// Bytes drawn mostly from the ones the rule is about, so that markers, escapes and their
// neighbours fall anywhere.
void TestEntropyScan::randomBytes()
{
    QFETCH(int, scanner);
    const EntropyScanner scan = entropyScanners().at(scanner);
    static const std::array<uint8_t, 8> special = {0xFF, 0xFF, 0xFF, 0x00, 0xD0, 0xD7, 0xD9, 0xCF};
    QRandomGenerator random(20240611);
    for (int round = 0; round < 3000; ++round) {
        const qsizetype size = 1 + random.bounded(round % 10 == 0 ? 2000 : 300);
        const int density = 1 + random.bounded(64);
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& byte : bytes) {
            byte = static_cast<char>(random.bounded(density) == 0
                                         ? special[random.bounded(int(special.size()))]
                                         : random.bounded(0xFF));
        }
        const QString difference = check(scan, bytes, random.bounded(4));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

VARNO_TEST_GUILESS_MAIN(TestEntropyScan)
#include "test_entropy_scan.moc"
