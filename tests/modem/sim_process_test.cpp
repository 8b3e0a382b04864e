// The simulator's own executable: started as a separate program on a pseudo-terminal, it is the
// modem the driver identifies.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "modem_test_support.h"

namespace {

TEST(ModemSimProcess, AnswersTheDriverOnItsLineAndEndsOnSigterm) {
    const std::string program = std::string(GKM72_BIN_DIR) + "/modem-sim";
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        execl(program.c_str(), program.c_str(), "--product", "Process Modem", "--quiet",
              "--duration", "60", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(output[1]);
    FILE *lines = fdopen(output[0], "r");
    std::array<char, 256> device{};
    ASSERT_NE(fgets(device.data(), static_cast<int>(device.size()), lines), nullptr);
    std::string name = device.data();
    name.erase(name.find_last_not_of("\r\n") + 1);

    setenv(("KVNET_COM" + std::to_string(kModemPort)).c_str(), name.c_str(), 1);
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

    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fclose(lines);
}

}  // namespace
