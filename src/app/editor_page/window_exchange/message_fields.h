#pragma once

// Reading and writing the fields that the engines' messages share, so that every message treats a
// missing text, a null and a number alike.

#include "embedding/channel_value.h"

#include <QString>
#include <optional>

namespace nuv {

// The text, or null for none.
ChannelValue textOrNull(const std::optional<QString>& text);

// None for a missing or null value; TypeError for one that is not text.
std::optional<QString> optionalText(const ChannelValue* value, const char* what);

// A JSON number cut to an integer; TypeError for what is no number or what no int can hold.
int numberAsInt(const ChannelValue& value, const char* what);

}  // namespace nuv
