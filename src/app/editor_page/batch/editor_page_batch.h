#pragma once

// Batch selection on the editor page: marked rows and columns whose crossings are the selected
// cells, the quick selections, planting and deleting over the selection as one undo step each,
// the clear-by-kind dialog, clearing the formation, deleting the selected piece and leaving batch
// selection. Installed on the page's controller as a child object.

#include "app/editor_page/editor_page_controller.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace nuv {

class EditorPageBatch : public QObject {
    Q_OBJECT
  public:
    // Asks the user for the kind to clear; none when cancelled.
    using KindPicker = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit EditorPageBatch(EditorPageController& page);

    // The batch part of `page`, or null when it was not installed.
    static EditorPageBatch* of(const EditorPageController& page);

    // The labels of the clear-by-kind dialog, in their order.
    static QStringList clearKinds();
    // The labels of the quick selections, in their order.
    static QStringList quickSelections();
    // rows x columns, row by row in the order of `rows`, within a row in the order of `columns`.
    static OrderedSet<BoardCell> cellsOf(const OrderedSet<int>& rows, const OrderedSet<int>& columns);

    void setSelectionMode(bool batch);
    void toggleSelectorsVisible();
    void updateBatchSelection(OrderedSet<int> rows, OrderedSet<int> columns);
    void clearBatchSelection();
    void quickSelect(const QString& label);

    void batchPlace();
    void batchDelete(const QString& kind);
    QCoro::Task<void> chooseBatchClear();
    void deleteSelection();
    void removeSelected();
    QCoro::Task<void> clearFormation();
    void finishBatchOperations();

    // Replaces the dialog of chooseBatchClear (tests).
    void setKindPicker(KindPicker picker) { kindPicker_ = std::move(picker); }

    // Views: the selection mode row and the batch controls (null outside batch selection). The
    // board canvas places the row and column check boxes itself.
    QWidget* batchModeControls(QWidget* parent);
    QWidget* batchControls(QWidget* parent);

  private:
    bool execute(const QList<Piece>& pieces);
    QCoro::Task<std::optional<QString>> showKindDialog();

    EditorPageController& page_;
    KindPicker kindPicker_;
};

void installBatchSelection(EditorPageController& page);

}  // namespace nuv
