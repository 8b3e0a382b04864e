// Identification: the product type from the "ATI3" answer, and the echo check that precedes it.
#include <array>
#include <string>

#include "modem_test_support.h"

namespace {

using ProductType = std::array<char, KVNet20_Modem_DlTekstu>;

TEST_F(ModemLineTest, IdentificationSwitchesTheEchoOnAndReadsTheProductType) {
    ProductType productType{};
    EXPECT_EQ(KVNet20_IdentyfikujModem(kModemPort, productType.data()), 0);
    EXPECT_STREQ(productType.data(), modemsim::ModemConfig{}.productType.c_str());
    EXPECT_EQ(ModemEchoLokalne, 1);
    EXPECT_EQ(Commands().back(), "ATI3");
}

TEST_F(ModemLineTest, IdentificationOfAModemWithoutEchoFailsButSetsTheEchoFlag) {
    // "ATE1" arrives while the echo is still off: the answer is CR LF OK CR LF, and its "OK"
    // lies within the first five characters, where the echo should be.
    modemsim::ModemConfig config;
    config.echo = false;
    StartModem(config);
    ProductType productType{};
    EXPECT_EQ(KVNet20_IdentyfikujModem(kModemPort, productType.data()), 3);
    EXPECT_EQ(ModemEchoLokalne, 1);
    EXPECT_EQ(Commands().back(), "ATE1");
}

TEST_F(ModemLineTest, IdentificationOfASilentModemLeavesTheEchoFlag) {
    modemsim::ModemConfig config;
    config.echo = false;
    config.ignored = {"ATE1"};
    StartModem(config);
    ProductType productType{};
    EXPECT_EQ(KVNet20_IdentyfikujModem(kModemPort, productType.data()), 3);
    EXPECT_EQ(ModemEchoLokalne, 0);
}

struct ProductTypeCase {
    const char *name;
    bool echoFlag;
    std::string answer;  // to "ATI3" of a modem without echo
    char result;
    std::string productType;
};

TEST_F(ModemLineTest, TheProductTypeIsTheFirstLineAfterTheEcho) {
    const std::string sixty(60, 'M');
    const ProductTypeCase cases[] = {
        {"no echo", false, "\r\nCourier V.Everything\r\n\r\nOK\r\n", 0, "Courier V.Everything"},
        {"echo skipped", true, "ATI3\r\r\nCourier V.Everything\r\n\r\nOK\r\n", 0,
         "Courier V.Everything"},
        {"no OK needed", false, "\r\nCourier\r\n", 0, "Courier"},
        {"line ends only", false, "\r\n\r\n", 0, ""},
        // The 50 characters are counted before the line ends in front are dropped.
        {"cut to 50", false, "\r\n" + sixty + "\r\n", 0, sixty.substr(0, 48)},
    };
    for (const ProductTypeCase &c : cases) {
        SCOPED_TRACE(c.name);
        modemsim::ModemConfig config;
        config.echo = false;
        config.scripted = {{"ATI3", c.answer}};
        StartModem(config);
        ModemEchoLokalne = c.echoFlag ? 1 : 0;
        // The product type runs on the port's time-out as it is: the link's.
        ProductType productType{};
        productType.fill('z');
        EXPECT_EQ(KVNet20_Modem_PodProductType(kModemPort, productType.data()), c.result);
        EXPECT_EQ(std::string(productType.data()), c.productType);
    }
}

TEST_F(ModemLineTest, AProductTypeWithoutAnswerGivesThree) {
    modemsim::ModemConfig config;
    config.echo = false;
    config.ignored = {"ATI3"};
    StartModem(config);
    ProductType productType{};
    EXPECT_EQ(KVNet20_Modem_PodProductType(kModemPort, productType.data()), 3);
}

}  // namespace
