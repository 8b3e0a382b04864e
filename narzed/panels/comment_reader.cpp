// Reader of the comment block of a type 1 data file: the lines between "#STARTKOMEN" and
// "#ENDKOMEN" that do not begin with "#", shown in the library's popup and the caller's text box.
#include "narzed/KVNarzed.h"
#include "narzed/file_acceptance.h"
#include "narzed/line_file.h"
#include "narzed/panels/reader_panels.h"
#include "narzed/type1_lines.h"
#include "platform/platform.h"

#include <string>
#include <string_view>

namespace narzed {
namespace {

constexpr const char *kNoComment = "Brak komentarza";

// The popup's text box and, when the caller gave one, the caller's: both show the same lines.
class CommentBoxes {
public:
    CommentBoxes(int popupPanel, int callerPanel, int callerControl)
        : popupPanel_(popupPanel), callerPanel_(callerPanel), callerControl_(callerControl) {}

    void Reset(const char *text) {
        if (popupPanel_ > 0) ResetTextBox(popupPanel_, EkrKoment_Tekst, text);
        if (HasCallerBox()) ResetTextBox(callerPanel_, callerControl_, text);
    }
    void DeleteFirstLine() {
        if (popupPanel_ > 0) DeleteTextBoxLine(popupPanel_, EkrKoment_Tekst, 0);
        if (HasCallerBox()) DeleteTextBoxLine(callerPanel_, callerControl_, 0);
    }
    void Append(std::string_view line) {
        const std::string text(line);
        if (popupPanel_ > 0) InsertTextBoxLine(popupPanel_, EkrKoment_Tekst, -1, text.c_str());
        if (HasCallerBox()) InsertTextBoxLine(callerPanel_, callerControl_, -1, text.c_str());
    }

private:
    bool HasCallerBox() const { return callerPanel_ != -1 && callerControl_ != -1; }

    int popupPanel_;
    int callerPanel_;
    int callerControl_;
};

void SwitchOn(const ReaderPopup &popup, int control, int on) {
    if (popup.Loaded()) SetCtrlVal(popup.Panel(), control, on);
}

void ReadComment(LineFile &file, ReaderPopup &popup, CommentBoxes &boxes) {
    bool inBlock = false;
    bool ended = false;
    std::string_view line;
    while (!ended && !popup.Cancelled() && file.Next(line)) {
        if (line.empty()) {
            // nothing to show, nothing to look at
        } else if (line.front() != '#') {
            if (inBlock) boxes.Append(line);
        } else if (!inBlock && HasKeyword(line, "STARTKOMEN")) {
            SwitchOn(popup, EkrKoment_Poczatek, 1);
            inBlock = true;
            boxes.DeleteFirstLine();  // the "no comment" line
        } else if (inBlock && HasKeyword(line, "ENDKOMEN")) {
            SwitchOn(popup, EkrKoment_Koniec, 1);
            ended = true;
        }
        popup.PollCancel();
    }
}

}  // namespace
}  // namespace narzed

using namespace narzed;

int KVNarzed_OdczytKomentZeZbioru(const char *path, const char *extension, int panel, int control) {
    if (!IsAcceptedFile(path, extension)) return 1;

    ReaderPopup popup(EkrKoment, EkrKoment_Przerwij);
    CommentBoxes boxes(popup.Panel(), panel, control);
    SwitchOn(popup, EkrKoment_Poczatek, 0);
    SwitchOn(popup, EkrKoment_Koniec, 0);
    boxes.Reset(kNoComment);
    popup.Install();

    LineFile file(path);
    if (!file.IsOpen()) {
        ShowCannotReadMessage();
        return 0;
    }
    ReadComment(file, popup, boxes);
    return 0;
}
