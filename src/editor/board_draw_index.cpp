/*
 * Keeps the board's draw entries in drawsBefore order, with a grid of cells that finds the entries
 * reaching an area without testing them all. rebuild takes a complete list, and index then
 * measures the entries and lays the grid; until then reaching finds nothing. For a small edit,
 * pieceEdit compares two piece lists and patch applies the result to the entries held. The cells
 * store positions in the entry list, so patch lays an existing grid again.
 */
#include "editor/board_draw_index.h"

#include <algorithm>
#include <cmath>

namespace nuv {

// Compares the storage of the piece lists, not the pieces: this is cheap, but equal lists in
// separate storage count as different.
bool BoardDrawIndex::Source::sameAs(const Source& other) const {
    return objects.constData() == other.objects.constData() && objects.size() == other.objects.size() &&
           mapId == other.mapId && mowers == other.mowers && revision == other.revision &&
           resourceScale == other.resourceScale && presentation == other.presentation;
}

bool drawsBefore(const DrawEntry& a, const DrawEntry& b) {
    const Piece& p = a.piece;
    const Piece& q = b.piece;
    if (p.row() != q.row()) return p.row() < q.row();
    if (p.layer() != q.layer()) return p.layer() < q.layer();
    // Columns run backwards: within one row and layer, column 5 comes before column 3.
    if (p.col() != q.col()) return p.col() > q.col();
    if (a.order != b.order) return a.order < b.order;
    return a.part < b.part;
}

// Matches pieces by id from the front, then from the back, then walks the middle. From ids A B C D
// to A C D E, removed is {1}, added is {3} and moved is {0, -1, 1, 2}. A piece changed in place is
// in both removed and added, and the limit `most` applies to each list separately.
std::optional<PieceEdit> pieceEdit(const QList<Piece>& before, const QList<Piece>& after, int most) {
    PieceEdit edit;
    // Here moved stays empty, which patch takes to mean that the kept pieces keep their indices.
    if (before.constData() == after.constData() && before.size() == after.size()) return edit;
    const int n0 = int(before.size()), n1 = int(after.size());
    const int shorter = std::min(n0, n1);
    edit.moved.assign(std::size_t(n0), -1);
    std::vector<int> tailRemoved, tailAdded;
    auto tooMany = [&] {
        return int(edit.removed.size() + tailRemoved.size()) > most ||
               int(edit.added.size() + tailAdded.size()) > most;
    };
    // The same piece at `i` before and `j` after, changed or not.
    auto pair = [&](int i, int j, std::vector<int>& removed, std::vector<int>& added) {
        edit.moved[std::size_t(i)] = j;
        if (before[i] == after[j]) return;
        removed.push_back(i);
        added.push_back(j);
    };
    int head = 0;
    for (; head < shorter && before[head].id() == after[head].id(); ++head) {
        pair(head, head, edit.removed, edit.added);
        if (tooMany()) return std::nullopt;
    }
    int tail = 0;
    for (; tail < shorter - head && before[n0 - 1 - tail].id() == after[n1 - 1 - tail].id(); ++tail) {
        pair(n0 - 1 - tail, n1 - 1 - tail, tailRemoved, tailAdded);
        if (tooMany()) return std::nullopt;
    }
    // Between them a piece before that is not the next one after was taken out; what is left after
    // the walk was put in.
    int i = head, j = head;
    const int end0 = n0 - tail, end1 = n1 - tail;
    // The walk never looks ahead, so the edit can be longer than necessary: from A B C to B A C, A
    // counts as removed at 0 and added at 1.
    while (i < end0 && j < end1) {
        if (before[i].id() == after[j].id()) {
            pair(i++, j++, edit.removed, edit.added);
        } else {
            edit.removed.push_back(i++);
        }
        if (tooMany()) return std::nullopt;
    }
    if (int(edit.removed.size() + tailRemoved.size()) + (end0 - i) > most ||
        int(edit.added.size() + tailAdded.size()) + (end1 - j) > most)
        return std::nullopt;
    for (; i < end0; ++i) edit.removed.push_back(i);
    for (; j < end1; ++j) edit.added.push_back(j);
    // The tail was collected from the end, so it is appended in reverse: {9, 7} goes in as 7, 9.
    // The binary search in patch needs removed in ascending order.
    edit.removed.insert(edit.removed.end(), tailRemoved.rbegin(), tailRemoved.rend());
    edit.added.insert(edit.added.end(), tailAdded.rbegin(), tailAdded.rend());
    return edit;
}

bool BoardDrawIndex::sameBesidesPieces(const Source& source) const {
    return built_ && source_.mapId == source.mapId && source_.mowers == source.mowers &&
           source_.revision == source.revision && source_.resourceScale == source.resourceScale &&
           source_.presentation == source.presentation;
}

void BoardDrawIndex::patch(Source source, const PieceEdit& edit, QList<DrawEntry> added,
                           const std::function<QRectF(const DrawEntry&)>& boundsOf) {
    source_ = std::move(source);
    ++patches_;
    // This must come before the renumbering, since removed holds old indices. Entries with a
    // negative order are not numbered by the piece list and stay.
    entries_.removeIf([&](const DrawEntry& entry) {
        return entry.order >= 0 && std::binary_search(edit.removed.begin(), edit.removed.end(), entry.order);
    });
    // The pieces kept take their places in the new list, so that they and the new entries compare
    // by one order.
    if (!edit.moved.empty()) {
        // Later pieces always get later places in moved, so the kept entries remain sorted, as
        // upper_bound below requires. The -1 marks are not met here, because those entries are
        // gone.
        for (DrawEntry& entry : entries_) {
            if (entry.order >= 0) entry.order = edit.moved[std::size_t(entry.order)];
        }
    }
    for (DrawEntry& entry : added) {
        if (indexed_) entry.bounds = boundsOf(entry);
        const auto at = std::upper_bound(entries_.begin(), entries_.end(), entry, drawsBefore);
        entries_.insert(at, std::move(entry));
    }
    if (indexed_) grid();
}

// Does not sort: the entries must arrive in drawsBefore order, which patch relies on. The old grid
// is dropped, so index has to be called again before reaching.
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
    grid();
}

void BoardDrawIndex::grid() {
    area_ = QRectF(0, 0, 800, 600);
    for (const DrawEntry& entry : entries_) area_ |= entry.bounds;
    columns_ = std::max(1, int(std::ceil(area_.width() / kCell)));
    rows_ = std::max(1, int(std::ceil(area_.height() / kCell)));
    // The cells keep their storage from the last grid: a patched list is laid again without
    // allocating.
    cells_.resize(std::size_t(columns_) * std::size_t(rows_));
    for (std::vector<int>& cell : cells_) cell.clear();
    for (int i = 0; i < entries_.size(); ++i) {
        const QRectF& b = entries_[i].bounds;
        if (b.isEmpty()) continue;
        // An edge lying exactly on the far side of the area would fall one cell outside; the clamp
        // puts it in the last one.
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
                // A cell is coarser than its entries, so sharing one does not prove contact; the
                // bounds decide.
                if (entries_[i].bounds.intersects(area)) found.push_back(i);
            }
        }
    }
    // An entry spanning several cells is found once in each. Sorting removes the repeats and
    // returns the positions in draw order.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace nuv
