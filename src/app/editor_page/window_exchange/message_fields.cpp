/*
 * Converts message fields between channel values and C++ types, with none and null standing for
 * each other.
 */
#include "app/editor_page/window_exchange/message_fields.h"

#include "domain/errors.h"
#include "domain/json.h"

#include <cmath>
#include <limits>

namespace nuv {

ChannelValue textOrNull(const std::optional<QString>& text) {
    return text ? ChannelValue(toUtf8(*text)) : ChannelValue();
}

std::optional<QString> optionalText(const ChannelValue* value, const char* what) {
    if (!value || value->is_null()) return std::nullopt;
    return jsonText(*value, what);
}

int numberAsInt(const ChannelValue& value, const char* what) {
    const double number = jsonNumber(value, what);
    // The range is tested before the cast, since converting an out-of-range double to int is
    // undefined. The cast cuts toward zero: 3.9 gives 3 and -3.9 gives -3.
    if (!std::isfinite(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        throw TypeError(QStringLiteral("%1 不是有效的整数").arg(QString::fromUtf8(what)));
    }
    return static_cast<int>(number);
}

}  // namespace nuv
