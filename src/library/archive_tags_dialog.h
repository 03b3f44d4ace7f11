#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace nuv {

class AppLanguage;
class FlowLayout;

// The choice the tags dialog edits: the chosen tags and every label offered, both trimmed and
// without empty texts. Widget-free.
class ArchiveTagsDialogState {
  public:
    ArchiveTagsDialogState(const QStringList& tags, const QStringList& knownTags);

    // Every label, sorted by UTF-16 code units.
    QStringList labels() const;
    bool isChosen(const QString& label) const { return chosen_.contains(label); }
    void setChosen(const QString& label, bool chosen);
    // Adds the tags typed into the new-tag field (split at ",", "，" and line breaks) as labels,
    // all chosen; answers whether the text held any.
    bool add(const QString& text);
    // The chosen tags, sorted by UTF-16 code units.
    QStringList result() const;

    static QStringList splitNewTags(const QString& text);

  private:
    QSet<QString> chosen_;
    QSet<QString> labels_;
};

// "设置标签": one chip per known tag and a field for new ones. Opened with open(); `finished`
// tells the end (Accepted: `result` holds the tags).
class ArchiveTagsDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kContentWidth = 360;

    ArchiveTagsDialog(AppLanguage& language, const QStringList& knownTags, const QStringList& tags,
                      QWidget* parent = nullptr);

    const ArchiveTagsDialogState& state() const noexcept { return state_; }
    QStringList result() const { return state_.result(); }

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void rebuildChips();
    void fitContent();
    void retranslate();
    void addFromField();
    void save();

    QPointer<AppLanguage> language_;
    ArchiveTagsDialogState state_;
    QLabel* title_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* chipArea_ = nullptr;
    FlowLayout* chips_ = nullptr;
    QLabel* fieldLabel_ = nullptr;
    QLineEdit* field_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

// Opens the tags dialog over `context`'s window: the chosen tags, sorted, or none when the dialog
// was cancelled or dismissed (Escape, the window's close button).
QCoro::Task<std::optional<QStringList>> archiveTagsDialog(QWidget* context, AppLanguage& language,
                                                          QStringList knownTags, QStringList tags);

}  // namespace nuv
