/*
 * Builds exceptions that keep their text twice, as UTF-8 for what() and as a QString, and turns a
 * caught failure back into text.
 */
#include "domain/errors.h"

namespace nuv {

NuvError::NuvError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

FileSystemError::FileSystemError(const QString& message, const QString& path)
    : NuvError(message), path_(path) {}

ChannelError::ChannelError(const QString& code, const QString& message) : NuvError(message), code_(code) {}

QString failureText(const std::exception& error) {
    if (const auto* own = dynamic_cast<const NuvError*>(&error)) return own->message();
    return QString::fromUtf8(error.what());
}

QString failureText(const std::exception_ptr& failure) {
    try {
        // An exception_ptr does not expose its object, so it is rethrown to be caught by type.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return failureText(error);
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

}  // namespace nuv
