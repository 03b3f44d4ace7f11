#pragma once

// Free archive names: "阵型" when it is free, else "阵型（2）", "阵型（3）"…

#include <QSet>
#include <QString>

namespace nuv::repo {

// "12" -> "13", "999" -> "1000": names may carry numbers of any length.
QString incrementDecimal(QString digits);

// The name availableName() starts from: the wished one trimmed, "新建阵型" when nothing is left.
QString trimmedName(const QString& wished);

// What availableName() puts numbers after: the name without a trailing number in brackets. Every
// name it may propose, and the trimmed name itself, begin with it.
QString nameStem(const QString& wished);

// The wished name, trimmed, when free; else its stem with the next free number in full-width
// brackets. A trailing "（n）" or " (n)" is continued rather than a second number added.
QString availableName(const QString& wished, const QSet<QString>& taken);

}  // namespace nuv::repo
