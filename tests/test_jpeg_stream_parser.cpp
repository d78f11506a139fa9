/*
 * Drives JPEGStreamParser with streams cut into chunks and checks which pictures feed() returns
 * and how many bytes stay buffered. Small pictures built from marker segments cover the rules of
 * the marker walk, while ffmpeg, cjpeg and Qt supply real ones. initTestCase() makes the real
 * streams once and keeps them in members that later data functions read, so it has to succeed
 * first. Besides fixed expectations, checkChunkedFeed() runs a stream through the parser in given
 * chunk sizes and returns an empty string when nothing differs.
 */
#include "frames/jpeg_stream_parser.h"
#include "support/jpeg_walk_reference.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using Chunks = QList<QByteArray>;
using Pictures = QList<QByteArray>;

namespace {

// Takes int values so that codes above 0x7F can stand in the braces without a narrowing error; the
// cast keeps the low 8 bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Start and end of image have no length field, so they are written bare and not through segment().
const QByteArray soi = bytes({0xFF, 0xD8});
const QByteArray eoi = bytes({0xFF, 0xD9});

// A marker segment with a length field; the walk never looks inside the payload.
QByteArray segment(int code, const QByteArray& payload)
{
    // The length counts its own two bytes but not the marker, high byte first: a 65-byte payload
    // gives 67, stored as 00 43. A payload above 65533 bytes would not fit the field.
    const int length = int(payload.size()) + 2;
    return bytes({0xFF, code, length >> 8, length & 0xFF}) + payload;
}

// A picture with the usual table segments around one scan of the given entropy-coded data.
QByteArray picture(const QByteArray& entropy, const QByteArray& extraHeaders = {})
{
    // The payloads are filler, so these pictures suit the marker walk but not an image decoder.
    // extraHeaders goes in before the tables, where a test can place an APP1 segment.
    return soi + segment(0xE0, QByteArray("JFIF\0\x01\x02", 7)) + extraHeaders +
           segment(0xDB, QByteArray(65, 1)) + segment(0xC0, QByteArray(15, 2)) +
           segment(0xC4, QByteArray(30, 3)) + segment(0xDA, QByteArray(10, 4)) + entropy + eoi;
}

// Entropy-coded data with every escape the scan must step over: stuffed zeros, all eight
// restart markers and fill bytes before a stuffed zero.
QByteArray escapedEntropy()
{
    QByteArray data = "\x12\x34";
    data += bytes({0xFF, 0x00, 0x56});
    for (int rst = 0xD0; rst <= 0xD7; ++rst)
        data += bytes({0x78, 0xFF, rst});
    // In FF FF FF 00 the last FF pairs with the zero and the others are fill. The data ends on a
    // stuffed zero, so the EOI that follows directly must still be recognised.
    data += bytes({0x9A, 0xFF, 0xFF, 0xFF, 0x00, 0xBC, 0xFF, 0x00});
    return data;
}

// Fill bytes before a table marker in the headers, and before EOI at the end of the scan.
QByteArray pictureWithFillBytes()
{
    // The three fill bytes and the FF of EOI form a run of four that counts as one marker. The
    // fill stays part of the returned picture.
    return soi + bytes({0xFF, 0xFF}) + segment(0xDB, QByteArray(65, 1)) +
           segment(0xDA, QByteArray(10, 4)) + "\x11\x22" + bytes({0xFF, 0xFF, 0xFF}) + eoi;
}

// Several scans with tables between them, as a progressive encoder writes them.
QByteArray progressiveStructure()
{
    // The table after the first scan must send the walk back from entropy data to segments without
    // ending the picture. The restart marker D3 in the second scan, by contrast, must not leave
    // the scan.
    return soi + segment(0xC2, QByteArray(15, 2)) + segment(0xC4, QByteArray(20, 3)) +
           segment(0xDA, QByteArray(8, 4)) + "\x01\x02" + bytes({0xFF, 0x00}) +
           segment(0xC4, QByteArray(20, 5)) + segment(0xDA, QByteArray(8, 6)) + "\x03\x04" +
           bytes({0xFF, 0xD3}) + "\x05" + segment(0xDA, QByteArray(8, 7)) + "\x06" + eoi;
}

// The thumbnail can be a complete JPEG. Its EOI lies inside the APP1 length, so a parser that
// merely searched for FF D9 would end the outer picture too early.
QByteArray pictureWithThumbnail(const QByteArray& thumbnail)
{
    return picture("\x55\x66", segment(0xE1, QByteArray("Exif\0\0", 6) + thumbnail));
}

// claimedLength may differ from the real size, because pictures are to be found by their markers
// and not by this header.
QByteArray partHeader(qsizetype claimedLength)
{
    return "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " +
           QByteArray::number(claimedLength) + "\r\n\r\n";
}

QByteArray multipart(const Pictures& pictures)
{
    QByteArray out;
    for (const QByteArray& p : pictures)
        out += partHeader(p.size()) + p + "\r\n";
    return out;
}

// Runs a real program with an argument list and returns its standard output; empty on failure.
QByteArray runProgram(const QString& program, const QStringList& arguments,
                      const QByteArray& input = {})
{
    // A missing program and a failed one both give an empty result, which initTestCase() turns
    // into a failure; the warning tells which program it was.
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        qWarning("%s is not installed", qPrintable(program));
        return {};
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // Sends end of file. Without it a program that reads standard input, such as cjpeg here, could
    // wait for more data until the timeout.
    process.closeWriteChannel();
    // The exit status is checked before the exit code because the code means something only after
    // a normal exit. After a timeout, leaving the function destroys the QProcess, which kills the
    // program.
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput();
}

QByteArray ffmpeg(const QString& size, int frames, const QString& format)
{
    // testsrc2 is generated by ffmpeg itself, so no input file is needed and two runs with
    // different formats show the same frames. ffmpegStreams() relies on that.
    return runProgram("ffmpeg", {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                 "testsrc2=size=" + size + ":rate=10", "-frames:v",
                                 QString::number(frames), "-f", format, "pipe:1"});
}

// ffmpeg's multipart output announces each picture's length: a framing that does not depend on
// the parser at all, so it tells which pictures ffmpeg wrote.
Pictures splitByContentLength(const QByteArray& stream)
{
    Pictures out;
    // The spelling matters: partHeader() writes "Content-Length", which this key would not match.
    const QByteArray key = "Content-length: ";
    qsizetype at = 0;
    while ((at = stream.indexOf(key, at)) >= 0) {
        const qsizetype lineEnd = stream.indexOf("\r\n", at);
        const qsizetype length =
            stream.mid(at + key.size(), lineEnd - at - key.size()).toLongLong();
        // Other header lines may follow the length, so the body starts after the next blank line.
        const qsizetype body = stream.indexOf("\r\n\r\n", at) + 4;
        out << stream.mid(body, length);
        // Going on after the body keeps the search out of the picture bytes.
        at = body + length;
    }
    return out;
}

// A noisy picture, so that the entropy-coded data is dense with stuffed FF bytes.
QImage noiseImage(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same pixels in every run. The OR below sets the top byte, which
    // Format_RGB32 expects to be FF.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    return image;
}

QByteArray encode(const QImage& image, const char* format, int quality = -1)
{
    // A format that Qt cannot write leaves this array empty, which the checks in initTestCase()
    // catch.
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

// Joins the results of all calls, so it shows which pictures came out but not from which call;
// everyCut() checks that. The caller owns the parser and can look at its buffer afterwards.
Pictures feedAll(JPEGStreamParser& parser, const Chunks& chunks)
{
    Pictures out;
    for (const QByteArray& chunk : chunks)
        out += parser.feed(chunk);
    return out;
}

} // namespace

class TestJPEGStreamParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void pictures_data();
    void pictures();
    void everyCut_data();
    void everyCut();
    void keptBytes_data();
    void keptBytes();
    void ceiling_data();
    void ceiling();
    void picturesOwnTheirBytes();
    void ffmpegStreams_data();
    void ffmpegStreams();
    void randomChunkings_data();
    void randomChunkings();

private:
    // Filled by initTestCase() and only read afterwards. The first two hold the same five frames,
    // bare and as multipart; the small one is a single picture because everyCut() feeds it again
    // for each cut position.
    QByteArray ffmpegMjpeg_;
    QByteArray ffmpegMpjpeg_;
    QByteArray ffmpegSmall_;
    QByteArray progressive_;
    Pictures qtPictures_;
};

void TestJPEGStreamParser::initTestCase()
{
    ffmpegMjpeg_ = ffmpeg("320x240", 5, "mjpeg");
    ffmpegMpjpeg_ = ffmpeg("320x240", 5, "mpjpeg");
    ffmpegSmall_ = ffmpeg("96x72", 1, "mjpeg");
    QVERIFY2(!ffmpegMjpeg_.isEmpty() && !ffmpegMpjpeg_.isEmpty() && !ffmpegSmall_.isEmpty(),
             "ffmpeg must be installed and able to write MJPEG");

    // cjpeg writes real progressive pictures (several scans) with restart markers in each scan.
    progressive_ = runProgram("cjpeg", {"-progressive", "-restart", "1", "-quality", "90"},
                              encode(noiseImage(48, 40, 7), "PPM"));
    QVERIFY2(!progressive_.isEmpty(), "cjpeg (libjpeg-turbo-progs) must be installed");
    // FF DA starts a scan. With just one of them, the rows built from this picture would not reach
    // the tables between scans.
    QVERIFY(progressive_.count("\xFF\xDA") > 1);

    for (quint32 seed = 1; seed <= 3; ++seed)
        qtPictures_ << encode(noiseImage(64, 48, seed), "JPEG", 100);
    // FF 00 is a stuffed byte. Asking for more than ten in each picture makes sure that the dense
    // stuffing row tests what its name says.
    for (const QByteArray& p : qtPictures_)
        QVERIFY(p.startsWith(soi) && p.count(bytes({0xFF, 0x00})) > 10);
}

void TestJPEGStreamParser::pictures_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<Pictures>("expected");

    const QByteArray a = picture("\x01\x02\x03");
    const QByteArray b = picture("\x0A\x0B");
    const QByteArray thumbnail = picture("\x77");

    QTest::newRow("two pictures in one chunk") << Chunks{a + b} << Pictures{a, b};
    // The headers claim 3 and 999999 bytes. Following them would cut a short and swallow b.
    QTest::newRow("boundaries and headers with wrong lengths are skipped")
        << Chunks{"HTTP junk\r\n" + partHeader(3) + a + "\r\n" + partHeader(999999) + b + "\r\n"}
        << Pictures{a, b};
    // Two near misses come first: FF D8 followed by 00, which is no start, and FF D8 directly
    // before another SOI, where the later one wins.
    QTest::newRow("bytes before the first SOI")
        << Chunks{bytes({0xFF, 0xFF, 0xD8, 0x00, 0xFF, 0xD8}) + a} << Pictures{a};
    QTest::newRow("stuffed bytes and restart markers")
        << Chunks{picture(escapedEntropy())} << Pictures{picture(escapedEntropy())};
    // The byte 02 and the second EOI that picture() appends are left over as junk and must not
    // yield a picture.
    QTest::newRow("EOI inside entropy data ends the picture")
        << Chunks{picture("\x01" + eoi + "\x02")} << Pictures{picture("\x01")};
    QTest::newRow("fill bytes before markers")
        << Chunks{pictureWithFillBytes()} << Pictures{pictureWithFillBytes()};
    // The picture ends in FF FF FF FF D9, so the first chunk stops after two of the four FF bytes
    // and the pending marker has to be remembered.
    QTest::newRow("chunk ends inside a run of fill bytes")
        << Chunks{pictureWithFillBytes().chopped(3), pictureWithFillBytes().right(3)}
        << Pictures{pictureWithFillBytes()};
    // a.mid(3) drops FF D8 FF, so the code E0 follows the five FF bytes directly: four are fill
    // and the fifth belongs to the marker.
    QTest::newRow("fill bytes over several chunks, one of them empty")
        << Chunks{soi + bytes({0xFF, 0xFF}), bytes({0xFF, 0xFF}), {}, bytes({0xFF}), a.mid(3)}
        << Pictures{soi + bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + a.mid(3)};
    // These codes have no length field. Reading one after 01 would take FF D4 as a size of 65492
    // and wait for bytes that do not come.
    QTest::newRow("TEM and restart markers between segments")
        << Chunks{soi + bytes({0xFF, 0x01, 0xFF, 0xD4}) + eoi}
        << Pictures{soi + bytes({0xFF, 0x01, 0xFF, 0xD4}) + eoi};
    QTest::newRow("second SOI in the headers")
        << Chunks{soi + segment(0xE0, "ab") + b} << Pictures{b};
    // chopped(2) removes the EOI, so the first picture breaks off in its scan and is dropped when
    // the next SOI appears.
    QTest::newRow("second SOI in entropy data")
        << Chunks{picture("\x01\x02").chopped(2) + b} << Pictures{b};
    // A length includes its own two bytes, so 0 and 1 are impossible. The started picture is given
    // up and the search goes on, within the same chunk or in the next.
    QTest::newRow("length 0") << Chunks{soi + bytes({0xFF, 0xE1, 0x00, 0x00}) + a} << Pictures{a};
    QTest::newRow("length 1") << Chunks{soi + bytes({0xFF, 0xE1, 0x00, 0x01}), a} << Pictures{a};
    // The first SOI is followed by FF and looks like a start until the second D8 arrives. Resuming
    // behind the bytes already read would miss the true SOI at byte 2.
    QTest::newRow("search resumes one byte after a false start") << Chunks{soi + a} << Pictures{a};
    QTest::newRow("length 2 is an empty segment")
        << Chunks{soi + bytes({0xFF, 0xE1, 0x00, 0x02}) + eoi}
        << Pictures{soi + bytes({0xFF, 0xE1, 0x00, 0x02}) + eoi};
    QTest::newRow("stuffed zero where a marker belongs")
        << Chunks{soi + bytes({0xFF, 0x00}) + eoi, a} << Pictures{a};
    QTest::newRow("data where a marker belongs")
        << Chunks{soi + segment(0xE0, "x") + "z" + eoi + a} << Pictures{a};
    QTest::newRow("SOI and EOI inside an APP1 thumbnail")
        << Chunks{pictureWithThumbnail(thumbnail)} << Pictures{pictureWithThumbnail(thumbnail)};
    QTest::newRow("progressive picture")
        << Chunks{progressiveStructure()} << Pictures{progressiveStructure()};
    // The FF after an SOI is what confirms it, so the two bytes must be kept until the next chunk
    // brings the third.
    QTest::newRow("FF D8 at the end of a chunk") << Chunks{"junk" + soi, a.mid(2)} << Pictures{a};
    QTest::newRow("FF at the end of a chunk, D8 FF in the next")
        << Chunks{"junk\xFF", a.mid(1)} << Pictures{a};
    QTest::newRow("SOI not followed by a marker is no start")
        << Chunks{soi + bytes({0x00}) + eoi, "x" + eoi} << Pictures{};
    QTest::newRow("four-byte picture") << Chunks{soi + eoi} << Pictures{soi + eoi};
    QTest::newRow("empty chunks") << Chunks{{}, a.left(5), {}, a.mid(5), {}} << Pictures{a};
}

void TestJPEGStreamParser::pictures()
{
    QFETCH(Chunks, chunks);
    QFETCH(Pictures, expected);

    JPEGStreamParser parser;
    QCOMPARE(feedAll(parser, chunks), expected);

    // The joined chunks are fed again in other cuts, because the result must not depend on where
    // chunks end. A list of total ones cuts the stream into single bytes.
    qsizetype total = 0;
    for (const QByteArray& chunk : chunks)
        total += chunk.size();
    QCOMPARE(checkChunkedFeed(chunks.join(), {1, 2, 3, 5, 8, 13, 21, 34}), QString());
    QCOMPARE(checkChunkedFeed(chunks.join(), QList<qsizetype>(total, 1)), QString());
}

// The picture framed as an MJPEG part, cut once at every byte boundary, and fed byte by byte.
void TestJPEGStreamParser::everyCut_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::newRow("synthetic") << picture(escapedEntropy(),
                                          segment(0xE1, QByteArray("Exif\0\0", 6) + soi + eoi));
    QTest::newRow("fill bytes") << pictureWithFillBytes();
    QTest::newRow("ffmpeg") << ffmpegSmall_;
    QTest::newRow("progressive") << progressive_;
}

void TestJPEGStreamParser::everyCut()
{
    QFETCH(QByteArray, picture);
    const QByteArray stream = multipart({picture});
    // Offset just past the EOI. A cut there or later must deliver the picture in the first feed,
    // an earlier one in the second; the loop bounds keep both parts non-empty.
    const qsizetype pictureEnd = stream.indexOf(picture) + picture.size();

    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        JPEGStreamParser parser;
        const Pictures first = parser.feed(QByteArrayView(stream).first(cut));
        const Pictures second = parser.feed(QByteArrayView(stream).sliced(cut));
        const Pictures expectedFirst = cut >= pictureEnd ? Pictures{picture} : Pictures{};
        const Pictures expectedSecond = cut >= pictureEnd ? Pictures{} : Pictures{picture};
        if (first != expectedFirst || second != expectedSecond)
            QFAIL(qPrintable(QStringLiteral("wrong pictures when cut at %1").arg(cut)));
    }

    JPEGStreamParser parser;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const Pictures got = parser.feed(QByteArrayView(stream).sliced(i, 1));
        // The picture is due with its last byte, when i + 1 equals pictureEnd. Waiting to see the
        // byte after EOI would fail here.
        if (got != (i + 1 == pictureEnd ? Pictures{picture} : Pictures{}))
            QFAIL(qPrintable(QStringLiteral("wrong pictures fed byte %1 alone").arg(i)));
    }
}

void TestJPEGStreamParser::keptBytes_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<qsizetype>("kept");

    const QByteArray a = picture("\x01\x02\x03");
    QTest::newRow("nothing") << Chunks{} << qsizetype(0);
    QTest::newRow("one byte") << Chunks{"x"} << qsizetype(1);
    // A start is recognised by the three bytes FF D8 FF, so the last two bytes of junk are enough
    // to find one that is split between chunks.
    QTest::newRow("junk keeps its last two bytes") << Chunks{"abcdef", "gh"} << qsizetype(2);
    QTest::newRow("FF D8 at the end") << Chunks{"junk" + soi} << qsizetype(2);
    // The four junk bytes are released, but an open picture is held from its first byte.
    QTest::newRow("picture in progress from its SOI")
        << Chunks{"junk", a.left(30)} << qsizetype(30);
    QTest::newRow("picture ending the chunk") << Chunks{"junk" + a} << qsizetype(0);
    QTest::newRow("one byte after the picture") << Chunks{a, "\r"} << qsizetype(1);
    QTest::newRow("three bytes after the picture") << Chunks{a + "\r\n-"} << qsizetype(2);
}

void TestJPEGStreamParser::keptBytes()
{
    QFETCH(Chunks, chunks);
    QFETCH(qsizetype, kept);
    JPEGStreamParser parser;
    feedAll(parser, chunks);
    QCOMPARE(parser.bufferedBytes(), kept);
}

void TestJPEGStreamParser::ceiling_data()
{
    QTest::addColumn<qsizetype>("pictureBytes");
    QTest::addColumn<int>("chunkCount");
    constexpr qsizetype limit = JPEGStreamParser::bufferCeiling;
    // limit and limit + 1 are the two sides of the boundary. Three chunks show that the size
    // counts over several feeds and not for a single chunk.
    QTest::newRow("exactly the ceiling, one chunk") << limit << 1;
    QTest::newRow("exactly the ceiling, three chunks") << limit << 3;
    QTest::newRow("one byte over, one chunk") << limit + 1 << 1;
    QTest::newRow("one byte over, three chunks") << limit + 1 << 3;
}

void TestJPEGStreamParser::ceiling()
{
    QFETCH(qsizetype, pictureBytes);
    QFETCH(int, chunkCount);
    const bool fits = pictureBytes <= JPEGStreamParser::bufferCeiling;

    // A picture in progress of exactly pictureBytes bytes, stopped inside its scan. The last
    // byte is not FF, so the scan keeps nothing back for a successor.
    QByteArray inProgress = soi + segment(0xDA, {});
    // SOI and the empty scan header take 6 bytes, and the filler brings the total to exactly
    // pictureBytes.
    inProgress += QByteArray(pictureBytes - inProgress.size(), '\x5A');
    const QByteArray stream = "--boundary\r\n\r\n" + inProgress;

    JPEGStreamParser parser;
    // The + 1 makes chunkCount steps cover the whole stream, and qMin shortens the last: 10 bytes
    // in 3 chunks give a step of 4 and chunks of 4, 4 and 2.
    const qsizetype step = stream.size() / chunkCount + 1;
    for (qsizetype at = 0; at < stream.size(); at += step)
        QVERIFY(parser.feed(QByteArrayView(stream).sliced(at, qMin(step, stream.size() - at)))
                    .isEmpty());
    QCOMPARE(parser.bufferedBytes(), fits ? pictureBytes : 0);

    const QByteArray next = picture("\x42");
    // At the ceiling the closing EOI is still accepted, so the picture returned is 2 bytes larger
    // than the ceiling. After a drop that EOI is junk, and the next picture must come out as
    // usual.
    const Pictures got = parser.feed(eoi + next);
    if (fits) {
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.first().size(), pictureBytes + 2);
        QVERIFY(got.first() == inProgress + eoi);
        QCOMPARE(got.last(), next);
    } else {
        QCOMPARE(got, Pictures{next});
    }
    QCOMPARE(parser.bufferedBytes(), 0);
}

void TestJPEGStreamParser::picturesOwnTheirBytes()
{
    const QByteArray a = picture("\x01\x02");
    const QByteArray b = picture("\x03\x04");
    QByteArray chunk = "x" + a + b.left(20);
    JPEGStreamParser parser;
    const Pictures first = parser.feed(chunk);
    // feed() has returned, so the caller may reuse its memory. A picture, or the kept start of b,
    // that still pointed into chunk would now read as zeros.
    chunk.fill('\0');
    QByteArray rest = b.mid(20);
    const Pictures second = parser.feed(rest);
    rest.fill('\0');
    // Gives the parser new bytes to buffer, so that a returned picture sharing its buffer could be
    // overwritten before the comparison.
    parser.feed(QByteArray(100, '\xFF'));
    QCOMPARE(first, Pictures{a});
    QCOMPARE(second, Pictures{b});
}

void TestJPEGStreamParser::ffmpegStreams_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::newRow("mjpeg") << ffmpegMjpeg_;
    QTest::newRow("mpjpeg") << ffmpegMpjpeg_;
}

void TestJPEGStreamParser::ffmpegStreams()
{
    QFETCH(QByteArray, stream);
    // Both rows use the multipart stream as reference. Its pictures joined must equal the bare
    // stream, which proves that one expected list fits both.
    const Pictures written = splitByContentLength(ffmpegMpjpeg_);
    QCOMPARE(written.size(), 5);
    QCOMPARE(written.join(), ffmpegMjpeg_);

    JPEGStreamParser parser;
    QCOMPARE(parser.feed(stream), written);
    // A closing CR LF is junk, of which two bytes are kept; a stream that ends with an EOI leaves
    // nothing.
    QCOMPARE(parser.bufferedBytes(), stream.endsWith("\r\n") ? 2 : 0);
}

// Real streams cut at random (seeded) places: every cutting gives the pictures of one feed and
// matches the plain byte walk call by call.
void TestJPEGStreamParser::randomChunkings_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("pictureCount");
    QTest::newRow("ffmpeg mjpeg") << ffmpegMjpeg_ << 5;
    QTest::newRow("ffmpeg mpjpeg") << ffmpegMpjpeg_ << 5;
    QTest::newRow("progressive with restart markers, multipart")
        << multipart({progressive_, progressive_}) << 2;
    QTest::newRow("dense stuffing, back to back") << qtPictures_.join() << 3;
}

void TestJPEGStreamParser::randomChunkings()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, pictureCount);

    // Anchors the comparison below, since a parser and a reference that both found nothing would
    // agree as well.
    JPEGStreamParser whole;
    QCOMPARE(whole.feed(stream).size(), pictureCount);

    QRandomGenerator random(20240611);
    for (const int maxChunk : {3, 64, 4096, 40000}) {
        for (int round = 0; round < 8; ++round) {
            // bounded(maxChunk + 1) yields 0 to maxChunk, so empty chunks occur too. Sizes are
            // drawn until their sum reaches the stream size, and the last one may run past the
            // end.
            QList<qsizetype> sizes;
            for (qsizetype total = 0; total < stream.size(); total += sizes.last())
                sizes << random.bounded(maxChunk + 1);
            const QString difference = checkChunkedFeed(stream, sizes);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }
}

VARNO_TEST_GUILESS_MAIN(TestJPEGStreamParser)
#include "test_jpeg_stream_parser.moc"
