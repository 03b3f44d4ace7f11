#include "domain/project_codec.h"

#include "domain/errors.h"
#include "domain/json.h"
#include "domain/text.h"

namespace nuv {

namespace {

const char* const kFormatName = "nuv-formation-project";
const char* const kResourceKind = "builtin-vector";
constexpr int kVersion = 1;
constexpr int kCatalogVersion = 1;
const char* const kAppPrefix = "NUVF1:";

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// `object` holds `key` with exactly this text or this integer (a real such as 1.0 does not count,
// as in the formation reader's version check).
bool isText(const Json& object, const char* key, const char* expected) {
    const Json* value = jsonOptional(object, key);
    return value && value->is_string() && value->get_ref<const std::string&>() == expected;
}

bool isInteger(const Json& object, const char* key, std::int64_t expected) {
    const Json* value = jsonOptional(object, key);
    return value && value->is_number_integer() && *value == expected;
}

[[noreturn]] void unsupported() {
    throw FormatError(text("项目格式或资源清单不受支持"));
}

Formation readProject(const std::string& utf8) {
    if (utf8.size() > static_cast<std::size_t>(ProjectCodec::kMaxProjectBytes)) {
        throw FormatError(text("项目超过 8 MiB"));
    }
    const Json root = readJson(utf8, text("项目 JSON 无效"));
    try {
        if (!root.is_object()) throw TypeError(text("项目根节点不是对象"));
        // The four identifying members are compared by value: one that is missing or of another
        // kind names some other format just as a different value does. Only the shape around
        // them ("resources" an object) is a field error.
        if (!isText(root, "format", kFormatName) || !isInteger(root, "version", kVersion)) unsupported();
        const Json& resources = jsonObject(jsonRequired(root, "resources"), "resources");
        if (!isText(resources, "kind", kResourceKind) ||
            !isInteger(resources, "catalogVersion", kCatalogVersion)) {
            unsupported();
        }
        return Formation::fromJson(jsonObject(jsonRequired(root, "document"), "document"));
    } catch (const FormatError&) {
        throw;
    } catch (const std::exception&) {
        // Type errors of the envelope or of the document, and anything the JSON library raises
        // on a value of an unexpected kind.
        throw FormatError(text("项目字段缺失或类型不正确"));
    }
}

}  // namespace

QString ProjectCodec::encode(const Formation& formation) {
    Json root = Json::object();
    root["format"] = kFormatName;
    root["version"] = kVersion;
    Json resources = Json::object();
    resources["kind"] = kResourceKind;
    resources["catalogVersion"] = kCatalogVersion;
    root["resources"] = std::move(resources);
    root["document"] = formation.toJson();
    return fromUtf8(writeJsonPretty(root, 2));
}

Formation ProjectCodec::decode(const QString& project) {
    // More than 8 Mi UTF-16 units always make more than 8 MiB of UTF-8: refuse before converting.
    if (project.size() > kMaxProjectBytes) throw FormatError(text("项目超过 8 MiB"));
    return readProject(toUtf8(project));
}

Formation ProjectCodec::decodeBytes(QByteArrayView utf8) {
    if (utf8.size() > kMaxProjectBytes) throw FormatError(text("项目超过 8 MiB"));
    const std::optional<QString> decoded = decodeUtf8Strict(utf8);
    if (!decoded) throw FormatError(text("项目不是有效的 UTF-8 文本"));
    return readProject(std::string(utf8.data(), static_cast<std::size_t>(utf8.size())));
}

Formation ProjectCodec::fromAppString(const QString& input) {
    if (!input.startsWith(QLatin1String(kAppPrefix))) {
        throw FormatError(text("此入口只接受 NUVF1；原站字符串请使用专用入口"));
    }
    if (input.size() > kMaxAppStringUnits) throw FormatError(text("字符串过大"));
    const QString body = input.mid(6);
    // QByteArray's decoder accepts a lone trailing character; no byte string has such a length.
    bool ascii = true;
    for (QChar c : body) ascii = ascii && c.unicode() < 0x80;
    auto decoded = QByteArray::fromBase64Encoding(
        body.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!ascii || body.size() % 4 == 1 || decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
        throw FormatError(text("NUVF1 字符串不是有效的 Base64url"));
    }
    return decodeBytes(decoded.decoded);
}

}  // namespace nuv
