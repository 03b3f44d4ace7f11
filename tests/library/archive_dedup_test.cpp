#include "library/archive_dedup_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "editor/editor_tabs.h"
#include "library/library_test_support.h"

namespace nuv {
namespace {

using testing::await;
using testing::errorOf;
using testing::LibraryFixture;
using testing::peas;

class Dedup : public LibraryFixture {
  protected:
    // Callbacks that count the prepares and protect `protectedIds`.
    ArchiveDedupCallbacks counting() {
        ArchiveDedupCallbacks callbacks;
        callbacks.prepare = [this]() -> QCoro::Task<void> {
            ++prepares;
            co_return;
        };
        callbacks.protectedIds = [this] { return protectedIds; };
        return callbacks;
    }
    // Two groups of three copies; the first of each is the earliest modified.
    void twoGroupsOfThree() {
        for (const char* name : {"甲", "甲2", "甲3"}) ids << store(peas(1), QString::fromUtf8(name)).id();
        for (const char* name : {"乙", "乙2", "乙3"}) ids << store(peas(2), QString::fromUtf8(name)).id();
    }
    QDialog* confirmation() { return shownDialog(QStringLiteral("archive-dedup-dialog")); }
    void click(QDialog* dialog, const char* key) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(key)), Qt::LeftButton);
    }

    int prepares = 0;
    QSet<QString> protectedIds;
    QStringList ids;
};

TEST_F(Dedup, TheConfirmationListsTheGroupsAndRemovesTheirDuplicates) {
    twoGroupsOfThree();
    auto task = deduplicateLibraryArchives(page, counting());
    QDialog* dialog = confirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(prepares, 1);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("archive-dedup-summary"))->text(),
              QStringLiteral("发现 2 组重复，可清理 4 个存档。"));
    const auto* groupLines = dialog->findChild<DedupGroupLines*>(QStringLiteral("archive-dedup-group-lines"));
    ASSERT_NE(groupLines, nullptr);
    QStringList lines;
    for (int i = 0; i < groupLines->count(); ++i) lines << groupLines->lineText(i);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("保留：甲；清理 2 份重复"),
                                  QStringLiteral("保留：乙；清理 2 份重复")}));
    click(dialog, "archive-dedup-confirm");
    await(task);
    EXPECT_EQ(prepares, 2);
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("已清理 4 个重复存档，历史版本已保留。")});
    EXPECT_EQ(page->refreshes, 1);
    QStringList left;
    for (const ArchiveRecord& a : archives()) left << a.name();
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
}

TEST_F(Dedup, CancelAndEscapeRemoveNothingButTheListIsReloaded) {
    twoGroupsOfThree();
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "cancel");
        page->refreshes = 0;
        prepares = 0;
        auto task = deduplicateLibraryArchives(page, counting());
        QDialog* dialog = confirmation();
        ASSERT_NE(dialog, nullptr);
        if (escape) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            click(dialog, "archive-dedup-cancel");
        }
        await(task);
        EXPECT_EQ(prepares, 1);
        EXPECT_TRUE(page->messages.isEmpty());
        EXPECT_EQ(page->refreshes, 1);
        EXPECT_EQ(archives().size(), 6u);
    }
}

TEST_F(Dedup, NothingToRemoveShowsOnlyTheNotice) {
    store(peas(1), QStringLiteral("甲"));
    store(peas(2), QStringLiteral("乙"));
    auto task = showArchiveDedupDialog(&window, language, repo, counting());
    QDialog* notice = shownDialog(QStringLiteral("archive-dedup-empty-dialog"));
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(notice->findChild<QLabel*>(), nullptr);
    QStringList texts;
    for (const QLabel* label : notice->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("没有可清理的重复存档。正在打开的存档会保留。")));
    click(notice, "archive-dedup-ok");
    EXPECT_EQ(await(task).has_value(), false);
    EXPECT_EQ(prepares, 1);
}

TEST_F(Dedup, ASaveWhileTheDialogIsOpenRefusesThePlan) {
    twoGroupsOfThree();
    auto task = showArchiveDedupDialog(&window, language, repo, counting());
    QDialog* dialog = confirmation();
    ASSERT_NE(dialog, nullptr);
    SaveArchiveOptions update;
    update.updateId = ids[1];
    store(peas(9), QStringLiteral("甲2"), update);
    click(dialog, "archive-dedup-confirm");
    EXPECT_EQ(errorOf([&] { await(task); }), QStringLiteral("存档或历史版本已更新，请重新检查重复存档"));
    EXPECT_EQ(archives().size(), 6u);
}

TEST_F(Dedup, MainWindowProtectsWhatTheTabsShowAndFailsWhenTheyCannotBeSaved) {
    store(peas(1), QStringLiteral("早"));
    const QString late = store(peas(1), QStringLiteral("晚")).id();
    EditorSessionOptions options;
    options.document = peas(1);
    options.name = QStringLiteral("晚");
    options.sourceArchiveId = late;
    options.savedFingerprint = FormationRepository::documentFingerprint(peas(1));
    EditorSessionPtr open = EditorSession::create(repo, options);
    await(open->markArchived(late, *options.savedFingerprint));
    std::shared_ptr<EditorTabsController> tabs = EditorTabsController::create(repo, open);

    const ArchiveDedupCallbacks callbacks =
        mainDedupCallbacks([&] { return tabs; }, QStringLiteral("draft-1"));
    EXPECT_EQ(callbacks.protectedIds(), (QSet<QString>{late, QStringLiteral("draft-1")}));
    await(callbacks.prepare());
    // The open copy is protected and the other is the keeper: nothing to clean.
    auto task = showArchiveDedupDialog(&window, language, repo, callbacks);
    QDialog* notice = shownDialog(QStringLiteral("archive-dedup-empty-dialog"));
    ASSERT_NE(notice, nullptr);
    click(notice, "archive-dedup-ok");
    EXPECT_FALSE(await(task).has_value());
    EXPECT_EQ(archives().size(), 2u);

    // A tab whose archive is gone cannot be saved.
    await(repo->deleteArchive(late));
    open->execute(peas(3));
    // The controller's own error text.
    EXPECT_EQ(errorOf([&] { await(callbacks.prepare()); }), QStringLiteral("“晚”保存失败：来源存档已不存在"));
    EXPECT_EQ(mainDedupCallbacks([] { return std::shared_ptr<EditorTabsController>(); }, std::nullopt)
                  .protectedIds(),
              QSet<QString>());
}

TEST_F(Dedup, TheLibraryWindowAsksTheEditorForTheOpenArchives) {
    MethodChannel libraryHost(QStringLiteral("nuv_formation_editor/library"), &hostEnd);
    std::optional<ChannelReply> answer;
    int asked = 0;
    libraryHost.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
        EXPECT_EQ(call.method, QStringLiteral("prepareDedup"));
        EXPECT_TRUE(call.arguments.is_null());
        ++asked;
        result.reply(*answer);
    });
    const ArchiveDedupCallbacks callbacks =
        libraryWindowDedupCallbacks(MethodChannel(QStringLiteral("nuv_formation_editor/library"), &appEnd));
    answer = ChannelReply::value(ChannelValue::array({"a", "b"}));
    await(callbacks.prepare());
    EXPECT_EQ(callbacks.protectedIds(), (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));

    const struct {
        ChannelReply reply;
        QString error;
    } refusals[] = {
        {ChannelReply::error(QStringLiteral("save"), QStringLiteral("保存失败：磁盘已满")),
         QStringLiteral("保存失败：磁盘已满")},
        {ChannelReply::notImplemented(), QStringLiteral("主编辑器暂时无法执行去重")},
        {ChannelReply::value(nullptr), QStringLiteral("主编辑器暂时无法执行去重")},
        {ChannelReply::value(ChannelValue::array({"a", 1})), QStringLiteral("主编辑器暂时无法执行去重")},
    };
    for (const auto& r : refusals) {
        answer = r.reply;
        EXPECT_EQ(errorOf([&] { await(callbacks.prepare()); }), r.error);
    }
    EXPECT_EQ(asked, 5);

    // A refusal stops the flow before any plan or dialog.
    store(peas(1), QStringLiteral("甲"));
    store(peas(1), QStringLiteral("甲2"));
    answer = ChannelReply::error(QStringLiteral("save"), QStringLiteral("无法保存"));
    EXPECT_EQ(errorOf([&] { await(deduplicateLibraryArchives(page, callbacks)); }),
              QStringLiteral("无法保存"));
    EXPECT_EQ(window.findChild<QDialog*>(), nullptr);
    EXPECT_EQ(page->refreshes, 0);
}

TEST_F(Dedup, TheEmbeddedPageLeavesItToTheEditorAndReloadsOnlyOnTrue) {
    std::vector<std::string> requests;
    for (const bool accepted : {false, true}) {
        await(deduplicateThroughEditor(page, [&](Json request) -> QCoro::Task<bool> {
            requests.push_back(writeJson(request));
            co_return accepted;
        }));
    }
    EXPECT_EQ(requests, (std::vector<std::string>(2, R"({"kind":"archive-dedup"})")));
    EXPECT_EQ(page->refreshes, 1);
}

}  // namespace
}  // namespace nuv
