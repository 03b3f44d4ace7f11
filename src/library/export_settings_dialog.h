#pragma once

#include "platform/export_preferences.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace nuv {

class AppLanguage;
class LanguageScope;

// The stored export folder as the settings dialog reads and writes it.
class ExportDirectoryStore {
  public:
    virtual ~ExportDirectoryStore();
    virtual QCoro::Task<std::optional<QString>> loadDirectory() = 0;
    // None (or an empty text) restores the default folder; a folder that is not absolute or does
    // not exist fails.
    virtual QCoro::Task<void> setDirectory(std::optional<QString> directory) = 0;
    virtual QString defaultDirectory() = 0;
    // The host's folder panel; none when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickDirectory() = 0;
};

// The store over the engine's export preferences.
class ExportPreferencesStore final : public ExportDirectoryStore {
  public:
    explicit ExportPreferencesStore(ExportPreferences preferences) : preferences_(std::move(preferences)) {}
    QCoro::Task<std::optional<QString>> loadDirectory() override;
    QCoro::Task<void> setDirectory(std::optional<QString> directory) override;
    QString defaultDirectory() override;
    QCoro::Task<std::optional<QString>> pickDirectory() override;

  private:
    ExportPreferences preferences_;
};

// "设置": the language selector, the default export folder and the about button. Its content lives
// in a LanguageScope, so its texts follow a language switch at once. Opened with open(); it reads
// the stored folder as it opens and closes itself once a save has been stored.
class ExportSettingsDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kContentWidth = 400;

    ExportSettingsDialog(AppLanguage& language, std::shared_ptr<ExportDirectoryStore> store,
                         std::function<void()> onAbout, QWidget* parent = nullptr);

    bool isLoading() const noexcept { return loading_; }
    bool isBusy() const noexcept { return busy_; }
    // The untranslated text of the last failure, if any.
    const std::optional<QString>& error() const noexcept { return error_; }
    LanguageScope* scope() const { return scope_; }
    // Where a failed action's message is shown (the page that opened the dialog).
    void setMessageContext(QWidget* context) { context_ = context; }

    // Reads the stored folder into the field (started by the constructor).
    QCoro::Task<void> load();
    // The three actions; each does nothing while another runs or the folder is still read.
    QCoro::Task<void> chooseFolder();
    QCoro::Task<void> restoreDefault();
    QCoro::Task<void> save();

  signals:
    // An action has finished (successfully or not); for views and tests.
    void actionFinished();

  protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    using Action = std::function<QCoro::Task<void>(QPointer<ExportSettingsDialog>)>;
    QCoro::Task<void> perform(Action action);
    QWidget* buildContent();
    void render();
    void retranslate();
    void fitContent();
    bool isOpen() const { return !closed_; }

    QPointer<AppLanguage> language_;
    std::shared_ptr<ExportDirectoryStore> store_;
    std::function<void()> onAbout_;
    QPointer<QWidget> context_;
    LanguageScope* scope_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* hint_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPlainTextEdit* directory_ = nullptr;
    QPushButton* pick_ = nullptr;
    QPushButton* restore_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* about_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    bool loading_ = true;
    bool busy_ = false;
    bool closed_ = false;
    std::optional<QString> error_;
};

struct ExportSettingsOptions {
    std::shared_ptr<ExportDirectoryStore> store;
    std::function<void()> onAbout;  // opens the about dialog
};

// Opens the settings dialog over `context`'s window; completes when it has closed.
QCoro::Task<void> showExportSettings(QWidget* context, AppLanguage& language, ExportSettingsOptions options);

}  // namespace nuv
