#pragma once

// Shared by the settings window's widget tests: a store over a throw-away settings file, an
// in-memory keychain, a hand-driven clock for the preview's pause and the controllers' retries,
// recorded pipelines, and stand-ins for the capture devices, ffmpeg, open at login and the
// confirmation dialog.

#include "settings/settings_view.h"
#include "sources/source_store.h"
#include "stream/stream_controller.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/recording_pipelines.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

class FakeLoginItem final : public LoginItem
{
public:
    bool enabled = false;
    std::optional<QString> failure;
    bool isEnabled() const override { return enabled; }
    std::optional<QString> setEnabled(bool on) override
    {
        if (failure)
            return failure;
        enabled = on;
        return std::nullopt;
    }
};

// Each General page gets its own item; they all share the fixture's state.
class LoginItemProxy final : public LoginItem
{
public:
    explicit LoginItemProxy(FakeLoginItem& target) : target_(target) {}
    bool isEnabled() const override { return target_.isEnabled(); }
    std::optional<QString> setEnabled(bool on) override { return target_.setEnabled(on); }

private:
    FakeLoginItem& target_;
};

inline CameraSource settingsCamera(const QString& name, SourceKind kind = SourceKind::mjpeg,
                                   const QString& url = {})
{
    CameraSource c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.kind = kind;
    c.url = url;
    return c;
}

struct SettingsFixture
{
    QTemporaryDir dir;
    std::shared_ptr<QSettings> settings;
    std::shared_ptr<MemoryTokenBackend> keychain;
    std::unique_ptr<SourceStore> store;
    ManualDelays pauses;  // the preview's pause after an edit
    ManualDelays retries; // the preview controller's own waits
    ManualDelays typing;  // the pause after typing before the file and the keyring are written
    std::unique_ptr<RecordingPipelines> pipelines;
    QList<VideoInput> devices;
    std::optional<QString> ffmpeg = QStringLiteral("/usr/bin/ffmpeg");
    FakeLoginItem login;
    bool confirmAnswer = true;
    QStringList confirmTitles;

    // With `realPipelines` the cameras' own pipelines run behind the recording.
    explicit SettingsFixture(const QList<CameraSource>& cameras = {}, bool realPipelines = false)
        : settings(std::make_shared<QSettings>(dir.filePath(QStringLiteral("Varno.conf")),
                                               QSettings::IniFormat)),
          keychain(MemoryTokenBackend::install()),
          pipelines(std::make_unique<RecordingPipelines>(realPipelines))
    {
        store = std::make_unique<SourceStore>(std::make_unique<QSettings>(
            dir.filePath(QStringLiteral("Varno.conf")), QSettings::IniFormat));
        store->setTypingDelays(typing.factory());
        store->setSources(cameras);
    }

    SettingsEnvironment environment()
    {
        SettingsEnvironment environment;
        environment.store = store.get();
        environment.preferences = settings;
        environment.makeController = [this](QObject* parent) {
            return new StreamController(parent, settings, retries.factory(), pipelines->factory());
        };
        environment.delays = pauses.factory();
        environment.typingDelays = typing.factory();
        environment.videoInputs = [this] { return devices; };
        environment.ffmpegPath = [this] { return ffmpeg; };
        environment.loginItem = [this]() -> std::unique_ptr<LoginItem> {
            return std::make_unique<LoginItemProxy>(login);
        };
        environment.confirmDelete = [this](QWidget*, const QString& title, const QString&) {
            confirmTitles.append(title);
            return confirmAnswer;
        };
        return environment;
    }

    std::unique_ptr<SettingsView> makeView(bool startOnGeneral = false)
    {
        auto view = std::make_unique<SettingsView>(environment(), startOnGeneral);
        view->resize(820, 580);
        view->show();
        return view;
    }

    // Starts the store again over this stored list, as the program would at its next start.
    void loadStoredList(const QByteArray& json)
    {
        settings->setValue(QStringLiteral("sources"), json);
        settings->sync();
        store = std::make_unique<SourceStore>(std::make_unique<QSettings>(
            dir.filePath(QStringLiteral("Varno.conf")), QSettings::IniFormat));
        store->setTypingDelays(typing.factory());
    }

    // The user stops typing: every pause after typing runs out.
    void pauseTyping()
    {
        while (typing.fireNext()) {
        }
    }

    // The list as the next start of the program would read it.
    QList<CameraSource> savedSources() const
    {
        SourceStore reread(std::make_unique<QSettings>(dir.filePath(QStringLiteral("Varno.conf")),
                                                       QSettings::IniFormat));
        return reread.sources();
    }

    std::optional<CameraSource> camera(const QUuid& id) const
    {
        for (const CameraSource& c : store->sources()) {
            if (c.id == id)
                return c;
        }
        return std::nullopt;
    }
};
