/*
 * Follows a command from encodeMainAction through MainActionMessage to decodeMainAction. Encoding
 * splits a command into a name and an optional payload, the message adds a document token, and
 * decoding picks the command type by name before it reads the payload. The tests cover the full
 * trip, lenient reading of single fields, and refusals. An unknown name yields an empty optional,
 * while a known name with a payload that cannot be used throws.
 */
#include "app/editor_page/window_exchange/window_actions.h"

#include "domain/errors.h"
#include "domain/json.h"
#include "exchange_test_support.h"

#include <gtest/gtest.h>

namespace nuv {
namespace {

using testing::wallnutAt;

// Every command survives its own encoder and decoder unchanged.
TEST(WindowActionsTest, EveryCommandDecodesAsItWasEncoded) {
    // Optional members appear both set and empty, and flags both true and false, so a value that
    // turns into its default on the way is noticed. The preset with index 0 checks that zero is
    // not mistaken for a missing number.
    const std::vector<MainAction> actions = {
        SaveArchiveAction{false},
        SaveArchiveAction{true},
        TransferAction{QStringLiteral("saveAs")},
        NavigateAction{wallnutAt(2, 4), QStringLiteral("载入阵型"), QStringLiteral("/tmp/a.txt"),
                       QStringLiteral("toolkit"), std::nullopt, QStringLiteral("{}")},
        ChangeMapAction{QStringLiteral("roof"), false, QStringLiteral("{}")},
        UsePresetAction{QStringLiteral("阵型"), 7, true},
        UsePresetAction{QStringLiteral("炮位"), 0, std::nullopt},
        LeaveAction{},
        SeedChooserAction{SeedChooserAction::Step::Open},
        SeedChooserAction{SeedChooserAction::Step::Close},
        SeedChooserAction{SeedChooserAction::Step::Toggle},
        HistoryStepAction{false},
        HistoryStepAction{true},
        ClearFormationAction{},
        FormatForOutputAction{FormationFormat::Website},
        FormatForOutputAction{std::nullopt},
    };
    for (const MainAction& action : actions) {
        const EncodedAction sent = encodeMainAction(action);
        SCOPED_TRACE(sent.name.toStdString());
        // Through the message and the channel's text form, as the host relays it.
        const MainActionMessage message{sent.name, QStringLiteral("s1:0"), sent.payload};
        const MainActionMessage received =
            MainActionMessage::decode(readJson(writeJsonText(message.encode()), QStringLiteral("bad")));
        EXPECT_EQ(received.action, sent.name);
        EXPECT_EQ(received.documentToken, QStringLiteral("s1:0"));
        // The payload is handed over as a pointer, with null standing for a command sent without
        // one. It points into received, which outlives the call.
        const std::optional<MainAction> decoded =
            decodeMainAction(received.action, received.payload ? &*received.payload : nullptr);
        // These two are assertions because the lines after them dereference decoded; a failure
        // ends the test instead of reading an empty optional.
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->index(), action.index());
        // The matching index settles the command type, and the payload encoded a second time
        // compares the members.
        EXPECT_EQ(encodeMainAction(*decoded).payload, sent.payload);
    }
    // The names the main page goes by.
    EXPECT_EQ(encodeMainAction(TransferAction{QStringLiteral("png")}).name, QStringLiteral("transfer:png"));
    // The step is part of the name, after the colon, just as "png" is for a transfer.
    EXPECT_EQ(encodeMainAction(SeedChooserAction{SeedChooserAction::Step::Toggle}).name,
              QStringLiteral("seedChooser:toggle"));
    EXPECT_EQ(encodeMainAction(LeaveAction{}).name, QStringLiteral("library"));
}

TEST(WindowActionsTest, PayloadsAreReadAsTheToolboxMeantThem) {
    // Any name after the transfer prefix is taken; an unknown name or seed chooser step is no command.
    const auto transfer = decodeMainAction(QStringLiteral("transfer:whatever"), nullptr);
    // Checked before std::get, which throws when the variant holds another type.
    ASSERT_TRUE(transfer && std::holds_alternative<TransferAction>(*transfer));
    EXPECT_EQ(std::get<TransferAction>(*transfer).name, QStringLiteral("whatever"));
    EXPECT_FALSE(decodeMainAction(QStringLiteral("explode"), nullptr));
    EXPECT_FALSE(decodeMainAction(QStringLiteral("seedChooser:spin"), nullptr));

    // A format name that is not known reads as nullopt, the same as no format, and does not throw.
    const ChannelValue unknownFormat{{"format", "nothing"}};
    EXPECT_EQ(FormatForOutputAction::decode(&unknownFormat).format, std::nullopt);
    const ChannelValue project{{"format", "project"}};
    EXPECT_EQ(FormatForOutputAction::decode(&project).format, FormationFormat::Project);

    // JSON does not separate 3 from 3.0 as numbers, so the real value is accepted as index 3. The
    // text "yes" leaves changeMap empty rather than false, which would be a definite answer.
    const ChannelValue preset{{"group", "阵型"}, {"index", 3.0}, {"changeMap", "yes"}};
    const UsePresetAction used = UsePresetAction::decode(&preset);
    EXPECT_EQ(used.index, 3) << "a number, also a real one";
    EXPECT_EQ(used.changeMap, std::nullopt) << "no bool: the main page's own choice";

    // An empty map is accepted as payload here. Toggle inverts the state it is given, so true
    // becomes false.
    const ChannelValue open = ChannelValue::object();
    EXPECT_EQ(std::get<SeedChooserAction>(*decodeMainAction(QStringLiteral("seedChooser:toggle"), &open))
                  .opens(true),
              false);
    // Open and Close name their result: an open chooser stays open on Open, and a closed one stays
    // closed on Close.
    EXPECT_TRUE(SeedChooserAction{SeedChooserAction::Step::Open}.opens(true));
    EXPECT_FALSE(SeedChooserAction{SeedChooserAction::Step::Close}.opens(false));
}

TEST(WindowActionsTest, MalformedPayloadsAreRefusedWithTheirText) {
    // Kept as text and parsed again in its row below, because navigateFormation carries its
    // document as a nested map and not as a string.
    const std::string document = writeJsonText(wallnutAt(0, 0).toJson()).toStdString();
    struct Case {
        const char* action;
        std::optional<ChannelValue> payload;
        QString message;  // empty: any refusal
    };
    const QString badMap = QStringLiteral("无效地图选择");
    // changeMap needs a known map id and a real bool; a missing keepPlants has no default, and
    // each bad form gives the same text. For usePreset the index must be a number that fits: "0"
    // is a string, and 1e12 is far above the 32-bit maximum of 2147483647. In the
    // navigateFormation row with a valid document, the numeric name alone causes the refusal.
    const std::vector<Case> cases = {
        {"changeMap", ChannelValue{{"mapId", "moon"}, {"keepPlants", true}}, badMap},
        {"changeMap", ChannelValue{{"mapId", "roof"}, {"keepPlants", "yes"}}, badMap},
        {"changeMap", ChannelValue{{"mapId", 3}, {"keepPlants", true}}, badMap},
        {"changeMap", ChannelValue{{"mapId", "roof"}}, badMap},
        {"changeMap", ChannelValue::array(), badMap},
        {"changeMap", std::nullopt, badMap},
        {"usePreset", ChannelValue{{"group", 1}, {"index", 0}}, {}},
        {"usePreset", ChannelValue{{"group", "阵型"}, {"index", "0"}}, {}},
        {"usePreset", ChannelValue{{"group", "阵型"}, {"index", 1e12}}, {}},
        {"usePreset", std::nullopt, {}},
        {"navigateFormation", ChannelValue{{"name", "x"}}, {}},
        {"navigateFormation", ChannelValue{{"document", "not a map"}}, {}},
        {"navigateFormation",
         ChannelValue{{"document", readJson(QString::fromStdString(document), QStringLiteral("bad"))},
                      {"name", 5}},
         {}},
        {"navigateFormation", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + (c.payload ? c.payload->dump() : "none"));
        try {
            // A row with nullopt reaches the decoder as a null pointer, which is a different input
            // from the empty array.
            decodeMainAction(QString::fromLatin1(c.action), c.payload ? &*c.payload : nullptr);
            ADD_FAILURE() << "accepted";
        } catch (const NuvError& error) {
            // Rows without a text accept whichever NuvError comes; an exception of another type is
            // not caught here and fails the test.
            if (!c.message.isEmpty()) {
                EXPECT_EQ(error.message(), c.message);
            }
        }
    }
    // The message itself is checked before any command is decoded: it must be a map, have an
    // action, and carry its documentToken as a string.
    for (const ChannelValue& message : {ChannelValue("text"), ChannelValue{{"documentToken", "t"}},
                                        ChannelValue{{"action", "undo"}, {"documentToken", 4}}}) {
        EXPECT_THROW(MainActionMessage::decode(message), NuvError) << message.dump();
    }
}

}  // namespace
}  // namespace nuv
