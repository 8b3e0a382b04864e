#include "platform/ui/chart_texts.h"

#include <QTransform>

namespace platform::ui {

const QStaticText &ChartTexts::Get(const QString &text, const QFont &font) {
    if (font != font_) {
        texts_.clear();
        font_ = font;
    }
    auto found = texts_.find(text);
    if (found != texts_.end()) {
        return found.value();
    }
    if (texts_.size() >= kMostTexts) {
        texts_.clear();
    }
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.prepare(QTransform(), font_);
    return texts_.insert(text, laidOut).value();
}

}  // namespace platform::ui
