// The reader popups of the tool library's panel file "KVNarz_G.Uir", and how a reader shows
// one while it works. Internal to the tool library.
#pragma once

namespace narzed {

// Resource and control numbers of "KVNarz_G.Uir".
constexpr int EkrOdczyt = 1;           // reading progress
constexpr int EkrOdczyt_Przerwij = 2;  //   command button: cancel
constexpr int EkrOdczyt_Postep = 3;    //   real indicator: per cent of the declared rows
constexpr int EkrOdczyt_Ile = 4;       //   integer indicator: rows read so far
constexpr int EkrKoment = 2;           // comment
constexpr int EkrKoment_Przerwij = 2;  //   command button: cancel
constexpr int EkrKoment_Koniec = 3;    //   indicator: "ENDKOMEN" reached
constexpr int EkrKoment_Poczatek = 4;  //   indicator: "STARTKOMEN" reached
constexpr int EkrKoment_Tekst = 5;     //   text box: the comment

// A reader's modal popup for the length of one read. The panel file is taken from beside the
// program or its installed data folder, else from the current folder, else from the developer
// folder "P:\KVNarzed\LWCVI\".
// Loading may fail (no panel file, no user interface): the reader then works without a window
// and cannot be cancelled.
class ReaderPopup {
public:
    ReaderPopup(int resourceNumber, int cancelControl);
    ~ReaderPopup();
    ReaderPopup(const ReaderPopup &) = delete;
    ReaderPopup &operator=(const ReaderPopup &) = delete;

    // Panel handle, or a value <= 0 when the panel could not be loaded.
    int Panel() const { return panel_; }
    bool Loaded() const { return panel_ > 0; }
    // Makes it modal and shows the wait cursor; called once its controls are set.
    void Install();
    // Looks at the user events without waiting, as a reader does after every line; true once
    // the cancel button was committed.
    bool PollCancel();
    bool Cancelled() const { return cancelled_; }

private:
    int panel_ = 0;
    int cancelControl_;
    bool installed_ = false;
    bool waitCursor_ = false;
    bool cancelled_ = false;
};

// The reader's message for a file that was accepted but cannot be opened.
void ShowCannotReadMessage();

}  // namespace narzed
