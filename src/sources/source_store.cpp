#include "sources/source_store.h"

#include "sources/keychain.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace {

CameraSource newCamera(SourceKind kind)
{
    CameraSource camera;
    camera.id = QUuid::createUuid();
    camera.kind = kind;
    const bool captureDevice = traits(kind).isCaptureDevice;
    if (captureDevice)
        //: The name a camera on this computer gets when it is added in the settings; the user
        //: can change it.
        camera.name = QCoreApplication::translate("SourceStore", "Camera");
    else
        //: The name a camera gets when it is added in the settings; the user can change it.
        camera.name = QCoreApplication::translate("SourceStore", "New camera");
    camera.mirror = captureDevice;
    camera.interval = 2;
    return camera;
}

} // namespace

SourceStore::SourceStore(Preferences preferences, QObject* parent)
    : QObject(parent), preferences_(std::move(preferences))
{
    load();
}

SourceStore::SourceStore(std::unique_ptr<QSettings> settings, QObject* parent)
    : SourceStore(Preferences(std::shared_ptr<QSettings>(std::move(settings))), parent)
{
}

SourceStore::~SourceStore()
{
    writeTypedChanges();
}

SourceStore& SourceStore::shared()
{
    static QPointer<SourceStore> store;
    if (!store) {
        Q_ASSERT(QCoreApplication::instance());
        store = new SourceStore(Preferences(), QCoreApplication::instance());
    }
    return *store;
}

void SourceStore::load()
{
    const QVariant stored = preferences_.storedSources();
    std::optional<CameraList> decoded;
    if (stored.typeId() == QMetaType::QByteArray)
        decoded = CameraSource::decodeList(stored.toByteArray());

    if (decoded) {
        sources_ = std::move(decoded->sources);
        unreadable_ = std::move(decoded->unreadable);
        const bool undecided = std::all_of(sources_.cbegin(), sources_.cend(),
                                           [](const CameraSource& s) { return !s.inGrid; });
        if (undecided) {
            for (qsizetype i = 0; i < sources_.size(); ++i)
                sources_[i].inGrid = i < automaticGridMembers;
            save();
        }
    } else {
        if (stored.isValid())
            preferences_.setAsideUnreadableSources(stored);
        // Not saved: until the user changes something it gets a new id at every launch.
        sources_ = {newCamera(SourceKind::device)};
    }

    const QVariant selected = preferences_.storedSelection();
    std::optional<QUuid> id;
    if (selected.typeId() == QMetaType::QString)
        id = uuidFromCanonicalText(selected.toString());
    setSelectedID(id);
}

void SourceStore::save()
{
    typingWrite_.reset();
    const QByteArray json = CameraSource::encodeList(sources_, unreadable_);
    if (json.isEmpty())
        return;
    preferences_.setStoredSources(json);
}

void SourceStore::setTypingDelays(DelayFactory delays)
{
    typingDelays_ = std::move(delays);
}

void SourceStore::writeTypedChanges()
{
    if (typingWrite_)
        save();
}

void SourceStore::changeSources(QList<CameraSource> sources, Write write)
{
    sources_ = std::move(sources);
    if (write == Write::now)
        save();
    else
        typingWrite_ = typingDelays_(typingPause, [this] { save(); });
    Q_EMIT sourcesChanged();
}

void SourceStore::setSources(QList<CameraSource> sources)
{
    changeSources(std::move(sources));
}

void SourceStore::setSource(qsizetype index, const CameraSource& source, Write write)
{
    if (index < 0 || index >= sources_.size())
        return;
    QList<CameraSource> sources = sources_;
    sources[index] = source;
    changeSources(std::move(sources), write);
}

bool SourceStore::setSource(const CameraSource& source, Write write)
{
    const auto it = std::find_if(sources_.cbegin(), sources_.cend(),
                                 [&](const CameraSource& s) { return s.id == source.id; });
    if (it == sources_.cend())
        return false;
    setSource(it - sources_.cbegin(), source, write);
    return true;
}

void SourceStore::setSelectedID(std::optional<QUuid> id)
{
    selectedID_ = id;
    preferences_.setSelection(id);
    Q_EMIT selectedIDChanged();
}

std::optional<CameraSource> SourceStore::selected() const
{
    if (selectedID_) {
        for (const CameraSource& source : sources_) {
            if (source.id == *selectedID_)
                return source;
        }
    }
    if (sources_.isEmpty())
        return std::nullopt;
    return sources_.first();
}

QList<CameraSource> SourceStore::gridSources() const
{
    QList<CameraSource> members;
    for (const CameraSource& source : sources_) {
        if (source.inGrid.value_or(false))
            members.append(source);
    }
    return members;
}

QUuid SourceStore::add(SourceKind kind)
{
    CameraSource camera = newCamera(kind);
    camera.inGrid = gridSources().size() < automaticGridMembers;
    QList<CameraSource> sources = sources_;
    sources.append(camera);
    changeSources(std::move(sources));
    return camera.id;
}

std::optional<QUuid> SourceStore::remove(const QUuid& id)
{
    const auto byId = [&](const CameraSource& s) { return s.id == id; };
    const auto found = std::find_if(sources_.cbegin(), sources_.cend(), byId);
    const qsizetype position = found == sources_.cend() ? 0 : found - sources_.cbegin();

    // Also for an unknown id: a token left behind by an earlier removal goes too.
    Keychain::store(std::nullopt, canonicalUuid(id), this);

    QList<CameraSource> sources = sources_;
    sources.removeIf(byId);
    changeSources(std::move(sources));

    if (selectedID_ == id) {
        setSelectedID(sources_.isEmpty() ? std::nullopt
                                         : std::optional<QUuid>(sources_.first().id));
    }

    if (sources_.isEmpty())
        return std::nullopt;
    return position < sources_.size() ? sources_.at(position).id : sources_.last().id;
}

void SourceStore::setInGrid(const QUuid& id, bool inGrid)
{
    const auto it = std::find_if(sources_.cbegin(), sources_.cend(),
                                 [&](const CameraSource& s) { return s.id == id; });
    if (it == sources_.cend())
        return;
    QList<CameraSource> sources = sources_;
    sources[it - sources_.cbegin()].inGrid = inGrid;
    changeSources(std::move(sources));
}
