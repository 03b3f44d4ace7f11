#pragma once

// The toolbox of the editor page without its widgets: which tab page shows, the cards tab, the
// appearance and sound options, the settings tab and the live formation code. The views in
// toolbox_view.h read this and forward input here.
//
// Controls of the toolbox that other features of the page own (map changes, presets, quick
// layouts, batch controls, mirrors, image export, loading a formation into the tab) reach those
// features through `ToolboxServices`, which the features fill when they install themselves. A
// service left empty keeps its control disabled (an operation) or leaves it out (a view).

#include "app/editor_page/editor_page_controller.h"
#include "app/editor_page/mirrors/editor_page_mirrors.h"  // kMaxMirrors
#include "domain/formation_exchange.h"
#include "editor/original_assets.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace nuv {

struct ToolboxServices {
    using Builder = std::function<QWidget*(EditorPageController&, QWidget* parent)>;
    // A builder of controls that stand in several tabs, each under its own key.
    using KeyedBuilder = std::function<QWidget*(EditorPageController&, QWidget* parent, const QString& key)>;

    // --- operations
    // Else: the tab is selected and an open preset list closed.
    std::function<void(int tab)> selectToolboxTab;
    // Makes the formation the document of the current tab (or forwards it to the main page).
    std::function<QCoro::Task<void>(Formation formation, QString name)> navigateFormation;
    // Else: the mode is set; leaving batch mode clears the batch selection.
    std::function<void(bool batch)> setSelectionMode;
    std::function<void()> clearFormation;
    std::function<QCoro::Task<void>()> batchPlace;
    std::function<void()> removeSelected;
    std::function<QCoro::Task<void>(QString action)> quickLayout;   // "花盆", "荷叶", …
    std::function<QCoro::Task<void>(QString action)> quickImitate;  // "南瓜", "荷叶", …
    std::function<void()> resetAllPlantStates;
    std::function<void(double scale)> createMirror;
    std::function<QCoro::Task<void>()> generateExportPreview;
    std::function<QCoro::Task<void>()> exportMapPicture;
    // Reads the clipboard's plain text; else the application clipboard.
    std::function<QString()> readClipboard;
    std::function<void(const QString& text)> writeClipboard;

    // --- views
    KeyedBuilder mapChangeControls;  // "更换地图" and "更换时保留植物"
    Builder presetSelector;          // the three preset tiles of the quick-layout tab
    Builder presetPickerContents;    // the open preset list
    Builder webBatchControls;        // the batch controls of the cards tab
    Builder plantingSupportOptions;  // the automatic lily pad and flower pot options
};

// What fills the toolbox below its tab strip.
enum class ToolboxPage { QuickLayouts, Cards, Mirrors, Transfer, Settings, PresetList };

// Effect chips of the cards tab, in order, with the card picture drawn on each.
struct EffectChip {
    const char16_t* effect;
    const char* image;
};
inline constexpr EffectChip kEffectChips[] = {
    {u"模仿者", "Imitater"}, {u"冰冻", "Frozen"}, {u"魅惑", "Charm"},         {u"高亮", "Highlights"},
    {u"阴影", "Dropshadow"}, {u"灰烬", "Ashes"},  {u"半透明", "translucent"},
};

class EditorPageToolbox : public QObject {
    Q_OBJECT
  public:
    // The page's toolbox, made on first use and living as a child of the page.
    static EditorPageToolbox& of(EditorPageController& page);

    ToolboxServices& services() noexcept { return services_; }
    // The toolbox view while one shows this page; dialogs of the toolbox open over its window.
    QWidget* host() const { return host_; }
    void setHost(QWidget* host) { host_ = host; }
    EditorPageController& page() const { return *page_; }

    // --- tabs
    static ToolboxPage pageFor(const EditorPageState& state);
    // A tab of the strip: 0 goes to the archive library, 1 to 5 select that tab.
    void chooseTab(int index);
    bool readOnly() const;

    // --- cards tab
    static QStringList cardsOf(const QString& category);
    // The chip of the shown category hides the cards.
    void toggleCategory(const QString& category);
    bool cardHighlighted(const QString& type) const;
    QCoro::Task<void> tapCard(QString type);
    void setSelectionMode(bool batch);
    void toggleBatchSelectors();
    void setShovelFilter(const QString& filter);
    void useShovel();

    // --- appearance
    void toggleEffect(const QString& effect);
    void setFlip(bool flip);
    void setVertical(bool vertical);
    void setGrowMode(int mode);
    // The frame picker; `place` plants the chosen frame on the batch selection afterwards.
    QCoro::Task<void> chooseAppearance(bool place);
    // Coalesces artwork revisions into one local rebuild after the current turn.
    void updateArtwork();
    // The frame grid of a type's sprite sheet (rows, columns clamped to 1..100, frame width), as
    // the frame picker shows it; none when the type has no sheet to choose from.
    struct FrameSheet {
        SpritePart part;
        int rows = 1;
        int cols = 1;
    };
    std::optional<FrameSheet> frameSheet(const QString& type) const;

    // --- sound
    void setMusicLevel(int level);
    void setSoundLevel(int level);
    bool plantingSoundsUnavailable() const;

    // --- settings tab (document options are undoable edits)
    void setFog(int columns);
    void setDisplay(const QString& key, bool on);
    // "显示阳光、卡片槽": the sun box and the seed bank together.
    void setSunAndSeedBank(bool on);
    // Applies the sun value field; refuses what is not a whole number in range.
    void applySunValue();
    void setWindowStyle(int style);

    // --- transfer tab
    void setExportScale(double scale);
    void setExportBackground(bool on);
    void setPokerWidth(bool on);
    bool mirrorsFull() const;

    // --- live formation code
    void refreshFormationOutput();
    // How many times the live code was generated (it is lazy: one per document and format).
    int outputGenerations() const noexcept { return outputGenerations_; }
    void selectOutputFormat(FormationFormat format);
    QCoro::Task<void> formatForOutput(std::optional<FormationFormat> format = std::nullopt);
    QCoro::Task<void> pasteAndLoadFormation();
    QCoro::Task<void> loadInput();
    void copyOutput();
    void clearInput();
    bool canLoad() const { return bool(services_.navigateFormation); }
    // The toolkit notice line, translated; empty without a notice.
    QString layoutNoticeLine() const;
    bool documentHasZombies() const;

  private:
    explicit EditorPageToolbox(EditorPageController& page);
    void changeSelected(const std::function<Piece(const Piece&)>& change);
    bool edit(const Formation& document);
    QCoro::Task<void> applyLevel(bool music, int level);

    QPointer<EditorPageController> page_;
    QPointer<QWidget> host_;
    ToolboxServices services_;
    int outputGenerations_ = 0;
};

// Installs the toolbox into the page: the toolbox view, the live code refresh and the artwork
// refresh.
void installToolbox(EditorPageController& page);

}  // namespace nuv
