// What every reader checks before it opens its window, and how a reader behaves when its
// panel file is missing or its accepted file cannot be opened.
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "reader_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace narzed_test {
namespace {

// Calls the two data readers and the comment reader with good and bad requests and checks return
// codes, row counts, messages and whether a window appeared. The window is detected with a
// scripted action queued beforehand: a reader that shows its popup polls for events and takes the
// action, while a rejected request leaves it pending. Further tests move or remove the panel file,
// or use up the file descriptors so that an accepted file cannot be opened. This text is the
// common input, with two columns and the rows 1;2 and 3;4.
const std::string kFile = "#TYP 1\n#KodProgramu P\n#DANE 2x2\n#1;2\n#3;4\n";

// With the panel file in place a window could open, so an action still pending means that the
// request was refused and not that the panel was missing.
class ReaderAcceptance : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        InstallPanelFileOnDriveP();
    }
};

struct AcceptanceCase {
    const char *file;  // written with kFile unless "missing.dan" or "empty.dan"
    const char *extension;
    bool accepted;
};

// The comparison of the ending ignores case on both sides, and an empty or null extension accepts
// any name. A file that is missing or has no bytes is refused even though its name fits.
const AcceptanceCase kAcceptance[] = {
    {"data.dan", "dan", true},  {"DATA.DAN", "dan", true},     {"data.Dan", "DAN", true},
    {"data.txt", "dan", false}, {"data.txt", "", true},        {"data.txt", nullptr, true},
    {"dan", "dan", true},  // the name only has to end with the extension
    {"an", "dan", false},       {"missing.dan", "dan", false}, {"empty.dan", "dan", false},
    {"", "dan", false},
};

void PrintTo(const AcceptanceCase &c, std::ostream *out) {
    *out << '"' << c.file << "\" for \"" << (c.extension ? c.extension : "(null)") << '"';
}

// Joins the reader set-up with the table's parameter, so both tests below run for each row of
// kAcceptance.
class AcceptanceRules : public ReaderAcceptance,
                        public testing::WithParamInterface<AcceptanceCase> {
protected:
    std::string Prepare() {
        const std::string name = GetParam().file;
        // An empty name is returned as it is; joined to the scratch folder it would become the
        // path of the folder itself.
        if (name.empty()) return "";
        if (name == "missing.dan") return (scratch_ / name).string();
        return WriteFile(name, name == "empty.dan" ? "" : kFile);
    }
};

// A rejected request returns 1 before any window opens (no poll takes the scripted action)
// and before the count is touched.
TEST_P(AcceptanceRules, DataReaders) {
    const AcceptanceCase &c = GetParam();
    const std::string path = Prepare();
    Columns store(2, 10);
    // Only one action is queued for the two reads: an accepted plain read takes it, and the second
    // read then finds an empty queue.
    PushUserAction([] {}, true);

    // 12345 is a marker that no read of this file can produce, so finding it afterwards proves
    // that the count was not written.
    int rows = 12345;
    const int plain =
        KVNarzed_OdczytZbiorDanychTyp1(path.c_str(), c.extension, 10, 2, store.Arrays(), &rows);
    EXPECT_EQ(plain, c.accepted ? 0 : 1);
    EXPECT_EQ(rows, c.accepted ? 2 : 12345);
    EXPECT_EQ(PendingUserActions(), c.accepted ? 0 : 1) << "window shown or not";

    // The accepted first read has set the count to 2, so the marker is put back before the second
    // reader is tried.
    rows = 12345;
    const int prog = KVNarzed_OdczytZbiorDanychTyp1Prog(path.c_str(), c.extension, 10, 2,
                                                        store.Arrays(), &rows, "P");
    EXPECT_EQ(prog, c.accepted ? 0 : 1);
    EXPECT_EQ(rows, c.accepted ? 2 : 12345);
    EXPECT_TRUE(PopupLog().empty());
}

// With -1 for panel and control there is no caller's text box. The file has no comment block,
// which still counts as a successful read.
TEST_P(AcceptanceRules, CommentReader) {
    const AcceptanceCase &c = GetParam();
    const std::string path = Prepare();
    PushUserAction([] {}, true);
    EXPECT_EQ(KVNarzed_OdczytKomentZeZbioru(path.c_str(), c.extension, -1, -1), c.accepted ? 0 : 1);
    EXPECT_EQ(PendingUserActions(), c.accepted ? 0 : 1) << "window shown or not";
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptanceRules, testing::ValuesIn(kAcceptance));

TEST_F(ReaderAcceptance, ColumnsOutsideOneToHundredAreRejected) {
    const std::string path = WriteFile("data.dan", kFile);
    Columns store(2, 10);
    PushUserAction([] {}, true);
    // The store has only two columns and a guard, so 101 must be refused before the reader looks
    // through that many array pointers.
    for (int columns : {0, 101, -1}) {
        int rows = 12345;
        EXPECT_EQ(
            KVNarzed_OdczytZbiorDanychTyp1(path.c_str(), "dan", 10, columns, store.Arrays(), &rows),
            1);
        EXPECT_EQ(KVNarzed_OdczytZbiorDanychTyp1Prog(path.c_str(), "dan", 10, columns,
                                                     store.Arrays(), &rows, "P"),
                  1);
        EXPECT_EQ(rows, 12345);
    }
    // The one action has outlasted all six calls, so none of them got as far as a window.
    EXPECT_EQ(PendingUserActions(), 1);
}

TEST_F(ReaderAcceptance, MissingArraysAreRejected) {
    const std::string path = WriteFile("data.dan", kFile);
    Columns store(2, 10);
    int rows = 12345;
    EXPECT_EQ(KVNarzed_OdczytZbiorDanychTyp1(path.c_str(), "dan", 10, 2, nullptr, &rows), 1);
    EXPECT_EQ(KVNarzed_OdczytZbiorDanychTyp1(path.c_str(), "dan", 10, 2, store.Arrays(), nullptr),
              1);
    // One null among the column pointers is enough for a refusal, and the guards checked below
    // show that the valid first column was not filled either.
    double *oneMissing[2] = {store.Arrays()[0], nullptr};
    EXPECT_EQ(
        KVNarzed_OdczytZbiorDanychTyp1Prog(path.c_str(), "dan", 10, 2, oneMissing, &rows, "P"), 1);
    EXPECT_EQ(KVNarzed_OdczytZbiorDanychTyp1(nullptr, "dan", 10, 2, store.Arrays(), &rows), 1);
    EXPECT_EQ(rows, 12345);
    EXPECT_TRUE(store.GuardsIntact(0));
}

// ---- where the panel file comes from ----------------------------------------------------------

class ReaderPanelFile : public ReaderTest {};

// The test's drive P: has no panel file, so the current folder is the only one of the two places
// that can supply it.
TEST_F(ReaderPanelFile, TakenFromTheCurrentFolder) {
    InstallPanelFileInCurrentFolder();
    const std::string path = WriteFile("data.dan", kFile);
    int popupPanel = 0;
    // The popup exists only while the reader runs, so its handle is noted during a poll; 0
    // afterwards would mean that no window was seen.
    PushUserAction([&popupPanel] { popupPanel = ActivePopupPanel(); }, true);
    Columns store(2, 10);
    int rows = 0;
    EXPECT_EQ(
        KVNarzed_OdczytZbiorDanychTyp1Prog(path.c_str(), "dan", 10, 2, store.Arrays(), &rows, "P"),
        0);
    EXPECT_EQ(rows, 2);
    EXPECT_GT(popupPanel, 0);
}

TEST_F(ReaderPanelFile, TakenFromTheDeveloperFolder) {
    InstallPanelFileOnDriveP();
    const std::string path = WriteFile("data.dan", kFile);
    int popupPanel = 0;
    PushUserAction([&popupPanel] { popupPanel = ActivePopupPanel(); }, true);
    EXPECT_EQ(KVNarzed_OdczytKomentZeZbioru(path.c_str(), "dan", -1, -1), 0);
    EXPECT_GT(popupPanel, 0);
}

// Without the panel file there is no window to cancel from, but the file is read all the same.
TEST_F(ReaderPanelFile, NowhereReadsWithoutWindow) {
    // One file serves all three readers: the comment block follows the last row, and the data
    // readers still report two rows.
    const std::string path = WriteFile("data.dan", kFile + "#STARTKOMEN\nUwagi\n#ENDKOMEN\n");
    PushUserAction([] {}, true);
    Columns store(2, 10);
    int rows = 0;
    EXPECT_EQ(KVNarzed_OdczytZbiorDanychTyp1(path.c_str(), "dan", 10, 2, store.Arrays(), &rows), 0);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(store.At(1, 1), 4.0);
    EXPECT_EQ(
        KVNarzed_OdczytZbiorDanychTyp1Prog(path.c_str(), "dan", 10, 2, store.Arrays(), &rows, "P"),
        0);
    EXPECT_EQ(rows, 2);

    // The caller's panel is loaded from the source folder, because a copy in either place the
    // readers search would give them a window.
    const std::string panelFile = std::string(GKM72_TEST_DATA_DIR) + "/../../panels/KVNarz_G.Uir";
    const int caller = LoadPanel(0, panelFile.c_str(), 2);
    ASSERT_GT(caller, 0);
    EXPECT_EQ(KVNarzed_OdczytKomentZeZbioru(path.c_str(), "dan", caller, 5), 0);
    char text[64] = "";
    EXPECT_EQ(GetCtrlVal(caller, 5, text, sizeof text), 0);
    EXPECT_STREQ(text, "Uwagi");
    DiscardPanel(caller);

    EXPECT_EQ(PendingUserActions(), 1) << "no window, so nothing looked at the events";
    EXPECT_TRUE(PopupLog().empty());
}

// ---- an accepted file that cannot be opened ----------------------------------------------------

// Takes every free file descriptor for as long as it lives, so that the next open fails as it
// does for a file that vanished after the reader accepted it.
class NoFreeDescriptors {
public:
    // The soft limit is lowered to 256 at most, to keep the loop short, and it is never raised.
    // The hard limit stays as it was, so the destructor can restore the old value.
    NoFreeDescriptors() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = 256;
        if (saved_.rlim_cur > lowered.rlim_cur) setrlimit(RLIMIT_NOFILE, &lowered);
        // Each descriptor is kept open, so the loop ends when open itself fails and nothing is
        // left for the reader.
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            taken_.push_back(fd);
        }
    }
    ~NoFreeDescriptors() {
        for (int fd : taken_)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    rlimit saved_{};
    std::vector<int> taken_;
};

TEST_F(ReaderAcceptance, FileThatCannotBeOpenedShowsTheMessage) {
    const std::string path = WriteFile("data.dan", kFile + "#STARTKOMEN\nUwagi\n#ENDKOMEN\n");
    // The caller's panel has to be loaded now, since reading its file needs a descriptor as well.
    const int caller = LoadPanel(0, OnDriveP("KVNarzed/LWCVI/KVNarz_G.Uir").c_str(), 2);
    ASSERT_GT(caller, 0);
    // Show both popups once with descriptors to spare: the panel file is then parsed and the
    // window system has loaded what it needs (fonts) before the descriptors run out.
    Columns warmUp(2, 10);
    int rows = 0;
    ASSERT_EQ(KVNarzed_OdczytZbiorDanychTyp1(path.c_str(), "dan", 10, 2, warmUp.Arrays(), &rows),
              0);
    ASSERT_EQ(KVNarzed_OdczytKomentZeZbioru(path.c_str(), "dan", -1, -1), 0);
    Columns store(2, 10);
    // The results start at -1, which none of the calls should return, so an unset result cannot
    // pass for a good one.
    int plainRows = -1;
    int progRows = -1;
    int plain = -1;
    int prog = -1;
    int comment = -1;
    {
        // Inside this block results are only stored. The checks wait until the destructor has
        // given the descriptors back, as they may need files themselves.
        NoFreeDescriptors exhausted;
        plain =
            KVNarzed_OdczytZbiorDanychTyp1(path.c_str(), "dan", 10, 2, store.Arrays(), &plainRows);
        prog = KVNarzed_OdczytZbiorDanychTyp1Prog(path.c_str(), "dan", 10, 2, store.Arrays(),
                                                  &progRows, "P");
        comment = KVNarzed_OdczytKomentZeZbioru(path.c_str(), "dan", caller, 5);
    }
    // The plain reader reports 0 even though nothing was read, so its caller sees the failure only
    // in the row count; the Prog variant returns 2.
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(plainRows, 0);
    EXPECT_EQ(prog, 2);
    EXPECT_EQ(progRows, 0);
    EXPECT_EQ(comment, 0);
    EXPECT_TRUE(store.GuardsIntact(0));

    char text[64] = "";
    EXPECT_EQ(GetCtrlVal(caller, 5, text, sizeof text), 0);
    EXPECT_STREQ(text, "Brak komentarza");
    DiscardPanel(caller);

    // One message from each of the three failed reads; the two warm-up reads must have added none.
    ASSERT_EQ(PopupLog().size(), 3u);
    for (const PopupRecord &popup : PopupLog()) {
        EXPECT_EQ(popup.title, "Wystąpił błąd.");
        EXPECT_EQ(popup.text, "Nie umiem odczytać zbioru danych wejściowych.");
    }
}

}  // namespace
}  // namespace narzed_test
