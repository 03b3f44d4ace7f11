/*
 * Opens the startup prompts one at a time over a shared window and plays the user's part in each.
 * Running holds the prompt's coroutine while the test finds widgets by object name, types and
 * clicks, and then hands back what the prompt returned. Because lookups take the first dialog
 * under the window, a closed dialog has to be deleted before the next prompt opens. The last test
 * covers the plain text helpers, which need no dialog.
 */
#include "app/startup/prompts.h"

#include "platform/app_language.h"
#include "widgets/code_box.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace nuv {
namespace {

// Runs a prompt while the test acts on its dialog, then yields the prompt's result.
template <typename T>
class Running {
public:
    explicit Running(QCoro::Task<T> task) : task_(std::move(task)) {
        // Started in the body, once all members exist, because a prompt that finishes at once
        // stores its result before run() returns.
        runner_ = run();
    }
    // For a prompt that itself yields an optional there are two levels: after Escape the outer one
    // is filled and the inner one is nullopt, so a cancelled prompt still counts as done.
    bool done() const { return result_.has_value(); }
    T result() {
        // Keeps the event loop turning for up to five seconds, which lets the closing dialog
        // resume the prompt's coroutine. Call it only after the input that ends the prompt.
        EXPECT_TRUE(QTest::qWaitFor([this] { return done(); }, 5000));
        return *result_;
    }

private:
    QCoro::Task<void> run() {
        T value = co_await task_;
        result_ = std::move(value);
    }
    QCoro::Task<T> task_;
    std::optional<T> result_;
    QCoro::Task<void> runner_;
};

class PromptsTest : public ::testing::Test {
protected:
    PromptsTest() {
        window.resize(800, 600);
        window.show();
    }
    template <typename W>
    W* find(const char* key) {
        // Relies on the prompt's dialog being a descendant of the window. Gives null both when no
        // dialog is open and when the named child is not of type W.
        auto* dialog = window.findChild<QDialog*>();
        return dialog ? dialog->findChild<W*>(QString::fromLatin1(key)) : nullptr;
    }
    QDialog* dialog() { return window.findChild<QDialog*>(); }

    // Declared before language, which is built from its path.
    QTemporaryDir dir;
    AppLanguage language{dir.path(), nullptr};
    QWidget window;
};

TEST_F(PromptsTest, ConfirmIsTrueOnlyForItsConfirmButton) {
    Running<bool> escaped(confirm(&window, language, QStringLiteral("删除存档"), QStringLiteral("确定删除？")));
    ASSERT_NE(dialog(), nullptr);
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_FALSE(escaped.result());
    // Forces out a pending deleteLater, which ordinary event processing may hold back at this loop
    // level. If the old dialog lingered, the next dialog() or find() could return it instead of
    // the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    Running<bool> cancelled(confirm(&window, language, QStringLiteral("删除存档"), QStringLiteral("确定删除？")));
    QTest::mouseClick(find<QPushButton>("confirm-cancel"), Qt::LeftButton);
    EXPECT_FALSE(cancelled.result());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    Running<bool> confirmed(confirm(&window, language, QStringLiteral("删除存档"), QStringLiteral("确定删除？")));
    ASSERT_NE(find<QPushButton>("confirm-ok"), nullptr);
    EXPECT_EQ(find<QPushButton>("confirm-ok")->text(), QStringLiteral("确认"));
    QTest::mouseClick(find<QPushButton>("confirm-ok"), Qt::LeftButton);
    EXPECT_TRUE(confirmed.result());
}

TEST_F(PromptsTest, TextPromptGivesTheTextAsTypedOrNone) {
    Running<std::optional<QString>> empty(textPrompt(&window, language, QStringLiteral("重命名"), {QStringLiteral("旧名")}));
    auto* field = find<QLineEdit>("text-prompt-field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("旧名"));
    EXPECT_EQ(dialog()->width(), 560);
    // Confirming an emptied field must differ from cancelling: the first gives an empty string,
    // the Escape case at the end gives nullopt.
    field->clear();
    QTest::mouseClick(find<QPushButton>("text-prompt-ok"), Qt::LeftButton);
    EXPECT_EQ(empty.result(), QString(""));  // empty, not none
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    Running<std::optional<QString>> lines(
        textPrompt(&window, language, QStringLiteral("备注"), {QStringLiteral(" a\nb "), true}));
    auto* box = find<QPlainTextEdit>("text-prompt-field");
    ASSERT_NE(box, nullptr);
    // The cursor goes to the end so that the break lands after the trailing space. The text \"
    // a\\nb \" then becomes \" a\\nb \\n\", which also shows that no whitespace is trimmed.
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Return);  // a line break, not the default button
    EXPECT_FALSE(lines.done());
    QTest::mouseClick(find<QPushButton>("text-prompt-ok"), Qt::LeftButton);
    EXPECT_EQ(lines.result(), QString(" a\nb \n"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    Running<std::optional<QString>> escaped(textPrompt(&window, language, QStringLiteral("重命名")));
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_EQ(escaped.result(), std::nullopt);
}

TEST_F(PromptsTest, TheMultiLinePromptShowsOnlyTheBeginningOfALongCodeAndGivesItBackWhole) {
    QString code;
    // Strings the base 36 numbers together as 0 to z, then 10, 11 and so on, until the code is
    // longer than three times the editable limit. The changing content makes a shifted or
    // shortened result visible.
    for (int i = 0; code.size() <= 3 * CodeBox::kEditableUnits; ++i) code += QString::number(i, 36);
    Running<std::optional<QString>> shown(
        textPrompt(&window, language, QStringLiteral("Toolkit 阵型码（已复制）"), {code, true}));
    auto* box = find<CodeBox>("text-prompt-field");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->holdsLongCode());
    EXPECT_LT(box->toPlainText().size(), CodeBox::kPreviewUnits + 100);
    EXPECT_TRUE(box->toPlainText().startsWith(code.left(CodeBox::kPreviewUnits)));
    QTest::mouseClick(find<QPushButton>("text-prompt-ok"), Qt::LeftButton);
    // The box shows only a short preview at this point, so the prompt cannot have taken its answer
    // from the visible text.
    EXPECT_EQ(shown.result(), code);
}

TEST_F(PromptsTest, ArchiveDialogTrimsTheNameSplitsTagsAndRefusesABlankName) {
    Running<std::optional<ArchiveDetails>> saving(archiveDialog(&window, language, QStringLiteral("  "),
                                                                QStringLiteral("笔记 "), {QStringLiteral("甲"), QStringLiteral("乙")}));
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("保存"));
    EXPECT_EQ(find<QLineEdit>("archive-tags")->text(), QStringLiteral("甲, 乙"));
    auto* confirmButton = find<QPushButton>("archive-confirm");
    EXPECT_EQ(confirmButton->text(), QStringLiteral("保存"));
    QTest::mouseClick(confirmButton, Qt::LeftButton);
    // Gives a dialog that wrongly accepted the name the chance to close and finish before done()
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(saving.done());  // a blank name keeps it open
    EXPECT_TRUE(dialog()->isVisible());

    find<QLineEdit>("archive-name")->setText(QStringLiteral("  阵型一 "));
    // Both the ASCII and the full-width comma separate tags, blanks around a tag go, and empty
    // pieces are dropped, so this yields three tags. The name is trimmed as well, but the note
    // keeps its trailing space.
    find<QLineEdit>("archive-tags")->setText(QStringLiteral("甲, 乙，丙,, "));
    QTest::mouseClick(confirmButton, Qt::LeftButton);
    const ArchiveDetails expected{QStringLiteral("阵型一"), QStringLiteral("笔记 "),
                                  {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}, false};
    EXPECT_EQ(saving.result(), expected);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    struct Case {
        ArchiveDialogOptions options;
        const char* title;
        const char* button;
    };
    // The first option alone selects the edit title, and the second selects the button text.
    // Without the first, the title matches the button, as the call with default options above also
    // shows.
    for (const Case& c : {Case{{false, true}, "另存为", "另存为"}, Case{{true, false}, "编辑存档信息", "保存"},
                          Case{{true, true}, "编辑存档信息", "另存为"}}) {
        Running<std::optional<ArchiveDetails>> shown(
            archiveDialog(&window, language, QStringLiteral("名"), QString(), {}, c.options));
        EXPECT_EQ(dialog()->windowTitle().toStdString(), c.title);
        EXPECT_EQ(find<QPushButton>("archive-confirm")->text().toStdString(), c.button);
        QTest::keyClick(dialog(), Qt::Key_Escape);
        EXPECT_EQ(shown.result(), std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A language switch while a dialog is open changes its texts at once; what was typed stays.
TEST_F(PromptsTest, OpenDialogsFollowALanguageSwitch) {
    Running<std::optional<ArchiveDetails>> saving(
        archiveDialog(&window, language, QStringLiteral("名"), QString(), {}, {false, true}));
    find<QLineEdit>("archive-name")->setText(QStringLiteral("typed"));
    const auto labels = [&] {
        // Collected afresh on each call and compared as a complete ordered list, so adding or
        // moving a label in the dialog means updating both expected lists.
        QStringList texts;
        for (auto* label : dialog()->findChildren<QLabel*>()) texts << label->text();
        return texts;
    };
    // waitFor returns once the switch has finished, so the texts are checked without any further
    // event processing.
    QCoro::waitFor(language.setLanguage(QStringLiteral("en")));
    EXPECT_EQ(dialog()->windowTitle(), "Save as");
    EXPECT_EQ(labels(), (QStringList{"Save as", "Name", "Notes", "Tags, separated by commas"}));
    EXPECT_EQ(find<QPushButton>("archive-cancel")->text(), "Cancel");
    EXPECT_EQ(find<QPushButton>("archive-confirm")->text(), "Save as");
    EXPECT_EQ(find<QLineEdit>("archive-name")->text(), "typed");
    // Switching back checks the other direction and also leaves Chinese in place for the format
    // prompt, which shares this language object and is then switched while open.
    QCoro::waitFor(language.setLanguage(QStringLiteral("zh")));
    EXPECT_EQ(labels(), (QStringList{"另存为", "名称", "备注", "标签，以逗号分隔"}));
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_EQ(saving.result(), std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    FormationChanges changes;
    changes.mapId = QStringLiteral("highland");  // issues in the toolkit format
    Running<std::optional<FormationFormat>> choosing(
        formationFormatPrompt(&window, language, Formation().copy(changes)));
    QCoro::waitFor(language.setLanguage(QStringLiteral("en")));
    EXPECT_EQ(dialog()->windowTitle(), "Export formation");
    EXPECT_TRUE(find<QLabel>("format-issues-text")->text().startsWith(
        "This format cannot keep the following; choose another format:\n"));
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_EQ(choosing.result(), std::nullopt);
}

TEST_F(PromptsTest, FormatPromptCannotConfirmAFormatWithIssues) {
    FormationChanges changes;
    changes.mapId = QStringLiteral("highland");  // the toolkit code knows only the six original scenes
    const Formation formation = Formation().copy(changes);
    // Guards the premise of the test: without issues in this format, a disabled confirm button
    // would have nothing to do with them.
    ASSERT_FALSE(FormationExchange::exportIssues(formation, FormationFormat::Toolkit).isEmpty());
    Running<std::optional<FormationFormat>> choosing(formationFormatPrompt(&window, language, formation));
    auto* confirmButton = find<QPushButton>("format-confirm");
    auto* issues = find<QLabel>("format-issues-text");
    ASSERT_NE(confirmButton, nullptr);
    EXPECT_FALSE(confirmButton->isEnabled());
    EXPECT_TRUE(issues->text().startsWith(QStringLiteral("该格式无法保存以下内容，请选择其他格式：\n")));
    EXPECT_TRUE(issues->text().contains(QStringLiteral("Toolkit"))) << issues->text().toStdString();

    // The same button and label are checked again after the choice, so they must be updated in
    // place. The project format has no issues here, which empties the text and enables the button.
    find<QRadioButton>("format-project")->click();
    EXPECT_TRUE(confirmButton->isEnabled());
    EXPECT_TRUE(issues->text().isEmpty());
    QTest::mouseClick(confirmButton, Qt::LeftButton);
    EXPECT_EQ(choosing.result(), FormationFormat::Project);
}

TEST(PromptTextTest, DateAndSafeName) {
    const QTimeZone utc = QTimeZone::utc();
    // Seconds are cut off, not rounded, so 07:03:59 shows as 07:03. Month, day, hour and minute
    // are padded to two digits, while the year 987 stays as it is.
    EXPECT_EQ(date(QDateTime(QDate(2025, 1, 5), QTime(7, 3, 59), utc)), QStringLiteral("2025-01-05 07:03"));
    EXPECT_EQ(date(QDateTime(QDate(987, 12, 31), QTime(23, 0), utc)), QStringLiteral("987-12-31 23:00"));
    // 23:05 UTC moved by ten hours is 09:05 on the following day, so both the date and the time
    // have to come from the shifted value.
    const QDateTime shifted = QDateTime(QDate(2024, 3, 6), QTime(23, 5), utc).toOffsetFromUtc(10 * 3600);
    EXPECT_EQ(date(shifted), QStringLiteral("2024-03-07 09:05"));  // the time's own zone

    struct Case {
        QString in;
        QString out;
    };
    // Each UTF-16 unit that is not kept becomes its own underscore, so the emoji, a surrogate
    // pair, turns into two. Han characters such as 龥 stay, but 〇 lies outside the main Han block
    // and is replaced, as are the accented letter, the space and the dot.
    for (const Case& c : {Case{QStringLiteral("阵型 1.json"), QStringLiteral("阵型_1_json")},
                          Case{QStringLiteral("Ab-c_9"), QStringLiteral("Ab-c_9")},
                          Case{QString(), QString()},
                          Case{QStringLiteral("a/b\\c:é"), QStringLiteral("a_b_c__")},
                          Case{QStringLiteral("x\U0001F600"), QStringLiteral("x__")},
                          Case{QStringLiteral("龥丁〇"), QStringLiteral("龥丁_")}}) {
        EXPECT_EQ(safeName(c.in), c.out) << c.in.toStdString();
    }
    // Separators and blanks alone leave no tags at all, not a list of empty ones.
    EXPECT_EQ(splitTags(QStringLiteral(" , ，")), QStringList());
}

}  // namespace
}  // namespace nuv
