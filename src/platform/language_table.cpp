/*
 * Translates Chinese source texts to English from a JSON table of pairs. The constructor puts
 * every pair in an exact lookup and also compiles sources with {name} placeholders into templates.
 * translate tries the exact lookup, then the templates from most to fewest literal characters, and
 * returns the text unchanged if neither fits. Templates are split up at construction, so a
 * translation just matches and joins pieces.
 */
#include "platform/language_table.h"

#include "domain/errors.h"
#include "domain/json.h"

#include <QFile>
#include <QSet>
#include <algorithm>

// Q_INIT_RESOURCE must be used outside any namespace. The resource lives in a static library, so
// nothing would otherwise keep its registration object linked in.
static void initTranslationResource() {
    Q_INIT_RESOURCE(translations);
}

namespace nuv {

namespace {

const QString kTableResource = QStringLiteral(":/nuv/i18n/translations.json");

QRegularExpression placeholderPattern() {
    return QRegularExpression(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
}

}  // namespace

TranslationTable::TranslationTable(const std::vector<Entry>& entries) {
    const QRegularExpression placeholder = placeholderPattern();
    // Filled completely before any template is made: a later duplicate source overwrites the
    // earlier English, and the template below reads the surviving text from here.
    for (const Entry& entry : entries) exact_.insert(entry.source, entry.english);
    QSet<QString> seen;
    for (const Entry& entry : entries) {
        if (seen.contains(entry.source) || !placeholder.match(entry.source).hasMatch()) continue;
        seen.insert(entry.source);
        templates_.push_back(makeTemplate(entry.source, exact_.value(entry.source), placeholder));
    }
    // More literal text goes first, so a catch-all template cannot shadow a more exact one: "{a}"
    // has specificity 0 and is tried after "第{n}页" with 2. Ties keep table order.
    std::stable_sort(templates_.begin(), templates_.end(),
                     [](const Template& a, const Template& b) { return a.specificity > b.specificity; });
}

std::vector<TranslationTable::Entry> TranslationTable::parseEntries(const QByteArray& json) {
    const QString message = QStringLiteral("翻译表格式无效");
    const Json document =
        readJson(std::string_view(json.constData(), static_cast<std::size_t>(json.size())), message);
    std::vector<Entry> entries;
    for (const Json& item : jsonArray(jsonRequired(document, "translations"), "translations")) {
        entries.push_back(
            Entry{jsonText(jsonRequired(item, "zh"), "zh"), jsonText(jsonRequired(item, "en"), "en")});
    }
    return entries;
}

QByteArray TranslationTable::builtInJson() {
    initTranslationResource();
    QFile file(kTableResource);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("无法读取翻译表"), kTableResource);
    return file.readAll();
}

TranslationTable TranslationTable::builtIn() {
    return TranslationTable(parseEntries(builtInJson()));
}

// Names in order of appearance, repeats included: "{a}-{b}-{a}" gives a, b, a.
QStringList TranslationTable::placeholders(const QString& text) {
    QStringList names;
    auto it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) names.push_back(it.next().captured(1));
    return names;
}

// Turns a source into a regular expression with one group per placeholder, and the English into
// literal pieces tagged with a group number. "第{n}页" gives prefix "第", suffix "页" and specificity
// 2; with "Page {n}" the pieces are "Page " with group 1 and an empty tail with group 0.
TranslationTable::Template TranslationTable::makeTemplate(const QString& source, const QString& english,
                                                          const QRegularExpression& placeholder) {
    Template tpl;
    QStringList names;
    QString pattern;
    qsizetype literalStart = 0;
    auto it = placeholder.globalMatch(source);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString literal = source.mid(literalStart, match.capturedStart() - literalStart);
        if (names.isEmpty()) tpl.prefix = literal;
        tpl.specificity += static_cast<int>(literal.size());
        pattern += QRegularExpression::escape(literal);
        // Takes any text, line breaks and nothing at all included, and as little as will let the
        // rest match.
        pattern += QStringLiteral("([\\s\\S]*?)");
        names.push_back(match.captured(1));
        literalStart = match.capturedEnd();
    }
    tpl.suffix = source.mid(literalStart);
    tpl.specificity += static_cast<int>(tpl.suffix.size());
    pattern += QRegularExpression::escape(tpl.suffix);
    // Whole-text match (\A…\z): a plain "$" would also match before a final line break.
    tpl.pattern = QRegularExpression(QRegularExpression::anchoredPattern(pattern));

    // The English text split at its placeholders once, so that filling is a single pass that never
    // looks at inserted text again.
    qsizetype last = 0;
    auto out = placeholder.globalMatch(english);
    while (out.hasNext()) {
        const QRegularExpressionMatch match = out.next();
        const auto index = names.indexOf(match.captured(1));
        QString literal = english.mid(last, match.capturedStart() - last);
        // A name the key lacks stays as written.
        if (index < 0) literal += match.captured(0);
        // Shifted by one because group 0 is the whole match; in a piece, 0 means nothing is
        // inserted. A name repeated in the source takes its first group.
        tpl.english.push_back(Segment{literal, index < 0 ? 0 : static_cast<int>(index) + 1});
        last = match.capturedEnd();
    }
    tpl.english.push_back(Segment{english.mid(last), 0});
    return tpl;
}

// For "第3页" and the pieces of "Page {n}" this joins "Page ", the captured "3" and the empty tail
// into "Page 3".
QString TranslationTable::fill(const Template& tpl, const QRegularExpressionMatch& match) {
    QString out;
    for (const Segment& segment : tpl.english) {
        out += segment.literal;
        if (segment.group > 0) out += match.capturedView(segment.group);
    }
    return out;
}

QString TranslationTable::translate(const QString& source) const {
    const auto exact = exact_.constFind(source);
    if (exact != exact_.constEnd()) return exact.value();
    for (const Template& tpl : templates_) {
        // Cheap literal checks first; most texts fail them and never reach the expression.
        if (source.size() < tpl.specificity || !source.startsWith(tpl.prefix) ||
            !source.endsWith(tpl.suffix)) {
            continue;
        }
        const QRegularExpressionMatch match = tpl.pattern.match(source);
        if (match.hasMatch()) return fill(tpl, match);
    }
    return source;
}

}  // namespace nuv
