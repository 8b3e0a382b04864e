// Where previews open: the cascade on screens of several sizes and layouts (within the work
// area, clear of the main panel's buttons), and, with the real program on a simulator, places
// kept across a restart and brought back onto a smaller screen.
#include "app_test_support.h"

#include "app/device_list.h"
#include "app/preview_placement.h"
#include "sim_core/meter.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using apptest::ReadBytes;
using apptest::SplitLines;
using apptest::WriteBytes;
using testsupport::ProgramUnderTest;
using testsupport::SimulatorProcess;

// The main panel's Browse, Start, Stop and Exit buttons when the panel's inside is at
// (left, top), as the panel resource lays them out at its own size.
std::vector<ScreenRect> ButtonsOfMainPanelAt(int left, int top) {
    return {{left + 650, top + 150, 110, 30},
            {left + 470, top + 195, 140, 30},
            {left + 620, top + 195, 140, 30},
            {left + 670, top + 460, 100, 30}};
}

constexpr int kPreviewFrameWidth = 602;
constexpr int kPreviewFrameHeight = 592;

TEST(PreviewCascade, TwentyPreviewsStayOnTheScreenAndOffTheMainPanelsButtons) {
    struct Screen {
        const char *name;
        ScreenRect workArea;
        int mainLeft, mainTop;
    };
    for (const Screen &screen : {
             Screen{"full HD, main panel top left", {0, 0, 1920, 1080}, 0, 0},
             Screen{"below a top bar, main panel centred", {0, 27, 1280, 997}, 250, 290},
             Screen{"second monitor on the right", {1920, 0, 1680, 1050}, 2820, 500},
             Screen{"laptop, main panel in the middle", {0, 0, 1366, 738}, 293, 119},
         }) {
        const std::vector<ScreenRect> buttons =
            ButtonsOfMainPanelAt(screen.mainLeft, screen.mainTop);
        std::vector<std::pair<int, int>> places;
        for (int slot = 0; slot < 20; ++slot) {
            const ScreenRect frame = CascadedPreviewPlace(slot, screen.workArea, kPreviewFrameWidth,
                                                          kPreviewFrameHeight, buttons);
            EXPECT_TRUE(Contains(screen.workArea, frame)) << screen.name << " slot " << slot;
            EXPECT_EQ(frame.width, kPreviewFrameWidth);
            for (const ScreenRect &button : buttons) {
                EXPECT_FALSE(Overlap(frame, button))
                    << screen.name << " slot " << slot << " covers the button at " << button.left
                    << "," << button.top;
            }
            places.emplace_back(frame.left, frame.top);
        }
        // Each new preview opens beside the last, the first four (as many as the narrowest of
        // these screens has clear of the buttons) all at places of their own.
        const std::set<std::pair<int, int>> firstFour(places.begin(), places.begin() + 4);
        EXPECT_EQ(firstFour.size(), 4u) << screen.name;
        for (std::size_t slot = 1; slot < places.size(); ++slot) {
            EXPECT_NE(places[slot], places[slot - 1]) << screen.name << " slot " << slot;
        }
    }
}

TEST(PreviewCascade, APreviewLargerThanTheScreenOpensAtItsTopLeftCorner) {
    const ScreenRect area{100, 20, 800, 600};
    const ScreenRect frame = CascadedPreviewPlace(3, area, kPreviewFrameWidth, 700, {});
    EXPECT_EQ(frame.left, 100);
    EXPECT_EQ(frame.top, 20);
}

// One line of the report's places file, split at its tabs.
std::vector<std::string> Fields(const std::string &line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t')) {
        fields.push_back(field);
    }
    return fields;
}

ScreenRect RectAt(const std::vector<std::string> &fields, std::size_t first) {
    return {std::stoi(fields.at(first)), std::stoi(fields.at(first + 1)),
            std::stoi(fields.at(first + 2)), std::stoi(fields.at(first + 3))};
}

// Where the last run's windows were, from its report.
struct Places {
    ScreenRect workArea;
    std::vector<ScreenRect> buttons;
    std::map<std::string, ScreenRect> previewFrames;            // by short serial
    std::map<std::string, std::pair<int, int>> previewInsides;  // left, top
};

Places ReadPlaces(const std::string &path) {
    Places places;
    for (const std::string &line : SplitLines(ReadBytes(path))) {
        const std::vector<std::string> fields = Fields(line);
        if (fields.empty()) continue;
        if (fields[0] == "workarea") places.workArea = RectAt(fields, 1);
        if (fields[0] == "button") places.buttons.push_back(RectAt(fields, 1));
        if (fields[0] == "preview") {
            places.previewFrames[fields.at(1)] = RectAt(fields, 2);
            places.previewInsides[fields.at(1)] = {std::stoi(fields.at(6)),
                                                   std::stoi(fields.at(7))};
        }
    }
    return places;
}

class PreviewPlacesProcess : public apptest::ProgramProcessTest {
protected:
    // A run of the program on a screen of `width` by `height` until its previews are shown
    // (three seconds in, when the simulator's three meters have reported).
    void RunOnScreen(int width, int height) {
        const std::string screenFile = Scratch("screen.json").string();
        WriteBytes(screenFile, R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": )" +
                                   std::to_string(width) + R"(, "height": )" +
                                   std::to_string(height) + R"(, "logicalDpi": 96}]})");
        std::filesystem::remove_all(DriveC("GKM72 data"));  // made again as recording starts
        ProgramUnderTest program(Folder());
        ASSERT_TRUE(program.StartProgram(
            {.arguments = {"port:3"},
             .ports = {{3, Scratch("coordinator").string()}},
             .showAndRecordAfter = 15,
             .environment = {{"QT_QPA_PLATFORM", "offscreen:configfile=" + screenFile}}}));
        // The previews are shown as recording starts: its files appear.
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kPatience;
        bool recording = false;
        while (!recording && program.Running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            recording = std::filesystem::exists(DriveC("GKM72 data"));
        }
        ASSERT_TRUE(recording) << Log() << ReadBytes(Report());
        program.Signal(SIGTERM);
        ASSERT_EQ(program.WaitForExit(), 0) << Log();
    }
    Places LastPlaces() const { return ReadPlaces(Report() + ".places"); }
    std::filesystem::path PlacesFile() const { return DataFolder() / "GKM72 previews.gkp"; }
};

std::vector<std::string> SimulatedShortSerials(int meters, std::uint64_t seed) {
    std::vector<std::string> serials;
    for (const auto &meter : gkm724sim::MakeMeterIdentities(meters, seed)) {
        std::array<char, kShortSerialSize> text{};
        Fun_MakeShortSerialNumber(meter.serialNumber, text.data());
        serials.emplace_back(text.data());
    }
    return serials;
}

// The places file, with the place of meter `serial` set to (left, top).
std::string WithPlace(std::string file, const std::string &stateOf, int left, int top) {
    const std::string state = "state " + stateOf + "\n";
    const std::size_t at = file.find(state);
    EXPECT_NE(at, std::string::npos) << stateOf;
    const std::size_t place = file.find("place ", at);
    const std::size_t end = file.find('\n', place);
    return file.replace(place, end - place,
                        "place " + std::to_string(left) + " " + std::to_string(top));
}

std::string StateNumberOf(const std::string &shortSerial) {
    return std::to_string(static_cast<int>(std::stoul(shortSerial, nullptr, 16)));
}

TEST_F(PreviewPlacesProcess, PlacesAreKeptPerMeterAcrossARestartAndBroughtOntoASmallerScreen) {
    WriteBytes(DataFolder() / "GKM72.kfg", "# PollingInterval 0.2\n"
                                           "# OutputDataFileLastName \"C:\\GKM72 data\\p.txt\"\n");
    SimulatorProcess simulator;
    ASSERT_TRUE(StartSimulator(simulator, {"--meters", "3", "--rate", "2", "--seed", "8"}));
    const std::vector<std::string> serials = SimulatedShortSerials(3, 8);

    // First run, on a large screen: cascaded, inside, clear of the buttons; the places kept.
    ASSERT_NO_FATAL_FAILURE(RunOnScreen(1920, 1080));
    const Places first = LastPlaces();
    ASSERT_EQ(first.buttons.size(), 4u);
    ASSERT_EQ(first.previewFrames.size(), 3u) << ReadBytes(Report() + ".places");
    std::set<std::pair<int, int>> distinct;
    for (const auto &[serial, frame] : first.previewFrames) {
        EXPECT_TRUE(Contains(first.workArea, frame)) << serial;
        for (const ScreenRect &button : first.buttons) {
            EXPECT_FALSE(Overlap(frame, button)) << serial;
        }
        distinct.emplace(frame.left, frame.top);
    }
    EXPECT_EQ(distinct.size(), 3u);
    const std::string kept = ReadBytes(PlacesFile());
    for (const std::string &serial : serials) {
        EXPECT_NE(kept.find("state " + StateNumberOf(serial) + "\n"), std::string::npos) << serial;
    }

    // The user's places: one moved, one far off any screen there is now; the third as it was.
    std::string moved = WithPlace(kept, StateNumberOf(serials[0]), 333, 211);
    moved = WithPlace(moved, StateNumberOf(serials[1]), 5000, 4000);
    WriteBytes(PlacesFile(), moved);

    ASSERT_NO_FATAL_FAILURE(RunOnScreen(1600, 1024));
    const Places second = LastPlaces();
    ASSERT_EQ(second.previewFrames.size(), 3u);
    EXPECT_EQ(second.previewInsides.at(serials[0]), std::make_pair(333, 211));
    const ScreenRect broughtBack = second.previewFrames.at(serials[1]);
    EXPECT_TRUE(Contains(second.workArea, broughtBack));
    EXPECT_EQ(broughtBack.left + broughtBack.width, 1600) << "as near as it can be";
    EXPECT_EQ(broughtBack.top + broughtBack.height, 1024);
    EXPECT_EQ(second.previewInsides.at(serials[2]), first.previewInsides.at(serials[2]));
    // The configuration file keeps only its own lines.
    EXPECT_EQ(ReadBytes(ConfigFile()).find("place"), std::string::npos);
}

}  // namespace
