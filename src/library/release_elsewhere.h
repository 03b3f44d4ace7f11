#pragma once

#include <QCoreApplication>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace nuv {

// Lets go of a large value (the rows of a big library, say) on a pool thread: freeing a hundred
// thousand rows one by one takes the GUI thread tens of milliseconds. A small value is simply
// dropped here. What the value holds must be safe to release from another thread (implicitly
// shared Qt values and shared pointers are). After large releases the allocator gives the freed
// pages back, so a library that was reloaded does not keep the memory of both listings: once per
// run of releases, after the last one queued, since a trim holds the allocator's locks (and so
// any thread that allocates meanwhile) for up to tens of milliseconds.
// One thread of its own, so that letting go never takes the threads that summarise the next rows.
struct ReleaseThread {
    QThreadPool pool;
    std::atomic<int> queued{0};
};

inline ReleaseThread& releaseThread() {
    static ReleaseThread* thread = [] {
        auto* made = new ReleaseThread();  // lives as long as the program, as the global pool does
        made->pool.setMaxThreadCount(1);
        // What is being let go when the application ends is let go before Qt itself goes.
        qAddPostRoutine([] { releaseThread().pool.waitForDone(); });
        return made;
    }();
    return *thread;
}

template <typename T>
void releaseElsewhere(T&& value, qsizetype size, qsizetype threshold = 4096) {
    if (size < threshold) {
        T dropped(std::forward<T>(value));
        return;
    }
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    ReleaseThread& thread = releaseThread();
    thread.queued.fetch_add(1);
    thread.pool.start([held = std::move(held), &thread]() mutable {
        held.reset();
        if (thread.queued.fetch_sub(1) != 1) return;  // a later release trims
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

}  // namespace nuv
