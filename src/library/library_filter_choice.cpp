#include "library/library_filter_choice.h"

#include "domain/original_catalog.h"
#include "library/library_browser_model.h"

#include <algorithm>
#include <set>

namespace nuv {

LibraryFilterChoice::LibraryFilterChoice(QList<Row> baseRows, const QList<int>& sectionCannons, QString scene,
                                         std::optional<int> cannons)
    : base_(std::move(baseRows)), scene_(std::move(scene)), cannons_(cannons) {
    for (const BoardMap& map : BoardMap::all()) {
        const bool used =
            std::any_of(base_.begin(), base_.end(), [&](const Row& row) { return row.mapId == map.id; });
        if (used) offeredScenes_.push_back(map.id);
    }
    std::set<int> values{0};
    values.insert(sectionCannons.begin(), sectionCannons.end());
    if (cannons_) values.insert(*cannons_);
    cannonValues_ = QList<int>(values.begin(), values.end());
}

LibraryFilterChoice LibraryFilterChoice::snapshot(const LibraryBrowserModel& model) {
    QList<Row> base;
    QList<int> sectionCannons;
    for (const LibraryEntry& entry : model.entries()) {
        if (!model.inSection(entry)) continue;
        sectionCannons.push_back(entry.cannonCount());
        if (model.matchesQuery(entry)) base.push_back({entry.mapId(), entry.cannonCount()});
    }
    return LibraryFilterChoice(std::move(base), sectionCannons, model.state().mapFilter,
                               model.state().cannonFilter);
}

void LibraryFilterChoice::reset() {
    scene_.clear();
    cannons_.reset();
}

QList<LibraryFilterChoice::Chip> LibraryFilterChoice::sceneChips() const {
    QList<Row> candidates;
    for (const Row& row : base_) {
        if (cannonsMatch(row)) candidates.push_back(row);
    }
    QList<Chip> chips;
    chips.push_back({QStringLiteral("library-map-all"), QStringLiteral("全部"),
                     static_cast<int>(candidates.size()), scene_.isEmpty(), QString(), std::nullopt});
    for (const QString& id : offeredScenes_) {
        const auto count =
            std::count_if(candidates.begin(), candidates.end(), [&](const Row& r) { return r.mapId == id; });
        if (count == 0) continue;
        chips.push_back({QStringLiteral("library-map-") + id, BoardMap::byId(id).name,
                         static_cast<int>(count), scene_ == id, id, std::nullopt});
    }
    return chips;
}

QList<LibraryFilterChoice::Chip> LibraryFilterChoice::cannonChips() const {
    QList<Row> candidates;
    for (const Row& row : base_) {
        if (sceneMatches(row)) candidates.push_back(row);
    }
    QList<Chip> chips;
    chips.push_back({QStringLiteral("library-cannon-all"), QStringLiteral("全部"),
                     static_cast<int>(candidates.size()), !cannons_.has_value(), QString(), std::nullopt});
    for (const int value : cannonValues_) {
        const auto count = std::count_if(candidates.begin(), candidates.end(),
                                         [&](const Row& r) { return r.cannonCount == value; });
        if (count == 0) continue;
        chips.push_back({QStringLiteral("library-cannon-") + QString::number(value),
                         LibraryBrowserModel::cannonLabel(value), static_cast<int>(count), cannons_ == value,
                         QString(), value});
    }
    return chips;
}

int LibraryFilterChoice::matchCount() const {
    return static_cast<int>(std::count_if(base_.begin(), base_.end(),
                                          [&](const Row& r) { return cannonsMatch(r) && sceneMatches(r); }));
}

}  // namespace nuv
