/*
 * Tests the lifecycle state of an engine, the image memory budget sent to the renderer, and the
 * theme built from a seed colour. The engine tests use an EngineFixture and play the host or
 * window side themselves, sending texts, answering calls or showing a widget. The theme test works
 * on plain widgets and needs no engine.
 */
#include "app/app_fixture.h"
#include "platform/app_theme.h"
#include "platform/image_memory.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace nuv {
namespace {

using test::drainEvents;
using test::EngineFixture;

TEST(EngineContextTest, SecondaryEnginesFollowTheLifecycleTexts) {
    EngineFixture fixture(EngineRole::Toolbox, "toolbox");
    std::vector<LifecycleState> seen;
    QObject::connect(fixture.context, &EngineContext::lifecycleStateChanged,
                     [&](LifecycleState s) { seen.push_back(s); });
    TextChannel host(kLifecycleTextChannel, fixture.engine->messenger());
    host.send(kLifecycleHidden);
    host.send(kLifecycleInactive);
    // An unknown text is skipped without a signal, so four sends give three states, in the order
    // sent.
    host.send("AppLifecycleState.unknown");
    host.send(kLifecycleResumed);
    drainEvents();
    EXPECT_EQ(seen, (std::vector<LifecycleState>{LifecycleState::Hidden, LifecycleState::Inactive,
                                                 LifecycleState::Resumed}));
}

TEST(EngineContextTest, MainEngineFollowsItsWindow) {
    EngineFixture fixture(EngineRole::Main);
    QWidget window;
    fixture.engine->view()->setParent(&window);
    EXPECT_EQ(fixture.context->lifecycleState(), LifecycleState::Hidden) << "not shown yet";
    window.show();
    window.activateWindow();
    drainEvents();
    // Whether the window really becomes active depends on the platform, so the test only requires
    // that the state is no longer Hidden.
    EXPECT_NE(fixture.context->lifecycleState(), LifecycleState::Hidden);
    window.hide();
    EXPECT_EQ(fixture.context->lifecycleState(), LifecycleState::Hidden);
    // A QWidget deletes its children, and window is destroyed before fixture. Detaching the view
    // keeps it from being deleted along with the window.
    fixture.engine->view()->setParent(nullptr);
}

TEST(ImageMemoryTest, LimitsAndTheRendererRequest) {
    // The renderer budget is 24 MiB (25165824 bytes) for false and half of that, 12 MiB, for true.
    EXPECT_EQ(ImageMemory::limits(false).decodedCacheBytes, 16777216);
    EXPECT_EQ(ImageMemory::limits(true).decodedCacheImages, 120);
    EXPECT_EQ(ImageMemory::limits(false).rendererCacheBytes, 25165824);
    EXPECT_EQ(ImageMemory::limits(true).rendererCacheBytes, 12582912);

    EngineFixture fixture(EngineRole::Library, "library");
    MethodChannel host = fixture.hostChannel(kRendererChannel);
    ChannelValue asked;
    // The handler notes the requested size and then fails the call. configure must still return
    // its limits and only log the error.
    host.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
        asked = call.arguments;
        result.error("busy", "no");
    });
    // A Qt message handler is a plain function pointer, so the lambda cannot capture and the list
    // has to be static. Clearing it keeps a repeated run from seeing old entries.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    const ImageLimits limits =
        QCoro::waitFor(ImageMemory::configure(fixture.context->channel(kRendererChannel), true));
    host.setMethodCallHandler({});  // not-implemented: passed over silently
    QCoro::waitFor(ImageMemory::configure(fixture.context->channel(kRendererChannel), true));
    qInstallMessageHandler(previous);
    EXPECT_EQ(limits.rendererCacheBytes, 12582912);
    EXPECT_EQ(asked, 12582912);
    // A single entry: the first call logs the error's code and message, and the second adds
    // nothing.
    EXPECT_EQ(logged, QStringList{"Renderer cache budget: busy: no"});
}

TEST(AppThemeTest, SeedSchemeKeepsTheSeedHueAndToneSteps) {
    const ColorScheme scheme = ColorScheme::fromSeed(kThemeSeedColor);
    // hslHueF() gives a fraction of the circle, so it is scaled to degrees. The tolerance of 3
    // degrees leaves room for rounding in the colour channels.
    const double seedHue = QColor::fromRgb(kThemeSeedColor).hslHueF() * 360.0;
    for (const QColor& c : {scheme.primary, scheme.primaryContainer, scheme.onPrimaryContainer}) {
        EXPECT_NEAR(c.hslHueF() * 360.0, seedHue, 3.0);
    }
    EXPECT_NEAR(perceivedTone(scheme.primary), 40.0, 0.5);
    EXPECT_NEAR(perceivedTone(scheme.primaryContainer), 90.0, 0.5);
    EXPECT_NEAR(perceivedTone(scheme.surface), 98.0, 0.5);
    EXPECT_EQ(scheme.onPrimary, QColor(255, 255, 255));

    // Applied to one root only, never to the whole application.
    const QPalette before = QApplication::palette();
    QWidget root;
    QWidget child(&root);
    AppThemeOptions options;
    options.colorScheme = scheme;
    options.pageBackground = QColor::fromRgb(0xFFF4F5F0);
    options.denseOutlinedInputs = true;
    applyAppTheme(&root, buildAppTheme(options));
    // Read from the child, although the theme was applied to root, to show that the palette is
    // inherited.
    EXPECT_EQ(child.palette().color(QPalette::Window), QColor::fromRgb(0xFFF4F5F0));
    EXPECT_EQ(child.palette().color(QPalette::Highlight), scheme.primary);
    EXPECT_TRUE(root.styleSheet().contains("border-radius: 4px"));
    EXPECT_EQ(QApplication::palette(), before);
}

}  // namespace
}  // namespace nuv
