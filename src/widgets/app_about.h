#pragma once

#include "platform/project_files.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

namespace nuv {

class AppLanguage;

// The product settings the about dialog shows.
struct AppAboutInfo {
    static constexpr const char* kName = "NUV Formation Editor";
    static constexpr const char* kVersion = "1.0.2";
    static constexpr const char* kAuthor = "NUV Formation Editor contributors";
    static constexpr const char* kWebsite = "https://nuv-formation-editor.example/";
    static constexpr const char* kDocumentation = "https://nuv-formation-editor.example/docs/";
    static constexpr const char* kRepository = "https://nuv-formation-editor.example/source/";
};

// The about dialog: name, version, author, description, links, technical references, thanks and
// the licences of what the program ships. Links open through the host's browser.
class AppAboutDialog : public QDialog {
    Q_OBJECT

public:
    AppAboutDialog(AppLanguage& language, ProjectFiles files, QWidget* parent = nullptr);

    // The licence texts shipped with the program, as (title, resource path) pairs.
    static QList<std::pair<QString, QString>> licences();
    static QString licenceText(const QString& resourcePath);

private:
    QWidget* linkButton(const QString& label, const QString& address, const QString& key);
    void showLicences();

    QPointer<AppLanguage> language_;
    ProjectFiles files_;
};

// Opens the about dialog over `context`'s window and returns at once.
void showAppAbout(QWidget* context, AppLanguage& language, const ProjectFiles& files);

// Opens `address` in the user's browser; when that fails and `context` is still shown, shows
// "无法打开链接：" (translated) followed by the error's text. Never fails itself.
QCoro::Task<void> openAppLink(QWidget* context, AppLanguage& language, ProjectFiles files, QString address);

}  // namespace nuv
