// The modem's codes for the link-rate positions and the test indexes the driver offers.
#pragma once

#include <array>

#include "NET20/modem/KVNet20Modem.h"

namespace kvnet20::modem {

// Positions are ordered by increasing rate; the modem numbers some of its rates out of that
// order, so positions 14 to 21 send other codes than their own number.
constexpr std::array<int, KVNet20_Modem_LiczbaPozycjiPredkosci> kLinkRateCodes = [] {
    std::array<int, KVNet20_Modem_LiczbaPozycjiPredkosci> codes{};
    for (int position = 0; position < KVNet20_Modem_LiczbaPozycjiPredkosci; ++position) {
        codes[position] = position;
    }
    constexpr std::array<int, 8> kOutOfOrder = {17, 14, 18, 19, 15, 20, 21, 16};
    for (int i = 0; i < static_cast<int>(kOutOfOrder.size()); ++i) {
        codes[14 + i] = kOutOfOrder[i];
    }
    return codes;
}();

// Test code of each test index: the modem's test 2 is never offered.
constexpr std::array<int, KVNet20_Modem_LiczbaTestow> kTestCodes = {0, 1, 3, 4, 5, 6, 7, 8};

}  // namespace kvnet20::modem
