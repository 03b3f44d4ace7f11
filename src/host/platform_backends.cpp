#include "host/platform_backends.h"

#include "widgets/screen_fit.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QClipboard>
#include <QCoroTask>
#include <QDesktopServices>
#include <QThreadPool>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include "widgets/dialog_finished.h"

namespace nuv {

namespace {

// Awaits the panel's end through the one dialog-end awaiter, which also ends when the panel goes
// away with its window; the panel is deleted only after its choice has been read.
QCoro::Task<void> runPanel(FilePanel* panel, std::shared_ptr<QString> lastFolder, FilePanels::Done done) {
    auto waiting = acceptedValue(panel, [lastFolder](FilePanel& ended) -> std::optional<QString> {
        if (ended.chosenPath().isEmpty()) return std::nullopt;
        *lastFolder = ended.folder();
        return ended.chosenPath();
    });
    std::optional<QString> path = co_await waiting;
    if (done) done(std::move(path));
}

constexpr auto kPanelName = "nuv-file-panel";
// A decoder that neither loads nor fails within this time is taken as failed, so that the audio
// channel's queue of calls can never stall behind it.
constexpr int kDecodeTimeoutMs = 15000;

// Opens the panel window-modal over its window and answers once, when it ends: with the chosen
// path, or nothing when it was cancelled or went away with its window. The folder of an accepted
// panel is where the next panel without a start folder opens.
void openPanel(FilePanel* panel, std::shared_ptr<QString> lastFolder, FilePanels::Done done) {
    panel->setObjectName(QString::fromLatin1(kPanelName));
    panel->setWindowModality(Qt::WindowModal);
    // Wide enough for the name, size, type and date columns in either language, within the screen.
    QWidget* over = panel->parentWidget();
    const QRect screen = availableScreenGeometry(over ? over->geometry().center() : QPoint(), over);
    panel->resize(fitRect(QRect(0, 0, 780, 480), screen).size());
    panel->open();
    QCoro::Task<void> running = runPanel(panel, std::move(lastFolder), std::move(done));
}

class QtAudioPlayer final : public AudioPlayer {
public:
    explicit QtAudioPlayer(const QByteArray& bytes) : bytes_(bytes), buffer_(&bytes_) {
        buffer_.open(QIODevice::ReadOnly);
        output_.setVolume(0.0F);
        player_.setAudioOutput(&output_);
    }
    QMediaPlayer& media() { return player_; }
    void load() { player_.setSourceDevice(&buffer_); }

    void setVolume(float volume) override { output_.setVolume(volume); }
    float volume() const override { return output_.volume(); }
    void setLoopForever() override { player_.setLoops(QMediaPlayer::Infinite); }
    int loops() const override {
        const int loops = player_.loops();
        return loops < 0 ? -1 : loops - 1;
    }
    bool play() override {
        player_.play();
        return isPlaying();
    }
    void pause() override { player_.pause(); }
    void stop() override { player_.stop(); }
    void rewind() override { player_.setPosition(0); }
    bool isPlaying() const override {
        return player_.playbackState() == QMediaPlayer::PlayingState;
    }

private:
    // Declaration order matters: the player goes first, then its output, then the buffer it reads.
    QByteArray bytes_;
    QBuffer buffer_;
    QAudioOutput output_;
    QMediaPlayer player_;
};

// Holds a player while its media loads and reports the outcome once.
class PendingPlayer final : public QObject {
public:
    PendingPlayer(std::unique_ptr<QtAudioPlayer> player, AudioBackend::Done done)
        : player_(std::move(player)), done_(std::move(done)) {
        QMediaPlayer& media = player_->media();
        connect(&media, &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus status) {
                    if (status == QMediaPlayer::LoadedMedia ||
                        status == QMediaPlayer::BufferedMedia) {
                        succeed();
                    } else if (status == QMediaPlayer::InvalidMedia) {
                        fail(player_->media().errorString());
                    }
                });
        connect(&media, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& text) { fail(text); });
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { fail(QStringLiteral("音频解码超时")); });
        timer_.start(kDecodeTimeoutMs);
        player_->load();
    }

private:
    void succeed() {
        AudioBackend::Made made;
        if (QMediaDevices::defaultAudioOutput().isNull()) {
            made.prepareFailed = true;
        } else {
            made.player = std::move(player_);
        }
        finish(std::move(made));
    }
    void fail(const QString& text) {
        AudioBackend::Made made;
        made.decodeError = text.isEmpty() ? QStringLiteral("无法解码音频") : text;
        finish(std::move(made));
    }
    void finish(AudioBackend::Made made) {
        if (!done_) {
            return;
        }
        timer_.stop();
        if (player_) {
            player_->media().disconnect(this);
        }
        auto done = std::move(done_);
        done_ = nullptr;
        deleteLater();
        done(std::move(made));
    }

    std::unique_ptr<QtAudioPlayer> player_;
    AudioBackend::Done done_;
    QTimer timer_;
};

}  // namespace

PanelFileKinds::PanelFileKinds() {
    setOptions(QFileIconProvider::DontUseCustomDirectoryIcons);
}

QIcon PanelFileKinds::icon(const QFileInfo& info) const {
    return icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
}

QString PanelFileKinds::type(const QFileInfo& info) const {
    if (!info.isFile()) {
        // Folders, links to nothing, devices: the stock texts, which need no look-up.
        return QFileIconProvider::type(info);
    }
    return kindOfSuffix(info.completeSuffix());
}

QString PanelFileKinds::kindOfSuffix(const QString& suffix) const {
    const QMutexLocker locked(&kindsLock_);
    const auto known = kinds_.constFind(suffix);
    if (known != kinds_.constEnd()) {
        return *known;
    }
    // By name only: the type database's glob tables, never the file's content.
    const QList<QMimeType> named =
        suffix.isEmpty() ? QList<QMimeType>()
                         : types_.mimeTypesForFileName(QStringLiteral("x.") + suffix);
    const QMimeType kind =
        named.isEmpty() ? types_.mimeTypeForName(QStringLiteral("application/octet-stream"))
                        : named.first();
    const QString text = kind.comment().isEmpty() ? kind.name() : kind.comment();
    kinds_.insert(suffix, text);
    return text;
}

QWidget* QtWindowSystem::keyWindow() const {
    return QApplication::activeWindow();
}

QString QtWindowSystem::documentsFolder() const {
    return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
}

QtFilePanels::QtFilePanels()
    : pool_(std::make_shared<QThreadPool>()),
      kinds_(std::make_shared<const PanelFileKinds>()),
      lastFolder_(std::make_shared<QString>()) {
    // One folder is read at a time per panel; two panels may be open, one on each window.
    pool_->setMaxThreadCount(2);
}

QtFilePanels::~QtFilePanels() = default;

FilePanel* QtFilePanels::makePanel(FilePanel::Mode mode, const QString& startFolder, QWidget* parent) const {
    const QString folder = !startFolder.isEmpty() ? startFolder : *lastFolder_;
    return new FilePanel(mode, folder, pool_, kinds_, parent);
}

void QtFilePanels::chooseSavePath(QWidget* parent, const QString& startFolder, const QString& name,
                                  Done done) {
    FilePanel* panel = makePanel(FilePanel::Mode::SaveFile, startFolder, parent);
    panel->setFileName(name);
    openPanel(panel, lastFolder_, std::move(done));
}

void QtFilePanels::chooseFile(QWidget* parent, Done done) {
    openPanel(makePanel(FilePanel::Mode::OpenFile, QString(), parent), lastFolder_,
              std::move(done));
}

void QtFilePanels::chooseFolder(QWidget* parent, const QString& startFolder, Done done) {
    openPanel(makePanel(FilePanel::Mode::ChooseFolder, startFolder, parent), lastFolder_,
              std::move(done));
}

bool hasOpenFilePanel(const QWidget* window) {
    if (window == nullptr) {
        return false;
    }
    const auto panels = window->findChildren<FilePanel*>(QString::fromLatin1(kPanelName));
    for (const FilePanel* panel : panels) {
        if (panel->isVisible()) {
            return true;
        }
    }
    return false;
}

bool QtUrlOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool QtImageClipboard::putImage(const QByteArray& png, const QByteArray& tiff) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    if (!tiff.isEmpty()) {
        data->setData(QStringLiteral("image/tiff"), tiff);
    }
    clipboard->setMimeData(data);
    return true;
}

QtAudioBackend::QtAudioBackend() {
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }
}

void QtAudioBackend::makePlayer(const QByteArray& bytes, Done done) {
    // The pending object deletes itself once it has reported.
    new PendingPlayer(std::make_unique<QtAudioPlayer>(bytes), std::move(done));
}

}  // namespace nuv
