#pragma once

#include <QCoreApplication>
#include <QThreadPool>
#include <memory>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace nuv {

// Lets go of a large value (the rows of a big library, say) on a pool thread: freeing a hundred
// thousand rows one by one takes the GUI thread tens of milliseconds. A small value is simply
// dropped here. What the value holds must be safe to release from another thread (implicitly
// shared Qt values and shared pointers are). After a large release the allocator gives the freed
// pages back, so a library that was reloaded does not keep the memory of both listings.
// One thread of its own, so that letting go never takes the threads that summarise the next rows.
inline QThreadPool& releasePool() {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool();  // lives as long as the program, as the global pool does
        made->setMaxThreadCount(1);
        // What is being let go when the application ends is let go before Qt itself goes.
        qAddPostRoutine([] { releasePool().waitForDone(); });
        return made;
    }();
    return *pool;
}

template <typename T>
void releaseElsewhere(T&& value, qsizetype size, qsizetype threshold = 4096) {
    if (size < threshold) {
        T dropped(std::forward<T>(value));
        return;
    }
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    releasePool().start([held = std::move(held)]() mutable {
        held.reset();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

}  // namespace nuv
