#include "app/stand_ins.h"

#include "app/engine_context.h"
#include "domain/errors.h"
#include "platform/app_language.h"

#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <QCoro/QCoroFuture>
#include <variant>

namespace nuv {
namespace {

constexpr const char* kLogoAsset = "assets/branding/app-logo.png";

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
    const QByteArray bytes = input.read(static_cast<qint64>(kMaxFileBytes) + 1);
    const Json document = readJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                   QStringLiteral("预设预览索引格式无效"));
    const Json& presets = jsonObject(jsonRequired(document, "presets"), "presets");
    QHash<QString, Json> previews;
    for (auto it = presets.begin(); it != presets.end(); ++it) {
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
          if (auto* message = std::get_if<QString>(&outcome)) throw FormatError(*message);
          *previews = std::move(std::get<QHash<QString, Json>>(outcome));
      }) {}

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
