/*
 * Drives the version history dialog of an archive the way a user would and checks what it shows. A
 * typical test saves an archive several times through a repository on a temporary database, opens
 * the dialog on the resulting history, clicks rows and buttons found by object name, and closes it
 * again. Restores are coroutines handed in by the test, so they can write to the repository, fail,
 * or wait at will. open() has to come before the helpers that look into the dialog, and
 * closeDialog() before the next open(), because the fixture holds one task and finds the dialog by
 * name.
 */
#include "editor/archive_history_dialog.h"

#include "editor/dialog_support.h"
#include "editor/formation_preview.h"
#include "editor/original_assets.h"
#include "platform/app_language.h"
#include "storage/storage_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace nuv {
namespace {

using testing::formation;

class ArchiveHistoryDialogTest : public ::testing::Test {
  protected:
    ArchiveHistoryDialogTest() : language(QString(), nullptr), assets(AssetBundle(artwork.path())) {
        repo = testing::openRepository(database.path, clock);
        window.resize(810, 695);
        window.show();
    }

    // An archive "a" saved `changes` + 1 times, so it has `changes` versions.
    ArchiveHistory archiveWithVersions(int changes) {
        // The loop runs once more than `changes`, as the first save creates the archive and the
        // later ones update it. With changes = 3 it saves formations 100 to 103 under the names 阵型
        // 0 to 阵型 3, which leaves three versions and 阵型 3 as the current state.
        for (int i = 0; i <= changes; ++i) {
            // Moving the clock one second before the save gives the saves distinct, rising times.
            clock.setMs(clock.ms() + 1000);
            SaveArchiveOptions options;
            if (i > 0) options.updateId = QStringLiteral("a");
            testing::await(repo->saveArchive(formation(100 + i), QStringLiteral("a"),
                                             QStringLiteral("阵型 %1").arg(i), options));
        }
        return history();
    }
    ArchiveHistory history() {
        // The archive must have been saved before, because the lookup result is dereferenced
        // unchecked.
        return ArchiveHistory{*testing::await(repo->archiveById(QStringLiteral("a"))),
                              testing::await(repo->listVersions(QStringLiteral("a")))};
    }
    // The page's restore: through the repository against the state the dialog shows.
    ArchiveHistoryDialog::RestoreOperation restoreThroughRepository() {
        // The version is a by-value parameter and so lives in the coroutine frame, but the
        // captured `this` lives in the closure. The function object therefore has to outlive the
        // running restore, which still calls history() after its co_await.
        return [this](ArchiveVersion version) -> QCoro::Task<ArchiveHistory> {
            // The fingerprint and name passed below come from the record as stored at this moment,
            // so they match the repository when a test has changed nothing in between.
            const ArchiveRecord current = *testing::await(repo->archiveById(version.archiveId()));
            auto restored = repo->restoreArchiveVersion(
                version.archiveId(), FormationRepository::documentFingerprint(current.document()),
                current.name(), version.id());
            co_await restored;
            co_return history();
        };
    }

    void open(ArchiveHistory shown, ArchiveHistoryDialog::RestoreOperation restore) {
        // The task starts running inside the call, so the dialog can be looked up right after it.
        // A failed ASSERT leaves just this helper, not the test that called it.
        task.emplace(
            showArchiveHistoryDialog(&window, language, assets, std::move(restore), std::move(shown)));
        ASSERT_NE(dialog(), nullptr);
    }
    // The order matters: reject() lets the dialog's task finish, await() runs the event loop until
    // it has and rethrows a failure, and the last line carries out deferred deletions. Without
    // that, a second open() in the same test could find the old dialog under the same name.
    void closeDialog() {
        dialog()->reject();
        testing::await(std::move(*task));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Gives null when no dialog is open; the helpers below dereference the result, so they need an
    // open one.
    ArchiveHistoryDialog* dialog() const {
        return window.findChild<ArchiveHistoryDialog*>(QStringLiteral("archive-history-dialog"));
    }
    QAbstractButton* row(const QString& key) const { return dialog()->findChild<QAbstractButton*>(key); }
    QAbstractButton* versionRow(const ArchiveVersion& version) const {
        return row(QStringLiteral("archive-history-version-") + version.id());
    }
    QPushButton* restoreButton() const {
        return dialog()->findChild<QPushButton*>(QStringLiteral("archive-history-restore"));
    }
    // The labels of the rows, top to bottom.
    QStringList rowLabels() const {
        // findChildren() follows the widget tree, not the screen, hence the sort by y(). Positions
        // are relative to the parent, so the comparison relies on the rows sharing one.
        QList<QAbstractButton*> rows = dialog()->findChildren<QAbstractButton*>(
            QRegularExpression(QStringLiteral("^archive-history-(current|version-)")));
        std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        QStringList labels;
        for (QAbstractButton* r : rows) labels.push_back(r->text());
        return labels;
    }
    // A missing label and a hidden one both give an empty string, so comparing with QString()
    // checks that the text is not shown.
    QString text(const char* key) const {
        auto* label = dialog()->findChild<QLabel*>(QString::fromLatin1(key));
        return label != nullptr && label->isVisibleTo(dialog()) ? label->text() : QString();
    }
    QString errorText() const {
        auto* label = dialog()->findChild<ClampedLabel*>(QStringLiteral("archive-history-error"));
        return label->isVisibleTo(dialog()) ? label->text() : QString();
    }

    // Declaration order is also construction order: artwork precedes assets, which reads its path.
    // Destruction runs backwards, so window and the dialog parented to it go before the language
    // and assets the dialog was given.
    testing::TempDatabase database;
    testing::FakeClock clock;
    std::shared_ptr<FormationRepository> repo;
    QTemporaryDir artwork;
    AppLanguage language;
    OriginalAssets assets;
    QWidget window;
    std::optional<QCoro::Task<void>> task;
};

TEST_F(ArchiveHistoryDialogTest, ListsTheCurrentStateThenTheVersionsNewestFirst) {
    // Three versions plus the stray one make four entries. The stray sits between the newest and
    // the next, so if it were counted the labels would start at 4 instead of 3.
    ArchiveHistory shown = archiveWithVersions(3);
    // A version of another archive is neither listed nor counted.
    shown.versions.insert(shown.versions.begin() + 1,
                          ArchiveVersion(QStringLiteral("stray"), QStringLiteral("b"), QStringLiteral("别的"),
                                         QString(), {}, QDateTime::currentDateTime(), formation(7)));
    open(shown, restoreThroughRepository());
    EXPECT_EQ(rowLabels(), (QStringList{QStringLiteral("当前版本"), QStringLiteral("历史版本 3"),
                                        QStringLiteral("历史版本 2"), QStringLiteral("历史版本 1")}));
    EXPECT_EQ(row(QStringLiteral("archive-history-version-stray")), nullptr);
    EXPECT_TRUE(row(QStringLiteral("archive-history-current"))->isChecked());
    EXPECT_EQ(text("archive-history-name"), QStringLiteral("阵型 3"));
    EXPECT_EQ(text("archive-history-note"), QStringLiteral("恢复会新增一个最新版本，原有历史保留。"));
    // The current state is selected at first, and there is nothing to restore from it.
    EXPECT_FALSE(restoreButton()->isEnabled());
    closeDialog();
}

// A language switch while the dialog is open changes its texts at once and keeps the selection.
TEST_F(ArchiveHistoryDialogTest, FollowsALanguageSwitchWhileOpen) {
    const ArchiveHistory shown = archiveWithVersions(2);
    open(shown, restoreThroughRepository());
    // The oldest version is chosen, so a selection that fell back to the current row would be
    // noticed after the switch.
    versionRow(shown.versions.back())->click();
    testing::await(language.setLanguage(QStringLiteral("en")));
    EXPECT_EQ(dialog()->windowTitle(), "Version history");
    EXPECT_EQ(rowLabels(), (QStringList{"Current version", "Version 2", "Version 1"}));
    EXPECT_EQ(dialog()->findChild<QPushButton*>(QStringLiteral("archive-history-close"))->text(), "Close");
    EXPECT_EQ(restoreButton()->text(), "Restore this version");
    EXPECT_TRUE(versionRow(shown.versions.back())->isChecked());
    testing::await(language.setLanguage(QStringLiteral("zh")));
    EXPECT_EQ(rowLabels(), (QStringList{"当前版本", "历史版本 2", "历史版本 1"}));
    closeDialog();
}

TEST_F(ArchiveHistoryDialogTest, AnArchiveWithoutVersionsSaysSo) {
    // Zero changes means a single save: the archive exists but has no version yet.
    open(archiveWithVersions(0), restoreThroughRepository());
    EXPECT_EQ(rowLabels(), QStringList{QStringLiteral("当前版本")});
    EXPECT_EQ(text("archive-history-empty"), QStringLiteral("没有更早的历史版本。"));
    EXPECT_FALSE(restoreButton()->isEnabled());
    closeDialog();
}

TEST_F(ArchiveHistoryDialogTest, OnlyASelectedReadableVersionOfAWritableSessionCanBeRestored) {
    ArchiveHistory shown = archiveWithVersions(2);
    // A version on a map that the catalogue no longer holds.
    shown.versions.push_back(ArchiveVersion(
        QStringLiteral("gone"), QStringLiteral("a"), QStringLiteral("旧地图"), QString(), {},
        QDateTime::currentDateTime(), Formation(FormationArgs{.mapId = QStringLiteral("removedMap")})));
    // A copy, used again for the second dialog further down.
    const ArchiveVersion newest = shown.versions.front();
    open(shown, restoreThroughRepository());
    auto* board = dialog()->findChild<FormationPreview*>(QStringLiteral("archive-history-preview"));
    QTest::mouseClick(versionRow(newest), Qt::LeftButton);
    EXPECT_TRUE(versionRow(newest)->isChecked());
    EXPECT_FALSE(row(QStringLiteral("archive-history-current"))->isChecked());
    EXPECT_EQ(board->formation(), newest.document());
    EXPECT_TRUE(restoreButton()->isEnabled());

    // The row can still be selected, but its unknown map rules out both preview and restore.
    QTest::mouseClick(row(QStringLiteral("archive-history-version-gone")), Qt::LeftButton);
    EXPECT_FALSE(restoreButton()->isEnabled());
    EXPECT_EQ(text("archive-history-unsupported-map"),
              QStringLiteral("该版本使用已移除或不支持的地图，无法预览和恢复。"));

    // Going back to the current state must also take the map notice away.
    QTest::mouseClick(row(QStringLiteral("archive-history-current")), Qt::LeftButton);
    EXPECT_EQ(board->formation(), shown.current.document());
    EXPECT_FALSE(restoreButton()->isEnabled());
    EXPECT_EQ(text("archive-history-unsupported-map"), QString());
    closeDialog();

    // An empty restore function is what makes the dialog read-only: versions can be looked at, but
    // the button stays disabled even for one that was restorable above.
    open(shown, nullptr);  // read-only
    EXPECT_EQ(text("archive-history-note"), QStringLiteral("只读预览"));
    QTest::mouseClick(versionRow(newest), Qt::LeftButton);
    EXPECT_TRUE(versionRow(newest)->isChecked());
    EXPECT_FALSE(restoreButton()->isEnabled());
    closeDialog();
}

TEST_F(ArchiveHistoryDialogTest, ARestoreShowsTheNewHistoryFromTheTop) {
    const ArchiveHistory shown = archiveWithVersions(3);
    const ArchiveVersion oldest = shown.versions.back();
    open(shown, restoreThroughRepository());
    dialog()->resize(800, 400);  // short enough for the list to scroll
    // Lets the layout react to the new size; before that the scroll bar's maximum may still be out
    // of date.
    QCoreApplication::processEvents();
    auto* scroll = dialog()->findChild<QScrollArea*>();
    QTest::mouseClick(versionRow(oldest), Qt::LeftButton);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // Guards the last check of the test: a list that was at the top already would prove nothing.
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0);

    QTest::mouseClick(restoreButton(), Qt::LeftButton);
    // The click must enter the restoring state at once, before the event loop runs again.
    EXPECT_TRUE(dialog()->isRestoring());
    EXPECT_EQ(restoreButton()->text(), QStringLiteral("恢复中…"));
    QTRY_VERIFY(!dialog()->isRestoring());
    EXPECT_EQ(dialog()->selectedVersionId(), std::nullopt);
    EXPECT_EQ(dialog()->snapshot().current.document(), oldest.document());
    // The current state plus four versions: the three from before and the one that the restore
    // adds.
    EXPECT_EQ(rowLabels().size(), 5);
    EXPECT_EQ(errorText(), QString());
    EXPECT_EQ(restoreButton()->text(), QStringLiteral("恢复此版本"));
    // Polled, since the scroll position may settle a little after isRestoring() turns false.
    QTRY_COMPARE(scroll->verticalScrollBar()->value(), 0);
    closeDialog();
}

TEST_F(ArchiveHistoryDialogTest, AFailedRestoreKeepsTheStateAndShowsWhy) {
    const ArchiveHistory shown = archiveWithVersions(1);
    struct Case {
        ArchiveHistoryDialog::RestoreOperation restore;
        QString message;
    };
    // The same archive under the id "b": a restore that succeeds but hands back the history of
    // another archive, which the dialog itself has to reject.
    const ArchiveHistory other{shown.current.copy({.id = QStringLiteral("b")}), {}};
    const Case cases[] = {
        {[](ArchiveVersion) -> QCoro::Task<ArchiveHistory> {
             throw StateError(QStringLiteral("存档已更新，请重新打开历史版本"));
             // Not reached, but co_return makes the lambda a coroutine. The error is then stored
             // in the task and surfaces when it is awaited, instead of leaving the call directly.
             co_return ArchiveHistory{ArchiveRecord({}, {}, {}, {}, false, {}, {}), {}};
         },
         QStringLiteral("恢复失败：存档已更新，请重新打开历史版本")},
        {[other](ArchiveVersion) -> QCoro::Task<ArchiveHistory> { co_return other; },
         QStringLiteral("恢复失败：历史版本不属于当前存档")},
    };
    for (const Case& c : cases) {
        open(shown, c.restore);
        QTest::mouseClick(versionRow(shown.versions.front()), Qt::LeftButton);
        QTest::mouseClick(restoreButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog()->isRestoring());
        EXPECT_EQ(errorText(), c.message);
        // The failed version stays selected and the button enabled, so the user can try again at
        // once.
        EXPECT_EQ(dialog()->selectedVersionId(), shown.versions.front().id());
        EXPECT_EQ(dialog()->snapshot().current.id(), QStringLiteral("a"));
        EXPECT_TRUE(restoreButton()->isEnabled());
        QTest::mouseClick(row(QStringLiteral("archive-history-current")), Qt::LeftButton);
        EXPECT_EQ(errorText(), QString());  // the next selection clears it
        closeDialog();
    }
}

TEST_F(ArchiveHistoryDialogTest, NothingClosesTheDialogOrChangesTheSelectionWhileARestoreRuns) {
    const ArchiveHistory shown = archiveWithVersions(2);
    // The restore waits on this promise, which keeps the dialog in its restoring state until the
    // test calls finish().
    QPromise<void> gate;
    gate.start();
    open(shown, [opened = gate.future(), shown](ArchiveVersion) -> QCoro::Task<ArchiveHistory> {
        co_await opened;
        co_return shown;
    });
    QTest::mouseClick(versionRow(shown.versions.back()), Qt::LeftButton);
    QTest::mouseClick(restoreButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog()->isRestoring());
    // Four ways to close come first, by key, by window, by code and by button, then two ways to
    // change the selection, by click and by code. None may have an effect while the restore runs.
    QTest::keyClick(dialog(), Qt::Key_Escape);
    dialog()->close();
    dialog()->reject();
    QTest::mouseClick(dialog()->findChild<QPushButton*>(QStringLiteral("archive-history-close")),
                      Qt::LeftButton);
    QTest::mouseClick(row(QStringLiteral("archive-history-current")), Qt::LeftButton);
    dialog()->select(std::nullopt);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_EQ(dialog()->selectedVersionId(), shown.versions.back().id());
    EXPECT_FALSE(restoreButton()->isEnabled());

    gate.finish();
    QTRY_VERIFY(!dialog()->isRestoring());
    // Once the restore ends the selection returns to the current state, and closeDialog() shows
    // that closing works again.
    EXPECT_EQ(dialog()->selectedVersionId(), std::nullopt);
    closeDialog();
}

TEST_F(ArchiveHistoryDialogTest, TimestampsUseTheTimesOwnCalendarFields) {
    // No time zone conversion may happen: 2024-12-31 23:59:59 UTC would become 2025 in a zone east
    // of Greenwich. Month, day and time are padded to two digits, while the year 999 stays at
    // three.
    const struct {
        QDateTime time;
        QString text;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2)), QStringLiteral("2024-03-07 09:05:02")},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC), QStringLiteral("2024-12-31 23:59:59")},
        {QDateTime(QDate(999, 1, 2), QTime(0, 0, 0)), QStringLiteral("999-01-02 00:00:00")},
    };
    for (const auto& c : cases) EXPECT_EQ(ArchiveHistoryDialog::timestamp(c.time), c.text);
}

}  // namespace
}  // namespace nuv
