// The archive listing's one-pass scan of a stored document against the full reader that opens it.
// Both must give the same answer: the document is listed exactly when the reader takes its JSON (an
// object with an integer "schemaVersion"), with the map and cob cannon count that the JSON holds;
// and when the document also opens, with the map and cob cannons of the opened formation.
#include <stdexcept>
#include <string>

#include "domain/formation.h"
#include "fuzz/fuzz_input.h"
#include "storage/document_scan.h"

using namespace nuv;

namespace {

struct Answer {
    bool listed = false;
    std::optional<QString> map;
    int cannons = 0;
};

std::optional<Json> readerJson(const QByteArray& bytes) {
    try {
        Json parsed = readJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                               QStringLiteral("bad"));
        if (!parsed.is_object() || !parsed.contains("schemaVersion") ||
            !parsed["schemaVersion"].is_number_integer())
            return std::nullopt;
        return parsed;
    } catch (const NuvError&) {
        return std::nullopt;
    }
}

Answer jsonAnswer(const Json& parsed) {
    Answer answer;
    answer.listed = true;
    if (const auto map = parsed.find("map"); map != parsed.end() && map->is_string())
        answer.map = fromUtf8(map->get<std::string>());
    if (const auto objects = parsed.find("objects"); objects != parsed.end() && objects->is_array()) {
        for (const Json& object : *objects) {
            if (!object.is_object()) continue;
            const auto type = object.find("type");
            if (type != object.end() && type->is_string() && type->get<std::string>() == "cob")
                ++answer.cannons;
        }
    }
    return answer;
}

std::string shown(const Answer& a) {
    if (!a.listed) return "left out";
    return "listed, map " + (a.map ? a.map->toStdString() : std::string("none")) + ", " +
           std::to_string(a.cannons) + " cannons";
}

// Why the reader refuses a text, for the report of a disagreement.
std::string refusal(const QByteArray& bytes) {
    try {
        const Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!parsed.is_object()) return "no object";
        if (!parsed.contains("schemaVersion") || !parsed["schemaVersion"].is_number_integer())
            return "no integer schemaVersion";
        return "nested too deep or holds a NUL";
    } catch (const Json::exception& e) {
        return e.what();
    }
}

void requireSame(const Answer& scan, const Answer& reader, const QByteArray& bytes, const char* what) {
    if (scan.listed == reader.listed && scan.map == reader.map && scan.cannons == reader.cannons) return;
    std::string message = std::string("the listing scan disagrees with ") + what + ": scan " + shown(scan) +
                          ", reader " + shown(reader);
    if (!reader.listed) message += " (" + refusal(bytes) + ")";
    throw std::logic_error(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const DocumentScan scan = scanDocument(bytes);
    Answer scanned;
    scanned.listed = scan.wellFormed && scan.hasSchemaVersion;
    if (scanned.listed) {
        scanned.map = scan.map;
        scanned.cannons = scan.cannonCount;
    }
    const std::optional<Json> parsed = readerJson(bytes);
    requireSame(scanned, parsed ? jsonAnswer(*parsed) : Answer{}, bytes, "the reader's JSON");
    if (!parsed) return 0;
    std::optional<Formation> opened;
    try {
        opened = Formation::fromJson(*parsed);
    } catch (const NuvError&) {
        return 0;
    }
    Answer formation{.listed = true, .map = opened->mapId(), .cannons = 0};
    for (const Piece& piece : opened->objects()) formation.cannons += piece.type() == QLatin1String("cob");
    requireSame(scanned, formation, bytes, "the opened formation");
    return 0;
}
