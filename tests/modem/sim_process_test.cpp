// The simulator's own executable: started as a separate program on a pseudo-terminal, it is the
// modem the driver identifies.
#include <array>
#include <csignal>
#include <cstdlib>
#include <string>

#include "modem_test_support.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/tool_process.h"

namespace {

TEST(ModemSimProcess, AnswersTheDriverOnItsLineAndEndsOnSigterm) {
    testsupport::ToolProcess simulator;
    ASSERT_TRUE(simulator.StartTool("modem-sim",
                                    {"--product", "Process Modem", "--quiet", "--duration", "60"},
                                    {.stderrPath = ""}));
    // Its first line names its line.
    const std::string name = simulator.ReadLine();
    ASSERT_FALSE(name.empty());

    testsupport::MapSerialPort(kModemPort, name);
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    KVNet20_StanLacza.TypLacza = PolaczenieBezposrednieRS;
    KVNet20_StanLacza.NrZlaczaRS = kModemPort;
    KVNet20_StanLacza.CzasOczekiwaniaRS = 0.3;
    ASSERT_EQ(KVNet20_IniZlacze(0), 0);
    std::array<char, KVNet20_Modem_DlTekstu> productType{};
    EXPECT_EQ(KVNet20_IdentyfikujModem(kModemPort, productType.data()), 0);
    EXPECT_STREQ(productType.data(), "Process Modem");
    KVNet20_ZamZlacze();
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    ModemEchoLokalne = 0;

    simulator.Signal(SIGTERM);
    EXPECT_EQ(simulator.WaitForExit(), 0);
}

}  // namespace
