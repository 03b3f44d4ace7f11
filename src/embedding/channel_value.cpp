/*
 * Converts between Qt byte arrays and binary channel values, copying the data in both directions,
 * and reads text members out of maps.
 */
#include "embedding/channel_value.h"

#include "domain/errors.h"

namespace nuv {

ChannelValue channelBytes(const QByteArray& bytes) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    return ChannelValue::binary(std::vector<std::uint8_t>(begin, begin + bytes.size()));
}

bool isChannelBytes(const ChannelValue& value) { return value.is_binary(); }

QByteArray channelBytesValue(const ChannelValue& value, const char* what) {
    if (!value.is_binary()) {
        throw TypeError(QStringLiteral("%1 必须是字节数据").arg(QString::fromUtf8(what)));
    }
    const auto& bytes = value.get_binary();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

bool channelTextMember(const ChannelValue& map, const char* key, QString* out) {
    if (!map.is_object()) return false;
    const auto found = map.find(key);
    if (found == map.end() || !found->is_string()) return false;
    // `out` is written only on success, so a default the caller put there survives a missing or
    // non-text member. A null `out` makes this a plain presence test.
    if (out) *out = fromUtf8(found->get<std::string>());
    return true;
}

}  // namespace nuv
