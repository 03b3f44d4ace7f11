#pragma once

#include <qcoro/qcorofuture.h>

#include <QFuture>

namespace nuv {

// Awaits a future and moves its result out of it. A copy left in the future would be freed with the
// future on the awaiting (GUI) thread: for a listing or a de-duplication plan of a large library,
// tens of milliseconds.
template <typename T>
QCoro::Task<T> takenResult(QFuture<T> future) {
    co_await QFuture<void>(future);
    co_return future.takeResult();
}

}  // namespace nuv
