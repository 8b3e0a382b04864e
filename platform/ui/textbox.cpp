// Text boxes, line by line. An empty box has no lines; lines are counted from 0.

#include "platform/ui.h"

#include "platform/ui/caller_text.h"
#include "platform/ui/registry.h"

#include <QPlainTextEdit>

using platform::ui::ControlRef;
using platform::ui::FindControl;

namespace {

QPlainTextEdit *FindTextBox(int panel, int control, int *error) {
    const ControlRef ref = FindControl(panel, control);
    if (!ref) {
        *error = ref.error;
        return nullptr;
    }
    auto *box = qobject_cast<QPlainTextEdit *>(ref.control->widget.data());
    *error = box == nullptr ? UI_WRONG_CONTROL_KIND : UI_OK;
    return box;
}

QStringList Lines(const QPlainTextEdit *box) {
    const QString text = box->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void SetLines(QPlainTextEdit *box, const QStringList &lines) {
    box->setPlainText(lines.join(QLatin1Char('\n')));
}

}  // namespace

int ResetTextBox(int panel, int control, const char *text) {
    int error = UI_OK;
    QPlainTextEdit *box = FindTextBox(panel, control, &error);
    if (box == nullptr) {
        return error;
    }
    box->setPlainText(platform::ui::FromCallerText(text));
    return 0;
}

int InsertTextBoxLine(int panel, int control, int line, const char *text) {
    int error = UI_OK;
    QPlainTextEdit *box = FindTextBox(panel, control, &error);
    if (box == nullptr) {
        return error;
    }
    const QString added = platform::ui::FromCallerText(text);
    QStringList lines = Lines(box);
    if (line == -1 || line == lines.size()) {
        if (lines.isEmpty()) {
            box->setPlainText(added);
        } else {
            // Appending keeps the view where the reader left it, at the end when they were there.
            box->appendPlainText(added);
        }
        return 0;
    }
    if (line < 0 || line > lines.size()) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    lines.insert(line, added);
    SetLines(box, lines);
    return 0;
}

int DeleteTextBoxLine(int panel, int control, int line) {
    int error = UI_OK;
    QPlainTextEdit *box = FindTextBox(panel, control, &error);
    if (box == nullptr) {
        return error;
    }
    QStringList lines = Lines(box);
    if (line < 0 || line >= lines.size()) {
        return UI_INDEX_OUT_OF_RANGE;
    }
    lines.removeAt(line);
    SetLines(box, lines);
    return 0;
}

int GetNumTextBoxLines(int panel, int control, int *count) {
    int error = UI_OK;
    QPlainTextEdit *box = FindTextBox(panel, control, &error);
    if (box == nullptr) {
        return error;
    }
    if (count != nullptr) {
        *count = static_cast<int>(Lines(box).size());
    }
    return 0;
}
