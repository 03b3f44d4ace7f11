#pragma once

// A box for formation codes: the codes tab's input and live code fields, and the multi-line field
// of the text prompt that codes are pasted into or shown in. Codes run up to millions of code units
// on one line, and all windows share the GUI thread, so a box never lays out a long code: up to
// kEditableUnits it is an ordinary wrapping field; a longer code is held whole (implicitly shared
// with its field controller, never copied) while the box shows only its first kPreviewUnits units
// and its length, read-only. Copy, paste, cut and delete still act on the whole code.

#include "widgets/text_field_controller.h"

#include <QPlainTextEdit>
#include <QPointer>

class QMimeData;

namespace nuv {

class AppLanguage;

class CodeBox : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr qsizetype kEditableUnits = 16 * 1024;
    static constexpr qsizetype kPreviewUnits = 2 * 1024;

    // Follows `controller` both ways (typing and pasting reach it, its changes show); `readOnly`
    // boxes only show and copy.
    CodeBox(TextFieldController& controller, const AppLanguage& language, bool readOnly,
            QWidget* parent = nullptr);

    // The box holds a code too long to show whole.
    bool holdsLongCode() const noexcept { return long_; }
    // What the box shows: the code itself, or for a long code its beginning and length.
    static QString shownText(const QString& code, const AppLanguage& language);

  protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void show(const QString& code);
    void takeTyped();
    // Hands a new whole code to the controller (which shows it here in turn).
    void replaceCode(const QString& code);

    QPointer<TextFieldController> controller_;
    const AppLanguage& language_;
    const bool readOnly_;
    QString code_;  // the controller's text as last shown or handed on
    bool long_ = false;
    bool showing_ = false;
};

}  // namespace nuv
