// The port choice offscreen: the state of each port as the machine has it (missing device,
// held, free), the buttons as one radio group, the message for OK without a choice, and the
// end of the program when the panel cannot be loaded.
#include <array>
#include <string>

#include "dialog_test_support.h"
#include "tests/support/pty_peer.h"

namespace {

using testsupport::SilentLine;

constexpr std::array<int, 4> kButtons = {EkrWybZl_COM1, EkrWybZl_COM2, EkrWybZl_COM3,
                                         EkrWybZl_COM4};
constexpr std::array<int, 4> kStates = {EkrWybZl_StanCOM1, EkrWybZl_StanCOM2, EkrWybZl_StanCOM3,
                                        EkrWybZl_StanCOM4};

class PortChoice : public DialogTest {
protected:
    // Port n's device: missing, unless given.
    void SetDevices(std::array<std::string, 4> devices) {
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const std::string device =
                devices[i].empty() ? (Scratch() / ("missing" + std::to_string(i + 1))).string()
                                   : devices[i];
            setenv(("KVNET_COM" + std::to_string(i + 1)).c_str(), device.c_str(), 1);
        }
    }

    // The buttons switched on, as a text of four digits ("0010": COM3).
    static std::string Switched(int panel) {
        std::string on;
        for (const int button : kButtons)
            on += std::to_string(ControlInt(panel, button));
        return on;
    }

    static void ExpectState(int panel, int port, const char *text, int colour, bool dimmed) {
        const auto i = static_cast<std::size_t>(port - 1);
        EXPECT_EQ(ControlText(panel, kStates[i]), text) << "COM" << port;
        EXPECT_EQ(TextColour(panel, kStates[i]), colour) << "COM" << port;
        EXPECT_EQ(Dimmed(panel, kButtons[i]), dimmed) << "COM" << port;
    }
};

TEST_F(PortChoice, WithNoPortAvailableOnlyCancelEndsIt) {
    SetDevices({});
    KVNet20_StanLacza.NrZlaczaRS = 7;
    QueueSteps({[](int panel) {
                    for (int port = 1; port <= 4; ++port)
                        ExpectState(panel, port, "niedostępny", 0x0000FF, true);
                    EXPECT_EQ(Switched(panel), "0000") << "port 7 is none of these";
                    return SimulateCommit(panel, EkrWybZl_OK);
                },
                [](int panel) {
                    EXPECT_EQ(PopupLog().size(), 1u);
                    // A click that reaches a dimmed button chooses nothing.
                    return SimulateCommit(panel, EkrWybZl_COM2);
                },
                [](int panel) {
                    EXPECT_EQ(Switched(panel), "0000");
                    return SimulateCommit(panel, EkrWybZl_OK);
                },
                [](int panel) { return SimulateCommit(panel, EkrWybZl_Anuluj); }},
               EkrWybZl_Anuluj);
    EXPECT_EQ(KVNet20_WybNrZl(), 4);
    EXPECT_EQ(KVNet20_StanLacza.NrZlaczaRS, 7);
    ASSERT_EQ(PopupLog().size(), 2u);
    for (const PopupRecord &popup : PopupLog()) {
        EXPECT_EQ(popup.title, "wiadomość");
        EXPECT_EQ(popup.text, "musisz coś wybrać");
    }
    EXPECT_EQ(ActivePopupPanel(), 0);
    EXPECT_EQ(PendingUserActions(), 0);
}

TEST_F(PortChoice, FreePortIsChosenAndSetAsTheLinkPort) {
    SilentLine held;
    SilentLine free;
    SetDevices({held.Path(), "", free.Path(), ""});
    ASSERT_EQ(OpenComConfig(1, "", 38400, PARITY_NONE, 8, 1, 1024, 1024), 0);  // now busy
    KVNet20_StanLacza.NrZlaczaRS = 7;
    QueueSteps({[](int panel) {
                    ExpectState(panel, 1, "zajęty", 0xFF0000, false);
                    ExpectState(panel, 2, "niedostępny", 0x0000FF, true);
                    ExpectState(panel, 3, "wolny", 0x00FF00, false);
                    ExpectState(panel, 4, "niedostępny", 0x0000FF, true);
                    EXPECT_EQ(Switched(panel), "0000");
                    // A busy port can be chosen: its program may be about to let it go.
                    return SimulateCommit(panel, EkrWybZl_COM1);
                },
                [](int panel) {
                    EXPECT_EQ(Switched(panel), "1000");
                    return SimulateCommit(panel, EkrWybZl_COM3);
                },
                [](int panel) {
                    EXPECT_EQ(Switched(panel), "0010") << "one radio group";
                    return SimulateCommit(panel, EkrWybZl_OK);
                }},
               EkrWybZl_Anuluj);
    EXPECT_EQ(KVNet20_WybNrZl(), 0);
    EXPECT_EQ(KVNet20_StanLacza.NrZlaczaRS, 3);
    EXPECT_TRUE(PopupLog().empty());
}

TEST_F(PortChoice, LinkPortIsChosenAtOpeningWhenItIsAvailable) {
    SilentLine free;
    SetDevices({"", "", "", free.Path()});
    KVNet20_StanLacza.NrZlaczaRS = 4;
    QueueSteps({[](int panel) {
                   EXPECT_EQ(Switched(panel), "0001");
                   return SimulateCommit(panel, EkrWybZl_OK);
               }},
               EkrWybZl_Anuluj);
    EXPECT_EQ(KVNet20_WybNrZl(), 0);
    EXPECT_EQ(KVNet20_StanLacza.NrZlaczaRS, 4);
}

// Without its panel the dialog cannot ask, and a program that needs a port cannot go on.
TEST_F(PortChoice, PanelThatCannotBeLoadedEndsTheProgramWithStatusFive) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::filesystem::remove(PanelFile());
    EXPECT_EXIT(KVNet20_WybNrZl(), ::testing::ExitedWithCode(5), "");
}

}  // namespace
