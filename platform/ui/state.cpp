// Panel state files: the values of a panel's value-bearing controls under a state number, so
// that several dialogs can share one file. The format is text, one section per state:
//
//   GKM72 panel state
//   state 1
//   4 number 12.5
//   9 text =Hello%20world
//   6 list 2 1011          (current item, then each item's check mark; "-" when none)
//   7 index 3              (a ring's current item)
//   place 120 80           (a top-level panel's inside on the desktop: ATTR_LEFT, ATTR_TOP)
//   end
//
// Values are keyed by control number. A section without its "end" line, or with a line that
// does not parse, is damaged: recalling it changes nothing. Saving rewrites the file through a
// temporary file, keeping the other states, so a crash mid-write never leaves a torn file.

#include "platform/files.h"
#include "platform/ui.h"

#include "platform/ui/control_type.h"
#include "platform/ui/geometry.h"
#include "platform/ui/registry.h"
#include "platform/ui/runtime.h"

#include <QFile>
#include <QSaveFile>
#include <QSignalBlocker>

#include <map>
#include <optional>
#include <variant>

using platform::ui::Control;
using platform::ui::Panel;
using platform::ui::SavedIndex;
using platform::ui::SavedList;
using platform::ui::SavedValue;

namespace {

constexpr char kHeader[] = "GKM72 panel state";

using StateValues = std::map<int, SavedValue>;
struct SavedState {
    StateValues controls;
    std::optional<QPoint> place;
};

QString FilePath(const char *file) {
    return QFile::decodeName(QByteArray::fromStdString(MapPath(file)));
}

// The bytes of a state file, read as the run-time reads every settings-like file: only a
// regular file, and only a few kB of it (a FIFO or a device there must not hang the program or
// fill its memory).
std::optional<QByteArray> ReadStateFile(const char *file) {
    const int handle = OpenSettingsFile(file);
    if (handle < 0) {
        return std::nullopt;
    }
    QByteArray bytes(kSettingsFileMaxBytes, Qt::Uninitialized);
    const long got = ReadFile(handle, bytes.data(), static_cast<std::size_t>(bytes.size()));
    CVI_CloseFile(handle);
    if (got < 0) {
        return std::nullopt;
    }
    bytes.truncate(got);
    return bytes;
}

// Sections of a file by state number, as raw lines; damaged sections are left out.
std::optional<std::map<int, QStringList>> ReadSections(const char *file) {
    const std::optional<QByteArray> bytes = ReadStateFile(file);
    if (!bytes) {
        return std::nullopt;
    }
    // Lines are trimmed below, so a CR of a file that passed through Windows goes with them.
    const QStringList lines = QString::fromUtf8(*bytes).split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.front().trimmed() != QLatin1String(kHeader)) {
        return std::nullopt;
    }
    std::map<int, QStringList> sections;
    std::optional<int> open;
    QStringList body;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith(QLatin1String("state "))) {
            bool ok = false;
            const int number = line.mid(6).trimmed().toInt(&ok);
            open = ok ? std::optional<int>(number) : std::nullopt;  // an unfinished one is lost
            body.clear();
        } else if (line == QLatin1String("end")) {
            if (open) {
                sections[*open] = body;
            }
            open.reset();
        } else if (open) {
            body.push_back(line);
        }
    }
    return sections;
}

std::optional<SavedState> ParseSection(const QStringList &lines) {
    SavedState state;
    StateValues &values = state.controls;
    for (const QString &line : lines) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        if (words.value(0) == QLatin1String("place")) {
            bool leftOk = false;
            bool topOk = false;
            const int left = words.value(1).toInt(&leftOk);
            const int top = words.value(2).toInt(&topOk);
            if (words.size() != 3 || !leftOk || !topOk) {
                return std::nullopt;
            }
            state.place = QPoint(left, top);
            continue;
        }
        const int control = words.value(0).toInt(&ok);
        if (!ok || words.size() < 3) {
            return std::nullopt;
        }
        const QString &type = words[1];
        if (type == QLatin1String("number") && words.size() == 3) {
            const double number = words[2].toDouble(&ok);
            if (!ok) return std::nullopt;
            values[control] = number;
        } else if (type == QLatin1String("text") && words.size() == 3 &&
                   words[2].startsWith(QLatin1Char('='))) {
            values[control] =
                QString::fromUtf8(QByteArray::fromPercentEncoding(words[2].mid(1).toLatin1()));
        } else if (type == QLatin1String("index") && words.size() == 3) {
            const int index = words[2].toInt(&ok);
            if (!ok) return std::nullopt;
            values[control] = SavedIndex{index};
        } else if (type == QLatin1String("list") && words.size() == 4) {
            SavedList list;
            list.current = words[2].toInt(&ok);
            if (!ok) return std::nullopt;
            list.checks = words[3] == QLatin1String("-") ? QString() : words[3];
            for (const QChar mark : list.checks) {
                if (mark != QLatin1Char('0') && mark != QLatin1Char('1')) return std::nullopt;
            }
            values[control] = list;
        } else {
            return std::nullopt;
        }
    }
    return state;
}

bool IsWindow(const Panel &panel) {
    return panel.parent == 0 && !panel.isTabPage && panel.widget;
}

// The window put back where it was, but within the work area of the screen there is now.
void PutBack(QWidget &window, QPoint place) {
    const QRect inside = platform::ui::InsideOf(window);
    const QRect frame = platform::ui::FrameOf(window);
    const QPoint frameToInside = inside.topLeft() - frame.topLeft();
    const QRect wanted = frame.translated(place - inside.topLeft());
    const QRect kept = platform::ui::BroughtInside(wanted, platform::ui::WorkArea());
    platform::ui::MoveInsideTo(window, kept.topLeft() + frameToInside);
}

// The line of a control's kept value: "<number> <form> <value>".
QString FormatControl(int number, const SavedValue &saved) {
    const QString prefix = QString::number(number) + QLatin1Char(' ');
    if (const auto *text = std::get_if<QString>(&saved)) {
        return prefix + QLatin1String("text =") +
               QString::fromLatin1(text->toUtf8().toPercentEncoding());
    }
    if (const auto *index = std::get_if<SavedIndex>(&saved)) {
        return prefix + QLatin1String("index ") + QString::number(index->index);
    }
    if (const auto *list = std::get_if<SavedList>(&saved)) {
        return prefix + QStringLiteral("list %1 %2")
                            .arg(list->current)
                            .arg(list->checks.isEmpty() ? QStringLiteral("-") : list->checks);
    }
    return prefix + QLatin1String("number ") + QString::number(std::get<double>(saved), 'g', 17);
}

// Recalling is not a user's action: the control's type puts the value back without a commit.
void Apply(Control &control, const SavedValue &saved) {
    QWidget &widget = *control.widget;
    const QSignalBlocker quiet(&widget);
    control.type->RestoreState(widget, saved);
}

Panel *FindPanel(int handle, int *error) {
    platform::ui::Runtime *rt = platform::ui::Rt();
    if (rt == nullptr) {
        *error = UI_NOT_STARTED;
        return nullptr;
    }
    Panel *panel = rt->registry.Find(handle);
    *error = panel == nullptr ? UI_BAD_PANEL_HANDLE : UI_OK;
    return panel;
}

}  // namespace

int SavePanelState(int panel, const char *file, int stateNumber) {
    int error = UI_OK;
    Panel *found = FindPanel(panel, &error);
    if (found == nullptr) {
        return error;
    }
    if (file == nullptr || *file == '\0') {
        return UI_FILE_ERROR;
    }
    const QString path = FilePath(file);
    std::map<int, QStringList> sections = ReadSections(file).value_or(std::map<int, QStringList>{});
    QStringList ours;
    if (IsWindow(*found)) {
        const QRect inside = platform::ui::InsideOf(*found->widget);
        ours.push_back(QStringLiteral("place %1 %2").arg(inside.left()).arg(inside.top()));
    }
    for (const auto &[number, control] : found->controls) {
        if (!control.widget) {
            continue;
        }
        if (const std::optional<SavedValue> saved = control.type->SaveState(*control.widget)) {
            ours.push_back(FormatControl(number, *saved));
        }
    }
    sections[stateNumber] = ours;

    QByteArray out = QByteArray(kHeader) + '\n';
    for (const auto &[number, lines] : sections) {
        out += "state " + QByteArray::number(number) + '\n';
        for (const QString &line : lines) {
            out += line.toUtf8() + '\n';
        }
        out += "end\n";
    }
    // What stands there and is no regular file (a FIFO, a link to a device) was not read, and is
    // replaced as a whole, as the other settings files are by their rename: the saver would
    // follow a link and write beside its target.
    if (GetFileInfo(file, nullptr) != 1) {
        DeleteFile(file);
    }
    QSaveFile saver(path);
    if (!saver.open(QIODevice::WriteOnly) || saver.write(out) != out.size() || !saver.commit()) {
        return UI_FILE_ERROR;
    }
    return 0;
}

int RecallPanelState(int panel, const char *file, int stateNumber) {
    int error = UI_OK;
    Panel *found = FindPanel(panel, &error);
    if (found == nullptr) {
        return error;
    }
    if (file == nullptr || *file == '\0') {
        return UI_FILE_ERROR;
    }
    const std::optional<std::map<int, QStringList>> sections = ReadSections(file);
    if (!sections) {
        return UI_FILE_ERROR;
    }
    const auto section = sections->find(stateNumber);
    if (section == sections->end()) {
        return UI_FILE_ERROR;
    }
    const std::optional<SavedState> state = ParseSection(section->second);
    if (!state) {
        return UI_FILE_ERROR;
    }
    if (state->place && IsWindow(*found)) {
        PutBack(*found->widget, *state->place);
    }
    for (const auto &[number, saved] : state->controls) {
        const auto control = found->controls.find(number);
        if (control != found->controls.end() && control->second.widget) {
            Apply(control->second, saved);
        }
    }
    return 0;
}
