#pragma once

// The library window's repository, opened ahead of the window. Opening a library runs its
// integrity check over the whole file, which takes seconds for a large one; the host starts that
// opening once the editor's board has shown, and the library engine's page takes it when it is
// made, so that a click on the library tab does not wait for the check. The host and the library
// engine each hold this object, but only the opening passes through it: the engine takes it out,
// once, and from then on the repository is the engine's alone.

#include "storage/formation_repository.h"

#include <QString>
#include <optional>

namespace nuv {

class LibraryPreopening {
  public:
    LibraryPreopening() = default;
    LibraryPreopening(const LibraryPreopening&) = delete;
    LibraryPreopening& operator=(const LibraryPreopening&) = delete;
    // An opening nobody took is let go of off the GUI thread: its repository waits for the check.
    ~LibraryPreopening();

    // Starts opening `path` unless an opening is already held (one for another path is let go of).
    void start(const QString& path);
    bool holds() const noexcept { return held_.has_value(); }
    const FormationRepository::PendingOpening* held() const noexcept { return held_ ? &*held_ : nullptr; }
    // The opening of `path`, finished or not, handed over once; none when none of that path is
    // held (the caller then opens the file itself).
    std::optional<FormationRepository::PendingOpening> take(const QString& path);

  private:
    void letGo();

    std::optional<FormationRepository::PendingOpening> held_;
};

}  // namespace nuv
