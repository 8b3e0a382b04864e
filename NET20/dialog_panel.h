// The library's dialogs and their panel file: where "KVNet20G.Uir" is looked for, a panel shown
// as a modal popup for the length of one call, and the dialogs' wait for the user.
#pragma once

namespace kvnet20::dialogs {

// The library's development folder at the root of the current drive, where the panel file lies
// on the maker's machines.
inline constexpr char kDevelopmentPanelFile[] = "\\KVNet20\\SoftWare\\LWCVI\\KVNet20G.Uir";

// Loads panel `resourceNumber` of the library's panel file: from `configuredPath` first when
// one is given, then the program's copy (beside it or in its installed data folder), then by
// its bare name in the current folder, then from `developmentPath`. A panel handle > 0, or the
// last load's negative error.
int LoadLibraryPanel(int resourceNumber, const char *configuredPath, const char *developmentPath);

// A loaded panel that a dialog shows as a modal popup; removed and discarded when it goes.
class LibraryPopup {
public:
    explicit LibraryPopup(int panelOrError) : handle_(panelOrError) {}
    ~LibraryPopup();
    LibraryPopup(const LibraryPopup &) = delete;
    LibraryPopup &operator=(const LibraryPopup &) = delete;

    bool Loaded() const { return handle_ > 0; }
    int Handle() const { return handle_; }
    void Show();
    void Remove();

private:
    int handle_;
    bool shown_ = false;
};

// Waits for the user's next commit on `panel` (commits elsewhere are passed over) and returns
// its control, or 0 when the user interface is gone.
int NextCommitOn(int panel);

}  // namespace kvnet20::dialogs
