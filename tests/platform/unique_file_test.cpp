// The owning file handle: every open file above the run-time layer is held in one, so a handle
// closed twice, never closed, or closed while another holder still writes would lose records
// or leak the file table's slots.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/unique_file.h"
#include "tests/support/scratch_folder.h"

namespace {

using platform::UniqueFile;

class UniqueFileTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string &name) const { return scratch_.Path(name).string(); }
    // A file opened for appending, held by the test alone.
    UniqueFile OpenLog(const std::string &name) const {
        return UniqueFile(PathOf(name).c_str(), FILE_READ_WRITE, FILE_APPEND, FILE_ASCII);
    }
    // A handle is still open when the file table takes it back.
    static bool StillOpen(int handle) { return SetFilePtr(handle, 0, 1) >= 0; }

    testsupport::ScratchFolder scratch_{"gkm72-unique-file"};
};

TEST_F(UniqueFileTest, ClosesWhenItGoesOutOfScope) {
    int handle = -1;
    {
        const UniqueFile file = OpenLog("a.txt");
        ASSERT_TRUE(file.IsOpen());
        handle = file.Handle();
        EXPECT_EQ(WriteFile(handle, "one\n"), 4);
        EXPECT_TRUE(StillOpen(handle));
    }
    EXPECT_FALSE(StillOpen(handle));
    EXPECT_EQ(CVI_CloseFile(handle), -1);  // nothing left to close
}

TEST_F(UniqueFileTest, AFailedOpenHoldsNothing) {
    const UniqueFile missing(PathOf("no/such/folder/a.txt").c_str(), FILE_READ, FILE_OPEN_AS_IS,
                             FILE_ASCII);
    EXPECT_FALSE(missing.IsOpen());
    UniqueFile refused(OpenSettingsFile(PathOf("absent.kfg").c_str()));
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_EQ(refused.Close(), -1);
}

TEST_F(UniqueFileTest, CloseSaysTheResultOnceAndLeavesNothingOpen) {
    UniqueFile file = OpenLog("b.txt");
    const int handle = file.Handle();
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(StillOpen(handle));
    EXPECT_EQ(file.Close(), -1);
}

TEST_F(UniqueFileTest, AMoveHandsTheFileOverAndAnAssignmentClosesTheOldOne) {
    UniqueFile first = OpenLog("c.txt");
    const int firstHandle = first.Handle();
    UniqueFile moved(std::move(first));
    EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state
    EXPECT_EQ(moved.Handle(), firstHandle);
    EXPECT_TRUE(StillOpen(firstHandle));

    UniqueFile second = OpenLog("d.txt");
    const int secondHandle = second.Handle();
    moved = std::move(second);
    EXPECT_FALSE(StillOpen(firstHandle));
    EXPECT_TRUE(StillOpen(secondHandle));
    EXPECT_EQ(moved.Handle(), secondHandle);
}

TEST_F(UniqueFileTest, ReleaseGivesTheHandleUpOpen) {
    int handle = -1;
    {
        UniqueFile file = OpenLog("e.txt");
        handle = file.Release();
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_TRUE(StillOpen(handle));
    EXPECT_EQ(CVI_CloseFile(handle), 0);
}

}  // namespace
