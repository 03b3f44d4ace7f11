#pragma once

#include <QDialog>
#include <QPointer>
#include <coroutine>

namespace nuv {

// Awaits the end of a dialog opened with open() or show(): its result code, or Rejected when it
// goes away unfinished. The coroutine resumes from a queued call, never inside the dialog's own
// done(), so no nested event loop is needed.
class DialogFinished {
public:
    explicit DialogFinished(QDialog* dialog) : dialog_(dialog) {}
    bool await_ready() const noexcept { return dialog_.isNull(); }
    void await_suspend(std::coroutine_handle<> handle);
    int await_resume() const noexcept { return result_; }

private:
    QPointer<QDialog> dialog_;
    int result_ = QDialog::Rejected;
};

}  // namespace nuv
