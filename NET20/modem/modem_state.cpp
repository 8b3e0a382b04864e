// The driver's state: one set per program, zero at start.
#include "NET20/modem/KVNet20Modem.h"

double ModemCzasOczekiwania = 0.0;
char ModemEchoLokalne = 0;
char ModemEchoLokalneDanych = 0;
char ModemZnakKoncaTransmisji = 0;
char ModemSposobWybierania = 0;
char ModemTrybWybierania = 0;
int ModemPredkoscPolaczenia = 0;
