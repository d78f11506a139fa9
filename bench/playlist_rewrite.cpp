// Rewriting an HLS playlist for the loopback relay, on the relay's thread, per playlist of about
// 0.9 MB (a long live window or a recording's list): the relay's own path (one look-up per
// origin) and the general one the fuzzer calls (one call per address).

#include "net/playlist_rewrite.h"

#include <benchmark/benchmark.h>

#include <QUrl>

namespace {

constexpr qsizetype playlistSize = 900 * 1000;
const QByteArray relayPrefix = "http://127.0.0.1:40000/0123456789abcdef0123456789abcdef/";

// Segments named relative to the playlist, absolute on the camera, or absolute on as many
// origins as there are segments (what an ffmpeg camera's relay must look up one by one); or
// every address as a URI attribute of one line.
enum class Form { relative, absolute, manyOrigins, oneLine };

QByteArray playlistOf(Form form)
{
    QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:2\n"
                          "#EXT-X-MAP:URI=\"init.mp4\"\n";
    if (form == Form::oneLine)
        playlist += "#EXT-X-PARTS:";
    for (int i = 0; playlist.size() < playlistSize; ++i) {
        const QByteArray number = QByteArray::number(i);
        switch (form) {
        case Form::relative:
            playlist += "#EXT-X-PROGRAM-DATE-TIME:2026-12-18T10:00:00.000Z\n#EXTINF:2.000000,\n"
                        "segment_" +
                        number + ".ts?session=a1b2\n";
            break;
        case Form::absolute:
            playlist += "#EXT-X-PROGRAM-DATE-TIME:2026-12-18T10:00:00.000Z\n#EXTINF:2.000000,\n"
                        "http://camera.local:8080/live/segment_" +
                        number + ".ts?session=a1b2\n";
            break;
        case Form::manyOrigins:
            playlist += "#EXTINF:2.000000,\nhttp://cdn" + number + ".example/live/segment_" +
                        number + ".ts\n";
            break;
        case Form::oneLine:
            playlist += "URI=\"segment_" + number + ".ts\",";
            break;
        }
    }
    return playlist;
}

void BM_RewriteForRelay(benchmark::State& state)
{
    const QByteArray playlist = playlistOf(Form(state.range(0)));
    const QUrl source(QStringLiteral("http://camera.local:8080/live/index.m3u8"));
    for (auto _ : state) {
        const PlaylistAddresses addresses(playlist, source);
        QList<QByteArray> prefixes;
        prefixes.reserve(addresses.origins().size());
        for (qsizetype i = 0; i < addresses.origins().size(); ++i)
            prefixes.append(relayPrefix + QByteArray::number(i));
        benchmark::DoNotOptimize(addresses.rewritten(prefixes));
    }
    state.SetBytesProcessed(state.iterations() * playlist.size());
}
BENCHMARK(BM_RewriteForRelay)
    ->ArgName("form")
    ->DenseRange(int(Form::relative), int(Form::oneLine))
    ->Unit(benchmark::kMillisecond);

void BM_RewritePlaylist(benchmark::State& state)
{
    const QByteArray playlist = playlistOf(Form(state.range(0)));
    const QUrl source(QStringLiteral("http://camera.local:8080/live/index.m3u8"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            rewritePlaylist(playlist, source, [](const QUrl& url) -> std::optional<QUrl> {
                return QUrl::fromEncoded(relayPrefix +
                                         url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
            }));
    }
    state.SetBytesProcessed(state.iterations() * playlist.size());
}
BENCHMARK(BM_RewritePlaylist)
    ->ArgName("form")
    ->DenseRange(int(Form::relative), int(Form::oneLine))
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
