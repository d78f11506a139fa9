#include "settings/sidebar_model.h"

#include "settings/subtitle.h"
#include "sources/source_store.h"

#include <QCoreApplication>

SidebarModel::SidebarModel(SourceStore& store, VideoInputLister videoInputs, QObject* parent)
    : QAbstractListModel(parent), store_(store), videoInputs_(std::move(videoInputs)),
      cameras_(store.sources())
{
    connect(&store_, &SourceStore::sourcesChanged, this, &SidebarModel::followStore);
}

void SidebarModel::refreshDevices()
{
    devices_.reset();
    if (!cameras_.isEmpty())
        Q_EMIT dataChanged(index(1), index(int(cameras_.size())));
}

void SidebarModel::followStore()
{
    if (moving_)
        return;
    // Devices come and go: the next subtitle that needs them asks again.
    devices_.reset();
    const QList<CameraSource>& now = store_.sources();
    const bool sameRows =
        std::equal(cameras_.cbegin(), cameras_.cend(), now.cbegin(), now.cend(),
                   [](const CameraSource& a, const CameraSource& b) { return a.id == b.id; });
    if (sameRows) {
        cameras_ = now;
        if (!cameras_.isEmpty())
            Q_EMIT dataChanged(index(1), index(int(cameras_.size())));
        return;
    }
    beginResetModel();
    cameras_ = now;
    endResetModel();
}

int SidebarModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(cameras_.size()) + 2;
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const RowType type = row == 0              ? RowType::heading
                         : row == generalRow() ? RowType::general
                                               : RowType::camera;
    if (role == rowTypeRole)
        return int(type);

    if (type == RowType::heading)
        //: Heading over the cameras in the list on the left of the settings window.
        return role == Qt::DisplayRole ? QCoreApplication::translate("Sidebar", "Cameras")
                                       : QVariant();
    if (type == RowType::general)
        //: Row of the list on the left of the settings window: the page of settings for the whole
        //: program.
        return role == Qt::DisplayRole ? QCoreApplication::translate("Sidebar", "General")
                                       : QVariant();

    const CameraSource& camera = cameras_.at(row - 1);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        //: A camera without a name in the list on the left of the settings window.
        return camera.name.isEmpty() ? QCoreApplication::translate("Sidebar", "Untitled camera")
                                     : camera.name;
    case Qt::AccessibleDescriptionRole:
    case subtitleRole:
        return subtitle(camera, devicesFor(camera));
    case idRole:
        return camera.id;
    case kindRole:
        return int(camera.kind);
    case inGridRole:
        return camera.inGrid.value_or(false);
    default:
        return {};
    }
}

const QList<VideoInput>& SidebarModel::devicesFor(const CameraSource& camera) const
{
    static const QList<VideoInput> none;
    // Only a chosen device needs its name looked up; asking the system loads its whole media
    // stack, which most windows never need.
    if (!traits(camera.kind).isCaptureDevice || camera.deviceID.isEmpty())
        return none;
    if (!devices_)
        devices_ = videoInputs_ ? videoInputs_() : QList<VideoInput>();
    return *devices_;
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    const auto type = RowType(data(index, rowTypeRole).toInt());
    switch (type) {
    case RowType::heading:
        return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    case RowType::general:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case RowType::camera:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    }
    return Qt::NoItemFlags;
}

bool SidebarModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                            const QModelIndex& destinationParent, int destinationChild)
{
    const int cameraCount = int(cameras_.size());
    if (sourceParent.isValid() || destinationParent.isValid() || count < 1 || sourceRow < 1 ||
        sourceRow + count - 1 > cameraCount)
        return false;
    const int destination = std::clamp(destinationChild, 1, cameraCount + 1);
    if (destination >= sourceRow && destination <= sourceRow + count)
        return true; // onto itself: nothing moves
    if (!beginMoveRows({}, sourceRow, sourceRow + count - 1, {}, destination))
        return false;

    QList<CameraSource> moved = cameras_.mid(sourceRow - 1, count);
    QList<CameraSource> rest = cameras_;
    rest.remove(sourceRow - 1, count);
    const int insertAt = destination > sourceRow ? destination - 1 - count : destination - 1;
    for (int i = 0; i < count; ++i)
        rest.insert(insertAt + i, moved.at(i));
    cameras_ = rest;
    moving_ = true;
    store_.setSources(rest);
    moving_ = false;
    endMoveRows();
    return true;
}

std::optional<SettingsPage> SidebarModel::pageAt(int row) const
{
    if (row == generalRow())
        return SettingsPage::general();
    if (row >= 1 && row <= cameras_.size())
        return SettingsPage::of(cameras_.at(row - 1).id);
    return std::nullopt;
}

int SidebarModel::rowOf(const SettingsPage& page) const
{
    if (!page.isCamera())
        return generalRow();
    for (int i = 0; i < cameras_.size(); ++i) {
        if (cameras_.at(i).id == page.camera)
            return i + 1;
    }
    return -1;
}
