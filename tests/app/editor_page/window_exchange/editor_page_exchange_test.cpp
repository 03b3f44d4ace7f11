/*
 * Tests the exchange of state between a main editor page and its toolbox window, by sending real
 * window-state maps through linked messengers to a recording host. Most cases build a PageFixture,
 * call attach() when the bridge is needed, then queue a publish or hand over a map and drain
 * events before counting the host calls. Maps go from one page's windowState() to another's
 * receiveWindowState(), and acceptance turns on the document token, the base fingerprint and the
 * page's restore and read-only flags. The mirror helpers are also checked on a bare state, and the
 * last test repeats the main path inside a full page controller.
 */
#include "app/editor_page/window_exchange/editor_page_exchange.h"
#include "app/editor_page/editor_page_controller.h"
#include "app/editor_page/mirrors/editor_page_mirrors.h"
#include "app/app_fixture.h"
#include "domain/errors.h"
#include "domain/json.h"
#include "editor/await.h"
#include "embedding/embedding.h"
#include "platform/window_bridge.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <deque>

namespace nuv {
namespace {

using nuv::testing::await;
using test::drainEvents;

// The fake host, the bridge and the page's own channel all take their name from here, so calls
// made by either app-side object reach the same recorded handler.
const QString kChannel = QString::fromLatin1(WindowBridge::kChannelName);

// Passed to the bridge as its wait function: it finishes at once whatever duration is asked for,
// so no test spends real time on a delay.
QCoro::Task<void> noWait(std::chrono::milliseconds) {
    co_return;
}

// Copies a default formation with one value changed. Two calls with the same number give equal
// documents, which lets tests compare against a freshly built one instead of keeping the first.
Formation withSun(int sun) {
    FormationChanges changes;
    changes.sunValue = sun;
    return Formation().copy(changes);
}

// One page over a fake host: the page's state, its session and the exchange, with the window
// bridge of the page's engine linked to a host end that records every call. A host reply can be
// held back to keep a publish in flight.
struct PageFixture {
    explicit PageFixture(bool sidebar, bool readOnly = false) {
        // The two ends are joined before any channel is used; the host handler below then sees
        // what the app end sends.
        Messenger::link(appEnd, hostEnd);
        host.setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
            calls.push_back(call);
            // The call is recorded before its reply is held, so a test can count a publish that is
            // still in flight. The stored result is answered later through held.front().
            if (holdReplies) {
                held.push_back(result);
                return;
            }
            result.success(call.method == QLatin1String("editState") ? ChannelValue(editAnswer)
                                                                     : ChannelValue(true));
        });
        EditorSessionOptions options;
        options.persistDraft = false;
        options.readOnly = readOnly;
        // Different ids make it visible whose session a map names: activeDraftId and documentToken
        // can be told apart between the two pages.
        options.id = sidebar ? QStringLiteral("toolbox-session") : QStringLiteral("s1");
        session = EditorSession::create(nullptr, options);
        WindowPage page;
        page.state = &state;
        // The session is looked up at each call rather than captured once, so the exchange sees
        // whatever the fixture holds at that moment.
        page.session = [this] { return session; };
        page.sidebar = sidebar;
        page.mounted = [this] { return mounted; };
        page.dataPath = QStringLiteral("/data/archives.sqlite");
        page.bridge = &bridge;
        page.windows = MethodChannel(kChannel, &appEnd);
        // Mimics a page rebuild: the change is applied first, then a publish is queued from the
        // new state. While applyingRemoteState is set nothing is queued, otherwise a map just
        // received would be sent straight back. The exchange pointer is read when the lambda runs,
        // since it is assigned only at the end of this constructor.
        page.rebuild = [this](const WindowPage::Change& change) {
            if (change) change(state);
            ++rebuilds;
            if (!state.applyingRemoteState) exchange->queueWindowState();
        };
        page.message = [this](const QString& text) { messages << text; };
        page.persistPlantingPreferences = [this] { ++persisted; };
        page.showCurrentArchiveHistory = [this] { ++historyShown; };
        // Records the requested value without touching the state, so a test sees exactly what the
        // action asked for.
        page.toggleSeedChooser = [this](bool open) -> QCoro::Task<void> {
            seedChooser.push_back(open);
            co_return;
        };
        page.formatForOutput = [this](FormationFormat format) -> QCoro::Task<void> {
            formats.push_back(format);
            co_return;
        };
        page.applyMapSelection = [this](ChangeMapAction action) -> QCoro::Task<void> {
            maps << action.mapId;
            co_return;
        };
        page.transfer = [this](QString name) -> QCoro::Task<void> {
            transfers << name;
            co_return;
        };
        // Echoes the request's id in the reply, which proves that the host's arguments arrive here
        // and that the answer travels back.
        page.openLibraryItem = [](ChannelValue request) -> QCoro::Task<ChannelValue> {
            co_return ChannelValue{{"opened", request["id"]}};
        };
        exchange = std::make_unique<WindowExchange>(std::move(page));
    }

    // Attaches the bridge as the engine's start-up does.
    void attach() {
        await(exchange->initializeWindows());
        drainEvents();
        calls.clear();
    }

    int count(const char* method) const {
        int n = 0;
        for (const MethodCall& call : calls) n += call.method == QLatin1String(method);
        return n;
    }

    // Calls the page as the host would and waits for the answer. An error reply is rethrown as
    // ChannelError so tests can catch it and compare the message; a plain refusal comes back as
    // the value false.
    ChannelValue hostCalls(const char* method, ChannelValue arguments = nullptr) {
        const ChannelReply reply = await(host.call(QString::fromLatin1(method), std::move(arguments)));
        if (reply.isError()) throw ChannelError(reply.errorCode(), reply.errorMessage());
        return reply.value();
    }

    Messenger appEnd;
    Messenger hostEnd;
    MethodChannel host{kChannel, &hostEnd};
    WindowBridge bridge{MethodChannel(kChannel, &appEnd), noWait};
    std::vector<MethodCall> calls;
    bool holdReplies = false;
    std::deque<MethodResult> held;
    bool editAnswer = true;
    EditorPageState state;
    EditorSessionPtr session;
    bool mounted = true;
    // Declared after the state, session and bridge that its page description refers to, so it is
    // destroyed before them.
    std::unique_ptr<WindowExchange> exchange;
    int rebuilds = 0;
    int persisted = 0;
    int historyShown = 0;
    QStringList messages;
    std::vector<bool> seedChooser;
    std::vector<FormationFormat> formats;
    QStringList maps;
    QStringList transfers;
};

// A map as the toolbox would send it for the main page's current document.
ChannelValue toolboxEdit(PageFixture& main, const Formation& document) {
    ChannelValue map = main.exchange->windowState();
    map["document"] = document.toJson();
    map["documentJson"] = toUtf8(canonicalDocumentText(document));
    return map;
}

TEST(WindowStateTest, MapHasTheFortyKeysInOrderAndRoundTripsThroughTheToolbox) {
    PageFixture main(false);
    // Several fields are moved to chosen values before the map is taken, so the round trip below
    // carries real content and not just two sets of defaults.
    main.session->execute(withSun(125), QStringLiteral("阵型甲"));
    main.state.tool = QString::fromUtf16(kToolShovel);
    main.state.cells = {BoardCell{1, 2}};
    main.state.batchRows = {3};
    main.state.effects = {QStringLiteral("冰冻")};
    main.state.exportFormat = FormationFormat::Project;
    main.state.keepPlantsOnMapChange->setValue(false);
    main.state.musicLevel = 2;
    createMirror(main.state, main.session->document(), 0.5);

    const ChannelValue map = main.exchange->windowState();
    const std::vector<std::string> expected{"documentToken",
                                            "document",
                                            "documentJson",
                                            "baseFingerprint",
                                            "activeDraftId",
                                            "exportFormat",
                                            "name",
                                            "readOnly",
                                            "seedChooserOpen",
                                            "tool",
                                            "category",
                                            "selectedType",
                                            "selectedId",
                                            "cells",
                                            "batchRows",
                                            "batchColumns",
                                            "batchSelectionMode",
                                            "batchSelectorsVisible",
                                            "batchShovelFilter",
                                            "effects",
                                            "flip",
                                            "vertical",
                                            "frameRow",
                                            "frameCol",
                                            "growMode",
                                            "autoLily",
                                            "autoPotMode",
                                            "shovelFilter",
                                            "windowStyle",
                                            "pendingMapId",
                                            "keepPlantsOnMapChange",
                                            "clearZombiesOnApply",
                                            "presetChangeMap",
                                            "musicLevel",
                                            "soundLevel",
                                            "mirrors",
                                            "mirrorScales",
                                            "mirrorBackgrounds",
                                            "mirrorPokerWidths",
                                            "mirrorPositions"};
    std::vector<std::string> keys;
    // The keys are collected in iteration order and compared as a list, so a reordered key fails
    // the test just as a missing one does.
    for (const auto& [key, value] : map.items()) keys.push_back(key);
    EXPECT_EQ(keys, expected);
    ASSERT_EQ(static_cast<int>(keys.size()), kWindowStateKeyCount);
    // The token joins the session id and the document generation: session "s1" at generation 0
    // gives "s1:0". Raising the generation makes earlier tokens stop matching.
    EXPECT_EQ(map["documentToken"], "s1:0");
    // On the main page the fingerprint is the canonical text of the document itself. On a toolbox
    // it is the text last received, so the two fields can differ there while a local edit is under
    // way.
    EXPECT_EQ(map["baseFingerprint"], map["documentJson"]);
    EXPECT_EQ(map["activeDraftId"], "s1");
    EXPECT_EQ(map["exportFormat"], "project");

    PageFixture toolbox(true);
    EXPECT_TRUE(toolbox.exchange->receiveWindowState(map));
    EXPECT_EQ(toolbox.session->document(), main.session->document());
    EXPECT_EQ(toolbox.session->name(), QStringLiteral("阵型甲"));
    EXPECT_TRUE(toolbox.session->undoStack().empty()) << "taken over without an undo step";
    EXPECT_EQ(toolbox.state.receivedToken, QStringLiteral("s1:0"));
    EXPECT_FALSE(toolbox.state.applyingRemoteState);
    const ChannelValue back = toolbox.exchange->windowState();
    // The toolbox returns the main page's token and fingerprint instead of ones made from its own
    // session. Without that, the main page could not match an edit to its document.
    for (const std::string& key : expected) {
        if (key == "activeDraftId") continue;  // the toolbox's own session id
        EXPECT_EQ(back[key], map[key]) << key;
    }
}

// Separates two kinds of bad input: unknown names and absent keys fall back to a default, while
// wrong types and inconsistent lists throw.
TEST(WindowStateTest, ReceiptNormalisesValuesAndFailsOnMalformedMaps) {
    PageFixture main(false);
    ChannelValue map = main.exchange->windowState();
    map["tool"] = "批选";
    map["shovelFilter"] = "最上层";
    map["autoPotMode"] = "sky";
    map["exportFormat"] = "nothing";
    map.erase("batchRows");
    map.erase("autoLily");
    map["documentJson"] = nullptr;  // read from "document" instead
    map["document"] = withSun(300).toJson();
    map["frameRow"] = 2.0;

    PageFixture toolbox(true);
    // Both fields start away from the expected result, so the checks show that an absent key
    // resets the field: batchRows goes from {1} to empty and autoLily from false to true, and
    // neither keeps its old value.
    toolbox.state.autoLily = false;
    toolbox.state.batchRows = {1};
    ASSERT_TRUE(toolbox.exchange->receiveWindowState(map));
    // The unknown or older names resolve to a fixed choice: "批选" becomes the select tool, "最上层"
    // becomes "智能", "sky" becomes "roof" and "nothing" becomes the Toolkit format. The number 2.0
    // is accepted as the integer 2.
    EXPECT_EQ(toolbox.state.tool, QString::fromUtf16(kToolSelect));
    EXPECT_EQ(toolbox.state.shovelFilter, QStringLiteral("智能"));
    EXPECT_EQ(toolbox.state.autoPotMode, QStringLiteral("roof"));
    EXPECT_EQ(toolbox.state.exportFormat, FormationFormat::Toolkit);
    EXPECT_TRUE(toolbox.state.batchRows.isEmpty());
    EXPECT_TRUE(toolbox.state.autoLily);
    EXPECT_EQ(toolbox.state.frameRow, 2);
    EXPECT_EQ(toolbox.session->document().sunValue(), 300);

    // Each row spoils one key: a number for a string, a string for a flag, a mirror that is no
    // document, unfinished JSON, and one scale where there are no mirrors. The last shows that the
    // mirror lists must have equal lengths.
    const struct {
        const char* key;
        ChannelValue value;
    } broken[] = {{"tool", 3},
                  {"flip", "yes"},
                  {"mirrors", ChannelValue::array({1})},
                  {"documentJson", "{"},
                  {"mirrorScales", ChannelValue::array({1.0})}};
    for (const auto& [key, value] : broken) {
        ChannelValue bad = main.exchange->windowState();
        bad[key] = value;
        toolbox.state.tool = QStringLiteral("放置");
        EXPECT_ANY_THROW(toolbox.exchange->receiveWindowState(bad)) << key;
        // The flag has to be down again even when receipt throws, because a page that keeps it set
        // stops queueing publishes from its rebuilds. The unchanged tool shows that the map is
        // checked before values are assigned.
        EXPECT_FALSE(toolbox.state.applyingRemoteState) << key;
        EXPECT_EQ(toolbox.state.tool, QStringLiteral("放置")) << key << ": nothing taken over";
    }
}

TEST(WindowStateTest, MainPageAppliesAToolboxEditAsOneUndoStepAndRefusesStaleOnes) {
    PageFixture main(false);
    main.attach();

    // A change of options only: applied, no undo step.
    ChannelValue options = main.exchange->windowState();
    options["tool"] = "放置";
    options["autoLily"] = false;
    EXPECT_TRUE(main.exchange->receiveWindowState(options));
    EXPECT_EQ(main.state.tool, QStringLiteral("放置"));
    EXPECT_TRUE(main.session->undoStack().empty());
    // Accepting a map also stores the planting preferences, even if only options changed.
    EXPECT_EQ(main.persisted, 1);

    // A document edit: one undo step, and the new state is published.
    EXPECT_TRUE(main.exchange->receiveWindowState(toolboxEdit(main, withSun(500))));
    EXPECT_EQ(main.session->document().sunValue(), 500);
    EXPECT_EQ(main.session->undoStack().size(), 1u);
    drainEvents();
    // Nothing was drained between the two accepted maps, and a single publish covers what they
    // left to send.
    EXPECT_EQ(main.count("publishState"), 1);

    // Made before the main page's latest edit: refused, with the note in windowError.
    ChannelValue stale = toolboxEdit(main, withSun(700));
    main.session->execute(withSun(600));
    main.calls.clear();
    EXPECT_FALSE(main.exchange->receiveWindowState(stale));
    EXPECT_EQ(main.session->document().sunValue(), 600);
    EXPECT_EQ(main.state.windowError, QString::fromUtf16(kStaleToolboxEdit));
    // The same map with an unchanged document is applied.
    ChannelValue unchanged = stale;
    // The fingerprint is still the old one, but the document text now equals the current document,
    // so there is nothing to lose and the map is accepted. The "document" key still holds 700; the
    // sun value stays at 600 because documentJson is the one that is read.
    unchanged["documentJson"] = toUtf8(canonicalDocumentText(main.session->document()));
    EXPECT_TRUE(main.exchange->receiveWindowState(unchanged));

    // Another document's token, a running restore: refused and the main state published again.
    ChannelValue otherDocument = toolboxEdit(main, withSun(800));
    // Raising the generation changes the page's token from "s1:0" to "s1:1", so the map built just
    // before no longer belongs to this document.
    main.state.documentGeneration = 1;
    EXPECT_FALSE(main.exchange->receiveWindowState(otherDocument));
    // Built after the generation change, so its token and fingerprint match and the running
    // restore is the only reason left to refuse it.
    ChannelValue duringRestore = toolboxEdit(main, withSun(800));
    main.state.restoringVersion = true;
    EXPECT_FALSE(main.exchange->receiveWindowState(duringRestore));
    main.calls.clear();
    drainEvents();
    // Two refusals still lead to one publish, since both were queued before events were drained.
    EXPECT_EQ(main.count("publishState"), 1);
    EXPECT_EQ(main.session->document().sunValue(), 600);
}

// A read-only page compares documents: an edit to 500 is refused, while a map with its own
// document may still change options such as the tool. It also gives no draft id, because
// activeDraftId is null.
TEST(WindowStateTest, ReadOnlyMainTakesOnlyMapsWithItsOwnDocument) {
    PageFixture main(false, /*readOnly=*/true);
    EXPECT_FALSE(main.exchange->receiveWindowState(toolboxEdit(main, withSun(500))));
    ChannelValue same = main.exchange->windowState();
    same["tool"] = "铲除";
    EXPECT_TRUE(main.exchange->receiveWindowState(same));
    EXPECT_EQ(main.state.tool, QStringLiteral("铲除"));
    EXPECT_TRUE(main.exchange->windowState()["activeDraftId"].is_null());
}

TEST(WindowStateTest, PublishesCoalesceAndNeverOverlap) {
    PageFixture main(false);
    main.exchange->queueWindowState();
    drainEvents();
    EXPECT_TRUE(main.calls.empty()) << "nothing before the bridge is attached";
    main.attach();

    for (int i = 0; i < 10; ++i) main.exchange->queueWindowState();
    // Queueing does not send at once, so replies can still be switched to held here, before the
    // drain lets the first publish out.
    main.holdReplies = true;
    drainEvents();
    ASSERT_EQ(main.count("publishState"), 1);
    EXPECT_TRUE(main.state.publishing);

    main.exchange->queueWindowState();
    main.exchange->queueWindowState();
    drainEvents();
    EXPECT_EQ(main.count("publishState"), 1) << "none while one is in flight";
    // Holding is switched off before the first reply is released. Otherwise the follow-up publish
    // would be held too and publishing would remain true.
    main.holdReplies = false;
    main.held.front().success(true);
    main.held.pop_front();
    drainEvents();
    // Ten requests before the first publish gave one call, and two during its flight give one
    // more: 2 calls for 12 requests.
    EXPECT_EQ(main.count("publishState"), 2) << "exactly one more after it";
    EXPECT_FALSE(main.state.publishing);
    EXPECT_FALSE(main.state.publishedJson);
}

// Follows one toolbox edit from sending to answer while a second change waits. The main page's
// answer must move the base forward without erasing what the user did in between.
TEST(WindowStateTest, ToolboxKeepsAWaitingChangeWhenTheAnswerToItsEditArrives) {
    PageFixture toolbox(true);
    toolbox.attach();
    PageFixture main(false);
    ChannelValue mainState = main.exchange->windowState();
    ASSERT_TRUE(toolbox.exchange->receiveWindowState(mainState));
    const QString base = canonicalDocumentText(main.session->document());
    EXPECT_EQ(toolbox.state.baseFingerprint, base);

    // A local edit goes out as "editState" and stays in flight while a newer change waits.
    toolbox.session->setDocument(withSun(900));
    toolbox.holdReplies = true;
    toolbox.exchange->queueWindowState();
    drainEvents();
    ASSERT_EQ(toolbox.count("editState"), 1);
    // The edit names the document it was made from, not the edited one. This is what lets the main
    // page tell whether it has moved on since.
    EXPECT_EQ(toolbox.calls.back().arguments["baseFingerprint"], toUtf8(base));
    toolbox.state.tool = QStringLiteral("铲除");
    toolbox.exchange->queueWindowState();
    // With an edit in flight, the new request is only marked as pending; it goes out once the
    // reply arrives.
    ASSERT_TRUE(toolbox.state.republishPending);

    // The main page's answer: its state now holds the toolbox's edit.
    main.session->execute(withSun(900));
    ChannelValue echo = main.exchange->windowState();
    EXPECT_TRUE(toolbox.exchange->receiveWindowState(echo));
    EXPECT_EQ(toolbox.state.tool, QStringLiteral("铲除")) << "the waiting change is not overwritten";
    // Only the base follows the echo. If it stayed at the older document, the next document edit
    // would name a base the main page has already left and be refused as stale.
    EXPECT_EQ(toolbox.state.baseFingerprint, canonicalDocumentText(withSun(900)));

    toolbox.holdReplies = false;
    toolbox.held.front().success(true);
    toolbox.held.pop_front();
    drainEvents();
    ASSERT_EQ(toolbox.count("editState"), 2);
    // The second call carries the waiting tool change, which shows that the map is built when it
    // is sent and not from the state of the first call.
    EXPECT_EQ(toolbox.calls.back().arguments["tool"], "铲除");
}

TEST(WindowStateTest, AFailedPublishIsShownAndNotRetried) {
    PageFixture main(false);
    main.attach();
    main.host.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
        main.calls.push_back(call);
        result.error(QStringLiteral("closed"), QStringLiteral("窗口已关闭"));
    });
    main.exchange->queueWindowState();
    drainEvents();
    // The error's message is shown, not its code. Clearing publishing matters as well: while it is
    // set, later requests would only wait behind a publish that has already ended.
    EXPECT_EQ(main.state.windowError, QStringLiteral("窗口已关闭"));
    EXPECT_EQ(main.count("publishState"), 1);
    EXPECT_FALSE(main.state.publishing);
}

TEST(WindowHandlerTest, InitializeAttachesPublishesAndShowsTheSidebar) {
    PageFixture main(false);
    // Called directly rather than through attach(), which would clear the very calls checked here.
    // The order counts: the host is initialized before it gets a state, and the sidebar is shown
    // after that state was sent.
    await(main.exchange->initializeWindows());
    drainEvents();
    EXPECT_TRUE(main.state.nativeWindows);
    ASSERT_GE(main.calls.size(), 3u);
    EXPECT_EQ(main.calls[0].method, QStringLiteral("initialize"));
    EXPECT_EQ(main.calls[0].arguments["dataPath"], "/data/archives.sqlite");
    EXPECT_EQ(main.calls[0].arguments["activeDraftId"], "s1");
    EXPECT_EQ(main.calls[1].method, QStringLiteral("publishState"));
    EXPECT_EQ(main.calls[2].method, QStringLiteral("setSidebarVisible"));
    EXPECT_EQ(main.calls[2].arguments["visible"], true);
}

TEST(WindowHandlerTest, EachEventGetsItsReply) {
    PageFixture main(false);
    main.attach();
    using Json = ChannelValue;
    // This older, simpler event sets the visibility only until the first sidebarStateChanged
    // arrives. From then on the fuller event decides, so the later false leaves the sidebar
    // visible.
    EXPECT_TRUE(main.hostCalls("toolboxVisibilityChanged", false).is_null());
    EXPECT_FALSE(main.state.sidebarVisible);
    EXPECT_TRUE(
        main.hostCalls("sidebarStateChanged", Json{{"visible", true}, {"mode", "library"}}).is_null());
    EXPECT_TRUE(main.state.sidebarVisible);
    EXPECT_EQ(main.state.sidebarMode, QStringLiteral("library"));
    main.hostCalls("toolboxVisibilityChanged", false);
    EXPECT_TRUE(main.state.sidebarVisible) << "ignored once the sidebar state is known";

    EXPECT_EQ(main.hostCalls("showHistory"), true);
    EXPECT_EQ(main.historyShown, 1);
    EXPECT_EQ(main.hostCalls("libraryOpen", Json{{"id", "a1"}}), (Json{{"opened", "a1"}}));
    const Json diagnostics = main.hostCalls("resourceDiagnostics");
    EXPECT_EQ(diagnostics["diskHits"], 0);
    EXPECT_TRUE(diagnostics.contains("thumbnailBytes") && diagnostics.contains("generatedThumbnails"));
    EXPECT_EQ(main.hostCalls("libraryPrepareDedup"), Json::array()) << "an unlinked session";
    EXPECT_EQ(main.hostCalls("applyToolboxState", main.exchange->windowState()), true);

    PageFixture toolbox(true);
    toolbox.attach();
    // An unusable tab still gets the reply true and the tab reads 2 afterwards. The string "3" is
    // not converted to a number, while the number 4 is taken as given.
    for (const Json& tab : {Json(0), Json(6), Json("3")}) {
        EXPECT_EQ(toolbox.hostCalls("selectToolboxTab", tab), true);
        EXPECT_EQ(toolbox.state.toolboxTab, 2);
    }
    EXPECT_EQ(toolbox.hostCalls("selectToolboxTab", 4), true);
    EXPECT_EQ(toolbox.state.toolboxTab, 4);
    EXPECT_EQ(toolbox.hostCalls("receiveState", main.exchange->windowState()), true);

    // Once the page is unmounted the same call answers null instead of true and the page's
    // callback does not run.
    main.mounted = false;
    EXPECT_TRUE(main.hostCalls("showHistory").is_null());
    EXPECT_EQ(main.historyShown, 1);
}

TEST(WindowHandlerTest, MainActionsCheckTokenRestoreAndPayloads) {
    PageFixture main(false);
    main.attach();
    // The token is read each time a message is built, so a message kept from before a generation
    // change carries the old token, which the refusal checks below depend on. The payload key is
    // left out when there is none.
    const auto action = [&](const char* name, ChannelValue payload = nullptr) {
        ChannelValue message{{"action", name}, {"documentToken", toUtf8(*main.exchange->documentToken())}};
        if (!payload.is_null()) message["payload"] = std::move(payload);
        return message;
    };
    const std::string base = toUtf8(canonicalDocumentText(main.session->document()));

    EXPECT_TRUE(main.hostCalls("mainAction", action("seedChooser:toggle")).is_null());
    // The toggle reaches the page as a definite value, here true for opening, not as a request to
    // flip.
    EXPECT_EQ(main.seedChooser, std::vector<bool>{true});
    main.hostCalls("mainAction", action("transfer:png"));
    EXPECT_EQ(main.transfers, QStringList{QStringLiteral("png")}) << "any name after the prefix runs";
    // The page's output format is the fallback: the unknown name "nothing" resolves to Website,
    // while "project" is used as sent.
    main.state.outputFormat = FormationFormat::Website;
    main.hostCalls("mainAction", action("formatForOutput", ChannelValue{{"format", "nothing"}}));
    main.hostCalls("mainAction", action("formatForOutput", ChannelValue{{"format", "project"}}));
    EXPECT_EQ(main.formats,
              (std::vector<FormationFormat>{FormationFormat::Website, FormationFormat::Project}));
    // The earlier actions only ran recording callbacks, so the document is unchanged and the
    // fingerprint taken at the start is still valid.
    main.hostCalls("mainAction",
                   action("changeMap",
                          ChannelValue{{"mapId", "roof"}, {"keepPlants", true}, {"baseFingerprint", base}}));
    EXPECT_EQ(main.maps, QStringList{QStringLiteral("roof")});

    // Each row has one fault: an unknown map, a flag sent as text, or a fingerprint "{}" that does
    // not match the document. These come back as errors with a message for the user, unlike a
    // wrong token or a running restore, which answer false.
    const struct {
        ChannelValue payload;
        const char* name;
        QString error;
    } failing[] = {
        {ChannelValue{{"mapId", "moon"}, {"keepPlants", true}, {"baseFingerprint", base}}, "changeMap",
         QStringLiteral("无效地图选择")},
        {ChannelValue{{"mapId", "roof"}, {"keepPlants", "yes"}, {"baseFingerprint", base}}, "changeMap",
         QStringLiteral("无效地图选择")},
        {ChannelValue{{"mapId", "roof"}, {"keepPlants", true}, {"baseFingerprint", "{}"}}, "changeMap",
         QStringLiteral("主画面已更新，请重新选择地图")},
        {ChannelValue{{"document", Formation().toJson()}, {"baseFingerprint", "{}"}}, "navigateFormation",
         QStringLiteral("主画面已更新，请重新执行布局操作")},
    };
    for (const auto& [payload, name, error] : failing) {
        try {
            main.hostCalls("mainAction", action(name, payload));
            ADD_FAILURE() << name << " was accepted";
        } catch (const ChannelError& failure) {
            EXPECT_EQ(failure.message(), error) << name;
        }
    }

    main.calls.clear();
    ChannelValue old = action("seedChooser:open");
    main.state.documentGeneration = 1;  // the page was given another session
    EXPECT_EQ(main.hostCalls("mainAction", old), false);
    main.state.restoringVersion = true;
    // This message is built after the generation change, so its token is current and the restore
    // alone causes the refusal. The chooser count stays at 1, from the toggle above.
    EXPECT_EQ(main.hostCalls("mainAction", action("seedChooser:open")), false);
    EXPECT_EQ(main.seedChooser.size(), 1u) << "refused actions do nothing";
    drainEvents();
    EXPECT_GE(main.count("publishState"), 1) << "the toolbox is brought back in step";
}

TEST(MirrorWindowsTest, CreateCloseScaleAndDrag) {
    EditorPageState state;
    state.pokerWidth = true;
    const Formation document = withSun(150);
    // The option is switched off after this first mirror, so the list {true, false, false} shows
    // that each mirror keeps the width setting it was made with.
    createMirror(state, document, 1.0);
    state.pokerWidth = false;
    createMirror(state, document, 2.0);
    createMirror(state, document, 0.5);
    EXPECT_FALSE(canCreateMirror(state));
    // A fourth mirror is ignored, because three is the limit. Each new one is placed 32 further
    // along both axes: 30, 62, 94.
    createMirror(state, document, 1.0);
    ASSERT_EQ(state.mirrors.size(), 3);
    EXPECT_EQ(state.mirrorPositions, (QList<QPointF>{{30, 30}, {62, 62}, {94, 94}}));
    EXPECT_EQ(state.mirrorPokerWidths, (QList<bool>{true, false, false})) << "the option when made";

    EXPECT_EQ(mirrorWindowSize(2.0, false), QSizeF(1000, 570));
    EXPECT_EQ(mirrorWindowSize(0.5, false), QSizeF(420, 365));
    EXPECT_EQ(mirrorWindowSize(1.0, true), QSizeF(919, 570));

    dragMirror(state, 0, QPointF(5000, 5000));
    // The position is limited so that the whole window stays inside. Mirror 0 has the wide form at
    // scale 1.0 and is 919 by 570, so its right edge stops at 305 + 919 = 1224; dragging the other
    // way stops at 0.
    EXPECT_EQ(state.mirrorPositions[0], QPointF(305, 570));
    dragMirror(state, 0, QPointF(-5000, -5000));
    EXPECT_EQ(state.mirrorPositions[0], QPointF(0, 0));
    // At scale 0.5 the window is 420 wide and fits at 800, ending at 1220. At scale 2.0 it is 1000
    // wide, so x is pulled back to 1224 - 1000 = 224 while y stays at 10.
    state.mirrorPositions[2] = QPointF(800, 10);
    setMirrorScale(state, 2, 2.0);
    EXPECT_EQ(state.mirrorPositions[2], QPointF(224, 10)) << "kept inside when it grows";

    closeMirror(state, 0);
    EXPECT_TRUE(canCreateMirror(state));
    // Closing removes the same index from each parallel list: scales 1.0, 2.0, 2.0 become 2.0,
    // 2.0, and the former second mirror now answers to index 0.
    EXPECT_EQ(state.mirrorScales, (QList<double>{2.0, 2.0}));
    EXPECT_EQ(state.mirrorPositions[0], QPointF(62, 62)) << "the others keep their places";
    EXPECT_EQ(mirrorFileName(1), QStringLiteral("镜像2.png"));
    // Reset places the mirrors by their present index, so the two that remain take the first two
    // starting places, not the ones they were created with.
    resetMirrorPositions(state);
    EXPECT_EQ(state.mirrorPositions, (QList<QPointF>{{30, 30}, {62, 62}}));
}

TEST(MirrorWindowsTest, MirrorsTravelInTheWindowState) {
    PageFixture main(false);
    createMirror(main.state, main.session->document(), 0.75);
    main.session->execute(withSun(42));
    EXPECT_NE(main.state.mirrors[0], main.session->document()) << "a frozen copy";
    PageFixture toolbox(true);
    ASSERT_TRUE(toolbox.exchange->receiveWindowState(main.exchange->windowState()));
    EXPECT_EQ(toolbox.state.mirrors, main.state.mirrors);
    EXPECT_EQ(toolbox.state.mirrorScales, QList<double>{0.75});
    closeMirror(toolbox.state, 0);
    ChannelValue closed = main.exchange->windowState();
    closed["mirrors"] = ChannelValue::array();
    // The four companion lists are emptied together with the mirrors, since a map whose mirror
    // lists differ in length is rejected.
    for (const char* key : {"mirrorScales", "mirrorBackgrounds", "mirrorPokerWidths", "mirrorPositions"}) {
        closed[key] = ChannelValue::array();
    }
    EXPECT_TRUE(main.exchange->receiveWindowState(closed));
    EXPECT_TRUE(main.state.mirrors.isEmpty()) << "a mirror closed in the toolbox goes in the main page";
}

TEST(SidebarTest, NativeTogglesAskTheHostAndFallbackOnesSwitchThemselves) {
    PageFixture main(false);
    main.attach();
    main.hostCalls("sidebarStateChanged", ChannelValue{{"visible", true}, {"mode", "toolbox"}});
    await(main.exchange->toggleSidebarMode(QStringLiteral("toolbox")));
    // The fake host sends no event after the first toggle, so the fields still say that the
    // toolbox is visible. Asking for the visible mode requests hiding, asking for another mode
    // requests a switch.
    await(main.exchange->toggleSidebarMode(QStringLiteral("library")));
    ASSERT_EQ(main.calls.size(), 2u);
    EXPECT_EQ(main.calls[0].method, QStringLiteral("setSidebarVisible"));
    EXPECT_EQ(main.calls[0].arguments, (ChannelValue{{"visible", false}, {"restoreIfMinimized", true}}));
    EXPECT_EQ(main.calls[1].method, QStringLiteral("selectSidebarMode"));
    EXPECT_EQ(main.calls[1].arguments["mode"], "library");
    EXPECT_TRUE(main.state.sidebarVisible) << "the fields follow the host's events only";

    main.calls.clear();
    await(main.exchange->leave());
    ASSERT_EQ(main.calls.size(), 1u);
    EXPECT_EQ(main.calls[0].method, QStringLiteral("showLibrary"));
    EXPECT_EQ(main.calls[0].arguments["activeDraftId"], "s1");

    // This page is not attached, so there is no host to ask: the first toggle selects and shows
    // the library, the second hides it, and the fields change directly.
    PageFixture single(false);
    await(single.exchange->toggleSidebarMode(QStringLiteral("library")));
    EXPECT_EQ(single.state.sidebarMode, QStringLiteral("library"));
    await(single.exchange->toggleSidebarMode(QStringLiteral("library")));
    EXPECT_FALSE(single.state.sidebarVisible);
    single.exchange->dragFallbackSidebar(QPointF(900, -50));
    // Each axis is limited separately: x stops at 814 and y at 0. The reset place, 808, lies a
    // little inside that limit.
    EXPECT_EQ(single.state.fallbackSidebarPosition, QPointF(814, 0));
    createMirror(single.state, Formation(), 1.0);
    createMirror(single.state, Formation(), 1.0);
    single.state.mirrorPositions[1] = QPointF(300, 300);
    await(single.exchange->resetWindowPositions());
    EXPECT_EQ(single.state.fallbackSidebarPosition, QPointF(808, 0));
    EXPECT_EQ(single.state.mirrorPositions[1], QPointF(62, 62));
    EXPECT_TRUE(single.calls.empty());

    single.state.presetGroup = QStringLiteral("炮位");
    // Tab 2 is already the open one here, so this call counts as choosing it again.
    single.exchange->selectToolboxTab(2);
    EXPECT_FALSE(single.state.presetGroup) << "choosing the open tab again closes the preset list";
}

TEST(SidebarTest, ToolboxLeavesThroughTheMainActionAndResetFailuresAreShown) {
    PageFixture toolbox(true);
    toolbox.attach();
    await(toolbox.exchange->leave());
    // The toolbox does not open the library itself; it asks the main page to, with the same kind
    // of message as its other actions.
    ASSERT_EQ(toolbox.calls.size(), 1u);
    EXPECT_EQ(toolbox.calls[0].method, QStringLiteral("mainAction"));
    EXPECT_EQ(toolbox.calls[0].arguments["action"], "library");

    PageFixture main(false);
    main.attach();
    // The host answers normally but with false, so this covers a refusal and not a channel error.
    // The failure is reported through the page's message callback.
    main.host.setMethodCallHandler(
        [](const MethodCall&, const MethodResult& result) { result.success(false); });
    await(main.exchange->resetWindowPositions());
    EXPECT_EQ(main.messages, QStringList{QStringLiteral("窗口复位失败：窗口暂时无法复位")});
}

// The exchange installed in a real page: start-up over the engine's bridge, then a toolbox edit
// through the host and a stale main action.
TEST(WindowExchangeInPageTest, ThePageAttachesPublishesAndAppliesToolboxEdits) {
    test::EngineFixture engine(EngineRole::Main);
    MethodChannel host = engine.hostChannel(WindowBridge::kChannelName);
    std::vector<MethodCall> calls;
    host.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
        calls.push_back(call);
        result.success(true);
    });
    // Each reply can queue further work, so one pass is not enough. The fixed number of rounds
    // lets the chain run out and still ends if something keeps posting events.
    const auto settle = [] {
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::processEvents();
            drainEvents();
        }
    };
    EditorSessionOptions options;
    options.persistDraft = false;
    EditorSessionPtr session = EditorSession::create(nullptr, options);
    EditorPageController page(
        *engine.context, EditorPageDescription{.session = session, .dataPath = QStringLiteral("/d.sqlite")});
    // The host handler is in place before this call, because start-up talks to the host and waits
    // for its answers.
    page.setUp();
    settle();
    WindowExchange* exchange = windowExchange(page);
    ASSERT_NE(exchange, nullptr);
    EXPECT_TRUE(page.state().nativeWindows);
    std::vector<std::string> methods;
    for (const MethodCall& call : calls) methods.push_back(call.method.toStdString());
    EXPECT_EQ(methods, (std::vector<std::string>{"initialize", "publishState", "setSidebarVisible"}));

    ChannelValue edit = exchange->windowState();
    // Replacing only documentJson is enough, since it takes precedence over the "document" key,
    // which still holds the old formation here.
    edit["documentJson"] = toUtf8(canonicalDocumentText(withSun(2500)));
    calls.clear();
    const ChannelReply applied = await(host.call(QStringLiteral("applyToolboxState"), edit));
    EXPECT_TRUE(applied.isTrue());
    EXPECT_EQ(session->document().sunValue(), 2500);
    EXPECT_EQ(session->undoStack().size(), 1u);
    settle();
    int publishes = 0;
    for (const MethodCall& call : calls) publishes += call.method == QLatin1String("publishState");
    EXPECT_EQ(publishes, 1) << "the new main state, once";

    const ChannelValue stale{{"action", "undo"}, {"documentToken", "other:0"}};
    const ChannelReply refused = await(host.call(QStringLiteral("mainAction"), stale));
    ASSERT_TRUE(refused.isValue());
    EXPECT_EQ(refused.value(), false);
    // The edit above left one undo step, so running this action would have taken the document
    // back. The value 2500 shows that a foreign token stops it before anything happens.
    EXPECT_EQ(session->document().sunValue(), 2500);
    page.dispose();
}

}  // namespace
}  // namespace nuv
