/*
 * Puts an EditorTabStrip on a real controller and checks that its buttons, tooltips and progress
 * mark follow the controller's state, then tests the ClassicWindow frame by itself. Tests act
 * through the controller or by clicking a button found by its object name. Controller work is
 * asynchronous, so they wait for the operation and run the event loop with settle() before looking
 * at the widgets. The window test needs no controller and sends its mouse events straight to the
 * title bar.
 */
#include "editor/editor_tab_strip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPromise>

#include "editor/classic_window.h"
#include "platform/app_language.h"
#include "session_fixture.h"
#include "widgets/message_toast.h"

namespace nuv {
namespace {

using testing::await;
using testing::awaitFuture;
using testing::sunFormation;

// Handling one event may post others, so a single pass could stop before the widgets have caught
// up. The fixed count means that the loop ends even if new events keep coming.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Members are destroyed in reverse order, so the strip, deleted by Qt together with its parent
// window, is gone before language is.
class EditorTabStripTest : public testing::SessionFixture {
  protected:
    AppLanguage language{QString(), nullptr};
    QWidget window;
    EditorTabsPtr controller;
    EditorTabStrip* strip = nullptr;

    void SetUp() override {
        const ArchiveRecord a =
            awaitFuture(repo->saveArchive(sunFormation(1), QStringLiteral("a"), QStringLiteral("甲")));
        EditorSessionOptions options;
        options.document = a.document();
        options.name = a.name();
        options.id = a.id();
        options.sourceArchiveId = a.id();
        // With the fingerprint of the stored document the session starts out as saved, so the
        // first tab shows no save mark until a test edits it.
        options.savedFingerprint = FormationRepository::documentFingerprint(a.document());
        controller = EditorTabsController::create(repo, session(options));
        await(controller->flushAll());
        window.resize(810, 120);
        strip = new EditorTabStrip(controller, language, &window);
        strip->setGeometry(0, 0, 810, EditorTabStrip::kHeight);
        window.show();
        settle();
    }
    // Disposes the controller while the window, the strip and the repository still exist.
    void TearDown() override { controller->dispose(); }

    // The key is the widget's object name. findChild gives null when there is no match, so a test
    // asserts first where the button's existence is itself in question.
    QAbstractButton* button(const QString& key) { return strip->findChild<QAbstractButton*>(key); }
    QAbstractButton* tab(const EditorSessionPtr& s) {
        return button(QStringLiteral("editor-tab-") + s->id());
    }
};

TEST_F(EditorTabStripTest, ArrowsFollowTheActiveTabsHistory) {
    EXPECT_FALSE(button(QStringLiteral("editor-go-back"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("editor-go-forward"))->isEnabled());
    // Opened with the default arguments, the session becomes a second history entry of the same
    // tab, which is what enables the back arrow.
    await(controller->open(named(QStringLiteral("乙"), 2)));
    settle();
    EXPECT_TRUE(button(QStringLiteral("editor-go-back"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("editor-go-forward"))->isEnabled());
    button(QStringLiteral("editor-go-back"))->click();
    // click() returns nothing to wait on, so awaiting flushAll() gives the started step time to
    // finish.
    await(controller->flushAll());
    settle();
    EXPECT_EQ(controller->historyIndex(), 0);
    EXPECT_FALSE(button(QStringLiteral("editor-go-back"))->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("editor-go-forward"))->isEnabled());
}

TEST_F(EditorTabStripTest, TabsShowLockSaveDotAndTooltip) {
    EditorSessionOptions view;
    view.document = sunFormation(3);
    view.name = QStringLiteral("预览");
    view.readOnly = true;
    auto preview = session(view);
    // The third argument puts the preview in a tab of its own, so sessions()[0] below is still the
    // session from SetUp.
    await(controller->open(preview, false, true));
    settle();
    ASSERT_TRUE(tab(preview));
    EXPECT_TRUE(tab(preview)->property("locked").toBool());
    EXPECT_EQ(tab(preview)->toolTip(), QStringLiteral("预览 · 只读预览"));
    EXPECT_EQ(button(QStringLiteral("editor-close-tab-") + preview->id())->toolTip(),
              QStringLiteral("关闭“预览”"));

    auto first = controller->sessions()[0];
    EXPECT_FALSE(tab(first)->property("locked").toBool());
    EXPECT_EQ(tab(first)->property("dot").toString(), QString());
    // With its archive deleted, the linked session has nothing to update, so the next save fails
    // and the tab shows the red dot.
    awaitFuture(repo->deleteArchive(QStringLiteral("a")));
    first->execute(sunFormation(5));
    await(first->flush());
    settle();
    EXPECT_EQ(tab(first)->property("dot").toString(), QStringLiteral("red"));
    EXPECT_EQ(tab(first)->toolTip(), QStringLiteral("甲 · 保存失败"));

    // Putting the archive back under the same identifier lets the next save succeed, which clears
    // the dot.
    awaitFuture(repo->saveArchive(sunFormation(1), QStringLiteral("a"), QStringLiteral("甲")));
    first->execute(sunFormation(6));
    await(first->flush());
    settle();
    EXPECT_EQ(first->status(), QString::fromUtf16(kSessionSaved));
    EXPECT_EQ(tab(first)->property("dot").toString(), QString());
}

TEST_F(EditorTabStripTest, EveryControlIsDisabledWhileAnOperationRunsAndFailuresShowAMessage) {
    await(controller->open(named(QStringLiteral("乙"), 2), false, true));
    settle();
    // A QPromise cannot be copied, so the test and the guard share one through a pointer. Until
    // finish() is called the guard stays suspended, which holds the controller in its busy state.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    controller->setTabSwitchGuard([promise]() -> QCoro::Task<bool> {
        // A coroutine lambda's captures live in the lambda object, not in the coroutine frame. The
        // local future is in the frame and lasts for the whole wait.
        auto future = promise->future();
        co_return co_await future;
    });
    button(QStringLiteral("editor-new-tab"))->click();
    settle();
    EXPECT_TRUE(controller->busy());
    EXPECT_TRUE(strip->findChild<QWidget*>(QStringLiteral("editor-tabs-progress"))->isVisible());
    const auto buttons = strip->findChildren<QAbstractButton*>();
    EXPECT_EQ(buttons.size(), 7);  // back, forward, plus and two buttons per tab
    for (QAbstractButton* b : buttons) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    // false refuses the switch. The result must be added before finish(), since a finished promise
    // takes no more results.
    promise->addResult(false);
    promise->finish();
    // The limit turns an operation that never ends into a failed check below instead of a hanging
    // test.
    for (int i = 0; i < 50 && controller->busy(); ++i) QCoreApplication::processEvents();
    settle();
    EXPECT_FALSE(controller->busy());
    EXPECT_FALSE(strip->findChild<QWidget*>(QStringLiteral("editor-tabs-progress"))->isVisible());
    EXPECT_TRUE(button(QStringLiteral("editor-new-tab"))->isEnabled());
    EXPECT_TRUE(tab(controller->sessions()[0])->isEnabled());
    // The message is a child of the window, not of the strip, so it is searched for there.
    const auto* toast = window.findChild<QLabel*>(QString::fromLatin1(kMessageToastName));
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text(), QStringLiteral("请先完成当前操作"));
    EXPECT_EQ(controller->sessions().size(), 2u);
}

// Sends a mouse event with the given held buttons to `target` at a local position.
void sendMouse(QWidget* target, QEvent::Type type, QPointF local, Qt::MouseButton button,
               Qt::MouseButtons held) {
    QMouseEvent event(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and its effects can be checked at once.
    QCoreApplication::sendEvent(target, &event);
}

TEST(ClassicWindowTest, TheTitleBarDragsOnlyWithThePrimaryButtonAlone) {
    AppLanguage language(QString(), nullptr);
    std::vector<QPointF> moves;
    int closed = 0;
    // Created without a parent; the frame adopts it, as the parentWidget() check shows, and so
    // deletes it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("mirror-content"));
    ClassicWindow frame({.title = QStringLiteral("镜像"),
                         .width = 300,
                         .height = 200,
                         .content = content,
                         .onMove = [&](QPointF d) { moves.push_back(d); },
                         .onClose = [&] { ++closed; },
                         .dragKey = QStringLiteral("mirror-drag-1"),
                         .frameKey = QStringLiteral("mirror-1")},
                        language);
    frame.show();
    EXPECT_EQ(frame.objectName(), QStringLiteral("mirror-1"));
    EXPECT_EQ(frame.size(), QSize(300, 200));
    EXPECT_EQ(content->parentWidget(), &frame);
    EXPECT_EQ(content->geometry().top(), ClassicWindow::kTitleHeight + 1);
    auto* drag = frame.findChild<QWidget*>(QStringLiteral("mirror-drag-1"));
    ASSERT_TRUE(drag);

    sendMouse(drag, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(drag, QEvent::MouseMove, {15, 12}, Qt::NoButton, Qt::LeftButton);
    sendMouse(drag, QEvent::MouseMove, {25, 11}, Qt::NoButton, Qt::LeftButton);
    // Two buttons held, or the secondary alone: no movement, but the position still follows.
    sendMouse(drag, QEvent::MouseMove, {30, 11}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    sendMouse(drag, QEvent::MouseButtonRelease, {30, 11}, Qt::LeftButton, Qt::NoButton);
    sendMouse(drag, QEvent::MouseButtonPress, {30, 11}, Qt::RightButton, Qt::RightButton);
    sendMouse(drag, QEvent::MouseMove, {40, 11}, Qt::NoButton, Qt::RightButton);
    sendMouse(drag, QEvent::MouseButtonRelease, {40, 11}, Qt::RightButton, Qt::NoButton);
    sendMouse(drag, QEvent::MouseButtonPress, {40, 11}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(drag, QEvent::MouseMove, {41, 13}, Qt::NoButton, Qt::LeftButton);
    // Each move is the distance from the previous event, not from the press: (10,10) to (15,12)
    // gives (5,2), then (25,11) gives (10,-1). The last press at (40,11) starts afresh, so (41,13)
    // gives (1,2) and the ignored moves leave no jump.
    EXPECT_EQ(moves, (std::vector<QPointF>{{5, 2}, {10, -1}, {1, 2}}));

    // The content is a plain widget without buttons, so a search without a name finds the frame's
    // own close button.
    QAbstractButton* close = frame.findChild<QAbstractButton*>();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->toolTip(), QStringLiteral("关闭镜像"));
    close->click();
    EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace nuv
