/*
 * Keeps a text box and its TextFieldController in step without feeding one back into the other.
 * Typing runs through takeTyped to the controller, whose textChanged signal comes back to show;
 * show finds the text equal to code_ and stops there. Pasting too much to show, and the editing
 * keys on a long code, build a whole new code and pass it to replaceCode. What the widget displays
 * is the code itself only while long_ is false, so code that needs the text of a long code must
 * read code_.
 */
#include "widgets/code_box.h"

#include "platform/app_language.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

namespace nuv {

CodeBox::CodeBox(TextFieldController& controller, const AppLanguage& language, bool readOnly, QWidget* parent)
    : QPlainTextEdit(parent), controller_(&controller), language_(language), readOnly_(readOnly) {
    setReadOnly(readOnly_);
    show(controller.text());
    connect(&controller, &TextFieldController::textChanged, this,
            [this](const QString& code) { show(code); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!showing_ && !long_) takeTyped();
    });
}

// A code of 20000 units yields its first 2048, an ellipsis and a line giving 20000. The number
// goes in after translation, so a translated sentence must keep the "{count}" placeholder.
QString CodeBox::shownText(const QString& code, const AppLanguage& language) {
    if (code.size() <= kEditableUnits) return code;
    QString count = QStringLiteral("（阵型码共 {count} 个字符，只显示开头）");
    count = language.text(count).replace(QStringLiteral("{count}"), QString::number(code.size()));
    return code.left(kPreviewUnits) + QStringLiteral("…\n") + count;
}

void CodeBox::show(const QString& code) {
    // A rebuild hands the same text again: nothing to lay out.
    if (code.isSharedWith(code_) || (code.size() == code_.size() && code == code_)) return;
    code_ = code;
    long_ = code.size() > kEditableUnits;
    // setPlainText emits textChanged; the flag keeps the constructor's handler from taking this
    // text for typing.
    showing_ = true;
    setReadOnly(readOnly_ || long_);
    setPlainText(shownText(code, language_));
    showing_ = false;
}

void CodeBox::takeTyped() {
    // Bounded: typing happens only while the box holds a short code.
    const QString typed = toPlainText();
    code_ = typed;
    if (typed.size() > kEditableUnits) {
        // show returns early when its text equals code_, so code_ is emptied first to make it
        // switch to the preview.
        code_.clear();
        show(typed);
    }
    if (controller_) controller_->setText(typed);
}

void CodeBox::replaceCode(const QString& code) {
    if (controller_) {
        controller_->setText(code);
    } else {
        // Reached once the controller has been destroyed: the QPointer is then null and the box
        // carries on alone.
        show(code);
    }
}

bool CodeBox::canInsertFromMimeData(const QMimeData* source) const {
    return !readOnly_ && source && source->hasText();
}

void CodeBox::insertFromMimeData(const QMimeData* source) {
    if (readOnly_ || !source || !source->hasText()) return;
    const QString pasted = source->text();
    // characterCount includes the final paragraph mark, so an empty box counts 1: a paste of 16383
    // units goes the ordinary way, one of 16384 goes below, where show still leaves it editable.
    // Selected text is counted although the paste replaces it.
    if (!long_ && document()->characterCount() + pasted.size() <= kEditableUnits) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Too long to show: the code with the selection replaced goes to the controller whole.
    if (long_) {
        // Cursor positions refer to the preview, not to the code, so a paste replaces everything.
        replaceCode(pasted);
        return;
    }
    const QTextCursor cursor = textCursor();
    const QString current = toPlainText();
    replaceCode(current.left(cursor.selectionStart()) + pasted + current.mid(cursor.selectionEnd()));
}

void CodeBox::keyPressEvent(QKeyEvent* event) {
    if (!long_) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // A long code shows only its beginning; the editing keys act on the whole code.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->matches(QKeySequence::Copy) || (!readOnly_ && event->matches(QKeySequence::Cut))) {
        if (clipboard) clipboard->setText(code_);
        // An empty code is short again, so show turns editing back on.
        if (event->matches(QKeySequence::Cut)) replaceCode(QString());
        event->accept();
        return;
    }
    if (!readOnly_ && event->matches(QKeySequence::Paste)) {
        if (clipboard) {
            const QMimeData* data = clipboard->mimeData();
            if (data && data->hasText()) replaceCode(data->text());
        }
        event->accept();
        return;
    }
    if (!readOnly_ && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        replaceCode(QString());
        event->accept();
        return;
    }
    // Other keys reach a widget that show has made read-only, so they cannot alter the preview.
    QPlainTextEdit::keyPressEvent(event);
}

}  // namespace nuv
