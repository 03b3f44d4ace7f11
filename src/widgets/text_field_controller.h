#pragma once

#include <QObject>
#include <QString>

namespace nuv {

// The text of a single-line or multi-line field that a page or dialog owns; the field's widget
// follows it both ways.
class TextFieldController : public QObject {
    Q_OBJECT
  public:
    explicit TextFieldController(QString text = QString(), QObject* parent = nullptr)
        : QObject(parent), text_(std::move(text)) {}
    const QString& text() const noexcept { return text_; }
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        emit textChanged(text_);
    }

  signals:
    void textChanged(const QString& text);

  private:
    QString text_;
};

}  // namespace nuv
