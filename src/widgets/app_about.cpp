/*
 * Builds the about dialog, its licence viewer and the opening of links. AboutLayout sets up the
 * fixed header and the scrolling column, and the dialog's constructor then fills that column from
 * top to bottom, so the order of its calls is the order on screen; finish comes last and puts the
 * buttons under the scroll area. Each link button starts the openAppLink coroutine, which reports
 * a failure as a toast if the widget it started from still exists. Dialogs are shown with open(),
 * so no call here waits for the user.
 */
#include "widgets/app_about.h"

#include "domain/errors.h"
#include "platform/app_language.h"
#include "platform/app_theme.h"
#include "widgets/message_toast.h"
#include "widgets/widget_resources.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QPixmap>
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

constexpr int kLogoSize = 64;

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

// Widgets and layouts made here belong to the dialog through Qt's parent ownership. The
// AboutLayout object only points at them, so it may go out of scope while the dialog lives on.
AboutLayout::AboutLayout(QDialog* dialog, const QString& logoPath) : dialog_(dialog) {
    outer_ = new QVBoxLayout(dialog);
    outer_->setContentsMargins(16, 16, 16, 12);
    outer_->setSpacing(12);
    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    const QPixmap logo(logoPath);
    // An empty path or an unreadable image gives a null pixmap; the header then starts with the
    // name, with no gap where the logo would be.
    if (!logo.isNull()) {
        auto* icon = new QLabel(dialog);
        icon->setObjectName(QStringLiteral("about-logo"));
        const qreal ratio = dialog->devicePixelRatioF();
        // Scaled in device pixels to stay sharp: at a ratio of 1.5 the box is 96 by 96, and
        // setting the ratio on the result makes it take 64 by 64 in the layout. A 2:1 image would
        // become 96 by 48.
        QPixmap scaled = logo.scaled(QSize(kLogoSize, kLogoSize) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        icon->setPixmap(scaled);
        header->addWidget(icon, 0, Qt::AlignTop);
    }
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* name = new QLabel(QString::fromLatin1(AppAboutInfo::kName), dialog);
    name->setObjectName(QStringLiteral("about-name"));
    name->setFont(themeFont(name->font(), TextSize::Title, 600));
    titles->addWidget(name);
    auto* version = new QLabel(QString::fromLatin1(AppAboutInfo::kVersion), dialog);
    version->setObjectName(QStringLiteral("about-version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(version);
    titles->addStretch(1);
    header->addLayout(titles, 1);
    outer_->addLayout(header);

    auto* scroll = new QScrollArea(dialog);
    // Lets the content follow the width of the scroll area, so the wrapped paragraphs reflow when
    // the dialog is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content_ = new QWidget(scroll);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 8, 0);
    column_->setSpacing(8);
    scroll->setWidget(content_);
    outer_->addWidget(scroll, 1);
}

QLabel* AboutLayout::paragraph(const QString& text, bool selectable) {
    auto* label = new QLabel(text, content_);
    label->setWordWrap(true);
    // Plain text keeps Qt from guessing rich text when a string happens to look like markup.
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(0, 0, 0, 0);
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column_->addWidget(label);
    return label;
}

QLabel* AboutLayout::heading(const QString& text) {
    // Comes on top of the column's spacing of 8, so a heading stands 12 pixels below the item
    // before it.
    gap(4);
    QLabel* label = paragraph(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Where the button ends up depends on the address. With one, button and address go into the column
// as a block. Without one, the button is only a child of the content widget and the caller has to
// add it to a layout, as the constructor does with its link row.
QPushButton* AboutLayout::link(const QString& label, const QString& key, const QString& address) {
    auto* button = new QPushButton(label, content_);
    button->setObjectName(key);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // No padding, so the link starts on the same edge as the paragraphs and its address below.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: #2F6B45; text-decoration: underline; border: none; padding: 0; text-align: left; }"));
    // Keeps the button no wider than its text, so the empty rest of the line does not react to
    // clicks.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (address.isEmpty()) return button;
    auto* block = new QVBoxLayout();
    block->setSpacing(2);
    block->addWidget(button, 0, Qt::AlignLeft);
    auto* line = new QLabel(address, content_);
    line->setTextFormat(Qt::PlainText);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    block->addWidget(line);
    column_->addLayout(block);
    return button;
}

QHBoxLayout* AboutLayout::linkRow() {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->setContentsMargins(0, 0, 0, 0);
    // Adding the empty row to the column first gives it a parent, so the buttons the caller adds
    // later are laid out in the content widget.
    column_->addLayout(row);
    return row;
}

void AboutLayout::gap(int pixels) {
    column_->addSpacing(pixels);
}

void AboutLayout::finish(QWidget* buttons) {
    // The stretch takes up spare height and keeps a short column at the top. Anything added to the
    // column afterwards would land below it.
    column_->addStretch(1);
    // The buttons go into the outer layout, outside the scroll area, so they stay visible however
    // far the column is scrolled.
    outer_->addWidget(buttons);
}

AppAboutDialog::AppAboutDialog(AppLanguage& language, ProjectFiles files, QWidget* parent, const QString& logoPath)
    : QDialog(parent), language_(&language), files_(std::move(files)) {
    ensureWidgetResources();
    setObjectName(QStringLiteral("app-about"));
    // Closing frees the dialog, so it must be created with new, and a pointer to it must not be
    // used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromLatin1(AppAboutInfo::kName));
    // Hides QObject::tr on purpose within this constructor: texts are translated by the program's
    // own AppLanguage. It captures the parameter by reference, so it must not be stored or used in
    // a slot.
    auto tr = [&language](const QString& source) { return language.text(source); };
    AboutLayout layout(this, logoPath);

    layout.paragraph(tr(QStringLiteral("作者：") + QString::fromLatin1(AppAboutInfo::kAuthor)));
    layout.paragraph(tr(QStringLiteral("本地阵型编辑器，提供阵型编辑、自动保存、阵型码交换与图片导出。")));
    // What this build runs on and what it has been checked with.
    layout.paragraph(tr(QStringLiteral("本构建运行于 Linux 桌面（Qt 6），编辑器与侧栏窗口、文件面板、剪贴板和音效均在此平台上验证。")));
    layout.paragraph(tr(QStringLiteral("游戏 PC 存档只读导入；本程序不修改游戏文件，也不接入正在运行的游戏。")));

    layout.heading(tr(QStringLiteral("快链")));
    QHBoxLayout* links = layout.linkRow();
    // The label is just the host taken from the website address, without scheme or path, so it
    // follows kWebsite and needs no translation.
    links->addWidget(linkButton(layout, QUrl(QString::fromLatin1(AppAboutInfo::kWebsite)).host(),
                                QString::fromLatin1(AppAboutInfo::kWebsite), QStringLiteral("about-link-website")));
    links->addWidget(linkButton(layout, tr(QStringLiteral("使用文档")), QString::fromLatin1(AppAboutInfo::kDocumentation),
                                QStringLiteral("about-link-docs")));
    links->addWidget(linkButton(layout, tr(QStringLiteral("源代码")), QString::fromLatin1(AppAboutInfo::kRepository),
                                QStringLiteral("about-link-source")));
    // Takes the remaining width, so the three buttons stay together on the left.
    links->addStretch(1);

    layout.heading(tr(QStringLiteral("技术参考项目")));
    for (const Reference& reference : kReferences) {
        // The object name is the lower-cased library name behind a prefix: "Qt" gives
        // "about-reference-qt". Spaces and signs are kept, so renaming an entry also changes its
        // key. The returned button needs no placing, because showing the address already puts it
        // in the column.
        linkButton(layout, QString::fromLatin1(reference.name) + QStringLiteral(" ↗"), QString::fromLatin1(reference.address),
                   QStringLiteral("about-reference-") + QString::fromLatin1(reference.name).toLower(), true);
    }

    layout.heading(tr(QStringLiteral("致谢")));
    layout.paragraph(QStringLiteral("The Qt Project · QCoro · JSON for Modern C++ · zlib · SQLite · DejaVu fonts"), true);

    auto* buttons = new QDialogButtonBox(this);
    // A button with the help role neither accepts nor rejects the dialog, so the about box stays
    // open behind the licences.
    QPushButton* licencesButton = buttons->addButton(tr(QStringLiteral("许可证")), QDialogButtonBox::HelpRole);
    licencesButton->setObjectName(QStringLiteral("about-licenses"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("about-close"));
    // Replaces the label that Qt gives its standard button, so that it follows the program's
    // language.
    close->setText(tr(QStringLiteral("关闭")));
    connect(licencesButton, &QPushButton::clicked, this, &AppAboutDialog::showLicences);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout.finish(buttons);
    resize(460, 560);
}

QPushButton* AppAboutDialog::linkButton(AboutLayout& layout, const QString& label, const QString& address,
                                        const QString& key, bool showAddress) {
    QPushButton* button = layout.link(label, key, showAddress ? address : QString());
    // The address is captured by copy, since the parameter is gone by the time of a click. The
    // returned task is dropped: a QCoro task starts at once and runs on without its handle. Once
    // the language object is destroyed, a click does nothing.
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
    // This function is static and can be called before any dialog exists, so it makes sure of the
    // resources itself.
    ensureWidgetResources();
    QFile file(resourcePath);
    // A resource that cannot be opened gives an empty text, which leaves the viewer blank.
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
    // The entries are copied into the slot because it outlives this function. List rows are added
    // in the order of the entries, so the row number is also the index; a row of -1, meaning no
    // selection, leaves the text as it is.
    connect(list, &QListWidget::currentRowChanged, text, [text, entries](int row) {
        if (row >= 0 && row < entries.size()) text->setPlainText(licenceText(entries[row].second));
    });
    layout->addWidget(list, 1);
    layout->addWidget(text, 2);
    // Has to follow the connect above: the change to row 0 is what loads the first licence text.
    list->setCurrentRow(0);
    dialog->resize(720, 480);
    dialog->open();
}

void showAppAbout(QWidget* context, AppLanguage& language, const ProjectFiles& files,
                  const QString& assetDirectory) {
    // With no asset directory the path stays empty, and AboutLayout then leaves the logo out.
    const QString logo = assetDirectory.isEmpty()
                             ? QString()
                             : QDir(assetDirectory).filePath(QString::fromLatin1(AppAboutInfo::kLogoAsset));
    auto* dialog = new AppAboutDialog(language, files, context ? context->window() : nullptr, logo);
    dialog->open();
}

// The files and the address are taken by value so that they live in the coroutine's frame while it
// is suspended. The context and the language come from outside and may be destroyed in that time,
// hence the guarded pointers made before the first co_await.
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
    // Ends quietly after success, and also when the widget or the language went away during the
    // wait.
    if (failure.isEmpty() || !screen || !appLanguage) co_return;
    showMessageToast(screen, appLanguage->text(QStringLiteral("无法打开链接：")) + appLanguage->text(failure));
}

}  // namespace nuv
