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

namespace nuv {
namespace {

constexpr const char* kLogoAsset = "assets/branding/app-logo.png";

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
        QCoro::Task<void> opening = showWorkspace();
    }
    retranslate();
}

LibraryPageStandIn::~LibraryPageStandIn() {
    delete workspace_.data();
    if (tabs_) tabs_->dispose();
}

QCoro::Task<void> LibraryPageStandIn::showWorkspace() {
    if (!main_ || opening_ || workspace_) co_return;
    opening_ = true;
    QPointer<LibraryPageStandIn> self(this);
    try {
        if (!repository_) {
            QDir().mkpath(QFileInfo(dataPath_).path());
            QCoro::Task<std::shared_ptr<FormationRepository>> opening = FormationRepository::open(dataPath_);
            std::shared_ptr<FormationRepository> repository = co_await opening;
            if (!self) co_return;
            repository_ = std::move(repository);
        }
        QCoro::Task<EditorTabsPtr> restoring = EditorTabsController::restore(repository_);
        EditorTabsPtr tabs = co_await restoring;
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
        workspace_->deleteLater();
        workspace_.clear();
    }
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
