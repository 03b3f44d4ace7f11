#pragma once

#include <QComboBox>
#include <QVariant>
#include <functional>
#include <optional>

namespace nuv {

// The one drop-down list of the program, styled alike everywhere. Its labels are shown as given
// (untranslated). It is enabled only with a change callback and at least one entry; a choice made
// by the user is reported through the callback, and the owner passes the new value back.
class AppDropdown : public QComboBox {
    Q_OBJECT

public:
    struct Item {
        QVariant value;
        QString label;
        bool enabled = true;
    };
    using Changed = std::function<void(const QVariant& value)>;

    static constexpr QRgb kEnabledBackground = 0xFFFAFCF7;
    static constexpr QRgb kEnabledBorder = 0xFFBCCBB7;
    static constexpr QRgb kDisabledBackground = 0xFFEDF0E9;
    static constexpr QRgb kDisabledBorder = 0xFFD5DDD0;

    explicit AppDropdown(QWidget* parent = nullptr);

    // The control's key (object name), for tests and for styling.
    void setKey(const QString& key) { setObjectName(key); }
    void setItems(const QList<Item>& items);
    // Selects the entry with this value; none (or an unknown value) shows no entry.
    void setValue(const QVariant& value);
    std::optional<QVariant> value() const;
    void setOnChanged(Changed onChanged);
    // Fill the available width (true) or take the width of the entries.
    void setExpanded(bool expanded);
    void setTextFont(const QFont& font);

    // The selected entry's label as painted in the closed control: one line, cut with an ellipsis.
    QString displayedText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateEnabled();

    Changed onChanged_;
};

}  // namespace nuv
