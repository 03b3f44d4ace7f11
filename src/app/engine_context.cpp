/*
 * Builds the services that one engine keeps and tracks whether its surface is shown and focused.
 * For the main role the state comes from the editor window: the event filter notices a new window
 * or a change in its visibility or activity, and updateFromWindow reads the result. For the other
 * roles it comes from texts on the lifecycle channel. Both paths end in setLifecycleState, which
 * signals a real change and drops a repeat.
 */
#include "app/engine_context.h"

#include "editor/asset_bundle.h"
#include "editor/original_assets.h"
#include "embedding/text_channel.h"
#include "library/formation_thumbnail.h"
#include "library/library_presets.h"
#include "platform/app_language.h"
#include "platform/language_channel.h"
#include "platform/original_audio.h"
#include "platform/planting_preferences.h"
#include "platform/window_bridge.h"

#include <QDir>
#include <QEvent>
#include <QStandardPaths>

namespace nuv {

EngineContext::EngineContext(const EngineStart& start, EngineRole role, QString preferencesDirectory)
    : QObject(start.owner),
      role_(role),
      engineName_(start.engineName),
      messenger_(start.messenger),
      view_(start.view),
      assetDirectory_(start.assetDirectory),
      preferencesDirectory_(preferencesDirectory.isEmpty()
                                ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                : std::move(preferencesDirectory)) {
    // The order of construction matters: AppLanguage is given the language host and the thumbnail
    // cache is given the artwork, so the host and the artwork are made before them.
    languageHost_ = new ChannelLanguageHost(start.messenger, this);
    language_ = new AppLanguage(preferencesDirectory_, languageHost_, this);
    artwork_ = new OriginalAssets(AssetBundle(assetDirectory_), nullptr, this);
    libraryPresets_ = std::make_unique<LibraryPresets>(AssetBundle(assetDirectory_));
    thumbnails_ = new FormationThumbnailCache(*artwork_, nullptr, this);
    plantingPreferences_ = new PlantingPreferencesStore(preferencesDirectory_, this);
    windowBridge_ = new WindowBridge(channel(QString::fromLatin1(WindowBridge::kChannelName)), {}, this);
    audio_ = new OriginalAudio(channel(QString::fromLatin1(OriginalAudio::kChannelName)), assetDirectory_, {},
                               this);

    if (role_ == EngineRole::Main) {
        if (view_) {
            view_->installEventFilter(this);
            watchWindow();
        }
    } else {
        TextChannel(QString::fromLatin1(kLifecycleTextChannel), start.messenger)
            .setMessageHandler([this](const QString& text) {
                // A text that matches none of the three leaves the state as it was.
                if (text == QLatin1String(kLifecycleResumed))
                    setLifecycleState(LifecycleState::Resumed);
                else if (text == QLatin1String(kLifecycleInactive))
                    setLifecycleState(LifecycleState::Inactive);
                else if (text == QLatin1String(kLifecycleHidden))
                    setLifecycleState(LifecycleState::Hidden);
            });
    }
}

EngineContext::~EngineContext() {
    // The thumbnails render with the artwork, so they go first.
    delete thumbnails_;
    thumbnails_ = nullptr;
    // The handler set in the constructor captured this object, so it is taken off before the
    // object goes. The messenger may already be gone by then.
    if (messenger_) messenger_->setMessageHandler(QString::fromLatin1(kLifecycleTextChannel), {});
}

QString EngineContext::assetPath(const QString& key) const {
    return QDir(assetDirectory_).filePath(key);
}

void EngineContext::setLifecycleState(LifecycleState state) {
    if (state == lifecycleState_) return;
    lifecycleState_ = state;
    emit lifecycleStateChanged(state);
}

void EngineContext::watchWindow() {
    QWidget* window = view_ ? view_->window() : nullptr;
    if (window == watchedWindow_) return;
    // The view's own filter was installed in the constructor and must stay, since it reports
    // reparenting. Only a separate top-level window is added or dropped here.
    if (watchedWindow_ && watchedWindow_ != view_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window;
    if (window && window != view_) window->installEventFilter(this);
    updateFromWindow();
}

void EngineContext::updateFromWindow() {
    QWidget* window = watchedWindow_.data();
    if (!window) return;
    // Tested before activity, so a hidden or minimised window counts as Hidden whatever
    // isActiveWindow says.
    if (!window->isVisible() || window->isMinimized()) {
        setLifecycleState(LifecycleState::Hidden);
    } else if (!window->isActiveWindow()) {
        setLifecycleState(LifecycleState::Inactive);
    } else {
        setLifecycleState(LifecycleState::Resumed);
    }
}

bool EngineContext::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            if (watched == view_) watchWindow();
            break;
        case QEvent::ActivationChange:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
            if (watched == watchedWindow_) updateFromWindow();
            break;
        default:
            break;
    }
    // Events are only observed here; the base class decides what is returned.
    return QObject::eventFilter(watched, event);
}

}  // namespace nuv
