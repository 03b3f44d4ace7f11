/*
 * Drives the transfer actions of an editor page: saving, restoring, importing, copying codes,
 * pictures, snapshots and navigation. A test prepares the answers of the fake dialogs and the
 * host's file choices, awaits transfer with an action name, then reads the session, the page's
 * messages and the files written. Answers must be in place before the action starts, because the
 * prompts take them while it runs. Most failures are expected as a message on the page, with the
 * document or file left unchanged.
 */
#include "app/editor_page/editor_page_archive_features.h"
#include "app/editor_page/transfer/editor_page_transfer.h"

#include "app/page_feature_fixture.h"
#include "app/startup/prompts.h"
#include "domain/formation_exchange.h"
#include "widgets/code_box.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace nuv {
namespace {

using nuv::testing::await;
using test::formation;
using test::piece;

// Sets up a transfer object on a fake page. The tests go on using page to prepare the state and to
// watch what the transfer did.
class TransferTest : public test::PageFeatureTest {
  protected:
    TransferTest() {
        // One pea is the starting document. Later checks of the object count rely on this.
        page->current->execute(formation(QStringLiteral("day"), {piece("pea", 1, 2)}),
                               QStringLiteral("甲 阵"));
        transfer = std::make_unique<EditorPageTransfer>(takePage(), test::fakeDialogs(answers));
    }
    std::unique_ptr<EditorPageTransfer> transfer;
};

TEST_F(TransferTest, ExportsThenRewritesTheLinkedFileAndRestoresEachOverwrite) {
    savePath = path(QStringLiteral("out.txt"));
    answers.format = FormationFormat::Website;
    await(transfer->transfer(QStringLiteral("project")));
    const EditorSessionPtr session = page->current;
    EXPECT_EQ(session->filePath(), savePath);
    EXPECT_EQ(session->fileFormat(), QStringLiteral("website"));
    // The first save created the file, so there was nothing to back up.
    EXPECT_EQ(session->lastFileBackup(), std::nullopt);
    EXPECT_EQ(page->pageState.exportFormat, FormationFormat::Website);
    EXPECT_EQ(page->messages.last(), QStringLiteral("阵图已保存：") + *savePath);
    EXPECT_FALSE(page->pageState.transferBusy);
    const QByteArray first = read(*savePath);
    EXPECT_EQ(FormationExchange::detectFormat(QString::fromUtf8(first)), FormationFormat::Website);

    // "saveFile" on a linked file writes its format again without asking and keeps a backup.
    session->execute(formation(QStringLiteral("day"), {piece("pea", 1, 2), piece("pea", 2, 3)}));
    await(transfer->transfer(QStringLiteral("saveFile")));
    // Still 1, from the first export. The linked file's stored format is used without a new
    // prompt.
    EXPECT_EQ(answers.formatPrompts, 1);
    EXPECT_TRUE(page->messages.last().endsWith(QStringLiteral("（原文件已备份）")));
    const QByteArray second = read(*savePath);
    ASSERT_TRUE(session->lastFileBackup());

    // Without a workspace the restored file becomes the session's document; a second restore
    // undoes the first.
    await(transfer->transfer(QStringLiteral("restoreFile")));
    // The file must match the first version byte for byte, and the session must follow it back to
    // one object.
    EXPECT_EQ(read(*savePath), first);
    EXPECT_EQ(page->messages.last(), QStringLiteral("已恢复覆盖前的阵图文件"));
    EXPECT_EQ(session->document().objects().size(), 1);
    await(transfer->transfer(QStringLiteral("restoreFile")));
    EXPECT_EQ(read(*savePath), second);
    EXPECT_EQ(session->document().objects().size(), 2);
}

TEST_F(TransferTest, SaveFileFallsBackAndRefusesWhatTheFormatCannotHold) {
    // An unknown stored format writes a toolkit code.
    const QString file = path(QStringLiteral("linked.txt"));
    write(file, "old");
    // Links the file by hand, with a format name that no exporter knows.
    page->current->setFilePath(file);
    page->current->setFileFormat(QStringLiteral("nonsense"));
    await(transfer->transfer(QStringLiteral("saveFile")));
    EXPECT_EQ(FormationExchange::detectFormat(QString::fromUtf8(read(file))), FormationFormat::Toolkit);
    EXPECT_EQ(answers.formatPrompts, 0);

    // A map beyond the six original scenes has no toolkit code: the file stays and the exporter's issue is
    // shown.
    const QByteArray before = read(file);
    page->current->execute(formation(QStringLiteral("highland"), {}));
    await(transfer->transfer(QStringLiteral("saveFile")));
    // The export has to fail before the file is opened for writing, or the linked file would be
    // lost.
    EXPECT_EQ(read(file), before);
    EXPECT_TRUE(page->messages.last().startsWith(QStringLiteral("操作失败：")));
    EXPECT_TRUE(page->messages.last().contains(QStringLiteral("Toolkit 仅支持六种原版场景")));

    // No linked file: "saveFile" asks like "saveAs"; cancelling the prompt writes nothing.
    page->current->setFilePath(std::nullopt);
    // An empty answer stands for a cancelled format prompt.
    answers.format.reset();
    const int messages = page->messages.size();
    await(transfer->transfer(QStringLiteral("saveFile")));
    EXPECT_EQ(answers.formatPrompts, 1);
    // Cancelling is no failure, so no message is added.
    EXPECT_EQ(page->messages.size(), messages);
}

TEST_F(TransferTest, ImportsFilesAndCodes) {
    const Formation imported = formation(QStringLiteral("pool"), {piece("lily", 2, 4)});
    // Plays the host's file picker, which hands over the path and the raw bytes together.
    picked = ChannelValue{
        {"path", "/somewhere/my.plan.nuvf.json"},
        {"bytes", channelBytes(FormationExchange::encode(imported, FormationFormat::Project).toUtf8())}};
    page->pageState.selectedId = QStringLiteral("x");
    await(transfer->transfer(QStringLiteral("import")));
    // The name comes from the file name without its folder and endings: "my.plan.nuvf.json" gives
    // "my".
    EXPECT_EQ(page->current->name(), QStringLiteral("my"));
    EXPECT_EQ(page->current->filePath(), QStringLiteral("/somewhere/my.plan.nuvf.json"));
    EXPECT_EQ(page->current->fileFormat(), QStringLiteral("project"));
    EXPECT_EQ(page->current->document().mapId(), QStringLiteral("pool"));
    // The selected id belonged to the old document, so the import clears it. The new board is also
    // fitted to the view once.
    EXPECT_FALSE(page->pageState.selectedId);
    EXPECT_EQ(page->fits, 1);

    // Bytes that are not UTF-8 leave the document as it was.
    picked = ChannelValue{{"bytes", channelBytes(QByteArray("\xff\xfe"))}};
    const QString before = page->current->documentText();
    await(transfer->transfer(QStringLiteral("import")));
    EXPECT_EQ(page->current->documentText(), before);
    EXPECT_TRUE(page->messages.last().startsWith(QStringLiteral("操作失败：")));

    // The first prompt is cancelled and must leave the document alone. The second returns a
    // website code and replaces it.
    answers.texts = {std::nullopt,
                     FormationExchange::encode(formation(QStringLiteral("day"), {piece("pea", 0, 0)}),
                                               FormationFormat::Website)};
    await(transfer->transfer(QStringLiteral("importString")));
    EXPECT_EQ(page->current->documentText(), before);
    await(transfer->transfer(QStringLiteral("importWebsite")));
    EXPECT_EQ(page->current->name(), QStringLiteral("导入阵型"));
    EXPECT_EQ(page->current->document().objects().size(), 1);
    EXPECT_EQ(answers.promptTitles, (QStringList{QStringLiteral("导入阵型码（自动识别格式）"),
                                                 QStringLiteral("粘贴 NuV Toolkit 或网页布阵器阵型码")}));

    // A name without an ending is kept whole, and a missing path gives a default name.
    EXPECT_EQ(EditorPageTransfer::importedName(QStringLiteral("/a/plain")), QStringLiteral("plain"));
    EXPECT_EQ(EditorPageTransfer::importedName(std::nullopt), QStringLiteral("导入阵图"));
}

// The import actions through the real prompt, its code box pasted into with the keyboard.
TEST_F(TransferTest, ALongCodePastedIntoTheImportPromptLoadsOrIsRefusedWithAMessage) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    EditorPageDialogs dialogs = test::fakeDialogs(answers);
    // Only the text prompt is real; the other dialogs stay fake. The prompt takes the test window
    // as its parent, which is how it is found below.
    dialogs.textPrompt = [this, &window](QString title, TextPromptOptions options) {
        return textPrompt(&window, context->language(), std::move(title), std::move(options));
    };
    transfer->setDialogs(dialogs);
    QList<Piece> pieces;
    // Spreads the pieces over five rows and nine columns: piece 13 lands at row 3, column 4. Cells
    // repeat, which is fine because only the number and the length of the code matter.
    for (int i = 0; i < 400; ++i) pieces.append(piece("zombie", i % 5, i % 9));
    const QString code = FormationExchange::encode(formation(QStringLiteral("day"), std::move(pieces)),
                                                   FormationFormat::Project);
    // The code must be well beyond what the box edits as text, or the test would not reach its
    // handling of long codes. The garbage has the same length, so both pastes take that path.
    ASSERT_GT(code.size(), 8 * CodeBox::kEditableUnits);
    const QString garbage = QString(code.size(), QLatin1Char('A'));

    // Runs while an import is waiting at its prompt. A failed ASSERT leaves only this lambda, not
    // the test around it.
    const auto pasteAndConfirm = [&window](const QString& text) {
        auto* dialog = window.findChild<QDialog*>(QStringLiteral("text-prompt"));
        ASSERT_NE(dialog, nullptr);
        auto* box = dialog->findChild<CodeBox*>(QStringLiteral("text-prompt-field"));
        ASSERT_NE(box, nullptr);
        QGuiApplication::clipboard()->setText(text);
        // Pastes through the keyboard shortcut instead of setting the text, so the box's own paste
        // handling is used.
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(box->holdsLongCode());
        EXPECT_LT(box->toPlainText().size(), CodeBox::kPreviewUnits + 100)
            << "the prompt never lays out a long code";
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("text-prompt-ok")), Qt::LeftButton);
    };

    const QString before = page->current->documentText();
    // The task starts running at the call and stops at the open prompt. It is awaited only after
    // the prompt is confirmed; awaiting it here would wait for an answer that the next line gives.
    QCoro::Task<void> refused = transfer->transfer(QStringLiteral("importString"));
    pasteAndConfirm(garbage);
    await(std::move(refused));
    EXPECT_EQ(page->current->documentText(), before);
    ASSERT_FALSE(page->messages.isEmpty());
    EXPECT_TRUE(page->messages.last().startsWith(QStringLiteral("操作失败：")));
    // Carries out pending deferred deletions, so the lookup for the second import cannot find the
    // prompt that was just closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCoro::Task<void> loaded = transfer->transfer(QStringLiteral("importWebsite"));
    pasteAndConfirm(code);
    await(std::move(loaded));
    EXPECT_EQ(page->current->name(), QStringLiteral("导入阵型"));
    EXPECT_EQ(page->current->document().objects().size(), 400);
    // Only the import that succeeded fits the board. The refused one must not count.
    EXPECT_EQ(page->fits, 1);
}

TEST_F(TransferTest, ToolkitCopyChecksIssuesAndStringDoesNot) {
    await(transfer->transfer(QStringLiteral("toolkit")));
    ASSERT_EQ(answers.copiedTexts.size(), 1);
    EXPECT_EQ(answers.promptTitles.last(), QStringLiteral("Toolkit 阵型码（已复制）"));

    page->current->execute(formation(QStringLiteral("highland"), {}));
    await(transfer->transfer(QStringLiteral("toolkit")));
    // Nothing more is copied for the unsupported map. The reasons go to the issue list instead.
    EXPECT_EQ(answers.copiedTexts.size(), 1);
    ASSERT_EQ(answers.issueLists.size(), 1);
    EXPECT_TRUE(answers.issueLists[0].startsWith(QStringLiteral("当前阵型不支持 Toolkit 格式\n")));

    // Unlike "toolkit", this action shows no issue list first, so the unsupported map ends in a
    // failure message. Nothing is copied here either.
    await(transfer->transfer(QStringLiteral("string")));
    EXPECT_EQ(answers.copiedTexts.size(), 1);
    EXPECT_TRUE(page->messages.last().startsWith(QStringLiteral("操作失败：")));
}

TEST_F(TransferTest, ToolboxForwardsFileActionsAndNavigation) {
    // In toolbox mode the page passes these actions on to its host, and the test reads what was
    // sent.
    page->toolbox = true;
    page->pageState.baseFingerprint = QStringLiteral("base");
    await(transfer->transfer(QStringLiteral("saveFile")));
    await(
        transfer->navigateFormation(formation(QStringLiteral("day"), {}), {QStringLiteral("n"), {}, {}, {}}));
    EXPECT_EQ(page->actions,
              (QStringList{QStringLiteral("transfer:saveFile"), QStringLiteral("navigateFormation")}));
    // Index 1 belongs to the navigation, the second action. It carries the page's base
    // fingerprint, and the path that was not given arrives as null.
    const ChannelValue& payload = *page->payloads[1];
    EXPECT_EQ(payload["name"], "n");
    EXPECT_EQ(payload["baseFingerprint"], "base");
    EXPECT_TRUE(payload["filePath"].is_null());
}

TEST_F(TransferTest, NavigationInAWorkspaceHandsANewSessionOver) {
    EditorSessionPtr opened;
    // Stands in for the workspace. It checks that the page is marked as navigating during the
    // handover and keeps the session for the checks below.
    page->open = [&](EditorSessionPtr session, bool newTab) -> QCoro::Task<void> {
        EXPECT_FALSE(newTab);
        EXPECT_TRUE(page->pageState.navigating);
        opened = session;
        co_return;
    };
    await(transfer->navigateFormation(
        formation(QStringLiteral("pool"), {}),
        {std::nullopt, QStringLiteral("/f.txt"), QStringLiteral("toolkit"), std::nullopt}));
    ASSERT_TRUE(opened);
    EXPECT_NE(opened, page->current);
    // No name was passed, so the new session takes over the current one's.
    EXPECT_EQ(opened->name(), page->current->name());
    EXPECT_EQ(opened->filePath(), QStringLiteral("/f.txt"));
    EXPECT_FALSE(page->pageState.navigating);
    // The test received the session through the callback, so it has to dispose of it.
    opened->dispose();
}

TEST_F(TransferTest, PicturesHaveTheAskedSize) {
    // At scale 1 the board is 800 x 600, or 917 x 600 with poker width. For 0.75 the width 687.75
    // is rounded to 688 and the height is 450.
    for (const auto& [multiplier, poker, size] : std::vector<std::tuple<double, bool, QSize>>{
             {1, true, {917, 600}}, {0.5, false, {400, 300}}, {0.75, true, {688, 450}}}) {
        page->pageState.exportScale = multiplier;
        page->pageState.pokerWidth = poker;
        await(transfer->generateExportPreview());
        ASSERT_FALSE(answers.generatedImages.empty());
        EXPECT_EQ(QImage::fromData(answers.generatedImages.back(), "PNG").size(), size);
        // The busy flag has to be cleared after each picture.
        EXPECT_FALSE(page->pageState.generatingImage);
    }

    // The board export ignores the page's poker width and saves through the host's panel.
    page->pageState.pokerWidth = true;
    savePath = path(QStringLiteral("board.png"));
    answers.png = PngExportChoice{1, false};
    await(transfer->transfer(QStringLiteral("png")));
    EXPECT_EQ(QImage::fromData(read(*savePath), "PNG").size(), QSize(800, 600));
    EXPECT_EQ(page->messages.last(), QStringLiteral("PNG 已导出：") + *savePath);

    await(transfer->copyGeneratedImage(answers.generatedImages.back()));
    ASSERT_EQ(copiedImages.size(), 1);
    EXPECT_EQ(page->messages.last(), QStringLiteral("图片已复制"));
}

TEST(GeneratedImagePopupTest, OpensBesideThePressInItsWindowAndOnTheScreen) {
    QWidget window;
    window.resize(600, 500);
    window.show();
    const QRect screen = window.screen()->availableGeometry();
    struct Case {
        const char* name;
        QPoint windowAt;
        QPoint press;  // in the window
        QPoint popup;  // in the window, before the screen has its say
    };
    // 420 wide, 415 expected high: 12 from the window's right and bottom edges at (168, 73).
    const Case cases[] = {
        {"below and right of the press", QPoint(20, 30), QPoint(50, 40), QPoint(58, 48)},
        {"near the window's far corner", QPoint(20, 30), QPoint(590, 490), QPoint(168, 73)},
    };
    for (const Case& c : cases) {
        window.move(screen.topLeft() + c.windowAt);
        // Lets the move take effect before positions are mapped to the screen.
        QCoreApplication::processEvents();
        const QPoint at = generatedImagePosition(&window, window.mapToGlobal(c.press), 420, 415);
        EXPECT_EQ(at, window.mapToGlobal(c.popup)) << c.name;
    }
    // A window half past the screen's right edge: the popup moves left to end on the screen.
    window.move(screen.right() + 1 - 300, screen.top());
    QCoreApplication::processEvents();
    const QPoint at = generatedImagePosition(&window, window.mapToGlobal(QPoint(50, 40)), 420, 415);
    EXPECT_EQ(at.x() + 420, screen.right() + 1);
    EXPECT_TRUE(screen.contains(QRect(at, QSize(420, 415))));
}

TEST_F(TransferTest, SnapshotAndComparison) {
    // Comparing without a snapshot only tells the user to create one first.
    await(transfer->transfer(QStringLiteral("compare")));
    EXPECT_EQ(page->messages.last(), QStringLiteral("先创建对比快照"));
    await(transfer->transfer(QStringLiteral("snapshot")));
    // A copy is kept, so the next check can show that editing the document does not alter the
    // snapshot.
    const Formation kept = *page->pageState.comparisonSnapshot;
    page->current->execute(formation(QStringLiteral("day"), {}));
    EXPECT_EQ(*page->pageState.comparisonSnapshot, kept);
    EXPECT_EQ(kept.objects().size(), 1);
}

}  // namespace
}  // namespace nuv
