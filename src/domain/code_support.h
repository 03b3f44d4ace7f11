#pragma once

// Rules the toolkit and web designer codes, and the formatter that conforms formations to them,
// share. Internal to the domain layer.

#include <QSet>
#include <QString>
#include <QStringList>

#include "domain/original_catalog.h"

namespace nuv::code_support {

// Export issues in the order found, each kept once.
class IssueList {
  public:
    void add(const QString& issue) {
        if (seen_.contains(issue)) return;
        seen_.insert(issue);
        issues_.append(issue);
    }
    const QStringList& list() const noexcept { return issues_; }

  private:
    QStringList issues_;
    QSet<QString> seen_;
};

// "row:col:slot", the key of the one-object-per-slot rule of a cell.
QString cellKey(int row, int col, const QString& slot);

// One of the 48 plants, type numbers 0..47 of the codes.
bool isNumberedPlant(const QString& type);

// The decoration the web designer code numbers: "Stripe", "crater", "ScaryPot", "SnowFlakes",
// "BungeeTarget" and "Ice".
bool isNumberedDecoration(const QString& type);

// The scenes in daylight (day, pool, roof), where a sleeping mushroom sleeps unless woken.
bool isDayScene(OriginalScene scene);

// The pool lanes of the pool and fog scenes: rows 2 and 3.
bool isWaterRow(OriginalScene scene, int row);

}  // namespace nuv::code_support
