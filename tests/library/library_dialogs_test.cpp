/*
 * Drives the tag, export settings, filter and tag picker dialogs with simulated clicks and keys
 * inside one shown window, and checks both the widgets and the result each dialog leaves. A test
 * starts a dialog as a task held in a Running, finds widgets by object name, acts on them, and
 * calls finish() before it trusts the answer, the fake store or the model. The export tests steer
 * a shared FakeStore, whose gate and error fields must be set before the step that reads them. The
 * filter tests share one LibraryBrowserModel, so state set by one step carries over into the next.
 */
#include "domain/errors.h"
#include "library/archive_filter_dialog.h"
#include "library/archive_tags_dialog.h"
#include "library/export_settings_dialog.h"
#include "library/library_filter_controls.h"
#include "library/library_tag_picker.h"
#include "library/library_widgets.h"
#include "library_test_support.h"
#include "platform/app_language.h"
#include "widgets/message_toast.h"

#include <gtest/gtest.h>
#include <QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace nuv {
namespace {

using testing::archive;
using testing::Running;

// Gives each test its own window, language and temporary folder. Members are destroyed in reverse
// order, so the window and its child widgets go before the language they were built with, and the
// language goes before the folder whose path it was given.
class LibraryDialogTest : public ::testing::Test {
  protected:
    // The window must be shown first: a child widget reports isVisible() only while its ancestors
    // are shown, and click() insists on that.
    LibraryDialogTest() {
        window.resize(900, 700);
        window.show();
    }
    // Null when no descendant has both this type and this object name, so a test that expects a
    // widget asserts on the pointer before using it.
    template <typename W>
    W* find(const QString& key) const {
        return window.findChild<W*>(key);
    }
    // A hidden or disabled button is reported here by its name, because the click would otherwise
    // have no effect and the test would fail at some later, unrelated check. The ASSERT macros
    // leave only this helper; the calling test goes on.
    void click(const QString& key) {
        auto* button = find<QAbstractButton>(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void escape(QWidget* target) { QTest::keyClick(target, Qt::Key_Escape); }

    QTemporaryDir dir;
    AppLanguage language{dir.path(), nullptr};
    QWidget window;
};

// --- tags dialog ---

TEST(ArchiveTagsDialogStateTest, NewTagsAreSplitTrimmedAndChosen) {
    // The first list is the current choice and the second the known tags. Both are trimmed, blanks
    // are dropped and the repeated "b" is merged. "速攻" appears among the labels although only the
    // choice names it.
    ArchiveTagsDialogState state({" 速攻 ", "", "b"}, {"a", "b", "  ", "b"});
    EXPECT_EQ(state.labels(), (QStringList{"a", "b", "速攻"}));
    EXPECT_EQ(state.result(), (QStringList{"b", "速攻"}));
    struct Case {
        const char* text;
        QStringList added;
    };
    // The ASCII comma, the full-width comma U+FF0C and line breaks all separate tags, and "\r\n"
    // leaves no empty tag between its two characters. Text made only of separators and spaces
    // gives an empty list.
    const std::vector<Case> cases = {
        {" x , y\uFF0C z ", {"x", "y", "z"}},
        {"one\ntwo\r\nthree", {"one", "two", "three"}},
        {"   ", {}},
        {" ,\uFF0C, ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ArchiveTagsDialogState::splitNewTags(c.text), c.added) << c.text;
    EXPECT_FALSE(state.add("  "));
    // Z joins the labels as a new tag, while "a", already listed, only becomes chosen.
    EXPECT_TRUE(state.add("Z, a"));
    // Taking a tag out of the choice keeps its label: "b" stays in labels() and is missing from
    // result().
    state.setChosen("b", false);
    EXPECT_EQ(state.labels(), (QStringList{"Z", "a", "b", "速攻"}));
    EXPECT_EQ(state.result(), (QStringList{"Z", "a", "速攻"}));  // character codes: capitals first
}

TEST_F(LibraryDialogTest, TagsDialogSavesChosenTagsWithWhatTheFieldStillHolds) {
    // The outer optional says whether the dialog has answered at all, the inner one whether tags
    // were saved. A cancelled dialog therefore gives a filled outer optional holding nullopt.
    std::optional<std::optional<QStringList>> answer;
    Running run(
        testing::storeInto(archiveTagsDialog(&window, language, {"known", "kept"}, {" kept "}), &answer));
    auto* kept = find<LibraryChip>("archive-tag-choice:kept");
    ASSERT_NE(kept, nullptr);  // shown trimmed and selected
    EXPECT_TRUE(kept->isChecked());
    auto* known = find<LibraryChip>("archive-tag-choice:known");
    ASSERT_NE(known, nullptr);
    EXPECT_FALSE(known->isChecked());
    EXPECT_EQ(find<QLabel>("archive-tags-empty")->isVisible(), false);

    auto* field = find<QLineEdit>("archive-tag-input");
    // Mixes both comma kinds with stray spaces; the Add button must turn this into three chips,
    // already checked, and empty the field.
    field->setText(" one ,two\uFF0C three ");
    click("archive-tag-add");
    EXPECT_TRUE(field->text().isEmpty());
    for (const char* name : {"one", "two", "three"}) {
        auto* chip = find<LibraryChip>(QStringLiteral("archive-tag-choice:") + name);
        ASSERT_NE(chip, nullptr) << name;
        EXPECT_TRUE(chip->isChecked());
    }
    QTest::mouseClick(kept, Qt::LeftButton);  // deselect
    QTest::mouseClick(known, Qt::LeftButton);
    testing::renderForReview(window.findChild<ArchiveTagsDialog*>(), "tags-dialog");
    // This text is never added with the button, so Save itself has to take it from the field.
    field->setText("late");
    click("archive-tags-save");
    ASSERT_TRUE(run.finish());
    ASSERT_TRUE(answer && *answer);
    // "kept" is gone because it was deselected, "known" is in because it was clicked, and the
    // answer comes sorted, not in the order of the clicks.
    EXPECT_EQ(**answer, (QStringList{"known", "late", "one", "three", "two"}));
}

TEST_F(LibraryDialogTest, TagsDialogCancelAndEscapeAnswerNone) {
    for (const bool useEscape : {false, true}) {
        std::optional<std::optional<QStringList>> answer;
        Running run(testing::storeInto(archiveTagsDialog(&window, language, {}, {}), &answer));
        auto* dialog = window.findChild<ArchiveTagsDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(find<QLabel>("archive-tags-empty")->isVisible());
        if (!useEscape) testing::renderForReview(dialog, "tags-dialog-empty");
        // Saving would take this pending text along, so leaving it in the field shows that
        // cancelling throws it away.
        find<QLineEdit>("archive-tag-input")->setText("typed");
        if (useEscape) {
            escape(dialog);
        } else {
            click("archive-tags-cancel");
        }
        ASSERT_TRUE(run.finish());
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, std::nullopt);
        // A closed dialog can remain a child of the window until its deferred delete runs. Without
        // this step the next round's findChild could return the old dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// --- export settings dialog ---

// A gate the fake store holds an operation at until the test opens it.
struct Gate {
    // A started but unfinished promise keeps its future pending, so whoever awaits it stays
    // suspended until open().
    Gate() { promise.start(); }
    void open() { promise.finish(); }
    QPromise<void> promise;
};

// Keeps the export folder in memory. Tests set the optional fields to steer the calls that follow,
// and may change them while the dialog is open.
class FakeStore final : public ExportDirectoryStore {
  public:
    QCoro::Task<std::optional<QString>> loadDirectory() override {
        if (loadGate) {
            // The future lives in a named local for the whole wait, so it outlasts the suspension.
            auto waiting = loadGate->promise.future();
            co_await waiting;
        }
        // Checked after the gate, so a read can be held first and still fail once it is let
        // through.
        if (loadError) throw FileSystemError(*loadError, QString());
        co_return stored;
    }
    QCoro::Task<void> setDirectory(std::optional<QString> directory) override {
        // Recorded before the refusal check, so saves counts attempts. Only a successful save goes
        // on to change stored.
        saves.push_back(directory);
        if (saveError) throw FileSystemError(*saveError, QString());
        stored = directory;
        co_return;
    }
    QString defaultDirectory() override { return QStringLiteral("/home/u/Documents/NuvFormationEditor"); }
    QCoro::Task<std::optional<QString>> pickDirectory() override { co_return picked; }

    std::shared_ptr<Gate> loadGate;
    std::optional<QString> loadError;
    std::optional<QString> saveError;
    // What a plain load returns, and so the text the field starts with; nullopt means that no
    // folder is set.
    std::optional<QString> stored = QStringLiteral("/data/exports");
    // Empty means the folder panel was cancelled.
    std::optional<QString> picked;
    std::vector<std::optional<QString>> saves;
};

class ExportSettingsTest : public LibraryDialogTest {
  protected:
    // The dialog works on the same store object the test holds, so fields changed after opening
    // affect its next call. The callback only counts, which lets a test see that the about button
    // was used.
    Running open() {
        return Running(showExportSettings(&window, language, {store, [this] { ++aboutOpened; }}));
    }
    ExportSettingsDialog* dialog() const { return window.findChild<ExportSettingsDialog*>(); }
    QPlainTextEdit* field() const { return find<QPlainTextEdit>("export-settings-directory"); }
    // Runs the event loop for up to five seconds until the dialog exists and is neither loading
    // nor busy. With no dialog it turns false after the full wait, so after a save that closes the
    // dialog tests use run.finish() instead.
    bool waitIdle() {
        return QTest::qWaitFor([this] { return dialog() && !dialog()->isBusy() && !dialog()->isLoading(); },
                               5000);
    }

    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    int aboutOpened = 0;
};

TEST_F(ExportSettingsTest, WhileTheFolderIsReadNothingCanBeChangedOrSaved) {
    // The gate has to be in place before open(), because the read starts with the dialog.
    store->loadGate = std::make_shared<Gate>();
    Running run = open();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isLoading());
    EXPECT_FALSE(field()->isVisible());
    EXPECT_TRUE(find<QProgressBar>("export-settings-loading")->isVisible());
    // These three would change or save a folder that is not known yet. Cancel changes nothing, so
    // it stays enabled during the read.
    for (const char* key : {"export-settings-pick", "export-settings-default", "export-settings-save"}) {
        EXPECT_FALSE(find<QPushButton>(key)->isEnabled()) << key;
    }
    EXPECT_TRUE(find<QPushButton>("export-settings-cancel")->isEnabled());
    testing::renderForReview(dialog(), "settings-loading");
    // The held read goes on from here, and waitIdle() runs the event loop until its result has
    // reached the field.
    store->loadGate->open();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(field()->isVisible());
    EXPECT_EQ(field()->toPlainText(), "/data/exports");
    EXPECT_TRUE(find<QPushButton>("export-settings-save")->isEnabled());
    testing::renderForReview(dialog(), "settings");
    click("export-settings-cancel");
    ASSERT_TRUE(run.finish());
    EXPECT_TRUE(store->saves.empty());
}

TEST_F(ExportSettingsTest, SavingAnEmptyFieldStoresNoFolderAndCloses) {
    Running run = open();
    ASSERT_TRUE(waitIdle());
    // Spaces and line breaks alone trim to nothing, and that is stored as nullopt, not as an empty
    // path.
    field()->setPlainText("  \n ");
    click("export-settings-save");
    ASSERT_TRUE(run.finish());
    ASSERT_EQ(store->saves.size(), 1u);
    EXPECT_EQ(store->saves[0], std::nullopt);
}

TEST_F(ExportSettingsTest, ChooseAndRestoreFillTheFieldAndSaveStoresTheTrimmedText) {
    store->picked = QStringLiteral("/picked/folder");
    Running run = open();
    ASSERT_TRUE(waitIdle());
    // The panel's answer arrives through a task, so the field is read only after waitIdle().
    click("export-settings-pick");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(field()->toPlainText(), "/picked/folder");
    store->picked.reset();  // cancelled panel: the field keeps its text
    click("export-settings-pick");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(field()->toPlainText(), "/picked/folder");
    click("export-settings-default");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(field()->toPlainText(), "/home/u/Documents/NuvFormationEditor");
    field()->setPlainText(" /elsewhere \n");
    // The about button runs its callback and leaves the dialog open with the edited text, which
    // the save below still finds.
    click("export-settings-about");
    EXPECT_EQ(aboutOpened, 1);
    click("export-settings-save");
    ASSERT_TRUE(run.finish());
    // Choosing and restoring a folder only fill the field, so the single recorded save comes from
    // the Save button.
    ASSERT_EQ(store->saves.size(), 1u);
    EXPECT_EQ(store->saves[0], "/elsewhere");
}

TEST_F(ExportSettingsTest, ARefusedSaveKeepsTheDialogOpenWithItsError) {
    store->saveError = QStringLiteral("请选择存在的绝对目录");
    Running run = open();
    ASSERT_TRUE(waitIdle());
    field()->setPlainText("relative/path");
    click("export-settings-save");
    // A refused save brings the dialog back to idle instead of closing it, which is why this waits
    // for idle and not for the run to finish.
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isVisible());
    auto* error = find<QLabel>("export-settings-error");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "操作失败：请选择存在的绝对目录");
    // The same refusal is reported twice with different openings: in the dialog's own error label
    // and in a toast that is a child of the window.
    auto* toast = window.findChild<QLabel*>(QString::fromLatin1(kMessageToastName));
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), "导出设置操作失败：请选择存在的绝对目录");
    EXPECT_EQ(find<QPushButton>("export-settings-save")->text(), "保存");
    testing::renderForReview(dialog(), "settings-error");
    // Still usable: the next save clears the error.
    store->saveError.reset();
    click("export-settings-save");
    ASSERT_TRUE(run.finish());
    // The refused attempt and the accepted one are both recorded.
    EXPECT_EQ(store->saves.size(), 2u);
}

TEST_F(ExportSettingsTest, AFailedReadLeavesTheFieldEmptyButUsable) {
    store->loadError = QStringLiteral("导出设置文件格式无效");
    Running run = open();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(field()->toPlainText().isEmpty());
    // The read error uses its own opening words, different from those of a failed save.
    EXPECT_EQ(find<QLabel>("export-settings-error")->text(), "无法读取设置：导出设置文件格式无效");
    EXPECT_TRUE(find<QPushButton>("export-settings-save")->isEnabled());
    escape(dialog());
    ASSERT_TRUE(run.finish());
    // Saving the empty field would store "no folder", so leaving after a failed read must not save
    // on its own.
    EXPECT_TRUE(store->saves.empty());
}

TEST_F(ExportSettingsTest, TextsFollowALanguageSwitchWhileOpen) {
    Running run = open();
    ASSERT_TRUE(waitIdle());
    // The dialog is not reopened: button text, title and placeholder all have to change in place.
    testing::switchLanguage(language, "en");
    EXPECT_EQ(find<QPushButton>("export-settings-default")->text(), "Restore default folder");
    EXPECT_EQ(dialog()->windowTitle(), "Settings");
    EXPECT_EQ(field()->placeholderText(), "Formation editor folder");
    testing::renderForReview(dialog(), "settings-en");
    click("export-settings-cancel");
    ASSERT_TRUE(run.finish());
}

// --- filter dialog, filter row, tag button and tag picker ---

class FilterControlsTest : public LibraryDialogTest {
  protected:
    // The archives are picked to tell the filters apart. Tag "a" matches 1 and 2, both on the
    // roof; two cannons match 1 and 3; both together match only 1. Archive 2 also has a blank tag
    // that must never be listed, and "B" with "a" shows the sort order.
    FilterControlsTest() {
        LibraryBrowserInputs inputs;
        inputs.archives = {
            archive({.id = "1", .name = "roof two", .tags = {"B", "a"}, .mapId = "roof", .cobs = 2}),
            archive({.id = "2", .name = "roof none", .tags = {"a", "  "}, .mapId = "roof"}),
            archive({.id = "3", .name = "pool two", .mapId = "pool", .cobs = 2}),
            archive({.id = "4", .name = "day four", .mapId = "day", .cobs = 4}),
        };
        inputs.presets = {testing::preset("original-0", "P")};
        model.setInputs(inputs);
    }
    ArchiveFilterDialog* filterDialog() const { return window.findChild<ArchiveFilterDialog*>(); }
    // The dialog is made and shown a turn or two after it is asked for.
    bool filterDialogShown() const {
        return QTest::qWaitFor([&] { return filterDialog() && filterDialog()->isVisible(); }, 5000);
    }
    LibraryChip* chip(const QString& key) const { return find<LibraryChip>(key); }

    LibraryBrowserModel model;
};

TEST_F(FilterControlsTest, FilterDialogShowsCountsAndAppliesOnlyWhenConfirmed) {
    // Set before the dialog opens, because its counts start from the rows this tag leaves.
    model.update([](LibraryBrowserState& s) { s.tagFilter = "a"; });
    {
        Running run(showFilters(&window, language, model));
        ASSERT_TRUE(filterDialogShown());
        EXPECT_TRUE(model.state().filtersOpen);
        // The tag filter narrows the base rows to the two roof archives.
        EXPECT_EQ(chip("library-map-all")->badge(), "2阵");
        // No archive tagged "a" is on the pool map, so that map gets no chip at all rather than
        // one with a zero.
        EXPECT_EQ(chip("library-map-pool"), nullptr);
        EXPECT_EQ(chip("library-map-roof")->label(), "白天屋顶");
        EXPECT_EQ(find<QLabel>("library-filter-count")->text(), "匹配 2 个阵型");
        QTest::mouseClick(chip("library-cannon-2"), Qt::LeftButton);
        EXPECT_TRUE(chip("library-cannon-2")->isSelected());
        // Of the two archives tagged "a" only "roof two" has two cannons, so the count falls from
        // 2 to 1 at once, before anything is confirmed.
        EXPECT_EQ(find<QLabel>("library-filter-count")->text(), "匹配 1 个阵型");
        QTest::mouseClick(chip("library-cannon-2"), Qt::LeftButton);  // a tap never deselects
        EXPECT_TRUE(chip("library-cannon-2")->isSelected());
        testing::renderForReview(filterDialog(), "filter-dialog");
        click("library-filter-apply");
        ASSERT_TRUE(run.finish());
    }
    EXPECT_FALSE(model.state().filtersOpen);
    // An empty map filter means all maps.
    EXPECT_EQ(model.state().mapFilter, "");
    EXPECT_EQ(model.state().cannonFilter, 2);
    EXPECT_EQ(model.state().tagFilter, "a");

    // "重置" then "取消" keeps both filters; "重置" then "确定" clears them but not the tag.
    model.applyFilters("roof", 2);
    for (const char* close :
         {"library-filter-cancel", "library-filter-close", "escape", "library-filter-apply"}) {
        // Removes the previous round's dialog, whose chips have the same object names and could
        // otherwise be found first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Running run(showFilters(&window, language, model));
        ASSERT_TRUE(filterDialogShown());
        EXPECT_TRUE(chip("library-map-roof")->isSelected());
        // Reset moves only the dialog's own selection. The model still holds roof and 2, and the
        // way the dialog is closed decides whether that changes.
        click("library-filter-reset");
        EXPECT_TRUE(chip("library-map-all")->isSelected());
        EXPECT_TRUE(chip("library-cannon-all")->isSelected());
        if (QString(close) == "escape") {
            escape(filterDialog());
        } else {
            click(close);
        }
        ASSERT_TRUE(run.finish());
        const bool applied = QString(close) == "library-filter-apply";
        EXPECT_EQ(model.state().mapFilter, applied ? "" : "roof") << close;
        // nullopt means any number of cannons. It is not the same as 0, which is a filter of its
        // own for formations without cannons.
        EXPECT_EQ(model.state().cannonFilter, applied ? std::nullopt : std::optional<int>(2)) << close;
        EXPECT_EQ(model.state().tagFilter, "a");
    }
}

TEST_F(FilterControlsTest, OnlyOneFilterDialogAtATimeAndEmptySectionsShowNoBadges) {
    model.chooseSection(LibrarySection::Presets);
    model.update([](LibraryBrowserState& s) { s.query = "nothing matches"; });
    Running first(showFilters(&window, language, model));
    // The first dialog is still open, so this call ends by itself and opens nothing, while the
    // first run stays pending until its dialog is cancelled.
    Running second(showFilters(&window, language, model));
    EXPECT_TRUE(second.finish());
    ASSERT_TRUE(filterDialogShown());
    EXPECT_EQ(window.findChildren<ArchiveFilterDialog*>().size(), 1);
    // With no matching rows a badge is absent, not zero, and the "all" chip is the only one left
    // in the map section.
    EXPECT_EQ(chip("library-map-all")->badge(), std::nullopt);
    EXPECT_EQ(chip("library-cannon-all")->badge(), std::nullopt);
    EXPECT_EQ(find<QWidget>("library-map-filter")->findChildren<LibraryChip*>().size(), 1);
    EXPECT_EQ(find<QLabel>("library-filter-count")->text(), "匹配 0 个阵型");
    click("library-filter-cancel");
    ASSERT_TRUE(first.finish());
    EXPECT_FALSE(model.state().filtersOpen);
}

TEST_F(FilterControlsTest, FilterRowAndTagButtonFollowTheFilters) {
    // The window is already shown, so widgets added to it now stay hidden until their own show().
    auto* row = new LibraryFilterRow(language, model, &window);
    auto* tags = new LibraryTagButton(language, model, &window, &window);
    row->resize(400, LibraryFilterRow::kHeight);
    row->show();
    tags->show();
    auto* clear = find<QPushButton>("library-clear-filters");
    EXPECT_EQ(row->summaryText(), "场地 · 炮数");
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(tags->text(), "标签 · 2");  // "a" and "B"; the blank tag is not counted

    model.openTag(QString("B"));
    EXPECT_EQ(row->summaryText(), "标签：B");
    EXPECT_FALSE(clear->isVisible());  // a tag filter alone
    EXPECT_EQ(tags->text(), "标签 · B");
    EXPECT_EQ(tags->toolTip(), "");

    // A long tag is cut at its end: the button keeps to the narrow row and shows the tag's start.
    const QString longTag = QString("很长的标签").repeated(12);
    // Five characters repeated twelve times give 60. The text is cut with an ellipsis and the
    // tooltip holds the whole tag; a tag that fits has an empty tooltip.
    model.openTag(longTag);
    EXPECT_TRUE(tags->text().startsWith("标签 · 很长的标签")) << tags->text().toStdString();
    EXPECT_TRUE(tags->text().endsWith(QChar(0x2026))) << tags->text().toStdString();
    EXPECT_LT(tags->sizeHint().width(), 300);
    EXPECT_EQ(tags->toolTip(), longTag);
    // Returning to a short tag must also empty the tooltip, or it would still show the long one.
    model.openTag(QString("B"));
    EXPECT_EQ(tags->toolTip(), "");

    // Zero counts as a real filter here: the summary names it, in the order tag, map, cannons, and
    // the clear button appears.
    model.applyFilters("roof", 0);
    EXPECT_EQ(row->summaryText(), "标签：B · 白天屋顶 · 无炮");
    EXPECT_TRUE(clear->isVisible());
    testing::renderForReview(row, "filter-row");
    // This button drops the tag as well, unlike reset and confirm in the filter dialog, which
    // leave the tag alone.
    click("library-clear-filters");
    EXPECT_FALSE(model.state().tagFilter);
    EXPECT_EQ(model.state().mapFilter, "");
    EXPECT_FALSE(clear->isVisible());

    // The tag button goes with the archives section: it hides for presets and returns with the
    // archives.
    model.chooseSection(LibrarySection::Presets);
    EXPECT_FALSE(tags->isVisible());
    model.chooseSection(LibrarySection::Archives);
    EXPECT_TRUE(tags->isVisible());
}

TEST_F(FilterControlsTest, TagPickerListsTagsByCharacterCodesAndOpensTheChoice) {
    // Both settings would narrow the list to two archives, yet the "all" row below counts 4, so
    // the picker's counts ignore the current search and tag.
    model.update([](LibraryBrowserState& s) {
        s.tagFilter = "a";
        s.query = "roof";
    });
    {
        Running run(showTagPicker(&window, language, model));
        auto* picker = window.findChild<LibraryTagPicker*>();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->geometry(), window.rect());
        QStringList names;
        for (auto* r : picker->findChildren<TagPickerRow*>()) names.push_back(r->objectName());
        // "B" (code 66) sorts before "a" (code 97), and the blank tag of archive 2 gets no row.
        EXPECT_EQ(names, (QStringList{"library-tag-all", "library-tag:B", "library-tag:a"}));
        EXPECT_EQ(find<TagPickerRow>("library-tag-all")->count(), 4);
        EXPECT_FALSE(find<TagPickerRow>("library-tag-all")->isHighlighted());
        EXPECT_TRUE(find<TagPickerRow>("library-tag:a")->isHighlighted());
        EXPECT_EQ(find<TagPickerRow>("library-tag:a")->count(), 2);
        testing::renderForReview(picker, "tag-picker");
        // Picking a tag also empties the search, since "roof" would otherwise go on narrowing the
        // tag's archives.
        click("library-tag:B");
        ASSERT_TRUE(run.finish());
    }
    EXPECT_EQ(model.state().tagFilter, "B");
    EXPECT_TRUE(model.state().query.isEmpty());

    // Back changes nothing; "全部存档" clears the tag, the search and the other filters.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    {
        Running run(showTagPicker(&window, language, model));
        click("library-tag-picker-back");
        ASSERT_TRUE(run.finish());
    }
    EXPECT_EQ(model.state().tagFilter, "B");
    // Gives the "all" row something to undo: a map, a cannon count and the presets section, on top
    // of tag "B".
    model.applyFilters("roof", 2);
    model.chooseSection(LibrarySection::Presets);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    {
        Running run(showTagPicker(&window, language, model));
        click("library-tag-all");
        ASSERT_TRUE(run.finish());
    }
    EXPECT_FALSE(model.state().tagFilter);
    EXPECT_EQ(model.state().section, LibrarySection::Archives);
    EXPECT_EQ(model.state().mapFilter, "");
    EXPECT_FALSE(model.state().cannonFilter);
    EXPECT_FALSE(model.state().tagPickerOpen);
}

TEST_F(FilterControlsTest, TagPickerWithoutTagsExplainsHowToAddThem) {
    // Replaces the fixture's archives. The only tag is a blank, which counts as none, so the hint
    // appears.
    LibraryBrowserInputs inputs;
    inputs.archives = {archive({.id = "1", .name = "untagged", .tags = {" "}})};
    model.setInputs(inputs);
    Running run(showTagPicker(&window, language, model));
    ASSERT_NE(find<QLabel>("library-tag-empty"), nullptr);
    EXPECT_EQ(find<QLabel>("library-tag-empty")->text(), "在存档详情中设置标签即可分类。");
    // The "all" row remains even without tags.
    EXPECT_EQ(window.findChild<LibraryTagPicker*>()->findChildren<TagPickerRow*>().size(), 1);
    testing::renderForReview(window.findChild<LibraryTagPicker*>(), "tag-picker-empty");
    // Escape closes the picker as the back button does and must also reset tagPickerOpen.
    escape(window.findChild<LibraryTagPicker*>());
    ASSERT_TRUE(run.finish());
    EXPECT_FALSE(model.state().tagPickerOpen);
}

}  // namespace
}  // namespace nuv
