// Where a program of the family lies, where its panels and icon are, and which shared data folder
// holds its configuration and the associations file on the Windows version it runs on.
#include "narzed/KVNarzed.h"
#include "platform/platform.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <string_view>

char NazwaProgramu[kKVNarzedPathSize] = "";
char KatalogProgramu[kKVNarzedPathSize] = "";
char SciezkaProgramu[kKVNarzedPathSize] = "";
char SciezkaIkony[kKVNarzedPathSize] = "";
char SciezkaGrafiki[kKVNarzedPathSize] = "";
char NazwaZbioruKonfig[kKVNarzedPathSize] = "";
char KatalogDanych[kKVNarzedPathSize] = "";
char SciezkaZbioruKonfig[kKVNarzedPathSize] = "";
char SciezkaSerialAssociates[kKVNarzedPathSize] = "";

namespace {

constexpr const char *kErrorTitle = "Wystąpił błąd.";
constexpr const char *kNoProgramFolder = "Nie możliwe jest określenie bieżącego katalogu programu.";
constexpr const char *kNoPanelFile =
    "Nie możliwe jest odnalezienie zbioru z grafiką interfejsu użytkownika.";

// Joins the pieces into `out` (kKVNarzedPathSize bytes). A path cut short would name another
// file, so a result that does not fit leaves "" and gives false.
bool Join(char *out, std::initializer_list<std::string_view> pieces) {
    std::size_t length = 0;
    for (const std::string_view piece : pieces) {
        length += piece.size();
    }
    out[0] = '\0';
    if (length >= static_cast<std::size_t>(kKVNarzedPathSize)) {
        return false;
    }
    char *end = out;
    for (const std::string_view piece : pieces) {
        if (!piece.empty()) {
            std::memcpy(end, piece.data(), piece.size());
            end += piece.size();
        }
    }
    *end = '\0';
    return true;
}

// The shared data folder: the XP and Vista-to-8 folders of the family, nothing on the other
// 5.x and 6.x versions, the program's own folder on every other major version.
std::string_view DataFolderFor(int major, int minor) {
    if (major == 5) {
        return (minor == 0 || minor == 1) ? kKVNarzedDataFolderXP : "";
    }
    if (major == 6) {
        return (minor >= 0 && minor <= 2) ? kKVNarzedDataFolderVista : "";
    }
    return KatalogProgramu;
}

bool HasAssociationsFile(int major, int minor) {
    return major == 6 && minor >= 0 && minor <= 2;
}

int FailWith(const char *text, int code) {
    MessagePopup(kErrorTitle, text);
    return code;
}

}  // namespace

int KVNarzed_ZbierzInfoOSystemie(const char *name) {
    const std::string_view program = name != nullptr ? name : "";
    std::array<char, kMaxPathLen> folder{};
    if (GetProjectDir(folder.data()) != 0 || !Join(KatalogProgramu, {folder.data()}) ||
        !Join(SciezkaProgramu, {KatalogProgramu, "\\", NazwaProgramu}) ||
        !Join(SciezkaIkony, {KatalogProgramu, "\\", program, ".ico"})) {
        return FailWith(kNoProgramFolder, 10);
    }
    // An installed program keeps its icon in its data folder: name the file where it is.
    std::array<char, kKVNarzedPathSize> iconFile{};
    std::array<char, kMaxPathLen> installedIcon{};
    if (GetFileInfo(SciezkaIkony, nullptr) != 1 && Join(iconFile.data(), {program, ".ico"}) &&
        GetFullPathFromProject(iconFile.data(), installedIcon.data()) == 0) {
        Join(SciezkaIkony, {installedIcon.data()});
    }

    std::array<char, kKVNarzedPathSize> panelFile{};
    if (!Join(panelFile.data(), {program, "_G.", "uir"}) ||
        GetFullPathFromProject(panelFile.data(), SciezkaGrafiki) != 0) {
        SciezkaGrafiki[0] = '\0';
        return FailWith(kNoPanelFile, 11);
    }

    int major = 0;
    int minor = 0;
    GetWinOSVersion(&major, &minor);
    // An empty data folder puts the configuration in the root of the current drive.
    if (!Join(NazwaZbioruKonfig, {program, ".", "kfg"}) ||
        !Join(KatalogDanych, {DataFolderFor(major, minor)}) ||
        !Join(SciezkaZbioruKonfig, {KatalogDanych, "\\", NazwaZbioruKonfig})) {
        return FailWith(kNoProgramFolder, 10);
    }
    SciezkaSerialAssociates[0] = '\0';
    if (HasAssociationsFile(major, minor)) {
        Join(SciezkaSerialAssociates,
             {kKVNarzedDataFolderVista, "\\", kKVNarzedSerialAssociatesName});
    }
    return 0;
}

int KVNarzed_CheckIfDirectoryExist(const char *folder, int create) {
    if (folder == nullptr || folder[0] == '\0') {
        return 0;
    }
    std::array<char, kMaxPathLen> current{};
    if (GetDir(current.data()) != 0) {
        // Without a folder to come back to, the current folder must not be moved: only try to
        // create (which fails harmlessly when the folder is there).
        if (create != 0) {
            MakeDir(folder);
        }
        return 0;
    }
    if (SetDir(folder) != 0 && create != 0) {
        MakeDir(folder);
    }
    SetDir(current.data());
    return 0;
}
