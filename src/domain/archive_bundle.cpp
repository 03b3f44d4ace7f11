/*
 * Packs saved formations into one JSON collection text and reads such a text back. Encoding passes
 * each record's document through Formation before writing it beside the record's name, note, tags
 * and favorite flag. Decoding checks size, type, version and entry count in that order, then turns
 * the entries one by one into ArchiveBundleEntry values; a bad entry throws, so the caller gets
 * the whole list or nothing. Recognition looks at the root type alone, through a streaming scan,
 * and answers false instead of throwing a FormatError.
 */
#include "domain/archive_bundle.h"

#include <optional>

#include "domain/errors.h"
#include "domain/formation_exchange.h"
#include "domain/json.h"
#include "domain/text.h"

namespace nuv {

namespace {

// Written by encode and matched exactly by both recognizes and decode, so changing it makes
// collections exported earlier unreadable.
const char* const kType = "nuvstudio.archive-collection";
constexpr int kVersion = 1;

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Must not return: readEntry dereferences its pointers right after the checks that end here.
[[noreturn]] void badEntry() {
    throw FormatError(text("批量存档条目无效"));
}

Json tagList(const QStringList& tags) {
    Json list = Json::array();
    for (const QString& tag : tags) list.push_back(toUtf8(tag));
    return list;
}

// Requires all five fields with the right JSON type; an empty note or tag list passes, but a name
// of white space alone does not. The "toolkit" text that encode may add is not read, so the
// formation comes from "document" only.
ArchiveBundleEntry readEntry(const Json& entry) {
    if (!entry.is_object()) badEntry();
    const Json* name = jsonOptional(entry, "name");
    const Json* note = jsonOptional(entry, "note");
    const Json* tags = jsonOptional(entry, "tags");
    const Json* favorite = jsonOptional(entry, "favorite");
    const Json* document = jsonOptional(entry, "document");
    if (!name || !name->is_string() || !note || !note->is_string() || !tags || !tags->is_array() ||
        !favorite || !favorite->is_boolean() || !document || !document->is_object()) {
        badEntry();
    }
    const QString trimmed = trimWhiteSpace(fromUtf8(name->get_ref<const std::string&>()));
    if (trimmed.isEmpty()) badEntry();
    QStringList tagTexts;
    for (const Json& tag : *tags) {
        if (!tag.is_string()) badEntry();
        tagTexts.append(fromUtf8(tag.get_ref<const std::string&>()));
    }
    // Measured on the compact rewrite, so indentation in the file doesn't count towards the limit.
    if (writeJson(*document).size() > static_cast<std::size_t>(ArchiveBundle::kMaxBytes)) {
        throw FormatError(text("单个阵型超过 8 MiB"));
    }
    return ArchiveBundleEntry(trimmed, fromUtf8(note->get_ref<const std::string&>()), std::move(tagTexts),
                              favorite->get<bool>(), Formation::fromJson(*document));
}

}  // namespace

QString ArchiveBundle::encode(const QList<ArchiveRecord>& records) {
    if (records.isEmpty() || records.size() > kMaxEntries) throw FormatError(text("请选择需要导出的存档"));
    const QString tooLarge = text("批量存档文件超过 8 MiB，请分批导出");
    Json archives = Json::array();
    // The indented text is never shorter than its documents' compact forms together, so once those
    // pass the limit the rest is only checked, not kept: memory stays bounded by the limit.
    std::size_t compactBytes = 0;
    for (const ArchiveRecord& record : records) {
        const Formation formation = Formation::fromJson(record.document().toJson());
        // Tested after the parse above, so records past the limit still go through
        // Formation::fromJson and its errors come before the size error. With an 8 MiB limit and
        // three 5 MiB documents, the first two are kept (10 MiB) and the third is only parsed.
        if (compactBytes > static_cast<std::size_t>(kMaxBytes)) continue;
        Json document = formation.toJson();
        compactBytes += writeJson(document).size();
        Json entry = Json::object();
        entry["name"] = toUtf8(record.name());
        entry["note"] = toUtf8(record.note());
        entry["tags"] = tagList(record.tags());
        entry["favorite"] = record.favorite();
        entry["document"] = std::move(document);
        // The extra toolkit text is optional: a formation with export issues in that format is
        // still archived, just without this field.
        if (FormationExchange::exportIssues(formation, FormationFormat::Toolkit).isEmpty()) {
            entry["toolkit"] = toUtf8(FormationExchange::encode(formation, FormationFormat::Toolkit));
        }
        archives.push_back(std::move(entry));
    }
    if (compactBytes > static_cast<std::size_t>(kMaxBytes)) throw FormatError(tooLarge);
    Json root = Json::object();
    root["type"] = kType;
    root["version"] = kVersion;
    root["archives"] = std::move(archives);
    const std::string written = writeJsonPretty(root, 2);
    // The compact sum left out names, notes, tags, toolkit texts and indentation, so the final
    // text needs its own check.
    if (written.size() > static_cast<std::size_t>(kMaxBytes)) throw FormatError(tooLarge);
    return fromUtf8(written);
}

namespace {

// Finds the root object's "type" text without building the document: a collection runs to
// megabytes, and its tree to many times that. As when parsed, a repeated key's last value counts.
class TypeProbe : public nlohmann::json_sax<Json> {
  public:
    bool isCollection() const { return rootIsObject_ && type_ && *type_ == kType; }

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t& value) override {
        // Strings bypass scalar(), which would clear the type; a later duplicate "type" simply
        // overwrites the earlier text.
        if (typeNext_) type_ = value;
        typeNext_ = false;
        return true;
    }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) rootIsObject_ = true;
        return open();
    }
    bool key(string_t& name) override {
        // Depth 1 is directly inside the root, so a "type" key within an archive entry, at depth
        // 3, is ignored.
        typeNext_ = depth_ == 1 && name == "type";
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  private:
    bool scalar() {
        // A non-string value for the root "type" drops any text found before:
        // {"type":"a","type":3} ends with no type.
        if (typeNext_) type_.reset();
        typeNext_ = false;
        return true;
    }
    bool open() {
        // An object or array can itself be the value of "type", so it counts as a non-string value
        // before the depth grows.
        scalar();
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    bool rootIsObject_ = false;
    bool typeNext_ = false;
    std::optional<std::string> type_;
};

}  // namespace

bool ArchiveBundle::recognizes(const QString& candidate) {
    // Counts UTF-16 units, which is enough to turn down huge input before converting it.
    if (static_cast<std::size_t>(candidate.size()) > kMaxFileBytes) return false;
    TypeProbe probe;
    // The version isn't looked at, so a collection with another version is recognized here and
    // then refused by decode with its own message.
    return scanJson(toUtf8(candidate), probe) && probe.isCollection();
}

QList<ArchiveBundleEntry> ArchiveBundle::decode(const QString& input) {
    // More UTF-16 units than the limit always make more UTF-8 bytes: refused before converting.
    if (input.size() > kMaxBytes) throw FormatError(text("批量存档文件超过 8 MiB"));
    const std::string utf8 = toUtf8(input);
    // Needed besides the first check because one UTF-16 unit can take three bytes: 3,000,000
    // Chinese characters pass above but make 9,000,000 bytes, over 8 MiB.
    if (utf8.size() > static_cast<std::size_t>(kMaxBytes)) throw FormatError(text("批量存档文件超过 8 MiB"));
    Json root = readJson(utf8, text("批量存档文件不是有效的 JSON"));
    const Json* type = root.is_object() ? jsonOptional(root, "type") : nullptr;
    const Json* version = root.is_object() ? jsonOptional(root, "version") : nullptr;
    if (!type || !type->is_string() || type->get_ref<const std::string&>() != kType || !version ||
        !version->is_number() || *version != kVersion) {
        throw FormatError(text("不支持的批量存档格式或版本"));
    }
    // Points into root without const, because the loop below empties the entries in place.
    Json* archives = root.is_object() && root.contains("archives") ? &root["archives"] : nullptr;
    if (archives && archives->is_null()) archives = nullptr;
    if (!archives || !archives->is_array() || archives->empty() ||
        archives->size() > static_cast<std::size_t>(kMaxEntries)) {
        throw FormatError(text("批量存档数量无效"));
    }
    QList<ArchiveBundleEntry> entries;
    entries.reserve(static_cast<qsizetype>(archives->size()));
    for (Json& entry : *archives) {
        entries.append(readEntry(entry));
        entry = Json();  // its formation is made: the tree of a large collection goes as it is read
    }
    return entries;
}

// Gives the same text for formations that differ only in their objects' ids; a difference in any
// other field written by toJson, or in the order of the objects, changes it.
QString ArchiveBundle::importFingerprint(const Formation& formation) {
    Json json = formation.toJson();
    for (Json& object : json["objects"]) object.erase("id");
    return writeJsonText(json);
}

}  // namespace nuv
