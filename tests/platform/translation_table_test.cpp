#include "domain/errors.h"
#include "platform/language_table.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QSet>

namespace nuv {
namespace {

std::vector<TranslationTable::Entry> builtInEntries() {
    return TranslationTable::parseEntries(TranslationTable::builtInJson());
}

TEST(TranslationTableFile, KeysAreUnique) {
    const auto entries = builtInEntries();
    QSet<QString> seen;
    QStringList duplicates;
    for (const auto& entry : entries) {
        if (seen.contains(entry.source)) duplicates << entry.source;
        seen.insert(entry.source);
    }
    EXPECT_TRUE(duplicates.isEmpty()) << duplicates.join(QStringLiteral(" | ")).toStdString();
    EXPECT_GT(entries.size(), 600u);
}

TEST(TranslationTableFile, EveryKeyHasEnglish) {
    // A Chinese character in a value means it was left untranslated.
    const QRegularExpression han(QStringLiteral("\\p{Han}"));
    for (const auto& entry : builtInEntries()) {
        EXPECT_FALSE(entry.source.trimmed().isEmpty());
        EXPECT_FALSE(entry.english.trimmed().isEmpty()) << entry.source.toStdString();
        EXPECT_FALSE(han.match(entry.english).hasMatch()) << entry.source.toStdString();
    }
}

TEST(TranslationTableFile, ValuesHoldTheirKeysPlaceholders) {
    int templates = 0;
    for (const auto& entry : builtInEntries()) {
        const QStringList inKey = TranslationTable::placeholders(entry.source);
        const QStringList inValue = TranslationTable::placeholders(entry.english);
        // One capture per name, so a name in the value always has a single source.
        EXPECT_EQ(QSet<QString>(inKey.begin(), inKey.end()).size(), inKey.size())
            << entry.source.toStdString();
        EXPECT_EQ(QSet<QString>(inKey.begin(), inKey.end()), QSet<QString>(inValue.begin(), inValue.end()))
            << entry.source.toStdString() << " -> " << entry.english.toStdString();
        if (!inKey.isEmpty()) ++templates;
    }
    EXPECT_GE(templates, 85);
}

TEST(TranslationTableFile, MalformedFilesAreRefused) {
    const char* cases[] = {
        "",
        "[]",
        "{\"translations\": {}}",
        "{\"translations\": [{\"zh\": \"关闭\"}]}",
        "{\"translations\": [{\"zh\": \"关闭\", \"en\": 1}]}",
        "{\"translations\": [[\"关闭\", \"Close\"]]}",
    };
    for (const char* text : cases) {
        EXPECT_THROW(TranslationTable::parseEntries(QByteArray(text)), NuvError) << text;
    }
}

struct TranslateCase {
    const char* source;
    const char* expected;
};

TEST(TranslationTable, TranslatesExactlyThenByTheMostSpecificTemplate) {
    const TranslationTable table = TranslationTable::builtIn();
    const TranslateCase cases[] = {
        {"关闭", "Close"},
        {"批量选择", "Select multiple"},
        {"无炮", "No Cob Cannons"},
        {"预制名阵", "Presets"},
        {"Nuv布阵器", "NUV Formation Editor"},
        {"语言设置保存失败", "Could not save language preference"},
        {"已删除 3 个存档", "3 archives deleted"},
        // "已选 {count} 格" beats "已选 {count}", which would capture "3 格".
        {"已选 3 格", "3 cells selected"},
        {"已选 3（含 2 个筛选外存档）", "3 selected (2 outside current filter)"},
        {"已选 7", "7 selected"},
        // A key with placeholders is also an exact entry.
        {"已选 {count}", "{count} selected"},
        // Captured text is inserted untranslated, line breaks and all.
        {"删除失败：关闭", "Could not delete: 关闭"},
        {"场地：白天泳池\n植物：3，场地物品：0，阳光：50",
         "Map: 白天泳池\nPlants: 3, objects: 0, sunlight: 50"},
        // The whole text must match: a trailing line break is captured, not dropped.
        {"已选 3\n", "3\n selected"},
        // Captures may be empty.
        {"已选 ", " selected"},
        // A captured "{count}" is not substituted again.
        {"发现 {count} 组重复，可清理 5 个存档。",
         "Found {count} duplicate groups; 5 archives can be removed."},
        {"这不是表里的文字", "这不是表里的文字"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.translate(QString::fromUtf8(c.source)), QString::fromUtf8(c.expected)) << c.source;
    }
}

TEST(TranslationTable, LaterEntriesWinAndTiesKeepTableOrder) {
    const TranslationTable table({
        {QStringLiteral("甲"), QStringLiteral("first")},
        {QStringLiteral("{a}：{b}"), QStringLiteral("{b} then {a}")},
        {QStringLiteral("{x}：{y}"), QStringLiteral("never: {x} {y}")},  // same specificity, later
        {QStringLiteral("甲"), QStringLiteral("second")},
        {QStringLiteral("值 {n}"), QStringLiteral("old {n}")},
        {QStringLiteral("值 {n}"), QStringLiteral("new {n} {n}")},
    });
    EXPECT_EQ(table.translate(QStringLiteral("甲")), QStringLiteral("second"));
    EXPECT_EQ(table.translate(QStringLiteral("左：右")), QStringLiteral("右 then 左"));
    EXPECT_EQ(table.translate(QStringLiteral("值 {n}{a}")), QStringLiteral("new {n}{a} {n}{a}"));
    EXPECT_EQ(table.templateCount(), 3);
}

}  // namespace
}  // namespace nuv
