#pragma once

#include "settings/settings_environment.h"
#include "settings/settings_page.h"
#include "sources/source_kind.h"

#include "sources/camera_source.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <optional>

class CamerasOnNetworkDialog;
class GeneralPage;
class QLabel;
class Sidebar;
class SourceEditor;

// The settings window's content: the sidebar on the left, and on the right the column title over
// the page the sidebar has chosen: a camera's editor, the General page, or the placeholder. Every
// change goes straight into the store; there is nothing to save.
//
// The page is chosen when the view is first shown (the General page when asked or when there is
// no camera, else the store's selected camera) and kept across hiding and showing. A camera page
// gets a fresh editor every time it is shown. GUI thread only.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsView(SettingsEnvironment environment, bool startOnGeneral = false,
                          QWidget* parent = nullptr);
    ~SettingsView() override;

    std::optional<SettingsPage> page() const { return page_; }
    void setPage(const SettingsPage& page);

    // "Varno" for the placeholder, "General", or the camera's name ("Camera" when it has none).
    QString columnTitle() const;

    // Adds a camera of this kind and shows its page.
    void add(SourceKind kind);
    // Opens "Cameras on This Network"; a camera it finds is added and shown.
    void findCameras();
    // Adds a camera made elsewhere (it gets a new id) and shows its page.
    void addCamera(CameraSource camera);
    // Deletes the camera (and its token) and shows the camera the store names in its place, or the
    // General page when none is left.
    void remove(const QUuid& camera);

    // Writes what typing on the page left unwritten to the settings file and the keyring now,
    // waiting at most `keyringWait` for the keyring (the program is about to quit).
    void writeTypedChanges(std::chrono::milliseconds keyringWait = {});

    Sidebar* sidebar() const { return sidebar_; }
    // The page on show; null when another kind of page is.
    SourceEditor* editor() const;
    GeneralPage* generalPage() const;
    // The open "Cameras on This Network" dialog; null when none is open.
    CamerasOnNetworkDialog* camerasDialog() const;
    // The placeholder's description; empty when it is not on show.
    QString placeholderText() const;

Q_SIGNALS:
    void columnTitleChanged(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showDetail();
    void followStore();
    void refreshTitle();
    QWidget* makePlaceholder();

    SettingsEnvironment environment_;
    bool startOnGeneral_;
    std::optional<SettingsPage> page_;
    // The camera whose editor is on show, if any: an editor stays while its camera does.
    std::optional<QUuid> shownCamera_;
    Sidebar* sidebar_;
    QLabel* title_;
    QWidget* detail_;
    QWidget* content_ = nullptr;
    QLabel* placeholderDescription_ = nullptr;
    QPointer<CamerasOnNetworkDialog> camerasDialog_;
};
