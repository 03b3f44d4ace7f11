#include "app/stand_ins.h"

#include "app/engine_context.h"
#include "platform/app_language.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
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

EditorWorkspaceStandIn::EditorWorkspaceStandIn(EngineContext& context, QWidget* parent)
    : QWidget(parent), context_(&context) {
    setObjectName(QStringLiteral("editor-workspace"));
    guard_ = context.exitGuards().add([]() -> QCoro::Task<bool> { co_return true; });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    layout->addStretch(1);
    logo_ = new QLabel(this);
    logo_->setAlignment(Qt::AlignCenter);
    logo_->setPixmap(roundedLogo(context.assetPath(QString::fromLatin1(kLogoAsset)), 96, 24));
    layout->addWidget(logo_);
    title_ = centredLabel(this, 16, 0xFF304B32);
    layout->addWidget(title_);
    layout->addStretch(1);
    retranslate();
}

EditorWorkspaceStandIn::~EditorWorkspaceStandIn() {
    if (context_) context_->exitGuards().remove(guard_);
}

void EditorWorkspaceStandIn::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void EditorWorkspaceStandIn::retranslate() {
    if (context_) title_->setText(context_->language().text(QStringLiteral("Nuv布阵器")));
}

LibraryPageStandIn::LibraryPageStandIn(EngineContext& context, bool libraryWindow, bool main, QWidget* parent)
    : QWidget(parent), context_(&context), libraryWindow_(libraryWindow), main_(main) {
    setObjectName(QStringLiteral("library-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (main_) {
        layout->addWidget(new EditorWorkspaceStandIn(context, this));
    } else {
        heading_ = centredLabel(this, 14, 0xFF304B32);
        layout->addWidget(heading_);
    }
    retranslate();
}

void LibraryPageStandIn::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void LibraryPageStandIn::retranslate() {
    if (heading_ && context_) heading_->setText(context_->language().text(QStringLiteral("存档库")));
}

SidebarHostStandIn::SidebarHostStandIn(EngineContext& context, ToolboxSessionStandIn session, QWidget* parent)
    : QWidget(parent), context_(&context), session_(std::move(session)) {
    setObjectName(QStringLiteral("sidebar-host"));
    auto* layout = new QVBoxLayout(this);
    heading_ = centredLabel(this, 14, 0xFF304B32);
    layout->addWidget(heading_);
    retranslate();
}

void SidebarHostStandIn::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void SidebarHostStandIn::retranslate() {
    if (context_) heading_->setText(context_->language().text(QStringLiteral("布阵器工具箱")));
}

}  // namespace nuv
