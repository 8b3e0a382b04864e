// Display texts of instrument type codes.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "NET20/KVNet20.h"

namespace {

const std::string kUnknown = "Przyrząd nieznany";

std::string NameOf(int typeCode, int softwareVersion) {
    std::vector<char> text(KVNet20_DlRozszNazwyPrzyrzadu, '#');
    EXPECT_EQ(KVNet20_RozszerzNazwePrzyrzadu(typeCode, text.data(), softwareVersion), 0);
    return text.data();
}

std::string Entry(int model) {
    return KVNet20_NazwyPrzyrzadow[model - 1];
}

TEST(InstrumentNames, CodesOutsideTheModelTableAreUnknown) {
    for (int code : {0, 7, 424, 431, 432, 10000, INT_MAX, -1, -8, -9, -423, INT_MIN}) {
        EXPECT_EQ(NameOf(code, 105), kUnknown) << "code " << code;
    }
}

TEST(InstrumentNames, CodeCarriesModelAndHardwareVersion) {
    EXPECT_EQ(NameOf(8, 0), Entry(1) + "; H.Ver.:1");
    EXPECT_EQ(NameOf(15, 105), Entry(1) + "; H.Ver.:8; S.Ver.:105");
    EXPECT_EQ(NameOf(16, 0), Entry(2) + "; H.Ver.:1");
    EXPECT_EQ(NameOf(423, 0), Entry(52) + "; H.Ver.:8");
    EXPECT_EQ(NameOf(0x017B, -3), Entry(47) + "; H.Ver.:4; S.Ver.:-3");
}

// The longest texts, every model with the widest software version, fit the caller's 130 bytes
// (the buffer is exactly that size, so a write past it shows under the address sanitizer).
TEST(InstrumentNames, EveryTextFitsTheCallersBuffer) {
    for (int code = 8; code <= 423; ++code) {
        const std::string text = NameOf(code, INT_MIN);
        EXPECT_EQ(text.substr(text.size() - 20), "; S.Ver.:-2147483648") << "code " << code;
        EXPECT_EQ(text.rfind(Entry(code / 8), 0), 0u) << "code " << code;
    }
}

}  // namespace
