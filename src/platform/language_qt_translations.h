#pragma once

#include <QString>
#include <memory>

class QTranslator;

namespace nuv {

// Qt's own texts (standard buttons, file and colour dialogs, context menus of text fields) in the
// language in force. A translator is process-wide, so exactly one owner may hold this: the host,
// which holds the language for every engine, calls `apply` at start-up and on each language switch.
// Engines never install translators; each retranslates only its own widgets (LanguageScope).
class QtBaseTranslations {
  public:
    // `directory`: where "qtbase_zh_CN.qm" is; empty means Qt's own translations folder.
    explicit QtBaseTranslations(QString directory = QString());
    ~QtBaseTranslations();
    QtBaseTranslations(const QtBaseTranslations&) = delete;
    QtBaseTranslations& operator=(const QtBaseTranslations&) = delete;

    // "zh": installs the Chinese translation (loaded once); anything else removes it. The default
    // locale becomes Chinese (China) or English (United States) alike. Yields whether
    // the Chinese translation is installed afterwards (false also when it could not be loaded).
    bool apply(const QString& language);
    bool isInstalled() const noexcept { return installed_; }

  private:
    QString directory_;
    std::unique_ptr<QTranslator> translator_;
    bool loaded_ = false;
    bool installed_ = false;
};

}  // namespace nuv
