/*
 * Pairs each setter with its untranslated source, so a language change translates afresh from the
 * source and not from the text on display. The setters hold guarded pointers, which lets a widget
 * go before the dialog does.
 */
#include "widgets/dialog_texts.h"

#include "platform/app_language.h"

#include <QDialog>

namespace nuv {

DialogTexts::DialogTexts(QDialog* dialog, const AppLanguage& language)
    : QObject(dialog), language_(&language) {
    connect(&language, &AppLanguage::localeChanged, this, [this] {
        for (const Text& text : texts_) text.set(language_->text(text.source));
    });
}

void DialogTexts::title(QDialog* dialog, const QString& source) {
    add(
        [held = QPointer<QDialog>(dialog)](const QString& shown) {
            if (held) held->setWindowTitle(shown);
        },
        source);
}

void DialogTexts::follow(std::function<void()> refresh) {
    // Qt calls slots in the order of connection, so the stored texts are already updated when
    // `refresh` runs.
    connect(language_, &AppLanguage::localeChanged, this, [refresh = std::move(refresh)] { refresh(); });
}

void DialogTexts::add(std::function<void(const QString&)> set, const QString& source) {
    set(language_->text(source));
    texts_.push_back({std::move(set), source});
}

}  // namespace nuv
