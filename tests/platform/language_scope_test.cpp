/*
 * Checks how LanguageScope carries a language change to the widgets below it, when it polls the
 * host, and how QtBaseTranslations swaps Qt's own texts and the default locale. ManualTimer
 * replaces real time and ticks only on fire(), while AnsweringHost counts the questions it gets.
 * Probe shows one translated text and counts LanguageChange events, so a test can tell that a
 * change arrived and that it arrived once. Probes hold a reference to their AppLanguage, so tests
 * declare it before the scopes.
 */
#include "platform/language_scope.h"
#include "platform/app_language.h"
#include "platform/language_host.h"
#include "platform/language_qt_translations.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QThreadPool>

namespace nuv {
namespace {

class ManualTimer final : public PollTimer {
  public:
    void start(std::chrono::milliseconds interval, std::function<void()> onTimeout) override {
        this->interval = interval;
        tick = std::move(onTimeout);
        active = true;
    }
    // Leaves tick in place: the callback may stop its own timer, and clearing the function then
    // would destroy it while it runs.
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    void fire() {
        // A stopped timer stays silent even though its callback is still stored.
        if (active) tick();
    }

    std::chrono::milliseconds interval{0};
    std::function<void()> tick;
    bool active = false;
};

class AnsweringHost final : public LanguageHost {
  public:
    // nullopt plays a host that names no language; a test can set it midway to let the host speak
    // up.
    std::optional<QString> language;
    int asks = 0;
    QCoro::Task<std::optional<QString>> getLanguage() override {
        ++asks;
        co_return language;
    }
    // What the app sends is dropped, so `language` changes only when a test sets it.
    void setLanguage(const QString&, bool) override {}
};

// Retranslates itself the way every widget of the program does.
class Probe : public QLabel {
  public:
    Probe(AppLanguage& language, QWidget* parent = nullptr) : QLabel(parent), language_(language) {
        // Sets the first text directly, so `changes` counts LanguageChange events alone.
        retranslate();
    }
    int changes = 0;

  protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            ++changes;
            retranslate();
        }
        QLabel::changeEvent(event);
    }

  private:
    void retranslate() { setText(language_.text(QStringLiteral("关闭"))); }
    AppLanguage& language_;
};

void settle() {
    for (int i = 0; i < 4; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

class LanguageScopeTest : public ::testing::Test {
  protected:
    // Ownership of the timer moves into the scope, so *timer is set before the move, after which
    // `manual` is empty. The builder captures by reference and the tests read *probe as soon as
    // this returns, so the scope has to call it within its constructor.
    std::unique_ptr<LanguageScope> makeScope(AppLanguage& language, Probe** probe, ManualTimer** timer,
                                             QWidget* parent = nullptr) {
        auto manual = std::make_unique<ManualTimer>();
        *timer = manual.get();
        return std::make_unique<LanguageScope>(
            language, [&] { return *probe = new Probe(language); }, parent, std::move(manual));
    }

    QTemporaryDir dir;
    AnsweringHost host;
};

TEST_F(LanguageScopeTest, RetranslatesOnlyItsOwnSubtreeAndKeepsItsContent) {
    AppLanguage language(dir.path(), nullptr);
    AppLanguage otherEngine(dir.path(), nullptr);
    Probe* probe = nullptr;
    ManualTimer* timer = nullptr;
    auto scope = makeScope(language, &probe, &timer);
    // A dialog is a window of its own but still a QObject child of probe, so it belongs to the
    // subtree that must be retranslated.
    auto* dialog = new QDialog(probe);  // a window opened from inside the scope
    auto* inDialog = new Probe(language, dialog);
    Probe* otherProbe = nullptr;
    ManualTimer* otherTimer = nullptr;
    auto otherScope = makeScope(otherEngine, &otherProbe, &otherTimer);
    // A nested scope passes the change on but does not send one of its own.
    Probe* nestedProbe = nullptr;
    ManualTimer* nestedTimer = nullptr;
    // release() leaves nested to its Qt parent, probe, which deletes its children. A second owner
    // could delete it again.
    auto* nested = makeScope(language, &nestedProbe, &nestedTimer, probe).release();

    EXPECT_TRUE(scope->isOutermost());
    EXPECT_FALSE(nested->isOutermost());
    EXPECT_EQ(probe->text(), QStringLiteral("关闭"));

    QCoro::waitFor(language.setLanguage(QStringLiteral("en")));  // the folder is writable: no failure
    // Still the same widget: the content is told to retranslate, not built anew.
    EXPECT_EQ(scope->content(), probe);
    EXPECT_EQ(probe->text(), QStringLiteral("Close"));
    EXPECT_EQ(inDialog->text(), QStringLiteral("Close"));
    EXPECT_EQ(probe->changes, 1);
    // Had the nested scope sent an event of its own besides passing on the outer one, this would
    // be 2.
    EXPECT_EQ(nestedProbe->changes, 1);
    // otherEngine shares the folder but is a separate AppLanguage, so a change made on `language`
    // must not reach its widgets.
    EXPECT_EQ(otherProbe->changes, 0);
    EXPECT_EQ(otherProbe->text(), QStringLiteral("关闭"));
    EXPECT_EQ(probe->locale().language(), QLocale::English);
    EXPECT_EQ(otherProbe->locale().language(), QLocale::Chinese);
}

// Three ticks are traced: the first finds the host without a language, the second gets "en", and
// the third finds the language confirmed and stops the timer without asking again.
TEST_F(LanguageScopeTest, OutermostScopePollsUntilTheHostConfirms) {
    AppLanguage language(dir.path(), &host);
    Probe* probe = nullptr;
    ManualTimer* timer = nullptr;
    auto scope = makeScope(language, &probe, &timer);
    Probe* nestedProbe = nullptr;
    ManualTimer* nestedTimer = nullptr;
    auto* nested = makeScope(language, &nestedProbe, &nestedTimer, probe).release();

    ASSERT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval, std::chrono::milliseconds(2000));
    EXPECT_FALSE(nestedTimer->isActive());

    timer->fire();  // host silent, no file
    settle();
    EXPECT_EQ(host.asks, 1);
    // Resolved is not confirmed: a language is in force, but polling goes on because the host has
    // not named one.
    EXPECT_TRUE(language.isResolved());
    EXPECT_FALSE(language.isHostConfirmed());

    host.language = QStringLiteral("en");
    timer->fire();
    settle();
    EXPECT_EQ(host.asks, 2);
    EXPECT_EQ(probe->text(), QStringLiteral("Close"));
    // No settle() follows, so the tick itself has to stop the timer.
    timer->fire();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(host.asks, 2);

    // Taken out of the outer scope, the nested one becomes outermost (and sees the host confirmed).
    nested->setParent(nullptr);
    EXPECT_TRUE(nested->isOutermost());
    EXPECT_FALSE(nestedTimer->isActive());
    // With its parent gone, nothing else would delete it.
    delete nested;
}

TEST(QtBaseTranslations, InstallsChineseQtTextsOnlyWhileChineseIsInForce) {
    const QString cancel = QStringLiteral("Cancel");
    // A lambda, so the lookup is made afresh after each apply().
    auto qtText = [&] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    {
        QtBaseTranslations translations;
        // The result tells whether the Chinese texts are in place, so the false for "en" below is
        // not a failure.
        EXPECT_TRUE(translations.apply(QStringLiteral("zh")));
        EXPECT_EQ(qtText(), QStringLiteral("取消"));
        EXPECT_EQ(QLocale().language(), QLocale::Chinese);
        EXPECT_FALSE(translations.apply(QStringLiteral("en")));
        EXPECT_EQ(qtText(), cancel);
        // The file panels' type names come from the default locale.
        EXPECT_EQ(QLocale().language(), QLocale::English);
        const QString type = QMimeDatabase().mimeTypeForName(QStringLiteral("application/json")).comment();
        // Tests for Chinese script only, since the exact English wording belongs to the MIME
        // database.
        EXPECT_FALSE(type.contains(QRegularExpression(QStringLiteral("\\p{Han}")))) << type.toStdString();
        // Leaves the Chinese texts installed at the end of the block, so the destructor has
        // something to remove.
        EXPECT_TRUE(translations.apply(QStringLiteral("zh")));
    }
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(qtText(), cancel);  // removed with its owner

    // A folder without translation files makes apply() return false even for "zh", and nothing
    // counts as installed.
    QTemporaryDir empty;
    QtBaseTranslations missing(empty.path());
    EXPECT_FALSE(missing.apply(QStringLiteral("zh")));
    EXPECT_FALSE(missing.isInstalled());
}

}  // namespace
}  // namespace nuv
