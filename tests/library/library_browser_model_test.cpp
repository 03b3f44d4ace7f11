/*
 * Checks the model behind the library browser: rows made from archives and presets, then searched,
 * filtered, sorted and counted, and the filter dialog's choice object, which works from a snapshot
 * of that model. State goes in through update and the setters; results come out through
 * filtered(), tagCounts() and the changed signal. Small inputs are in force when setInputs
 * returns, whereas large ones are summarised on a pool while the old rows stay. Tests with large
 * inputs therefore turn the event loop until inputsPending, and where needed rowsPending, is false
 * before they read results.
 */
#include "library/library_browser_model.h"
#include "domain/errors.h"
#include "library/library_filter_choice.h"
#include "library_test_support.h"
#include "platform/app_language.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace nuv {
namespace {

using testing::archive;
using testing::ArchiveFields;
using testing::idsOf;
using testing::preset;

TEST(LibraryEntryTest, DerivedValuesOfArchiveAndPresetRows) {
    // The row id is a kind prefix joined to the record's own id, "a1" giving "archive:a1", so an
    // archive and a preset with equal ids stay apart as selection keys.
    const LibraryEntry plain =
        LibraryEntry::archive(archive({.id = "a1", .name = "Plain", .mapId = "day", .updatedMs = 0}));
    EXPECT_EQ(plain.id(), "archive:a1");
    EXPECT_EQ(plain.updated(), QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime));  // no valid time
    EXPECT_EQ(plain.mapId(), "day");
    EXPECT_EQ(plain.sceneName(), "白天草地");
    EXPECT_EQ(plain.cannonCount(), 0);
    EXPECT_EQ(LibraryBrowserModel::cannonLabel(plain.cannonCount()), "无炮");

    // No map is named here, so the "pool" read from the document below is what the archive helper
    // fills in.
    const LibraryEntry cobs = LibraryEntry::archive(archive({.id = "a2", .name = "Cobs", .cobs = 3}));
    EXPECT_EQ(cobs.cannonCount(), 3);
    EXPECT_EQ(cobs.document()["map"], "pool");
    EXPECT_EQ(LibraryBrowserModel::cannonLabel(3), "3炮");

    // A map outside the catalogue still makes a row: it is listed as "Unknown" and keeps its
    // cannon count, and a preset gets the default time.
    const LibraryEntry unknown = LibraryEntry::preset(preset("original-4", "Odd", "nowhere", 2));
    EXPECT_EQ(unknown.id(), "preset:original-4");
    EXPECT_EQ(unknown.updated(), LibraryEntry::defaultTime());
    EXPECT_EQ(unknown.sceneName(), "Unknown");
    EXPECT_EQ(unknown.cannonCount(), 2);
    EXPECT_TRUE(unknown.note().isEmpty());
    EXPECT_TRUE(unknown.tags().isEmpty());

    // A preset whose code is bad fails where its formation is asked for, not when it is listed.
    const LibraryEntry bad =
        LibraryEntry::preset(std::make_shared<testing::FakePreset>("original-5", "Bad", "day", 1, true));
    EXPECT_EQ(bad.mapId(), "day");
    EXPECT_THROW(bad.formation(), FormatError);
}

TEST(LibraryBrowserModelScaleTest, ALargeLibraryFiltersAndSortsLikeASmallOne) {
    // Enough rows that the summaries are worked out on several threads.
    LibraryBrowserInputs inputs;
    // cobs = i % 3 puts 3000 rows under each of the counts 0, 1 and 2, and a higher i is a newer
    // row.
    for (int i = 0; i < 9000; ++i) {
        inputs.archives.push_back(archive({.id = QString("a%1").arg(i),
                                           .name = QString("n%1").arg(i),
                                           .cobs = i % 3,
                                           .updatedMs = 1000 + i}));
    }
    LibraryBrowserModel model(std::move(inputs));
    // An empty map means no scene filter, so the cannon count alone decides here. The rows are
    // read straight after the change, without a wait, although the list is large.
    model.applyFilters(QString(), 1);
    const QList<LibraryEntry> rows = model.filtered();
    // One cannon means i % 3 == 1. The highest such i below 9000 is 8998 (3 * 2999 + 1) and the
    // lowest is 1, which gives the first and last row.
    ASSERT_EQ(rows.size(), 3000);
    EXPECT_EQ(rows.first().id(), "archive:a8998");  // the newest with one cannon
    EXPECT_EQ(rows.last().id(), "archive:a1");
    // The search ignores case and is added to the cannon filter: of n8990 to n8999, those with
    // remainder 1 are 8992, 8995 and 8998.
    model.setQuery("N899");
    // "n899" itself has two cannons.
    EXPECT_EQ(idsOf(model.filtered()), (QStringList{"archive:a8998", "archive:a8995", "archive:a8992"}));
}

TEST(LibraryBrowserModelScaleTest, ALargeReloadKeepsOrDropsTheShownArchiveAsASmallOneDoes) {
    // Summarised on the pool: whether the shown archive is still listed is found there too, for
    // the selection in force when the reload began; one chosen meanwhile is looked up afresh.
    const auto library = [](int from, int count) {
        // The ids run from a<from> to a<from + count - 1>, so two libraries with different starts
        // overlap in part.
        LibraryBrowserInputs inputs;
        for (int i = from; i < from + count; ++i)
            inputs.archives.push_back(archive({.id = QString("a%1").arg(i), .updatedMs = 1000 + i}));
        return inputs;
    };
    LibraryBrowserModel model(library(0, 9000));
    // `meanwhile` runs after setInputs but before the event loop turns, so it changes the
    // selection while the reload is still pending. The result is whether the reload ended within
    // 30 seconds.
    const auto reload = [&](LibraryBrowserInputs inputs, const std::function<void()>& meanwhile = {}) {
        model.setInputs(std::move(inputs));
        if (meanwhile) meanwhile();
        return QTest::qWaitFor([&] { return !model.inputsPending(); }, 30'000);
    };
    model.update([](LibraryBrowserState& s) { s.selectedKey = "archive:a4500"; });
    // This library holds a1 to a9000, so a4500 is still listed; the next one starts at a5000 and
    // no longer has it.
    ASSERT_TRUE(reload(library(1, 9000)));
    EXPECT_EQ(model.state().selectedKey, "archive:a4500");
    ASSERT_TRUE(reload(library(5000, 9000)));
    EXPECT_FALSE(model.state().selectedKey);

    // Another archive chosen while the rows were made is looked up afresh: kept where listed.
    model.update([](LibraryBrowserState& s) { s.selectedKey = "archive:a9000"; });
    // The two answers differ on purpose: a9000, selected when the reload starts, is not among a0
    // to a8999, but a4600 is. Applying the answer found for a9000 would wrongly drop a4600.
    ASSERT_TRUE(reload(library(0, 9000), [&] { model.update([](LibraryBrowserState& s) { s.selectedKey = "archive:a4600"; }); }));
    EXPECT_EQ(model.state().selectedKey, "archive:a4600");
    // The opposite outcome: a9000 to a17999 does not contain a4600, so being chosen during the
    // reload does not keep it selected.
    ASSERT_TRUE(reload(library(9000, 9000), [&] { model.update([](LibraryBrowserState& s) { s.selectedKey = "archive:a4600"; }); }));
    EXPECT_FALSE(model.state().selectedKey);
}

class LibraryBrowserModelTest : public ::testing::Test {
  protected:
    // The tags "Boss", " Boss" and "boss" differ by one space or by case, so an exact tag filter
    // tells the three archives apart while a search does not. "roof" is the name of b and also the
    // map of both b and c. Changing a word here changes the expected ids of several tests.
    LibraryBrowserInputs sample() {
        LibraryBrowserInputs inputs;
        inputs.archives = {
            archive({.id = "a",
                     .name = "Alpha",
                     .note = "has the abcdef word",
                     .tags = {"Boss"},
                     .mapId = "day"}),
            archive({.id = "b",
                     .name = "roof",
                     .note = "second line",
                     .tags = {" Boss", "x"},
                     .mapId = "roof",
                     .cobs = 2}),
            archive({.id = "c", .name = "Gamma", .tags = {"boss"}, .mapId = "roof"}),
        };
        inputs.presets = {preset("original-0", "Roof preset", "roof", 2),
                          preset("original-1", "Pool preset")};
        return inputs;
    }
    QTemporaryDir dir;
    // Built from dir's path, so dir must stay declared above it.
    AppLanguage language{dir.path(), nullptr};
};

TEST_F(LibraryBrowserModelTest, SearchAndTagFilter) {
    LibraryBrowserModel model(sample());
    struct Case {
        const char* query;
        std::optional<QString> tag;
        LibrarySection section;
        QStringList expected;
    };
    // The query is trimmed and matched without regard to case, and it may reach across fields:
    // "word boss" takes the end of a's note and its first tag. A tag filter is compared exactly
    // instead and combines with the search: "gamma" finds c, whose tag is "boss", so with the
    // filter "Boss" nothing is left.
    const std::vector<Case> cases = {
        {"", std::nullopt, LibrarySection::Archives, {"archive:a", "archive:b", "archive:c"}},
        {" ABC\t", std::nullopt, LibrarySection::Archives, {"archive:a"}},       // note, inside a word
        {"roof second", std::nullopt, LibrarySection::Archives, {"archive:b"}},  // across name and note
        {"word boss", std::nullopt, LibrarySection::Archives, {"archive:a"}},    // note then tag
        {"BOSS", std::nullopt, LibrarySection::Archives, {"archive:a", "archive:b", "archive:c"}},
        {"", QString("Boss"), LibrarySection::Archives, {"archive:a"}},  // exact: not " Boss", not "boss"
        {"", QString("boss"), LibrarySection::Archives, {"archive:c"}},
        {"gamma", QString("Boss"), LibrarySection::Archives, {}},
        {"", QString("Boss"), LibrarySection::Presets, {}},  // presets have no tags
        {"ROOF", std::nullopt, LibrarySection::Presets, {"preset:original-0"}},
    };
    for (const Case& c : cases) {
        // The three fields that the table varies are written together, so a case takes over
        // nothing from the one before it.
        model.update([&](LibraryBrowserState& s) {
            s.query = c.query;
            s.tagFilter = c.tag;
            s.section = c.section;
        });
        EXPECT_EQ(idsOf(model.filtered()), c.expected)
            << c.query << " / " << c.tag.value_or("-").toStdString();
    }
}

TEST_F(LibraryBrowserModelTest, SceneAndCannonFiltersAndSummary) {
    LibraryBrowserModel model(sample());
    // Both b and c stand on the roof; the cannon count separates them.
    model.applyFilters("roof", 2);
    EXPECT_EQ(idsOf(model.filtered()), QStringList{"archive:b"});
    // 0 is a filter value of its own, "no cannons", and differs from having no cannon filter,
    // which would list b as well.
    model.applyFilters("roof", 0);
    EXPECT_EQ(idsOf(model.filtered()), QStringList{"archive:c"});
    model.update([](LibraryBrowserState& s) { s.tagFilter = "boss"; });
    // The parts come in the order tag, scene, cannons. The text is made from the language passed
    // in, so the same state reads differently after the switch below, with no change to the model.
    EXPECT_EQ(model.filterSummary(language), "标签：boss · 白天屋顶 · 无炮");
    testing::switchLanguage(language, "en");
    EXPECT_EQ(model.filterSummary(language), "Tag: boss · Day roof · No Cob Cannons");
    // The empty map takes the scene out of the summary and leaves no gap or extra separator.
    model.applyFilters("", 3);
    EXPECT_EQ(model.filterSummary(language), "Tag: boss · 3 Cob Cannons");

    model.update([](LibraryBrowserState& s) { s.query = "gam"; });
    // Clears tag, scene and cannon count but leaves the typed query and the section. "gam"
    // therefore still narrows the list to Gamma afterwards.
    model.clearFilters();
    EXPECT_EQ(model.filterSummary(language), "");
    EXPECT_EQ(model.state().query, "gam");
    EXPECT_EQ(model.state().section, LibrarySection::Archives);
    EXPECT_EQ(idsOf(model.filtered()), QStringList{"archive:c"});
}

TEST_F(LibraryBrowserModelTest, SortOrders) {
    LibraryBrowserInputs inputs;
    // n2 and n10 share a time, which forces the tie rule: "n10" comes before "n2" because "1"
    // sorts before "2". The two archives named "Zed" do the same for sorting by name, where upper
    // stands before same2 in this list.
    inputs.archives = {
        archive({.id = "n2", .name = "x2", .updatedMs = 1'700'000'003'000}),
        archive({.id = "n10", .name = "x10", .updatedMs = 1'700'000'003'000}),
        archive({.id = "lower", .name = "apple", .updatedMs = 1'700'000'001'000}),
        archive({.id = "upper", .name = "Zed", .updatedMs = 1'700'000'002'000}),
        archive({.id = "same2", .name = "Zed", .updatedMs = 0}),
    };
    inputs.presets = {preset("original-10", "P10"), preset("original-2", "P2"), preset("炮位-x", "Px"),
                      preset("original-2", "P2 again")};
    LibraryBrowserModel model(inputs);
    // Newest first; equal times by identifier (character codes); no time counts as the year 2000.
    EXPECT_EQ(idsOf(model.filtered()),
              (QStringList{"archive:n10", "archive:n2", "archive:upper", "archive:lower", "archive:same2"}));
    model.setSortKey(LibrarySortKey::Name);
    // Character codes: capitals first, "x10" before "x2"; equal names keep the input order.
    EXPECT_EQ(idsOf(model.filtered()),
              (QStringList{"archive:upper", "archive:same2", "archive:lower", "archive:n10", "archive:n2"}));
    model.chooseSection(LibrarySection::Presets);
    // For presets this key orders by presetOrdinal rather than by a time.
    model.setSortKey(LibrarySortKey::RecentlyModified);
    // The number after the last "-": 0 for "x", 2 before 10, equal numbers keep the input order.
    EXPECT_EQ(idsOf(model.filtered()),
              (QStringList{"preset:炮位-x", "preset:original-2", "preset:original-2", "preset:original-10"}));
    // Two presets share an id here, so only the name shows that the sort kept them in input order.
    EXPECT_EQ(model.filtered()[1].name(), "P2");
    // A number too large to hold, or one with a sign, counts as 0 like text that is no number, so
    // such an id sorts to the front instead of failing.
    EXPECT_EQ(LibraryBrowserModel::presetOrdinal("a-99999999999999999999999"), 0);
    EXPECT_EQ(LibraryBrowserModel::presetOrdinal("a-+5"), 0);
}

TEST_F(LibraryBrowserModelTest, TagCountsSkipBlankTagsAndCountAnArchiveOnce) {
    LibraryBrowserInputs inputs;
    // Archive 1 lists "b" twice but adds one to its count. The empty tag, the two spaces and the
    // ideographic space U+3000 are skipped as blank. Tags that do count are not trimmed, so " b"
    // is listed apart from "b".
    inputs.archives = {
        archive({.id = "1", .name = "1", .tags = {"b", "", "  ", "b", "a"}}),
        archive({.id = "2", .name = "2", .tags = {"a", " b"}}),
        archive({.id = "3", .name = "3", .tags = {"\u3000"}}),
    };
    LibraryBrowserModel model(inputs);
    model.update([](LibraryBrowserState& s) { s.tagFilter = "zzz"; });  // filters do not matter
    EXPECT_EQ(model.tagCounts(), (QList<TagCount>{{"b", 1}, {"a", 2}, {" b", 1}}));

    // A large library is counted in parts: the same counts, tags in the order first met, also for
    // tags first met in a later part.
    LibraryBrowserInputs large;
    const int count = 9000;
    for (int i = 0; i < count; ++i) {
        // i % 3 gives t0, t1 and t2 3000 archives each. Row 8500 has remainder 1, so it already
        // carries t1; the added "t0" raises that count to 3001, and "late" first appears there,
        // far from the start, yet must come last.
        QStringList tags{QStringLiteral("t%1").arg(i % 3)};
        if (i == 8500) tags << "late" << "t0";
        large.archives.push_back(archive({.id = QString::number(i), .name = "n", .tags = tags}));
    }
    EXPECT_EQ(LibraryBrowserModel(large).tagCounts(),
              (QList<TagCount>{{"t0", 3001}, {"t1", 3000}, {"t2", 3000}, {"late", 1}}));
}

TEST_F(LibraryBrowserModelTest, LifecycleOfSectionAndShownEntry) {
    LibraryBrowserInputs presetsOnly;
    presetsOnly.presets = {preset("original-0", "P")};
    LibraryBrowserModel model(presetsOnly);
    // Settles the starting section: with no archives to show, it opens the presets.
    model.firstShown();
    EXPECT_EQ(model.state().section, LibrarySection::Presets);
    model.update([](LibraryBrowserState& s) {
        s.selectedKey = "preset:original-0";
        s.narrowDetail = true;
    });

    // The first archives switch to "我的存档" and drop the shown entry.
    LibraryBrowserInputs withArchive = presetsOnly;
    withArchive.archives = {archive({.id = "a", .name = "A"})};
    // The presets are still in the new inputs, so the selected preset is dropped because of the
    // change of section, not because its row has gone.
    model.setInputs(withArchive);
    EXPECT_EQ(model.state().section, LibrarySection::Archives);
    EXPECT_FALSE(model.state().selectedKey);
    EXPECT_FALSE(model.state().narrowDetail);

    // Later reloads keep the section; a shown archive that was deleted is dropped, another stays.
    model.chooseSection(LibrarySection::Presets);
    // The selected key may belong to a section other than the one shown, so an archive can stay
    // selected while the presets are open.
    model.update([](LibraryBrowserState& s) { s.selectedKey = "archive:a"; });
    // The same archives again are not a first arrival, so this must not switch the section as the
    // earlier call did.
    model.setInputs(withArchive);
    EXPECT_EQ(model.state().section, LibrarySection::Presets);
    EXPECT_EQ(model.state().selectedKey, "archive:a");
    // Now the archive has left the inputs, and its key has to go with it even though the presets
    // section is open.
    model.setInputs(presetsOnly);
    EXPECT_FALSE(model.state().selectedKey);
}

TEST_F(LibraryBrowserModelTest, SectionAndOpenTagRebuildOnce) {
    LibraryBrowserModel model(sample());
    QSignalSpy rebuilds(&model, &LibraryBrowserModel::changed);
    // Each field gets a value other than its default, so the checks below can tell what a change
    // of section or an opened tag resets from what it leaves.
    model.update([](LibraryBrowserState& s) {
        s.tagFilter = "Boss";
        s.query = "a";
        s.mapFilter = "roof";
        s.cannonFilter = 1;
        s.sortKey = LibrarySortKey::Name;
        s.selectedKey = "archive:a";
        s.selecting = true;
        s.selectedIds = {"a"};
    });
    // Only the tag filter among the fields checked here is dropped, as presets have no tags;
    // query, scene and selected key stay.
    model.chooseSection(LibrarySection::Presets);
    EXPECT_FALSE(model.state().tagFilter);
    EXPECT_EQ(model.state().query, "a");
    EXPECT_EQ(model.state().mapFilter, "roof");
    EXPECT_EQ(model.state().selectedKey, "archive:a");

    // The update and the change of section have already been counted, so the spy is emptied first.
    // openTag changes several fields at once and must still announce them with a single signal.
    rebuilds.clear();
    model.openTag(QString("x"));
    EXPECT_EQ(rebuilds.count(), 1);
    const LibraryBrowserState& s = model.state();
    EXPECT_EQ(s.section, LibrarySection::Archives);
    EXPECT_EQ(s.tagFilter, "x");
    EXPECT_TRUE(s.query.isEmpty());
    EXPECT_TRUE(s.mapFilter.isEmpty());
    EXPECT_FALSE(s.cannonFilter);
    EXPECT_FALSE(s.selectedKey);
    EXPECT_EQ(s.sortKey, LibrarySortKey::Name);
    EXPECT_TRUE(s.selecting);  // batch selection stays
    // "x" is a tag of b alone, and the old query "a" and map "roof" no longer take part.
    EXPECT_EQ(idsOf(model.filtered()), QStringList{"archive:b"});
}

// The filter dialog's choices and counts, without the dialog.
class LibraryFilterChoiceTest : public LibraryBrowserModelTest {
  protected:
    // Folds a chip into "key:count", so one comparison covers which chips are offered, their order
    // and their numbers.
    static QStringList keys(const QList<LibraryFilterChoice::Chip>& chips) {
        QStringList list;
        for (const auto& chip : chips) list.push_back(chip.key + ":" + QString::number(chip.count));
        return list;
    }
    // Archive 5 lies on a map outside the catalogue: it counts in totals and cannon values but
    // gets no scene of its own.
    LibraryBrowserInputs spread() {
        LibraryBrowserInputs inputs;
        inputs.archives = {
            archive({.id = "1", .name = "roof two", .mapId = "roof", .cobs = 2}),
            archive({.id = "2", .name = "roof none", .mapId = "roof"}),
            archive({.id = "3", .name = "pool two", .mapId = "pool", .cobs = 2}),
            archive({.id = "4", .name = "day four", .mapId = "day", .cobs = 4}),
            archive({.id = "5", .name = "lost", .mapId = "nowhere", .cobs = 7}),
        };
        return inputs;
    }
};

TEST_F(LibraryFilterChoiceTest, TheSearchNarrowsCountsButNotCannonValues) {
    LibraryBrowserModel model(spread());
    model.setQuery("roof");
    LibraryFilterChoice choice = LibraryFilterChoice::snapshot(model);
    EXPECT_EQ(choice.offeredScenes(), QStringList{"roof"});
    EXPECT_EQ(choice.cannonValues(), (QList<int>{0, 2, 4, 7}));  // search ignored; unknown scene too
    // Archives 1 and 2 match "roof". Counts follow the search, and a value without a match gets no
    // chip, so 4 and 7 are among the values above but not among the chips below.
    EXPECT_EQ(keys(choice.sceneChips()), (QStringList{"library-map-all:2", "library-map-roof:2"}));
    EXPECT_EQ(keys(choice.cannonChips()),
              (QStringList{"library-cannon-all:2", "library-cannon-0:1", "library-cannon-2:1"}));
    EXPECT_EQ(choice.matchCount(), 2);
    EXPECT_EQ(choice.sceneChips()[0].label, "全部");
    EXPECT_EQ(choice.sceneChips()[1].label, "白天屋顶");
    EXPECT_EQ(choice.cannonChips()[1].label, "无炮");
}

TEST_F(LibraryFilterChoiceTest, OneChoiceHidesChipsTheOtherCannotMeet) {
    LibraryBrowserModel model(spread());
    LibraryFilterChoice choice = LibraryFilterChoice::snapshot(model);
    // Catalogue order ("pool" before "day" before "roof"); the unknown scene is never offered.
    EXPECT_EQ(choice.offeredScenes(), (QStringList{"pool", "day", "roof"}));
    choice.chooseCannons(2);
    // Two cannons leaves archive 1 on the roof and archive 3 at the pool. The day map has none, so
    // its chip goes.
    EXPECT_EQ(keys(choice.sceneChips()),
              (QStringList{"library-map-all:2", "library-map-pool:1", "library-map-roof:1"}));
    // No scene is chosen yet, so the cannon chips are all, 0, 2, 4 and 7, and index 2 is the chip
    // for two cannons.
    EXPECT_TRUE(choice.cannonChips()[0].selected == false && choice.cannonChips()[2].selected);
    choice.chooseScene("day");
    // Each row of chips is counted under the other row's choice, not its own. The day map has one
    // archive, with four cannons, so the chosen 2 has no chip although it is still in force.
    // matchCount applies both choices and finds nothing.
    EXPECT_EQ(keys(choice.cannonChips()), (QStringList{"library-cannon-all:1", "library-cannon-4:1"}));
    EXPECT_EQ(choice.matchCount(), 0);  // day with 2 cannons
    choice.reset();
    // The total of five includes the archive with the unknown map.
    EXPECT_EQ(choice.matchCount(), 5);
    EXPECT_TRUE(choice.sceneChips()[0].selected && choice.cannonChips()[0].selected);
    // The 0 chip only when some candidate has no cannons.
    choice.chooseScene("pool");
    EXPECT_EQ(keys(choice.cannonChips()), (QStringList{"library-cannon-all:1", "library-cannon-2:1"}));
}

TEST_F(LibraryFilterChoiceTest, AnEmptySectionOffersOnlyTheTwoAllChips) {
    LibraryBrowserModel model(spread());
    model.chooseSection(LibrarySection::Presets);
    model.applyFilters("", 5);  // the current filter is among the values, but no row has it
    const LibraryFilterChoice choice = LibraryFilterChoice::snapshot(model);
    // 0 is listed even without rows, and 5 because it is the filter in force. A chip needs a
    // matching row, though, so neither value gets one.
    EXPECT_EQ(choice.cannonValues(), (QList<int>{0, 5}));
    EXPECT_EQ(keys(choice.sceneChips()), QStringList{"library-map-all:0"});
    EXPECT_EQ(keys(choice.cannonChips()), QStringList{"library-cannon-all:0"});
    EXPECT_EQ(choice.matchCount(), 0);
}

TEST_F(LibraryFilterChoiceTest, ALargeLibraryIsCountedElsewhereAndFollowsAChoiceMadeMeanwhile) {
    LibraryBrowserModel model(spread());
    const QStringList maps{"day", "roof", "pool"};
    // Past the size from which setInputs has the summary made on the pool. The map repeats every 3
    // rows and the cannon count every 4, so each pairing of the two comes back every 12 rows.
    const int count = int(LibraryBrowserModel::kSummariseElsewhere) + 7;
    LibraryBrowserInputs large;
    for (int i = 0; i < count; ++i)
        large.archives.push_back(archive({.id = QString::number(i),
                                          .name = QStringLiteral("n%1").arg(i),
                                          .tags = {i % 2 ? "odd" : "even"},
                                          .mapId = maps[i % 3],
                                          .cobs = i % 4}));
    // The rows of a scene and a cannon count among those that pass `keep`.
    const auto expected = [&](const QString& map, int cobs, auto keep) {
        // Counts by plain arithmetic on the index, so the expected numbers owe nothing to the
        // model being checked.
        int rows = 0;
        for (int i = 0; i < count; ++i) rows += (maps[i % 3] == map && i % 4 == cobs && keep(i)) ? 1 : 0;
        return rows;
    };
    model.setInputs(std::move(large));
    // Without this check the test could pass on the direct path and say nothing about inputs
    // summarised elsewhere.
    ASSERT_TRUE(model.inputsPending());
    model.applyFilters("roof", 2);  // chosen from the old rows while the new ones are summarised
    // Both flags are awaited: the filter set above also has to be applied to the new rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.inputsPending() && !model.rowsPending(); }, 30'000));
    const int roofTwo = expected("roof", 2, [](int) { return true; });
    const QList<LibraryEntry> rows = model.filtered();
    EXPECT_EQ(rows.size(), roofTwo);
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(),
                            [](const LibraryEntry& e) { return e.mapId() == "roof" && e.cannonCount() == 2; }));

    // The dialog counts every scene and cannon count, not only the rows shown.
    LibraryFilterChoice choice = LibraryFilterChoice::snapshot(model);
    EXPECT_EQ(choice.offeredScenes(), (QStringList{"pool", "day", "roof"}));
    // The 7 from the old five archives is gone, so the values come from the new inputs.
    EXPECT_EQ(choice.cannonValues(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(choice.matchCount(), roofTwo);
    choice.reset();
    EXPECT_EQ(choice.matchCount(), count);
    choice.chooseScene("day");
    EXPECT_EQ(keys(choice.cannonChips()).last(),
              QStringLiteral("library-cannon-3:%1").arg(expected("day", 3, [](int) { return true; })));

    // A search counted on the pool with its rows.
    model.setQuery("odd");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.rowsPending(); }, 30'000));
    const auto odd = [](int i) { return i % 2 == 1; };
    choice = LibraryFilterChoice::snapshot(model);
    // Two cannons means i % 4 == 2, which is an even i, so with "odd" searched this count is 0.
    EXPECT_EQ(choice.matchCount(), expected("roof", 2, odd));
    choice.chooseCannons(1);
    // One cannon means i % 4 == 1, so these rows are all odd and the search removes none. Each row
    // is on one of the three maps, which makes the "all" chip the sum of the other three.
    const int pool = expected("pool", 1, odd), day = expected("day", 1, odd), roof = expected("roof", 1, odd);
    EXPECT_EQ(keys(choice.sceneChips()), (QStringList{QStringLiteral("library-map-all:%1").arg(pool + day + roof),
                                                      QStringLiteral("library-map-pool:%1").arg(pool),
                                                      QStringLiteral("library-map-day:%1").arg(day),
                                                      QStringLiteral("library-map-roof:%1").arg(roof)}));
}

TEST(LibraryBrowserLargeInputsTest, AreSummarisedElsewhereAndTheNewestInputsWin) {
    LibraryBrowserInputs first;
    first.archives = {archive({.id = "old", .name = "Old"})};
    LibraryBrowserModel model(std::move(first));
    const auto large = [](int count, const QString& tag) {
        LibraryBrowserInputs inputs;
        // Names count down while times go up: the last row is the newest and is called "N1". The
        // newest row and the first by name are therefore the same one, reached by two different
        // sort keys.
        for (int i = 0; i < count; ++i)
            inputs.archives.push_back(archive({.id = QString::number(i),
                                               .name = QStringLiteral("N%1").arg(count - i),
                                               .tags = {tag},
                                               .updatedMs = 1'700'000'000'000 + i}));
        return inputs;
    };
    const int count = int(LibraryBrowserModel::kSummariseElsewhere);
    QSignalSpy changed(&model, &LibraryBrowserModel::changed);
    // The second call arrives before the event loop has turned, so it replaces inputs whose
    // summary is still pending.
    model.setInputs(large(count, "first"));
    model.setInputs(large(count + 1, "second"));
    // Until the summary is made the model shows what it had.
    EXPECT_TRUE(model.inputsPending());
    EXPECT_EQ(idsOf(model.filtered()), QStringList{"archive:old"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.inputsPending(); }, 30'000));
    // One more turn of the event loop lets a late second signal arrive before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1) << "the superseded inputs are never shown";
    EXPECT_EQ(model.inputs().archives.size(), count + 1);
    EXPECT_EQ(model.tagCounts(), (QList<TagCount>{{"second", count + 1}}));
    EXPECT_EQ(model.filtered().first().id(), QStringLiteral("archive:%1").arg(count));  // newest first
    model.setSortKey(LibrarySortKey::Name);
    EXPECT_EQ(model.filtered().first().name(), "N1");
    EXPECT_EQ(model.filtered().last().name(), "N999");  // character codes, not numbers
}

// A list that shares all but a few of its records with the one before (a row replaced, one gone)
// keeps the row objects of the shared records and makes only the others; what it shows is what
// a fresh model of the same list shows. Both sizes: summarised here and on the pool.
TEST(LibraryBrowserLargeInputsTest, ARecordAlreadyListedKeepsItsRow) {
    for (const int count : {40, int(LibraryBrowserModel::kSummariseElsewhere) + 10}) {
        SCOPED_TRACE(count);
        QList<ArchiveRecord> records;
        for (int i = 0; i < count; ++i)
            records.push_back(archive({.id = QString::number(i),
                                       .name = QStringLiteral("N%1").arg(i),
                                       .tags = {i % 2 ? QStringLiteral("odd") : QStringLiteral("even")},
                                       .updatedMs = 1'700'000'000'000 - i}));
        LibraryBrowserModel model;
        LibraryBrowserInputs inputs;
        inputs.archives = records;
        // For the 40 rows this is finished on return and the wait below ends at once; the large
        // count goes through the pool.
        model.setInputs(std::move(inputs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.inputsPending(); }, 30'000));
        const QList<LibraryEntry> before = model.entries();

        // Row 5 renamed and moved to the top as the newest change; row 6 deleted.
        QList<ArchiveRecord> changed = records;
        // The higher index goes first; removing 5 first would move row 6 to index 5.
        changed.removeAt(6);
        changed.removeAt(5);
        changed.prepend(
            archive({.id = "5", .name = "A-renamed", .tags = {"even"}, .updatedMs = 1'800'000'000'000}));
        inputs = {};
        inputs.archives = changed;
        model.setInputs(std::move(inputs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.inputsPending(); }, 30'000));
        // Row 5 was tagged "odd" and is now "even", so it passes this filter only if its tags were
        // read again from the replaced record.
        model.update([](LibraryBrowserState& s) {
            s.sortKey = LibrarySortKey::Name;
            s.tagFilter = QStringLiteral("even");
        });
        const QList<LibraryEntry> after = model.entries();
        ASSERT_EQ(after.size(), count - 1);
        EXPECT_FALSE(after[0].sameRow(before[5]));
        for (qsizetype i = 1; i < after.size(); ++i) {
            // The new order is 5 (renamed), 0, 1, 2, 3, 4, 7, 8 and so on. Positions 1 to 5 hold
            // the old rows 0 to 4, hence i - 1; from position 6 on two rows have left and one was
            // put in front, so position 6 holds old row 7, hence i + 1.
            const qsizetype was = i <= 5 ? i - 1 : i + 1;
            EXPECT_TRUE(after[i].sameRow(before[was])) << i;
        }

        inputs = {};
        inputs.archives = changed;
        LibraryBrowserModel fresh(std::move(inputs));
        // With the same state copied over, the two models differ only in whether their rows were
        // reused or newly made.
        fresh.update([&](LibraryBrowserState& s) { s = model.state(); });
        EXPECT_EQ(idsOf(model.filtered()), idsOf(fresh.filtered()));
        EXPECT_EQ(model.filtered().first().name(), "A-renamed");
        EXPECT_EQ(model.tagCounts(), fresh.tagCounts());
        EXPECT_EQ(model.filterGroups(), fresh.filterGroups());
    }
}

}  // namespace
}  // namespace nuv
