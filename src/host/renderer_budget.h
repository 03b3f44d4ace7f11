#pragma once

#include "embedding/method_channel.h"

#include <QHash>
#include <QObject>
#include <cstdint>

namespace nuv {

// The engines' requests for a renderer cache budget. The process has one pixmap cache, so its
// limit is the sum of the budgets the engines asked for.
class RendererBudget : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void configureChannel(const QString& key, Messenger* messenger);
    std::int64_t totalBytes() const;

private:
    void apply() const;
    QHash<QString, std::int64_t> budgets_;
};

}  // namespace nuv
