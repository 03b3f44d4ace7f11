/*
 * Drives a small sun value editor through simulated clicks, keys and focus moves, and checks when
 * it reports a new value. Each test starts with a fresh window holding the editor at 9990 and a
 * plain button that can take the focus away. Edits start with a click on the box, go through the
 * line edit found inside the editor, and end in a save, a refusal or a cancel. Saved values arrive
 * through a callback that only records them, so a test that needs the editor to hold another value
 * passes it in with setValues.
 */
#include "editor/board_sun_editor.h"

#include "dialog_test_support.h"
#include "platform/app_language.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace nuv {
namespace {

class BoardSunEditorTest : public ::testing::Test {
  protected:
    // The window is shown and active before a test body runs, because the tests rely on keyboard
    // focus. The editor and the button are children of the window and are deleted with it;
    // language is declared before the window, so it outlives the editor.
    BoardSunEditorTest() : language(QString(), nullptr) {
        window.resize(300, 200);
        auto* column = new QVBoxLayout(&window);
        editor = new BoardSunEditor(
            language, 9990, false, [this](int value) { changes.push_back(value); }, &window);
        editor->setFixedSize(66, 24);
        column->addWidget(editor);
        elsewhere = new QPushButton(QStringLiteral("other"), &window);
        column->addWidget(elsewhere);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Both lookups go by object name, so renaming either child in the editor makes them return
    // null.
    QAbstractButton* box() const {
        return editor->findChild<QAbstractButton*>(QStringLiteral("board-sun-edit"));
    }
    QLineEdit* input() const { return editor->findChild<QLineEdit*>(QStringLiteral("board-sun-input")); }

    void startEditing() {
        QTest::mouseClick(box(), Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_TRUE(editor->isEditing());
    }

    AppLanguage language;
    QWidget window;
    BoardSunEditor* editor = nullptr;
    QPushButton* elsewhere = nullptr;
    std::vector<int> changes;
};

TEST_F(BoardSunEditorTest, EnterSavesANewValueOnceAndNothingForTheSameValue) {
    startEditing();
    EXPECT_TRUE(input()->isVisible());
    EXPECT_TRUE(input()->hasFocus());
    EXPECT_EQ(input()->selectedText(), QStringLiteral("9990"));
    // The old value is selected, so typing replaces it: the result is 50, not 999050.
    QTest::keyClicks(input(), QStringLiteral("50"));
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(changes, std::vector<int>{50});

    editor->setValues(50, false);  // the page executes it and rebuilds
    startEditing();
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(changes, std::vector<int>{50});
}

TEST_F(BoardSunEditorTest, TheFieldTakesAtMostFourAsciiDigits) {
    struct Case {
        QString typed;
        QString kept;
    };
    // The full-width digits are digits in Unicode, yet none is kept; 0000 stays as typed, with no
    // shortening to 0.
    const Case cases[] = {
        {QStringLiteral("12345"), QStringLiteral("1234")}, {QStringLiteral("12a3"), QStringLiteral("123")},
        {QStringLiteral("-5"), QStringLiteral("5")},       {QStringLiteral("１２"), QString()},
        {QStringLiteral(" 7"), QStringLiteral("7")},       {QStringLiteral("0000"), QStringLiteral("0000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        startEditing();
        // Deletes the selected old value, so each case types into an empty field.
        QTest::keyClick(input(), Qt::Key_Backspace);
        testing::type(input(), c.typed);
        EXPECT_EQ(input()->text(), c.kept);
        QTest::keyClick(input(), Qt::Key_Escape);
        EXPECT_FALSE(editor->isEditing());
    }
    EXPECT_TRUE(changes.empty());
}

TEST_F(BoardSunEditorTest, AValueLongerThanFourDigitsIsOfferedWhole) {
    editor->setValues(12'345'678, false);
    startEditing();
    EXPECT_EQ(input()->text(), QStringLiteral("12345678"));
    // End drops the selection; otherwise the 9 would replace the whole number instead of being
    // tried as a ninth digit.
    QTest::keyClick(input(), Qt::Key_End);
    QTest::keyClick(input(), Qt::Key_9);
    EXPECT_EQ(input()->text(), QStringLiteral("12345678"));
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_TRUE(changes.empty());
}

TEST_F(BoardSunEditorTest, AnEmptyFieldIsRejectedUntilTypingAndEscapeKeepsTheOldValue) {
    startEditing();
    QTest::keyClick(input(), Qt::Key_Backspace);
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_TRUE(editor->isEditing());
    EXPECT_TRUE(editor->isInvalid());
    EXPECT_EQ(input()->toolTip(), QStringLiteral("请输入 0–99999999 的整数"));
    elsewhere->setFocus();  // leaving the field tries to save as well, and is refused alike
    EXPECT_TRUE(editor->isEditing());
    input()->setFocus();
    QTest::keyClick(input(), Qt::Key_3);
    EXPECT_FALSE(editor->isInvalid());
    EXPECT_EQ(input()->toolTip(), QStringLiteral("回车保存，Esc 取消"));
    QTest::keyClick(input(), Qt::Key_Escape);
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(editor->sunValue(), 9990);
    EXPECT_TRUE(changes.empty());
}

TEST_F(BoardSunEditorTest, PressingElsewhereOrMovingTheFocusAwaySaves) {
    startEditing();
    QTest::keyClicks(input(), QStringLiteral("25"));
    QTest::mousePress(elsewhere, Qt::LeftButton);
    QTest::mouseRelease(elsewhere, Qt::LeftButton);
    EXPECT_FALSE(editor->isEditing());
    startEditing();
    QTest::keyClicks(input(), QStringLiteral("75"));
    elsewhere->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(editor->isEditing());
    // Exactly one entry per edit: leaving the field must not report the same value twice.
    EXPECT_EQ(changes, (std::vector<int>{25, 75}));
}

TEST_F(BoardSunEditorTest, AnOutsideChangeOrReadOnlyClosesTheFieldWithoutSaving) {
    startEditing();
    QTest::keyClicks(input(), QStringLiteral("1"));
    editor->setValues(9990, false);  // the same value: editing goes on
    EXPECT_TRUE(editor->isEditing());
    editor->setValues(100, false);  // an undo
    EXPECT_FALSE(editor->isEditing());
    startEditing();
    // The value is already 100, so here the read-only flag alone closes the field.
    editor->setValues(100, true);
    EXPECT_FALSE(editor->isEditing());
    EXPECT_TRUE(changes.empty());
}

TEST_F(BoardSunEditorTest, ReadOnlyShowsTheArrowAndIgnoresClicks) {
    editor->setValues(9990, true);
    QTest::mouseClick(box(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(box()->cursor().shape(), Qt::ArrowCursor);
    // Starting the edit directly, without a click, must be refused as well.
    editor->begin();
    EXPECT_FALSE(editor->isEditing());
    editor->setValues(9990, false);
    EXPECT_EQ(box()->cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(box()->accessibleName(), QStringLiteral("编辑阳光"));
}

}  // namespace
}  // namespace nuv
