#pragma once

// The promise checks every fuzz entry point shares. A broken promise throws std::logic_error,
// which a fuzzer reports as a crash.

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

inline void requireValidDocument(const Formation& formation) {
    try {
        require(sameDocument(Formation::fromJson(formation.toJson()), formation),
                "decoded formation survives its JSON");
    } catch (const NuvError&) {
        throw std::logic_error("decoded formation is not a valid document");
    }
}

}  // namespace nuv::fuzz_detail
