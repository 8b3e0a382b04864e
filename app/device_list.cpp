// The device table: a meter takes an entry on its first record and keeps it for the rest of the
// run, with an item in the main panel's list and a preview panel loaded once, here, so that
// serving a record never loads anything.
#include "app/device_list.h"
#include "app/app_state.h"
#include "app/preview.h"
#include "app/preview_windows.h"
#include "narzed/KVNarzed.h"
#include "platform/platform.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kLabelPrefix = " SN.:";
constexpr const char *kNoComment = "-";
// Shown once under the list when a meter beyond the table reports.
constexpr const char *kListFullNote =
    "The list is full: meters beyond these 20 are neither shown nor recorded.";

// The preview, its place, its three pages and what they show before the first record.
void CreatePreview(int index, const char *label, const char *comment) {
    DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
    const int preview = LoadPanel(0, SciezkaGrafiki, kPreviewPanelResource);
    if (preview <= 0) {
        // Without its preview the meter is still listed and recorded.
        entry.PrevScrPanel = 0;
        return;
    }
    entry.PrevScrPanel = preview;
    Fun_PlacePreview(index);
    for (int page = 0; page < kPreviewPages; ++page) {
        int pagePanel = 0;
        GetPanelHandleFromTabPage(preview, PREVSCR_TAB, page, &pagePanel);
        entry.TabPagePanel[page] = pagePanel;
        SetAxisRange(pagePanel, PAGE_CHART, VAL_NO_CHANGE, 0.0, 0.0, VAL_MANUAL,
                     DisplayRange_LowerValue, DisplayRange_UpperValue);
    }
    SetPanelAttribute(preview, ATTR_TITLE, label);
    SetCtrlVal(preview, PREVSCR_LABEL, label);
    SetCtrlVal(preview, PREVSCR_COMMENT, comment);
}

void NoteDeviceListFull() {
    if (deviceListFullNoted == 0 && PanelEkrGl > 0) {
        SetCtrlAttribute(PanelEkrGl, EKRGL_DEVICELIST, ATTR_LABEL_TEXT, kListFullNote);
        deviceListFullNoted = 1;
    }
}

}  // namespace

void Fun_MakeShortSerialNumber(unsigned long long serialNumber, char *shortSerial) {
    std::array<char, 17> serialText{};
    std::snprintf(serialText.data(), serialText.size(), "%016llX", serialNumber);
    // Pairs 4, 3, 2, 1 of the serial text.
    for (int pair = 0; pair < 4; ++pair) {
        const int from = (3 - pair) * 2;
        shortSerial[pair * 2] = serialText[static_cast<std::size_t>(from)];
        shortSerial[pair * 2 + 1] = serialText[static_cast<std::size_t>(from) + 1];
    }
    shortSerial[kShortSerialSize - 1] = '\0';
}

void Fun_MakeDefaultLabel(const char *shortSerial, char *label) {
    std::snprintf(label, kLabelSize, "%s%s%.8s", kProgramName, kLabelPrefix, shortSerial);
}

int Fun_FindFirstFreePositionOnDeviceList(void) {
    for (int index = 0; index < kDeviceListSize; ++index) {
        if (DeviceList[static_cast<std::size_t>(index)].Used == 0) {
            return index;
        }
    }
    return -1;
}

int Fun_AddDeviceToList(unsigned long long serialNumber) {
    const int index = Fun_FindFirstFreePositionOnDeviceList();
    if (index < 0) {
        NoteDeviceListFull();
        return -1;
    }
    DeviceListItem &entry = DeviceList[static_cast<std::size_t>(index)];
    entry.Used = 1;
    entry.SerialNumber = serialNumber;
    entry.LastTimeDataCode = 0;
    entry.DataFile = -1;
    entry.PrevScrPanel = 0;
    for (int &page : entry.TabPagePanel) {
        page = 0;
    }
    Fun_MakeShortSerialNumber(serialNumber, entry.ShortSerialNumber);

    std::array<char, kLabelSize> label{};
    std::array<char, kKVNarzedShortCommentLength + 1> comment{};
    const int association = KVNarzed_FindIndexForSerialNumber(entry.ShortSerialNumber);
    if (association >= 0) {
        KVNarzed_GetFullCommentFromIndex(association, label.data());
        KVNarzed_GetShortCommentFromIndex(association, comment.data());
    } else {
        std::strcpy(comment.data(), kNoComment);
    }
    // A name line without its quoted comments names nobody: an item without text could not be
    // told from the others.
    if (label[0] == '\0') {
        Fun_MakeDefaultLabel(entry.ShortSerialNumber, label.data());
    }

    InsertListItem(PanelEkrGl, EKRGL_DEVICELIST, -1, label.data(), index);
    CreatePreview(index, label.data(), comment.data());
    Fun_ForgetPreviewState(index);
    return index;
}

std::string Fun_ListedLabel(int index) {
    int item = -1;
    GetIndexFromValue(PanelEkrGl, EKRGL_DEVICELIST, &item, index);
    std::array<char, kLabelSize * 2> label{};
    if (item >= 0) {
        GetLabelFromIndex(PanelEkrGl, EKRGL_DEVICELIST, item, label.data(),
                          static_cast<int>(label.size()));
    }
    return label.data();
}
