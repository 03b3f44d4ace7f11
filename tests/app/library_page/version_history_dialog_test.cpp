/*
 * Drives the version chooser as a user would. Each test starts chooseArchiveVersion, whose
 * coroutine stays suspended while its dialog is open, finds that dialog among the top-level
 * widgets, acts on it with keys or the mouse, and only then awaits the coroutine for the picked
 * position. The order matters, because awaiting before the input would wait on a dialog that
 * nobody closes. Positions count from the newest version, so they run against the version numbers.
 */
#include "app/library_page/version_history_dialog.h"

#include "app/app_fixture.h"
#include "editor/await.h"
#include "platform/app_language.h"
#include "widgets/screen_fit.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace nuv {
namespace {

using nuv::test::drainEvents;
using nuv::testing::await;

std::vector<ArchiveVersion> makeVersions(int count) {
    // Filled newest first, so version v sits at position count - v. Each version is dated v
    // minutes after 09:00, which puts version 74 at 10:14:00, the time the text check on the
    // newest button relies on.
    std::vector<ArchiveVersion> versions;
    const QDateTime start(QDate(2026, 1, 5), QTime(9, 0));
    for (int i = count; i >= 1; --i)
        versions.emplace_back(QStringLiteral("v%1").arg(i), QStringLiteral("a"),
                              QStringLiteral("甲%1").arg(i), QString(), QStringList(), start.addSecs(i * 60),
                              Formation());
    return versions;
}

// Events are drained first so that the dialog of the pending coroutine has had its chance to
// appear. The visibility test passes over an earlier dialog that is closed but not yet deleted,
// and the window is made active because hasFocus() is true only inside an active window. Gives
// null when no such dialog is showing.
VersionHistoryDialog* openDialog() {
    drainEvents();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<VersionHistoryDialog*>(top); dialog && dialog->isVisible()) {
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            return dialog;
        }
    return nullptr;
}

struct VersionListTest : ::testing::Test {
    AppLanguage language{QString(), nullptr};
    QWidget window;
    void SetUp() override {
        window.resize(410, 695);
        window.show();
    }
};

// 74 versions are far taller than the screen: the dialog still fits the screen with its title and
// close button inside, and the oldest version is reached and picked with the keyboard alone.
TEST_F(VersionListTest, EveryVersionIsReachableByKeyboardInADialogThatFitsTheScreen) {
    QCoro::Task<std::optional<std::size_t>> choosing =
        chooseArchiveVersion(&window, language, makeVersions(74));
    VersionHistoryDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    const QRect screen = availableScreenGeometry(window.geometry().center(), &window);
    ASSERT_FALSE(screen.isEmpty());
    EXPECT_TRUE(screen.contains(dialog->geometry()))
        << "dialog " << dialog->geometry().height() << " px high";
    for (const char* key : {"archive-versions-title", "archive-versions-close"}) {
        QWidget* child = dialog->findChild<QWidget*>(QString::fromLatin1(key));
        ASSERT_NE(child, nullptr) << key;
        // Mapping the child's origin into the dialog makes its rectangle comparable with the
        // dialog's own, so a child that is only partly cut off fails too.
        EXPECT_TRUE(child->isVisible() &&
                    dialog->rect().contains(QRect(child->mapTo(dialog, QPoint()), child->size())))
            << key;
    }
    EXPECT_GT(dialog->list()->verticalScrollBar()->maximum(), 0) << "the list scrolls within the dialog";

    auto* newest = dialog->findChild<QPushButton*>(QStringLiteral("archive-version-v74"));
    ASSERT_NE(newest, nullptr);
    EXPECT_TRUE(newest->text().startsWith(QStringLiteral("回退到第 74 版 · 甲74\n2026-01-05 10:14:00.000")));
    newest->setFocus();
    QTest::keyClick(newest, Qt::Key_End);
    auto* oldest = dialog->findChild<QPushButton*>(QStringLiteral("archive-version-v1"));
    ASSERT_NE(oldest, nullptr);
    EXPECT_TRUE(oldest->hasFocus());
    const QRect shown(oldest->mapTo(dialog->list()->viewport(), QPoint()), oldest->size());
    EXPECT_TRUE(dialog->list()->viewport()->rect().contains(shown)) << "the list follows the focus";
    QTest::keyClick(oldest, Qt::Key_Up);
    // Return goes to whatever holds the focus, not to a named button, so the result also proves
    // that Up moved from version 1 to version 2, at 74 - 2 = 72.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(await(std::move(choosing)), std::optional<std::size_t>(72)) << "version 2 sits at position 72";
}

// Scrolled to the bottom, the oldest version is clicked with the mouse; the close button picks
// nothing; an empty history shows its note under the same title row.
TEST_F(VersionListTest, MouseReachesTheOldestAndCloseOrEmptyPicksNothing) {
    QCoro::Task<std::optional<std::size_t>> choosing =
        chooseArchiveVersion(&window, language, makeVersions(74));
    VersionHistoryDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->list()->verticalScrollBar()->setValue(dialog->list()->verticalScrollBar()->maximum());
    auto* oldest = dialog->findChild<QPushButton*>(QStringLiteral("archive-version-v1"));
    ASSERT_NE(oldest, nullptr);
    const QPoint centre = oldest->mapTo(dialog->list()->viewport(), oldest->rect().center());
    // mouseClick delivers to the button even when it is scrolled out of view, so this check is
    // what shows that a real mouse could reach it.
    ASSERT_TRUE(dialog->list()->viewport()->rect().contains(centre));
    QTest::mouseClick(oldest, Qt::LeftButton);
    EXPECT_EQ(await(std::move(choosing)), std::optional<std::size_t>(73));

    QCoro::Task<std::optional<std::size_t>> closing =
        chooseArchiveVersion(&window, language, makeVersions(3));
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("archive-versions-close")),
                      Qt::LeftButton);
    EXPECT_EQ(await(std::move(closing)), std::nullopt);

    QCoro::Task<std::optional<std::size_t>> empty = chooseArchiveVersion(&window, language, {});
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* note = dialog->findChild<QLabel*>(QStringLiteral("archive-versions-empty"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("尚无更新历史"));
    EXPECT_GE(dialog->width(), 300) << "an empty list still has room for its title";
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(await(std::move(empty)), std::nullopt);
}

}  // namespace
}  // namespace nuv
