#include "domain/errors.h"

namespace nuv {

NuvError::NuvError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

FileSystemError::FileSystemError(const QString& message, const QString& path)
    : NuvError(message), path_(path) {}

ChannelError::ChannelError(const QString& code, const QString& message) : NuvError(message), code_(code) {}

}  // namespace nuv
