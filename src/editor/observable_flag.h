#pragma once

#include <QObject>

namespace nuv {

// A truth value that tells its listeners when it changes, so a view opened over a page (the map
// picker) follows a setting that the page owns.
class ObservableFlag : public QObject {
    Q_OBJECT

  public:
    explicit ObservableFlag(bool value = false, QObject* parent = nullptr) : QObject(parent), value_(value) {}

    bool value() const noexcept { return value_; }
    void setValue(bool value) {
        if (value == value_) return;
        value_ = value;
        emit changed(value_);
    }

  signals:
    void changed(bool value);

  private:
    bool value_;
};

}  // namespace nuv
