// The settings and query functions against the simulated modem: the exact bytes each one sends,
// the arguments it refuses without sending anything, and how answers are judged and read.
#include <array>
#include <functional>
#include <string>

#include "modem_test_support.h"

namespace {

using Call = std::function<char(int port)>;

// The command is compared with everything the modem received since the call began, so a second
// command, a line feed or a stray byte fails the case just as a wrong digit does.
struct SentCase {
    const char *command;  // the command line the call must send, without its carriage return
    Call call;
};

TEST_F(ModemLineTest, EachSettingSendsItsCommandEndedByACarriageReturnOnly) {
    // Exactly as long as the limit allows. The refusal test further down uses one character more,
    // so the two together pin the limit from both sides.
    const std::string longest(KVNet20_Modem_MaxDlNumeruWPamieci, '7');
    // Register values go out as three digits: 2 rings become 002 and '+' becomes its character
    // code, 043. ATS10 counts tenths of a second, so 2.5 s gives 025, and 1.25 s, which is 12.5
    // tenths, is rounded up to 013. Link rates are passed as positions, not as the modem's
    // numbers: 14 is sent as 17, 15 as 14 and 21 as 16, while 13, 22 and 38 go out unchanged. Test
    // index 2 becomes 3 and 7 becomes 8. The data echo is inverted: on is ATF0, off is ATF1.
    const SentCase cases[] = {
        {"AT&Z2=123", [](int p) { return KVNet20_Modem_ZapNrTelDoPamieci(p, 2, "123"); }},
        {"ATS0=002", [](int p) { return KVNet20_Modem_ZapOdbierzPolaczeniePoSygnalach(p, 2); }},
        {"ATS0=250", [](int p) { return KVNet20_Modem_ZapOdbierzPolaczeniePoSygnalach(p, 250); }},
        {"ATS2=043", [](int p) { return KVNet20_Modem_ZapZnakKoncaTransmisjiDanych(p, '+'); }},
        {"ATS2=000", [](int p) { return KVNet20_Modem_ZapZnakKoncaTransmisjiDanych(p, '\0'); }},
        {"ATS7=030", [](int p) { return KVNet20_Modem_ZapCzasOczekiwaniaNaPolaczenie(p, 30); }},
        {"ATS8=004", [](int p) { return KVNet20_Modem_ZapCzasTrwaniaPauzy(p, 4); }},
        {"ATS10=025", [](int p) { return KVNet20_Modem_ZapMaxCzasZaklocenNaLaczu(p, 2.5); }},
        {"ATS10=255", [](int p) { return KVNet20_Modem_ZapMaxCzasZaklocenNaLaczu(p, 25.5); }},
        {"ATS10=250", [](int p) { return KVNet20_Modem_ZapMaxCzasZaklocenNaLaczu(p, 25.0); }},
        {"ATS10=000", [](int p) { return KVNet20_Modem_ZapMaxCzasZaklocenNaLaczu(p, 0.0); }},
        {"ATS10=013", [](int p) { return KVNet20_Modem_ZapMaxCzasZaklocenNaLaczu(p, 1.25); }},
        {"AT&N0", [](int p) { return KVNet20_Modem_MinPredNaLaczuTelefon(p, 0); }},
        {"AT&N13", [](int p) { return KVNet20_Modem_MinPredNaLaczuTelefon(p, 13); }},
        {"AT&N17", [](int p) { return KVNet20_Modem_MinPredNaLaczuTelefon(p, 14); }},
        {"AT&U14", [](int p) { return KVNet20_Modem_MaxPredNaLaczuTelefon(p, 15); }},
        {"AT&U16", [](int p) { return KVNet20_Modem_MaxPredNaLaczuTelefon(p, 21); }},
        {"AT&U22", [](int p) { return KVNet20_Modem_MaxPredNaLaczuTelefon(p, 22); }},
        {"AT&U38", [](int p) { return KVNet20_Modem_MaxPredNaLaczuTelefon(p, 38); }},
        {"AT&T0", [](int p) { return KVNet20_Modem_Testuj(p, 0); }},
        {"AT&T3", [](int p) { return KVNet20_Modem_Testuj(p, 2); }},
        {"AT&T8", [](int p) { return KVNet20_Modem_Testuj(p, 7); }},
        {"ATE1", [](int p) { return KVNet20_Modem_LocalEcho(p, 1); }},
        {"ATE0", [](int p) { return KVNet20_Modem_LocalEcho(p, 0); }},
        {"ATF0", [](int p) { return KVNet20_Modem_LocalEchoDanych(p, 1); }},
        {"ATF1", [](int p) { return KVNet20_Modem_LocalEchoDanych(p, 0); }},
        {"ATY4", [](int p) { return KVNet20_Modem_ZapKonfiguracjeStartowa(p, 4); }},
        {"AT&B2", [](int p) { return KVNet20_Modem_ZapTrybUstPredkosciRS(p, 2); }},
        {"ATZ5", [](int p) { return KVNet20_ResetujModem(p, 5); }},
        {"AT&W1", [](int p) { return KVNet20_Modem_ZapUstDoKonfUzytkownika(p, 1); }},
        {"ATH1", [](int p) { return KVNet20_Modem_PodniesSluchawke(p); }},
        {"ATH0", [](int p) { return KVNet20_Modem_OdluzSluchawke(p); }},
        {"ATX1", [](int p) { return KVNet20_Modem_ZablokujSprSygnaluNaLaczu(p); }},
    };
    for (const SentCase &c : cases) {
        SCOPED_TRACE(c.command);
        // Taken anew for each call, so a case sees only its own bytes and a failure does not spill
        // into the cases after it.
        const std::size_t mark = ReceivedCount();
        EXPECT_EQ(c.call(kModemPort), 0);
        EXPECT_EQ(ReceivedSince(mark), std::string(c.command) + "\r");
    }
    // The longest number that fits the 52-character command. Its echo alone fills the 50
    // characters looked at for "OK", so the driver must know that the modem echoes.
    ModemEchoLokalne = 1;
    const std::size_t mark = ReceivedCount();
    EXPECT_EQ(KVNet20_Modem_ZapNrTelDoPamieci(kModemPort, 3, longest.c_str()), 0);
    EXPECT_EQ(ReceivedSince(mark), "AT&Z3=" + longest + "\r");
    // The simulator's own memory is read back, because a correct command line alone would not show
    // that slot 3 took the number whole.
    EXPECT_EQ(Modem().With([](modemsim::HayesModem &m) { return m.Number(3); }), longest);
}

// Result 1 stands for a bad argument and comes before anything is written to the line. It differs
// from 2, a port that is not open, and from 3, a command the modem did not confirm.
TEST_F(ModemLineTest, ArgumentsOutOfRangeGiveOneAndSendNothing) {
    const std::string tooLong(KVNet20_Modem_MaxDlNumeruWPamieci + 1, '7');
    // Valid targets for the queries below, so that a refusal can come only from the slot or the
    // port under test.
    std::array<char, KVNet20_Modem_DlTekstu> text{};
    int value = 0;
    char character = 0;
    double seconds = 0.0;
    // Several values sit one step past one that the table above shows accepted: 251 rings against
    // 250, test index 8 against 7. The S10 time has a gap as well: 25.0 and 25.5 s are accepted,
    // but 25.2 s between them is refused, as is 25.6 s beyond them.
    const std::pair<const char *, Call> cases[] = {
        {"port 0", [](int) { return KVNet20_Modem_OdluzSluchawke(0); }},
        {"port 5", [](int) { return KVNet20_Modem_OdluzSluchawke(5); }},
        {"fixed settings, port 5",
         [](int) { return KVNet20_Modem_ZapUstawieniaStaleDlaKVNet20(5); }},
        {"position 39", [](int p) { return KVNet20_Modem_MinPredNaLaczuTelefon(p, 39); }},
        {"position -1", [](int p) { return KVNet20_Modem_MaxPredNaLaczuTelefon(p, -1); }},
        {"reset profile 6", [](int p) { return KVNet20_ResetujModem(p, 6); }},
        {"test index 8", [](int p) { return KVNet20_Modem_Testuj(p, 8); }},
        {"251 rings", [](int p) { return KVNet20_Modem_ZapOdbierzPolaczeniePoSygnalach(p, 251); }},
        {"-1 rings", [](int p) { return KVNet20_Modem_ZapOdbierzPolaczeniePoSygnalach(p, -1); }},
        {"escape code 128",
         [](int p) {
             // Where char is signed this is -128, elsewhere 128. Either way it lies outside 0 to
             // 127 and has to be refused, so the check must not rest on the signedness of char.
             return KVNet20_Modem_ZapZnakKoncaTransmisjiDanych(p, static_cast<char>(128));
         }},
        {"S7 251", [](int p) { return KVNet20_Modem_ZapCzasOczekiwaniaNaPolaczenie(p, 251); }},
        {"S8 251", [](int p) { return KVNet20_Modem_ZapCzasTrwaniaPauzy(p, 251); }},
        {"S10 25.2", [](int p) { return KVNet20_Modem_ZapMaxCzasZaklocenNaLaczu(p, 25.2); }},
        {"S10 -0.1", [](int p) { return KVNet20_Modem_ZapMaxCzasZaklocenNaLaczu(p, -0.1); }},
        {"S10 25.6", [](int p) { return KVNet20_Modem_ZapMaxCzasZaklocenNaLaczu(p, 25.6); }},
        {"start profile 5", [](int p) { return KVNet20_Modem_ZapKonfiguracjeStartowa(p, 5); }},
        {"serial mode 3", [](int p) { return KVNet20_Modem_ZapTrybUstPredkosciRS(p, 3); }},
        {"user profile 2", [](int p) { return KVNet20_Modem_ZapUstDoKonfUzytkownika(p, 2); }},
        {"echo 2", [](int p) { return KVNet20_Modem_LocalEcho(p, 2); }},
        {"data echo -1", [](int p) { return KVNet20_Modem_LocalEchoDanych(p, -1); }},
        {"number slot 4", [](int p) { return KVNet20_Modem_ZapNrTelDoPamieci(p, 4, "1"); }},
        {"number too long",
         [&](int p) { return KVNet20_Modem_ZapNrTelDoPamieci(p, 0, tooLong.c_str()); }},
        {"no number", [](int p) { return KVNet20_Modem_ZapNrTelDoPamieci(p, 0, nullptr); }},
        {"query slot 4", [&](int p) { return KVNet20_Modem_PodNrTelZPamieci(p, 4, text.data()); }},
        {"query port 5",
         [&](int) { return KVNet20_Modem_PodOdbierzPolaczeniePoSygnalach(5, &value); }},
        {"query S2 port 0",
         [&](int) { return KVNet20_Modem_PodZnakKoncaTransmisjiDanych(0, &character); }},
        {"query S10 no variable",
         [](int p) { return KVNet20_Modem_PodMaxCzasZaklocenNaLaczu(p, nullptr); }},
        {"S10 query port 5",
         [&](int) { return KVNet20_Modem_PodMaxCzasZaklocenNaLaczu(5, &seconds); }},
    };
    const std::size_t mark = ReceivedCount();
    for (const auto &[name, call] : cases) {
        // The cases that test a bad port ignore the argument and pass their own; the others get
        // the good port, so that only the named value can cause the 1.
        EXPECT_EQ(call(kModemPort), 1) << name;
    }
    // A good command afterwards is the only thing that reached the modem.
    EXPECT_EQ(KVNet20_Modem_OdluzSluchawke(kModemPort), 0);
    // One comparison covers the whole table. The line keeps its order and the good call returns
    // only after the modem has answered it, so a byte sent by a refused call would already stand
    // in front of ATH0.
    EXPECT_EQ(ReceivedSince(mark), "ATH0\r");
}

// The result is 0 when the driver found its OK, and 3 when the wait ended without one, whether the
// modem reported an error or said nothing.
struct AnswerCase {
    const char *name;
    const char *answer;  // scripted answer to ATH1; nullptr: the modem stays silent
    char result;
};

TEST_F(ModemLineTest, AnOkAnywhereInTheAnswerInAnyCaseIsSuccess) {
    modemsim::ModemConfig quiet;
    // With the echo off, the scripted text is all that the driver receives, so the result depends
    // on that text alone.
    quiet.echo = false;
    StartModem(quiet);
    // The digit 0 is the numeric form of OK in the Hayes command set, yet it gives 3, because the
    // driver looks for the letters. That is why the fixed settings include ATV1, which asks for
    // answers in words.
    const AnswerCase cases[] = {
        {"plain", "\r\nOK\r\n", 0},
        {"lower case", "\r\nok\r\n", 0},
        {"after other lines", "\r\nRING\r\n\r\nNO CARRIER\r\n\r\nOK\r\n", 0},
        {"numeric answer", "0\r", 3},
        {"error", "\r\nERROR\r\n", 3},
        {"silent", nullptr, 3},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reconfigure([&](modemsim::ModemConfig &config) {
            // Both lists are emptied first. A scripted answer left from the case before would
            // stand beside the entry that silences the same command.
            config.scripted.clear();
            config.ignored.clear();
            if (c.answer != nullptr) {
                config.scripted.emplace_back("ATH1", c.answer);
            } else {
                config.ignored.emplace_back("ATH1");
            }
        });
        EXPECT_EQ(KVNet20_Modem_PodniesSluchawke(kModemPort), c.result);
    }
}

TEST_F(ModemLineTest, LowerCaseAnswersAreReadToo) {
    modemsim::ModemConfig config;
    config.lowerCase = true;
    config.echo = false;
    // 45 differs from the 0 that the variable starts with, so the value can only have come from
    // the answer.
    config.registers[7] = 45;
    StartModem(config);
    int seconds = 0;
    EXPECT_EQ(KVNet20_Modem_PodCzasOczekiwaniaNaPolaczenie(kModemPort, &seconds), 0);
    EXPECT_EQ(seconds, 45);
}

TEST_F(ModemLineTest, TheEchoOfAQueryIsSkippedOnlyWhenTheEchoFlagIsSet) {
    // The answer of a modem that echoes, exactly: the echo, CR, then the value and the OK lines.
    modemsim::ModemConfig config;
    config.echo = false;
    // The echo is written into the scripted answer while the simulator's own echo is off, so the
    // bytes stay the same for both halves of the test and only the driver's flag changes. With the
    // flag set, the driver passes over "ATS7?" and its carriage return and then reads 050 as 50.
    config.scripted = {{"ATS7?", "ATS7?\r\r\n050\r\n\r\nOK\r\n"}};
    StartModem(config);

    // The script holds no -7, so this value tells a variable that was left alone from one that was
    // written.
    int seconds = -7;
    ModemEchoLokalne = 1;
    EXPECT_EQ(KVNet20_Modem_PodCzasOczekiwaniaNaPolaczenie(kModemPort, &seconds), 0);
    EXPECT_EQ(seconds, 50);

    // Without the flag the echo stands where the number should: "OK" still counts, but the
    // variable keeps its value.
    seconds = -7;
    ModemEchoLokalne = 0;
    EXPECT_EQ(KVNet20_Modem_PodCzasOczekiwaniaNaPolaczenie(kModemPort, &seconds), 0);
    EXPECT_EQ(seconds, -7);
}

TEST_F(ModemLineTest, QueriesStoreTheModemsValues) {
    modemsim::ModemConfig config;
    config.echo = true;
    // ATS2 holds a character code and ATS10 tenths of a second, so the driver has to turn the 255
    // into 25.5 before storing it.
    config.registers = {{0, 3}, {2, '#'}, {8, 7}, {10, 255}};
    // Only slot 2 is filled: a query that read a neighbouring slot would bring back an empty text.
    config.numbers = {"", "", "0221234567", ""};
    StartModem(config);
    // The driver's flag has to agree with the modem's echo setting. Without it the echoed command
    // would stand where the value is expected and the variables would keep their zeros.
    ModemEchoLokalne = 1;

    int rings = 0;
    char escape = 0;
    int pause = 0;
    double disturbance = 0.0;
    // The query is handed no length, so the caller has to supply a buffer of the agreed size.
    std::array<char, KVNet20_Modem_DlTekstu> number{};
    EXPECT_EQ(KVNet20_Modem_PodOdbierzPolaczeniePoSygnalach(kModemPort, &rings), 0);
    EXPECT_EQ(KVNet20_Modem_PodZnakKoncaTransmisjiDanych(kModemPort, &escape), 0);
    EXPECT_EQ(KVNet20_Modem_PodCzasTrwaniaPauzy(kModemPort, &pause), 0);
    EXPECT_EQ(KVNet20_Modem_PodMaxCzasZaklocenNaLaczu(kModemPort, &disturbance), 0);
    EXPECT_EQ(KVNet20_Modem_PodNrTelZPamieci(kModemPort, 2, number.data()), 0);
    EXPECT_EQ(rings, 3);
    EXPECT_EQ(escape, '#');
    EXPECT_EQ(pause, 7);
    EXPECT_DOUBLE_EQ(disturbance, 25.5);
    EXPECT_STREQ(number.data(), "0221234567");
}

TEST_F(ModemLineTest, AQueryThatFailsOrCarriesNoNumberStoresNothing) {
    modemsim::ModemConfig config;
    config.echo = false;
    // Two different ways to get no value. A refused query gives 3, while a bare OK without a
    // number still gives 0. The result alone therefore does not tell a caller that the variable
    // was written; presetting it, as done below, does.
    config.refused = {"ATS10?", "AT&Z1?"};
    config.scripted = {{"ATS0?", "\r\nOK\r\n"}, {"ATS2?", "\r\nOK\r\n"}};
    StartModem(config);

    int rings = 99;
    char escape = '*';
    double disturbance = 9.9;
    std::array<char, KVNet20_Modem_DlTekstu> number{'x', '\0'};
    EXPECT_EQ(KVNet20_Modem_PodOdbierzPolaczeniePoSygnalach(kModemPort, &rings), 0);
    EXPECT_EQ(KVNet20_Modem_PodZnakKoncaTransmisjiDanych(kModemPort, &escape), 0);
    EXPECT_EQ(KVNet20_Modem_PodMaxCzasZaklocenNaLaczu(kModemPort, &disturbance), 3);
    EXPECT_EQ(KVNet20_Modem_PodNrTelZPamieci(kModemPort, 1, number.data()), 3);
    EXPECT_EQ(rings, 99);
    EXPECT_EQ(escape, '*');
    EXPECT_DOUBLE_EQ(disturbance, 9.9);
    EXPECT_STREQ(number.data(), "x");
}

TEST_F(ModemLineTest, TheNumberCommandsLookForOkOnlyAfterTheEcho) {
    // An "OK" that only the echo carries does not confirm anything.
    modemsim::ModemConfig config;
    config.echo = false;
    // The script's key is only the beginning of the command, which is sent as AT&Z0=OK. Once that
    // echo and its carriage return are skipped, only the ERROR line remains, so the result is 3. A
    // search from the first byte would find the OK inside the number.
    config.scripted = {{"AT&Z0=", "AT&Z0=OK\r\r\nERROR\r\n"}};
    StartModem(config);
    ModemEchoLokalne = 1;
    EXPECT_EQ(KVNet20_Modem_ZapNrTelDoPamieci(kModemPort, 0, "OK"), 3);
}

TEST_F(ModemLineTest, TheFixedSettingsStopAtTheFirstRefusal) {
    std::size_t mark = ReceivedCount();
    EXPECT_EQ(KVNet20_Modem_ZapUstawieniaStaleDlaKVNet20(kModemPort), 0);
    // In the Hayes command set Q0 turns result codes on and V1 spells them as words. The driver's
    // search for OK needs both.
    EXPECT_EQ(ReceivedSince(mark), "ATQ0\r"
                                   "ATV1\r"
                                   "ATX4\r");

    // Refusing the middle command of the three shows both sides of the rule: the one before it is
    // still sent, the one after it is not.
    Reconfigure([](modemsim::ModemConfig &config) { config.refused = {"ATV1"}; });
    mark = ReceivedCount();
    EXPECT_EQ(KVNet20_Modem_ZapUstawieniaStaleDlaKVNet20(kModemPort), 3);
    EXPECT_EQ(ReceivedSince(mark), "ATQ0\r"
                                   "ATV1\r");
}

TEST_F(ModemLineTest, APortThatIsNotOpenGivesTwo) {
    // The test ends here if closing fails, since the calls below would otherwise talk to an open
    // port. The port number itself stays in range, which is why they give 2 and not 1.
    ASSERT_EQ(KVNet20_ZamZlacze(), 0);
    int rings = 0;
    std::array<char, KVNet20_Modem_DlTekstu> text{};
    EXPECT_EQ(KVNet20_Modem_LocalEcho(kModemPort, 1), 2);
    EXPECT_EQ(KVNet20_Modem_ZapUstawieniaStaleDlaKVNet20(kModemPort), 2);
    EXPECT_EQ(KVNet20_Modem_PodOdbierzPolaczeniePoSygnalach(kModemPort, &rings), 2);
    EXPECT_EQ(KVNet20_Modem_PodProductType(kModemPort, text.data()), 2);
    EXPECT_EQ(KVNet20_IdentyfikujModem(kModemPort, text.data()), 2);
}

}  // namespace
