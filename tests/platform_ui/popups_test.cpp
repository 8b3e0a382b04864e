// Popups answered by script, and the log of every popup shown.

#include "ui_test_support.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace uitest {
namespace {

class PopupTest : public UiTest {};

TEST_F(PopupTest, ScriptedAnswersAndTheirNeutralDefaults) {
    EXPECT_EQ(MessagePopup("Error ocures", "Error in initialization of KVNet20 connection."), 0);

    PushPopupAnswer(2);
    EXPECT_EQ(GenericMessagePopup("Question", "Which link?", "Serial", "TCP", "", 1), 2);
    // No answer left: the default button.
    EXPECT_EQ(GenericMessagePopup("Question", "Which link?", "Serial", "TCP", nullptr, 2), 2);
    EXPECT_EQ(GenericMessagePopup("Question", "No default", "A", "B", nullptr, 3), 0);

    char number[8] = {};
    PushPopupAnswer(0, "0123456789");
    EXPECT_EQ(PromptPopup("Podaj nowy numer telefonu.", "Wpisz", number, 5), 0);
    EXPECT_STREQ(number, "01234") << "cut to the maximum length";
    PushPopupAnswer(-1);
    std::strcpy(number, "keep");
    EXPECT_EQ(PromptPopup("Podaj nowy numer telefonu.", "Wpisz", number, 5), -1);
    EXPECT_STREQ(number, "keep") << "a cancel leaves the buffer";
    EXPECT_EQ(PromptPopup("t", "m", number, 5), -1) << "no answer: cancel";

    char path[kMaxPathLen] = {};
    PushPopupAnswer(2, "/data/run1.txt");
    EXPECT_EQ(
        FileSelectPopup("C:\\Data\\run0.txt", "*.txt", "Select file for writing data", 1, path), 2);
    EXPECT_STREQ(path, "/data/run1.txt");
    EXPECT_EQ(FileSelectPopup("", "*.txt", "Select file for writing data", 1, path), 0);

    const std::vector<PopupRecord> expected = {
        {"Error ocures", "Error in initialization of KVNet20 connection.", ""},
        {"Question", "Which link?", "Serial|TCP"},
        {"Question", "Which link?", "Serial|TCP"},
        {"Question", "No default", "A|B"},
        {"Podaj nowy numer telefonu.", "Wpisz", ""},
        {"Podaj nowy numer telefonu.", "Wpisz", ""},
        {"t", "m", ""},
        {"Select file for writing data", "C:\\Data\\run0.txt", "*.txt"},
        {"Select file for writing data", "", "*.txt"},
    };
    const std::vector<PopupRecord> &log = PopupLog();
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].title, expected[i].title) << i;
        EXPECT_EQ(log[i].text, expected[i].text) << i;
        EXPECT_EQ(log[i].detail, expected[i].detail) << i;
    }
    ClearPopupLog();
    EXPECT_TRUE(PopupLog().empty());
}

TEST_F(PopupTest, PopupsShownFromADialogLoopAreLoggedInOrder) {
    // A dialog that refuses OK without a choice, as the port choice does.
    const int dialog = LoadPanel(0, PanelFile().c_str(), 2);
    ASSERT_GT(dialog, 0);
    InstallPopup(dialog);
    PushUserAction([] { SimulateCommit(ActivePopupPanel(), DLG_OK); });
    PushUserAction([] { SimulateCommit(ActivePopupPanel(), DLG_CANCEL); });
    for (bool done = false; !done;) {
        int panel = 0, control = 0;
        GetUserEvent(1, &panel, &control);
        if (control == DLG_OK) {
            MessagePopup("wiadomość", "musisz coś wybrać");
        }
        done = control == DLG_CANCEL;
    }
    RemovePopup(dialog);
    DiscardPanel(dialog);
    ASSERT_EQ(PopupLog().size(), 1u);
    EXPECT_EQ(PopupLog()[0].title, "wiadomość");
    EXPECT_EQ(PopupLog()[0].text, "musisz coś wybrać");
}

// Acts on the modal dialog once it is up (polling the loop, never spinning).
void WhenModalShows(std::function<void(QWidget *)> act) {
    QTimer::singleShot(20, [act] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            act(modal);
        } else {
            WhenModalShows(act);
        }
    });
}

TEST_F(PopupTest, AConfirmationIsYesOnlyWhenAnsweredYes) {
    struct Case {
        const char *name;
        std::optional<int> scripted;  // none: no answer left
        int expected;
    };
    for (const Case &c : {Case{"yes", 1, 1}, Case{"no", 0, 0}, Case{"closed", 2, 0},
                          Case{"no answer left", std::nullopt, 0}}) {
        ClearPopupLog();
        if (c.scripted) {
            PushPopupAnswer(*c.scripted);
        }
        EXPECT_EQ(ConfirmPopup("Switch off?", "Meter 7"), c.expected) << c.name;
        ASSERT_EQ(PopupLog().size(), 1u);
        EXPECT_EQ(PopupLog()[0].detail, "Yes|No");
    }
}

// The ticks of the panel's 20 ms timer while `show` shows a popup from a commit's callback, as
// the program shows them while it polls; after 300 ms Enter answers the popup.
int TicksWhileShown(int panel, const std::function<void()> &show) {
    SetCtrlAttribute(panel, TP_TIMER, ATTR_INTERVAL, 0.02);
    Record().calls.clear();
    int ticks = 0;
    Record().onCommit = [&](const Call &call) {
        if (call.control != TP_START) return;
        SetCtrlAttribute(panel, TP_TIMER, ATTR_ENABLED, 1);
        QTimer::singleShot(300, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            for (const Call &seen : Record().calls) {
                ticks += seen.event == EVENT_TIMER_TICK ? 1 : 0;
            }
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(modal, &enter);
        });
        show();
        SetCtrlAttribute(panel, TP_TIMER, ATTR_ENABLED, 0);
    };
    SimulateCommit(panel, TP_START);
    return ticks;
}

// A question asked from a callback, as the power switch asks it, while the panel's timer runs:
// the timer keeps ticking until the user answers, unlike under most other popups.
TEST_F(PopupTest, TimersTickWhileAQuestionWaitsAndEnterAnswersNo) {
    ScriptPopups(false);
    const int panel = Load(1);
    int answer = -1;
    // Enter takes the default button, which must be the harmless one.
    EXPECT_GE(TicksWhileShown(panel, [&] { answer = ConfirmPopup("Switch off?", "Meter 7"); }), 3)
        << "20 ms ticks for 300 ms";
    EXPECT_EQ(answer, 0);

    // The answer "Yes" through its button.
    WhenModalShows([](QWidget *modal) {
        qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(ConfirmPopup("Switch off?", "Meter 7"), 1);
}

// A message shown from a callback while the panel's timer runs: MessagePopup holds the timers
// as the other popups do, NoticePopup lets them tick, so a station told something goes on polling.
TEST_F(PopupTest, ANoticeLetsTimersTickWhereAMessageHoldsThem) {
    ScriptPopups(false);
    const int panel = Load(1);
    const int messageTicks =
        TicksWhileShown(panel, [] { EXPECT_EQ(MessagePopup("Data files not open", "7"), 0); });
    EXPECT_EQ(messageTicks, 0) << "MessagePopup";
    const int noticeTicks =
        TicksWhileShown(panel, [] { EXPECT_EQ(NoticePopup("Data files not open", "7"), 0); });
    EXPECT_GE(noticeTicks, 3) << "NoticePopup: 20 ms ticks for 300 ms";
}

// Closing the main window (as SIGTERM does) while nobody answers: the question is refused and
// the close control's commit follows once the asking callback has returned.
TEST_F(PopupTest, ClosingAWindowRefusesAnOpenQuestion) {
    ScriptPopups(false);
    const int panel = Load(1);
    DisplayPanel(panel);
    int answer = -1;
    Record().onCommit = [&](const Call &call) {
        if (call.control != TP_START) return;
        QTimer::singleShot(100, [panel] { SimulateClosePanel(panel); });
        answer = ConfirmPopup("Switch off?", "Meter 7");
    };
    SimulateCommit(panel, TP_START);
    EXPECT_EQ(answer, 0);
    ProcessEventsFor(0.05);
    EXPECT_EQ(Record().calls, (std::vector<Call>{{panel, TP_START, EVENT_COMMIT},
                                                 {panel, TP_CLOSE, EVENT_COMMIT}}));
}

TEST_F(PopupTest, RealPopupsAnswerThroughTheirDialogs) {
    ScriptPopups(false);
    WhenModalShows([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle().toStdString(), "Question");
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QLatin1String("TCP")) button->click();
        }
    });
    EXPECT_EQ(GenericMessagePopup("Question", "Which link?", "Serial", "TCP", "", 1), 2);

    WhenModalShows([](QWidget *modal) { qobject_cast<QMessageBox *>(modal)->accept(); });
    EXPECT_EQ(MessagePopup("Połączenie nawiązane.", "9600bps."), 0);

    WhenModalShows([](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setTextValue(QStringLiteral("0221234567"));
        dialog->accept();
    });
    char number[16] = {};
    EXPECT_EQ(PromptPopup("Podaj nowy numer telefonu.", "Wpisz", number, 6), 0);
    EXPECT_STREQ(number, "022123");

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "gkm72_fsel";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "run1.txt") << "x";
    WhenModalShows([](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QStringLiteral("run2.txt"));
        QMetaObject::invokeMethod(dialog, "accept");  // the dialog's own slot: its Save button
    });
    char path[kMaxPathLen] = {};
    EXPECT_EQ(FileSelectPopup((dir / "run1.txt").c_str(), "*.txt", "Select file for writing data",
                              1, path),
              2)
        << "a new file in save mode";
    EXPECT_EQ(std::filesystem::path(path), dir / "run2.txt");
    std::filesystem::remove_all(dir);
    EXPECT_EQ(PopupLog().size(), 4u) << "real popups are logged too";
}

}  // namespace
}  // namespace uitest
