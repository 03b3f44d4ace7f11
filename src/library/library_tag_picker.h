#pragma once

#include "library/library_browser_model.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace nuv {

class AppLanguage;

// One row of the tag picker: a text on the left, a count on the right; highlighted rows are the
// current filter.
class TagPickerRow : public QAbstractButton {
    Q_OBJECT

  public:
    TagPickerRow(QString text, int count, bool highlighted, QWidget* parent = nullptr);
    bool isHighlighted() const noexcept { return highlighted_; }
    int count() const noexcept { return count_; }
    void setRowText(const QString& text);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int count_;
    bool highlighted_;
};

// "选择标签": a page over the browser listing "全部存档" and every tag with its number of archives.
// It is a dialog embedded as a child widget covering its host; Accepted means `result` holds the
// choice (the empty text for all archives); "back" and Escape reject.
class LibraryTagPicker : public QDialog {
    Q_OBJECT

  public:
    LibraryTagPicker(AppLanguage& language, const QList<TagCount>& counts, int archiveCount,
                     std::optional<QString> tagFilter, QWidget* host);

    const QString& result() const noexcept { return result_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void choose(const QString& tag);
    void retranslate();

    QPointer<AppLanguage> language_;
    QLabel* title_ = nullptr;
    QPushButton* back_ = nullptr;
    TagPickerRow* all_ = nullptr;
    QLabel* empty_ = nullptr;
    QString result_;
};

// Opens the tag picker over `host` (the browser) and opens the chosen tag ("全部存档": none) while
// the browser is still shown. Nothing while one is open.
QCoro::Task<void> showTagPicker(QWidget* host, AppLanguage& language, LibraryBrowserModel& model);

}  // namespace nuv
