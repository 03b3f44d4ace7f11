/*
 * Checks how raw failure text is split into a reason for the user and a detail line, and how that
 * reason ends up in a translated sentence. A table of failure strings goes through userFailure,
 * then one UserFailure goes through failureSentence under two languages.
 */
#include "platform/user_failure.h"

#include "platform/app_language.h"

#include "platform/await_task.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace nuv {
namespace {

TEST(UserFailureTest, TheBindingsTextBecomesOurSentenceAndADetailLine) {
    struct Case {
        const char* failure;
        const char* reason;
        bool detail;
    };
    // SQLite's extended code 1032 is 4 * 256 + 8, so its primary code is 8 and it must give the
    // same reason as the row above it. The last two rows lack the "SQLite call (code): text"
    // shape, so they come back whole as the reason, with an empty detail.
    const Case cases[] = {
        {"SQLite step (26): file is not a database", "存档库文件已损坏或不是存档库", true},
        {"SQLite step (11): database disk image is malformed", "存档库文件已损坏或不是存档库", true},
        {"SQLite step (5): database is locked", "存档库正被其他程序使用", true},
        {"SQLite step (8): attempt to write a readonly database", "存档库或数据文件夹是只读的", true},
        {"SQLite step (1032): attempt to write a readonly database", "存档库或数据文件夹是只读的", true},
        {"SQLite step (13): database or disk is full", "磁盘空间已满", true},
        {"SQLite open (14): unable to open database file", "无法打开存档库文件", true},
        {"SQLite exec (1): SQL logic error", "存档库出错", true},
        {"数据库完整性检查失败", "数据库完整性检查失败", false},
        {"SQLite close: 5", "SQLite close: 5", false},
    };
    for (const Case& c : cases) {
        const UserFailure failure = userFailure(QString::fromUtf8(c.failure));
        EXPECT_EQ(failure.reason.toStdString(), c.reason) << c.failure;
        EXPECT_EQ(failure.detail.toStdString(), c.detail ? c.failure : "") << c.failure;
    }

    QTemporaryDir dir;
    AppLanguage language(dir.path(), nullptr);
    const UserFailure damaged = userFailure(QStringLiteral("SQLite step (26): file is not a database"));
    // One UserFailure serves both sentences: its reason stays in Chinese and is translated only
    // when the sentence is built, so a language switch needs no new failure.
    EXPECT_EQ(failureSentence(language, QStringLiteral("无法打开存档库：{error}"), damaged),
              QStringLiteral("无法打开存档库：存档库文件已损坏或不是存档库"));
    test::awaitTask(language.setLanguage(QStringLiteral("en")));
    EXPECT_EQ(failureSentence(language, QStringLiteral("无法打开存档库：{error}"), damaged),
              QStringLiteral("Unable to open library: The library file is damaged or is not a library"));
}

}  // namespace
}  // namespace nuv
