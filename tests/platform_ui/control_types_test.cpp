// Every control type against the operations whose answer depends on the type: its value as a
// number, as a text and as typed by a user, its limits, a timer's attributes, its label, whether
// it can be shown, and its items. One row per type; each column is the result the panel function
// gives, so a type that answers for another, or refuses what it has, shows up by name.

#include "ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <string>

namespace uitest {
namespace {

// Panel 4 of test_panels.uir: the kinds panel 1 leaves out.
enum ButtonsPanelControl {
    BP_MESSAGE = 1,
    BP_RADIO = 2,
    BP_CHECKABLE = 3,
    BP_TOOL = 4,
    BP_TABLE = 5
};

// Where a control lies: on panel 1, on the first page of its tab control, or on panel 4.
enum Place {
    kTestPanel,
    kChartPage,
    kButtonsPanel
};

constexpr int kWrong = UI_WRONG_CONTROL_KIND;
constexpr int kNoLabel = UI_BAD_ATTRIBUTE;
constexpr int kRange = UI_INDEX_OUT_OF_RANGE;
constexpr int kBadValue = UI_BAD_VALUE;

struct TypeCase {
    const char *type;
    Place place;
    int control;
    int readNumber;         // GetCtrlVal, double
    int writeNumber;        // SetCtrlVal, double: the value just read, else 1
    int readText;           // GetCtrlVal, text
    int writeText;          // SetCtrlVal, text
    int typed;              // SimulateValue "1"
    int limit;              // GetCtrlAttribute ATTR_MAX_VALUE, double
    int interval;           // GetCtrlAttribute ATTR_INTERVAL, double
    int ticking;            // GetCtrlAttribute ATTR_ENABLED, int
    int label;              // SetCtrlAttribute ATTR_LABEL_TEXT
    int items;              // GetNumListItems
    int visibleWhenHidden;  // ATTR_VISIBLE read back after setting it to 0 (a timer never hides)
};

// clang-format off
const TypeCase kTypes[] = {
    // type                   place          control        readNum   writeNum   readText   writeText   typed   limit   interval   ticking   label     items   hidden
    {"integer numeric",       kTestPanel,    TP_ADDRESS,    0,        0,         kWrong,    kWrong,     0,      0,      kWrong,    kWrong,   0,        kWrong, 0},
    {"real numeric",          kTestPanel,    TP_AVERAGE,    0,        0,         kWrong,    kWrong,     0,      0,      kWrong,    kWrong,   0,        kWrong, 0},
    {"text",                  kTestPanel,    TP_NAME,       kWrong,   kWrong,    0,         0,          0,      kWrong, kWrong,    kWrong,   0,        kWrong, 0},
    {"text indicator",        kTestPanel,    TP_GAS,        kWrong,   kWrong,    0,         0,          kWrong, kWrong, kWrong,    kWrong,   0,        kWrong, 0},
    {"switch",                kTestPanel,    TP_TIMESOURCE, 0,        0,         kWrong,    kWrong,     kWrong, kWrong, kWrong,    kWrong,   0,        kWrong, 0},
    {"ring",                  kTestPanel,    TP_DIALMODE,   0,        0,         kWrong,    kWrong,     kWrong, kWrong, kWrong,    kWrong,   0,        0,      0},
    {"check box",             kTestPanel,    TP_RECORDALL,  0,        0,         kWrong,    kWrong,     kWrong, kWrong, kWrong,    kWrong,   0,        kWrong, 0},
    {"LED",                   kTestPanel,    TP_LED,        0,        0,         kWrong,    kWrong,     kWrong, kWrong, kWrong,    kWrong,   0,        kWrong, 0},
    {"empty list box",        kTestPanel,    TP_DEVICES,    kRange,   kBadValue, kWrong,    kWrong,     kWrong, kWrong, kWrong,    kWrong,   kNoLabel, 0,      0},
    {"gauge",                 kTestPanel,    TP_GAUGE,      0,        0,         kWrong,    kWrong,     kWrong, 0,      kWrong,    kWrong,   kNoLabel, kWrong, 0},
    {"tab control",           kTestPanel,    TP_CHARTS,     0,        0,         kWrong,    kWrong,     kWrong, kWrong, kWrong,    kWrong,   kNoLabel, kWrong, 0},
    {"strip chart",           kChartPage,    PAGE_CHART,    kWrong,   kWrong,    kWrong,    kWrong,     kWrong, kWrong, kWrong,    kWrong,   0,        kWrong, 0},
    {"text box indicator",    kTestPanel,    TP_NOTES,      kWrong,   kWrong,    0,         0,          kWrong, kWrong, kWrong,    kWrong,   kNoLabel, kWrong, 0},
    {"command button",        kTestPanel,    TP_START,      kWrong,   kWrong,    kWrong,    kWrong,     kWrong, kWrong, kWrong,    kWrong,   0,        kWrong, 0},
    {"timer",                 kTestPanel,    TP_TIMER,      kWrong,   kWrong,    kWrong,    kWrong,     kWrong, kWrong, 0,         0,        kNoLabel, kWrong, 1},
    {"message",               kButtonsPanel, BP_MESSAGE,    kWrong,   kWrong,    0,         0,          kWrong, kWrong, kWrong,    kWrong,   kNoLabel, kWrong, 0},
    {"radio button",          kButtonsPanel, BP_RADIO,      0,        0,         kWrong,    kWrong,     kWrong, kWrong, kWrong,    kWrong,   0,        kWrong, 0},
    {"checkable push button", kButtonsPanel, BP_CHECKABLE,  0,        0,         kWrong,    kWrong,     kWrong, kWrong, kWrong,    kWrong,   0,        kWrong, 0},
    {"tool button",           kButtonsPanel, BP_TOOL,       kWrong,   kWrong,    kWrong,    kWrong,     kWrong, kWrong, kWrong,    kWrong,   0,        kWrong, 0},
    {"table",                 kButtonsPanel, BP_TABLE,      kWrong,   kWrong,    kWrong,    kWrong,     kWrong, kWrong, kWrong,    kWrong,   kNoLabel, kWrong, 0},
};
// clang-format on

class ControlTypeTest : public UiTest {};

TEST_F(ControlTypeTest, EachTypeAnswersWhatItHasAndRefusesTheRest) {
    const int testPanel = Load(1);
    const int buttonsPanel = Load(4);
    ASSERT_GT(testPanel, 0);
    ASSERT_GT(buttonsPanel, 0);
    int chartPage = 0;
    ASSERT_EQ(GetPanelHandleFromTabPage(testPanel, TP_CHARTS, 0, &chartPage), 0);

    for (const TypeCase &type : kTypes) {
        SCOPED_TRACE(type.type);
        const int panel = type.place == kTestPanel   ? testPanel
                          : type.place == kChartPage ? chartPage
                                                     : buttonsPanel;
        const int control = type.control;

        double number = 1.0;
        EXPECT_EQ(GetCtrlVal(panel, control, &number), type.readNumber);
        EXPECT_EQ(SetCtrlVal(panel, control, type.readNumber == 0 ? number : 1.0),
                  type.writeNumber);
        char text[64] = {};
        EXPECT_EQ(GetCtrlVal(panel, control, text, sizeof text), type.readText);
        EXPECT_EQ(SetCtrlVal(panel, control, text), type.writeText);
        EXPECT_EQ(SimulateValue(panel, control, "1"), type.typed);
        double real = 0.0;
        EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_MAX_VALUE, &real), type.limit);
        EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_INTERVAL, &real), type.interval);
        int flag = 0;
        EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_ENABLED, &flag), type.ticking);
        EXPECT_EQ(SetCtrlAttribute(panel, control, ATTR_LABEL_TEXT, "Label"), type.label);
        int count = 0;
        EXPECT_EQ(GetNumListItems(panel, control, &count), type.items);
        EXPECT_EQ(SetCtrlAttribute(panel, control, ATTR_VISIBLE, 0), 0);
        EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_VISIBLE, &flag), 0);
        EXPECT_EQ(flag, type.visibleWhenHidden);
        EXPECT_EQ(SetCtrlAttribute(panel, control, ATTR_VISIBLE, 1), 0);
    }
}

// The limits of the types that have them, through both forms of the attribute functions: the
// integer form of a real limit is rounded, a limit set as an integer arrives as a real.
TEST_F(ControlTypeTest, LimitsOfNumericsAndGaugesInBothForms) {
    const int panel = Load(1);
    for (const int control : {TP_ADDRESS, TP_AVERAGE, TP_GAUGE}) {
        SCOPED_TRACE(control);
        EXPECT_EQ(SetCtrlAttribute(panel, control, ATTR_MIN_VALUE, 3), 0);
        double low = 0.0;
        EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_MIN_VALUE, &low), 0);
        EXPECT_DOUBLE_EQ(low, 3.0);
        EXPECT_EQ(SetCtrlAttribute(panel, control, ATTR_MAX_VALUE, 41.6), 0);
        int high = 0;
        EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_MAX_VALUE, &high), 0);
        EXPECT_EQ(high, 42);
        // A value below the lower limit is kept within it.
        EXPECT_EQ(SetCtrlVal(panel, control, 1.0), 0);
        double value = 0.0;
        EXPECT_EQ(GetCtrlVal(panel, control, &value), 0);
        EXPECT_DOUBLE_EQ(value, 3.0);
    }
    // The integer control keeps integer limits: 41.6 became 42.
    double high = 0.0;
    EXPECT_EQ(GetCtrlAttribute(panel, TP_ADDRESS, ATTR_MAX_VALUE, &high), 0);
    EXPECT_DOUBLE_EQ(high, 42.0);
}

// Setting a label reaches the text that names the control: its own where it has one, else the
// label the panel gives it as a buddy.
TEST_F(ControlTypeTest, LabelGoesToTheControlsOwnTextOrItsBuddy) {
    const int panel = Load(1);
    const int buttons = Load(4);
    EXPECT_EQ(SetCtrlAttribute(panel, TP_START, ATTR_LABEL_TEXT, "Zatrzymaj"), 0);
    EXPECT_EQ(SetCtrlAttribute(buttons, BP_RADIO, ATTR_LABEL_TEXT, "Przekaźnik"), 0);
    EXPECT_EQ(SetCtrlAttribute(panel, TP_ADDRESS, ATTR_LABEL_TEXT, "Adres"), 0);
    // What the user sees of the labels: the texts of the widgets on those two panels.
    const auto textOf = [&](const char *name) {
        for (QWidget *widget : QApplication::allWidgets()) {
            const int owner = widget->window()->property("gkmPanelHandle").toInt();
            if ((owner == panel || owner == buttons) &&
                widget->objectName() == QLatin1String(name)) {
                if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
                    return button->text().toStdString();
                }
                if (auto *label = qobject_cast<QLabel *>(widget)) {
                    return label->text().toStdString();
                }
            }
        }
        return std::string("(none)");
    };
    EXPECT_EQ(textOf("start"), "Zatrzymaj");
    EXPECT_EQ(textOf("radio"), "Przekaźnik");
    EXPECT_EQ(textOf("addressLabel"), "Adres");
}

}  // namespace
}  // namespace uitest
