// A large data file must be read quickly with its progress popup up, and stay cancellable
// all the way through.
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "reader_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace narzed_test {
namespace {

constexpr int kRows = 100000;

class LargeDataFile : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        InstallPanelFileOnDriveP();
        std::string text = "#TYP 1\n#DANE 2x" + std::to_string(kRows) + "\n";
        char row[64];
        for (int i = 0; i < kRows; ++i) {
            std::snprintf(row, sizeof row, "#%d;%.3f\n", i, i * 0.125);
            text += row;
        }
        path_ = WriteFile("large.dan", text);
    }

    std::string path_;
};

TEST_F(LargeDataFile, HundredThousandRowsOfTwoColumns) {
    Columns store(2, kRows);
    int rows = 0;
    const double start = Timer();
    EXPECT_EQ(KVNarzed_OdczytZbiorDanychTyp1(path_.c_str(), "dan", kRows, 2, store.Arrays(), &rows),
              0);
    const double seconds = Timer() - start;
    EXPECT_EQ(rows, kRows);
    EXPECT_EQ(store.At(0, kRows - 1), kRows - 1.0);
    EXPECT_EQ(store.At(1, kRows - 1), (kRows - 1) * 0.125);
    EXPECT_TRUE(store.GuardsIntact(rows));
    std::printf("[ MEASURED ] %d rows of two columns read in %.3f s\n", kRows, seconds);
    RecordProperty("seconds", std::to_string(seconds));
    EXPECT_LT(seconds, 60.0) << "does not hang";  // generous: sanitizers, a busy machine
}

TEST_F(LargeDataFile, CancelHalfWay) {
    // First pass: poll 1; second pass: type line 2, header 3, row k at 3 + k.
    CancelAtPoll(3 + kRows / 2);
    Columns store(2, kRows);
    int rows = 0;
    EXPECT_EQ(KVNarzed_OdczytZbiorDanychTyp1(path_.c_str(), "dan", kRows, 2, store.Arrays(), &rows),
              0);
    EXPECT_EQ(rows, kRows / 2);
    EXPECT_TRUE(store.GuardsIntact(rows));
}

}  // namespace
}  // namespace narzed_test
