#include "platform/ui/widgets/widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace platform::ui {
namespace {

// Greys a colour out the way a dimmed control looks.
QColor Dimmed(const QColor &color, bool enabled) {
    if (enabled) {
        return color;
    }
    const int grey = qGray(color.rgb());
    return QColor(grey, grey, grey).lighter(130);
}

}  // namespace

// ---- Led ------------------------------------------------------------------------------------

Led::Led(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Led::setValue(bool on) {
    if (value_ != on) {
        value_ = on;
        update();
    }
}

void Led::setText(const QString &text) {
    text_ = text;
    updateGeometry();
    update();
}

void Led::setOnColor(const QColor &color) {
    onColor_ = color;
    update();
}

void Led::setOffColor(const QColor &color) {
    offColor_ = color;
    update();
}

QSize Led::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const int lamp = metrics.height() + 6;
    const int textWidth = text_.isEmpty() ? 0 : metrics.horizontalAdvance(text_) + 8;
    return {lamp + textWidth + 4, lamp + 4};
}

void Led::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int lamp = std::min(height() - 4, fontMetrics().height() + 6);
    const QRectF lampRect(2, (height() - lamp) / 2.0, lamp, lamp);
    const QColor base = Dimmed(value_ ? onColor_ : offColor_, isEnabled());
    QRadialGradient glow(lampRect.center() - QPointF(lamp / 5.0, lamp / 5.0), lamp * 0.7);
    glow.setColorAt(0.0, base.lighter(value_ ? 170 : 130));
    glow.setColorAt(1.0, base);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1.2));
    painter.setBrush(glow);
    painter.drawEllipse(lampRect);
    if (!text_.isEmpty()) {
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        const QRect textRect(static_cast<int>(lampRect.right()) + 8, 0,
                             width() - static_cast<int>(lampRect.right()) - 8, height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text_);
    }
}

// ---- ToggleSwitch ---------------------------------------------------------------------------

ToggleSwitch::ToggleSwitch(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ToggleSwitch::setValue(bool on) {
    if (value_ != on) {
        value_ = on;
        update();
    }
}

void ToggleSwitch::setOffText(const QString &text) {
    offText_ = text;
    updateGeometry();
    update();
}

void ToggleSwitch::setOnText(const QString &text) {
    onText_ = text;
    updateGeometry();
    update();
}

QSize ToggleSwitch::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const int track = metrics.height() * 2 + 8;
    const int texts = metrics.horizontalAdvance(offText_) + metrics.horizontalAdvance(onText_);
    return {track + texts + 24, metrics.height() + 12};
}

QRect ToggleSwitch::trackRect() const {
    const QFontMetrics metrics = fontMetrics();
    const int trackWidth = metrics.height() * 2 + 8;
    const int trackHeight = metrics.height() + 4;
    const int left = metrics.horizontalAdvance(offText_) + 10;
    return {left, (height() - trackHeight) / 2, trackWidth, trackHeight};
}

void ToggleSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect track = trackRect();
    const QPalette &pal = palette();
    const bool enabled = isEnabled();
    const QColor textColor =
        pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    QFont font = painter.font();
    // The active position's text is bold so the state reads at a glance.
    font.setBold(!value_);
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(QRect(0, 0, track.left() - 6, height()), Qt::AlignVCenter | Qt::AlignRight,
                     offText_);
    font.setBold(value_);
    painter.setFont(font);
    painter.drawText(QRect(track.right() + 7, 0, width() - track.right() - 7, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, onText_);

    const QColor trackColor =
        Dimmed(value_ ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid), enabled);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    const double radius = track.height() / 2.0;
    painter.drawRoundedRect(track, radius, radius);
    const int knob = track.height() - 4;
    const int knobLeft = value_ ? track.right() - knob - 1 : track.left() + 2;
    painter.setBrush(pal.color(QPalette::Base));
    painter.setPen(QPen(pal.color(QPalette::Mid), 1));
    painter.drawEllipse(QRect(knobLeft, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
}

void ToggleSwitch::flipByUser() {
    value_ = !value_;
    update();
    emit committed();
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        flipByUser();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ToggleSwitch::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        flipByUser();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- NumericGauge ---------------------------------------------------------------------------

NumericGauge::NumericGauge(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void NumericGauge::setValue(double value) {
    value_ = std::clamp(value, minimum_, maximum_);
    update();
}

void NumericGauge::setMinimum(double minimum) {
    minimum_ = minimum;
    maximum_ = std::max(maximum_, minimum_);
    setValue(value_);
}

void NumericGauge::setMaximum(double maximum) {
    maximum_ = maximum;
    minimum_ = std::min(minimum_, maximum_);
    setValue(value_);
}

void NumericGauge::setDecimals(int decimals) {
    decimals_ = std::clamp(decimals, 0, 6);
    update();
}

void NumericGauge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const bool enabled = isEnabled();
    const QFontMetrics metrics = fontMetrics();
    const int textHeight = metrics.height();
    const double side = std::min<double>(width() - 8, 2.0 * (height() - textHeight - 12));
    const double radius = std::max(side / 2.0, 10.0);
    const QPointF centre(width() / 2.0, 4 + radius);
    const QRectF dial(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);

    // The dial is the upper half circle: the minimum on the left, the maximum on the right.
    const double span = maximum_ - minimum_;
    const double fraction = span > 0 ? (value_ - minimum_) / span : 0.0;
    painter.setPen(
        QPen(Dimmed(pal.color(QPalette::Mid), enabled), radius * 0.16, Qt::SolidLine, Qt::FlatCap));
    const QRectF arc = dial.adjusted(radius * 0.1, radius * 0.1, -radius * 0.1, -radius * 0.1);
    painter.drawArc(arc, 0, 180 * 16);
    painter.setPen(QPen(Dimmed(pal.color(QPalette::Highlight), enabled), radius * 0.16,
                        Qt::SolidLine, Qt::FlatCap));
    painter.drawArc(arc, 180 * 16, -static_cast<int>(fraction * 180 * 16));

    painter.setPen(QPen(pal.color(QPalette::WindowText), 1));
    for (int tick = 0; tick <= 10; ++tick) {
        const double angle = M_PI * (1.0 - tick / 10.0);
        const double outer = radius * 0.98;
        const double inner = radius * (tick % 5 == 0 ? 0.78 : 0.86);
        painter.drawLine(
            QPointF(centre.x() + outer * std::cos(angle), centre.y() - outer * std::sin(angle)),
            QPointF(centre.x() + inner * std::cos(angle), centre.y() - inner * std::sin(angle)));
    }
    const double needleAngle = M_PI * (1.0 - fraction);
    painter.setPen(
        QPen(Dimmed(QColor(0xC0, 0x20, 0x20), enabled), 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, QPointF(centre.x() + radius * 0.75 * std::cos(needleAngle),
                                     centre.y() - radius * 0.75 * std::sin(needleAngle)));
    painter.setBrush(pal.color(QPalette::WindowText));
    painter.drawEllipse(centre, 3.5, 3.5);

    const QColor textColor =
        pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    painter.setPen(textColor);
    const double textTop = centre.y() + 6;
    painter.drawText(QRectF(dial.left() - 4, textTop, radius, textHeight),
                     Qt::AlignLeft | Qt::AlignTop, QString::number(minimum_, 'g', 6));
    painter.drawText(QRectF(centre.x(), textTop, radius + 4, textHeight),
                     Qt::AlignRight | Qt::AlignTop, QString::number(maximum_, 'g', 6));
    QFont bold = painter.font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRectF(0, textTop, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
                     locale().toString(value_, 'f', decimals_));
}

// ---- TimerControl ---------------------------------------------------------------------------

TimerControl::TimerControl(QWidget *parent) : QWidget(parent) {
    // A timer has no face: it takes no room in a layout and never shows.
    setFixedSize(0, 0);
    setAttribute(Qt::WA_DontShowOnScreen);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TimerControl::ticked);
    restart();
}

void TimerControl::setInterval(double seconds) {
    interval_ = std::max(seconds, 0.001);
    restart();
}

void TimerControl::setTimerEnabled(bool enabled) {
    enabled_ = enabled;
    restart();
}

void TimerControl::restart() {
    timer_.stop();
    if (enabled_) {
        timer_.start(std::max(1, static_cast<int>(std::lround(interval_ * 1000.0))));
    }
}

// ---- ListBox --------------------------------------------------------------------------------

ListBox::ListBox(QWidget *parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

void ListBox::setCheckMarks(bool on) {
    checkMarks_ = on;
    for (int row = 0; row < count(); ++row) {
        prepareItem(item(row));
    }
}

void ListBox::prepareItem(QListWidgetItem *listItem) const {
    if (checkMarks_) {
        listItem->setFlags(listItem->flags() | Qt::ItemIsUserCheckable);
        if (listItem->data(Qt::CheckStateRole).isNull()) {
            listItem->setCheckState(Qt::Unchecked);
        }
    } else {
        listItem->setFlags(listItem->flags() & ~Qt::ItemIsUserCheckable);
        listItem->setData(Qt::CheckStateRole, QVariant());
    }
}

void ListBox::mousePressEvent(QMouseEvent *event) {
    pressedItem_ = itemAt(event->position().toPoint());
    QListWidget::mousePressEvent(event);
}

void ListBox::mouseReleaseEvent(QMouseEvent *event) {
    // The base class toggles a check mark on release; the commit follows, with the item current.
    QListWidget::mouseReleaseEvent(event);
    QListWidgetItem *released = itemAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && released != nullptr && released == pressedItem_) {
        setCurrentItem(released);
        emit committed();
    }
    pressedItem_ = nullptr;
}

void ListBox::keyPressEvent(QKeyEvent *event) {
    QListWidget::keyPressEvent(event);
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        currentItem() != nullptr) {
        emit committed();
    }
}

}  // namespace platform::ui
