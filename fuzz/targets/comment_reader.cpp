// The comment reader of the data files: any bytes as a ".dan" file, its comment shown in the
// library's popup and in a text box of the caller's. The caller's box never gets more lines
// than the file has (counting carriage returns, which the box takes for line breaks too), and
// without a comment block it says "Brak komentarza".
#include <array>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/fuzz_target.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"

namespace {

// The caller's text box: the comment panel's own box, on a panel of our own.
constexpr int kCommentPanel = 2;
constexpr int kCommentText = 5;

int CallerPanel() {
    static const int panel = [] {
        std::array<char, kMaxPathLen> file{};
        GetFullPathFromProject("KVNarz_G.Uir", file.data());
        return LoadPanel(0, file.data(), kCommentPanel);
    }();
    return panel;
}

}  // namespace

GKM72_FUZZ_TARGET(comment_reader) {
    gkm72fuzz::StartUserInterfaceOnce();
    static const std::string file = gkm72fuzz::ScratchFolder() + "/comment.dan";
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    gkm72fuzz::WriteWholeFile(file, bytes);
    const int panel = CallerPanel();
    FUZZ_CHECK(panel > 0);
    ResetTextBox(panel, kCommentText, "");
    const int result = KVNarzed_OdczytKomentZeZbioru(file.c_str(), "dan", panel, kCommentText);
    if (size == 0) {
        FUZZ_CHECK(result == 1);
        return 0;
    }
    FUZZ_CHECK(result == 0);
    int lines = -1;
    FUZZ_CHECK(GetNumTextBoxLines(panel, kCommentText, &lines) == 0);
    // A carriage return inside a line breaks it in the box as well.
    std::size_t fileLines = 1;
    for (const char c : bytes)
        fileLines += c == '\n' || c == '\r' ? 1 : 0;
    FUZZ_CHECK(lines >= 0 && static_cast<std::size_t>(lines) <= fileLines);
    std::string lower(bytes);
    for (char &c : lower)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower.find("startkomen") == std::string::npos) {
        // No comment block can have begun: the box holds the one line saying so.
        FUZZ_CHECK(lines == 1);
    }
    return 0;
}
