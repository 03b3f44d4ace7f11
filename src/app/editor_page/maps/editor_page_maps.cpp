/*
 * Changes the map of the open document and puts built-in presets on the board. Each of the two
 * jobs has a sidebar path, which encodes an action and awaits the main page, and a local path,
 * which edits or navigates directly. The preset list is driven by three fields of the page state:
 * presetGroup says a list is open, layoutGroup remembers the last layout group, and presetRows
 * picks between formations and layouts. The entry points the user triggers catch exceptions after
 * their awaits and show them as page messages.
 */
#include "app/editor_page/maps/editor_page_maps.h"

#include "app/engine_context.h"
#include "app/editor_page/window_exchange/window_actions.h"
#include "domain/errors.h"
#include "domain/original_catalog.h"

namespace nuv {

namespace {

const QString kFormations = QStringLiteral("阵型");
const QString kCobs = QStringLiteral("炮位");
const QString kGlooms = QStringLiteral("无炮");

// The scene of a layout preset, from its name's prefix.
QString layoutMapId(const OriginalPreset& preset) {
    if (preset.name.startsWith(QStringLiteral("泳池-"))) return QStringLiteral("pool");
    if (preset.name.startsWith(QStringLiteral("草地-"))) return QStringLiteral("day");
    if (preset.name.startsWith(QStringLiteral("屋顶-"))) return QStringLiteral("roof");
    throw FormatError(QStringLiteral("Unknown layout scene: ") + preset.name);
}

// Pieces keep their order and their cells; one that does not fit the map is dropped, not moved.
QList<Piece> fitting(const QList<Piece>& pieces, const BoardMap& map) {
    QList<Piece> kept;
    for (const Piece& piece : pieces) {
        if (Formation::fits(piece, map)) kept.append(piece);
    }
    return kept;
}

}  // namespace

EditorPageMaps::EditorPageMaps(std::unique_ptr<EditorPageAccess> page, EditorPageDialogs dialogs,
                               const OriginalCatalog& catalog, Navigate navigate, QObject* parent)
    : QObject(parent),
      page_(std::move(page)),
      dialogs_(std::move(dialogs)),
      catalog_(&catalog),
      navigate_(std::move(navigate)) {}

EditorPageMaps::~EditorPageMaps() = default;

bool EditorPageMaps::keepPlantsOnMapChange() const {
    return page_->state().keepPlantsOnMapChange->value();
}

void EditorPageMaps::setKeepPlantsOnMapChange(bool keep) {
    page_->rebuild([keep](EditorPageState& s) { s.keepPlantsOnMapChange->setValue(keep); });
}

void EditorPageMaps::setPresetChangeMap(bool change) {
    page_->rebuild([change](EditorPageState& s) { s.presetChangeMap = change; });
}

QCoro::Task<void> EditorPageMaps::chooseMapFromCatalog() {
    QPointer<EditorPageMaps> self(this);
    // The session, token and canonical text are noted before the picker opens, because the
    // document can change while the picker is awaited. They are compared afterwards, so a choice
    // made for one document is not applied to another.
    const EditorSessionPtr session = page_->session();
    const QString token = page_->documentToken();
    const Formation document = session->document();
    const QString text = canonicalText(document);
    std::optional<QString> failure;
    try {
        auto picking = dialogs_.mapPicker(
            document, document.mapId(), *page_->state().keepPlantsOnMapChange,
            [self](bool keep) {
                if (self) self->setKeepPlantsOnMapChange(keep);
            },
            session->readOnly());
        const std::optional<MapPickerResult> chosen = co_await picking;
        // The self test has to come before page_, which is a member and is gone if this object
        // died during the await. A cancelled picker or a session that is now read-only ends
        // quietly, without a message.
        if (!chosen || !self || !page_->mounted() || session->readOnly()) co_return;
        if (page_->session() != session || page_->documentToken() != token ||
            canonicalText(session->document()) != text) {
            throw StateError(QStringLiteral("主画面已更新，请重新选择地图"));
        }
        auto applying = applyMapSelection(chosen->mapId, chosen->keepPlants);
        co_await applying;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure && self) page_->message(*failure);
}

QCoro::Task<void> EditorPageMaps::applyMapSelection(QString mapId, bool keepPlants) {
    const EditorSessionPtr session = page_->session();
    if (session->readOnly()) co_return;
    // The sidebar does not edit its own copy: it sends the choice with baseFingerprint and returns
    // once the main page has answered.
    if (page_->sidebar()) {
        const EncodedAction sent =
            ChangeMapAction{mapId, keepPlants, page_->state().baseFingerprint}.encode();
        auto forwarding = page_->mainAction(sent.name, sent.payload);
        co_await forwarding;
        co_return;
    }
    // Ends any open gesture before the document is read below, so the new document is not built
    // from a state the gesture could still change.
    page_->finishGesture();
    const BoardMap& map = BoardMap::byId(mapId);
    const Formation document = session->document();
    const QList<Piece> kept = keepPlants ? fitting(document.objects(), map) : QList<Piece>();
    // Map and pieces change in a single execute, so the session is not given the new map with
    // pieces that do not fit it. Without keepPlants the piece list is empty.
    session->execute(document.copy(FormationChanges{.mapId = map.id, .pieces = kept}));
    page_->cancelPlanting();
    page_->rebuild([mapId](EditorPageState& s) {
        s.pendingMapId = mapId;
        // The hovered cell belongs to the old map and may not exist on the new one, such as a cell
        // in the sixth row after a change to five rows.
        s.hoveredCell.reset();
    });
    page_->fit();
}

QString EditorPageMaps::presetLayoutLabel(const QString& group) {
    if (group == kCobs) return QStringLiteral("甲哥布局");
    if (group == kGlooms) return QStringLiteral("乙哥布局");
    return group + QStringLiteral("布局");
}

// Returns a reference into the catalog, not a copy. A group other than the two layout groups gets
// the formations.
const QList<OriginalPreset>& EditorPageMaps::presetSources(const QString& group) const {
    if (group == kCobs) return catalog_->cobLayouts();
    if (group == kGlooms) return catalog_->gloomLayouts();
    return catalog_->formations();
}

void EditorPageMaps::chooseFormationPreset(const QString& group) {
    const int rows = page_->session()->document().map().rows;
    // presetRows also serves as the mode: 0 lists formations, 5 or 6 lists layouts. Opening 炮位 on
    // a six-row map gives 6 and on any other map 5, while 阵型 gives 0 and leaves layoutGroup alone,
    // so the row chips can return to the last layouts.
    page_->rebuildDirectly([group, rows](EditorPageState& s) {
        s.toolboxTab = 1;
        s.presetGroup = group;
        if (group != kFormations) s.layoutGroup = group;
        s.presetRows = group == kFormations ? 0 : (rows == 6 ? 6 : 5);
    });
}

void EditorPageMaps::closePresetList() {
    page_->rebuildDirectly([](EditorPageState& s) { s.presetGroup.reset(); });
}

void EditorPageMaps::setPresetRows(int rows) {
    page_->rebuildDirectly([rows](EditorPageState& s) { s.presetRows = rows; });
}

QString EditorPageMaps::presetListGroup() const {
    // Follows presetRows and not presetGroup: after 炮位 is opened and the rows are set to 0, the
    // list shows 阵型; setting them to 6 brings 炮位 back.
    return page_->state().presetRows != 0 ? page_->state().layoutGroup : kFormations;
}

QList<OriginalPreset> EditorPageMaps::presetListEntries() const {
    const QString group = presetListGroup();
    if (group == kFormations) return presetSources(group);
    const int rows = page_->state().presetRows;
    QList<OriginalPreset> entries;
    for (const OriginalPreset& preset : presetSources(group)) {
        if (BoardMap::byId(layoutMapId(preset)).rows == rows) entries.append(preset);
    }
    return entries;
}

QCoro::Task<void> EditorPageMaps::useFormationPreset(QString group, int index,
                                                     std::optional<bool> changeMap) {
    // An explicit argument wins over the stored checkbox. The resolved value serves the local
    // path; the sidebar's action carries the optional as it was given.
    const bool change = changeMap.value_or(page_->state().presetChangeMap);
    QPointer<EditorPageMaps> self(this);
    std::optional<QString> failure;
    try {
        if (page_->sidebar()) {
            // The main page applies it; its refusal is reported here, where the user chose it.
            const EncodedAction sent = UsePresetAction{group, index, changeMap}.encode();
            auto forwarding = page_->mainAction(sent.name, sent.payload);
            co_await forwarding;
        } else {
            auto running = runPreset(group, index, change);
            co_await running;
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure && self) page_->message(QStringLiteral("打开阵型失败：") + *failure);
}

// Errors are thrown from here and useFormationPreset turns them into a message. navigate_ receives
// the finished formation, so the session is not edited in this method.
QCoro::Task<void> EditorPageMaps::runPreset(QString group, int index, bool changeMap) {
    QPointer<EditorPageMaps> self(this);
    const QList<OriginalPreset>& sources = presetSources(group);
    // Searches by the preset's own index, which need not be its position in the list.
    const auto found = std::find_if(sources.begin(), sources.end(),
                                    [index](const OriginalPreset& preset) { return preset.index == index; });
    if (found == sources.end()) throw ArgumentError(QStringLiteral("预制名阵已不存在"));
    const OriginalPreset preset = *found;
    const Formation current = page_->session()->document();
    Formation formation =
        group == kFormations ? preset.decode(QStringLiteral("pool")) : preset.decode(current.mapId());
    // A layout is added to the board: with 10 pieces there and 4 in the layout, the result has 14
    // on the current map, whatever changeMap says. Any other preset replaces the board, and
    // without changeMap it takes the current map and loses the pieces that do not fit.
    if (preset.layoutOnly) {
        formation = current.copy(FormationChanges{.pieces = current.objects() + formation.objects()});
    } else if (!changeMap) {
        formation = formation.copy(FormationChanges{.mapId = current.mapId(),
                                                    .pieces = fitting(formation.objects(), current.map())});
    }
    auto navigating = navigate_(formation, FormationFileLink{preset.name, {}, {}, {}});
    co_await navigating;
    // Reached only if navigation did not throw, so after a failure the list stays open for another
    // pick.
    if (self && page_->mounted()) {
        page_->rebuildDirectly([](EditorPageState& s) {
            s.presetGroup.reset();
            s.toolboxTab = 1;
        });
    }
}

}  // namespace nuv
