#include "library/archive_files.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "domain/formation_exchange.h"
#include "domain/game_save_codec.h"
#include "domain/original_catalog.h"
#include "domain/project_codec.h"
#include "fixtures/save_builder.h"
#include "library/library_test_support.h"

namespace nuv {
namespace {

using testing::await;
using testing::errorOf;
using testing::LibraryFixture;
using testing::peas;

ArchiveRecord record(const QString& name, const Formation& document, QString note = {}, QStringList tags = {},
                     bool favorite = false) {
    return ArchiveRecord(newId(), name, std::move(note), std::move(tags), favorite, document,
                         QDateTime::currentDateTime());
}

QByteArray collection(const QList<ArchiveRecord>& records) {
    return ArchiveBundle::encode(records).toUtf8();
}

TEST(ArchiveFileNames, CollectionsAreNamedByTheDateAndFormationsByTheirFile) {
    EXPECT_EQ(ArchiveFiles::collectionFileName(QDate(2026, 3, 5)),
              QStringLiteral("存档库-20260305.nuvlib.json"));
    EXPECT_EQ(ArchiveFiles::collectionFileName(QDate(987, 12, 31)),
              QStringLiteral("存档库-09871231.nuvlib.json"));

    const struct {
        std::optional<QString> path;
        QString name;
    } cases[] = {
        {QStringLiteral("C:\\Users\\me\\Base.NUVF.JSON"), QStringLiteral("Base")},
        {QStringLiteral("/tmp/a/ Pool day .nuvf"), QStringLiteral("Pool day")},
        {QStringLiteral("/tmp/code.TXT"), QStringLiteral("code")},
        {QStringLiteral("/tmp/two.json.txt"), QStringLiteral("two.json")},
        {QStringLiteral("/tmp/keep.dat"), QStringLiteral("keep.dat")},
        {QStringLiteral("/tmp/.json"), QStringLiteral("导入的阵型")},
        {QStringLiteral("/tmp/dir/"), QStringLiteral("导入的阵型")},
        {std::nullopt, QStringLiteral("导入的阵型")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(importedFormationName(c.path), c.name) << c.path.value_or("<none>").toStdString();
}

class CollectionFiles : public LibraryFixture {};

TEST_F(CollectionFiles, ImportStoresEachNewContentOnceUnderAFreeName) {
    store(peas(1, {QStringLiteral("p1")}), QStringLiteral("A"));
    const QString text = ArchiveBundle::encode({
        record(QStringLiteral("A"), peas(2), QStringLiteral("备注"),
               {QStringLiteral("t1"), QStringLiteral("t2")}, true),
        record(QStringLiteral("新"), peas(3, {QStringLiteral("x")})),
        record(QStringLiteral("新副本"), peas(3, {QStringLiteral("y")})),  // same content as the one before
        record(QStringLiteral("旧"), peas(1, {QStringLiteral("q")})),      // same content as archive A
    });
    const ArchiveImportResult result = await(ArchiveFiles::importCollection(repo, text));
    EXPECT_EQ(result.imported(), 2);
    EXPECT_EQ(result.skipped(), 2);
    EXPECT_EQ(result.renamed(), 1);
    EXPECT_EQ(result.text(), QStringLiteral("导入 2 个，跳过 2 个，重命名 1 个"));

    std::map<QString, ArchiveRecord> byName;
    for (const ArchiveRecord& a : archives()) byName.emplace(a.name(), a);
    ASSERT_EQ(byName.size(), 3u);
    const ArchiveRecord& renamed = byName.at(QStringLiteral("A（2）"));
    EXPECT_EQ(renamed.document(), peas(2));
    EXPECT_EQ(renamed.note(), QStringLiteral("备注"));
    EXPECT_EQ(renamed.tags(), (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
    EXPECT_TRUE(renamed.favorite());
    EXPECT_FALSE(byName.at(QStringLiteral("新")).favorite());
    EXPECT_EQ(byName.at(QStringLiteral("新")).document(), peas(3, {QStringLiteral("x")}));
}

TEST_F(CollectionFiles, AnUnreadableCollectionStoresNothing) {
    const QString wrongVersion =
        QStringLiteral(R"({"type": "nuvstudio.archive-collection", "version": 2, "archives": []})");
    EXPECT_EQ(errorOf([&] { await(ArchiveFiles::importCollection(repo, wrongVersion)); }),
              QStringLiteral("不支持的批量存档格式或版本"));
    EXPECT_TRUE(archives().empty());
}

TEST_F(CollectionFiles, ExportOffersTodaysNameAndWritesAFileThatReadsBackEqual) {
    const QList<ArchiveRecord> records{
        record(QStringLiteral("甲"), peas(4, {QStringLiteral("a")}), QStringLiteral("n"),
               {QStringLiteral("t")}, true),
        record(QStringLiteral("乙"), peas(5)),
        record(QStringLiteral("丙"), peas(6), {}, {QStringLiteral("x"), QStringLiteral("y")}),
    };
    savePath = dir.filePath(QStringLiteral("out.nuvlib.json"));
    await(exportArchiveCollection(page, records));
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("已导出 3 个存档")});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, QStringLiteral("chooseSavePath"));
    EXPECT_EQ(fromUtf8(calls[0].arguments["name"].get<std::string>()),
              ArchiveFiles::collectionFileName(QDate::currentDate()));
    EXPECT_EQ(calls[0].arguments["mime"], "application/json");

    const QList<ArchiveBundleEntry> read =
        ArchiveBundle::decode(QString::fromUtf8(testing::fileBytes(*savePath)));
    ASSERT_EQ(read.size(), records.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i], ArchiveBundleEntry(records[i].name(), records[i].note(), records[i].tags(),
                                              records[i].favorite(), records[i].document()));
    }
}

TEST_F(CollectionFiles, ExportOfListedArchivesCountsTheReadOnesAndKeepsNoDocumentInTheListing) {
    for (int sun : {4, 5, 6}) store(peas(sun), QStringLiteral("阵%1").arg(sun));
    const std::vector<ArchiveRecord> listed = archives();
    ASSERT_EQ(listed.size(), 3u);
    auto progress = std::make_shared<std::atomic<int>>(0);
    savePath = dir.filePath(QStringLiteral("listed.nuvlib.json"));
    await(exportArchiveCollection(page, QList<ArchiveRecord>(listed.begin(), listed.end()), progress));
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("已导出 3 个存档")});
    EXPECT_EQ(progress->load(), 3);
    EXPECT_EQ(ArchiveBundle::decode(QString::fromUtf8(testing::fileBytes(*savePath))).size(), 3);
    // The documents were read into copies that went with the export.
    for (const ArchiveRecord& record : listed) EXPECT_EQ(record.heldDocument(), nullptr) << record.name().toStdString();
}

TEST_F(CollectionFiles, ACancelledPanelIsSilentAndAnEmptySelectionIsRefusedBeforeIt) {
    savePath.reset();
    EXPECT_FALSE(await(ArchiveFiles::exportCollection(files(), {record(QStringLiteral("甲"), peas(4))})));
    await(exportArchiveCollection(page, {record(QStringLiteral("甲"), peas(4))}));
    EXPECT_TRUE(page->messages.isEmpty());
    calls.clear();
    await(exportArchiveCollection(page, {}));
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("导出失败：请选择需要导出的存档")});
    EXPECT_TRUE(calls.empty());
}

class Imports : public LibraryFixture {};

TEST_F(Imports, FilesBecomeSessionsLinkedToThemOrAreRefusedWithAMessage) {
    store(peas(7, {QStringLiteral("a")}), QStringLiteral("已有"));
    const QByteArray project = ProjectCodec::encode(peas(5)).toUtf8();
    const struct {
        const char* label;
        QString path;
        QByteArray bytes;
        QString message;  // empty: none
        QString edited;   // empty: nothing handed to the editor
    } cases[] = {
        {"good", QStringLiteral("C:\\nuv\\Base.NUVF.JSON"), project, {}, QStringLiteral("Base")},
        {"taken name",
         QStringLiteral("/tmp/Base.nuvf.json"),
         ProjectCodec::encode(peas(6)).toUtf8(),
         {},
         QStringLiteral("Base（2）")},
        {"only an ending",
         QStringLiteral("/tmp/.json"),
         ProjectCodec::encode(peas(8)).toUtf8(),
         {},
         QStringLiteral("导入的阵型")},
        {"duplicate",
         QStringLiteral("/tmp/x.json"),
         ProjectCodec::encode(peas(7, {QStringLiteral("b")})).toUtf8(),
         QStringLiteral("已跳过 1 个内容相同的阵型"),
         {}},
        {"damaged",
         QStringLiteral("/tmp/x.json"),
         QByteArray("{\"schemaVersion\": 1, \"map\": "),
         QStringLiteral("导入失败："),
         {}},
        {"not UTF-8",
         QStringLiteral("/tmp/x.txt"),
         QByteArray("{\xff\xfe}"),
         QStringLiteral("导入失败：文件不是有效的 UTF-8 文本"),
         {}},
        {"over-size",
         QStringLiteral("/tmp/x.txt"),
         QByteArray(8 * 1024 * 1024 + 1, ' '),
         QStringLiteral("导入失败：项目文件超过 8 MiB"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        page->messages.clear();
        page->edited.clear();
        pick(c.path, c.bytes);
        await(importProject(page));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(page->messages.isEmpty());
        } else {
            ASSERT_EQ(page->messages.size(), 1);
            // The damaged file's text is the reader's own.
            EXPECT_TRUE(page->messages[0].startsWith(c.message)) << page->messages[0].toStdString();
            EXPECT_GT(page->messages[0].size(), QStringLiteral("导入失败：").size());
        }
        if (c.edited.isEmpty()) {
            EXPECT_TRUE(page->edited.empty());
            continue;
        }
        ASSERT_EQ(page->edited.size(), 1u);
        const EditorSessionPtr& session = page->edited[0].first;
        EXPECT_EQ(session->name(), c.edited);
        EXPECT_FALSE(page->edited[0].second);
        EXPECT_EQ(session->filePath(), c.path);
        EXPECT_EQ(session->fileFormat(), QStringLiteral("project"));
        // Its first save made it an archive.
        ASSERT_TRUE(session->archiveId());
        const auto stored = await(repo->archiveById(*session->archiveId()));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->name(), c.edited);
    }
    EXPECT_EQ(archives().size(), 4u);
}

TEST_F(Imports, ACollectionFileGoesStraightIntoTheArchivesAndACancelledPanelDoesNothing) {
    pick(QStringLiteral("/tmp/存档库-20260305.nuvlib.json"),
         collection({record(QStringLiteral("甲"), peas(4)), record(QStringLiteral("乙"), peas(4))}));
    await(importProject(page));
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("导入 1 个，跳过 1 个，重命名 0 个")});
    EXPECT_EQ(page->refreshes, 1);
    EXPECT_TRUE(page->edited.empty());
    EXPECT_EQ(archives().size(), 1u);

    picked = ChannelValue();
    await(importProject(page));
    EXPECT_EQ(page->messages.size(), 1);
    EXPECT_EQ(page->refreshes, 1);
}

TEST_F(Imports, ALargeCollectionShowsTheEntriesDoneWhileItIsImported) {
    QList<ArchiveRecord> records;
    for (int i = 0; i < 250; ++i) records.append(record(QStringLiteral("阵%1").arg(i), peas(100 + i)));
    pick(QStringLiteral("/tmp/存档库-20260305.nuvlib.json"), collection(records));
    await(importProject(page));
    EXPECT_EQ(page->messages, (QStringList{QStringLiteral("正在导入 200/250 个存档…"),
                                           QStringLiteral("导入 250 个，跳过 0 个，重命名 0 个")}));
    EXPECT_EQ(archives().size(), 250u);
}

TEST_F(Imports, PastedCodesAreAskedForOnceAndSkippedWhenArchived) {
    page->promptAnswer = FormationExchange::encode(peas(12), FormationFormat::Project);
    await(importString(page));
    EXPECT_EQ(page->prompts, QStringList{QStringLiteral("粘贴 NuV Toolkit 或网页布阵器阵型码")});
    EXPECT_TRUE(page->multilinePrompt);
    ASSERT_EQ(page->edited.size(), 1u);
    EXPECT_EQ(page->edited[0].first->name(), QStringLiteral("导入的阵型"));
    EXPECT_EQ(page->edited[0].first->filePath(), std::nullopt);

    await(importString(page));
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("已跳过 1 个内容相同的阵型")});
    EXPECT_EQ(page->edited.size(), 1u);

    page->messages.clear();
    page->promptAnswer = QStringLiteral("   ");
    await(importString(page));
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("导入失败：阵型内容为空")});

    page->messages.clear();
    page->promptAnswer.reset();
    await(importString(page));
    EXPECT_TRUE(page->messages.isEmpty());
    EXPECT_EQ(archives().size(), 1u);

    // A page that went away meanwhile opens and shows nothing.
    page->unmount();
    page->promptAnswer = FormationExchange::encode(peas(13), FormationFormat::Project);
    await(importString(page));
    page->promptAnswer = QStringLiteral("   ");
    await(importString(page));
    EXPECT_EQ(page->edited.size(), 1u);
    EXPECT_TRUE(page->messages.isEmpty());
}

class GameSaves : public LibraryFixture {
  protected:
    QByteArray save(int sun) {
        testing::SaveBuilder builder(0);
        builder.sun = sun;
        builder.plant(0, 0, 0);
        builder.plant(0, 1, 0);
        builder.item(1, 2, 8);
        return builder.build();
    }
    // Starts the import and answers its dialog with the button `key`.
    void importAnswering(const QByteArray& bytes, const char* key) {
        pick(QStringLiteral("/tmp/game1_13.dat"), bytes);
        auto task = importGameSave(page);
        QDialog* dialog = shownDialog(QStringLiteral("game-save-import-dialog"));
        ASSERT_NE(dialog, nullptr);
        summary = dialog->findChild<QLabel*>(QStringLiteral("game-save-import-summary"))->text();
        width = dialog->width();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(key)), Qt::LeftButton);
        await(task);
    }
    QString summary;
    int width = 0;
};

TEST_F(GameSaves, TheDialogSummarisesTheSaveAndItsButtonChooseTheTab) {
    const Formation formation = GameSaveCodec::decode(save(50)).formation();
    const QString mapName = formation.map().name;
    importAnswering(save(50), "game-save-import-current");
    EXPECT_EQ(summary, QStringLiteral("场地：%1\n植物：2，场地物品：%2，阳光：50")
                           .arg(mapName, QString::number(formation.objects().size() - 2)));
    EXPECT_EQ(width, 500);
    ASSERT_EQ(page->edited.size(), 1u);
    EXPECT_FALSE(page->edited[0].second);
    EXPECT_EQ(page->edited[0].first->name(), QStringLiteral("PC 无尽存档 · ") + mapName);
    EXPECT_EQ(page->edited[0].first->document(), formation);

    importAnswering(save(60), "game-save-import-new");
    ASSERT_EQ(page->edited.size(), 2u);
    EXPECT_TRUE(page->edited[1].second);
    EXPECT_EQ(page->edited[1].first->name(),
              QStringLiteral("PC 无尽存档 · ") + mapName + QStringLiteral("（2）"));

    importAnswering(save(70), "game-save-import-cancel");
    EXPECT_EQ(page->edited.size(), 2u);
    EXPECT_TRUE(page->messages.isEmpty());
    EXPECT_EQ(archives().size(), 2u);
}

TEST_F(GameSaves, DuplicatesDamagedAndOverSizeSavesNeverOpenTheDialog) {
    store(GameSaveCodec::decode(save(50)).formation(), QStringLiteral("已有"));
    const struct {
        QByteArray bytes;
        QString message;
    } cases[] = {
        {save(50), QStringLiteral("已跳过 1 个内容相同的阵型")},
        {QByteArray("not a save"), {}},
        {QByteArray(8 * 1024 * 1024 + 1, '\0'), QStringLiteral("PC 存档导入失败：项目文件超过 8 MiB")},
    };
    for (const auto& c : cases) {
        page->messages.clear();
        pick(QStringLiteral("/tmp/game1_13.dat"), c.bytes);
        await(importGameSave(page));
        ASSERT_EQ(page->messages.size(), 1);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(page->messages[0].startsWith(QStringLiteral("PC 存档导入失败：")))
                << page->messages[0].toStdString();
        } else {
            EXPECT_EQ(page->messages[0], c.message);
        }
        EXPECT_EQ(window.findChild<QDialog*>(QStringLiteral("game-save-import-dialog")), nullptr);
    }
    EXPECT_TRUE(page->edited.empty());
    EXPECT_EQ(archives().size(), 1u);
}

}  // namespace
}  // namespace nuv
