// Message, choice, prompt and file popups, and the script that answers them in tests. Every
// popup is logged. Real popups are Qt dialogs (the non-native file dialog, so they also work
// offscreen); each runs its own modal loop on the program's thread.

#include "platform/files.h"
#include "platform/test_seams.h"
#include "platform/ui.h"

#include "platform/ui/caller_text.h"
#include "platform/ui/dispatch.h"
#include "platform/ui/runtime.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>

namespace {

// What `value` means depends on the popup that takes it: a button number for GenericMessagePopup,
// 1 for yes in ConfirmPopup, 0 for accepted in PromptPopup, 1 or 2 for a chosen file in
// FileSelectPopup. Only the last two read `text`.
struct Answer {
    int value;
    std::string text;
};

// `answers` is a queue, used from the front. `log` grows whether or not the script is enabled,
// until ClearPopupLog.
struct PopupScript {
    bool enabled = false;
    std::deque<Answer> answers;
    std::vector<PopupRecord> log;
};

// Made on first use, so it is ready even for a call during static initialization.
PopupScript &Script() {
    static PopupScript script;
    return script;
}

std::string Utf8(const char *text) {
    return platform::ui::FromCallerText(text).toStdString();
}

// Called first in each popup, before it is known how the popup will be answered, so popups that
// cannot be shown are recorded too.
void Log(const char *title, const char *text, std::string detail = {}) {
    Script().log.push_back({Utf8(title), Utf8(text), std::move(detail)});
}

// The next scripted answer, or none (the popup then takes its neutral answer).
std::optional<Answer> NextAnswer() {
    // Answers are not tied to a kind of popup: whichever popup comes next takes the front one.
    PopupScript &script = Script();
    if (script.answers.empty()) {
        return std::nullopt;
    }
    Answer answer = std::move(script.answers.front());
    script.answers.pop_front();
    return answer;
}

struct HeadlessRun {
    bool on = false;
    void (*report)(const char *title, const char *text) = nullptr;
};
HeadlessRun headless;

// Without a window system a popup cannot be shown; its text still reaches a person. A headless
// run has nobody to answer: the text goes to its report.
bool CanShow(const char *title, const char *text) {
    // Three outcomes: a headless run with a report sends the text there, a started runtime outside
    // a headless run may show the popup, and everything else writes to stderr. A headless run
    // without a report falls in the last group.
    if (headless.on && headless.report != nullptr) {
        headless.report(title != nullptr ? title : "", text != nullptr ? text : "");
        return false;
    }
    // A true result also promises that Rt() is not null, which ShowMessage and ConfirmPopup rely
    // on when they reach for the dispatcher.
    if (platform::ui::Rt() != nullptr && !headless.on) {
        return true;
    }
    std::fprintf(stderr, "%s: %s\n", title != nullptr ? title : "", text != nullptr ? text : "");
    return false;
}

QString NameFilter(const QString &spec) {
    if (spec.trimmed().isEmpty()) {
        return QStringLiteral("*");
    }
    // "*.txt;*.dat" is several patterns of one filter.
    QString patterns = spec;
    // Inside the parentheses Qt separates patterns by spaces.
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return QStringLiteral("%1 (%2)").arg(spec, patterns);
}

}  // namespace

// Has to run before the QApplication is created, because Qt reads QT_QPA_PLATFORM at that point; a
// value already set is overwritten. `report` may be null, and the texts then go to stderr.
void SetHeadlessRun(void (*report)(const char *title, const char *text)) {
    headless = {true, report};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

bool IsHeadlessRun() {
    return headless.on;
}

// Switching leaves queued answers and the log as they are.
void ScriptPopups(bool enabled) {
    Script().enabled = enabled;
}

void PushPopupAnswer(int answer, std::string_view text) {
    Script().answers.push_back({answer, std::string(text)});
}

// The live log, not a copy: a later popup may move its entries, and ClearPopupLog empties it.
const std::vector<PopupRecord> &PopupLog() {
    return Script().log;
}

// Drops unused answers as well, so they cannot reach a later popup. Whether scripting is enabled
// stays unchanged.
void ClearPopupLog() {
    Script().log.clear();
    Script().answers.clear();
}

namespace {

// A message with an OK button; `timersTick` lets every timer tick while it waits, as a question
// does, and lets the close of a panel's window dismiss it.
void ShowMessage(const char *title, const char *message, bool timersTick) {
    Log(title, message);
    if (Script().enabled) {
        // A message uses up an answer although it has no result, so a script needs one for it too.
        // With 0 and 1 queued, a MessagePopup takes the 0 and a following ConfirmPopup gets the 1,
        // a yes.
        NextAnswer();
        return;
    }
    if (!CanShow(title, message)) {
        return;
    }
    QMessageBox box(QMessageBox::Information, platform::ui::FromCallerText(title),
                    platform::ui::FromCallerText(message), QMessageBox::Ok);
    if (timersTick) {
        platform::ui::Rt()->dispatcher->AskQuestion([&box] { box.exec(); },
                                                    [&box] { box.reject(); });
    } else {
        box.exec();
    }
}

}  // namespace

int MessagePopup(const char *title, const char *message) {
    ShowMessage(title, message, false);
    return 0;
}

int NoticePopup(const char *title, const char *message) {
    ShowMessage(title, message, true);
    return 0;
}

// Returns the number of the clicked button, 1 to 3, or 0 when none of the given ones was clicked.
// Null or empty labels are left out without renumbering the rest: with "A", null and "C", the log
// shows "A|C" and a click on C returns 3.
int GenericMessagePopup(const char *title, const char *message, const char *button1,
                        const char *button2, const char *button3, int defaultButton) {
    const std::array<const char *, 3> labels = {button1, button2, button3};
    std::string joined;
    for (const char *label : labels) {
        if (label != nullptr && *label != '\0') {
            if (!joined.empty()) {
                joined += '|';
            }
            joined += Utf8(label);
        }
    }
    Log(title, message, joined);
    // The range is tested first, so that labels[defaultButton - 1] is read only for 1 to 3. A
    // default that names an omitted button counts as none, and the unanswered popup then returns
    // 0.
    const bool defaultExists = defaultButton >= 1 && defaultButton <= 3 &&
                               labels[static_cast<std::size_t>(defaultButton - 1)] != nullptr &&
                               *labels[static_cast<std::size_t>(defaultButton - 1)] != '\0';
    if (Script().enabled) {
        const std::optional<Answer> answer = NextAnswer();
        if (answer) {
            // Returned as scripted, without a check that such a button exists.
            return answer->value;
        }
        return defaultExists ? defaultButton : 0;
    }
    if (!CanShow(title, message)) {
        return defaultExists ? defaultButton : 0;
    }
    QMessageBox box(QMessageBox::Question, platform::ui::FromCallerText(title),
                    platform::ui::FromCallerText(message));
    // Omitted buttons stay null, which keeps each button at the place of its label and lets the
    // index give the result.
    std::array<QPushButton *, 3> buttons = {};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] != nullptr && *labels[i] != '\0') {
            buttons[i] =
                box.addButton(platform::ui::FromCallerText(labels[i]), QMessageBox::AcceptRole);
        }
    }
    if (defaultExists) {
        box.setDefaultButton(buttons[static_cast<std::size_t>(defaultButton - 1)]);
    }
    box.exec();
    // Compared by button, because for custom buttons exec() returns a value without a defined
    // meaning. With no labels at all Qt adds an OK button of its own, which matches no entry, so
    // the result is 0.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i] != nullptr && box.clickedButton() == buttons[i]) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

int ConfirmPopup(const char *title, const char *message) {
    Log(title, message, "Yes|No");
    if (Script().enabled) {
        const std::optional<Answer> answer = NextAnswer();
        // Only a scripted 1 is a yes; another value or an empty queue is a no, as is a popup that
        // cannot be shown.
        return answer && answer->value == 1 ? 1 : 0;
    }
    if (!CanShow(title, message)) {
        return 0;
    }
    QMessageBox box(QMessageBox::Question, platform::ui::FromCallerText(title),
                    platform::ui::FromCallerText(message), QMessageBox::Yes | QMessageBox::No);
    // Enter must not take the step the question is there to stop.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    int answer = QMessageBox::No;
    // `answer` and `box` are captured by reference and `answer` is read right after, so this
    // relies on AskQuestion running the dialog before it returns. A reject() ends exec() with
    // something other than Yes, hence a no.
    platform::ui::Rt()->dispatcher->AskQuestion([&box, &answer] { answer = box.exec(); },
                                                [&box] { box.reject(); });
    return answer == QMessageBox::Yes ? 1 : 0;
}

// Returns 0 when accepted and -1 when cancelled, unanswered or not shown, leaving `response`
// untouched in that case. `response` needs room for maxLength + 1: a limit of 20 gives a
// bufferSize of 21. A negative limit counts as 0, so only an empty text can come back.
int PromptPopup(const char *title, const char *message, char *response, int maxLength) {
    Log(title, message);
    const int bufferSize = std::max(maxLength, 0) + 1;
    QString entered;
    bool accepted = false;
    if (Script().enabled) {
        const std::optional<Answer> answer = NextAnswer();
        // Here 0 means accepted, unlike in ConfirmPopup, where 1 is the yes.
        accepted = answer && answer->value == 0;
        if (accepted) {
            entered = QString::fromStdString(answer->text);
        }
    } else if (CanShow(title, message)) {
        QInputDialog dialog;
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setWindowTitle(platform::ui::FromCallerText(title));
        dialog.setLabelText(platform::ui::FromCallerText(message));
        // Stops typing at the limit. Scripted text does not pass through this field, so the cut
        // before copying is what limits it.
        if (auto *edit = dialog.findChild<QLineEdit *>()) {
            edit->setMaxLength(std::max(maxLength, 0));
        }
        accepted = dialog.exec() == QDialog::Accepted;
        entered = dialog.textValue();
    }
    if (!accepted) {
        return -1;
    }
    platform::ui::CopyToCaller(entered.left(std::max(maxLength, 0)), response, bufferSize);
    return 0;
}

// Returns 0 without a choice, 1 for a file that exists and 2 for one that does not yet; `path` is
// written only for 1 and 2 and must hold kMaxPathLen. The chosen path is not mapped back to the
// form `defaultDirectory` came in.
int FileSelectPopup(const char *defaultDirectory, const char *fileSpec, const char *title,
                    int saveMode, char *path) {
    Log(title, defaultDirectory, Utf8(fileSpec));
    QString chosen;
    int result = 0;
    if (Script().enabled) {
        const std::optional<Answer> answer = NextAnswer();
        // Any other scripted value, or an empty queue, counts as cancelled. The script decides
        // between 1 and 2 itself; the disk is not consulted.
        if (answer && (answer->value == 1 || answer->value == 2)) {
            result = answer->value;
            chosen = QString::fromStdString(answer->text);
        }
    } else if (CanShow(title, defaultDirectory)) {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setWindowTitle(platform::ui::FromCallerText(title));
        dialog.setNameFilter(NameFilter(platform::ui::FromCallerText(fileSpec)));
        dialog.setAcceptMode(saveMode != 0 ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(saveMode != 0 ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // The default may be a folder or a file in one: open in the folder, propose the file.
        const std::string mapped = defaultDirectory != nullptr && *defaultDirectory != '\0'
                                       ? MapPath(defaultDirectory)
                                       : std::string();
        const QFileInfo start(QFile::decodeName(QByteArray::fromStdString(mapped)));
        // An existing folder is opened as it is. Anything else is split: "data/run.txt" opens data
        // and proposes run.txt. A folder that does not exist is split as well, so its last part
        // appears as the file name.
        if (!mapped.empty() && start.isDir()) {
            dialog.setDirectory(start.absoluteFilePath());
        } else if (!mapped.empty()) {
            dialog.setDirectory(start.absolutePath());
            dialog.selectFile(start.fileName());
        }
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().constFirst();
            // A 2 is meant for saving under a new name, since ExistingFile keeps the open dialog
            // to files that exist.
            result = QFileInfo::exists(chosen) ? 1 : 2;
        }
    }
    if (result == 0) {
        return 0;
    }
    platform::ui::CopyToCaller(chosen, path, kMaxPathLen);
    return result;
}
