/*
 * Asks for a new name in a small modal dialog and hands it back to a waiting coroutine. The field
 * starts with the current name, and each edit decides whether the confirm button is enabled.
 * Confirming by button or Enter trims the text, stores it and accepts; showRenameDialog then reads
 * the stored name from the dialog, which therefore has to outlive its closing.
 */
#include "editor/rename_dialog.h"

#include "domain/text.h"
#include "editor/dialog_support.h"
#include "platform/app_language.h"
#include "platform/app_theme.h"
#include "widgets/dialog_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nuv {

RenameDialog::RenameDialog(const AppLanguage& language, const QString& currentName, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("workspace-rename-dialog"));
    const QString title = QStringLiteral("重命名");
    styleEditorDialog(this, QString());
    auto* texts = new DialogTexts(this, language);
    texts->title(this, title);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);
    column->addWidget(
        texts->text(styledLabel(QString(), static_cast<int>(TextSize::Title), 600, 0xFF1B1C18, this), title));
    column->addSpacing(16);
    auto* caption =
        texts->text(styledLabel(QString(), 12, 500, kSelectedAccent, this), QStringLiteral("名称"));
    column->addWidget(caption);
    column->addSpacing(4);
    field_ = new QLineEdit(currentName, this);
    field_->setObjectName(QStringLiteral("workspace-rename-input"));
    field_->setFixedWidth(360);
    field_->setFont(sizedFont(field_->font(), 15));
    // The focused border is 1px thicker and the padding 1px smaller (1 + 8 = 2 + 7), so the text
    // does not shift on focus.
    field_->setStyleSheet(QStringLiteral(
        "QLineEdit { background: white; border: 1px solid #74796F; border-radius: 4px; padding: 8px 10px;"
        " selection-background-color: #B7D3BD; selection-color: #1B1C18; }"
        "QLineEdit:focus { border: 2px solid #456B4E; padding: 7px 9px; }"));
    field_->selectAll();
    caption->setBuddy(field_);
    column->addWidget(field_);
    column->addSpacing(20);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch(1);
    QPushButton* cancel = texts->text(textButton(QString(), QStringLiteral("workspace-rename-cancel"), this),
                                      QStringLiteral("取消"));
    confirm_ = texts->text(filledButton(QString(), QStringLiteral("workspace-rename-confirm"), this),
                           QStringLiteral("确定"));
    actions->addWidget(cancel);
    actions->addWidget(confirm_);
    column->addLayout(actions);
    // The window always takes the layout's preferred size: the user cannot resize it, and longer
    // texts make it grow.
    column->setSizeConstraint(QLayout::SetFixedSize);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &RenameDialog::confirm);
    connect(field_, &QLineEdit::returnPressed, this, &RenameDialog::confirm);
    connect(field_, &QLineEdit::textChanged, this, &RenameDialog::followText);
    // The initial text was set before textChanged was connected, so the button state is worked out
    // once by hand.
    followText();
    field_->setFocus();
}

void RenameDialog::confirm() {
    const QString trimmed = trimWhiteSpace(field_->text());
    // Enter in the field arrives here even while the button is disabled, so blank text must be
    // refused again.
    if (trimmed.isEmpty()) return;
    // Stored before accept(), since the name is read once the dialog has been accepted.
    name_ = trimmed;
    accept();
}

void RenameDialog::followText() {
    confirm_->setEnabled(!isBlank(field_->text()));
}

QCoro::Task<std::optional<QString>> showRenameDialog(QWidget* context, const AppLanguage& language,
                                                     QString currentName) {
    QWidget* parent = context != nullptr ? context->window() : nullptr;
    auto* dialog = new RenameDialog(language, currentName, parent);
    dialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    // The final size must be known before centring.
    dialog->adjustSize();
    centreOverParent(dialog);

    auto name = acceptedValue(dialog, [](RenameDialog& rename) { return rename.name(); });
    co_return co_await name;
}

}  // namespace nuv
