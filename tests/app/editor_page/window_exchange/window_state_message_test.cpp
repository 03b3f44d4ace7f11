/*
 * Checks WindowStateMessage, the map that carries an editor window's state, by encoding one filled
 * sample and decoding it again. The round trip uses the sample as it is; the two table tests
 * change or remove one key at a time, so a failing row points to that key. One table lists values
 * that are replaced or defaulted, the other those that make decode throw. The Reader argument
 * matters as well, since a key that one reader insists on may be ignored by the other.
 */
#include "app/editor_page/window_exchange/window_state_message.h"

#include "domain/errors.h"
#include "domain/json.h"

#include <gtest/gtest.h>

#include <functional>

namespace nuv {
namespace {

using Reader = WindowStateMessage::Reader;

WindowStateMessage sample() {
    WindowStateMessage m;
    m.documentToken = QStringLiteral("s1:2");
    m.document = Formation(
        FormationArgs{.mapId = QStringLiteral("pool"),
                      .pieces = QList<Piece>{Piece(PieceArgs{
                          .id = QStringLiteral("p1"), .type = QStringLiteral("pea"), .row = 1, .col = 3})}});
    // Derived from the document, so it has to be set after it.
    m.baseFingerprint = writeJsonText(m.document.toJson());
    m.activeDraftId = QStringLiteral("s1");
    m.name = QStringLiteral("阵型甲");
    m.exportFormat = FormationFormat::Project;
    m.seedChooserOpen = true;
    m.tool = QStringLiteral("放置");
    m.category = QStringLiteral("僵尸");
    m.selectedType = QStringLiteral("cob");
    m.selectedId = QStringLiteral("p1");
    // Inserted out of sorted order on purpose of the check below: a container that sorted its
    // cells would put [0,1] first.
    m.cells.insert(BoardCell{2, 5});
    m.cells.insert(BoardCell{0, 1});
    m.batchRows.insert(2);
    m.batchColumns.insert(5);
    m.effects.insert(QStringLiteral("冰冻"));
    m.flip = true;
    m.frameRow = 2;
    m.growMode = 0;
    m.autoPotMode = QStringLiteral("off");
    m.shovelFilter = QStringLiteral("智能");
    m.windowStyle = 3;
    m.pendingMapId = QStringLiteral("roof");
    m.musicLevel = 1;
    m.soundLevel = 0;
    // The mirror lists run in parallel, one entry per mirror. Here each has exactly one, so a list
    // of two scales is already too long.
    m.mirrors = {Formation()};
    m.mirrorScales = {0.5};
    m.mirrorBackgrounds = {false};
    m.mirrorPokerWidths = {true};
    m.mirrorPositions = {QPointF(10.5, 20)};
    return m;
}

// The sample's map with `key` set to `value`, or left out for none.
ChannelValue sampleWith(const char* key, const std::optional<ChannelValue>& value) {
    // A null ChannelValue and no value are different changes: the first keeps the key and stores
    // null under it, the second erases the key.
    ChannelValue map = sample().encode();
    if (value)
        map[key] = *value;
    else
        map.erase(key);
    return map;
}

// Through the channel's text form and back, as the host relays it.
WindowStateMessage relayed(const ChannelValue& map, Reader reader) {
    // Writing and parsing the text shows whether numbers such as 0.5 and 10.5 and the non-Latin
    // strings survive the trip, which passing the map directly would not.
    return WindowStateMessage::decode(readJson(writeJsonText(map), QStringLiteral("bad")), reader);
}

TEST(WindowStateMessageTest, AMapIsReadAsItWasWritten) {
    const WindowStateMessage sent = sample();
    const ChannelValue map = sent.encode();
    // Ties the encoder to the constant: a key added to or dropped from the map without changing
    // kWindowStateKeyCount fails here.
    ASSERT_EQ(static_cast<int>(map.size()), kWindowStateKeyCount);
    // The document travels as JSON text within a string value.
    EXPECT_EQ(map["documentJson"], toUtf8(writeJsonText(sent.document.toJson())));
    EXPECT_EQ(map["cells"], ChannelValue::parse("[[2,5],[0,1]]")) << "in insertion order";
    EXPECT_EQ(map["exportFormat"], "project");
    const WindowStateMessage read = relayed(map, Reader::Toolbox);
    EXPECT_EQ(read.document, sent.document);
    EXPECT_EQ(read.name, sent.name);
    EXPECT_EQ(read.mirrorPositions, sent.mirrorPositions);
    // Comparing the whole map covers the members that have no check of their own above.
    EXPECT_EQ(read.encode(), map);
}

TEST(WindowStateMessageTest, OldAndMissingValuesAreReadAsTheirSuccessors) {
    struct Case {
        const char* key;
        std::optional<ChannelValue> value;  // none: the key is left out
        std::function<bool(const WindowStateMessage&)> holds;
    };
    // Several rows start from a sample value that differs from the expected result, so the decoder
    // must have supplied it: exportFormat is Project in the sample but an unknown name gives
    // Toolkit, and seedChooserOpen is true but "yes" gives false. The 0 for batchSelectorsVisible
    // is not converted to false; it is no bool, so the default true applies. "land" stays as it
    // is, in contrast to "sky", which becomes "roof".
    const std::vector<Case> cases = {
        {"tool", ChannelValue("批选"), [](const auto& m) { return m.tool == QStringLiteral("选择"); }},
        {"shovelFilter", ChannelValue("最上层"),
         [](const auto& m) { return m.shovelFilter == QStringLiteral("智能"); }},
        {"autoPotMode", ChannelValue("sky"),
         [](const auto& m) { return m.autoPotMode == QStringLiteral("roof"); }},
        {"autoPotMode", ChannelValue("land"),
         [](const auto& m) { return m.autoPotMode == QStringLiteral("land"); }},
        {"exportFormat", ChannelValue("nothing"),
         [](const auto& m) { return m.exportFormat == FormationFormat::Toolkit; }},
        {"autoLily", std::nullopt, [](const auto& m) { return m.autoLily; }},
        {"batchRows", std::nullopt, [](const auto& m) { return m.batchRows.isEmpty(); }},
        {"batchShovelFilter", std::nullopt,
         [](const auto& m) { return m.batchShovelFilter == QStringLiteral("普通植物"); }},
        {"seedChooserOpen", ChannelValue("yes"), [](const auto& m) { return !m.seedChooserOpen; }},
        {"batchSelectorsVisible", ChannelValue(0), [](const auto& m) { return m.batchSelectorsVisible; }},
        {"keepPlantsOnMapChange", ChannelValue(false),
         [](const auto& m) { return !m.keepPlantsOnMapChange; }},
        {"frameRow", ChannelValue(4.0), [](const auto& m) { return m.frameRow == 4; }},
        {"activeDraftId", ChannelValue(7), [](const auto& m) { return !m.activeDraftId; }},
        // Without documentJson the document is read from "document".
        {"documentJson", ChannelValue(),
         [](const auto& m) { return m.document.mapId() == QStringLiteral("pool"); }},
    };
    for (const Case& c : cases) {
        const ChannelValue map = sampleWith(c.key, c.value);
        EXPECT_TRUE(c.holds(WindowStateMessage::decode(map, Reader::Toolbox))) << c.key;
    }
}

TEST(WindowStateMessageTest, MalformedMapsAreRefused) {
    struct Case {
        const char* key;
        std::optional<ChannelValue> value;  // none: the key is left out
    };
    // These keys have no fallback, unlike those in the table above: flip refuses the same "yes"
    // that seedChooserOpen turns into false. A cell needs two numbers within integer range, so [1]
    // and [1, 1e12] both fail, and a position needs exactly two as well. Broken text in
    // documentJson is refused even though null there makes the decoder turn to "document".
    const Case cases[] = {
        {"tool", ChannelValue(3)},
        {"category", std::nullopt},
        {"cells", ChannelValue::parse("[[1]]")},
        {"cells", ChannelValue::parse("[[1, 1e12]]")},
        {"effects", ChannelValue::parse("[1]")},
        {"flip", ChannelValue("yes")},
        {"frameCol", ChannelValue("0")},
        {"musicLevel", std::nullopt},
        {"documentJson", ChannelValue("{")},
        {"documentJson", ChannelValue("[]")},
        {"mirrors", ChannelValue::parse("[1]")},
        {"mirrorScales", ChannelValue::parse("[1.0, 2.0]")},  // longer than the mirrors
        {"mirrorPositions", ChannelValue::parse("[[1, 2, 3]]")},
        {"name", std::nullopt},
        {"readOnly", ChannelValue("no")},
    };
    for (const Case& c : cases) {
        const ChannelValue map = sampleWith(c.key, c.value);
        EXPECT_THROW(WindowStateMessage::decode(map, Reader::Toolbox), NuvError) << c.key;
    }
    // The more lenient reader still insists on a map.
    EXPECT_THROW(WindowStateMessage::decode(ChannelValue::array(), Reader::Main), NuvError);
    // The main page keeps its own session's name and read-only flag and does not read them.
    ChannelValue edit = sample().encode();
    // Both changes are ones that the toolbox reader refuses in the table above. Made together and
    // accepted, they show that neither key is looked at.
    edit.erase("name");
    edit["readOnly"] = "no";
    EXPECT_NO_THROW(WindowStateMessage::decode(edit, Reader::Main));
}

}  // namespace
}  // namespace nuv
