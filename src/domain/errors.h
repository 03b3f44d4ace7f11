#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace nuv {

// Root of every failure the system raises. The message is the Chinese user text; the UI passes it
// through the translation table where it shows it.
class NuvError : public std::runtime_error {
public:
    explicit NuvError(const QString& message);
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// A document, code or file that does not follow its format.
class FormatError : public NuvError {
public:
    using NuvError::NuvError;
};

// A JSON value of the wrong type (or a missing required key). Callers treat it like a FormatError.
class TypeError : public NuvError {
public:
    using NuvError::NuvError;
};

// A bad argument from a caller.
class ArgumentError : public NuvError {
public:
    using NuvError::NuvError;
};

// An operation that is not allowed in the current state.
class StateError : public NuvError {
public:
    using NuvError::NuvError;
};

// A file-system failure; carries the offending path.
class FileSystemError : public NuvError {
public:
    FileSystemError(const QString& message, const QString& path);
    const QString& path() const noexcept { return path_; }

private:
    QString path_;
};

// A failed channel call as the host reports it: a short code ("arguments", "closed", …) and a message.
class ChannelError : public NuvError {
public:
    ChannelError(const QString& code, const QString& message);
    const QString& code() const noexcept { return code_; }

private:
    QString code_;
};

// The text of a failure as the user sees it before translation: a NuvError's Chinese message,
// else the exception's own text.
QString failureText(const std::exception& error);
// The same for a caught failure; "未知错误" for one that is no std::exception.
QString failureText(const std::exception_ptr& failure);

}  // namespace nuv
