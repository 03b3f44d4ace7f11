#pragma once

#include "embedding/messenger.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace nuv {

class Engine;

// What an entry point is handed when its engine runs it.
struct EngineStart {
    QString engineName;
    Messenger* messenger = nullptr;  // the engine's end; the host holds the other
    class EngineView* view = nullptr;  // where the engine shows its root
    QObject* owner = nullptr;  // parent for per-engine state; destroyed after the view, before the messengers
    QString assetDirectory;  // folder holding "assets/…" of the shipped assets
};

using EntryPoint = std::function<void(const EngineStart& start)>;

// Entry points by name ("main", "toolboxMain", …), supplied by the application library.
class EntryPointRegistry {
public:
    void add(const QString& name, EntryPoint entryPoint) { entries_.insert(name, std::move(entryPoint)); }
    const EntryPoint* find(const QString& name) const;
    QStringList names() const { return entries_.keys(); }

private:
    QMap<QString, EntryPoint> entries_;
};

// The widget an engine draws into. It holds one content widget at a time; setting a new one
// replaces (and deletes) the old. It may be moved between parent windows with setParent.
class EngineView : public QWidget {
    Q_OBJECT
public:
    explicit EngineView(QWidget* parent = nullptr);
    void setContent(QWidget* content);
    QWidget* content() const { return content_.data(); }

signals:
    void contentChanged(QWidget* content);

private:
    QPointer<QWidget> content_;
};

struct EngineOptions {
    QString assetDirectory;
};

// One isolated instance of the application code: a name, a view, and the host's end of the link
// to it. The entry point runs synchronously inside run(), so channels the host wants in place when
// the application starts must be opened before run().
class Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(QString name, EngineOptions options = {}, QObject* parent = nullptr);
    ~Engine() override;

    const QString& name() const noexcept { return name_; }
    Messenger* messenger() const { return hostEnd_.get(); }  // the host's end
    Messenger* appMessenger() const { return appEnd_.get(); }
    // Null once whoever it was moved to has destroyed it.
    EngineView* view() const { return view_.data(); }

    // Runs the named entry point once. False when the name is unknown, the engine already runs,
    // or the entry point threw.
    bool run(const QString& entryPoint, const EntryPointRegistry& registry);
    bool isRunning() const noexcept { return running_; }

private:
    QString name_;
    EngineOptions options_;
    std::unique_ptr<Messenger> hostEnd_;
    std::unique_ptr<Messenger> appEnd_;
    QPointer<EngineView> view_;
    QPointer<QObject> owner_;
    bool running_ = false;
};

}  // namespace nuv
