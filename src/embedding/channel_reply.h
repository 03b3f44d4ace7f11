#pragma once

#include "embedding/channel_value.h"

#include <QString>
#include <functional>
#include <memory>

namespace nuv {

// The answer to one channel call: a value, an error (code, message, details) or not-implemented.
class ChannelReply {
public:
    enum class Kind { Value, Error, NotImplemented };

    ChannelReply() = default;  // the value null
    static ChannelReply value(ChannelValue value);
    static ChannelReply error(QString code, QString message, ChannelValue details = nullptr);
    static ChannelReply notImplemented();

    Kind kind() const noexcept { return kind_; }
    bool isValue() const noexcept { return kind_ == Kind::Value; }
    bool isError() const noexcept { return kind_ == Kind::Error; }
    bool isNotImplemented() const noexcept { return kind_ == Kind::NotImplemented; }
    // True only for a value reply that is the boolean true.
    bool isTrue() const noexcept { return isValue() && value_.is_boolean() && value_.get<bool>(); }

    const ChannelValue& value() const noexcept { return value_; }  // null unless a value reply
    const QString& errorCode() const noexcept { return code_; }
    const QString& errorMessage() const noexcept { return message_; }
    const ChannelValue& errorDetails() const noexcept { return details_; }

private:
    Kind kind_ = Kind::Value;
    ChannelValue value_;
    QString code_;
    QString message_;
    ChannelValue details_;
};

using ReplyCallback = std::function<void(const ChannelReply&)>;

// Error codes the embedding itself answers with.
inline constexpr const char* kNoReplyCode = "no_reply";  // the handler dropped its result unanswered
inline constexpr const char* kClosedCode = "closed";     // the receiving end is gone

// The handle a handler answers through, exactly once. Copies share one answer: the first answer
// wins and later ones are ignored with a warning. When the last copy is destroyed unanswered the
// caller gets the error "no_reply", so a forgotten answer never leaves a caller waiting.
class MethodResult {
public:
    MethodResult() = default;  // inert: answering it does nothing

    void success(ChannelValue value = nullptr) const { reply(ChannelReply::value(std::move(value))); }
    void error(QString code, QString message, ChannelValue details = nullptr) const {
        reply(ChannelReply::error(std::move(code), std::move(message), std::move(details)));
    }
    void notImplemented() const { reply(ChannelReply::notImplemented()); }
    void reply(ChannelReply reply) const;

    bool answered() const;

private:
    friend class Messenger;
    struct State;
    explicit MethodResult(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace nuv
