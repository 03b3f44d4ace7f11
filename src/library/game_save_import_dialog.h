#pragma once

#include <QCoroTask>
#include <QDialog>
#include <optional>

#include "domain/game_save_codec.h"

namespace nuv {

class AppLanguage;

// The summary of a PC endless save before it is imported: its map, how many plants and other
// objects and how much sun it brings, and the reader's notes. Its result code is one of the
// choices below.
class GameSaveImportDialog : public QDialog {
    Q_OBJECT

  public:
    enum Choice { Cancelled = QDialog::Rejected, CurrentTab = 2, NewTab = 3 };

    GameSaveImportDialog(const AppLanguage& language, const GameSaveImport& save, QWidget* parent = nullptr);
};

// Opens the dialog over `context`'s window: false to import into the current tab, true into a
// new one, none when cancelled or dismissed.
QCoro::Task<std::optional<bool>> showGameSaveImportDialog(QWidget* context, const AppLanguage& language,
                                                          GameSaveImport save);

}  // namespace nuv
