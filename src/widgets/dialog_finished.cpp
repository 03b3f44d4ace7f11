#include "widgets/dialog_finished.h"

#include <QApplication>
#include <memory>

namespace nuv {

void DialogFinished::await_suspend(std::coroutine_handle<> handle) {
    auto resumed = std::make_shared<bool>(false);
    // The awaiter lives in the suspended frame until `handle` resumes; after that only the flag
    // is touched.
    auto resume = [this, handle, resumed](int result) {
        if (*resumed) return;
        *resumed = true;
        result_ = result;
        QMetaObject::invokeMethod(qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
    };
    QObject::connect(dialog_, &QDialog::finished, qApp, resume);
    QObject::connect(dialog_, &QObject::destroyed, qApp, [resume] { resume(QDialog::Rejected); });
}

}  // namespace nuv
