#pragma once

// What a host channel's reply holds, read the same way by every channel test.

#include "host/platform_backends.h"

#include <string>

namespace nuv::test {

inline std::string codeOf(const HostReply& reply) {
    const auto* e = std::get_if<HostError>(&reply);
    return e ? e->code.toStdString() : std::string();
}

inline std::string messageOf(const HostReply& reply) {
    const auto* e = std::get_if<HostError>(&reply);
    return e ? e->message.toStdString() : std::string();
}

// The value of a value reply; "<no value>" for an error or not-implemented.
inline Json valueOf(const HostReply& reply) {
    const auto* v = std::get_if<Json>(&reply);
    return v ? *v : Json("<no value>");
}

}  // namespace nuv::test
