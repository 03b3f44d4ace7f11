/*
 * Shows a sun value as a clickable number and swaps it for a text field while it is edited. The
 * owner pushes values in through setValues(), and a click on the box leads to begin(). Enter,
 * focus loss and presses elsewhere in the window all end in finish(), which closes the field and
 * then reports an accepted change through the callback. The number shown changes only when
 * setValues() is called, so a reported value has to come back that way.
 */
#include "editor/board_sun_editor.h"

#include "domain/formation.h"
#include "editor/dialog_support.h"
#include "platform/app_language.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QValidator>

namespace nuv {

namespace {

const QString kSunFontFamily = QStringLiteral("Continuum Bold");

// ASCII digits only; at most `maxLength` of them.
class SunDigitsValidator : public QValidator {
  public:
    explicit SunDigitsValidator(QObject* parent) : QValidator(parent) {}
    void setMaxLength(int maxLength) { maxLength_ = maxLength; }
    State validate(QString& input, int&) const override {
        if (input.size() > maxLength_) return Invalid;
        for (QChar c : input) {
            if (c < u'0' || c > u'9') return Invalid;
        }
        // Empty text counts as acceptable too: QLineEdit emits returnPressed only for acceptable
        // input, and finish() needs that signal to mark an empty field invalid.
        return Acceptable;
    }

  private:
    int maxLength_ = BoardSunEditor::kMaxTypedDigits;
};

// The text read as a decimal integer; none for an empty text.
std::optional<qint64> decimalValue(const QString& text) {
    // Eighteen digits always fit a qint64, whose largest value has nineteen, so longer text is
    // turned away before it could overflow.
    if (text.isEmpty() || text.size() > 18) return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

// The value as the seed bank shows it; the whole box takes clicks.
class SunValueBox : public QAbstractButton {
  public:
    explicit SunValueBox(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("board-sun-edit"));
        setFocusPolicy(Qt::NoFocus);
    }
    void setValue(int value) {
        value_ = value;
        setAccessibleDescription(QString::number(value));
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFont font(kSunFontFamily);
        font.setPixelSize(16);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QFontMetrics metrics(font);
        // Placed by its top, like the seed bank's own counter; wider numbers run past the box.
        painter.drawText(QPoint(12, 3 + metrics.ascent()), QString::number(value_));
    }

  private:
    int value_ = 0;
};

class SunValueInput : public QLineEdit {
  public:
    SunValueInput(BoardSunEditor* owner) : QLineEdit(owner), owner_(owner) {
        setObjectName(QStringLiteral("board-sun-input"));
        validator_ = new SunDigitsValidator(this);
        setValidator(validator_);
        setAlignment(Qt::AlignCenter);
        setInputMethodHints(Qt::ImhDigitsOnly);
        QFont font = this->font();
        font.setPixelSize(14);
        font.setWeight(QFont::Bold);
        setFont(font);
        setFrame(false);
    }
    void start(const QString& text) {
        // Raised before the text goes in, so the validator accepts it whole: 50 keeps the limit at
        // 4, while 12500 lifts it to 5 for this edit.
        validator_->setMaxLength(
            std::max<int>(BoardSunEditor::kMaxTypedDigits, static_cast<int>(text.size())));
        setText(text);
        setSelection(0, static_cast<int>(text.size()));
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            // Accepted here so that Escape does not travel on to a parent widget that might act on
            // it as well.
            event->accept();
            owner_->finish(true);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        // A menu or another window taking the focus for a moment is not leaving the field.
        if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
            owner_->focusLost();
        }
    }

  private:
    BoardSunEditor* owner_;
    SunDigitsValidator* validator_;
};

BoardSunEditor::BoardSunEditor(const AppLanguage& language, int sunValue, bool readOnly, Changed onChanged,
                               QWidget* parent)
    : QWidget(parent),
      language_(language),
      sunValue_(sunValue),
      readOnly_(readOnly),
      onChanged_(std::move(onChanged)) {
    box_ = new SunValueBox(this);
    box_->setAccessibleName(language_.text(QStringLiteral("编辑阳光")));
    box_->setValue(sunValue_);
    connect(box_, &QAbstractButton::clicked, this, [this] { begin(); });
    input_ = new SunValueInput(this);
    input_->hide();
    connect(input_, &QLineEdit::returnPressed, this, [this] { finish(); });
    // textEdited fires for the user's edits but not for setText(), so the first correction removes
    // the error look while begin() does not trigger this.
    connect(input_, &QLineEdit::textEdited, this, [this] {
        if (!invalid_) return;
        invalid_ = false;
        updateLook();
    });
    resize(66, 24);
    updateLook();
}

BoardSunEditor::~BoardSunEditor() {
    // The filter is still installed here only if the editor is destroyed during an edit;
    // leaveEditing() removes it otherwise.
    if (watchingPresses_) qApp->removeEventFilter(this);
}

void BoardSunEditor::setValues(int sunValue, bool readOnly) {
    const bool valueChanged = sunValue != sunValue_;
    sunValue_ = sunValue;
    readOnly_ = readOnly;
    box_->setValue(sunValue_);
    // A refresh that repeats the current value leaves the typed text alone: with 50 shown,
    // setValues(50, false) keeps the field open, while setValues(75, false) drops the edit.
    if (editing_ && (readOnly_ || valueChanged)) leaveEditing();
    updateLook();
}

void BoardSunEditor::begin() {
    if (readOnly_ || editing_) return;
    input_->start(QString::number(sunValue_));
    editing_ = true;
    invalid_ = false;
    box_->hide();
    input_->show();
    if (!watchingPresses_) {
        // Installed on the application because presses on sibling widgets never pass through this
        // one; it stays only as long as the field is open.
        qApp->installEventFilter(this);
        watchingPresses_ = true;
    }
    updateLook();
    // Focus is taken once control is back in the event loop, after the click has been handled.
    // Editing may have ended by then, hence the second check; with `this` as context, the call is
    // dropped if the editor is gone.
    QTimer::singleShot(0, this, [this] {
        if (editing_ && isVisible()) input_->setFocus(Qt::OtherFocusReason);
    });
}

void BoardSunEditor::finish(bool cancel) {
    if (!editing_) return;
    const std::optional<qint64> value = decimalValue(input_->text());
    // Cancelling and read-only skip this test, so a bad text can hold the field open only when it
    // would really be saved.
    if (!cancel && !readOnly_ && (!value || *value < 0 || *value > kMaxSunValue)) {
        invalid_ = true;
        updateLook();
        return;
    }
    // Closed before the callback runs, so a setValues() call made from inside it finds no edit to
    // abort.
    leaveEditing();
    updateLook();
    // Compared as numbers, not as text: typing 050 over 50 closes the field without reporting a
    // change.
    if (cancel || readOnly_ || !value || *value == sunValue_) return;
    if (onChanged_) onChanged_(static_cast<int>(*value));
}

void BoardSunEditor::focusLost() {
    if (editing_) finish();
}

// Resets invalid_ but not the styling, so callers follow up with updateLook(). Hiding the field
// keeps its text, which begin() replaces next time.
void BoardSunEditor::leaveEditing() {
    // Cleared before the focus moves, so the focus listener sees a closed field.
    editing_ = false;
    invalid_ = false;
    if (watchingPresses_) {
        qApp->removeEventFilter(this);
        watchingPresses_ = false;
    }
    input_->clearFocus();
    input_->hide();
    box_->show();
}

bool BoardSunEditor::eventFilter(QObject* watched, QEvent* event) {
    // A press anywhere else in this window saves, as Enter does.
    if (editing_ && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* target = static_cast<QWidget*>(watched);
        // Presses in other windows, popups included, do not end the edit. The press itself is not
        // consumed and still reaches its target.
        if (target != input_ && !input_->isAncestorOf(target) && target->window() == window()) finish();
    }
    return QWidget::eventFilter(watched, event);
}

void BoardSunEditor::resizeEvent(QResizeEvent*) {
    // Both children fill the same rectangle, so swapping one for the other moves nothing.
    box_->setGeometry(rect());
    input_->setGeometry(rect());
}

void BoardSunEditor::updateLook() {
    // A disabled button emits no clicks, so a read-only editor cannot be opened from the box;
    // begin() checks the flag again for direct calls.
    box_->setEnabled(!readOnly_);
    box_->setCursor(readOnly_ ? Qt::ArrowCursor : Qt::IBeamCursor);
    setCursor(readOnly_ ? Qt::ArrowCursor : Qt::IBeamCursor);
    const QString fill = invalid_ ? QStringLiteral("#FFE2D7") : QStringLiteral("#FFF2C5");
    const QString outline = invalid_ ? QColor::fromRgba(kErrorRed700).name() : QStringLiteral("#8F682E");
    input_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: black; border: 1px solid %2;"
                                         " border-radius: 2px; padding: 2px 1px; }")
                              .arg(fill, outline));
    const QString message =
        invalid_ ? QStringLiteral("请输入 0–99999999 的整数") : QStringLiteral("回车保存，Esc 取消");
    input_->setToolTip(language_.text(message));
    input_->setAccessibleName(invalid_ ? language_.text(message) : QString());
    // Runs on each call while invalid, so pressing Enter again on a bad value repeats the
    // announcement.
    if (invalid_) {
        // Announced as the field's new name, as a live region would be.
        QAccessibleEvent announce(input_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&announce);
    }
}

}  // namespace nuv
