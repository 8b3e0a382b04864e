// gkm72: the user program of the Ventrox ZigBee coordinator GKM72. Everything it does lives in
// the gkm72app library, so that the tests run the same code.
#include "app/app.h"

int main(int argc, char *argv[]) {
    return Gkm72Main(argc, argv);
}
