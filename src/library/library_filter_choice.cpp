/*
 * Works out the numbers on the filter dialog's chips from a list of row groups fixed at
 * construction. The constructor also settles which scenes and cannon counts can be offered; after
 * that just the two chosen values change, and the chip lists and the match count are computed
 * afresh from them at each call. Each chip list applies the other filter but not its own, so a
 * chip's number is what choosing it would leave.
 */
#include "library/library_filter_choice.h"

#include "domain/original_catalog.h"
#include "library/library_browser_model.h"

#include <algorithm>
#include <set>

namespace nuv {

namespace {

// The number of rows of the groups that `keep` accepts.
template <typename Keep>
int rowsOf(const QList<LibraryFilterChoice::Group>& groups, Keep keep) {
    int rows = 0;
    for (const LibraryFilterChoice::Group& group : groups) {
        if (keep(group)) rows += group.rows;
    }
    return rows;
}

}  // namespace

LibraryFilterChoice::LibraryFilterChoice(QList<Group> base, const QList<int>& sectionCannons, QString scene,
                                         std::optional<int> cannons)
    : base_(std::move(base)), scene_(std::move(scene)), cannons_(cannons) {
    // Walking the catalogue instead of the groups gives catalogue order and one entry per map. A
    // group on a map the catalogue lacks is offered no scene, yet its rows still count in the
    // totals.
    for (const BoardMap& map : BoardMap::all()) {
        const bool used = std::any_of(base_.begin(), base_.end(),
                                      [&](const Group& group) { return group.rows > 0 && group.mapId == map.id; });
        if (used) offeredScenes_.push_back(map.id);
    }
    // The set sorts and drops duplicates: section counts 8, 4, 8 and an opening filter of 6 give
    // 0, 4, 6, 8.
    std::set<int> values{0};
    values.insert(sectionCannons.begin(), sectionCannons.end());
    if (cannons_) values.insert(*cannons_);
    cannonValues_ = QList<int>(values.begin(), values.end());
}

LibraryFilterChoice LibraryFilterChoice::snapshot(const LibraryBrowserModel& model) {
    return LibraryFilterChoice(model.filterGroups(), model.sectionCannons(), model.state().mapFilter,
                               model.state().cannonFilter);
}

void LibraryFilterChoice::reset() {
    scene_.clear();
    cannons_.reset();
}

QList<LibraryFilterChoice::Chip> LibraryFilterChoice::sceneChips() const {
    QList<Chip> chips;
    chips.push_back({QStringLiteral("library-map-all"), QStringLiteral("全部"),
                     rowsOf(base_, [&](const Group& g) { return cannonsMatch(g); }), scene_.isEmpty(), QString(),
                     std::nullopt});
    for (const QString& id : offeredScenes_) {
        const int count = rowsOf(base_, [&](const Group& g) { return g.mapId == id && cannonsMatch(g); });
        // With 3 rows on pool at 4 cannons and 2 on day at 8, choosing 4 leaves day at 0, so day
        // has no chip until the cannon choice changes.
        if (count == 0) continue;
        chips.push_back({QStringLiteral("library-map-") + id, BoardMap::byId(id).name, count, scene_ == id, id,
                         std::nullopt});
    }
    return chips;
}

QList<LibraryFilterChoice::Chip> LibraryFilterChoice::cannonChips() const {
    QList<Chip> chips;
    chips.push_back({QStringLiteral("library-cannon-all"), QStringLiteral("全部"),
                     rowsOf(base_, [&](const Group& g) { return sceneMatches(g); }), !cannons_.has_value(),
                     QString(), std::nullopt});
    for (const int value : cannonValues_) {
        const int count = rowsOf(base_, [&](const Group& g) { return g.cannonCount == value && sceneMatches(g); });
        if (count == 0) continue;
        chips.push_back({QStringLiteral("library-cannon-") + QString::number(value),
                         LibraryBrowserModel::cannonLabel(value), count, cannons_ == value, QString(), value});
    }
    return chips;
}

int LibraryFilterChoice::matchCount() const {
    return rowsOf(base_, [&](const Group& g) { return cannonsMatch(g) && sceneMatches(g); });
}

}  // namespace nuv
