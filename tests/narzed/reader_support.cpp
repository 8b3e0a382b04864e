/*
 * Gives the reader tests a user interface without a screen, a private folder per test and a
 * scripted user. The interface starts once, before the first test; SetUp then saves the current
 * folder and the drive setting and points both into a new scratch folder, and TearDown puts them
 * back. Scripted actions have to be queued before the reader is called, because its polls take
 * them one at a time.
 */
#include "reader_support.h"

#include "platform/platform.h"
#include "platform/test_seams.h"

#include <cstdlib>
#include <fstream>
#include <functional>

namespace narzed_test {
namespace {

namespace fs = std::filesystem;

const fs::path kPanelFile = fs::path(GKM72_TEST_DATA_DIR) / ".." / ".." / "panels" / "KVNarz_G.Uir";

// The user interface runs once for the whole test program, offscreen, with popups that never
// block.
class UiEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // The final 0 keeps a platform that is already chosen in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static char name[] = "narzed_tests";
        static char *argv[] = {name, nullptr};
        ASSERT_EQ(InitUserInterface(1, argv), 0);
        ScriptPopups(true);
    }
};

// Registered during static initialisation, before the tests run; GoogleTest owns and deletes the
// object.
[[maybe_unused]] testing::Environment *const kUiEnvironment =
    testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace

void ReaderTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "narzed_test_XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so pattern holds the real folder
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    previousFolder_ = fs::current_path();
    fs::current_path(scratch_);
    // The old value is copied before setenv below can invalidate the pointer. The flag tells an
    // unset variable from an empty one.
    if (const char *drives = std::getenv("KVNET_DRIVES")) {
        hadDrives_ = true;
        previousDrives_ = drives;
    }
    fs::create_directories(scratch_ / "drives");
    setenv("KVNET_DRIVES", (scratch_ / "drives").c_str(), 1);
    ClearPopupLog();
    ClearUserActions();
}

void ReaderTest::TearDown() {
    // A reader never leaves its popup behind, cancelled or not.
    EXPECT_EQ(ActivePopupPanel(), 0);
    ClearUserActions();
    // The test has to leave the scratch folder before it is deleted.
    fs::current_path(previousFolder_);
    if (hadDrives_)
        setenv("KVNET_DRIVES", previousDrives_.c_str(), 1);
    else
        unsetenv("KVNET_DRIVES");
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
}

void ReaderTest::InstallPanelFileOnDriveP() {
    const fs::path folder = OnDriveP("KVNarzed/LWCVI");
    fs::create_directories(folder);
    fs::copy_file(kPanelFile, folder / "KVNarz_G.Uir", fs::copy_options::overwrite_existing);
}

void ReaderTest::InstallPanelFileInCurrentFolder() {
    fs::copy_file(kPanelFile, scratch_ / "KVNarz_G.Uir", fs::copy_options::overwrite_existing);
}

std::string ReaderTest::Fixture(const std::string &name) {
    return (fs::path(GKM72_TEST_DATA_DIR) / "data" / name).string();
}

std::string ReaderTest::WriteFile(const std::string &relativePath, const std::string &text) {
    const fs::path path = scratch_ / relativePath;
    fs::create_directories(path.parent_path());
    // Binary mode keeps "\n" as written, and the temporary stream closes at the end of the
    // statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

fs::path ReaderTest::OnDriveP(const std::string &relativePath) const {
    return scratch_ / "drives" / "p" / relativePath;
}

Columns::Columns(int columns, int points)
    : columns_(columns), points_(points < 0 ? 0 : points),
      data_(static_cast<std::size_t>(columns + 1),
            std::vector<double>(static_cast<std::size_t>(points_ + 1), kUntouched)) {
    // data_ is not resized after this, so the stored pointers stay valid.
    for (auto &column : data_)
        pointers_.push_back(column.data());
}

double Columns::At(int column, int row) const {
    return data_.at(static_cast<std::size_t>(column)).at(static_cast<std::size_t>(row));
}

// For 2 columns of 10 points with 2 rows read, this checks rows 2 to 10 of columns 0 and 1 and the
// whole of guard column 2. With 0 rows read nothing may have changed.
bool Columns::GuardsIntact(int rowsRead) const {
    for (int c = 0; c <= columns_; ++c)
        for (int r = (c == columns_ ? 0 : rowsRead); r <= points_; ++r)
            if (At(c, r) != kUntouched) return false;
    return true;
}

// For poll 4 this queues three empty actions and then the cancel.
void CancelAtPoll(int poll, int cancelControl) {
    for (int i = 1; i < poll; ++i)
        PushUserAction([] {}, true);
    PushUserAction([cancelControl] { SimulateCommit(ActivePopupPanel(), cancelControl); }, true);
}

void AtEveryPoll(int polls, const std::function<void(int popupPanel)> &probe) {
    for (int i = 0; i < polls; ++i)
        PushUserAction([probe] { probe(ActivePopupPanel()); }, true);
}

}  // namespace narzed_test
