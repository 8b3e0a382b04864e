// Prints the CRC-16 of "abc" (KVNarzed) and the text of the GKM724 coordinator's type code
// (KVNet20), one a line.
#include "NET20/KVNet20.h"
#include "narzed/KVNarzed.h"
// The run-time layer's headers as installed: the one that includes every concern's header, and
// the test seams beside it.
#include "platform/platform.h"
#include "platform/test_seams.h"

#include <cstdio>

int main() {
    const unsigned char abc[] = {'a', 'b', 'c'};
    char name[KVNet20_DlRozszNazwyPrzyrzadu] = {};
    KVNet20_RozszerzNazwePrzyrzadu(0x0179, name, 0x0102);
    std::printf("%04X\n%s\n", KVNarzed_PoliczCRC16(abc, 3), name);
    return 0;
}
