#pragma once

#include "app/startup/exit_guards.h"
#include "embedding/engine.h"
#include "embedding/method_channel.h"
#include "platform/image_memory.h"
#include "storage/file_backups.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace nuv {

class AppLanguage;
class OriginalAssets;
class OriginalAudio;
class ChannelLanguageHost;
class PlantingPreferencesStore;
class LibraryPresets;
class FormationThumbnailCache;
class WindowBridge;
class LibraryPreopening;

enum class EngineRole { Main, Toolbox, Library };

// Whether the engine's surface is shown and focused.
enum class LifecycleState { Resumed, Inactive, Hidden };

// Everything one engine keeps once per instance. Made by the entry point, owned by the engine, and
// handed to whatever needs it; nothing here is shared with another engine.
class EngineContext : public QObject {
    Q_OBJECT
  public:
    // `preferencesDirectory` empty: the application-support folder.
    EngineContext(const EngineStart& start, EngineRole role, QString preferencesDirectory = QString());
    ~EngineContext() override;

    EngineRole role() const noexcept { return role_; }
    bool isSecondary() const noexcept { return role_ != EngineRole::Main; }
    const QString& engineName() const noexcept { return engineName_; }

    Messenger* messenger() const { return messenger_.data(); }
    MethodChannel channel(const QString& name) const { return MethodChannel(name, messenger_.data()); }
    EngineView* view() const { return view_.data(); }

    // The folder holding "assets/…"; assetPath("assets/branding/app-logo.png") is that file.
    const QString& assetDirectory() const noexcept { return assetDirectory_; }
    QString assetPath(const QString& key) const;
    const QString& preferencesDirectory() const noexcept { return preferencesDirectory_; }

    ExitGuards& exitGuards() noexcept { return exitGuards_; }
    AppLanguage& language() const { return *language_; }
    const ImageLimits& imageLimits() const noexcept { return imageLimits_; }
    void setImageLimits(const ImageLimits& limits) { imageLimits_ = limits; }

    PlantingPreferencesStore& plantingPreferences() const { return *plantingPreferences_; }
    // The engine's artwork store over its asset folder.
    OriginalAssets& artwork() const { return *artwork_; }
    // The built-in presets with their preview index and decoded-formation cache.
    LibraryPresets& libraryPresets() const { return *libraryPresets_; }

    // The library's row pictures, rendered from the engine's artwork.
    FormationThumbnailCache& thumbnails() const { return *thumbnails_; }
    // The engine's music and planting sounds over the audio channel.
    OriginalAudio& audio() const { return *audio_; }

    // The engine's writer of users' files. Every feature takes a copy of this one, so that all
    // replacements of one path within the engine wait for each other.
    const FileBackups& fileBackups() const noexcept { return fileBackups_; }

    // The engine's side of the windows channel (used by the main and toolbox engines).
    WindowBridge& windowBridge() const { return *windowBridge_; }

    // The main engine follows its editor window (active, inactive, minimised or hidden); the
    // secondary engines follow the texts the host sends on the lifecycle text channel.
    LifecycleState lifecycleState() const noexcept { return lifecycleState_; }

    // Library engine: where the host opens the library ahead of the page (none: the page opens it).
    const std::shared_ptr<LibraryPreopening>& libraryPreopening() const noexcept { return libraryPreopening_; }
    void setLibraryPreopening(std::shared_ptr<LibraryPreopening> preopening) {
        libraryPreopening_ = std::move(preopening);
    }

  signals:
    void lifecycleStateChanged(nuv::LifecycleState state);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setLifecycleState(LifecycleState state);
    void watchWindow();
    void updateFromWindow();

    EngineRole role_;
    QString engineName_;
    QPointer<Messenger> messenger_;
    QPointer<EngineView> view_;
    QString assetDirectory_;
    QString preferencesDirectory_;
    ExitGuards exitGuards_;
    ImageLimits imageLimits_;
    FileBackups fileBackups_;
    ChannelLanguageHost* languageHost_ = nullptr;  // child
    AppLanguage* language_ = nullptr;              // child
    OriginalAssets* artwork_ = nullptr;            // child
    std::unique_ptr<LibraryPresets> libraryPresets_;
    FormationThumbnailCache* thumbnails_ = nullptr;            // child
    PlantingPreferencesStore* plantingPreferences_ = nullptr;  // child
    WindowBridge* windowBridge_ = nullptr;                     // child
    OriginalAudio* audio_ = nullptr;                           // child
    LifecycleState lifecycleState_ = LifecycleState::Resumed;
    QPointer<QWidget> watchedWindow_;
    std::shared_ptr<LibraryPreopening> libraryPreopening_;
};

}  // namespace nuv
