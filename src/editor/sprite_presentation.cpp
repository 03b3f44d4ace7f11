/*
 * Decides how each piece looks while its artwork loads. resolve returns a ready piece unchanged
 * and stores it in shown_; otherwise it starts a load, unless one is pending for that appearance,
 * and returns the piece with the stored frame and imitater state. The request pins that older
 * artwork until its load ends, another appearance replaces it or the piece is dropped. retainOnly
 * trims both maps to the current list, with ids_ counting that list and strays_ holding ids
 * remembered outside it.
 */
#include "editor/sprite_presentation.h"

#include <QDebug>
#include <QSet>
#include <utility>

#include "editor/board_draw_index.h"

#include "domain/errors.h"
#include "editor/original_assets.h"

namespace nuv {
namespace {
const QString kImitater = QStringLiteral("模仿者");
}

// The flag is set before the call, so the operation runs at most once even if it leads back here.
void SpritePresentation::Request::release() {
    if (released) return;
    released = true;
    if (releaseOperation) releaseOperation();
}

SpritePresentation::SpritePresentation(ReadyTest isReady, Loader load, Retain retain)
    : isReady_(std::move(isReady)), load_(std::move(load)), retain_(std::move(retain)) {}

SpritePresentation::SpritePresentation(OriginalAssets& assets)
    : SpritePresentation(
          [&assets](const Piece& piece) {
              return assets.pieceImagesReady(OriginalAssets::appearanceOf(piece));
          },
          [&assets](const Piece& piece) {
              return assets.ensurePieceImages(QList<SpriteAppearance>{OriginalAssets::appearanceOf(piece)});
          },
          [&assets](const Piece& piece) {
              return assets.retainPieceImages(OriginalAssets::appearanceOf(piece));
          }) {}

SpritePresentation::~SpritePresentation() {
    clear();
}

// Gives for example "pea:0:1:false". Opacity and other effects are left out, so changing them does
// not restart a pending load.
QString SpritePresentation::appearanceKey(const Piece& piece) {
    return piece.type() + QChar(u':') + QString::number(piece.frameRow()) + QChar(u':') +
           QString::number(piece.frameCol()) + QChar(u':') +
           (piece.hasEffect(kImitater) ? QStringLiteral("true") : QStringLiteral("false"));
}

std::optional<Piece> SpritePresentation::resolve(const Piece& piece, Readiness& readiness) {
    const SpriteAppearance appearance = OriginalAssets::appearanceOf(piece);
    auto known = readiness.find(appearance);
    // Pieces that share an appearance are tested once per Readiness: ten alike cost one isReady_
    // call.
    if (known == readiness.end()) known = readiness.insert(appearance, isReady_(piece));
    if (*known) {
        shown_.insert(piece.id(), piece);
        remember(piece.id());
        if (const auto request = requests_.take(piece.id())) request->release();
        return piece;
    }
    return resolveNotReady(piece);
}

std::optional<Piece> SpritePresentation::resolve(const Piece& piece) {
    if (isReady_(piece)) {
        shown_.insert(piece.id(), piece);
        remember(piece.id());
        if (const auto request = requests_.take(piece.id())) request->release();
        return piece;
    }
    return resolveNotReady(piece);
}

std::optional<Piece> SpritePresentation::resolveNotReady(const Piece& piece) {
    std::optional<Piece> previous;
    // A remembered piece of another type is not used, since its frame numbers belong to a
    // different sprite.
    if (const auto found = shown_.constFind(piece.id());
        found != shown_.constEnd() && found->type() == piece.type()) {
        previous = *found;
    }
    const QString key = appearanceKey(piece);
    const auto pending = requests_.constFind(piece.id());
    if (pending == requests_.constEnd() || (*pending)->key != key) {
        auto request = std::make_shared<Request>();
        request->key = key;
        if (previous) request->releaseOperation = retain_(*previous);  // pin before the old pins go
        if (const auto old = requests_.take(piece.id())) old->release();
        // Stored before runLoad, because a load that completes at once looks here for its request
        // to remove it; stored afterwards, the finished request would stay.
        requests_.insert(piece.id(), request);
        remember(piece.id());
        runLoad(piece.id(), request, piece);
    }
    if (!previous) return std::nullopt;
    // The imitater effect follows the remembered piece, not the new one, and goes to the end of
    // the list; the other effects keep their order.
    QStringList effects;
    for (const QString& effect : piece.effects()) {
        if (effect != kImitater) effects.append(effect);
    }
    if (previous->hasEffect(kImitater)) effects.append(kImitater);
    PieceChanges changes;
    changes.effects = effects;
    changes.frameRow = previous->frameRow();
    changes.frameCol = previous->frameCol();
    changes.opacity = piece.opacity();
    return piece.copy(changes);
}

// Takes its arguments by value, as it can outlive the call that started it. A failed load is
// logged and then ends its request like a successful one, so a later resolve can start another.
QCoro::Task<void> SpritePresentation::runLoad(QString id, std::shared_ptr<Request> request, Piece piece) {
    std::weak_ptr<int> life = life_;
    QString failure;
    try {
        auto pending1 = load_(piece);
        co_await pending1;
    } catch (const NuvError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (life.expired()) co_return;
    if (!failure.isNull()) qDebug().noquote() << QStringLiteral("Appearance loading: ") + failure;
    // A late completion of an outdated request leaves the newer one in place.
    if (requests_.value(id) == request) {
        requests_.remove(id);
        request->release();
    }
}

void SpritePresentation::retainOnly(const QList<Piece>& objects) {
    // Holding objects_ keeps its buffer alive and makes a write to a list sharing it detach, so
    // equal address and size mean an unchanged list.
    if (objects_ && objects_->constData() == objects.constData() && objects_->size() == objects.size())
        return;
    // An edit of a few pieces (a drag) is followed piece by piece rather than by a walk of every id.
    constexpr int kMostFollowed = 256;
    std::optional<PieceEdit> edit;
    if (objects_) edit = pieceEdit(*objects_, objects, kMostFollowed);
    QSet<QString> gone;
    if (edit) {
        for (const int i : edit->removed) {
            const QString& id = std::as_const(*objects_)[i].id();
            const auto count = ids_.find(id);
            // An id listed twice goes from 2 to 1 and stays; it becomes a candidate for forgetting
            // at 0.
            if (count != ids_.end() && --*count == 0) {
                ids_.erase(count);
                gone.insert(id);
            }
        }
        for (const int i : edit->added) ++ids_[objects[i].id()];
    } else {
        ids_.clear();
        for (const Piece& piece : objects) ++ids_[piece.id()];
        for (auto it = shown_.cbegin(); it != shown_.cend(); ++it) gone.insert(it.key());
        for (auto it = requests_.cbegin(); it != requests_.cend(); ++it) gone.insert(it.key());
    }
    gone.unite(strays_);
    strays_.clear();
    // Replaced only after the loops above, since edit->removed indexes the old list.
    objects_ = objects;
    for (const QString& id : std::as_const(gone)) {
        // A candidate may still be listed: a stray can have joined the list since, or one edit can
        // remove and add the same id.
        if (ids_.contains(id)) continue;
        shown_.remove(id);
        if (const std::shared_ptr<Request> request = requests_.take(id)) request->release();
    }
}

void SpritePresentation::remember(const QString& id) {
    if (!ids_.contains(id)) strays_.insert(id);
}

void SpritePresentation::clear() {
    objects_.reset();
    // The releases walk a copy after requests_ is emptied, so an operation that leads back into
    // this object cannot change the map being walked.
    const auto pending = requests_;
    requests_.clear();
    for (const auto& request : pending) request->release();
    shown_.clear();
    ids_.clear();
    strays_.clear();
}

}  // namespace nuv
