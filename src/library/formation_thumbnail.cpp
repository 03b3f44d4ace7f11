/*
 * Renders small formation pictures one at a time and shares them between views. A
 * FormationThumbnail owns a ThumbnailTicket; the ticket registers interest in a key and asks the
 * cache for it, and the cache answers with a stored image, a pending rendering or a new one added
 * to its queue. Interest steers the work: renderSteps checks it before it starts and after each
 * await, so a key that nobody holds ends without an image. It must therefore be held before the
 * request is made. A late result reaches the widget through the ticket's changed signal, which
 * schedules a repaint.
 */
#include "library/formation_thumbnail.h"

#include <QPainter>
#include <QPainterPath>
#include <exception>

#include <qcoro/qcorofuture.h>

#include "domain/errors.h"
#include "editor/original_assets.h"
#include "editor/resource_image.h"
#include "library/thumbnail_store.h"

namespace nuv {

namespace {

constexpr QRgb kGrassGrey = 0xFFB4B8B0;

// A coroutine of its own (not a capturing lambda): the renderer's captures could go with the cache
// while the rendering still runs.
QCoro::Task<std::optional<QImage>> renderWith(QPointer<OriginalAssets> assets, Formation formation,
                                              ThumbnailStillNeeded stillNeeded) {
    // If the artwork is gone by the time this rendering's turn comes, that counts as a dropped
    // picture and not as a failure.
    if (!assets) co_return std::nullopt;
    auto rendering = renderThumbnail(*assets, std::move(formation), std::move(stillNeeded));
    co_return co_await rendering;
}

// The image of a finished operation; none while it runs, when it failed or was dropped.
std::optional<QImage> outcomeOf(const ThumbnailImage& request) {
    // A future that ended with an exception holds no result, so it leaves here; result() must not
    // be called on a finished future without one.
    if (!request.isFinished() || request.isCanceled() || request.resultCount() == 0) return std::nullopt;
    try {
        return request.result();
    } catch (...) {
        return std::nullopt;
    }
}

// Three blades of grass, centred in `box`.
void paintGrass(QPainter& painter, const QRectF& box) {
    // A box of 120 x 90 gives a mark of 90 * 0.3 = 27, and the scale below then makes one path
    // unit 13.5. An empty box draws nothing.
    const double size = std::min(box.width(), box.height()) * 0.3;
    if (size <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    painter.scale(size / 2, size / 2);  // the blades span -1 .. 1
    QPainterPath blades;
    blades.moveTo(-0.9, 1);
    blades.quadTo(-0.8, -0.1, -0.5, -0.6);
    blades.quadTo(-0.55, 0.1, -0.3, 1);
    blades.moveTo(-0.35, 1);
    blades.quadTo(-0.2, -0.3, 0.05, -1);
    blades.quadTo(0.1, -0.2, 0.3, 1);
    blades.moveTo(0.25, 1);
    blades.quadTo(0.5, 0, 0.9, -0.5);
    blades.quadTo(0.65, 0.2, 0.85, 1);
    blades.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kGrassGrey));
    painter.drawPath(blades);
    painter.restore();
}

}  // namespace

// ------------------------------------------------------------------ FormationThumbnailCache

FormationThumbnailCache::FormationThumbnailCache(OriginalAssets& assets, CacheClock* clock, QObject* parent)
    : FormationThumbnailCache(
          [assets = QPointer<OriginalAssets>(&assets)](Formation formation,
                                                       ThumbnailStillNeeded stillNeeded) {
              return renderWith(assets, std::move(formation), std::move(stillNeeded));
          },
          clock, parent) {}

// tail_ starts as a finished future, so the first request has nothing to wait for.
FormationThumbnailCache::FormationThumbnailCache(Renderer renderer, CacheClock* clock, QObject* parent)
    : QObject(parent),
      renderer_(std::move(renderer)),
      images_(kBudget, std::chrono::milliseconds(0), std::chrono::milliseconds(0), clock),
      tail_(QtFuture::makeReadyFuture()) {}

FormationThumbnailCache::~FormationThumbnailCache() = default;

void FormationThumbnailCache::clearCache() {
    images_.trim(std::chrono::microseconds(0), 0);
}

// Pin and count move together, one of each per hold and per release. Two views of a key therefore
// take two releases before isWanted turns false.
void FormationThumbnailCache::holdInterest(const QString& key) {
    images_.pin(key);
    interests_[key] = interests_.value(key, 0) + 1;
}

void FormationThumbnailCache::releaseInterest(const QString& key) {
    // A key without an entry is read as 1, so a release without a hold comes to 0 and stores no
    // negative count. At zero the entry is removed, because isWanted tests only whether the key is
    // present.
    const int left = interests_.value(key, 1) - 1;
    if (left <= 0) {
        interests_.remove(key);
    } else {
        interests_[key] = left;
    }
    images_.unpin(key);
}

ThumbnailImage FormationThumbnailCache::request(const QString& key, const ThumbnailSource& source) {
    if (std::optional<QImage> cached = images_.image(key))
        return QtFuture::makeReadyFuture(std::move(cached));
    if (const auto running = pending_.constFind(key); running != pending_.cend()) return *running;

    auto promise = std::make_shared<Promise>();
    promise->start();
    ThumbnailImage image = promise->future();
    // Entered before run is called: a QCoro task starts at once, and run may get as far as
    // removing the key before it returns. Inserted afterwards, the finished future would stay in
    // the table and answer every later miss of this key.
    pending_.insert(key, image);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // Each request waits for the tail it finds and leaves its own `done` as the new tail. With A
    // running, B waits for A and C waits for B, so renderings follow the order of the requests.
    QFuture<void> previous = tail_;
    tail_ = done->future();
    run(this, key, source, std::move(previous), std::move(promise), std::move(done));
    return image;
}

QCoro::Task<void> FormationThumbnailCache::run(QPointer<FormationThumbnailCache> self, QString key,
                                               ThumbnailSource source, QFuture<void> previous,
                                               std::shared_ptr<Promise> promise,
                                               std::shared_ptr<QPromise<void>> done) {
    // One rendering at a time: wait for the one before, however it ended.
    if (!previous.isFinished()) co_await previous;
    std::optional<QImage> image;
    std::exception_ptr failure;
    try {
        auto steps = renderSteps(self, key, std::move(source));
        image = co_await steps;
    } catch (...) {
        failure = std::current_exception();
    }
    // Removed before the promise finishes, so a view that asks again on hearing of the end does
    // not get this finished operation back.
    if (self) self->pending_.remove(key);
    if (failure) {
        promise->setException(failure);
    } else {
        promise->addResult(std::move(image));
    }
    promise->finish();
    // Finished after a failure as well as after a success; otherwise each later request in the
    // queue would wait for ever.
    done->finish();
}

QCoro::Task<std::optional<QImage>> FormationThumbnailCache::renderSteps(
    QPointer<FormationThumbnailCache> self, QString key, ThumbnailSource source) {
    // Holds copies of the pointer and the key, so the renderer can keep it and call it later. It
    // answers false once the cache is destroyed, which is why `self` is used only after a check
    // that follows the last await.
    auto wanted = [self, key]() { return self && self->isWanted(key); };
    if (!wanted()) co_return std::nullopt;
    auto reading = ThumbnailStore::read(key);
    std::optional<QImage> stored = co_await reading;
    if (!wanted()) co_return std::nullopt;
    // A picture read from the store goes into memory but leaves generatedCount_ alone; that counts
    // only pictures drawn further down.
    if (stored) {
        self->images_.store(key, *stored);
        co_return stored;
    }

    // A ready document goes before the loader, which is called only when both the memory cache and
    // the store have missed. With neither, or with a loader that answers none, the request fails.
    std::optional<Formation> formation = source.document;
    if (!formation && source.loadDocument) formation = source.loadDocument();
    if (!formation) throw StateError(QStringLiteral("Preview document unavailable"));

    auto rendering = self->renderer_(std::move(*formation), wanted);
    std::optional<QImage> image = co_await rendering;
    // A picture that arrives after the last view let go is not stored, so it takes no room from
    // those still wanted.
    if (!image || !wanted()) co_return std::nullopt;
    ++self->generatedCount_;
    self->images_.store(key, *image);
    co_return image;
}

// ------------------------------------------------------------------ ThumbnailTicket

ThumbnailTicket::ThumbnailTicket(FormationThumbnailCache& cache, QObject* parent)
    : QObject(parent), cache_(&cache), watcher_(new QFutureWatcher<std::optional<QImage>>(this)) {
    // The watcher may still report a request this ticket has since given up; only the current
    // one is read.
    connect(watcher_, &QFutureWatcherBase::finished, this, [this]() {
        if (!request_) return;
        image_ = outcomeOf(*request_);
        emit changed();
    });
}

ThumbnailTicket::~ThumbnailTicket() {
    release();
}

void ThumbnailTicket::hold(const std::optional<QString>& key, const ThumbnailSource& source) {
    release();
    if (!key || !cache_) return;
    key_ = key;
    // Interest comes before the request, because renderSteps may run at once and gives up on a key
    // that nobody holds.
    cache_->holdInterest(*key);
    request_ = cache_->request(*key, source);
    // A request that is already finished is read here without emitting changed, so the caller has
    // to repaint by itself, as FormationThumbnail::load does.
    if (request_->isFinished()) {
        image_ = outcomeOf(*request_);
    } else {
        watcher_->setFuture(*request_);
    }
}

void ThumbnailTicket::release() {
    // Resetting key_ makes repeated calls harmless to the count: one hold is given back once.
    if (key_ && cache_) cache_->releaseInterest(*key_);
    key_.reset();
    request_.reset();
    image_.reset();
}

void paintThumbnail(QPainter& painter, const QRectF& box, const std::optional<QImage>& image) {
    if (image) {
        paintFittedImage(
            painter, box, *image,
            ImageFit{.mode = ImageFit::Mode::Contain, .alignment = Qt::AlignCenter, .smooth = false});
    } else {
        paintGrass(painter, box);
    }
}

// ------------------------------------------------------------------ FormationThumbnail

FormationThumbnail::FormationThumbnail(FormationThumbnailCache& cache, ThumbnailSource source,
                                       QWidget* parent)
    : QWidget(parent), source_(std::move(source)), ticket_(new ThumbnailTicket(cache, this)) {
    connect(ticket_, &ThumbnailTicket::changed, this, qOverload<>(&QWidget::update));
    load();
}

FormationThumbnail::~FormationThumbnail() {
    // Gives the interest back before QObject deletes the child ticket, whose own destructor then
    // finds no key left to release.
    ticket_->release();
}

// A precomputed key wins, so the document's key is worked out only when there is none. With
// neither, the ticket holds nothing and the placeholder is drawn.
std::optional<QString> FormationThumbnail::keyOf(const ThumbnailSource& source) const {
    if (source.cacheKey) return source.cacheKey;
    if (source.document) return ThumbnailStore::key(*source.document);
    return std::nullopt;
}

void FormationThumbnail::load() {
    ticket_->hold(keyOf(source_), source_);
    update();
}

void FormationThumbnail::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (active_) {
        load();
        return;
    }
    ticket_->release();
    update();
}

void FormationThumbnail::setSource(ThumbnailSource source) {
    // Loaders cannot be compared, so a source that differs only in its loader counts as the same.
    // It is still stored and serves the next load.
    const bool same = source.cacheKey == source_.cacheKey && source.document == source_.document;
    source_ = std::move(source);
    // While inactive, the new source is only kept; setActive(true) loads it.
    if (!active_ || same) return;
    if (keyOf(source_) != ticket_->key()) load();
}

void FormationThumbnail::paintEvent(QPaintEvent*) {
    if (!active_) return;
    QPainter painter(this);
    paintThumbnail(painter, QRectF(rect()), ticket_->image());
}

}  // namespace nuv
