#pragma once

#include "domain/json.h"

#include <QByteArray>
#include <QString>

namespace nuv {

// The values a channel carries: null, bool, int64, double, text, bytes, list and text-keyed map.
// Bytes are JSON binary values. Values are copied whenever they cross a channel, so a sender may
// change its own copy right after sending.
using ChannelValue = Json;

ChannelValue channelBytes(const QByteArray& bytes);
bool isChannelBytes(const ChannelValue& value);
// The bytes of a binary value; TypeError (naming `what`) for any other value.
QByteArray channelBytesValue(const ChannelValue& value, const char* what);

inline ChannelValue channelText(const QString& text) { return ChannelValue(toUtf8(text)); }

// Reads the member `key` of a map into `out` when it is text; false when the value is no map or the
// member is missing or not text. For handlers that treat a wrong type as "absent".
bool channelTextMember(const ChannelValue& map, const char* key, QString* out);

}  // namespace nuv
