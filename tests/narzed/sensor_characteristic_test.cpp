// The nominal characteristics of the standard thermometer types, read from their reference
// files on drive P:.
#include "narzed/KVNarzed.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "reader_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>

namespace narzed_test {
namespace {

// Loads nominal characteristics from small reference files and checks the return code together
// with the global KVNarzed_NominalChka that the reader fills. Since that global outlives a test,
// SetUp marks it afresh with a count of -1 and kUntouched in both columns, so a value left alone
// differs from one written. A test first writes the file its sensor type asks for, then calls the
// reader, then inspects the global.
class SensorCharacteristic : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        InstallPanelFileOnDriveP();
        KVNarzed_NominalChka.IlePunktow = -1;
        for (int i = 0; i < kKVNarzedCharacteristicPoints; ++i)
            KVNarzed_NominalChka.Kolumna1[i] = KVNarzed_NominalChka.Kolumna2[i] = kUntouched;
    }

    void WriteReferenceFile(const char *name, const std::string &text) {
        const auto folder = OnDriveP("KVNarzed/Dane/ChkiTerm");
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the reader opens the file.
        std::ofstream(folder / name, std::ios::binary) << text;
    }
};

TEST_F(SensorCharacteristic, ReadsTheTypesReferenceFile) {
    WriteReferenceFile("Pt100_01.Dan", "#TYP 1\n#KodProgramu Ch-ka_Pt100\n#DANE 2x3\n"
                                       "#-50;80.31\n#0;100\n#100;138.51\n");
    EXPECT_EQ(KVNarzed_OdczytNominalChkeCzujZeZbioru(1), 0);
    EXPECT_EQ(KVNarzed_NominalChka.IlePunktow, 3);
    EXPECT_EQ(KVNarzed_NominalChka.Kolumna1[0], -50.0);
    EXPECT_EQ(KVNarzed_NominalChka.Kolumna2[0], 80.31);
    EXPECT_EQ(KVNarzed_NominalChka.Kolumna1[2], 100.0);
    EXPECT_EQ(KVNarzed_NominalChka.Kolumna2[2], 138.51);
    // Three rows fill indices 0 to 2; the mark at index 3 shows that nothing was stored past them.
    EXPECT_EQ(KVNarzed_NominalChka.Kolumna1[3], kUntouched);
}

TEST_F(SensorCharacteristic, FileOfAnotherProgramGivesNoPointsAndKeepsOlderRows) {
    WriteReferenceFile("Cu100_01.Dan", "#TYP 1\n#KodProgramu Ch-ka_Cu100\n#DANE 2x1\n#0;100\n");
    ASSERT_EQ(KVNarzed_OdczytNominalChkeCzujZeZbioru(3), 0);
    // The Ni100 file names the Pt100 program, so type 2 is refused with 2. The count drops to 0
    // while the 100 loaded for type 3 stays in row 0, so rows are valid only below IlePunktow.
    WriteReferenceFile("Ni100_01.Dan", "#TYP 1\n#KodProgramu Ch-ka_Pt100\n#DANE 2x1\n#0;100\n");
    EXPECT_EQ(KVNarzed_OdczytNominalChkeCzujZeZbioru(2), 2);
    EXPECT_EQ(KVNarzed_NominalChka.IlePunktow, 0);
    EXPECT_EQ(KVNarzed_NominalChka.Kolumna2[0], 100.0);
}

TEST_F(SensorCharacteristic, MissingReferenceFileIsRejected) {
    EXPECT_EQ(KVNarzed_OdczytNominalChkeCzujZeZbioru(3), 1);
    // A missing file leaves even the count alone, unlike a file of another program, which sets it
    // to 0.
    EXPECT_EQ(KVNarzed_NominalChka.IlePunktow, -1);
}

// Type 0 names no file; other numbers are not in the table and must not be looked up there.
TEST_F(SensorCharacteristic, TypesWithoutFileAreRefusedWithoutWindow) {
    EXPECT_STREQ(KVNarzed_TypyCzujnikow[0].Opis, "wybierz typ czujnika");
    // This action must still be pending after all the calls: a reader that opened a window and
    // handled events would have used it up.
    PushUserAction([] {}, true);
    for (int type : {0, -1, 4, 1000, INT_MIN, INT_MAX})
        EXPECT_EQ(KVNarzed_OdczytNominalChkeCzujZeZbioru(type), 1) << "type " << type;
    EXPECT_EQ(PendingUserActions(), 1);
    EXPECT_EQ(KVNarzed_NominalChka.IlePunktow, -1);
    EXPECT_EQ(KVNarzed_NominalChka.Kolumna1[0], kUntouched);
}

}  // namespace
}  // namespace narzed_test
