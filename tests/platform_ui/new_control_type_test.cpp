// A kind of control the platform does not have, added as ARCHITECTURE.md's recipe for a control
// type says and nothing more: a type that takes its widget, makes it from the resource's class
// name, connects its commit, holds its value and keeps it in a panel state, added to the table
// of types. Leaving out any step of the recipe fails here: the panel does not load, the control
// is missing or of another kind, its commit never reaches the callback, or its state is lost.

#include "platform/ui/control_type.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace uitest {
namespace {

namespace fs = std::filesystem;
using platform::ui::ControlEvents;
using platform::ui::ControlType;
using platform::ui::SavedValue;

constexpr int kTally = 1;

// A button that counts its presses: the widget class of the new kind.
class TallyButton : public QPushButton {
public:
    explicit TallyButton(QWidget *parent) : QPushButton(parent) {
        QObject::connect(this, &QPushButton::clicked, this, [this] { SetCount(count_ + 1); });
    }
    int Count() const { return count_; }
    void SetCount(int count) {
        count_ = count;
        setText(QString::number(count));
    }

private:
    int count_ = 0;
};

// Its type. TallyButton is a QPushButton, which the command button's type takes too: added
// after the platform's types, this one is asked first.
class TallyType : public ControlType {
public:
    TallyType() : ControlType("tally") {}
    bool Takes(QWidget &widget) const override {
        return dynamic_cast<TallyButton *>(&widget) != nullptr;
    }
    std::unique_ptr<QWidget> Make(const QString &className, QWidget *parent) const override {
        if (className != QLatin1String("TallyButton")) {
            return nullptr;
        }
        return std::make_unique<TallyButton>(parent);
    }
    void Connect(QWidget &widget, const ControlEvents &events) const override {
        QObject::connect(&Of(widget), &QPushButton::clicked, events.Receiver(),
                         [events] { events.Commit(); });
    }
    int WriteNumber(QWidget &widget, double value) const override {
        Of(widget).SetCount(platform::ui::RoundToInt(value));
        return UI_OK;
    }
    int ReadNumber(const QWidget &widget, double *value) const override {
        *value = Of(widget).Count();
        return UI_OK;
    }
    std::optional<SavedValue> SaveState(const QWidget &widget) const override {
        return static_cast<double>(Of(widget).Count());
    }
    void RestoreState(QWidget &widget, const SavedValue &saved) const override {
        if (const auto *count = std::get_if<double>(&saved)) {
            Of(widget).SetCount(platform::ui::RoundToInt(*count));
        }
    }

private:
    static TallyButton &Of(QWidget &widget) { return static_cast<TallyButton &>(widget); }
    static const TallyButton &Of(const QWidget &widget) {
        return static_cast<const TallyButton &>(widget);
    }
};

constexpr char kPanels[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<panels>
 <panel resource="1" name="Tallies">
  <ui version="4.0">
   <class>Tallies</class>
   <widget class="QWidget" name="Tallies">
    <layout class="QVBoxLayout" name="layout">
     <item>
      <widget class="TallyButton" name="tally">
       <property name="ctrlNumber" stdset="0">
        <number>1</number>
       </property>
       <property name="callback" stdset="0">
        <string>TestCommit</string>
       </property>
      </widget>
     </item>
    </layout>
   </widget>
   <customwidgets>
    <customwidget>
     <class>TallyButton</class>
     <extends>QPushButton</extends>
     <header>tally_button.h</header>
    </customwidget>
   </customwidgets>
  </ui>
 </panel>
</panels>
)";

class NewControlType : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        static const TallyType type;
        static const bool added = [] {
            platform::ui::AddControlType(type);
            return true;
        }();
        ASSERT_TRUE(added);
        dir_ = fs::temp_directory_path() / ("gkm72_new_kind_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "tallies.uir") << kPanels;
    }
    void TearDown() override {
        for (const int panel : panels_) {
            DiscardPanel(panel);
        }
        fs::remove_all(dir_);
        UiTest::TearDown();
    }
    int LoadTallies() {
        const int panel = LoadPanel(0, (dir_ / "tallies.uir").c_str(), 1);
        if (panel > 0) {
            panels_.push_back(panel);
        }
        return panel;
    }
    // The panel's tally button, pressed as the user presses it.
    static void Press(int panel) {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *button = dynamic_cast<TallyButton *>(widget);
            if (button != nullptr && button->window()->property("gkmPanelHandle") == panel) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no tally button on panel " << panel;
    }
    std::string StateFile() const { return (dir_ / "tallies.state").string(); }

    fs::path dir_;
    std::vector<int> panels_;
};

TEST_F(NewControlType, LoadsCommitsToItsCallbackAndKeepsItsState) {
    const int panel = LoadTallies();
    ASSERT_GT(panel, 0) << "the panel does not load";
    ASSERT_EQ(SetCtrlVal(panel, kTally, 3), 0) << "the control is missing or of another kind";

    // A press reaches the callback once, which reads the count the press made.
    std::vector<int> seen;
    Record().onCommit = [&seen](const Call &call) {
        int count = -1;
        GetCtrlVal(call.panel, call.control, &count);
        seen.push_back(count);
    };
    Press(panel);
    EXPECT_EQ(Record().calls, (std::vector<Call>{{panel, kTally, EVENT_COMMIT}}));
    EXPECT_EQ(seen, std::vector<int>{4});

    // The count comes back on a fresh panel, and coming back is no press.
    ASSERT_EQ(SavePanelState(panel, StateFile().c_str(), 1), 0);
    const int fresh = LoadTallies();
    ASSERT_GT(fresh, 0);
    ASSERT_EQ(RecallPanelState(fresh, StateFile().c_str(), 1), 0);
    int count = -1;
    ASSERT_EQ(GetCtrlVal(fresh, kTally, &count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(Record().calls.size(), 1u);
}

}  // namespace
}  // namespace uitest
