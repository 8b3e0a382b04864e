// Shared set-up of the data-file reader tests: the user interface with scripted popups, a
// scratch folder that is the current folder and holds drive P:, and column arrays with guards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace narzed_test {

// Value that the readers must never write: every element past the rows read and every column
// past the requested ones keeps it.
constexpr double kUntouched = -7777.0;

// A folder of its own per test, made the current folder, with $KVNET_DRIVES inside it so that
// the readers' developer folder "P:\KVNarzed\LWCVI\" lies there too.
class ReaderTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The panel file in the developer folder on drive P: (where most tests take it from).
    void InstallPanelFileOnDriveP();
    // The panel file in the current folder.
    void InstallPanelFileInCurrentFolder();
    // Path of a fixture of the test folder.
    static std::string Fixture(const std::string &name);
    // Writes `text` to a file of the scratch folder (or below it) and returns its path.
    std::string WriteFile(const std::string &relativePath, const std::string &text);
    // Path of a file on drive P:, as the operating system sees it.
    std::filesystem::path OnDriveP(const std::string &relativePath) const;

    std::filesystem::path scratch_;

private:
    std::filesystem::path previousFolder_;
    std::string previousDrives_;
    bool hadDrives_ = false;
};

// Columns of `points` reals each for a reader asked for `columns` columns, plus one guard
// column and one guard row, all kUntouched.
class Columns {
public:
    Columns(int columns, int points);
    double **Arrays() { return pointers_.data(); }
    double At(int column, int row) const;
    // Whether everything the reader was not allowed to write still holds kUntouched.
    bool GuardsIntact(int rowsRead) const;

private:
    int columns_;
    int points_;
    std::vector<std::vector<double>> data_;
    std::vector<double *> pointers_;
};

// Scripted user: at the poll numbered `poll` (1 for the reader's first look at the events) the
// cancel button of the reader's popup is committed. Earlier polls find nothing.
void CancelAtPoll(int poll, int cancelControl = 2);

// Runs `probe` at each of the next `polls` polls of the reader (while its popup is installed).
void AtEveryPoll(int polls, const std::function<void(int popupPanel)> &probe);

}  // namespace narzed_test
