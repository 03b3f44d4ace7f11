#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;
class QPushButton;

namespace nuv {

class AppLanguage;

// The editor's "重命名" dialog: one name field that starts with the current name, all of it
// selected. It only collects the name; the caller decides what to do with it.
class RenameDialog : public QDialog {
    Q_OBJECT

  public:
    RenameDialog(const AppLanguage& language, const QString& currentName, QWidget* parent = nullptr);

    // The trimmed name once confirmed; none while open, after cancelling or any other dismissal.
    const std::optional<QString>& name() const noexcept { return name_; }

    // Closes the dialog with the trimmed text; a blank text keeps it open.
    void confirm();

  private:
    void followText();

    QLineEdit* field_;
    QPushButton* confirm_;
    std::optional<QString> name_;
};

// Opens the rename dialog over `context`'s window; the trimmed new name, or none when cancelled
// or dismissed.
QCoro::Task<std::optional<QString>> showRenameDialog(QWidget* context, const AppLanguage& language,
                                                     QString currentName);

}  // namespace nuv
