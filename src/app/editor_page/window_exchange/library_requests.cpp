/*
 * Translates library requests between typed values and channel maps, in both directions. Encoding
 * visits the variant and picks the encodeOne overload for the alternative it holds; decoding reads
 * the "kind" text and builds the matching value. An optional field travels as an absent key or a
 * null, and the reading helpers turn either into none. A request that cannot be classified ends in
 * one shared FormatError.
 */
#include "app/editor_page/window_exchange/library_requests.h"

#include "app/editor_page/window_exchange/message_fields.h"
#include "domain/errors.h"
#include "domain/json.h"

namespace nuv {

namespace {

struct KindName {
    OpenStoredRequest::Source source;
    const char* name;
};
// Read by both the encoder and the decoder, so a new stored source needs just one entry here to
// work both ways.
constexpr KindName kStoredKinds[] = {
    {OpenStoredRequest::Source::Draft, "draft"},
    {OpenStoredRequest::Source::PresetPreview, "preset-preview"},
    {OpenStoredRequest::Source::Archive, "archive"},
    {OpenStoredRequest::Source::ArchiveEdit, "archive-edit"},
};

FormatError unknownKind() {
    return FormatError(QStringLiteral("未知存档类型"));
}

ChannelValue textList(const QStringList& texts) {
    ChannelValue list = ChannelValue::array();
    for (const QString& text : texts) list.push_back(toUtf8(text));
    return list;
}

// A value of the wrong type counts as missing: an "id" of 7 gives none, just as an absent "id"
// does.
std::optional<QString> textMember(const ChannelValue& map, const char* key) {
    const ChannelValue* value = jsonOptional(map, key);
    if (!value || !value->is_string()) return std::nullopt;
    return fromUtf8(value->get<std::string>());
}

// The texts of a list, other items skipped; none when it is no list.
std::optional<QStringList> textListMember(const ChannelValue& map, const char* key) {
    const ChannelValue* value = jsonOptional(map, key);
    if (!value || !value->is_array()) return std::nullopt;
    QStringList texts;
    for (const ChannelValue& item : *value) {
        // A mixed list shrinks instead of failing: ["a", 3, "b"] gives "a" and "b".
        if (item.is_string()) texts.append(fromUtf8(item.get<std::string>()));
    }
    return texts;
}

OpenPlacement readPlacement(const ChannelValue& map) {
    const ChannelValue* newTab = jsonOptional(map, "newTab");
    // Only a real boolean true asks for a new tab; a 1 or the text "true" leaves it false.
    return OpenPlacement{.newTab = newTab && newTab->is_boolean() && newTab->get<bool>(),
                         .filePath = textMember(map, "filePath"),
                         .fileFormat = textMember(map, "fileFormat")};
}

void writeFile(ChannelValue& map, const OpenPlacement& placement) {
    // Both keys are written even when empty, as null, which textMember reads back as none.
    map["filePath"] = textOrNull(placement.filePath);
    map["fileFormat"] = textOrNull(placement.fileFormat);
}

ChannelValue encodeOne(const DedupArchivesRequest&) {
    return ChannelValue{{"kind", "archive-dedup"}};
}

ChannelValue encodeOne(const DeleteArchivesRequest& request) {
    return ChannelValue{{"kind", "archives-delete"}, {"ids", textList(request.ids)}};
}

ChannelValue encodeOne(const DeleteArchiveRequest& request) {
    return ChannelValue{{"kind", "archive-delete"}, {"id", toUtf8(request.id)}};
}

ChannelValue encodeOne(const RenameArchiveRequest& request) {
    ChannelValue map{{"kind", "archive-rename"}, {"id", toUtf8(request.id)}, {"name", toUtf8(request.name)}};
    // Leaving the key out is what says "keep the archive's own". An empty note or an empty tag
    // list is still written and so arrives as a value, not as none.
    if (request.note) map["note"] = toUtf8(*request.note);
    if (request.tags) map["tags"] = textList(*request.tags);
    return map;
}

ChannelValue encodeOne(const RollbackArchiveRequest& request) {
    ChannelValue map{
        {"kind", "archive-rollback"}, {"id", toUtf8(request.id)}, {"versionId", toUtf8(request.versionId)}};
    // The library opens a rolled-back archive where the editor chooses; the placement goes along
    // only when it says something.
    if (request.placement.newTab) map["newTab"] = true;
    // The path decides for both fields: a format without a path is not sent.
    if (request.placement.filePath) writeFile(map, request.placement);
    return map;
}

ChannelValue encodeOne(const NewDocumentRequest& request) {
    ChannelValue map{{"kind", "new"}, {"newTab", request.placement.newTab}};
    // The document travels as JSON text inside a string field, not as a nested map, and the
    // decoder parses that text again.
    map["documentJson"] = toUtf8(writeJsonText(request.document.toJson()));
    if (request.name) map["name"] = toUtf8(*request.name);
    map["id"] = toUtf8(request.sessionId);
    writeFile(map, request.placement);
    return map;
}

ChannelValue encodeOne(const OpenStoredRequest& request) {
    // Stands only if no table entry matches the source; each of the four sources has one.
    const char* kind = "archive";
    for (const KindName& each : kStoredKinds) {
        if (each.source == request.source) kind = each.name;
    }
    ChannelValue map{{"kind", kind}, {"newTab", request.placement.newTab}, {"id", toUtf8(request.id)}};
    writeFile(map, request.placement);
    return map;
}

}  // namespace

ChannelValue encodeLibraryRequest(const LibraryRequest& request) {
    return std::visit([](const auto& each) { return encodeOne(each); }, request);
}

LibraryRequest decodeLibraryRequest(const ChannelValue& request) {
    if (!request.is_object()) throw unknownKind();
    // A missing kind becomes the empty text, matches no branch below and reaches the final throw.
    const QString kind = textMember(request, "kind").value_or(QString());
    const QString id = textMember(request, "id").value_or(QString());
    if (kind == QLatin1String("archive-dedup")) return DedupArchivesRequest{};
    if (kind == QLatin1String("archives-delete")) {
        return DeleteArchivesRequest{textListMember(request, "ids").value_or(QStringList())};
    }
    if (kind == QLatin1String("archive-delete")) return DeleteArchiveRequest{id};
    if (kind == QLatin1String("archive-rename")) {
        const std::optional<QString> name = textMember(request, "name");
        // The one field whose absence refuses a known kind. An empty name is still text and
        // passes.
        if (!name) throw unknownKind();
        return RenameArchiveRequest{id, *name, textMember(request, "note"), textListMember(request, "tags")};
    }
    if (kind == QLatin1String("archive-rollback")) {
        return RollbackArchiveRequest{id, textMember(request, "versionId").value_or(QString()),
                                      readPlacement(request)};
    }
    if (kind == QLatin1String("new")) {
        const QString json = textMember(request, "documentJson").value_or(QString());
        // Errors from parsing the text or from building the formation pass straight to the caller,
        // so no half-read request is returned.
        return NewDocumentRequest{Formation::fromJson(readJson(json, QStringLiteral("阵型内容无效"))),
                                  textMember(request, "name"), id, readPlacement(request)};
    }
    for (const KindName& each : kStoredKinds) {
        if (kind == QLatin1String(each.name))
            return OpenStoredRequest{each.source, id, readPlacement(request)};
    }
    throw unknownKind();
}

}  // namespace nuv
