#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QLabel;

namespace nuv {

class AppLanguage;
class LibraryBrowserModel;

// The wide layout's filter row (28 high): "筛选", the filter summary ("场地 · 炮数" without a filter)
// and, while a scene or cannon filter is set, "清除筛选". Follows the model.
class LibraryFilterRow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 28;

    LibraryFilterRow(AppLanguage& language, LibraryBrowserModel& model, QWidget* parent = nullptr);

    // The summary as shown before eliding.
    QString summaryText() const;

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    void elide();

    QPointer<AppLanguage> language_;
    QPointer<LibraryBrowserModel> model_;
    QPushButton* toggle_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* clear_ = nullptr;
    bool highlighted_ = false;
};

// "标签 · " and the tag filter, or the number of distinct tags; opens the tag picker over the
// picker host (the browser). Hidden in the preset section.
class LibraryTagButton : public QPushButton {
    Q_OBJECT

  public:
    LibraryTagButton(AppLanguage& language, LibraryBrowserModel& model, QWidget* pickerHost,
                     QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // Widest a tag filter is shown in pixels: the narrow row still fits "清除筛选" beside it.
    static constexpr int kMaxTagWidth = 180;

    void refresh();

    QPointer<AppLanguage> language_;
    QPointer<LibraryBrowserModel> model_;
    QPointer<QWidget> pickerHost_;
};

}  // namespace nuv
