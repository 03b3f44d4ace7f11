/*
 * Gives tests an engine of their own and the means to control asynchronous work by hand. An
 * EngineFixture runs an entry point that creates the EngineContext, and afterwards the test uses
 * that context or a channel on the engine's messenger. A Gate holds coroutines at a chosen point
 * until the test opens it or makes it fail.
 */
#pragma once

#include "app/engine_context.h"
#include "embedding/embedding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace nuv::test {

inline void drainEvents() {
    // Handling one event can post another, hence several rounds. Deferred deletes are requested by
    // type, because outside a running event loop the plain call leaves them queued.
    for (int round = 0; round < 30; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A coroutine gate: co_await gate.wait() suspends until open() (or fail()) is called.
class Gate {
public:
    struct Awaiter {
        Gate* gate;
        bool await_ready() const noexcept { return gate->opened_; }
        void await_suspend(std::coroutine_handle<> handle) { gate->waiters_.push_back(handle); }
        void await_resume() const {
            if (gate->failure_) std::rethrow_exception(gate->failure_);
        }
    };
    Awaiter wait() { return Awaiter{this}; }
    void open() { release(); }
    void fail(std::exception_ptr failure) {
        // Set before release(), so that the resumed waiters find the failure and rethrow it.
        failure_ = failure;
        release();
    }

private:
    void release() {
        opened_ = true;
        // Moved to a local first, so a resumed coroutine that uses the gate cannot change the list
        // being walked.
        auto waiters = std::move(waiters_);
        for (auto handle : waiters) handle.resume();
    }
    bool opened_ = false;
    std::exception_ptr failure_;
    std::vector<std::coroutine_handle<>> waiters_;
};

// An engine whose entry point makes an EngineContext (and optionally more), with an asset folder
// and a preferences folder of its own.
struct EngineFixture {
    // Declared before the engine and so destroyed after it.
    QTemporaryDir folder;
    std::unique_ptr<Engine> engine;
    EngineContext* context = nullptr;

    explicit EngineFixture(EngineRole role, const QString& name = QStringLiteral("main"),
                           std::function<void(EngineContext&)> more = {}) {
        engine = std::make_unique<Engine>(name, EngineOptions{folder.path()});
        EntryPointRegistry entries;
        entries.add("entry", [this, role, more](const EngineStart& start) {
            context = new EngineContext(start, role, folder.filePath("prefs"));
            if (more) more(*context);
        });
        engine->run("entry", entries);
    }

    MethodChannel hostChannel(const char* name) const { return MethodChannel(name, engine->messenger()); }

    void writeAsset(const QString& key, const QByteArray& bytes) const {
        const QString path = QDir(folder.path()).filePath(key);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
};

}  // namespace nuv::test
