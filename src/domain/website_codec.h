#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "domain/formation.h"

namespace nuv {

// The text code of the web formation designer: "map number,entry,entry,…", each entry a run of
// white-space separated fields (type number in hex, one-based row and column, frame row and column,
// effects string, then optional opacity/flip/pixel fields). Reading keeps every field of an entry in
// `Piece::websiteFields`, so writing reproduces what the model does not interpret.
class WebsiteCodec {
  public:
    // Reads a code; FormatError with the first fault (an entry's fault names its position, counted
    // from 1 after the map number). Piece identifiers come from `ids`.
    static Formation decode(const QString& text, const IdSource& ids);
    static Formation decode(const QString& text);

    // Writes a formation; FormatError with every export issue, one per line, when there is any.
    static QString encode(const Formation& formation);

    // Every reason, in the order found and without duplicates, why `encode` would refuse.
    static QStringList exportIssues(const Formation& formation);

    // The type number of an object identifier: 0..47 for the plants in the game's order, 48..104
    // for the items and zombies the code knows, −1 for every other object.
    static int indexForType(const QString& type);
    // The object identifier of a type number, or a null string when the number names none.
    static QString typeForIndex(int number);

    // The map identifiers by map number (26, "pool" first), and a map's number or −1.
    static const QStringList& mapIds();
    static int mapNumber(const QString& mapId);

    // The overlap class of the one-object-per-cell rule: "Zombies", "Container", "Shell",
    // "Addons", "Ladder", "Rake", "Tombstones", "Prop:<id>" or "Plant".
    static QString overlapKind(const QString& type);
};

// Zero-based index in an entry's fields of the pixel X (pixel Y is the next one): 8 when the
// seventh field is an opacity above 0 (the opacity form), else 7. Shared by the decoder's form
// detection, `Piece::websitePositionIndex` and the other codes, so they cannot disagree.
int websitePositionIndex(const std::optional<QStringList>& fields, const QString& type);

// A field that matches "-?digits(.digits)?" (ASCII digits only) and denotes a finite value, read
// locale-independently; nullopt otherwise. Too long a digit string to be finite is refused, so a
// value read from a code can always be written back.
std::optional<double> parseWebsiteNumber(QStringView field);

// A real in fixed notation with at least one fractional digit ("160.0", "0.5", "1e300" as its 301
// digits and ".0"): the shortest digits that read back exactly, and always a form that
// `parseWebsiteNumber` accepts. Non-finite values throw ArgumentError.
QString formatWebsiteReal(double value);

}  // namespace nuv
