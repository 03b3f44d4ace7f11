#pragma once

// Controls that show the editor page's state take what they show from an updater that runs after
// every change of that state, never from values read once when they were built: a control built
// before a change (a received window state, an edit, a new session) would keep showing the old
// state otherwise.

#include <QPointer>
#include <QSignalBlocker>
#include <QWidget>
#include <functional>

namespace nuv {

class EditorPageController;

// Runs `update` for `control` now and after every change of the page's state (its rebuild hook and
// a new session), for as long as both live. The control's own signals are blocked meanwhile, so
// showing the state never reads as a choice of the user and writes nothing back.
void followPageState(EditorPageController& page, QWidget* control, std::function<void()> update);

// Runs an updater for `control` with its signals blocked.
inline void showState(QWidget* control, const std::function<void()>& update) {
    const QSignalBlocker blocker(control);
    update();
}

}  // namespace nuv
