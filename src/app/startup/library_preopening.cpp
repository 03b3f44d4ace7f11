#include "app/startup/library_preopening.h"

#include "library/release_elsewhere.h"

namespace nuv {

LibraryPreopening::~LibraryPreopening() { letGo(); }

void LibraryPreopening::letGo() {
    if (!held_) return;
    // Even a tiny value goes to the release thread: destroying the repository waits for its
    // opening to end.
    releaseElsewhere(std::move(*held_), 1, 0);
    held_.reset();
}

void LibraryPreopening::start(const QString& path) {
    if (held_ && held_->path == path) return;
    letGo();
    held_ = FormationRepository::startOpening(path);
}

std::optional<FormationRepository::PendingOpening> LibraryPreopening::take(const QString& path) {
    if (!held_ || held_->path != path) return std::nullopt;
    std::optional<FormationRepository::PendingOpening> taken = std::move(held_);
    held_.reset();
    return taken;
}

}  // namespace nuv
