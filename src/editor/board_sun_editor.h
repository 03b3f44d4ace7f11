#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace nuv {

class AppLanguage;
class SunValueInput;
class SunValueBox;

// The sun counter of the board's seed bank, editable in place: a click turns the number into a
// small text field; Enter, a click elsewhere or leaving the field saves, Escape cancels. The page
// places it over the counter (board rectangle (18, 59)–(84, 83)) and hands it the document's sun
// value, the read-only flag and the callback that executes a new value on the session.
class BoardSunEditor : public QWidget {
    Q_OBJECT

  public:
    // Receives a new value in 0..kMaxSunValue that differs from the value shown.
    using Changed = std::function<void(int sunValue)>;

    // Digits the field takes as typed; a longer value put in when editing starts stays whole.
    static constexpr int kMaxTypedDigits = 4;

    BoardSunEditor(const AppLanguage& language, int sunValue, bool readOnly, Changed onChanged,
                   QWidget* parent = nullptr);
    ~BoardSunEditor() override;

    int sunValue() const noexcept { return sunValue_; }
    bool isReadOnly() const noexcept { return readOnly_; }
    bool isEditing() const noexcept { return editing_; }
    bool isInvalid() const noexcept { return invalid_; }

    // New values from the page (an undo, a redo, a change elsewhere, the session's flag). While
    // editing, a different value or read-only ends editing without saving.
    void setValues(int sunValue, bool readOnly);
    void setOnChanged(Changed onChanged) { onChanged_ = std::move(onChanged); }

    // Starts editing: the value's text, all of it selected, focused after this frame.
    void begin();
    // Saves (or, with `cancel`, drops) what the field holds; an empty or out-of-range value keeps
    // the field open and marks it invalid.
    void finish(bool cancel = false);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    friend class SunValueInput;
    void focusLost();
    void leaveEditing();
    void updateLook();

    const AppLanguage& language_;
    int sunValue_;
    bool readOnly_;
    Changed onChanged_;
    bool editing_ = false;
    bool invalid_ = false;
    bool watchingPresses_ = false;
    SunValueBox* box_;
    SunValueInput* input_;
};

}  // namespace nuv
