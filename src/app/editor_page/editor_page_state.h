#pragma once

// The state of one editor page, free of widgets so that tests drive it without a display. The
// page's controller (editor_page_controller.h) owns one and changes it only through its rebuild
// hook; the views read it.

#include "app/startup/exit_guards.h"
#include "domain/formation.h"
#include "domain/formation_exchange.h"
#include "domain/ordered_set.h"
#include "editor/board_geometry.h"
#include "editor/editor_session.h"
#include "editor/observable_flag.h"
#include "editor/sprite_presentation.h"
#include "widgets/text_field_controller.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QTransform>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <random>

namespace nuv {

// Tools of the board.
inline constexpr char16_t kToolSelect[] = u"选择";
inline constexpr char16_t kToolPlace[] = u"放置";
inline constexpr char16_t kToolShovel[] = u"铲除";
inline constexpr char16_t kToolImitate[] = u"模仿";

inline constexpr int kMaxPieces = 5000;

// Whether a part of the page holds the keyboard focus. The view moves the real focus when asked
// and reports it back through setFocused.
class FocusNode : public QObject {
    Q_OBJECT
  public:
    explicit FocusNode(QString label, QObject* parent = nullptr)
        : QObject(parent), label_(std::move(label)) {}
    const QString& label() const noexcept { return label_; }
    bool hasFocus() const noexcept { return focused_; }
    void requestFocus() { emit focusRequested(); }
    void unfocus() {
        if (focused_) emit unfocusRequested();
        setFocused(false);
    }
    void setFocused(bool focused) {
        if (focused == focused_) return;
        focused_ = focused;
        emit focusChanged(focused_);
    }

  signals:
    void focusRequested();
    void unfocusRequested();
    void focusChanged(bool focused);

  private:
    QString label_;
    bool focused_ = false;
};

// The zoom and offset of the board view; the view repaints when it changes.
class ObservableTransform : public QObject {
    Q_OBJECT
  public:
    const QTransform& value() const noexcept { return value_; }
    void setValue(const QTransform& value) {
        if (value == value_) return;
        value_ = value;
        emit changed(value_);
    }

  signals:
    void changed(const QTransform& value);

  private:
    QTransform value_;
};

// The scroll position of one toolbox tab. It lives with the page, not in any stored page state,
// so every tab keeps its own position for as long as the page lives.
class ToolboxScrollController : public QObject {
    Q_OBJECT
  public:
    int offset() const noexcept { return offset_; }
    void setOffset(int offset) {
        if (offset == offset_) return;
        offset_ = offset;
        emit offsetChanged(offset_);
    }

  signals:
    void offsetChanged(int offset);

  private:
    int offset_ = 0;
};

inline constexpr int kToolboxTabCount = 6;  // indices 0 to 5

struct EditorPageState {
    // --- tools and new pieces
    QString tool = QString::fromUtf16(kToolSelect);
    QString category = QStringLiteral("植物");
    QString selectedType = QStringLiteral("pea");
    std::optional<QString> selectedId;
    QString shovelFilter = QStringLiteral("智能");
    OrderedSet<QString> effects;
    bool flip = false;
    bool vertical = false;
    int frameRow = 0;
    int frameCol = 0;
    int growMode = 1;
    bool autoLily = true;                          // set from PlantingPreferences at construction
    QString autoPotMode = QStringLiteral("roof");  // likewise
    std::mt19937 random{std::random_device{}()};
    std::unique_ptr<SpritePresentation>
        spritePresentation;  // made by the controller over the engine's artwork

    // --- batch selection
    // cells = batchRows x batchColumns, row by row in the order of batchRows.
    OrderedSet<BoardCell> cells;
    OrderedSet<int> batchRows;
    OrderedSet<int> batchColumns;
    bool batchSelectionMode = false;
    bool batchSelectorsVisible = true;
    QString batchShovelFilter = QStringLiteral("普通植物");
    bool batchClearOpen = false;

    // --- board view and gesture
    std::unique_ptr<ObservableTransform> boardTransform = std::make_unique<ObservableTransform>();
    std::optional<QSizeF> viewportSize;
    bool initialFitScheduled = false;
    std::unique_ptr<FocusNode> canvasFocus = std::make_unique<FocusNode>(QStringLiteral("canvas-shortcuts"));
    QPointer<QWidget> boardKey;  // the board canvas, set by the view while it is laid out
    std::optional<QPointF> pointerPosition;
    std::optional<BoardCell> hoveredCell;
    bool gestureActive = false;
    std::optional<int> activePointer;
    std::optional<Formation> gestureBase;
    QList<Piece> gesturePieces;
    QSet<BoardCell> gestureCells;
    // The document whose hit masks were requested last; documents are told apart by the identity
    // of their shared piece list.
    std::optional<Formation> masksDocument;
    bool seedChooserOpen = false;
    QElapsedTimer feedbackClock;  // started by the controller at construction
    QHash<BoardCell, qint64> growthStarts;
    std::unique_ptr<QTimer> growthTimer;
    std::optional<QString> growthMapId;

    // --- toolbox, codes and export
    int toolboxTab = 2;
    std::array<std::unique_ptr<ToolboxScrollController>, kToolboxTabCount> toolboxScrollControllers = {
        std::make_unique<ToolboxScrollController>(), std::make_unique<ToolboxScrollController>(),
        std::make_unique<ToolboxScrollController>(), std::make_unique<ToolboxScrollController>(),
        std::make_unique<ToolboxScrollController>(), std::make_unique<ToolboxScrollController>()};
    std::optional<QString> presetGroup;
    int presetRows = 5;
    QString layoutGroup = QStringLiteral("炮位");
    bool presetChangeMap = true;
    std::optional<QString> pendingMapId;
    std::unique_ptr<ObservableFlag> keepPlantsOnMapChange = std::make_unique<ObservableFlag>(true);
    bool clearZombiesOnApply = false;
    std::unique_ptr<TextFieldController> pasteController = std::make_unique<TextFieldController>();
    std::unique_ptr<TextFieldController> outputController = std::make_unique<TextFieldController>();
    FormationFormat outputFormat = FormationFormat::Toolkit;
    std::optional<Formation> outputDocument;
    std::optional<FormationFormat> outputDocumentFormat;
    std::optional<QString> outputError;
    QString outputNotice;
    FormationFormat exportFormat = FormationFormat::Toolkit;
    bool pasting = false;
    std::optional<Formation> comparisonSnapshot;
    bool exportBackground = true;
    bool pokerWidth = false;
    double exportScale = 1.0;
    bool generatingImage = false;
    std::optional<QPointF> previewAnchor;
    std::unique_ptr<TextFieldController> sunController =
        std::make_unique<TextFieldController>(QStringLiteral("9990"));
    int musicLevel = 4;  // from the audio service at construction
    int soundLevel = 4;
    int windowStyle = 1;

    // --- mirrors (the five lists have equal length)
    QList<Formation> mirrors;
    QList<double> mirrorScales;
    QList<bool> mirrorBackgrounds;
    QList<bool> mirrorPokerWidths;
    QList<QPointF> mirrorPositions;

    // --- document name, saving and archive operations
    std::unique_ptr<TextFieldController> nameController = std::make_unique<TextFieldController>();
    std::unique_ptr<FocusNode> nameFocus = std::make_unique<FocusNode>(QStringLiteral("document-name"));
    bool renamingInline = false;
    EditorSessionPtr renameSession;
    std::optional<QFuture<void>> pendingRename;
    bool saving = false;
    bool renameDialogOpen = false;
    bool historyOpen = false;
    bool restoringVersion = false;
    bool transferBusy = false;
    bool navigating = false;
    bool openingLibraryItem = false;

    // --- windows and sidebar
    bool nativeWindows = false;
    bool sidebarVisible = true;
    QString sidebarMode = QStringLiteral("toolbox");
    bool sidebarStateKnown = false;
    QFuture<void> sidebarChain = QtFuture::makeReadyFuture();
    QPointF fallbackSidebarPosition{812, 0};
    QPointer<QWidget> libraryPageKey;  // the library page in the in-window sidebar, while shown
    std::unique_ptr<QTimer> libraryRefreshTimer;
    bool publishQueued = false;
    bool publishing = false;
    bool republishPending = false;
    bool applyingRemoteState = false;
    std::optional<QString> publishedJson;
    std::optional<QString> receivedToken;
    std::optional<QString> baseFingerprint;
    int documentGeneration = 0;
    std::optional<QString> windowError;
    bool artworkUpdateQueued = false;
    ExitGuards::Guard exitGuard;  // set once at set-up
    ExitGuards::Token exitGuardToken = 0;
};

}  // namespace nuv
