#pragma once

#include <QObject>
#include <QTimer>

namespace nuv {

// Gives the memory that large, short-lived work left free (the many copies of a 5,000-piece
// document a drag or an import makes) back to the system once the work has settled. The C library
// keeps freed memory for reuse, scattered between the blocks still in use, so that without this a
// session keeps its largest moment's memory. GUI-thread object; the trim itself runs on a worker.
class HeapTrim : public QObject {
  public:
    static constexpr int kSettleMs = 2000;

    explicit HeapTrim(QObject* parent = nullptr);
    // Work that left memory free happened now: trims once nothing more has happened for a while.
    void settleLater();

    // Lets the process keep few allocation arenas, so the worker threads' freed memory is shared
    // rather than kept per thread. Call before any thread starts.
    static void limitArenas();
    // Returns the freed memory now, on the calling thread.
    static void trimNow();

  private:
    QTimer settle_;
};

}  // namespace nuv
