#pragma once

#include "settings/settings_page.h"
#include "settings/video_inputs.h"
#include "sources/camera_source.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

class SourceStore;

// The sidebar's rows over the store: the "Cameras" heading, one row per camera in list order, then
// the General row. Moving camera rows (dragging, or moveRows) writes the new order to the store in
// one assignment. GUI thread only.
class SidebarModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class RowType { heading, camera, general };
    enum Role {
        rowTypeRole = Qt::UserRole + 1, // RowType as int
        idRole,                         // QUuid of a camera row
        subtitleRole,                   // QString
        kindRole,                       // SourceKind as int
        inGridRole,                     // bool
    };

    SidebarModel(SourceStore& store, VideoInputLister videoInputs, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    // List-move semantics: the rows go before the row at `destinationChild`. Only camera rows move;
    // a destination on the heading means the top, on the General row the end.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                  const QModelIndex& destinationParent, int destinationChild) override;

    std::optional<SettingsPage> pageAt(int row) const;
    int rowOf(const SettingsPage& page) const;
    int generalRow() const { return int(cameras_.size()) + 1; }

    // Looks the capture devices up again (their names are camera rows' subtitles).
    void refreshDevices();

private:
    void followStore();
    // The capture devices, looked up on first need.
    const QList<VideoInput>& devicesFor(const CameraSource& camera) const;

    SourceStore& store_;
    VideoInputLister videoInputs_;
    mutable std::optional<QList<VideoInput>> devices_;
    QList<CameraSource> cameras_;
    bool moving_ = false;
};
