#pragma once

namespace nuv {

// Registers this library's resources (arrows, licence texts); the library is static, so its
// resources are registered on first use. Idempotent.
void ensureWidgetResources();

}  // namespace nuv
