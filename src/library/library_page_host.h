#pragma once

// What the library's imports, collection export and de-duplication need of the library page that
// runs them. The page hands out a shared object that outlives it: a flow that is still running
// when the page goes finds `context()` null and stops showing and opening things.

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace nuv {

class AppLanguage;
class EditorSession;
class FormationRepository;
class ProjectFiles;

class LibraryPageHost {
  public:
    virtual ~LibraryPageHost() = default;

    // The page's widget while it is mounted, null once it is gone.
    virtual QWidget* context() const = 0;
    bool isMounted() const { return context() != nullptr; }

    virtual const AppLanguage& language() const = 0;
    virtual std::shared_ptr<FormationRepository> repository() const = 0;
    // The engine's file panels; a copy is taken before any await.
    virtual const ProjectFiles& files() const = 0;

    // Shows a Chinese source text, translated as a whole, at the foot of the page's window.
    virtual void message(const QString& text) = 0;
    // The shared text prompt with the Chinese `title`; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> textPrompt(QString title, bool multiline) = 0;
    // A free archive name for `name`, also among the names of the sessions the page keeps open.
    virtual QCoro::Task<QString> uniqueName(QString name) = 0;
    // Hands the session to the editor (the current tab, or a new one).
    virtual QCoro::Task<void> edit(std::shared_ptr<EditorSession> session, bool newTab) = 0;
    // Reloads the page's lists.
    virtual QCoro::Task<void> refresh() = 0;
};

}  // namespace nuv
