// gkm72: the user program of the Ventrox ZigBee coordinator GKM72. Everything it does lives in
// the gkm72app library, so that the tests run the same code.
#include "app/run_observer.h"
#include "app/startup.h"
#include "app/test_mode.h"

#include <memory>

int main(int argc, char *argv[]) {
    // The end-to-end tests and the demo watch the run through the test mode; an ordinary run
    // has nobody watching.
    const std::unique_ptr<RunObserver> testMode = TestModeFromEnvironment();
    InstallRunObserver(testMode.get());
    const int exitCode = Gkm72Main(argc, argv);
    InstallRunObserver(nullptr);
    return exitCode;
}
