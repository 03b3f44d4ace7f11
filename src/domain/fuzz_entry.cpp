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

using fuzz_detail::require;
using fuzz_detail::requireValidDocument;

QString textOf(const std::uint8_t* data, std::size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Deterministic identifiers, so that a failing input reproduces exactly.
IdSource fixedIds() {
    auto counter = std::make_shared<std::uint32_t>(0);
    return IdSource{.nowMicros = [] { return std::int64_t{0}; },
                    .random = [counter] { return (*counter)++; }};
}

}  // namespace

int fuzzWebsiteCode(const std::uint8_t* data, std::size_t size) {
    Formation formation;
    try {
        formation = WebsiteCodec::decode(textOf(data, size), fixedIds());
    } catch (const NuvError&) {
        return 0;
    }
    requireValidDocument(formation);
    if (!WebsiteCodec::exportIssues(formation).isEmpty()) return 0;
    try {
        const QString code = WebsiteCodec::encode(formation);
        require(WebsiteCodec::encode(WebsiteCodec::decode(code, fixedIds())) == code,
                "web designer code is stable");
    } catch (const NuvError&) {
        throw std::logic_error("an exportable web designer formation failed to round-trip");
    }
    return 0;
}

int fuzzToolkitCode(const std::uint8_t* data, std::size_t size) {
    Formation formation;
    try {
        formation = ToolkitCodec::decode(textOf(data, size));
    } catch (const NuvError&) {
        return 0;
    }
    requireValidDocument(formation);
    require(ToolkitCodec::exportIssues(formation).isEmpty(), "a decoded toolkit formation is exportable");
    try {
        require(ToolkitCodec::decode(ToolkitCodec::encode(formation)) == formation,
                "toolkit code round-trips");
    } catch (const NuvError&) {
        throw std::logic_error("a decoded toolkit formation failed to round-trip");
    }
    return 0;
}

}  // namespace nuv
