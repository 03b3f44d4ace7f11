/*
 * Connects the quick-layout buttons and the toolbox services to the whole-formation operations of
 * OriginalActions. A click or service call ends in runQuickLayout or runQuickImitate, which wrap
 * the chosen operation in a callback; loadResult applies it to the session's current document and
 * passes the new formation to the archive features for loading. Resetting plant states takes
 * another path, straight to EditorPagePlanting. Stored callbacks hold the page through a QPointer,
 * so a call that comes after the page is destroyed does nothing.
 */
#include "app/editor_page/quick_layout/editor_page_quick_layout.h"

#include "app/editor_page/editor_page_archive_features.h"
#include "app/editor_page/planting/editor_page_planting.h"
#include "app/toolbox/editor_page_toolbox.h"
#include "app/editor_page/quick_layout/original_actions.h"
#include "domain/errors.h"
#include "editor/dialog_support.h"
#include "platform/app_language.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

namespace nuv {
namespace {

// Loads the result as the document through the one door every new formation takes (in the
// toolbox that door forwards it to the main page); the document keeps its name.
QCoro::Task<void> loadResult(QPointer<EditorPageController> page,
                             std::function<Formation(const Formation&)> operation) {
    try {
        // The page needs no check here: a QCoro task starts running at once, so nothing has
        // suspended since the caller passed a live page. The operation runs inside the try so that
        // its exceptions also become a message.
        const Formation result = operation(page->session()->document());
        EditorPageArchiveFeatures* features = EditorPageArchiveFeatures::of(*page);
        if (!features) throw StateError(QStringLiteral("无法载入阵型"));
        auto navigating = features->transfer().navigateFormation(result);
        co_await navigating;
    } catch (const std::exception& error) {
        // The page can be destroyed while the load is suspended, so the guard is tested before the
        // message is shown.
        if (page) page->message(failureText(error));
    }
}

QPushButton* actionButton(AppLanguage& language, const QString& label, const QString& key, QWidget* parent) {
    auto* button = textButton(language.text(label), key, parent);
    return button;
}

}  // namespace

// The reference `page` is used only before the first suspension. After that, the work relies on
// the guarded pointer and on the lambda's own copy of `name`.
QCoro::Task<void> runQuickLayout(EditorPageController& page, QString name) {
    auto loading = loadResult(QPointer<EditorPageController>(&page), [name](const Formation& formation) {
        return OriginalActions::apply(formation, name);
    });
    co_await loading;
}

QCoro::Task<void> runQuickImitate(EditorPageController& page, QString kind) {
    auto loading = loadResult(QPointer<EditorPageController>(&page), [kind](const Formation& formation) {
        return OriginalActions::imitate(formation, kind);
    });
    co_await loading;
}

QWidget* quickLayoutActions(EditorPageController& page, QWidget* parent) {
    AppLanguage& language = page.context().language();
    QPointer<EditorPageController> guard(&page);
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);

    // Builds one heading and its button grid. It captures by reference because it is only called
    // while this function runs; the click handlers below outlive the function and therefore
    // capture by value.
    const auto section = [&](const QString& heading, const QStringList& names, bool imitate) {
        column->addWidget(new QLabel(language.text(heading), box));
        auto* grid = new QGridLayout;
        for (int index = 0; index < names.size(); ++index) {
            const QString name = names.at(index);
            // The key is built from the untranslated name, so it stays the same in every language,
            // and the prefix separates a layout action from an imitate kind of the same name, such
            // as 花盆.
            const QString key =
                (imitate ? QStringLiteral("lazy-imitate-") : QStringLiteral("lazy-action-")) + name;
            auto* button = actionButton(language, name, key, box);
            if (name == u"搭梯") button->setToolTip(language.text(QStringLiteral("为陆地第2–6列的南瓜搭梯")));
            if (name == u"碾花盆")
                button->setToolTip(
                    language.text(QStringLiteral("移除陆地玉米炮右侧格子的底座，保留左侧底座和玉米炮。")));
            if (name == u"炸荷叶")
                button->setToolTip(
                    language.text(QStringLiteral("移除水路玉米炮右侧格子的底座，保留左侧底座和玉米炮。")));
            // With `box` as context, the connection ends when the box is destroyed. Dropping the
            // returned task does not cancel it: a QCoro coroutine runs on to its end by itself.
            QObject::connect(button, &QPushButton::clicked, box, [guard, name, imitate] {
                if (!guard) return;
                QCoro::Task<void> running =
                    imitate ? runQuickImitate(*guard, name) : runQuickLayout(*guard, name);
            });
            // Four buttons per row: index 6, the seventh, lands in row 1, column 2.
            grid->addWidget(button, index / 4, index % 4);
        }
        column->addLayout(grid);
    };
    section(QStringLiteral("一键布局"), OriginalActions::layoutNames(), false);
    section(QStringLiteral("一键模仿"), OriginalActions::imitateKinds(), true);

    auto* reset = actionButton(language, QStringLiteral("植物恢复默认状态"),
                               QStringLiteral("lazy-reset-plant-states"), box);
    reset->setToolTip(language.text(QStringLiteral("将全部植物恢复为默认状态，可撤销")));
    // The read-only state is read once, when the view is built.
    reset->setEnabled(!page.session()->readOnly());
    QObject::connect(reset, &QPushButton::clicked, box, [guard] {
        if (!guard) return;
        if (EditorPagePlanting* planting = EditorPagePlanting::of(*guard)) planting->resetAllPlantStates();
    });
    column->addWidget(reset, 0, Qt::AlignLeft);
    return box;
}

void installQuickLayout(EditorPageController& page) {
    page.views().quickLayoutActions = [](EditorPageController& owner, QWidget* parent) {
        return quickLayoutActions(owner, parent);
    };
    // The quick-layout tab of the toolbox runs the same actions.
    QPointer<EditorPageController> guard(&page);
    ToolboxServices& services = EditorPageToolbox::of(page).services();
    // These lambdas are plain functions that return a task, not coroutines, so no suspended frame
    // depends on their captures. When the page is gone, the inner captureless coroutine supplies a
    // task that is already finished, which callers can still await.
    services.quickLayout = [guard](QString name) -> QCoro::Task<void> {
        if (!guard) return []() -> QCoro::Task<void> { co_return; }();
        return runQuickLayout(*guard, std::move(name));
    };
    services.quickImitate = [guard](QString kind) -> QCoro::Task<void> {
        if (!guard) return []() -> QCoro::Task<void> { co_return; }();
        return runQuickImitate(*guard, std::move(kind));
    };
    services.resetAllPlantStates = [guard] {
        if (!guard) return;
        if (EditorPagePlanting* planting = EditorPagePlanting::of(*guard)) planting->resetAllPlantStates();
    };
}

}  // namespace nuv
