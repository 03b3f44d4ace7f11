/*
 * Drives the rename dialog with key and mouse events and checks the name its task delivers.
 * showRenameDialog opens the dialog as a child of the test window and returns a task that is
 * awaited once the dialog has been confirmed or dismissed; the helpers find the dialog and its
 * parts by object name. Confirming gives the trimmed text, while cancelling, Escape, closing or
 * deleting the dialog gives no name. Tests that open several dialogs in turn run the deferred
 * deletions in between, because a lookup by name could otherwise find the previous one.
 */
#include "editor/rename_dialog.h"

#include "await.h"
#include "dialog_test_support.h"
#include "platform/app_language.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace nuv {
namespace {

class RenameDialogTest : public ::testing::Test {
  protected:
    RenameDialogTest() : language(QString(), nullptr) {
        window.resize(810, 695);
        window.show();
    }

    // Looks the dialog up afresh on each call and gives null once it has been deleted, so field()
    // and button() need an open dialog.
    RenameDialog* dialog() const {
        return window.findChild<RenameDialog*>(QStringLiteral("workspace-rename-dialog"));
    }
    QLineEdit* field() const {
        return dialog()->findChild<QLineEdit*>(QStringLiteral("workspace-rename-input"));
    }
    QPushButton* button(const char* key) const {
        return dialog()->findChild<QPushButton*>(QString::fromLatin1(key));
    }

    // Declared before the window and so destroyed after it: a dialog still parented to the window
    // goes while the language it follows exists.
    AppLanguage language;
    QWidget window;
};

TEST_F(RenameDialogTest, StartsWithTheWholeNameSelectedAndConfirmsItUnchanged) {
    auto task = showRenameDialog(&window, language, QStringLiteral("阵型 1"));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(field()->text(), QStringLiteral("阵型 1"));
    EXPECT_EQ(field()->selectedText(), QStringLiteral("阵型 1"));
    EXPECT_EQ(field()->width(), 360);
    EXPECT_TRUE(dialog()->isModal());
    QTest::mouseClick(button("workspace-rename-confirm"), Qt::LeftButton);
    EXPECT_EQ(testing::await(task), std::optional<QString>(QStringLiteral("阵型 1")));
}

TEST_F(RenameDialogTest, ConfirmsTheTrimmedTextByButtonOrEnterAndRefusesBlankTexts) {
    struct Case {
        QString typed;
        std::optional<QString> name;  // none: the dialog cannot be confirmed
    };
    // Trimming covers the tab, the ideographic space U+3000 and the no-break space U+00A0, not
    // just the ASCII space; the space inside "a b" stays. A text made up of such characters alone
    // counts as blank.
    const Case cases[] = {
        {QStringLiteral("  新名字\t"), QStringLiteral("新名字")},
        {QStringLiteral("\u3000全角\u3000"), QStringLiteral("全角")},
        {QStringLiteral("a b"), QStringLiteral("a b")},
        {QString(), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("\u3000\u00A0"), std::nullopt},
    };
    for (const Case& c : cases) {
        for (const bool byEnter : {false, true}) {
            SCOPED_TRACE(c.typed.toStdString() + (byEnter ? " / Enter" : " / button"));
            auto task = showRenameDialog(&window, language, QStringLiteral("旧名"));
            RenameDialog* open = dialog();
            ASSERT_NE(open, nullptr);
            QTest::keyClick(field(), Qt::Key_Backspace);  // removes the selected old name
            testing::type(field(), c.typed);
            EXPECT_EQ(button("workspace-rename-confirm")->isEnabled(), c.name.has_value());
            // Enter has to be refused on its own for a blank text: disabling the button stops the
            // click but does not by itself stop the key.
            if (byEnter)
                QTest::keyClick(field(), Qt::Key_Return);
            else
                QTest::mouseClick(button("workspace-rename-confirm"), Qt::LeftButton);
            if (c.name) {
                EXPECT_EQ(testing::await(task), c.name);
            } else {
                EXPECT_TRUE(open->isVisible());
                // The refused dialog is still open, so it is rejected here to finish its task
                // before the next round.
                open->reject();
                EXPECT_EQ(testing::await(task), std::nullopt);
            }
            // Runs the pending deletion now; otherwise dialog() could return this closed dialog in
            // the next round instead of the new one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// A language switch while the dialog is open changes its texts at once; what was typed stays.
TEST_F(RenameDialogTest, FollowsALanguageSwitchWhileOpen) {
    auto task = showRenameDialog(&window, language, QStringLiteral("旧名"));
    ASSERT_NE(dialog(), nullptr);
    // The old name is still selected, so typing replaces it and the result at the end is "typed"
    // alone.
    testing::type(field(), QStringLiteral("typed"));
    testing::await(language.setLanguage(QStringLiteral("en")));
    EXPECT_EQ(dialog()->windowTitle(), "Rename");
    EXPECT_EQ(button("workspace-rename-cancel")->text(), "Cancel");
    EXPECT_EQ(button("workspace-rename-confirm")->text(), "OK");
    QStringList labels;
    for (auto* label : dialog()->findChildren<QLabel*>()) labels << label->text();
    EXPECT_EQ(labels, (QStringList{"Rename", "Name"}));
    testing::await(language.setLanguage(QStringLiteral("zh")));
    EXPECT_EQ(button("workspace-rename-confirm")->text(), "确定");
    QTest::mouseClick(button("workspace-rename-confirm"), Qt::LeftButton);
    EXPECT_EQ(testing::await(task), std::optional<QString>(QStringLiteral("typed")));
}

TEST_F(RenameDialogTest, EveryOtherWayOfClosingGivesNoName) {
    // The last entry destroys the dialog outright: its task must still finish, with no name,
    // rather than wait for an answer that cannot come.
    const std::function<void(RenameDialog*)> dismissals[] = {
        [](RenameDialog* d) {
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("workspace-rename-cancel")),
                              Qt::LeftButton);
        },
        [](RenameDialog* d) {
            QTest::keyClick(d->findChild<QLineEdit*>(QStringLiteral("workspace-rename-input")),
                            Qt::Key_Escape);
        },
        [](RenameDialog* d) { d->close(); },
        [](RenameDialog* d) { delete d; },
    };
    for (const auto& dismiss : dismissals) {
        auto task = showRenameDialog(&window, language, QStringLiteral("旧名"));
        ASSERT_NE(dialog(), nullptr);
        // A valid new name is entered first, so the empty result comes from the dismissal and not
        // from a blank or unchanged text.
        testing::type(field(), QStringLiteral("新名"));
        dismiss(dialog());
        EXPECT_EQ(testing::await(task), std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(dialog(), nullptr);
    }
}

}  // namespace
}  // namespace nuv
