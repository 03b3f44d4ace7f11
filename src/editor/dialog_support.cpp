#include "editor/dialog_support.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <memory>

namespace nuv {

void DialogFinished::await_suspend(std::coroutine_handle<> handle) {
    auto resumed = std::make_shared<bool>(false);
    // The awaiter lives in the suspended frame until `handle` resumes; after that only the flag
    // is touched.
    auto resume = [this, handle, resumed](int result) {
        if (*resumed) return;
        *resumed = true;
        result_ = result;
        QMetaObject::invokeMethod(
            qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
    };
    QObject::connect(dialog_, &QDialog::finished, qApp, resume);
    QObject::connect(dialog_, &QObject::destroyed, qApp, [resume] { resume(QDialog::Rejected); });
}

QDialog* makeEditorDialog(QWidget* context, const QString& title, const QString& key) {
    QWidget* parent = context != nullptr ? context->window() : nullptr;
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(key);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kDialogBackground));
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);
    return dialog;
}

QSize dialogBoxSize(QWidget* context, int width, int maxHeight) {
    QWidget* window = context != nullptr ? context->window() : nullptr;
    if (window == nullptr) return {width, maxHeight};
    const QSize space = window->size();
    return {std::max(0, std::min(width, space.width() - 32)),
            std::max(0, std::min(maxHeight, space.height() - 32))};
}

void centreOverParent(QDialog* dialog) {
    QWidget* parent = dialog->parentWidget();
    if (parent == nullptr) return;
    const QRect area = parent->window()->geometry();
    QRect box(QPoint(0, 0), dialog->size());
    box.moveCenter(area.center());
    dialog->move(box.topLeft());
}

QFont sizedFont(const QFont& base, int pixelSize, int weight) {
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QLabel* styledLabel(const QString& text, int pixelSize, int weight, QRgb colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(sizedFont(label->font(), pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(palette);
    return label;
}

QPushButton* textButton(const QString& text, const QString& key, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; color: #456B4E; border: none; border-radius: 16px;"
        " padding: 7px 12px; font-weight: 600; }"
        "QPushButton:hover { background: rgba(69, 107, 78, 20); }"
        "QPushButton:pressed { background: rgba(69, 107, 78, 36); }"
        "QPushButton:disabled { color: rgba(27, 28, 24, 97); }"));
    return button;
}

QPushButton* filledButton(const QString& text, const QString& key, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: #456B4E; color: white; border: none; border-radius: 16px;"
        " padding: 7px 20px; font-weight: 600; }"
        "QPushButton:hover { background: #51795A; }"
        "QPushButton:pressed { background: #3A5C42; }"
        "QPushButton:disabled { background: rgba(27, 28, 24, 31); color: rgba(27, 28, 24, 97); }"));
    return button;
}

CheckCircleMark::CheckCircleMark(int size, QRgb colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CheckCircleMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QRectF circle(0.5, 0.5, side - 1.0, side - 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(colour_));
    painter.drawEllipse(circle);
    QPainterPath check;
    check.moveTo(side * 0.27, side * 0.52);
    check.lineTo(side * 0.43, side * 0.67);
    check.lineTo(side * 0.74, side * 0.36);
    QPen pen(Qt::white, std::max(1.5, side * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
}

void paintSelectableRow(QWidget* row, bool selected) {
    if (!selected) return;
    QPainter painter(row);
    painter.fillRect(row->rect(), QColor::fromRgba(kSelectedRowBackground));
    painter.fillRect(QRect(0, 0, 3, row->height()), QColor::fromRgba(kSelectedAccent));
}

}  // namespace nuv
