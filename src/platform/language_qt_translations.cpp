/*
 * Switches Qt's built-in texts and the default locale between Chinese and English. Two flags steer
 * apply: one remembers that the file was read, so later switches skip the disk, the other that the
 * translator is installed, so it is not added twice.
 */
#include "platform/language_qt_translations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace nuv {

QtBaseTranslations::QtBaseTranslations(QString directory)
    : directory_(directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                                     : std::move(directory)),
      translator_(std::make_unique<QTranslator>()) {}

QtBaseTranslations::~QtBaseTranslations() {
    if (installed_) QCoreApplication::removeTranslator(translator_.get());
}

bool QtBaseTranslations::apply(const QString& language) {
    const bool wanted = language == QLatin1String("zh");
    // Qt's file panels take their type names and dates from the default locale, not from the
    // translator: it follows the program's language too.
    QLocale::setDefault(wanted ? QLocale(QLocale::Chinese, QLocale::China) : QLocale(QLocale::English, QLocale::UnitedStates));
    // Comes after the locale is set, so a first call with English still fixes the locale although
    // there is no translator to remove.
    if (wanted == installed_) return installed_;
    if (!wanted) {
        QCoreApplication::removeTranslator(translator_.get());
        installed_ = false;
        return false;
    }
    if (!loaded_) {
        loaded_ = translator_->load(QStringLiteral("qtbase_zh_CN"), directory_);
        // loaded_ stays false here, so the next "zh" call tries the file again.
        if (!loaded_) {
            qWarning().noquote() << "Qt's Chinese translation not found in" << directory_;
            return false;
        }
    }
    installed_ = QCoreApplication::installTranslator(translator_.get());
    return installed_;
}

}  // namespace nuv
