#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <coroutine>
#include <type_traits>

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

// Awaits the end of `dialog` (already open) and deletes it afterwards. `read` gives the dialog's
// result, taken only when the dialog was accepted and still exists; otherwise the result is the
// value-initialised one (false, none, empty). Name the task before awaiting it: g++ 12 destroys
// the temporaries of a co_await expression, the reader among them, twice.
template <typename Dialog, typename Read>
auto acceptedValue(Dialog* dialog, Read read)
    -> QCoro::Task<std::decay_t<std::invoke_result_t<Read, Dialog&>>> {
    QPointer<Dialog> held(dialog);
    DialogFinished finished(dialog);
    const int result = co_await finished;
    std::decay_t<std::invoke_result_t<Read, Dialog&>> value{};
    if (held) {
        if (result == QDialog::Accepted) value = read(*held);
        held->deleteLater();
    }
    co_return value;
}

}  // namespace nuv
