#include "editor/heap_trim.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace nuv {
namespace {

constexpr int kArenas = 2;

}  // namespace

HeapTrim::HeapTrim(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    // The trim walks the allocator's free lists while holding its locks: off the GUI thread, once
    // the GUI is idle.
    connect(&settle_, &QTimer::timeout, this,
            [] { QThreadPool::globalInstance()->start([] { trimNow(); }); });
}

void HeapTrim::settleLater() {
    settle_.start();
}

void HeapTrim::limitArenas() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void HeapTrim::trimNow() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace nuv
