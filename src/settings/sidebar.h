#pragma once

#include "settings/settings_page.h"
#include "settings/video_inputs.h"
#include "sources/source_kind.h"

#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QListView;
class QMenu;
class QToolButton;
class SidebarModel;
class SourceStore;

// The settings window's left column: the cameras (drag to reorder, a context menu for the
// multi-camera view and deleting), the General row, and under the list the add menu and the
// delete button; between them, when the stored list holds cameras this version cannot read, a
// line that says how many (they stay in the list, unseen). Deleting from here happens at once,
// without asking: the minus button, the context menu's "Delete" and the Delete key on the list. GUI
// thread only.
class Sidebar : public QWidget
{
    Q_OBJECT

public:
    Sidebar(SourceStore& store, VideoInputLister videoInputs, QWidget* parent = nullptr);
    ~Sidebar() override;

    // Selects the page's row (none clears the selection) without announcing it.
    void setPage(const std::optional<SettingsPage>& page);
    // The camera whose row is selected; none when General or nothing is.
    std::optional<QUuid> selectedCamera() const;

    // The context menu of a camera's row, for the caller to show (and own).
    std::unique_ptr<QMenu> contextMenu(const QUuid& camera);

    QListView* list() const { return list_; }
    SidebarModel* model() const { return model_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* deleteButton() const { return delete_; }
    QLabel* newerVersionNote() const { return newerVersionNote_; }

Q_SIGNALS:
    // The user chose a row.
    void pageChosen(const SettingsPage& page);
    void addRequested(SourceKind kind);
    void findCamerasRequested();
    void deleteRequested(const QUuid& camera);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectionChanged();
    void deleteSelected();
    void refreshDeleteButton();
    void refreshNewerVersionNote();

    SourceStore& store_;
    SidebarModel* model_;
    QListView* list_;
    QLabel* newerVersionNote_;
    QToolButton* add_;
    QToolButton* delete_;
    bool settingPage_ = false;
};
