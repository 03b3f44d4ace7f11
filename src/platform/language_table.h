#pragma once

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

namespace nuv {

// The table that turns the Chinese source texts of the interface into English. A key may hold
// placeholders ("{count}": braces around ASCII letters, digits or underscores); such a key is also
// a template that matches texts built from it, e.g. "已删除 3 个存档" by "已删除 {count} 个存档".
// Immutable once built; each engine builds its own.
class TranslationTable {
  public:
    struct Entry {
        QString source;   // Chinese
        QString english;  // may hold the key's placeholders, in any order
    };

    TranslationTable() = default;
    // A later entry replaces an earlier one with the same source.
    explicit TranslationTable(const std::vector<Entry>& entries);

    // The entries of a table file {"translations": [{"zh": …, "en": …}, …]}, duplicates kept so
    // that they can be checked. FormatError or TypeError on anything else.
    static std::vector<Entry> parseEntries(const QByteArray& json);
    // The table compiled into the program.
    static QByteArray builtInJson();
    static TranslationTable builtIn();

    // The exact entry, else the most specific matching template with its placeholders filled from
    // the match, else `source` unchanged.
    QString translate(const QString& source) const;

    // The placeholder names of `text`, in order of appearance (repeats kept).
    static QStringList placeholders(const QString& text);

    qsizetype size() const { return exact_.size(); }
    qsizetype templateCount() const { return static_cast<qsizetype>(templates_.size()); }

  private:
    // One run of the English text: literal text, then the capture group that fills the
    // placeholder after it (0: none).
    struct Segment {
        QString literal;
        int group = 0;
    };
    struct Template {
        std::vector<Segment> english;
        QString prefix;       // literal text before the first placeholder
        QString suffix;       // literal text after the last placeholder
        int specificity = 0;  // literal length of the key in UTF-16 code units
        QRegularExpression pattern;
    };

    static Template makeTemplate(const QString& source, const QString& english,
                                 const QRegularExpression& placeholder);
    static QString fill(const Template& tpl, const QRegularExpressionMatch& match);

    QHash<QString, QString> exact_;
    std::vector<Template> templates_;  // most specific first; ties keep table order
};

}  // namespace nuv
