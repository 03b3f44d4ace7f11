/*
 * Finds a free archive name by adding or continuing a bracketed number. Numbers are kept as
 * decimal text throughout, so their length has no limit and nothing overflows.
 */
#include "storage/archive_names.h"

#include <QRegularExpression>

#include "domain/text.h"

namespace nuv::repo {
namespace {

const QString kDefaultName = QStringLiteral("新建阵型");
// A name ending in a number in full-width brackets, or in a space and a number in round brackets.
const QRegularExpression kNumberedName(
    QRegularExpression::anchoredPattern(QStringLiteral("(.*?)(?:（([0-9]+)）| \\(([0-9]+)\\))")));

}  // namespace

// Expects only the digits 0 to 9. Trailing nines become zeros until a smaller digit takes the
// carry: "129" gives "130". If all are nines, a 1 goes in front.
QString incrementDecimal(QString digits) {
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != u'9') {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = u'0';
    }
    return QStringLiteral("1") + digits;
}

namespace {

QString withoutLeadingZeros(const QString& digits) {
    // Stops before the last digit, so "007" gives "7" and "000" gives "0", not an empty text.
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits[i] == u'0') ++i;
    return digits.mid(i);
}

}  // namespace

QString trimmedName(const QString& wished) {
    QString base = trimWhiteSpace(wished);
    return base.isEmpty() ? kDefaultName : base;
}

QString nameStem(const QString& wished) {
    const QString base = trimmedName(wished);
    const QRegularExpressionMatch match = kNumberedName.match(base);
    return match.hasMatch() ? match.captured(1) : base;
}

QString availableName(const QString& wished, const QSet<QString>& taken) {
    const QString base = trimmedName(wished);
    if (!taken.contains(base)) return base;
    QString stem = base;
    QString n = QStringLiteral("2");
    const QRegularExpressionMatch match = kNumberedName.match(base);
    if (match.hasMatch()) {
        stem = match.captured(1);
        // Only one bracket form can match, so the other group is empty.
        const QString found = match.capturedLength(2) > 0 ? match.captured(2) : match.captured(3);
        // Counting starts after the wished number, and lower free ones are not tried: with "阵型（9）"
        // and "阵型（10）" taken, wishing "阵型（9）" gives "阵型（11）".
        n = incrementDecimal(withoutLeadingZeros(found));
    }
    while (true) {
        QString candidate = stem + QStringLiteral("（") + n + QStringLiteral("）");
        if (!taken.contains(candidate)) return candidate;
        n = incrementDecimal(n);
    }
}

}  // namespace nuv::repo
