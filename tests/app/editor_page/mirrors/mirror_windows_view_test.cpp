/*
 * Checks where mirror windows appear on the editor's stage, how a drag moves them and how they
 * react to a language switch. Each test puts a MirrorWindowsView on a stage widget, changes the
 * mirror list through page->rebuild and drains the event queue before it looks at the widgets.
 * Windows and their controls are found by object names that end in the mirror's index, so the
 * order of creation decides which name a test must ask for.
 */
#include "app/editor_page/mirrors/mirror_windows_view.h"
#include "app/editor_page/mirrors/editor_page_mirrors.h"
#include "app/editor_page_fixture.h"
#include "platform/app_language.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

namespace nuv {
namespace {

using MirrorWindowsViewTest = test::EditorPageFixture;

// The stage of the editor window with native windows: 810 wide, as wide as the window.
TEST_F(MirrorWindowsViewTest, EveryMirrorOpensFullyInsideTheEditorWindow) {
    open(Formation());
    QWidget window;
    window.resize(810, 640);
    auto* stage = new QWidget(&window);
    stage->setGeometry(0, 40, 810, 600);
    auto* view = new MirrorWindowsView(*page, stage);
    window.show();
    struct Case {
        double scale;
        QSize shown;
    };
    // 1/1: 802 x 665 natural, placed at (30, 30); 2/1: 1000 x 570; 1/2: 420 x 365.
    const Case cases[] = {{1.0, QSize(802, 570)}, {2.0, QSize(810, 570)}, {0.5, QSize(420, 365)}};
    // The stage is 810 x 600. At 1/1 a window at x = 30 would end at 832, so it moves left to 810
    // - 802 = 8, and its height is cut to 600 - 30 = 570. At 2/1 the width is cut to 810 as well.
    // At 1/2 it fits as it is.
    for (const Case& c : cases) {
        // The old mirrors are closed first, so the new one gets index 0 and the name looked up
        // below.
        page->rebuild([&](EditorPageState& st) {
            while (!st.mirrors.isEmpty()) closeMirror(st, 0);
            createMirror(st, session->document(), c.scale);
        });
        test::drainEvents();
        auto* mirror = view->findChild<QWidget*>(QStringLiteral("mirror-window-0"));
        ASSERT_NE(mirror, nullptr);
        EXPECT_TRUE(stage->rect().contains(mirror->geometry()))
            << c.scale << ": " << mirror->x() << "," << mirror->y() << " " << mirror->width() << "x"
            << mirror->height();
        EXPECT_EQ(mirror->size(), c.shown) << c.scale;
    }

    // Dragged, it moves from where it is shown: 8 to the left of the page's (30, 30) for 1/1.
    page->rebuild([&](EditorPageState& st) {
        closeMirror(st, 0);
        createMirror(st, session->document(), 1.0);
    });
    test::drainEvents();
    auto* mirror = view->findChild<QWidget*>(QStringLiteral("mirror-window-0"));
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->pos(), QPoint(8, 30));
    QWidget* title = view->findChild<QWidget*>(QStringLiteral("mirror-drag-0"));
    ASSERT_NE(title, nullptr);
    // The pointer goes from x = 100 to 95, a move of -5. Counted from the shown x of 8 this gives
    // 3; counted from the page's 30 it would give 25.
    QTest::mousePress(title, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(title, QPoint(95, 10));
    QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(95, 10));
    test::drainEvents();
    EXPECT_EQ(page->state().mirrorPositions[0], QPointF(3, 30));
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("mirror-window-0"))->pos(), QPoint(3, 30));
}

// Windows already open take the new language's texts at once, without being rebuilt.
TEST_F(MirrorWindowsViewTest, OpenWindowsFollowALanguageSwitch) {
    open(Formation());
    QWidget stage;
    stage.resize(810, 600);
    auto* view = new MirrorWindowsView(*page, &stage);
    stage.show();
    // Two mirrors are needed because the second shows the numbering: index 1 in the object names,
    // 2 in the export button's text.
    page->rebuild([&](EditorPageState& st) {
        createMirror(st, session->document(), 0.5);
        createMirror(st, session->document(), 0.5);
    });
    test::drainEvents();
    QWidget* built = view->findChild<QWidget*>(QStringLiteral("mirror-window-1"));
    ASSERT_NE(built, nullptr);
    // The controls are looked up afresh on each call. One that is missing adds nothing, so the
    // list comes out too short and the comparison fails.
    const auto texts = [view] {
        QStringList shown;
        for (const char* key : {"mirror-scale-label-1", "mirror-background-1", "mirror-export-1"}) {
            QWidget* control = view->findChild<QWidget*>(QString::fromLatin1(key));
            if (auto* label = qobject_cast<QLabel*>(control)) shown << label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(control)) shown << button->text();
        }
        return shown;
    };
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("比例 "), QStringLiteral("背景"), QStringLiteral("导出镜像 2")}));
    nuv::testing::await(page->context().language().setLanguage(QStringLiteral("en")));
    test::drainEvents();
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Scale "), QStringLiteral("Background"), QStringLiteral("Export mirror 2")}));
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("mirror-window-1")), built) << "retranslated in place";
}

}  // namespace
}  // namespace nuv
