#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "domain/formation.h"
#include "domain/json.h"

namespace nuv {

// One built-in preset: a whole formation (a complete web designer code) or a cob cannon or
// gloom-shroom layout (the entries of a code without its map number).
struct OriginalPreset {
    QString name;
    QString value;
    int index = 0;  // position in its list, from 0
    bool layoutOnly = false;

    // The preset as a document. A layout goes onto `mapId` (its map number is the map's table
    // position, -1 for an unknown map, which the reader refuses); a whole formation keeps its own
    // map and ignores `mapId`. Fails with the web designer reader's format errors.
    Formation decode(const QString& mapId) const;
    Formation decode(const QString& mapId, const IdSource& ids) const;

    bool operator==(const OriginalPreset&) const = default;
};

// The built-in preset catalogue: whole formations ("阵型"), cob cannon layouts ("炮位") and
// gloom-shroom layouts ("无炮"). The data is read on first use and kept by this object; an engine
// keeps one catalogue. Safe to use from several threads.
class OriginalCatalog {
  public:
    // The catalogue built into the program.
    OriginalCatalog();
    // A catalogue from JSON text of the same shape (tests, tools).
    explicit OriginalCatalog(QByteArray json);
    ~OriginalCatalog();
    OriginalCatalog(const OriginalCatalog&) = delete;
    OriginalCatalog& operator=(const OriginalCatalog&) = delete;

    // The decoded catalogue object. FormatError when the data is not JSON.
    const Json& data() const;
    // The lists, in array order. TypeError on first use when the list's data has the wrong shape.
    const QList<OriginalPreset>& formations() const;
    const QList<OriginalPreset>& cobLayouts() const;
    const QList<OriginalPreset>& gloomLayouts() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace nuv
