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
        // Catalogue and planting names as the game's own English gives them.
        {"南瓜", "Pumpkin"},
        {"荷叶", "Lily Pad"},
        {"花盆", "Flower Pot"},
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

// Messages the platform services, the shared prompts and the host's files and audio channels can
// put in front of the user, as they are built at run time.
TEST(TranslationTable, PlatformMessagesHaveEnglish) {
    const TranslationTable table = TranslationTable::builtIn();
    const QRegularExpression han(QStringLiteral("\\p{Han}"));
    const char* const sources[] = {
        // About dialog
        "本构建运行于 Linux 桌面（Qt 6），编辑器与侧栏窗口、文件面板、剪贴板和音效均在此平台上验证。",
        "游戏 PC 存档只读导入；本程序不修改游戏文件，也不接入正在运行的游戏。",
        "无法打开链接：",
        // Prompts
        "该格式无法保存以下内容，请选择其他格式：",
        // Language, preferences and project files
        "不支持的语言（language）：fr",
        "无法创建设置目录",
        "语言设置格式无效",
        "导出设置文件格式无效",
        "种植设置文件格式无效",
        "无法找到文稿目录",
        "无法创建目录",
        "无法确定应用数据目录",
        "请选择存在的绝对目录",
        "宿主不支持此操作",
        "项目文件超过 8 MiB",
        "文件数据无效",
        "只支持有效的 HTTP/HTTPS 网页地址",
        "翻译表格式无效",
        "无法读取翻译表",
        // Audio control
        "必须在 0 到 1 之间（volume）：1.5",
        "未知种植音效来源（source）：plant3",
        // Host: files channel
        "窗口已关闭",
        "文件参数无效",
        "图片数据无效",
        "只能读取普通文件",
        // Host: audio channel and its decoder
        "缺少音频数据",
        "无法准备音频",
        "无法准备种植音效",
        "未知种植音效",
        "音量必须在 0 到 1 之间",
        "背景音乐未加载",
        "种植音效素材尚未加载",
        "音量无效",
        "无法解码音频",
        "音频解码超时",
        // File failures, as saving reports them
        "无法写入文件",
        "无法读取文件信息",
        "保存目录不存在",
        "文件名过长",
        "没有权限访问此位置",
        "此位置只读",
        "磁盘空间不足",
        // Archives changed or deleted by another program while listed
        "存档已不存在，请刷新存档库",
        "存档已被删除，请刷新存档库",
        "存档已在别处更改，请刷新存档库",
        "旧工作记录已不存在，请刷新存档库",
        // Channel replies from the embedding layer
        "没有收到回复",
        "bytes 必须是字节数据",
    };
    for (const char* source : sources) {
        const QString english = table.translate(QString::fromUtf8(source));
        EXPECT_FALSE(han.match(english).hasMatch()) << source << " -> " << english.toStdString();
    }
    EXPECT_EQ(table.translate(QStringLiteral("必须在 0 到 1 之间（volume）：nan")),
              QStringLiteral("Must be between 0 and 1 (volume): nan"));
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
