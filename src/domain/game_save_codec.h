#pragma once

#include <QByteArrayView>
#include <QStringList>
#include <utility>

#include "domain/formation.h"

namespace nuv {

// What a level save yields: the formation on its lawn and the notes shown before it is opened.
class GameSaveImport {
  public:
    GameSaveImport(Formation formation, QStringList notes)
        : formation_(std::move(formation)), notes_(std::move(notes)) {}

    const Formation& formation() const noexcept { return formation_; }
    const QStringList& notes() const noexcept { return notes_; }

  private:
    Formation formation_;
    QStringList notes_;
};

// Reads the lawn of a PC level save of the game ("game*_13.dat"). The file is untrusted: every
// read is bounds-checked, and anything outside the structure and the six standard scenes the
// reader knows is refused with a FormatError rather than guessed. The result always passes
// Formation::fromJson, so an imported archive can be read back.
class GameSaveCodec {
  public:
    static constexpr qsizetype kMinBytes = 24;
    static constexpr qsizetype kMaxBytes = 32 * 1024 * 1024;
    // Below the save's own limit of 1,000,000,000: the formation JSON refuses more.
    static constexpr std::int64_t kMaxSun = kMaxSunValue;
    static constexpr qsizetype kMaxPieces = kMaxObjects;

    static GameSaveImport decode(QByteArrayView bytes);
};

}  // namespace nuv
