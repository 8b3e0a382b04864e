// The input/output editor: reads a block of up to ten of an instrument's input/output bytes
// into one side of the panel and writes the other side's block, through the service frames.
// Every value and first number shows twice (a control and its twin, kept equal), the values
// beyond each side's count are dimmed, and the panel's values carry over to the next use.
#include <algorithm>
#include <array>

#include "NET20/KVNet20.h"
#include "NET20/dialog_panel.h"
#include "platform/platform.h"

namespace {

constexpr char kPanelStateFile[] = "KVNet_01.Gkp";
constexpr int kPanelState = 1;
constexpr int kMostValues = 10;

struct Twins {
    int control;
    int twin;
};

// One side of the editor: its count, its first number and its values 1 to 10.
struct Side {
    int count;
    Twins first;
    std::array<Twins, kMostValues> values;
};

constexpr Side kWriteSide = {
    EkrEdyt_ZapIle,
    {EkrEdyt_ZapPierwszy, EkrEdyt_ZapPierwszyBis},
    {{{EkrEdyt_ZapWart1, EkrEdyt_ZapWart1Bis},
      {EkrEdyt_ZapWart2, EkrEdyt_ZapWart2Bis},
      {EkrEdyt_ZapWart3, EkrEdyt_ZapWart3Bis},
      {EkrEdyt_ZapWart4, EkrEdyt_ZapWart4Bis},
      {EkrEdyt_ZapWart5, EkrEdyt_ZapWart5Bis},
      {EkrEdyt_ZapWart6, EkrEdyt_ZapWart6Bis},
      {EkrEdyt_ZapWart7, EkrEdyt_ZapWart7Bis},
      {EkrEdyt_ZapWart8, EkrEdyt_ZapWart8Bis},
      {EkrEdyt_ZapWart9, EkrEdyt_ZapWart9Bis},
      {EkrEdyt_ZapWart10, EkrEdyt_ZapWart10Bis}}},
};

constexpr Side kReadSide = {
    EkrEdyt_PodIle,
    {EkrEdyt_PodPierwszy, EkrEdyt_PodPierwszyBis},
    {{{EkrEdyt_PodWart1, EkrEdyt_PodWart1Bis},
      {EkrEdyt_PodWart2, EkrEdyt_PodWart2Bis},
      {EkrEdyt_PodWart3, EkrEdyt_PodWart3Bis},
      {EkrEdyt_PodWart4, EkrEdyt_PodWart4Bis},
      {EkrEdyt_PodWart5, EkrEdyt_PodWart5Bis},
      {EkrEdyt_PodWart6, EkrEdyt_PodWart6Bis},
      {EkrEdyt_PodWart7, EkrEdyt_PodWart7Bis},
      {EkrEdyt_PodWart8, EkrEdyt_PodWart8Bis},
      {EkrEdyt_PodWart9, EkrEdyt_PodWart9Bis},
      {EkrEdyt_PodWart10, EkrEdyt_PodWart10Bis}}},
};

int IntValue(int panel, int control) {
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return value;
}

// The side's number of values. The control takes 1 to 10 only; the bound also holds for
// whatever a damaged panel-state file might have put there.
int CountOf(int panel, const Side &side) {
    return std::clamp(IntValue(panel, side.count), 1, kMostValues);
}

void ShowOnBoth(int panel, const Twins &twins, int value) {
    SetCtrlVal(panel, twins.control, value);
    SetCtrlVal(panel, twins.twin, value);
}

void DimBeyondCount(int panel, const Side &side) {
    const int count = CountOf(panel, side);
    for (int k = 2; k <= kMostValues; ++k) {
        const Twins &value = side.values[static_cast<std::size_t>(k - 1)];
        const int dimmed = count < k ? 1 : 0;
        SetCtrlAttribute(panel, value.control, ATTR_DIMMED, dimmed);
        SetCtrlAttribute(panel, value.twin, ATTR_DIMMED, dimmed);
    }
}

void WriteBlock(int panel, unsigned char address) {
    const int first = IntValue(panel, kWriteSide.first.control);
    const int count = CountOf(panel, kWriteSide);
    std::array<unsigned char, kMostValues> values{};
    for (int k = 0; k < count; ++k) {
        values[static_cast<std::size_t>(k)] = static_cast<unsigned char>(
            IntValue(panel, kWriteSide.values[static_cast<std::size_t>(k)].control));
    }
    SetCtrlVal(panel, EkrEdyt_Status, KVNet20_ZapWeWy(address, first, count, values.data()));
}

// The read side changes only when the read worked.
void ReadBlock(int panel, unsigned char address) {
    const int first = IntValue(panel, kReadSide.first.control);
    const int count = CountOf(panel, kReadSide);
    std::array<unsigned char, kMostValues> values{};
    const signed char result = KVNet20_PodWeWy(address, first, count, values.data());
    SetCtrlVal(panel, EkrEdyt_Status, static_cast<int>(result));
    if (result != KVNet20_CmdDone) return;
    for (int k = 0; k < count; ++k) {
        ShowOnBoth(panel, kReadSide.values[static_cast<std::size_t>(k)],
                   values[static_cast<std::size_t>(k)]);
    }
}

// Copies a changed value or first number into its twin; other controls change nothing.
void MatchTwin(int panel, int control) {
    for (const Side *side : {&kWriteSide, &kReadSide}) {
        for (const Twins &twins : side->values) {
            if (control == twins.control || control == twins.twin) {
                ShowOnBoth(panel, twins, IntValue(panel, control));
                return;
            }
        }
        if (control == side->first.control || control == side->first.twin) {
            ShowOnBoth(panel, side->first, IntValue(panel, control));
            return;
        }
    }
}

}  // namespace

int ObsEkrEdyt_UaktualnijAktywnoscPolOdczytowych(int panel) {
    DimBeyondCount(panel, kReadSide);
    DimBeyondCount(panel, kWriteSide);
    return 0;
}

signed char KVNet20_EdytorWeWy(unsigned char address) {
    const int port = KVNet20_StanLacza.NrZlaczaRS;
    if (port < 1 || port > 100) return 1;
    kvnet20::dialogs::LibraryPopup dialog(kvnet20::dialogs::LoadLibraryPanel(
        EkrEdyt, nullptr, kvnet20::dialogs::kDevelopmentPanelFile));
    if (!dialog.Loaded()) return -1;
    const int panel = dialog.Handle();
    // A missing or damaged state file leaves the panel's own values.
    RecallPanelState(panel, kPanelStateFile, kPanelState);
    ObsEkrEdyt_UaktualnijAktywnoscPolOdczytowych(panel);
    dialog.Show();
    for (;;) {
        const int control = kvnet20::dialogs::NextCommitOn(panel);
        if (control == 0 || control == EkrEdyt_Zamknij) break;
        if (control == EkrEdyt_Zapisz) {
            WriteBlock(panel, address);
        } else if (control == EkrEdyt_Odczytaj) {
            ReadBlock(panel, address);
        } else if (control == EkrEdyt_ZapIle || control == EkrEdyt_PodIle) {
            ObsEkrEdyt_UaktualnijAktywnoscPolOdczytowych(panel);
        } else {
            MatchTwin(panel, control);
        }
    }
    dialog.Remove();
    SavePanelState(panel, kPanelStateFile, kPanelState);
    return 0;
}
