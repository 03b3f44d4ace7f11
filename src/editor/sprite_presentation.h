#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/formation.h"
#include "editor/original_assets.h"

namespace nuv {

class OriginalAssets;

// Remembers, for one editor page, the last appearance of each piece whose artwork was ready, so that
// a piece whose new frame or imitater state is still loading keeps showing the old one (pinned) and a
// piece that never was ready is not drawn. GUI-thread object.
class SpritePresentation {
  public:
    using ReadyTest = std::function<bool(const Piece&)>;
    using Loader = std::function<QCoro::Task<void>(const Piece&)>;
    using Retain = std::function<std::function<void()>(const Piece&)>;

    // Reaches the artwork store only through these three operations.
    SpritePresentation(ReadyTest isReady, Loader load, Retain retain);
    // Over an artwork store: readiness, a preload of the piece (scale 1, no masks) and its pins.
    explicit SpritePresentation(OriginalAssets& assets);
    ~SpritePresentation();
    SpritePresentation(const SpritePresentation&) = delete;
    SpritePresentation& operator=(const SpritePresentation&) = delete;

    // The piece to draw in place of `piece`, or nullopt when nothing of its type is ready yet.
    std::optional<Piece> resolve(const Piece& piece);
    // Answers of the readiness test by appearance, for resolving many pieces at one moment (a
    // board's whole draw list), when nothing can load in between.
    using Readiness = QHash<SpriteAppearance, bool>;
    std::optional<Piece> resolve(const Piece& piece, Readiness& readiness);
    // Forgets every piece that is not in `objects` (nothing happens for the same list object again).
    void retainOnly(const QList<Piece>& objects);
    // Releases every pending request and forgets everything.
    void clear();

    // For diagnostics and tests.
    int pendingRequests() const { return static_cast<int>(requests_.size()); }
    bool remembers(const QString& pieceId) const { return shown_.contains(pieceId); }

    static QString appearanceKey(const Piece& piece);

  private:
    struct Request {
        QString key;
        std::function<void()> releaseOperation;
        bool released = false;
        void release();
    };
    std::optional<Piece> resolveNotReady(const Piece& piece);
    // Records an id remembered outside the retained list, so that the next `retainOnly` forgets it.
    void remember(const QString& id);
    QCoro::Task<void> runLoad(QString id, std::shared_ptr<Request> request, Piece piece);

    ReadyTest isReady_;
    Loader load_;
    Retain retain_;
    QHash<QString, Piece> shown_;
    QHash<QString, std::shared_ptr<Request>> requests_;
    std::optional<QList<Piece>> objects_;
    QHash<QString, int> ids_;  // the retained list's ids, with their counts
    QSet<QString> strays_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace nuv
