/*
 * Builds the small modal dialogs as coroutines, along with a few text helpers. Each dialog takes
 * the same path: makeDialog() creates it, its widgets are added as its children, their texts are
 * registered with its DialogTexts, and it is opened and then awaited through acceptedValue(). The
 * function given to acceptedValue() reads the result out of the fields. The coroutines keep the
 * language by reference while suspended, so it must outlive the dialog.
 */
#include "app/startup/prompts.h"

#include "domain/text.h"
#include "platform/app_language.h"
#include "platform/app_theme.h"
#include "widgets/code_box.h"
#include "widgets/dialog_texts.h"
#include "widgets/dialog_finished.h"
#include "widgets/message_toast.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <coroutine>
#include <memory>

namespace nuv {

namespace {

// What makeDialog() hands back; neither pointer is an owner, and both are good only as long as the
// dialog lives.
struct MadeDialog {
    QDialog* dialog;
    DialogTexts* texts;  // owned by the dialog
};

// Makes the empty dialog that the prompts fill. `context` may be null or any widget inside a
// window: the dialog is attached to the top-level window around it. `key` becomes the object name,
// and a width of 0 or less leaves the width to the layout.
MadeDialog makeDialog(QWidget* context, const AppLanguage& language, const QString& title, int width,
                      const QString& key) {
    QWidget* parent = context != nullptr ? context->window() : nullptr;
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(key);
    auto* texts = new DialogTexts(dialog, language);
    texts->title(dialog, title);
    // Window-modal blocks just the parent's window, so another window of the program stays usable.
    // Without a parent there is no window to block, hence the application-wide kind.
    dialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    if (width > 0) dialog->setFixedWidth(width);
    return {dialog, texts};
}

// The prompts pass an empty text here and give the real one to DialogTexts together with the
// label.
QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(themeFont(label->font(), TextSize::Title, 600));
    label->setWordWrap(true);
    return label;
}

QPushButton* textButton(const QString& text, const QString& key, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setFlat(true);
    // Push buttons in a QDialog are auto-default: with the focus on this one, Return would press
    // it instead of the filled button.
    button->setAutoDefault(false);
    return button;
}

QPushButton* filledButton(const QString& text, const QString& key, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    // Return in a one-line field presses this button, so a dialog should have one filled button;
    // textPrompt() takes the role away again for its multi-line field.
    button->setDefault(true);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: #456B4E; color: white; border-radius: 4px; padding: 6px 14px; }"
        "QPushButton:disabled { background: #C9D2C6; color: #7C877A; }"));
    return button;
}

QHBoxLayout* buttonRow(QPushButton* cancel, QPushButton* confirm) {
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(confirm);
    return row;
}

// Sizes `field` to show `lines` lines of its font.
void showLines(QPlainTextEdit* field, int lines) {
    const QFontMetrics metrics(field->font());
    // The frame and the document margin each count twice, at the top and at the bottom. With a
    // line spacing of 17, a frame of 1 and a margin of 4, three lines need 17 * 3 + 2 + 8 = 61
    // pixels. The font is measured now, so it has to be set before this call.
    const int frame = 2 * field->frameWidth() + static_cast<int>(field->document()->documentMargin() * 2);
    field->setFixedHeight(metrics.lineSpacing() * lines + frame);
    // Tab moves on to the next field instead of being typed into the text.
    field->setTabChangesFocus(true);
}

// One row of the format prompt. `key` becomes the radio button's object name and is read as
// Latin-1, while the title and explanation are read as UTF-8, so only those two may hold Chinese
// text.
struct Choice {
    FormationFormat format;
    const char* key;
    const char* title;
    const char* explanation;
};
// The export formats; their titles and explanations are shown as they stand, without translation.
constexpr Choice kChoices[] = {
    {FormationFormat::Toolkit, "format-toolkit", "NuV Toolkit 阵型字符串",
     "仅保存场地、格位植物、睡眠和模仿者；不保存阳光、卡槽、显示设置或动画帧。"},
    {FormationFormat::Website, "format-website", "原网页阵型字符串",
     "保存原网页支持的布局和视觉字段（含蘑菇睡眠外观）；不保存阳光、卡槽和显示设置。"},
    {FormationFormat::Project, "format-project", "完整项目 JSON",
     "完整保存编辑器项目，包括阳光、卡槽、显示设置和对象属性。"},
};

}  // namespace

void message(QWidget* context, const AppLanguage& language, const QString& text) {
    showMessageToast(context, language.text(text));
}

// The title and body are taken by value because the frame outlives the call: a reference to a
// caller's temporary would dangle once the coroutine is suspended.
QCoro::Task<bool> confirm(QWidget* context, const AppLanguage& language, QString title, QString body) {
    // Wide enough that a Chinese sentence of the usual length stays on one line rather than
    // breaking in the middle of a phrase.
    const MadeDialog made = makeDialog(context, language, title, 440, QStringLiteral("confirm-dialog"));
    QDialog* dialog = made.dialog;
    DialogTexts& texts = *made.texts;
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(texts.text(titleLabel(QString(), dialog), title));
    auto* text = texts.text(new QLabel(dialog), body);
    text->setWordWrap(true);
    column->addWidget(text);
    QPushButton* cancel =
        texts.text(textButton(QString(), QStringLiteral("confirm-cancel"), dialog), QStringLiteral("取消"));
    QPushButton* ok =
        texts.text(filledButton(QString(), QStringLiteral("confirm-ok"), dialog), QStringLiteral("确认"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addLayout(buttonRow(cancel, ok));
    dialog->open();
    // Nothing since open() has returned to the event loop, so no click can close the dialog before
    // it is awaited. The awaitable is a named local because g++ 12 may destroy an awaited
    // temporary twice, as loaders.cpp notes.
    auto waiting = acceptedValue(dialog, [](QDialog&) { return true; });
    co_return co_await waiting;
}

// Builds one of two fields, by `options.multiline`, and leaves the pointers of the other null; the
// focus and the reading of the result then go by which pointer is set. Both fields carry the same
// object name.
QCoro::Task<std::optional<QString>> textPrompt(QWidget* context, const AppLanguage& language, QString title,
                                               TextPromptOptions options) {
    const MadeDialog made = makeDialog(context, language, title, 560, QStringLiteral("text-prompt"));
    QDialog* dialog = made.dialog;
    DialogTexts& texts = *made.texts;
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(texts.text(titleLabel(QString(), dialog), title));
    column->addWidget(texts.text(new QLabel(dialog), QStringLiteral("内容")));
    // Guarded pointers, since the dialog and its children can be deleted while this coroutine is
    // suspended.
    QPointer<QLineEdit> line;
    QPointer<CodeBox> lines;
    // Codes are pasted into and shown in the multi-line field: it holds a long one whole without
    // laying it out, and the text comes back from its controller, never from the box.
    QPointer<TextFieldController> linesText;
    if (options.multiline) {
        linesText = new TextFieldController(options.initial, dialog);
        lines = new CodeBox(*linesText, language, false, dialog);
        showLines(lines, 10);
        lines->setObjectName(QStringLiteral("text-prompt-field"));
        column->addWidget(lines);
    } else {
        line = new QLineEdit(options.initial, dialog);
        line->setObjectName(QStringLiteral("text-prompt-field"));
        column->addWidget(line);
    }
    QPushButton* cancel = texts.text(textButton(QString(), QStringLiteral("text-prompt-cancel"), dialog),
                                     QStringLiteral("取消"));
    QPushButton* ok =
        texts.text(filledButton(QString(), QStringLiteral("text-prompt-ok"), dialog), QStringLiteral("确定"));
    // In a multi-line field Return is a line break, not the default button.
    ok->setDefault(!options.multiline);
    // Clearing the default is not enough by itself: a QDialog may turn an auto-default button into
    // its default, for instance when the button gets the focus.
    ok->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addLayout(buttonRow(cancel, ok));
    dialog->open();
    if (line) line->setFocus();
    if (lines) lines->setFocus();
    // An emptied field yields an empty string, not none; none at this point means that the field
    // no longer exists.
    auto waiting = acceptedValue(dialog, [line, linesText](QDialog&) -> std::optional<QString> {
        if (line) return line->text();
        if (linesText) return linesText->text();
        return std::nullopt;
    });
    co_return co_await waiting;
}

QCoro::Task<std::optional<ArchiveDetails>> archiveDialog(QWidget* context, const AppLanguage& language,
                                                         QString name, QString note, QStringList tags,
                                                         ArchiveDialogOptions options) {
    // `metadata` is looked at before `saveAs`. The confirm button below goes by `saveAs` alone, so
    // editing the details is confirmed with "保存".
    const QString title = options.metadata ? QStringLiteral("编辑存档信息")
                          : options.saveAs ? QStringLiteral("另存为")
                                           : QStringLiteral("保存");
    const MadeDialog made = makeDialog(context, language, title, 460, QStringLiteral("archive-dialog"));
    QDialog* dialog = made.dialog;
    DialogTexts& texts = *made.texts;
    auto* column = new QVBoxLayout(dialog);
    column->setSpacing(4);
    column->addWidget(texts.text(titleLabel(QString(), dialog), title));
    column->addWidget(texts.text(new QLabel(dialog), QStringLiteral("名称")));
    auto* nameField = new QLineEdit(name, dialog);
    nameField->setObjectName(QStringLiteral("archive-name"));
    column->addWidget(nameField);
    column->addSpacing(12);
    column->addWidget(texts.text(new QLabel(dialog), QStringLiteral("备注")));
    auto* noteField = new QPlainTextEdit(dialog);
    showLines(noteField, 3);
    noteField->setObjectName(QStringLiteral("archive-note"));
    noteField->setPlainText(note);
    column->addWidget(noteField);
    column->addSpacing(12);
    column->addWidget(texts.text(new QLabel(dialog), QStringLiteral("标签，以逗号分隔")));
    // splitTags() undoes this join on confirming, as it trims each piece: the tags "pool" and
    // "night" are shown as "pool, night" and come back as the same two.
    auto* tagsField = new QLineEdit(tags.join(QStringLiteral(", ")), dialog);
    tagsField->setObjectName(QStringLiteral("archive-tags"));
    column->addWidget(tagsField);

    QPushButton* cancel =
        texts.text(textButton(QString(), QStringLiteral("archive-cancel"), dialog), QStringLiteral("取消"));
    QPushButton* ok = texts.text(filledButton(QString(), QStringLiteral("archive-confirm"), dialog),
                                 options.saveAs ? QStringLiteral("另存为") : QStringLiteral("保存"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Not connected straight to accept(), so that the name is checked as it stands at each click.
    // Return in the name or tags field presses this default button and so passes the same check.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, nameField] {
        // A blank name keeps the dialog open.
        if (!isBlank(nameField->text())) dialog->accept();
    });
    column->addLayout(buttonRow(cancel, ok));
    dialog->open();
    nameField->setFocus();

    QPointer<QLineEdit> heldName(nameField);
    QPointer<QPlainTextEdit> heldNote(noteField);
    QPointer<QLineEdit> heldTags(tagsField);
    auto waiting =
        acceptedValue(dialog, [heldName, heldNote, heldTags](QDialog&) -> std::optional<ArchiveDetails> {
            // The three fields are the dialog's children and go together with it; the result is
            // put together from all of them or not at all.
            if (!heldName || !heldNote || !heldTags) return std::nullopt;
            return ArchiveDetails{trimWhiteSpace(heldName->text()), heldNote->toPlainText(),
                                  splitTags(heldTags->text()), false};
        });
    co_return co_await waiting;
}

// Lists the formats as radio buttons and rechecks the formation whenever another one is chosen.
// The formation is taken by value, and the check works on that copy for as long as the dialog is
// open. `initial` must be one of kChoices: otherwise no button is checked and checkedId() gives
// -1, which stands for no format.
QCoro::Task<std::optional<FormationFormat>> formationFormatPrompt(QWidget* context,
                                                                  const AppLanguage& language,
                                                                  Formation formation,
                                                                  FormationFormat initial) {
    const MadeDialog made =
        makeDialog(context, language, QStringLiteral("导出阵图"), 430, QStringLiteral("format-prompt"));
    QDialog* dialog = made.dialog;
    DialogTexts& texts = *made.texts;
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(texts.text(titleLabel(QString(), dialog), QStringLiteral("导出阵图")));
    auto* group = new QButtonGroup(dialog);
    for (const Choice& choice : kChoices) {
        auto* radio = new QRadioButton(QString::fromUtf8(choice.title), dialog);
        radio->setObjectName(QString::fromLatin1(choice.key));
        radio->setChecked(choice.format == initial);
        // The format's enum value serves as the button's id, so checkedId() can be cast straight
        // back to a format. Such a value must not be -1, which tells the group to assign an id of
        // its own.
        group->addButton(radio, static_cast<int>(choice.format));
        column->addWidget(radio);
        auto* explanation = new QLabel(QString::fromUtf8(choice.explanation), dialog);
        explanation->setWordWrap(true);
        explanation->setFont(themeFont(explanation->font(), TextSize::Caption));
        explanation->setContentsMargins(24, 0, 0, 4);
        column->addWidget(explanation);
    }
    auto* warningArea = new QScrollArea(dialog);
    warningArea->setObjectName(QStringLiteral("format-issues"));
    warningArea->setWidgetResizable(true);
    warningArea->setFrameShape(QFrame::NoFrame);
    // A long list of issues scrolls within this height instead of pushing the buttons down.
    warningArea->setMaximumHeight(160);
    auto* warning = new QLabel(warningArea);
    warning->setObjectName(QStringLiteral("format-issues-text"));
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("QLabel { color: #E65100; }"));
    warning->setFont(themeFont(warning->font(), TextSize::Caption));
    warningArea->setWidget(warning);
    column->addWidget(warningArea);

    QPushButton* cancel =
        texts.text(textButton(QString(), QStringLiteral("format-cancel"), dialog), QStringLiteral("取消"));
    QPushButton* ok = texts.text(filledButton(QString(), QStringLiteral("format-confirm"), dialog),
                                 QStringLiteral("选择保存位置"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addLayout(buttonRow(cancel, ok));

    // `refresh` is kept by the connection and by the dialog's texts, so it runs long after this
    // point; it holds the language as a plain pointer, without keeping it alive.
    const AppLanguage* lang = &language;
    auto refresh = [group, warning, warningArea, ok, formation, lang] {
        const auto format = static_cast<FormationFormat>(group->checkedId());
        const QStringList issues = FormationExchange::exportIssues(formation, format);
        if (issues.isEmpty()) {
            warning->clear();
            warningArea->hide();
        } else {
            QStringList lines;
            for (const QString& issue : issues) lines.push_back(lang->text(issue));
            warning->setText(lang->text(QStringLiteral("该格式无法保存以下内容，请选择其他格式：")) +
                             QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
            warningArea->show();
        }
        // This is what keeps an unsuitable format from being confirmed: a disabled default button
        // does not react to Return either.
        ok->setEnabled(issues.isEmpty());
    };
    // Choosing another format toggles two buttons, the old one off and the new one on; reacting to
    // the checked one alone works the issues out once per change.
    QObject::connect(group, &QButtonGroup::idToggled, dialog, [refresh](int, bool checked) {
        if (checked) refresh();
    });
    // The initial button was checked before the connection above existed, so the first list of
    // issues and the button's state are worked out here.
    refresh();
    // The warning is joined from several translated pieces, so the whole function is registered
    // rather than a single text.
    texts.follow(refresh);
    dialog->open();

    QPointer<QButtonGroup> heldGroup(group);
    // The group still holds the last choice when the dialog is accepted, so the format is read
    // from there and not stored on each change.
    auto waiting = acceptedValue(dialog, [heldGroup](QDialog&) -> std::optional<FormationFormat> {
        if (!heldGroup) return std::nullopt;
        return static_cast<FormationFormat>(heldGroup->checkedId());
    });
    co_return co_await waiting;
}

// Each arg() fills the lowest marker still left, so the calls must stay in the order of the
// format. The arguments 2, 10, zero mean two places, base ten, filled up with "0": month 3 gives
// "03". Seconds are cut off, not rounded: 09:05:59 gives "09:05".
QString date(const QDateTime& time) {
    const QDate day = time.date();
    const QTime clock = time.time();
    const QChar zero(u'0');
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(day.year())
        .arg(day.month(), 2, 10, zero)
        .arg(day.day(), 2, 10, zero)
        .arg(clock.hour(), 2, 10, zero)
        .arg(clock.minute(), 2, 10, zero);
}

// Replaces unit by unit, so the length stays the same and an empty text stays empty: "泳池 v1.2"
// becomes "泳池_v1_2". A character outside the basic plane is two units and gives "__". Different
// texts can end up equal, as "a b" and "a.b" both give "a_b", so the result does not identify its
// source.
QString safeName(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                             (u >= u'0' && u <= u'9') || u == u'_' || u == u'-' ||
                             (u >= 0x4E00 && u <= 0x9FFF);
        if (!allowed) c = QChar(u'_');
    }
    return result;
}

// Collects characters up to a comma of either width and then flushes the piece. "a，, b " splits
// into "a", "" and " b ", and gives the tags "a" and "b". Order and duplicates are kept.
QStringList splitTags(const QString& text) {
    QStringList tags;
    QString current;
    auto flush = [&] {
        // Trimmed before the test for emptiness, so that a piece made of blanks alone is dropped
        // too.
        const QString tag = trimWhiteSpace(current);
        if (!tag.isEmpty()) tags.push_back(tag);
        current.clear();
    };
    for (const QChar c : text) {
        if (c == u',' || c == QChar(0xFF0C)) {
            flush();
        } else {
            current += c;
        }
    }
    // The last piece has no comma behind it; without this flush, a text such as "pool" would give
    // no tag at all.
    flush();
    return tags;
}

}  // namespace nuv
