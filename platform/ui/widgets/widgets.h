// The control kinds that Qt has no widget for, created by the panel loader under the class
// names a panel resource uses (declared there as custom widgets so Qt Designer opens it):
// Led, ToggleSwitch, NumericGauge, TimerControl and ListBox. The strip chart lives in
// ui/widgets/stripchart.h. Programmatic changes never emit `committed`: only the user's hand does.
#pragma once

#include <QColor>
#include <QListWidget>
#include <QTimer>
#include <QWidget>

namespace platform::ui {

// A round lamp with a text beside it; value 0/1.
class Led : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue)
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QColor onColor READ onColor WRITE setOnColor)
    Q_PROPERTY(QColor offColor READ offColor WRITE setOffColor)
public:
    explicit Led(QWidget *parent = nullptr);
    bool value() const { return value_; }
    void setValue(bool on);
    QString text() const { return text_; }
    void setText(const QString &text);
    QColor onColor() const { return onColor_; }
    void setOnColor(const QColor &color);
    QColor offColor() const { return offColor_; }
    void setOffColor(const QColor &color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool value_ = false;
    QString text_;
    QColor onColor_{0x20, 0xC0, 0x30};
    QColor offColor_{0x30, 0x40, 0x30};
};

// A two-position switch: a sliding knob between two texts; value 0 (left) or 1 (right).
class ToggleSwitch : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue)
    Q_PROPERTY(QString offText READ offText WRITE setOffText)
    Q_PROPERTY(QString onText READ onText WRITE setOnText)
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    bool value() const { return value_; }
    void setValue(bool on);
    QString offText() const { return offText_; }
    void setOffText(const QString &text);
    QString onText() const { return onText_; }
    void setOnText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void committed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void flipByUser();
    QRect trackRect() const;

    bool value_ = false;
    QString offText_ = QStringLiteral("0");
    QString onText_ = QStringLiteral("1");
};

// A round dial showing a real value between its limits, with the value written below.
class NumericGauge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals)
public:
    explicit NumericGauge(QWidget *parent = nullptr);
    double value() const { return value_; }
    void setValue(double value);
    double minimum() const { return minimum_; }
    void setMinimum(double minimum);
    double maximum() const { return maximum_; }
    void setMaximum(double maximum);
    int decimals() const { return decimals_; }
    void setDecimals(int decimals);
    QSize sizeHint() const override { return {180, 150}; }
    QSize minimumSizeHint() const override { return {120, 100}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double value_ = 0.0;
    double minimum_ = 0.0;
    double maximum_ = 100.0;
    int decimals_ = 1;
};

// A timer control: invisible on the panel, it ticks every `interval` seconds while enabled.
class TimerControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double interval READ interval WRITE setInterval)
    Q_PROPERTY(bool timerEnabled READ timerEnabled WRITE setTimerEnabled)
public:
    explicit TimerControl(QWidget *parent = nullptr);
    double interval() const { return interval_; }
    void setInterval(double seconds);
    bool timerEnabled() const { return enabled_; }
    void setTimerEnabled(bool enabled);

signals:
    void ticked();

private:
    void restart();

    QTimer timer_;
    double interval_ = 1.0;
    bool enabled_ = true;
};

// A list box; with `checkMarks` every item carries a check mark. Items keep an int value.
class ListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(bool checkMarks READ checkMarks WRITE setCheckMarks)
public:
    explicit ListBox(QWidget *parent = nullptr);
    bool checkMarks() const { return checkMarks_; }
    void setCheckMarks(bool on);
    // Gives a new item the flags and check state this list's items carry.
    void prepareItem(QListWidgetItem *item) const;

signals:
    void committed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool checkMarks_ = false;
    QListWidgetItem *pressedItem_ = nullptr;
};

}  // namespace platform::ui
