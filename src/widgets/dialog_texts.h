#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QDialog;

namespace nuv {

class AppLanguage;

// The texts of one open dialog, kept in the engine's language: each is set from its Chinese source
// at once and again whenever the language changes while the dialog is open. A dialog's parent is
// the host's window, outside the engine's language scope, so no LanguageChange event reaches it.
// Owned by the dialog.
class DialogTexts : public QObject {
  public:
    DialogTexts(QDialog* dialog, const AppLanguage& language);

    // `widget`'s text (a label or a button), and `widget` again.
    template <class W>
    W* text(W* widget, const QString& source) {
        add(
            [held = QPointer<W>(widget)](const QString& shown) {
                if (held) held->setText(shown);
            },
            source);
        return widget;
    }
    void title(QDialog* dialog, const QString& source);
    // Any other use of the language: `refresh` runs after every change.
    void follow(std::function<void()> refresh);

  private:
    struct Text {
        std::function<void(const QString&)> set;
        QString source;
    };
    void add(std::function<void(const QString&)> set, const QString& source);

    const AppLanguage* language_;
    std::vector<Text> texts_;
};

}  // namespace nuv
