/*
 * Loads the preset preview index on a worker thread, draws the rounded logo, and runs a page that
 * hosts the editor workspace. In main mode showWorkspace opens the repository, restores the tabs
 * and puts the workspace in place of the placeholder; the workspace's closed signal leads to
 * closeWorkspace, which flushes the tabs and shows the placeholder again. The page can be
 * destroyed while either coroutine is suspended, so both hold a QPointer to it and test that
 * before touching members again.
 */
#include "app/stand_ins.h"

#include "app/editor_workspace.h"
#include "app/engine_context.h"
#include "domain/errors.h"
#include "platform/app_language.h"
#include "storage/formation_repository.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <variant>

namespace nuv {
namespace {

constexpr const char* kLogoAsset = "assets/branding/app-logo.png";

// Runs on a pool thread, so it works from its argument alone and returns the hash by value.
// Problems other than a missing file are thrown, for the caller to carry over to the GUI thread.
QHash<QString, Json> readPresetPreviews(const QString& file) {
    QFile input(file);
    if (!input.exists()) {
        // Nothing generates the index yet; until the library's own index replaces this stand-in a
        // missing asset counts as an empty index, so the program can start.
        qInfo().noquote() << "preset preview index missing:" << file;
        return {};
    }
    if (!input.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("无法读取预设预览索引"), file);
    if (input.size() > static_cast<qint64>(kMaxFileBytes)) {
        throw FileSystemError(QStringLiteral("预设预览索引过大"), file);
    }
    // The read itself is capped at one byte over the limit, so the buffer stays bounded even if
    // the file grows after the size check.
    const QByteArray bytes = input.read(static_cast<qint64>(kMaxFileBytes) + 1);
    const Json document =
        readJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                 QStringLiteral("预设预览索引格式无效"));
    const Json& presets = jsonObject(jsonRequired(document, "presets"), "presets");
    QHash<QString, Json> previews;
    for (auto it = presets.begin(); it != presets.end(); ++it) {
        // Called for its check of the member alone; the returned value is not used.
        jsonObject(it.value(), "presets");
        previews.insert(fromUtf8(it.key()), it.value());
    }
    return previews;
}

QLabel* centredLabel(QWidget* parent, int pointSize, QRgb colour) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(colour));
    label->setPalette(palette);
    return label;
}

}  // namespace

// `size` and `radius` are in device-independent pixels: size 40 makes a pixmap of 80 x 80 real
// pixels, while the painter still works in coordinates from 0 to 40. That needs the ratio set
// before the painter begins. The transparent fill is needed too, because a new pixmap's content is
// undefined and the corners outside the clip are not painted.
QPixmap roundedLogo(const QString& file, int size, int radius) {
    const QPixmap source(file);
    if (source.isNull()) return QPixmap();
    const qreal ratio = 2.0;  // drawn at twice the size so it stays sharp on dense screens
    QPixmap rounded(QSize(size, size) * ratio);
    rounded.setDevicePixelRatio(ratio);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(QRectF(0, 0, size, size), source, QRectF(source.rect()));
    return rounded;
}

// The initialiser of once_ copies file_ and previews_, so both must stay declared before it in the
// class. The lambda fills the hash through the shared pointer, which is why previews() sees the
// entries after the load and an empty hash before it.
PresetPreviewIndexStandIn::PresetPreviewIndexStandIn(QString assetFile)
    : file_(std::move(assetFile)),
      previews_(std::make_shared<QHash<QString, Json>>()),
      once_([file = file_, previews = previews_]() -> QCoro::Task<void> {
          // Exceptions do not cross QtConcurrent intact; carry the message back and throw here.
          using Outcome = std::variant<QHash<QString, Json>, QString>;
          // Bound to a local first: g++ 12 destroys a lambda temporary inside a co_await
          // expression twice.
          QFuture<Outcome> reading = QtConcurrent::run([file]() -> Outcome {
              try {
                  return readPresetPreviews(file);
              } catch (const NuvError& error) {
                  return error.message();
              }
          });
          Outcome outcome = co_await reading;
          // A string in the variant means the read failed. It is thrown as a FormatError whatever
          // NuvError was caught on the worker, and the hash is left as it was.
          if (auto* message = std::get_if<QString>(&outcome)) throw FormatError(*message);
          *previews = std::move(std::get<QHash<QString, Json>>(outcome));
      }) {}

LibraryPageStandIn::LibraryPageStandIn(EngineContext& context, bool libraryWindow, bool main, QWidget* parent)
    : QWidget(parent), context_(&context), libraryWindow_(libraryWindow), main_(main) {
    setObjectName(QStringLiteral("library-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // What shows while no workspace lies over the page.
    placeholder_ = new QWidget(this);
    auto* column = new QVBoxLayout(placeholder_);
    heading_ = centredLabel(placeholder_, 14, 0xFF304B32);
    column->addWidget(heading_);
    layout->addWidget(placeholder_);
    if (main_) {
        dataPath_ = QDir(context.preferencesDirectory()).filePath(QStringLiteral("formations.sqlite"));
        openEditor_ = new QPushButton(placeholder_);
        openEditor_->setObjectName(QStringLiteral("open-editor"));
        openEditor_->hide();
        column->addWidget(openEditor_, 0, Qt::AlignHCenter);
        column->addStretch(1);
        connect(openEditor_, &QPushButton::clicked, this,
                [this] { QCoro::Task<void> opening = showWorkspace(); });
        // Runs up to its first suspension inside the constructor, so dataPath_, the placeholder,
        // the heading and the button must exist by now. Dropping the task object does not cancel
        // the coroutine.
        QCoro::Task<void> opening = showWorkspace();
    }
    retranslate();
}

LibraryPageStandIn::~LibraryPageStandIn() {
    // Deleted here instead of being left to QWidget's cleanup of children, so that the workspace
    // is gone before the tabs it was built on are disposed of.
    delete workspace_.data();
    if (tabs_) tabs_->dispose();
}

QCoro::Task<void> LibraryPageStandIn::showWorkspace() {
    // opening_ is set before the first suspension, so a second call during a slow opening ends
    // here instead of making a second workspace.
    if (!main_ || opening_ || workspace_) co_return;
    opening_ = true;
    QPointer<LibraryPageStandIn> self(this);
    try {
        // The repository is kept after its first opening, so showing the editor again after a
        // close goes straight to restoring the tabs.
        if (!repository_) {
            QDir().mkpath(QFileInfo(dataPath_).path());
            QCoro::Task<std::shared_ptr<FormationRepository>> opening = FormationRepository::open(dataPath_);
            std::shared_ptr<FormationRepository> repository = co_await opening;
            if (!self) co_return;
            repository_ = std::move(repository);
        }
        QCoro::Task<EditorTabsPtr> restoring = EditorTabsController::restore(repository_);
        EditorTabsPtr tabs = co_await restoring;
        // The restored tabs are not in tabs_ yet, so the destructor could not have disposed of
        // them; that has to happen here.
        if (!self || !context_) {
            tabs->dispose();
            co_return;
        }
        tabs_ = std::move(tabs);
        error_.reset();
        workspace_ = new EditorWorkspace(*context_, tabs_, dataPath_, this);
        layout()->addWidget(workspace_);
        connect(workspace_, &EditorWorkspace::closed, this,
                [this] { QCoro::Task<void> closing = closeWorkspace(); });
        placeholder_->hide();
    } catch (const NuvError& error) {
        if (!self) co_return;
        // Stays until a later attempt succeeds. retranslate shows it in the heading, and the
        // button returns once opening_ is false.
        error_ = error.message();
        qWarning().noquote() << "opening the editor failed:" << error.message();
    }
    opening_ = false;
    retranslate();
}

QCoro::Task<void> LibraryPageStandIn::closeWorkspace() {
    QPointer<LibraryPageStandIn> self(this);
    if (workspace_) {
        workspace_->hide();
        // This runs from the workspace's own closed signal, so deleting it directly would destroy
        // the sender in the middle of its emission. Clearing the pointer at once makes the page
        // count as having no workspace.
        workspace_->deleteLater();
        workspace_.clear();
    }
    // Moved into a local before the wait: the controller then lives through the flush even if the
    // page goes away, and the destructor finds tabs_ empty and does not dispose of it again.
    EditorTabsPtr tabs = std::move(tabs_);
    if (tabs) {
        QCoro::Task<bool> flushing = tabs->flushAll();
        co_await flushing;
        tabs->dispose();
    }
    if (!self) co_return;
    placeholder_->show();
    retranslate();
}

void LibraryPageStandIn::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Derives the heading and the button from workspace_, opening_ and error_, so it has to be called
// after a change to these as well as after a language change.
void LibraryPageStandIn::retranslate() {
    if (!context_) return;
    const AppLanguage& language = context_->language();
    QString heading = language.text(QStringLiteral("存档库"));
    if (error_) heading = language.text(QStringLiteral("无法打开存档库：") + *error_);
    // In main mode the heading only shows while no workspace lies over the page.
    heading_->setText(workspace_ ? QString() : heading);
    if (openEditor_) {
        openEditor_->setText(language.text(QStringLiteral("打开编辑器")));
        openEditor_->setVisible(!workspace_ && !opening_);
    }
}

}  // namespace nuv
