#pragma once

#include "platform/project_files.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace nuv {

class AppLanguage;

// The product settings the about dialog shows.
struct AppAboutInfo {
    static constexpr const char* kName = "NUV Formation Editor";
    // The one version of the program, the build's project version.
    static constexpr const char* kVersion = NUV_VERSION;
    static constexpr const char* kLogoAsset = "assets/branding/app-logo.png";
    static constexpr const char* kAuthor = "NUV Formation Editor contributors";
    static constexpr const char* kWebsite = "https://nuv-formation-editor.example/";
    static constexpr const char* kDocumentation = "https://nuv-formation-editor.example/docs/";
    static constexpr const char* kRepository = "https://nuv-formation-editor.example/source/";
};

// The layout both about boxes share: the logo (when given) beside the name and the version, then
// a scrolling column of paragraphs, headings and links, each link button on the left edge with
// its address, when shown, right below it on the same edge. `content` is the column to fill.
class AboutLayout {
  public:
    AboutLayout(QDialog* dialog, const QString& logoPath);

    QLabel* heading(const QString& text);
    QLabel* paragraph(const QString& text, bool selectable = false);
    QPushButton* link(const QString& label, const QString& key, const QString& address = {});
    // A row of link buttons, 8 pixels apart, on the left edge.
    QHBoxLayout* linkRow();
    void gap(int pixels);
    // Ends the column; the dialog's buttons go below it.
    void finish(QWidget* buttons);

  private:
    QDialog* dialog_;
    QWidget* content_;
    QVBoxLayout* column_;
    QVBoxLayout* outer_;
};

// The about dialog: name, version, author, description, links, technical references, thanks and
// the licences of what the program ships. Links open through the host's browser.
class AppAboutDialog : public QDialog {
    Q_OBJECT

public:
    AppAboutDialog(AppLanguage& language, ProjectFiles files, QWidget* parent = nullptr,
                   const QString& logoPath = {});

    // The licence texts shipped with the program, as (title, resource path) pairs.
    static QList<std::pair<QString, QString>> licences();
    static QString licenceText(const QString& resourcePath);

private:
    QPushButton* linkButton(AboutLayout& layout, const QString& label, const QString& address, const QString& key,
                            bool showAddress = false);
    void showLicences();

    QPointer<AppLanguage> language_;
    ProjectFiles files_;
};

// Opens the about dialog over `context`'s window and returns at once. `assetDirectory` is the
// folder holding the shipped assets, for the logo; empty, the box shows none.
void showAppAbout(QWidget* context, AppLanguage& language, const ProjectFiles& files,
                  const QString& assetDirectory = {});

// Opens `address` in the user's browser; when that fails and `context` is still shown, shows
// "无法打开链接：" (translated) followed by the error's text. Never fails itself.
QCoro::Task<void> openAppLink(QWidget* context, AppLanguage& language, ProjectFiles files, QString address);

}  // namespace nuv
