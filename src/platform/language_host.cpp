/*
 * Gives the abstract host interface its out-of-line virtual destructor.
 */
#include "platform/language_host.h"

namespace nuv {

LanguageHost::~LanguageHost() = default;

}  // namespace nuv
