/*
 * Decodes the presets of the built-in catalog and checks their names, scenes, size, planting rules
 * and their way through the web designer code. Whole formations carry their own scene, so the map
 * id handed to decode has no effect on them, while cob and gloom layouts go onto the map they are
 * given and fail if they do not fit it. The two kinds are therefore checked with different maps.
 * The last test feeds small hand-written JSON to the catalog to pin down when bad data is
 * reported.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "domain/errors.h"
#include "domain/planting_support.h"
#include "domain/preset_catalog.h"
#include "domain/website_codec.h"

namespace nuv {
namespace {

QString t(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The scene prefixes of whole formations and the map each stands for.
const std::pair<const char*, const char*> kScenes[] = {{"PE", "pool"},  {"FE", "fog"},  {"DE", "day"},
                                                       {"NE", "night"}, {"RE", "roof"}, {"ME", "moonRoof"}};

// An empty result means that f ran without a NuvError, which is how callers tell acceptance from
// refusal. Other exceptions are not caught here and fail the running test.
QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const NuvError& e) {
        return e.message();
    }
    return QString();
}

// Rows count from 0, so row 5 exists only on six-row maps.
bool usesSixthRow(const Formation& f) {
    return std::any_of(f.objects().begin(), f.objects().end(), [](const Piece& p) { return p.row() == 5; });
}

// GoogleTest builds a new fixture for each test, so each one starts with a catalog whose lists
// have not been asked for yet.
class BuiltInPresets : public ::testing::Test {
  protected:
    OriginalCatalog catalog;
};

TEST_F(BuiltInPresets, ListsAreIndexedAndNamed) {
    const QList<OriginalPreset>& formations = catalog.formations();
    ASSERT_GE(formations.size(), 24);
    ASSERT_GE(catalog.cobLayouts().size(), 12);
    ASSERT_GE(catalog.gloomLayouts().size(), 6);
    EXPECT_TRUE(formations.first().name.startsWith(u"[0] "));

    // The anchored pattern must cover the whole name. For "[3] PE-x" it captures 3, compared with
    // the list position, and PE, counted per scene.
    const QRegularExpression formationName(
        QRegularExpression::anchoredPattern(QStringLiteral("\\[(\\d+)\\] (PE|FE|DE|NE|RE|ME)-\\S.*")));
    std::map<QString, int> perScene;
    for (qsizetype i = 0; i < formations.size(); ++i) {
        const OriginalPreset& preset = formations[i];
        SCOPED_TRACE(preset.name.toStdString());
        EXPECT_EQ(preset.index, i);
        EXPECT_FALSE(preset.layoutOnly);
        const auto match = formationName.match(preset.name);
        ASSERT_TRUE(match.hasMatch());
        EXPECT_EQ(match.captured(1).toInt(), i);
        ++perScene[match.captured(2)];
    }
    // operator[] puts in 0 for a prefix that did not occur, so a scene without formations fails
    // the count instead of being passed over.
    for (const auto& [prefix, map] : kScenes) EXPECT_GE(perScene[t(prefix)], 3) << prefix;

    const QRegularExpression layoutName(
        QRegularExpression::anchoredPattern(QStringLiteral("(泳池|屋顶|草地)-\\S+")));
    for (const QList<OriginalPreset>* list : {&catalog.cobLayouts(), &catalog.gloomLayouts()}) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            EXPECT_EQ((*list)[i].index, i);
            EXPECT_TRUE((*list)[i].layoutOnly);
            EXPECT_TRUE(layoutName.match((*list)[i].name).hasMatch()) << (*list)[i].name.toStdString();
        }
    }
    // The lists are made once.
    EXPECT_EQ(&catalog.formations(), &formations);
}

TEST_F(BuiltInPresets, WholeFormationsDecodeOnTheirSceneWhateverTheMap) {
    for (const OriginalPreset& preset : catalog.formations()) {
        SCOPED_TRACE(preset.name.toStdString());
        // Asking for day shows that the scene comes from the preset: a formation named PE-x still
        // lands on pool.
        const Formation f = preset.decode(QStringLiteral("day"));
        // section(' ', 1) drops the bracketed index, so "[0] PE-x" becomes "PE-x" and left(2)
        // gives PE.
        const QString prefix = preset.name.section(u' ', 1).left(2);
        const auto scene = std::find_if(std::begin(kScenes), std::end(kScenes),
                                        [&](const auto& s) { return prefix == QLatin1String(s.first); });
        ASSERT_NE(scene, std::end(kScenes));
        EXPECT_EQ(f.mapId(), QLatin1String(scene->second));
        EXPECT_FALSE(f.objects().isEmpty());
        EXPECT_EQ(preset.decode(QStringLiteral("no-such-map")).mapId(), f.mapId());
    }
}

TEST_F(BuiltInPresets, LayoutsFitSixRowMapsAndOnlyPoolLayoutsNeedTheSixthRow) {
    int sixthRowCobLayouts = 0;
    for (const QList<OriginalPreset>* list : {&catalog.cobLayouts(), &catalog.gloomLayouts()}) {
        for (const OriginalPreset& preset : *list) {
            SCOPED_TRACE(preset.name.toStdString());
            bool sixthRow = false;
            // Six-row maps come first because every layout must fit them. They settle whether the
            // layout reaches the sixth row, and that decides what the five-row maps below must
            // answer.
            for (const BoardMap& map : BoardMap::all()) {
                if (map.rows != 6) continue;
                const Formation f = preset.decode(map.id);
                EXPECT_EQ(f.mapId(), map.id);
                sixthRow = usesSixthRow(f);
            }
            EXPECT_EQ(sixthRow, preset.name.startsWith(u"泳池-"));
            if (sixthRow && list == &catalog.cobLayouts()) ++sixthRowCobLayouts;
            for (const BoardMap& map : BoardMap::all()) {
                if (map.rows != 5) continue;
                const QString message = messageOf([&] { preset.decode(map.id); });
                if (sixthRow) {
                    EXPECT_TRUE(message.startsWith(u"第 ") && message.endsWith(u" 条：坐标或占格越界"))
                        << map.id.toStdString() << ": " << message.toStdString();
                } else {
                    EXPECT_TRUE(message.isEmpty()) << map.id.toStdString() << ": " << message.toStdString();
                }
            }
        }
    }
    // Without this count the test would still pass if no cob layout reached the sixth row.
    EXPECT_GE(sixthRowCobLayouts, 4);
}

TEST_F(BuiltInPresets, LayoutsHoldWhatTheirGroupPromises) {
    struct Group {
        const QList<OriginalPreset>* list;
        QStringList allowed;
        const char* main;
    };
    const Group groups[] = {
        {&catalog.cobLayouts(), {t("cob"), t("lily"), t("pot")}, "cob"},
        {&catalog.gloomLayouts(), {t("gloom"), t("lily"), t("pot"), t("pumpkin")}, "gloom"},
    };
    for (const Group& group : groups) {
        for (const OriginalPreset& preset : *group.list) {
            SCOPED_TRACE(preset.name.toStdString());
            // Pool has six rows, so every layout of both groups can be decoded on it.
            const Formation f = preset.decode(QStringLiteral("pool"));
            int main = 0;
            for (const Piece& piece : f.objects()) {
                EXPECT_TRUE(group.allowed.contains(piece.type())) << piece.type().toStdString();
                main += piece.type() == QLatin1String(group.main) ? 1 : 0;
            }
            EXPECT_GT(main, 0);
        }
    }
}

// Every preset is plantable as it stands: no piece displaces another under the planting rules, and
// no plant lacks the lily pad or flower pot its scene needs.
TEST_F(BuiltInPresets, PresetsObeyThePlantingRules) {
    auto check = [](const Formation& f, const QString& name) {
        SCOPED_TRACE(name.toStdString() + " on " + f.mapId().toStdString());
        for (const Piece& piece : f.objects()) {
            // Each piece gets a new copy of the full list, so what one check removes or adds
            // cannot affect the next.
            QList<Piece> pieces = f.objects();
            // The piece is itself in the list, so the size stays the same only if it displaces
            // neither another piece nor itself.
            PlantingSupport::removeConflicts(pieces, piece);
            EXPECT_EQ(pieces.size(), f.objects().size())
                << piece.type().toStdString() << " displaces something";
            PlantingSupport::addMissing(pieces, piece, f.map(), true, f.map().isRoof ? t("roof") : t("off"));
            EXPECT_EQ(pieces.size(), f.objects().size()) << piece.type().toStdString() << " lacks a base";
        }
    };
    for (const OriginalPreset& preset : catalog.formations()) check(preset.decode(QString()), preset.name);
    for (const QList<OriginalPreset>* list : {&catalog.cobLayouts(), &catalog.gloomLayouts()}) {
        for (const OriginalPreset& preset : *list) {
            // The ground word in the name picks the map whose needs the layout must meet: 泳池 goes
            // on pool, 屋顶 on roof, the remaining ones on day.
            const QString mapId = preset.name.startsWith(u"泳池-")   ? t("pool")
                                  : preset.name.startsWith(u"屋顶-") ? t("roof")
                                                                     : t("day");
            check(preset.decode(mapId), preset.name);
        }
    }
}

// Writing a preset as a web designer code and reading it back keeps everything the model interprets;
// the code that writing gives is a fixed point. (Writing adds the seventh field "1" to six-field
// entries, so the kept fields themselves may grow.)
TEST_F(BuiltInPresets, EveryPresetSurvivesTheWebDesignerCode) {
    // Drops what may differ between two equal formations: ids, which are new at each decode, and
    // the raw website fields, which writing may lengthen.
    auto modelOf = [](const Formation& f) {
        Json json = f.toJson();
        for (Json& object : json["objects"]) {
            object.erase("id");
            object.erase("websiteFields");
        }
        return writeJson(json);
    };
    auto check = [&](const Formation& f) {
        // ASSERT leaves only this lambda, so a failing preset does not keep the following ones
        // from being checked.
        ASSERT_TRUE(WebsiteCodec::exportIssues(f).isEmpty());
        const QString code = WebsiteCodec::encode(f);
        const Formation back = WebsiteCodec::decode(code);
        EXPECT_EQ(modelOf(back), modelOf(f));
        EXPECT_EQ(WebsiteCodec::encode(back), code);
    };
    for (const OriginalPreset& preset : catalog.formations()) {
        SCOPED_TRACE(preset.name.toStdString());
        const Formation f = preset.decode(QString());
        check(f);
        EXPECT_EQ(modelOf(preset.decode(QString())), modelOf(f));  // only identifiers differ
    }
    for (const OriginalPreset& preset : catalog.cobLayouts() + catalog.gloomLayouts()) {
        SCOPED_TRACE(preset.name.toStdString());
        // Fog has six rows, so the pool layouts fit as well.
        check(preset.decode(QStringLiteral("fog")));
    }
}

// Relies on the first cob layout staying clear of the sixth row, because it is also decoded on the
// five-row day map.
TEST_F(BuiltInPresets, FirstLayoutGoesOntoTheGivenMap) {
    const OriginalPreset& first = catalog.cobLayouts().first();
    const Formation day = first.decode(QStringLiteral("day"));
    const Formation pool = first.decode(QStringLiteral("pool"));
    EXPECT_EQ(day.mapId(), u"day");
    EXPECT_EQ(pool.mapId(), u"pool");
    ASSERT_EQ(day.objects().size(), pool.objects().size());
    for (qsizetype i = 0; i < day.objects().size(); ++i) {
        EXPECT_EQ(day.objects()[i].type(), pool.objects()[i].type());
        EXPECT_EQ(day.objects()[i].row(), pool.objects()[i].row());
        EXPECT_EQ(day.objects()[i].col(), pool.objects()[i].col());
    }
}

TEST_F(BuiltInPresets, LayoutOnAnUnknownMapFails) {
    EXPECT_EQ(messageOf([&] { catalog.cobLayouts().first().decode(QStringLiteral("moon")); }),
              t("原站地图编号应在0–25之间"));
}

TEST_F(BuiltInPresets, DecodeUsesTheGivenIdentifiers) {
    // The counter is shared so that copies of the random function go on counting together rather
    // than each starting at 0.
    auto counter = std::make_shared<std::uint32_t>(0);
    const IdSource ids{.nowMicros = [] { return std::int64_t{35}; },
                       .random = [counter] { return (*counter)++; }};
    const Formation f = catalog.cobLayouts().first().decode(QStringLiteral("day6"), ids);
    ASSERT_GE(f.objects().size(), 2);
    // 35 is the digit z in base 36, and the counter gives 0 and then 1, which makes z-0 and z-1.
    EXPECT_EQ(f.objects()[0].id(), u"z-0");
    EXPECT_EQ(f.objects()[1].id(), u"z-1");
}

TEST(OriginalCatalog, MalformedDataFailsOnFirstUseOfTheList) {
    // The formations entry is well formed, while cobLayouts is a number and the gloom value is not
    // a string. Construction still succeeds, and each list reports its own fault when asked for,
    // so the good one stays usable.
    const OriginalCatalog catalog(QByteArray(R"({"formations":[{"name":"a","value":"2,0 1 1 0 0 0"}],)"
                                             R"("cobLayouts":5,"gloomLayouts":[{"name":"x","value":7}]})"));
    ASSERT_EQ(catalog.formations().size(), 1);
    EXPECT_EQ(catalog.formations().first().decode(QString()).mapId(), u"day");
    EXPECT_THROW(catalog.cobLayouts(), TypeError);
    EXPECT_THROW(catalog.gloomLayouts(), TypeError);
    EXPECT_THROW(catalog.cobLayouts(), TypeError);  // and again: nothing partial was kept

    const OriginalCatalog missing(QByteArray(R"({"formations":[1]})"));
    EXPECT_THROW(missing.formations(), TypeError);
    EXPECT_THROW(missing.cobLayouts(), TypeError);

    // Unparsable text is a FormatError rather than a TypeError, and it too appears only when the
    // data is used.
    const OriginalCatalog broken(QByteArray("{"));
    EXPECT_THROW(broken.data(), FormatError);
    EXPECT_THROW(broken.formations(), FormatError);
}

}  // namespace
}  // namespace nuv
