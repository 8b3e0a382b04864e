// Readers of the first data block of a given width in a type 1 data file, with and without the
// check of the producing program. Both scan the file twice: the first pass decides whether the
// file is of the right kind, the second reads the block's rows.
#include "narzed/KVNarzed.h"
#include "narzed/file_acceptance.h"
#include "narzed/line_file.h"
#include "narzed/panels/reader_panels.h"
#include "narzed/type1_lines.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace narzed {
namespace {

struct BlockRequest {
    int maxPoints;
    int columns;
    double **columnArrays;
};

struct BlockResult {
    bool headerAccepted = false;
    int rows = 0;
};

bool IsTypeOneLine(std::string_view line) {
    return HasKeyword(line, "TYP") && ScanInteger(AfterKeyword(line)) == 1;
}

// First pass of the plain reader: is there a "#TYP 1" line anywhere?
bool FindTypeLine(LineFile &file, ReaderPopup &popup) {
    bool found = false;
    std::string_view line;
    while (!found && !popup.Cancelled() && file.Next(line)) {
        found = IsTypeOneLine(line);
        popup.PollCancel();
    }
    return found;
}

// First pass of the program-checking reader: the type line and the program's code line must
// both come before the first block header.
bool FindTypeAndProgramLines(LineFile &file, ReaderPopup &popup, std::string_view programCode) {
    bool typeFound = false;
    bool programFound = false;
    bool headerReached = false;
    std::string_view line;
    while (!(typeFound && programFound) && !headerReached && !popup.Cancelled() &&
           file.Next(line)) {
        if (IsTypeOneLine(line)) typeFound = true;
        if (HasKeyword(line, "KodProgramu") &&
            EqualNoCase(ScanWord(AfterKeyword(line)), programCode))
            programFound = true;
        if (HasKeyword(line, "Dane")) {
            programFound = false;
            headerReached = true;
        }
        popup.PollCancel();
    }
    return typeFound && programFound;
}

// The popup's two progress indicators. Redrawing the popup after every row would cost far more
// than reading the row, so the indicators change only when the per cent shown (one decimal)
// changes, when a twentieth of a second has passed, and at the block's last row: every row of
// a block up to 1000 rows, a few hundred updates for any larger one.
class ProgressDisplay {
public:
    explicit ProgressDisplay(const ReaderPopup &popup) : popup_(popup) {}

    void Start(int declaredPoints) {
        percentPerRow_ = declaredPoints > 0 ? 100.0 / declaredPoints : 0.0;
        shownTenths_ = 0;
        if (popup_.Loaded()) SetCtrlVal(popup_.Panel(), EkrOdczyt_Postep, 0.0);
        shownAt_ = Timer();
    }
    void Show(int rows, bool lastRow) {
        if (!popup_.Loaded()) return;
        const double percent = percentPerRow_ * rows;
        const auto tenths = static_cast<long>(percent * 10.0);
        const double now = Timer();
        if (tenths == shownTenths_ && !lastRow && now - shownAt_ < kInterval) return;
        SetCtrlVal(popup_.Panel(), EkrOdczyt_Postep, percent);
        SetCtrlVal(popup_.Panel(), EkrOdczyt_Ile, rows);
        shownTenths_ = tenths;
        shownAt_ = now;
    }

private:
    static constexpr double kInterval = 0.05;

    const ReaderPopup &popup_;
    double percentPerRow_ = 0.0;
    long shownTenths_ = 0;
    double shownAt_ = 0.0;
};

// Second pass, one line: before the block, looks for the header of the requested width; in
// the block, stores a row that has all its numbers.
class BlockReader {
public:
    BlockReader(ReaderPopup &popup, const BlockRequest &request)
        : popup_(popup), request_(request), progress_(popup) {}

    bool WantsMore() const { return result_.rows < RowLimit() && !popup_.Cancelled(); }
    void Take(std::string_view line) {
        if (result_.headerAccepted)
            TakeRow(line);
        else
            TakeHeader(line);
    }
    const BlockResult &Result() const { return result_; }

private:
    int RowLimit() const { return std::min(declared_, request_.maxPoints); }

    // A header of another width still sets the declared count, so a non-positive count there
    // ends the pass.
    void TakeHeader(std::string_view line) {
        if (!HasKeyword(line, "DANE")) return;
        const std::optional<BlockHeader> header = ScanBlockHeader(AfterKeyword(line));
        if (!header) return;
        if (header->columns == request_.columns) {
            result_.headerAccepted = true;
            // Per cent of the declared rows, even when maxPoints will stop the block earlier.
            progress_.Start(header->points);
        }
        declared_ = header->points;
    }

    void TakeRow(std::string_view line) {
        if (ScanRow(line, request_.columns, values_.data()) < request_.columns) return;
        for (int i = 0; i < request_.columns; ++i)
            request_.columnArrays[i][result_.rows] = values_[static_cast<std::size_t>(i)];
        ++result_.rows;
        progress_.Show(result_.rows, result_.rows == RowLimit());
    }

    ReaderPopup &popup_;
    const BlockRequest &request_;
    ProgressDisplay progress_;
    BlockResult result_;
    int declared_ = 1;
    std::array<double, kKVNarzedMaxColumns> values_{};
};

// Second pass: rows of the first header of the requested width, no more than it declares and
// no more than maxPoints.
BlockResult ReadBlock(LineFile &file, ReaderPopup &popup, const BlockRequest &request) {
    BlockReader reader(popup, request);
    std::string_view line;
    while (reader.WantsMore() && file.Next(line)) {
        reader.Take(line);
        popup.PollCancel();
    }
    return reader.Result();
}

// Both readers: the popup, the file, the first pass `isWanted` deciding on the kind of file,
// and the second pass when it said yes. `title` replaces the popup's own when not empty.
template <typename FirstPass>
BlockResult ReadDataFile(const char *path, const BlockRequest &request, const std::string &title,
                         FirstPass isWanted) {
    ReaderPopup popup(EkrOdczyt, EkrOdczyt_Przerwij);
    if (popup.Loaded()) {
        SetCtrlVal(popup.Panel(), EkrOdczyt_Postep, 0.0);
        SetCtrlVal(popup.Panel(), EkrOdczyt_Ile, 0);
        SetCtrlAttribute(popup.Panel(), EkrOdczyt_Ile, ATTR_MAX_VALUE,
                         static_cast<double>(request.maxPoints));
        if (!title.empty()) SetPanelAttribute(popup.Panel(), ATTR_TITLE, title.c_str());
    }
    popup.Install();
    LineFile file(path);
    if (!file.IsOpen()) {
        ShowCannotReadMessage();
        return {};
    }
    if (!isWanted(file, popup)) return {};
    file.Rewind();
    return ReadBlock(file, popup, request);
}

}  // namespace
}  // namespace narzed

using namespace narzed;

int KVNarzed_OdczytZbiorDanychTyp1(const char *path, const char *extension, int maxPoints,
                                   int columns, double **columnArrays, int *pointsRead) {
    if (!IsAcceptedDataRequest(path, extension, columns, columnArrays, pointsRead)) return 1;
    *pointsRead = 0;
    const BlockResult result =
        ReadDataFile(path, {maxPoints, columns, columnArrays}, {}, FindTypeLine);
    *pointsRead = result.rows;
    return 0;
}

int KVNarzed_OdczytZbiorDanychTyp1Prog(const char *path, const char *extension, int maxPoints,
                                       int columns, double **columnArrays, int *pointsRead,
                                       const char *programCode) {
    if (!IsAcceptedDataRequest(path, extension, columns, columnArrays, pointsRead)) return 1;
    *pointsRead = 0;
    const std::string_view program = programCode != nullptr ? programCode : "";
    const std::string title = "Odczyt zbioru danych TYP1 z programu " + std::string(program);
    const BlockResult result =
        ReadDataFile(path, {maxPoints, columns, columnArrays}, title,
                     [program](LineFile &file, ReaderPopup &popup) {
                         return FindTypeAndProgramLines(file, popup, program);
                     });
    *pointsRead = result.rows;
    return result.headerAccepted ? 0 : 2;
}
