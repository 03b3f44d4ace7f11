#include "widgets/app_about.h"

#include "domain/errors.h"
#include "platform/app_language.h"
#include "widgets/message_toast.h"
#include "widgets/widget_resources.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace nuv {

namespace {

QLabel* paragraph(const QString& text, QWidget* parent, bool selectable = false) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* heading(const QString& text, QWidget* parent) {
    QLabel* label = paragraph(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

struct Reference {
    const char* name;
    const char* address;
};

// The libraries the program is built on, credited with their pages.
constexpr Reference kReferences[] = {
    {"Qt", "https://www.qt.io/"},
    {"QCoro", "https://qcoro.dev/"},
    {"JSON for Modern C++", "https://json.nlohmann.me/"},
    {"zlib", "https://zlib.net/"},
    {"SQLite", "https://sqlite.org/"},
};

}  // namespace

AppAboutDialog::AppAboutDialog(AppLanguage& language, ProjectFiles files, QWidget* parent)
    : QDialog(parent), language_(&language), files_(std::move(files)) {
    ensureWidgetResources();
    setObjectName(QStringLiteral("app-about"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromLatin1(AppAboutInfo::kName));
    auto tr = [&language](const QString& source) { return language.text(source); };

    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(8);

    QLabel* name = heading(QString::fromLatin1(AppAboutInfo::kName), content);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    name->setFont(big);
    column->addWidget(name);
    column->addWidget(paragraph(QString::fromLatin1(AppAboutInfo::kVersion), content));

    column->addWidget(paragraph(tr(QStringLiteral("作者：") + QString::fromLatin1(AppAboutInfo::kAuthor)), content));
    column->addWidget(paragraph(tr(QStringLiteral("本地阵型编辑器，提供阵型编辑、自动保存、阵型码交换与图片导出。")), content));
    // What this build runs on and what it has been checked with.
    column->addWidget(paragraph(tr(QStringLiteral("本构建运行于 Linux 桌面（Qt 6），编辑器与侧栏窗口、文件面板、剪贴板和音效均在此平台上验证。")), content));
    column->addWidget(paragraph(tr(QStringLiteral("游戏 PC 存档只读导入；本程序不修改游戏文件，也不接入正在运行的游戏。")), content));

    column->addSpacing(4);
    column->addWidget(heading(tr(QStringLiteral("快链")), content));
    auto* links = new QHBoxLayout();
    links->setSpacing(8);
    links->addWidget(linkButton(QUrl(QString::fromLatin1(AppAboutInfo::kWebsite)).host(),
                                QString::fromLatin1(AppAboutInfo::kWebsite), QStringLiteral("about-link-website")));
    links->addWidget(linkButton(tr(QStringLiteral("使用文档")), QString::fromLatin1(AppAboutInfo::kDocumentation),
                                QStringLiteral("about-link-docs")));
    links->addWidget(linkButton(tr(QStringLiteral("源代码")), QString::fromLatin1(AppAboutInfo::kRepository),
                                QStringLiteral("about-link-source")));
    links->addStretch(1);
    column->addLayout(links);

    column->addSpacing(4);
    column->addWidget(heading(tr(QStringLiteral("技术参考项目")), content));
    for (const Reference& reference : kReferences) {
        const QString address = QString::fromLatin1(reference.address);
        column->addWidget(linkButton(QString::fromLatin1(reference.name) + QStringLiteral(" ↗"), address,
                                     QStringLiteral("about-reference-") + QString::fromLatin1(reference.name).toLower()));
        column->addWidget(paragraph(address, content, true));
    }

    column->addSpacing(4);
    column->addWidget(heading(tr(QStringLiteral("致谢")), content));
    column->addWidget(paragraph(QStringLiteral("The Qt Project · QCoro · JSON for Modern C++ · zlib · SQLite · DejaVu fonts"),
                                content, true));
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* licencesButton = buttons->addButton(tr(QStringLiteral("许可证")), QDialogButtonBox::HelpRole);
    licencesButton->setObjectName(QStringLiteral("about-licenses"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("about-close"));
    close->setText(tr(QStringLiteral("关闭")));
    connect(licencesButton, &QPushButton::clicked, this, &AppAboutDialog::showLicences);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    resize(460, 560);
}

QWidget* AppAboutDialog::linkButton(const QString& label, const QString& address, const QString& key) {
    auto* button = new QPushButton(label, this);
    button->setObjectName(key);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #2F6B45; text-decoration: underline; border: none; }"));
    connect(button, &QPushButton::clicked, this, [this, address] {
        if (language_) openAppLink(this, *language_, files_, address);
    });
    return button;
}

QList<std::pair<QString, QString>> AppAboutDialog::licences() {
    return {
        {QStringLiteral("Qt 6 — GNU LGPL 3.0"), QStringLiteral(":/nuv/widgets/licenses/Qt-LGPL-3.txt")},
        {QStringLiteral("GNU Lesser General Public License 3.0"), QStringLiteral(":/nuv/widgets/licenses/LGPL-3.txt")},
        {QStringLiteral("GNU General Public License 3.0"), QStringLiteral(":/nuv/widgets/licenses/GPL-3.txt")},
        {QStringLiteral("QCoro — MIT"), QStringLiteral(":/nuv/widgets/licenses/QCoro-MIT.txt")},
        {QStringLiteral("JSON for Modern C++ — MIT"), QStringLiteral(":/nuv/widgets/licenses/nlohmann-json-MIT.txt")},
        {QStringLiteral("zlib — zlib License"), QStringLiteral(":/nuv/widgets/licenses/zlib.txt")},
        {QStringLiteral("SQLite — public domain"), QStringLiteral(":/nuv/widgets/licenses/SQLite-public-domain.txt")},
        {QStringLiteral("DejaVu fonts — Bitstream Vera licence"), QStringLiteral(":/nuv/widgets/licenses/DejaVu-fonts.txt")},
    };
}

QString AppAboutDialog::licenceText(const QString& resourcePath) {
    ensureWidgetResources();
    QFile file(resourcePath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void AppAboutDialog::showLicences() {
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("about-licenses-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(language_ ? language_->text(QStringLiteral("许可证")) : QStringLiteral("许可证"));
    auto* layout = new QHBoxLayout(dialog);
    auto* list = new QListWidget(dialog);
    auto* text = new QTextBrowser(dialog);
    text->setObjectName(QStringLiteral("about-license-text"));
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    const auto entries = licences();
    for (const auto& [title, path] : entries) list->addItem(title);
    connect(list, &QListWidget::currentRowChanged, text, [text, entries](int row) {
        if (row >= 0 && row < entries.size()) text->setPlainText(licenceText(entries[row].second));
    });
    layout->addWidget(list, 1);
    layout->addWidget(text, 2);
    list->setCurrentRow(0);
    dialog->resize(720, 480);
    dialog->open();
}

void showAppAbout(QWidget* context, AppLanguage& language, const ProjectFiles& files) {
    auto* dialog = new AppAboutDialog(language, files, context ? context->window() : nullptr);
    dialog->open();
}

QCoro::Task<void> openAppLink(QWidget* context, AppLanguage& language, ProjectFiles files, QString address) {
    QPointer<QWidget> screen(context);
    QPointer<AppLanguage> appLanguage(&language);
    QString failure;
    try {
        auto opening = files.openExternal(address);
        co_await opening;
    } catch (const NuvError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    if (failure.isEmpty() || !screen || !appLanguage) co_return;
    showMessageToast(screen, appLanguage->text(QStringLiteral("无法打开链接：")) + appLanguage->text(failure));
}

}  // namespace nuv
