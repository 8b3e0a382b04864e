// Texts a chart draws again and again (the clock times under its axis, its notes), each laid
// out once and then drawn from that layout: shaping a text costs far more than drawing it, and
// a scrolling axis shows the same few labels paint after paint.
#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

namespace platform::ui {

class ChartTexts {
public:
    // The text laid out in `font`; the reference holds until the next call.
    const QStaticText &Get(const QString &text, const QFont &font);
    int size() const { return static_cast<int>(texts_.size()); }

    // A few times the labels an axis shows at once: past this the cache starts afresh rather
    // than grow with every label a scrolling axis has shown, each layout holding its glyphs.
    static constexpr int kMostTexts = 32;

private:
    QFont font_;
    QHash<QString, QStaticText> texts_;
};

}  // namespace platform::ui
