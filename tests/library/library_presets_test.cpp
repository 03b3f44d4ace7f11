/*
 * Checks the built-in presets against a preview index that gives each preset's map, cannon count
 * and thumbnail key without decoding it. Tests load the index through loadFailure, which turns a
 * failed load into its message, and then compare the getters with the decoded formation. Two kinds
 * of asset folder are used: the real build assets, and an IndexFolder whose index bytes the test
 * writes itself. Layout presets and the bounded cache of decoded formations are covered as well.
 */
#include "library/library_presets.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "domain/errors.h"
#include "editor/await.h"
#include "library/thumbnail_store.h"

namespace nuv {
namespace {

using nuv::testing::await;

// Counts from the decoded pieces, so it can confirm a cannon count that came from the index.
int cobsIn(const Formation& formation) {
    return static_cast<int>(
        std::count_if(formation.objects().begin(), formation.objects().end(),
                      [](const Piece& piece) { return piece.type() == QLatin1String("cob"); }));
}

// A folder holding only the preview index (or nothing).
struct IndexFolder {
    QTemporaryDir root;
    // The asset name may contain folders, so the parent path is created before the file is opened.
    // Opening with WriteOnly truncates, so a second call replaces the earlier index.
    void write(const QByteArray& bytes) const {
        const QString path = root.filePath(QString::fromLatin1(kPresetPreviewsAsset));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    AssetBundle bundle() const { return AssetBundle(root.path()); }
};

// The failure message of the load, or "(none)".
QString loadFailure(LibraryPresets& presets) {
    // Only a NuvError becomes a message; an exception of another type leaves this function and
    // fails the test.
    try {
        await(presets.ensurePreviewIndex());
    } catch (const NuvError& error) {
        return error.message();
    }
    return QStringLiteral("(none)");
}

TEST(LibraryPresetsTest, TheGeneratedIndexMatchesEveryDecodedPreset) {
    LibraryPresets presets{AssetBundle(AssetBundle::buildRoot())};
    ASSERT_EQ(loadFailure(presets), "(none)");
    const LibraryPresetList& all = presets.all();
    ASSERT_EQ(all.size(), presets.catalog().formations().size());
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(presets.previewMetadata().size(), all.size()) << "one entry per preset, nothing else";
    QSet<QString> maps;
    for (int i = 0; i < all.size(); ++i) {
        const LibraryPreset& preset = *all[i];
        SCOPED_TRACE(preset.name().toStdString());
        // Ids are positional: the preset at position 0 is "original-0". An index entry is
        // therefore tied to the order of the catalogue, not to the preset's name.
        EXPECT_EQ(preset.id(), QStringLiteral("original-%1").arg(i));
        ASSERT_TRUE(presets.previewMetadata().contains(preset.id()));
        const Json& entry = presets.previewMetadata()[preset.id()];
        ASSERT_TRUE(entry.contains("map") && entry.contains("cannons") && entry.contains("key"));
        // Decodes the formation once, then holds the indexed answers against it. An index that was
        // not regenerated after a preset changed would show up here.
        const Formation document = preset.document();
        EXPECT_EQ(preset.mapId(), document.mapId());
        EXPECT_EQ(preset.cannonCount(), cobsIn(document));
        EXPECT_EQ(preset.thumbnailKey(), ThumbnailStore::key(document));
        maps.insert(preset.mapId());
    }
    EXPECT_GT(maps.size(), 1) << "the presets are drawn on their own maps, not all on the fallback";
    EXPECT_EQ(presets.all().constFirst(), all.constFirst()) << "the list is built once";
}

TEST(LibraryPresetsTest, AMissingOrDamagedIndexFailsTheLoadForGood) {
    struct Case {
        const char* name;
        std::optional<QByteArray> content;
        int entries;  // -1: the load fails
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, -1},
        {"not json", QByteArray("{"), -1},
        {"no presets", QByteArray(R"({"other":{}})"), -1},
        {"presets not an object", QByteArray(R"({"presets":[]})"), -1},
        {"an entry not an object", QByteArray(R"({"presets":{"original-0":3}})"), -1},
        {"two entries, unknown members kept", QByteArray(R"({"presets":{"original-0":{"w":1},"x":{}}})"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexFolder folder;
        if (c.content) folder.write(*c.content);
        LibraryPresets presets(folder.bundle());
        const QString failure = loadFailure(presets);
        // Both sides must agree: a load without an error needs an entry count of 0 or more. The -1
        // marker is raised to 0 on the next check, since a failed load leaves no metadata.
        EXPECT_EQ(failure == "(none)", c.entries >= 0) << failure.toStdString();
        EXPECT_EQ(presets.previewMetadata().size(), std::max(c.entries, 0));
        if (c.entries < 0) {
            // Puts a valid index in place after the failure. The same LibraryPresets object must
            // still report the first message, so a new attempt needs a new object.
            folder.write(R"({"presets":{"original-0":{}}})");
            EXPECT_EQ(loadFailure(presets), failure) << "a failed load stays failed";
            EXPECT_TRUE(presets.previewMetadata().isEmpty());
        } else {
            EXPECT_EQ(writeJson(presets.previewMetadata()["original-0"]), R"({"w":1})");
        }
    }
}

TEST(LibraryPresetsTest, GettersFallBackToTheDecodedFormation) {
    IndexFolder folder;
    // Entry 0 is empty, entry 1 is complete, and entries 2 and 3 each hold one member of the wrong
    // type. Preset 4 is left out on purpose.
    folder.write(R"({"presets":{"original-0":{},"original-1":{"map":"night","cannons":7,"key":"abc"},)"
                 R"("original-2":{"map":5},"original-3":{"cannons":"7"}}})");
    LibraryPresets partial(folder.bundle());
    // The load accepts the wrongly typed members, because it only requires each entry to be an
    // object. Their types matter when a getter reads them.
    ASSERT_EQ(loadFailure(partial), "(none)");
    const LibraryPresetList& list = partial.all();

    // No members: decoded on demand, no precomputed key.
    const Formation first = list[0]->document();
    EXPECT_EQ(list[0]->mapId(), first.mapId());
    EXPECT_EQ(list[0]->cannonCount(), cobsIn(first));
    EXPECT_EQ(list[0]->thumbnailKey(), std::nullopt);
    // Members win over the formation.
    EXPECT_EQ(list[1]->mapId(), "night");
    EXPECT_EQ(list[1]->cannonCount(), 7);
    EXPECT_EQ(list[1]->thumbnailKey(), "abc");
    // A member of the wrong type fails when it is read.
    EXPECT_THROW(list[2]->mapId(), TypeError);
    EXPECT_THROW(list[3]->cannonCount(), TypeError);
    // Without an entry at all.
    EXPECT_EQ(list[4]->mapId(), list[4]->document().mapId());
    EXPECT_EQ(list[4]->thumbnailKey(), std::nullopt);
}

TEST(LibraryPresetsTest, LayoutPresetsTakeTheirSceneFromTheirName) {
    LibraryPresets presets{AssetBundle(AssetBundle::buildRoot())};
    struct Case {
        const char* name;
        const char* map;  // nullptr: refused
    };
    // The part before the hyphen selects the scene, so "泳池-八炮" gives "pool". The last two rows are
    // refused for different reasons: one has a scene that no layout uses, the other a usable scene
    // but nothing after it.
    for (const Case& c : std::vector<Case>{{"泳池-八炮", "pool"},
                                           {"草地-四炮", "day"},
                                           {"屋顶-六炮", "roof"},
                                           {"夜晚-四炮", nullptr},
                                           {"屋顶", nullptr}}) {
        SCOPED_TRACE(c.name);
        const OriginalPreset preset{
            .name = QString::fromUtf8(c.name), .value = QString(), .index = 3, .layoutOnly = true};
        if (c.map) {
            EXPECT_EQ(LibraryPreset::layoutMapId(preset), c.map);
            const auto layout = LibraryPreset::layout(presets, preset, QStringLiteral("炮位"));
            // The id joins the group name and the preset's index: "炮位" and 3 give "炮位-3".
            EXPECT_EQ(layout->id(), "炮位-3");
            EXPECT_EQ(layout->mapId(), c.map);
        } else {
            try {
                LibraryPreset::layoutMapId(preset);
                // Reached only when layoutMapId did not throw.
                ADD_FAILURE() << "accepted";
            } catch (const FormatError& error) {
                EXPECT_EQ(error.message(), QStringLiteral("Unknown layout scene: ") + preset.name);
            }
        }
    }
    // Every layout of the catalogue has a scene, and decodes onto it.
    int layouts = 0;
    // The pairs hold pointers, so the catalogue's lists are walked in place.
    for (const auto& [group, list] : {std::pair{"炮位", &presets.catalog().cobLayouts()},
                                      std::pair{"无炮", &presets.catalog().gloomLayouts()}}) {
        for (const OriginalPreset& preset : *list) {
            SCOPED_TRACE(preset.name.toStdString());
            const auto layout = LibraryPreset::layout(presets, preset, QString::fromUtf8(group));
            EXPECT_EQ(layout->document().mapId(), *layout->layoutMap());
            ++layouts;
        }
    }
    EXPECT_EQ(layouts, presets.catalog().cobLayouts().size() + presets.catalog().gloomLayouts().size());
    // Without this check, an empty catalogue would pass, as the loop would run zero times and both
    // totals would be 0.
    EXPECT_GT(layouts, 0);
}

TEST(LibraryPresetsTest, TheDocumentCacheKeepsTheTwentyFourLatest) {
    LibraryPresets presets{AssetBundle(AssetBundle::buildRoot())};
    const LibraryPresetList& all = presets.all();
    // A fresh decode gives the pieces new ids, so equal ids mean the formation came from the cache.
    auto cached = [](const LibraryPreset& preset, const Formation& before) {
        // This check is itself a read: it moves a cached formation to the most recent place, and
        // decodes and stores a missing one. The order of the checks below therefore matters.
        return preset.document() == before;
    };

    std::vector<Formation> first;
    // Presets 0 to 23 fill the cache exactly, with preset 0 the oldest until it is read again.
    for (int i = 0; i < 24; ++i) first.push_back(all[i]->document());
    EXPECT_EQ(presets.cachedDocumentCount(), 24);
    EXPECT_TRUE(cached(*all[0], first[0])) << "reading preset 0 again makes it the most recent";
    all[24]->document();  // the 25th evicts the one read longest ago: preset 1
    EXPECT_EQ(presets.cachedDocumentCount(), 24);
    EXPECT_TRUE(cached(*all[0], first[0]));
    // Preset 0 was refreshed, which left preset 1 the oldest when preset 24 came in. It must be
    // checked after preset 0, because reading it decodes it again and pushes out another entry.
    EXPECT_FALSE(cached(*all[1], first[1]));

    // Another object for the same entry is another key.
    const LibraryPreset twin(presets, all[0]->preset());
    EXPECT_NE(twin.document(), all[0]->document());

    presets.clearDocumentCache();
    EXPECT_EQ(presets.cachedDocumentCount(), 0);
    EXPECT_FALSE(cached(*all[0], first[0]));
}

}  // namespace
}  // namespace nuv
