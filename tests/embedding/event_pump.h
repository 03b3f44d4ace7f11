#pragma once

#include <QCoreApplication>

namespace nuv::test {

// Runs queued events until none are left (replies post further events, so one pass is not enough).
inline void drainEvents() {
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace nuv::test
