#pragma once

#include "base/delay.h"
#include "sources/camera_source.h"
#include "sources/preferences.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

// The user's camera list and the camera chosen for the single view, kept in the preferences
// ("sources": compact UTF-8 JSON as a byte array; "selectedSource": the canonical UUID, removed
// when there is none). Every change is written and synced at once, except typing: see Write.
//
// The list is read element by element. A camera this version cannot read (a newer version's kind,
// a missing key) is kept aside as it was and written back at its place on every save,
// and so are the keys of a readable camera that this version does not know: a newer version finds
// them all again. A list of nothing but such cameras reads as empty, without a first-run camera.
//
// A stored value that is not a JSON array at all is set aside at start-up, value unchanged, under
// "sources.unreadable" so that the next save cannot lose it. An earlier set-aside value is never
// replaced: a different unreadable value goes to the first free key of "sources.unreadable.2",
// "sources.unreadable.3", …, and a value already kept under one of these keys is not kept twice.
//
// Main thread only. Signals are emitted after the new value is in place, on every assignment
// (also when the value did not change).
class SourceStore : public QObject
{
    Q_OBJECT

public:
    // Reads the list and the selection from the given preferences.
    explicit SourceStore(Preferences preferences, QObject* parent = nullptr);
    explicit SourceStore(std::unique_ptr<QSettings> settings, QObject* parent = nullptr);
    ~SourceStore() override;

    // The program's store over the user's preferences (organisation and application "Varno",
    // native format), made on first use and owned by the application object, which must exist.
    static SourceStore& shared();

    // When a change reaches the preferences file. The list itself changes, and the change is
    // announced, at once either way.
    enum class Write {
        now,
        // Once the user has paused typing for typingPause, or at writeTypedChanges(), whichever
        // comes first; a later change written now takes it along, and so does the store's end.
        afterTyping,
    };
    static constexpr std::chrono::milliseconds typingPause{500};
    // The clock of typingPause; real time unless a test replaces it.
    void setTypingDelays(DelayFactory delays);

    const QList<CameraSource>& sources() const { return sources_; }
    void setSources(QList<CameraSource> sources);
    // Replaces the camera at this position; an index out of range changes nothing.
    void setSource(qsizetype index, const CameraSource& source, Write write = Write::now);
    // Replaces the first camera with the same id; false (nothing saved) when there is none.
    bool setSource(const CameraSource& source, Write write = Write::now);
    // Writes what typing has left unwritten, at once; nothing when there is none.
    void writeTypedChanges();

    // How many stored elements are no camera this version can read; they stay in the list.
    qsizetype unreadableCount() const { return unreadable_.size(); }

    // May name a camera that no longer exists.
    std::optional<QUuid> selectedID() const { return selectedID_; }
    void setSelectedID(std::optional<QUuid> id);

    // The selected camera, else the first one; none for an empty list.
    std::optional<CameraSource> selected() const;
    // The cameras whose inGrid is true, in list order.
    QList<CameraSource> gridSources() const;

    // Appends a new camera of this kind and returns its id; the selection stays.
    QUuid add(SourceKind kind);
    // Removes every camera with this id and its token. Returns the camera to show in its place:
    // the one now at the removed position, else the last one; none for an empty list.
    std::optional<QUuid> remove(const QUuid& id);
    // Sets inGrid of the first camera with this id; unknown ids change and write nothing.
    void setInGrid(const QUuid& id, bool inGrid);

    // How many cameras may join the grid by themselves (start-up, add).
    static constexpr qsizetype automaticGridMembers = 4;

Q_SIGNALS:
    void sourcesChanged();
    void selectedIDChanged();

private:
    void load();
    void save();
    void changeSources(QList<CameraSource> sources, Write write = Write::now);

    Preferences preferences_;
    QList<CameraSource> sources_;
    UnreadableCameras unreadable_;
    DelayFactory typingDelays_ = realDelays();
    std::unique_ptr<PendingDelay> typingWrite_;
    std::optional<QUuid> selectedID_;
};
