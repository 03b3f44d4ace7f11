/*
 * Builds an engine from two linked messengers, a view and an owner object, and runs a registered
 * entry point in it. The host talks through one messenger; run() hands the other to the
 * application in an EngineStart, along with the view and the owner. The view starts without a
 * parent and may be deleted elsewhere, so it is held weakly and run() refuses once it is gone.
 */
#include "embedding/engine.h"

#include <QDebug>
#include <QVBoxLayout>

namespace nuv {

const EntryPoint* EntryPointRegistry::find(const QString& name) const {
    const auto found = entries_.constFind(name);
    return found == entries_.constEnd() ? nullptr : &found.value();
}

EngineView::EngineView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void EngineView::setContent(QWidget* content) {
    // Without this test, setting the current widget again would schedule it for deletion as the
    // old one.
    if (content == content_) return;
    QWidget* old = content_.data();
    content_ = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
        content->show();
    }
    if (old) {
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    emit contentChanged(content);
}

Engine::Engine(QString name, EngineOptions options, QObject* parent)
    : QObject(parent),
      name_(std::move(name)),
      options_(std::move(options)),
      hostEnd_(std::make_unique<Messenger>()),
      appEnd_(std::make_unique<Messenger>()),
      view_(new EngineView()),
      owner_(new QObject(this)) {
    Messenger::link(*hostEnd_, *appEnd_);
    view_->setObjectName(QStringLiteral("engine-view-") + name_);
}

Engine::~Engine() {
    // Widgets first (they may refer to per-engine state), then that state, then the messengers.
    delete view_.data();
    // Left as a child, it would be destroyed only in ~QObject, after the messenger members.
    delete owner_.data();
}

bool Engine::run(const QString& entryPoint, const EntryPointRegistry& registry) {
    if (running_ || !view_) return false;
    const EntryPoint* entry = registry.find(entryPoint);
    if (!entry) {
        qWarning() << "engine" << name_ << ": no entry point" << entryPoint;
        return false;
    }
    // Set before the entry point runs, so a nested run() returns false. It stays set after a
    // throw, while an unknown name leaves it clear.
    running_ = true;
    EngineStart start{name_, appEnd_.get(), view_.data(), owner_.data(), options_.assetDirectory};
    try {
        (*entry)(start);
    } catch (const std::exception& error) {
        qWarning() << "engine" << name_ << ": entry point" << entryPoint << "failed:" << error.what();
        return false;
    } catch (...) {
        qWarning() << "engine" << name_ << ": entry point" << entryPoint << "failed";
        return false;
    }
    return true;
}

}  // namespace nuv
