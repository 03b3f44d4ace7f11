#include "editor/board_draw_index.h"

#include <algorithm>
#include <cmath>

namespace nuv {

bool BoardDrawIndex::Source::sameAs(const Source& other) const {
    return objects.constData() == other.objects.constData() && objects.size() == other.objects.size() &&
           mapId == other.mapId && mowers == other.mowers && revision == other.revision &&
           resourceScale == other.resourceScale && presentation == other.presentation;
}

void BoardDrawIndex::rebuild(Source source, QList<DrawEntry> entries) {
    source_ = std::move(source);
    entries_ = std::move(entries);
    built_ = true;
    ++builds_;
    pictureNames_.clear();
    indexed_ = false;
    cells_.clear();
}

void BoardDrawIndex::index(const std::function<QRectF(const DrawEntry&)>& boundsOf) {
    indexed_ = true;
    for (DrawEntry& entry : entries_) entry.bounds = boundsOf(entry);
    area_ = QRectF(0, 0, 800, 600);
    for (const DrawEntry& entry : entries_) area_ |= entry.bounds;
    columns_ = std::max(1, int(std::ceil(area_.width() / kCell)));
    rows_ = std::max(1, int(std::ceil(area_.height() / kCell)));
    cells_.assign(std::size_t(columns_) * std::size_t(rows_), {});
    for (int i = 0; i < entries_.size(); ++i) {
        const QRectF& b = entries_[i].bounds;
        if (b.isEmpty()) continue;
        const int c0 = std::clamp(int((b.left() - area_.left()) / kCell), 0, columns_ - 1);
        const int c1 = std::clamp(int((b.right() - area_.left()) / kCell), 0, columns_ - 1);
        const int r0 = std::clamp(int((b.top() - area_.top()) / kCell), 0, rows_ - 1);
        const int r1 = std::clamp(int((b.bottom() - area_.top()) / kCell), 0, rows_ - 1);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) cells_[std::size_t(cellIndex(c, r))].push_back(i);
        }
    }
}

std::vector<int> BoardDrawIndex::reaching(const QRectF& area) const {
    std::vector<int> found;
    if (!indexed_) return found;
    const QRectF within = area & area_;
    if (within.isEmpty()) return found;
    const int c0 = std::clamp(int((within.left() - area_.left()) / kCell), 0, columns_ - 1);
    const int c1 = std::clamp(int((within.right() - area_.left()) / kCell), 0, columns_ - 1);
    const int r0 = std::clamp(int((within.top() - area_.top()) / kCell), 0, rows_ - 1);
    const int r1 = std::clamp(int((within.bottom() - area_.top()) / kCell), 0, rows_ - 1);
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            for (const int i : cells_[std::size_t(cellIndex(c, r))]) {
                if (entries_[i].bounds.intersects(area)) found.push_back(i);
            }
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace nuv
