#pragma once

// The promise checks every fuzz entry point shares. A broken promise throws std::logic_error,
// which a fuzzer reports as a crash.

#include <optional>
#include <stdexcept>

#include "domain/errors.h"
#include "domain/formation.h"

namespace nuv::fuzz_detail {

inline void require(bool condition, const char* promise) {
    if (!condition) throw std::logic_error(promise);
}

// Compared as JSON, the form every reader and writer agrees on (the document's effects order is its
// sorted order, the model keeps insertion order).
inline bool sameDocument(const Formation& a, const Formation& b) {
    return a.toJson() == b.toJson();
}

// `holds` must give true and refuse nothing: false breaks `promise`, a NuvError is the broken
// promise `refused`.
template <typename Check>
void requireUnrefused(Check&& holds, const char* promise, const char* refused) {
    try {
        require(holds(), promise);
    } catch (const NuvError&) {
        throw std::logic_error(refused);
    }
}

inline void requireValidDocument(const Formation& formation) {
    requireUnrefused([&] { return sameDocument(Formation::fromJson(formation.toJson()), formation); },
                     "decoded formation survives its JSON", "decoded formation is not a valid document");
}

// What `decode` gives, checked to be a valid document; nullopt when it refuses with a NuvError,
// the normal outcome for most inputs.
template <typename Decode>
std::optional<Formation> acceptedDocument(Decode&& decode) {
    std::optional<Formation> formation;
    try {
        formation = decode();
    } catch (const NuvError&) {
        return std::nullopt;
    }
    requireValidDocument(*formation);
    return formation;
}

}  // namespace nuv::fuzz_detail
