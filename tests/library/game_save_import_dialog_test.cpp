#include "library/game_save_import_dialog.h"

#include "library_test_support.h"
#include "platform/app_language.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>

namespace nuv {
namespace {

// The English title is longer than the dialog is wide: it wraps onto a second line, whole and
// inside the dialog, rather than being cut.
TEST(GameSaveImportDialogTest, TheEnglishTitleWrapsWholeInsideTheDialog) {
    AppLanguage language{QString(), nullptr};
    testing::switchLanguage(language, QStringLiteral("en"));
    GameSaveImportDialog dialog(language, GameSaveImport(Formation(), {}));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* title = dialog.findChild<QLabel*>(QStringLiteral("game-save-import-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Import PC Survival Endless save (experimental)"));
    const QRect placed(title->mapTo(&dialog, QPoint()), title->size());
    EXPECT_TRUE(dialog.rect().contains(placed));
    const QFontMetrics metrics(title->font());
    EXPECT_GT(metrics.horizontalAdvance(title->text()), title->width()) << "longer than one line";
    EXPECT_GE(title->height(), 2 * metrics.height() - 2) << "so it takes two lines";
}

}  // namespace
}  // namespace nuv
