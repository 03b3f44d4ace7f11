#pragma once

#include <QString>

class QWidget;

namespace nuv {

// Shows `text` (already translated) as a short message at the bottom of `context`'s window that
// goes away by itself. Nothing happens when `context` is null or no longer shown. A newer message
// replaces the one on screen.
void showMessageToast(QWidget* context, const QString& text, int durationMs = 3000);

inline constexpr const char* kMessageToastName = "message-toast";

}  // namespace nuv
