/*
 * Decodes the input, then checks that encoding and decoding the result again changes nothing. A
 * refused input ends the run early with 0. A website formation that cannot be exported is passed
 * over, while a toolkit one in that state counts as a broken promise.
 */
#include "domain/fuzz_entry.h"

#include <QString>
#include <memory>
#include <stdexcept>

#include "domain/errors.h"
#include "domain/formation.h"
#include "domain/fuzz_support.h"
#include "domain/json.h"
#include "domain/toolkit_codec.h"
#include "domain/website_codec.h"

namespace nuv {
namespace {

using fuzz_detail::acceptedDocument;
using fuzz_detail::require;
using fuzz_detail::requireUnrefused;

// The input carries no terminator, so its length is passed along; malformed UTF-8 turns into
// replacement characters.
QString textOf(const std::uint8_t* data, std::size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Deterministic identifiers, so that a failing input reproduces exactly.
IdSource fixedIds() {
    // Copies of the returned source share this counter, while each call to `fixedIds` starts again
    // from 0.
    auto counter = std::make_shared<std::uint32_t>(0);
    return IdSource{.nowMicros = [] { return std::int64_t{0}; },
                    .random = [counter] { return (*counter)++; }};
}

}  // namespace

int fuzzWebsiteCode(const std::uint8_t* data, std::size_t size) {
    const auto formation =
        acceptedDocument([&] { return WebsiteCodec::decode(textOf(data, size), fixedIds()); });
    if (!formation || !WebsiteCodec::exportIssues(*formation).isEmpty()) return 0;
    requireUnrefused(
        [&] {
            // Compares the first re-encoding with the second, not with the input text.
            const QString code = WebsiteCodec::encode(*formation);
            return WebsiteCodec::encode(WebsiteCodec::decode(code, fixedIds())) == code;
        },
        "web designer code is stable", "an exportable web designer formation failed to round-trip");
    return 0;
}

int fuzzToolkitCode(const std::uint8_t* data, std::size_t size) {
    const auto formation = acceptedDocument([&] { return ToolkitCodec::decode(textOf(data, size)); });
    if (!formation) return 0;
    require(ToolkitCodec::exportIssues(*formation).isEmpty(), "a decoded toolkit formation is exportable");
    requireUnrefused([&] { return ToolkitCodec::decode(ToolkitCodec::encode(*formation)) == *formation; },
                     "toolkit code round-trips", "a decoded toolkit formation failed to round-trip");
    return 0;
}

}  // namespace nuv
