#pragma once

// What the file panel shows of one folder, read and arranged off the GUI thread: a folder of a
// hundred thousand files is listed, sorted and filtered on a worker, and the panel's view only
// formats the rows on screen.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace nuv {

class PanelFileKinds;

struct FolderEntry {
    QString name;
    QString kind;  // as PanelFileKinds names it
    QDateTime modified;
    qint64 size = 0;
    bool folder = false;
};

struct FolderListing {
    QString folder;                    // absolute and clean
    bool found = false;                // the path names a folder
    bool readable = false;             // … that can be listed
    std::vector<FolderEntry> entries;  // in the file system's order
};

// The panel's columns, in their order on screen.
enum class FolderColumn { Name = 0, Size = 1, Kind = 2, Modified = 3 };
inline constexpr int kFolderColumns = 4;

struct FolderArrangement {
    FolderColumn column = FolderColumn::Name;
    bool descending = false;
    // Wildcard patterns ("*.json", "a?c"), matched against the whole name without regard to
    // case; a name matching any of them is shown. Folders are always shown. Empty: every entry.
    QStringList patterns;
};

// What a folder's listing holds beside its visible files and folders.
struct FolderFilter {
    bool foldersOnly = false;
    bool hidden = false;  // names that start with a dot
};

// Lists `folder` without following into it, "." and ".." left out. Blocking: call it on a worker.
// Once `wanted` answers false the read stops, with what it has so far.
FolderListing readFolder(const QString& folder, FolderFilter filter, const PanelFileKinds& kinds,
                         const std::function<bool()>& wanted = {});

// The indexes into `listing.entries` to show, in order. Folders come before files; names compare
// as people read them ("a2" before "a10"), without regard to case, in the default locale; a
// column other than the name breaks ties by name. Descending reverses the whole order. Blocking
// for a large folder: call it on a worker.
std::vector<int> arrangeFolder(const FolderListing& listing, const FolderArrangement& arrangement);

// The patterns of a typed name when it is a wildcard filter ("*.json *.txt"), else empty.
QStringList wildcardPatterns(const QString& typed);

}  // namespace nuv
