/*
 * Reads one folder from disk into plain records, then works out which of them to show and in what
 * order. Reading does the file-system work and fills a FolderListing; arranging needs just that
 * listing and hands back indexes into it, so another column, direction or set of patterns can be
 * served without reading the folder again. Typed text becomes patterns through wildcardPatterns.
 * No state is kept between the calls.
 */
#include "host/folder_listing.h"

#include "host/platform_backends.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace nuv {

FolderListing readFolder(const QString& folder, FolderFilter filter, const PanelFileKinds& kinds,
                         const std::function<bool()>& wanted) {
    FolderListing listing;
    // Set before the checks below, so a listing that is not found or not readable still names the
    // path that was asked for.
    listing.folder = QDir::cleanPath(QDir(folder).absolutePath());
    const QFileInfo itself(listing.folder);
    listing.found = itself.isDir();
    listing.readable = listing.found && itself.isReadable();
    if (!listing.readable) return listing;
    QDir::Filters filters = (filter.foldersOnly ? QDir::Dirs : QDir::AllEntries) | QDir::NoDotAndDotDot;
    if (filter.hidden) filters |= QDir::Hidden;
    QDirIterator entries(listing.folder, filters);
    while (entries.hasNext()) {
        // Asked when 1023, 2047, 3071 … entries are held, so a folder with fewer is read to its
        // end without asking. After a break `found` and `readable` stay true: a shortened listing
        // looks like a full one.
        if (wanted && listing.entries.size() % 1024 == 1023 && !wanted()) break;
        const QFileInfo info = entries.nextFileInfo();
        FolderEntry entry;
        entry.name = info.fileName();
        entry.folder = info.isDir();
        // With every folder at 0, sorting by size leaves the folders among themselves in name
        // order.
        entry.size = entry.folder ? 0 : info.size();
        entry.modified = info.lastModified();
        entry.kind = kinds.type(info);
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

std::vector<int> arrangeFolder(const FolderListing& listing, const FolderArrangement& arrangement) {
    const auto& entries = listing.entries;
    std::vector<QRegularExpression> patterns;
    for (const QString& pattern : arrangement.patterns) {
        patterns.push_back(QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive));  // anchored
    }
    std::vector<int> shown;
    shown.reserve(entries.size());
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const FolderEntry& entry = entries[static_cast<size_t>(i)];
        const bool matches =
            entry.folder || patterns.empty() ||
            std::any_of(patterns.begin(), patterns.end(), [&](const QRegularExpression& pattern) {
                return pattern.match(entry.name).hasMatch();
            });
        if (matches) shown.push_back(i);
    }

    // The C locale's collator compares code units and knows no numbers: then English rules.
    QCollator collator{QLocale().language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                          : QLocale()};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Keys made once per name: comparing them is a byte comparison, where comparing the names
    // themselves asks the collator again for every pair.
    std::vector<std::optional<QCollatorSortKey>> names(entries.size());
    // `names` is indexed like the entries but filled just for the shown ones. `before`
    // dereferences these optionals unchecked, so it may be given indexes from `shown` alone.
    for (const int i : shown)
        names[static_cast<size_t>(i)].emplace(collator.sortKey(entries[static_cast<size_t>(i)].name));
    // Kinds are few: each is ranked once.
    QHash<QString, int> kindRanks;
    if (arrangement.column == FolderColumn::Kind) {
        QStringList kinds;
        for (const int i : shown) {
            const QString& kind = entries[static_cast<size_t>(i)].kind;
            // The 0 is a placeholder that marks the kind as seen; the real ranks come after the
            // sort below.
            if (!kindRanks.contains(kind)) {
                kindRanks.insert(kind, 0);
                kinds.push_back(kind);
            }
        }
        std::sort(kinds.begin(), kinds.end(),
                  [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        for (int rank = 0; rank < kinds.size(); ++rank) kindRanks[kinds[rank]] = rank;
    }

    // Compares folder before file, then the column, then the name, the exact spelling and at last
    // the index. Two different entries therefore never tie. With sizes equal at 10, "a2" comes
    // before "a10".
    const auto before = [&](int left, int right) {
        const FolderEntry& a = entries[static_cast<size_t>(left)];
        const FolderEntry& b = entries[static_cast<size_t>(right)];
        if (a.folder != b.folder) return a.folder;
        switch (arrangement.column) {
            case FolderColumn::Size:
                if (a.size != b.size) return a.size < b.size;
                break;
            case FolderColumn::Kind: {
                const int ka = kindRanks.value(a.kind);
                const int kb = kindRanks.value(b.kind);
                if (ka != kb) return ka < kb;
                break;
            }
            case FolderColumn::Modified:
                if (a.modified != b.modified) return a.modified < b.modified;
                break;
            case FolderColumn::Name:
                break;
        }
        const int byName = names[static_cast<size_t>(left)]->compare(*names[static_cast<size_t>(right)]);
        if (byName != 0) return byName < 0;
        // Names equal to the collator ("a" and "A"): a fixed order all the same.
        const int exact = a.name.compare(b.name);
        return exact != 0 ? exact < 0 : left < right;
    };
    std::sort(shown.begin(), shown.end(), before);
    // Reversing moves the folders too: folder "d" with files "a" and "b" is shown as "b", "a",
    // "d".
    if (arrangement.descending) std::reverse(shown.begin(), shown.end());
    return shown;
}

// Spaces separate patterns once a wildcard is present: "*.json *.txt" gives two, "my *.txt" gives
// "my" and "*.txt", while "my file" gives none.
QStringList wildcardPatterns(const QString& typed) {
    if (!typed.contains(QLatin1Char('*')) && !typed.contains(QLatin1Char('?'))) return {};
    return typed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace nuv
