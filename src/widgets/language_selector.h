#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace nuv {

class AppDropdown;
class AppLanguage;

// The control with which the user switches the interface language: a label ("语言 / Language" in
// Chinese, "Language" in English, not translated), a 16-pixel gap and the drop-down "app-language".
// While a switch is being saved the drop-down is disabled; a failed save shows "语言设置保存失败".
class LanguageSelector : public QWidget {
    Q_OBJECT

public:
    explicit LanguageSelector(AppLanguage& language, QWidget* parent = nullptr);

    bool isBusy() const noexcept { return busy_; }
    AppDropdown* dropdown() const { return dropdown_; }

signals:
    // A switch has finished (saved or not).
    void switchFinished();

private:
    void rebuild();
    void choose(const QString& language);

    QPointer<AppLanguage> language_;
    QLabel* label_ = nullptr;
    AppDropdown* dropdown_ = nullptr;
    bool busy_ = false;
};

}  // namespace nuv
