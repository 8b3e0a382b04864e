// Prints the CRC-16 of "abc" and what reading a recorded data file that is not there gives: the
// tool library's arithmetic and its files, through the run-time's core alone.
#include "narzed/KVNarzed.h"

#include <cstdio>

int main() {
    const unsigned char abc[] = {'a', 'b', 'c'};
    const int missing =
        KVNarzed_ReadRecordedDataFile("/nonexistent/gkm72/recorded.txt", nullptr, nullptr, nullptr);
    std::printf("%04X\n%d\n", KVNarzed_PoliczCRC16(abc, 3), missing);
    return 0;
}
