/*
 * Shows what a game save would bring in and asks where to import it. The constructor builds the
 * whole dialog from the save: a title, a scrolling body with the summary and the reader's notes,
 * and three buttons that end the dialog with different result codes. showGameSaveImportDialog
 * opens it without blocking, waits in a coroutine for the code and turns it into false, true or
 * none. The import itself is left to the caller.
 */
#include "library/game_save_import_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "domain/original_catalog.h"
#include "editor/dialog_support.h"
#include "platform/app_language.h"
#include "platform/app_theme.h"

namespace nuv {

namespace {

constexpr int kDialogWidth = 500;
constexpr int kMaxBodyHeight = 420;

// A wrapped label's height depends on its width, which is why the constructor measures the body
// with heightForWidth.
QLabel* wrappedLabel(const QString& text, int pixelSize, QRgb colour, QWidget* parent) {
    QLabel* label = styledLabel(text, pixelSize, 400, colour, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

GameSaveImportDialog::GameSaveImportDialog(const AppLanguage& language, const GameSaveImport& save,
                                           QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("game-save-import-dialog"));
    const QString title = language.text(QStringLiteral("导入 PC 无尽存档（实验）"));
    setWindowTitle(title);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor::fromRgba(kDialogBackground));
    setPalette(background);
    setAutoFillBackground(true);

    const Formation& formation = save.formation();
    int plants = 0;
    for (const Piece& piece : formation.objects()) {
        if (piece.spec().isPlant()) ++plants;
    }
    // Whatever is not a plant counts as an item: 12 objects with 9 plants leave 3.
    const int items = static_cast<int>(formation.objects().size()) - plants;
    // The map's name is translated by itself and filled in together with the numbers; the finished
    // text then goes through language.text as a whole when its label is made.
    const QString summary = QStringLiteral("场地：%1\n植物：%2，场地物品：%3，阳光：%4")
                                .arg(language.text(formation.map().name))
                                .arg(plants)
                                .arg(items)
                                .arg(formation.sunValue());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);
    // The title wraps rather than being cut: the English one is longer than the dialog is wide.
    QLabel* heading = styledLabel(title, static_cast<int>(TextSize::Title), 600, 0xFF1B1C18, this);
    heading->setObjectName(QStringLiteral("game-save-import-title"));
    heading->setWordWrap(true);
    column->addWidget(heading);
    column->addSpacing(16);

    // Has no parent yet; setWidget below gives it to the scroll area, which then owns it.
    auto* body = new QWidget();
    body->setAutoFillBackground(false);
    auto* lines = new QVBoxLayout(body);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(10);
    lines->addWidget(wrappedLabel(
        language.text(QStringLiteral("仅导入布阵，不恢复完整战斗进度。源 .dat 文件不会被修改。")), 14,
        0xFF1B1C18, body));
    QLabel* counts = wrappedLabel(language.text(summary), 14, 0xFF1B1C18, body);
    counts->setObjectName(QStringLiteral("game-save-import-summary"));
    lines->addWidget(counts);
    for (const QString& note : save.notes()) {
        lines->addWidget(wrappedLabel(language.text(note), 13, kNoteColour, body));
    }
    lines->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("game-save-import-body"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    // The side margins of 24 each leave 500 - 48 = 452. Fixing the body to this width makes the
    // height measured below the one its lines really take.
    const int inner = kDialogWidth - 48;
    body->setFixedWidth(inner);
    scroll->setFixedWidth(inner);
    // heightForWidth is not positive when the layout's height does not depend on its width, and
    // the size hint serves then. A body 300 high gets an area of 300; one 900 high is held to 420
    // and scrolls.
    scroll->setFixedHeight(std::min(kMaxBodyHeight, body->heightForWidth(inner) > 0
                                                        ? body->heightForWidth(inner)
                                                        : body->sizeHint().height()));
    column->addWidget(scroll);
    column->addSpacing(20);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch(1);
    QPushButton* cancel =
        textButton(language.text(QStringLiteral("取消")), QStringLiteral("game-save-import-cancel"), this);
    QPushButton* current = textButton(language.text(QStringLiteral("导入当前标签")),
                                      QStringLiteral("game-save-import-current"), this);
    QPushButton* fresh = filledButton(language.text(QStringLiteral("导入新标签")),
                                      QStringLiteral("game-save-import-new"), this);
    for (QPushButton* button : {cancel, current, fresh}) {
        // The rounded ends need 32 pixels of height; a Latin label alone gives less.
        button->setMinimumHeight(32);
        actions->addWidget(button);
    }
    column->addLayout(actions);
    setFixedWidth(kDialogWidth);

    // reject ends with QDialog::Rejected, the value of Cancelled. The two import codes start at 2,
    // so they differ from QDialog::Accepted as well.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(current, &QPushButton::clicked, this, [this] { done(CurrentTab); });
    connect(fresh, &QPushButton::clicked, this, [this] { done(NewTab); });
    fresh->setFocus();
}

// `save` is taken by value and `language` by reference, but both are read only while the dialog is
// built, before the first await.
QCoro::Task<std::optional<bool>> showGameSaveImportDialog(QWidget* context, const AppLanguage& language,
                                                          GameSaveImport save) {
    QWidget* parent = context != nullptr ? context->window() : nullptr;
    auto* dialog = new GameSaveImportDialog(language, save, parent);
    // Window modality blocks only the windows above the dialog, so without a parent the whole
    // application is blocked instead.
    dialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
    // The size is settled before centring, because the position is worked out from it.
    dialog->adjustSize();
    centreOverParent(dialog);

    // The parent window may delete the dialog while the coroutine waits; the pointer is null then
    // and there is nothing left to delete.
    QPointer<GameSaveImportDialog> held(dialog);
    DialogFinished finished(dialog);
    const int result = co_await finished;
    if (held) held->deleteLater();
    if (result == GameSaveImportDialog::CurrentTab) co_return false;
    if (result == GameSaveImportDialog::NewTab) co_return true;
    // Any code other than the two import choices counts as no choice.
    co_return std::nullopt;
}

}  // namespace nuv
