#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// How a camera's picture is obtained. The raw values are what the camera list stores.
//
// A new kind is: its value here (before `count`), a row in sourceKindTable below, a row in the
// pipeline table (stream/pipelines.cpp), a row in the settings window's table
// (settings/kind_presentation.cpp), its pipeline and its help text. Each table checks at compile
// time that it has one row per kind, in this order.
enum class SourceKind {
    device,
    mjpeg,
    snapshot,
    player,
    homeassistant,
    ffmpeg,
    count // not a kind: how many there are
};

inline constexpr std::size_t sourceKindCount = std::size_t(SourceKind::count);

// How the desktop's browser shows a camera of a kind.
enum class BrowserView {
    none,              // nothing a browser could open
    address,           // the camera's own http(s) address
    homeAssistantProxy // the server's MJPEG proxy of the camera's entity
};

// What the core knows about a kind.
struct SourceKindTraits
{
    SourceKind kind;
    std::u16string_view rawValue;
    // A camera of this computer, chosen among the capture devices: it has no address, is
    // mirrored when added and named "Camera".
    bool isCaptureDevice = false;
    // Its pictures come from its address alone, so a second, smaller stream may feed the grid.
    bool takesGridAddress = false;
    // Its requests carry the token the keyring holds for the camera.
    bool readsToken = false;
    // A live stream is expected to keep showing new pictures, and is restarted when it stops:
    // snapshots are meant to be old, and local cameras draw without the stream controller.
    bool watchesPictures = false;
    // A stream must go live within the controller's connecting limit: local cameras answer by
    // themselves, and snapshots keep their own transfer time-out.
    bool limitsConnecting = false;
    BrowserView browserView = BrowserView::none;
};

// In declaration order, the order in which kinds are listed for the user.
inline constexpr std::array<SourceKindTraits, sourceKindCount> sourceKindTable{{
    {.kind = SourceKind::device, .rawValue = u"device", .isCaptureDevice = true},
    {.kind = SourceKind::mjpeg,
     .rawValue = u"mjpeg",
     .takesGridAddress = true,
     .readsToken = true,
     .watchesPictures = true,
     .limitsConnecting = true,
     .browserView = BrowserView::address},
    {.kind = SourceKind::snapshot,
     .rawValue = u"snapshot",
     .takesGridAddress = true,
     .readsToken = true,
     .browserView = BrowserView::address},
    {.kind = SourceKind::player,
     .rawValue = u"player",
     .takesGridAddress = true,
     .readsToken = true,
     .watchesPictures = true,
     .limitsConnecting = true,
     .browserView = BrowserView::address},
    {.kind = SourceKind::homeassistant,
     .rawValue = u"homeassistant",
     .readsToken = true,
     .watchesPictures = true,
     .limitsConnecting = true,
     .browserView = BrowserView::homeAssistantProxy},
    {.kind = SourceKind::ffmpeg,
     .rawValue = u"ffmpeg",
     .takesGridAddress = true,
     .readsToken = true,
     .watchesPictures = true,
     .limitsConnecting = true,
     .browserView = BrowserView::address},
}};

// Whether `table` has exactly one row per kind, in declaration order, so that a kind's row is
// found by its value. Every table over kinds checks this with a static_assert.
template <typename Table> constexpr bool hasOneRowPerKind(const Table& table)
{
    if (table.size() != sourceKindCount)
        return false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].kind != SourceKind(i))
            return false;
    }
    return true;
}
static_assert(hasOneRowPerKind(sourceKindTable));

constexpr const SourceKindTraits& traits(SourceKind kind)
{
    return sourceKindTable[std::size_t(kind)];
}

inline constexpr std::array<SourceKind, sourceKindCount> allSourceKinds = [] {
    std::array<SourceKind, sourceKindCount> kinds{};
    for (std::size_t i = 0; i < kinds.size(); ++i)
        kinds[i] = sourceKindTable[i].kind;
    return kinds;
}();

QString rawValue(SourceKind kind);
// Exact, case-sensitive match of one of the raw values; anything else is no kind.
std::optional<SourceKind> sourceKindFromRawValue(QStringView text);
inline bool takesGridAddress(SourceKind kind)
{
    return traits(kind).takesGridAddress;
}
