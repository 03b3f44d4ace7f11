/*
 * Builds the widgets for changing the map and picking presets, as free functions that keep no
 * state of their own. They read the page state once while building and send clicks back to
 * EditorPageMaps, so another row choice shows other entries only when the list is built again.
 * Handlers hold the maps object through a QPointer and do nothing once it is gone. A picked entry
 * goes through usePickedPreset to useFormationPreset, which applies it or reports the failure.
 */
#include "app/editor_page/maps/map_preset_views.h"

#include "app/editor_page/maps/editor_page_maps.h"
#include "app/engine_context.h"
#include "domain/errors.h"
#include "library/browser_presets.h"
#include "library/library_browser.h"
#include "library/library_presets.h"
#include "platform/app_language.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace nuv {

namespace {

const AppLanguage& languageOf(EditorPageMaps& maps) {
    return maps.page().context().language();
}

QCheckBox* checkBox(EditorPageMaps& maps, const QString& text, const QString& key, bool checked,
                    QWidget* parent) {
    auto* box = new QCheckBox(languageOf(maps).text(text), parent);
    box->setObjectName(key);
    // Set before the callers connect to toggled, so giving the box its first value does not write
    // back to the page state.
    box->setChecked(checked);
    return box;
}

// The entries of the open list: the library's presets for the formations, else the group's layouts
// of the chosen row count, each drawn on the scene its name gives.
LibraryPresetList pickerPresets(EditorPageMaps& maps, LibraryPresets& presets, const QString& group) {
    if (group == u"阵型") return presets.all();
    LibraryPresetList layouts;
    for (const OriginalPreset& preset : maps.presetListEntries()) {
        try {
            layouts.append(LibraryPreset::layout(presets, preset, group));
        } catch (const FormatError&) {
            // A layout without a known scene cannot be drawn or loaded; it is not offered.
        }
    }
    return layouts;
}

// In the toolbox the main page applies the preset and closes only its own list; the list the user
// picked from closes here once the main page has answered.
QCoro::Task<void> usePickedPreset(QPointer<EditorPageMaps> maps, QString group, int index) {
    auto applying = maps->useFormationPreset(group, index);
    co_await applying;
    // On the main page a successful pick has already closed the list. In the sidebar,
    // useFormationPreset reports a refusal as a message instead of throwing, so the list closes
    // after either answer. The presetGroup test skips the rebuild if it was closed meanwhile.
    if (maps && maps->page().sidebar() && maps->page().state().presetGroup) maps->closePresetList();
}

}  // namespace

QWidget* mapChangeControls(EditorPageMaps& maps, const QString& key, QWidget* parent) {
    QPointer<EditorPageMaps> owner(&maps);
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* change = new QPushButton(languageOf(maps).text(QStringLiteral("更换地图")), row);
    change->setObjectName(key);
    QObject::connect(change, &QPushButton::clicked, row, [owner] {
        // The task object ends with this handler, but a QCoro coroutine runs on without it. Nobody
        // awaits the result, so chooseMapFromCatalog has to report its own errors.
        if (owner) QCoro::Task<void> detached = owner->chooseMapFromCatalog();
    });
    layout->addWidget(change);
    ObservableFlag& keep = *maps.page().state().keepPlantsOnMapChange;
    QCheckBox* box = checkBox(maps, QStringLiteral("更换时保留植物"),
                              QStringLiteral("original-map-keep-plants"), keep.value(), row);
    // Only the checkbox is disabled for a read-only session. The button still opens the picker,
    // which is told about the read-only state, and applyMapSelection refuses the edit.
    box->setEnabled(!maps.page().session()->readOnly());
    // Flag and box follow each other without looping. When the user unticks the box,
    // toggled(false) finds the flag true and stores false; the flag's signal then sets the box to
    // the value it already has, and setChecked emits nothing for that.
    QObject::connect(&keep, &ObservableFlag::changed, box, [box](bool value) { box->setChecked(value); });
    QObject::connect(box, &QCheckBox::toggled, row, [owner](bool value) {
        if (owner && owner->keepPlantsOnMapChange() != value) owner->setKeepPlantsOnMapChange(value);
    });
    layout->addWidget(box);
    return row;
}

QWidget* presetSelector(EditorPageMaps& maps, const QString& group, int count, QWidget* parent) {
    QPointer<EditorPageMaps> owner(&maps);
    const AppLanguage& language = languageOf(maps);
    const bool formations = group == u"阵型";
    const QString title = formations ? QStringLiteral("阵型选择") : EditorPageMaps::presetLayoutLabel(group);
    // The count comes from the caller and is only displayed: 12 formations read "12 个名阵，与存档库共用"
    // before translation. Number and words are looked up as one text.
    const QString subtitle = QString::number(count) + QStringLiteral(" 个") +
                             (formations ? QStringLiteral("名阵，与存档库共用") : QStringLiteral("局部布局"));
    auto* tile = new QPushButton(
        language.text(title) + QLatin1Char('\n') + language.text(subtitle) + QStringLiteral("  ›"), parent);
    tile->setObjectName(QStringLiteral("preset-selector-") + group);
    QObject::connect(tile, &QPushButton::clicked, tile, [owner, group] {
        if (owner) owner->chooseFormationPreset(group);
    });
    return tile;
}

QWidget* presetList(EditorPageMaps& maps, QWidget* parent) {
    QPointer<EditorPageMaps> owner(&maps);
    const AppLanguage& language = languageOf(maps);
    const EditorPageState& state = maps.page().state();
    // Taken from presetListGroup and not from state.presetGroup, because the chips below change
    // only presetRows and can turn an open layout list into the formations list.
    const QString group = maps.presetListGroup();
    const bool formations = group == u"阵型";

    auto* list = new QWidget(parent);
    list->setObjectName(QStringLiteral("formation-preset-picker"));
    auto* layout = new QVBoxLayout(list);

    auto* header = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("‹"), list);
    back->setObjectName(QStringLiteral("preset-picker-back"));
    back->setToolTip(language.text(QStringLiteral("返回布局")));
    QObject::connect(back, &QPushButton::clicked, list, [owner] {
        if (owner) owner->closePresetList();
    });
    header->addWidget(back);
    header->addWidget(new QLabel(language.text(formations ? QStringLiteral("预制名阵")
                                                          : EditorPageMaps::presetLayoutLabel(group)),
                                 list),
                      1);
    layout->addLayout(header);

    auto* chips = new QHBoxLayout;
    // The numbers are values of presetRows: 0 stands for the formations, 6 and 5 for layouts on
    // scenes with that many rows.
    for (const auto& [rows, text] :
         {std::pair{0, QStringLiteral("阵型选择")}, std::pair{6, QStringLiteral("六行")},
          std::pair{5, QStringLiteral("五行")}}) {
        auto* chip = new QPushButton(language.text(text), list);
        chip->setObjectName(QStringLiteral("preset-rows-") + QString::number(rows));
        chip->setCheckable(true);
        chip->setChecked(state.presetRows == rows);
        QObject::connect(chip, &QPushButton::clicked, list, [owner, rows = rows] {
            if (owner) owner->setPresetRows(rows);
        });
        chips->addWidget(chip, 1);
    }
    layout->addLayout(chips);

    // The map checkbox is offered for formations only; runPreset ignores that choice for a preset
    // marked layoutOnly.
    if (formations) {
        QCheckBox* change =
            checkBox(maps, QStringLiteral("布阵时更换地图"), QStringLiteral("original-preset-change-map"),
                     state.presetChangeMap, list);
        QObject::connect(change, &QCheckBox::toggled, list, [owner](bool value) {
            if (owner) owner->setPresetChangeMap(value);
        });
        layout->addWidget(change);
    } else {
        layout->addWidget(new QLabel(language.text(QStringLiteral("局部布局")), list));
    }

    // The archive browser in its preset-picker mode: search, count and tiles with pictures; a tap
    // loads the entry. It lists only these presets, no archives and no favourites.
    EngineContext& engine = maps.page().context();
    LibraryBrowserInputs inputs;
    inputs.presets = browserPresets(pickerPresets(maps, engine.libraryPresets(), group));
    LibraryBrowserCallbacks callbacks;
    // The callbacks from here to onArchiveAction do nothing, since the picker has no archives to
    // refresh, import or open. Only onPickPreset acts.
    callbacks.onRefresh = []() -> QCoro::Task<void> { co_return; };
    callbacks.onNewFormation = [] {};
    callbacks.onImportProject = [] {};
    callbacks.onImportString = [] {};
    callbacks.onOpenArchive = [](const ArchiveRecord&) {};
    callbacks.onArchiveAction = [](const QString&, const ArchiveRecord&) {};
    callbacks.onPickPreset = [owner, group](const BrowserPresetPtr& picked) {
        // The cast gives null for a row that is not a library preset, and such a pick is ignored.
        const auto* row = dynamic_cast<const LibraryPresetRow*>(picked.get());
        if (owner && row)
            QCoro::Task<void> detached = usePickedPreset(owner, group, row->preset()->preset().index);
    };
    auto* entries = new LibraryBrowser(engine.language(), engine.artwork(), std::move(inputs),
                                       std::move(callbacks), &engine.thumbnails(), list);
    // The name holds both group and row count, such as "toolbox-preset-list-炮位-6", or a final 0
    // for formations, so lists with different contents have different names.
    entries->setObjectName(QStringLiteral("toolbox-preset-list-") + group + QLatin1Char('-') +
                           QString::number(state.presetRows));
    layout->addWidget(entries, 1);
    return list;
}

}  // namespace nuv
