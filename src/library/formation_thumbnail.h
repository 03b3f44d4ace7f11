#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/formation.h"
#include "editor/image_resources.h"
#include "editor/png_export.h"

namespace nuv {

class OriginalAssets;

// What one thumbnail shows: a formation, or a precomputed key with a loader that decodes the
// formation only if the picture must really be drawn (presets with a preview entry).
struct ThumbnailSource {
    std::optional<Formation> document = {};
    std::optional<QString> cacheKey = {};
    // Answers the formation, or none when it has none; its failure fails the rendering.
    std::function<std::optional<Formation>()> loadDocument = {};
};

// A thumbnail picture once its rendering has ended: the image, or none when nobody wanted it any
// more. A failed rendering carries its exception.
using ThumbnailImage = QFuture<std::optional<QImage>>;

// The state that every thumbnail of one engine shares: the 4 MiB image cache (pinned while a view
// shows a key), how many views want each key, and the queue that renders one thumbnail at a time
// and drops renderings that nobody waits for any more. GUI-thread object; one per engine.
class FormationThumbnailCache : public QObject {
    Q_OBJECT
  public:
    static constexpr std::int64_t kBudget = 4'194'304;  // 4 MiB

    using Renderer = std::function<QCoro::Task<std::optional<QImage>>(Formation, ThumbnailStillNeeded)>;

    // Renders through renderThumbnail with `assets`, which must outlive the cache. `clock` (optional,
    // must outlive the cache) drives the cache's eviction.
    explicit FormationThumbnailCache(OriginalAssets& assets, CacheClock* clock = nullptr,
                                     QObject* parent = nullptr);
    // Renders through `renderer` (tests).
    explicit FormationThumbnailCache(Renderer renderer, CacheClock* clock = nullptr,
                                     QObject* parent = nullptr);
    ~FormationThumbnailCache() override;

    ImageResources& images() { return images_; }
    std::int64_t cachedBytes() const { return images_.bytes(); }
    // Drops every image that no view pins (memory pressure).
    void clearCache();
    // Renderings stored in the cache ("generatedThumbnails" of the resource diagnostics).
    int generatedCount() const { return generatedCount_; }

    // A view's interest in a key: pins it in the cache and counts the view; `releaseInterest` undoes
    // one `holdInterest`.
    void holdInterest(const QString& key);
    void releaseInterest(const QString& key);
    int interest(const QString& key) const { return interests_.value(key, 0); }
    bool isWanted(const QString& key) const { return interests_.contains(key); }

    // The cached image as a finished operation, else the key's queued or running rendering, created
    // from `source` when there is none. Every view of a key waits for the same rendering.
    ThumbnailImage request(const QString& key, const ThumbnailSource& source);
    bool isPending(const QString& key) const { return pending_.contains(key); }

  private:
    using Promise = QPromise<std::optional<QImage>>;
    static QCoro::Task<void> run(QPointer<FormationThumbnailCache> self, QString key, ThumbnailSource source,
                                 QFuture<void> previous, std::shared_ptr<Promise> promise,
                                 std::shared_ptr<QPromise<void>> done);
    static QCoro::Task<std::optional<QImage>> renderSteps(QPointer<FormationThumbnailCache> self, QString key,
                                                          ThumbnailSource source);

    Renderer renderer_;
    ImageResources images_;
    QHash<QString, int> interests_;
    QHash<QString, ThumbnailImage> pending_;
    QFuture<void> tail_;  // the end of the rendering queue
    int generatedCount_ = 0;
};

// One holder's interest in a thumbnail, without a widget: while it holds a key it pins the key
// in the cache and waits for the key's rendering; letting go (release, another key, destruction)
// gives the interest back, so a rendering that nobody waits for any more is dropped. List views
// keep one per row in view. GUI-thread object; `cache` must outlive it.
class ThumbnailTicket : public QObject {
    Q_OBJECT
  public:
    explicit ThumbnailTicket(FormationThumbnailCache& cache, QObject* parent = nullptr);
    ~ThumbnailTicket() override;

    // Holds `key` (none: holds nothing) and asks for it, rendered from `source` if need be.
    void hold(const std::optional<QString>& key, const ThumbnailSource& source);
    void release();

    const std::optional<QString>& key() const { return key_; }
    // The finished picture; none while pending, failed, dropped or released.
    const std::optional<QImage>& image() const { return image_; }
    bool hasRequest() const { return request_.has_value(); }

  signals:
    // The picture arrived (or the rendering ended without one).
    void changed();

  private:
    QPointer<FormationThumbnailCache> cache_;
    std::optional<QString> key_;
    std::optional<ThumbnailImage> request_;
    std::optional<QImage> image_;
    QFutureWatcher<std::optional<QImage>>* watcher_;  // child
};

// Draws a thumbnail picture into `box`: the image scaled to fit and centred, else the grey grass
// placeholder.
void paintThumbnail(QPainter& painter, const QRectF& box, const std::optional<QImage>& image);

// The small picture of an archive or preset in the archive browser: the cached rendering scaled to
// fit and centred, a grey grass mark while there is none (pending, failed or dropped), nothing at
// all while inactive (hidden pages switch their thumbnails off, which also cancels unwanted work).
// `cache` must outlive the view.
class FormationThumbnail : public QWidget {
    Q_OBJECT
  public:
    FormationThumbnail(FormationThumbnailCache& cache, ThumbnailSource source, QWidget* parent = nullptr);
    ~FormationThumbnail() override;

    const ThumbnailSource& source() const { return source_; }
    // A new key restarts the view; the same key (or the same content) keeps what it shows.
    void setSource(ThumbnailSource source);
    bool isActive() const { return active_; }
    void setActive(bool active);

    const std::optional<QString>& shownKey() const { return ticket_->key(); }
    // The picture drawn now; none while the placeholder (or nothing) is drawn.
    const std::optional<QImage>& shownImage() const { return ticket_->image(); }
    bool hasRequest() const { return ticket_->hasRequest(); }

    QSize sizeHint() const override { return kThumbnailSize / 2; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<QString> keyOf(const ThumbnailSource& source) const;
    void load();

    ThumbnailSource source_;
    bool active_ = true;
    ThumbnailTicket* ticket_;  // child
};

}  // namespace nuv
