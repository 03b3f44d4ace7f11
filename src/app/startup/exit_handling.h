#pragma once

#include "embedding/method_channel.h"

namespace nuv {

class EngineContext;

inline constexpr const char* kLifecycleChannelName = "nuv_formation_editor/lifecycle";

// Answers the host's "prepareExit" on the lifecycle channel with whether the engine's exit guards
// (newest first) all agree; a guard that fails answers the error "exit_guard_failed". Any other
// method is answered not-implemented.
void initializeExitHandling(EngineContext& context);

}  // namespace nuv
