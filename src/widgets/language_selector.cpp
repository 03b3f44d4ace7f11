/*
 * Shows the current language and starts a switch when the user picks another. choose sets busy_
 * and runs a coroutine that awaits setLanguage; when it ends, busy_ is cleared, rebuild refreshes
 * the controls and switchFinished is emitted.
 */
#include "widgets/language_selector.h"

#include "platform/app_language.h"
#include "widgets/app_dropdown.h"
#include "widgets/message_toast.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>

namespace nuv {

LanguageSelector::LanguageSelector(AppLanguage& language, QWidget* parent)
    : QWidget(parent), language_(&language) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    label_ = new QLabel(this);
    dropdown_ = new AppDropdown(this);
    dropdown_->setKey(QStringLiteral("app-language"));
    dropdown_->setExpanded(true);
    dropdown_->setItems({{QStringLiteral("zh"), QStringLiteral("简体中文")}, {QStringLiteral("en"), QStringLiteral("English")}});
    dropdown_->setOnChanged([this](const QVariant& value) { choose(value.toString()); });
    row->addWidget(label_);
    row->addWidget(dropdown_, 1);
    connect(&language, &AppLanguage::localeChanged, this, [this] { rebuild(); });
    rebuild();
}

void LanguageSelector::rebuild() {
    if (!language_) return;
    label_->setText(language_->isEnglish() ? QStringLiteral("Language") : QStringLiteral("语言 / Language"));
    dropdown_->setValue(language_->locale());
    // localeChanged can call this in the middle of a switch, so the state comes from busy_ and the
    // drop-down stays disabled until the switch ends.
    dropdown_->setEnabled(!busy_);
}

void LanguageSelector::choose(const QString& language) {
    if (!language_ || busy_) return;
    busy_ = true;
    dropdown_->setEnabled(false);
    // The lambda captures nothing: parameters are copied into the coroutine frame, whereas
    // captures would vanish with the temporary lambda at the first suspension. Both pointers are
    // guarded because either object may be destroyed during the wait.
    [](QPointer<LanguageSelector> self, QPointer<AppLanguage> appLanguage, QString chosen) -> QCoro::Task<void> {
        bool failed = false;
        try {
            auto switching = appLanguage->setLanguage(chosen);
            co_await switching;
        } catch (...) {
            failed = true;
        }
        if (!self) co_return;
        if (failed && appLanguage) {
            showMessageToast(self, appLanguage->text(QStringLiteral("语言设置保存失败")));
        }
        self->busy_ = false;
        // Must follow the clearing of busy_, or the drop-down would stay disabled. It also sets
        // the drop-down back to the locale in force after a failed switch.
        self->rebuild();
        emit self->switchFinished();
    }(this, language_, language);
}

}  // namespace nuv
