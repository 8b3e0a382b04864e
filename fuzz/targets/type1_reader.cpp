// The type 1 data-file readers: any bytes as a ".dan" file, read with a column count and a row
// limit that the input chooses, by the plain reader or the one that checks the producing
// program. The readers write only into the rows and columns they were given (the column arrays
// are exactly that big, so the address sanitizer sees any step outside) and never report more
// rows than the limit. The user interface is not started: the readers then read without their
// progress window (as they must when its panel file is missing), many times faster.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/fuzz_target.h"
#include "narzed/KVNarzed.h"

GKM72_FUZZ_TARGET(type1_reader) {
    static const std::string file = gkm72fuzz::ScratchFolder() + "/data.dan";
    gkm72fuzz::FuzzInput input(data, size);
    const int columns = input.Byte() % 103;   // 0 and 101, 102: refused
    const int maxPoints = input.Byte() % 70;  // 0 included
    const bool checkProgram = (input.Byte() & 1) != 0;
    gkm72fuzz::WriteWholeFile(file, input.Rest());

    // Each column exactly maxPoints long (a real allocation even for 0 points).
    std::vector<std::unique_ptr<double[]>> storage;
    std::vector<double *> arrays;
    for (int i = 0; i < columns; ++i) {
        storage.push_back(std::make_unique<double[]>(static_cast<std::size_t>(maxPoints)));
        arrays.push_back(storage.back().get());
    }
    int pointsRead = -77;
    const int result =
        checkProgram ? KVNarzed_OdczytZbiorDanychTyp1Prog(file.c_str(), "dan", maxPoints, columns,
                                                          arrays.data(), &pointsRead, "Ch-ka_Pt100")
                     : KVNarzed_OdczytZbiorDanychTyp1(file.c_str(), "dan", maxPoints, columns,
                                                      arrays.data(), &pointsRead);
    const bool columnsAccepted = columns >= 1 && columns <= kKVNarzedMaxColumns;
    if (!columnsAccepted || input.Rest().empty()) {
        FUZZ_CHECK(result == 1);
        FUZZ_CHECK(pointsRead == -77);
        return 0;
    }
    FUZZ_CHECK(checkProgram ? (result == 0 || result == 2) : result == 0);
    FUZZ_CHECK(pointsRead >= 0 && pointsRead <= maxPoints);
    return 0;
}
