#pragma once

// The small window-system services the files and audio channels stand on, so that the channel logic
// runs against fakes in tests. The Qt implementations at the end are what the program uses.

#include "domain/json.h"
#include "host/file_panel.h"

#include <QByteArray>
#include <QFileIconProvider>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QThreadPool;
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace nuv {

// One reply of a host handler: a value, an error (code and message; details are always null) or
// the not-implemented marker.
struct HostError {
    QString code;
    QString message;
};
struct HostNotImplemented {};
using HostReply = std::variant<Json, HostError, HostNotImplemented>;
// Called exactly once per call.
using HostRespond = std::function<void(HostReply)>;

// The windows a panel can belong to.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // The editor window, or nullptr once it has gone (the channels then answer "closed").
    virtual QWidget* editorWindow() const = 0;
    // The application's key (active) window, or nullptr when none is.
    virtual QWidget* keyWindow() const = 0;
    // The user's Documents folder, or an empty text when the platform reports none.
    virtual QString documentsFolder() const = 0;
};

// Window-modal file panels opened without a nested event loop. `done` is called exactly once:
// with the chosen path, or nullopt when the user cancelled (or the panel went away with its window).
class FilePanels {
public:
    using Done = std::function<void(std::optional<QString>)>;
    virtual ~FilePanels() = default;
    // A save panel with `name` filled in; folders may be created. An empty `startFolder` leaves the
    // start folder to the platform.
    virtual void chooseSavePath(QWidget* parent, const QString& startFolder, const QString& name,
                                Done done) = 0;
    // An open panel for one existing file (no folders, no type filter).
    virtual void chooseFile(QWidget* parent, Done done) = 0;
    // An open panel for one folder; folders may be created.
    virtual void chooseFolder(QWidget* parent, const QString& startFolder, Done done) = 0;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Hands the address to the user's browser; true when the system reports that it opened it.
    virtual bool open(const QUrl& url) = 0;
};

class ImageClipboard {
public:
    virtual ~ImageClipboard() = default;
    // Replaces the clipboard's content with the image in these encodings (`tiff` may be empty:
    // then only PNG). True when at least one encoding was put on it.
    virtual bool putImage(const QByteArray& png, const QByteArray& tiff) = 0;
};

// One audio player made from the bytes of one sound. Volumes are 0 to 1.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
    virtual void setLoopForever() = 0;
    // -1 for looping forever, else the number of extra plays (0: play once).
    virtual int loops() const = 0;
    // Starts (or resumes) playback; true when it is playing afterwards.
    virtual bool play() = 0;
    virtual void pause() = 0;
    // Stops and rewinds.
    virtual void stop() = 0;
    virtual void rewind() = 0;
    virtual bool isPlaying() const = 0;
};

class AudioBackend {
public:
    struct Made {
        std::unique_ptr<AudioPlayer> player;  // nullptr on failure
        QString decodeError;                 // the decoder's description when decoding failed
        bool prepareFailed = false;          // decoded, but the player cannot be made ready
    };
    using Done = std::function<void(Made)>;
    virtual ~AudioBackend() = default;
    // Decodes `bytes` and prepares a player at volume 0; `done` is called exactly once, possibly
    // later from the event loop.
    virtual void makePlayer(const QByteArray& bytes, Done done) = 0;
};

// The services at the operating-system boundary that the host's channels stand on. Whatever is
// left empty is the Qt implementation below; tests hand in fakes so that no real panel, clipboard,
// browser or sound card is touched.
struct HostBackends {
    std::unique_ptr<FilePanels> panels;
    std::unique_ptr<UrlOpener> urls;
    std::unique_ptr<ImageClipboard> clipboard;
    std::unique_ptr<AudioBackend> audio;
};

// --- Qt implementations --------------------------------------------------------------------------

class QtWindowSystem final : public WindowSystem {
public:
    explicit QtWindowSystem(QWidget* editorWindow) : editor_(editorWindow) {}
    QWidget* editorWindow() const override { return editor_.data(); }
    QWidget* keyWindow() const override;
    QString documentsFolder() const override;

private:
    QPointer<QWidget> editor_;
};

// The file panel's icons and kinds. The stock provider looks up each file's type (reading its
// first bytes) and themed icon on the GUI thread, which held the window for about a second in a
// folder of a few thousand files. This one answers from what is already known: the generic file or
// folder icon, and the kind named by the file's suffix (everything after the name's first dot), the
// type database's description for that suffix as the stock provider shows it; a file without a
// suffix is of the unknown kind. Each suffix is looked up once. Safe to call from any thread.
class PanelFileKinds final : public QFileIconProvider {
public:
    PanelFileKinds();
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QString kindOfSuffix(const QString& suffix) const;

    QMimeDatabase types_;
    mutable QMutex kindsLock_;
    mutable QHash<QString, QString> kinds_;  // by suffix, as written
};

// The program's own panels (FilePanel): folders are read on a worker of their own.
class QtFilePanels final : public FilePanels {
public:
    QtFilePanels();
    ~QtFilePanels() override;
    void chooseSavePath(QWidget* parent, const QString& startFolder, const QString& name,
                        Done done) override;
    void chooseFile(QWidget* parent, Done done) override;
    void chooseFolder(QWidget* parent, const QString& startFolder, Done done) override;

private:
    // Without a start folder the panel opens in the folder of the last accepted panel, else in
    // the working folder.
    FilePanel* makePanel(FilePanel::Mode mode, const QString& startFolder, QWidget* parent) const;

    std::shared_ptr<QThreadPool> pool_;
    std::shared_ptr<const PanelFileKinds> kinds_;
    std::shared_ptr<QString> lastFolder_;
};

// True while a file panel of this program is open on `window` (the sidebar refuses to switch then).
bool hasOpenFilePanel(const QWidget* window);

class QtUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

class QtImageClipboard final : public ImageClipboard {
public:
    bool putImage(const QByteArray& png, const QByteArray& tiff) override;
};

// Players on QMediaPlayer, fed from an in-memory buffer. Without an audio output device a decoded
// player counts as not preparable.
class QtAudioBackend final : public AudioBackend {
public:
    // Selects Qt's FFmpeg media backend unless the environment names one: the GStreamer backend
    // never finishes loading from an in-memory device when no sound server runs. Construct it
    // before anything else uses Qt Multimedia.
    QtAudioBackend();
    void makePlayer(const QByteArray& bytes, Done done) override;
};

}  // namespace nuv
