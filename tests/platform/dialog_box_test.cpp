// Template dialogs driven through the test driver: the notifications a procedure sees for typed
// and program-set text and for focus moves, ending from a notification (also while opening),
// Escape and Enter, radio buttons, the sorted combo box, scroll-bar codes and failure results.
#include "platform/dialogs.h"
#include "platform/test_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform;
using platform::testing::DialogScript;
using platform::testing::TestDriver;

const DialogTemplate fieldsDialog{
    "FIELDS_DLG", "Fields", {200, 80}, {"Helv", 8},
    {
        {ControlKind::Static, -1, "Beam Voltage (kV) (1<=Eo<=100)", {8, 8, 120, 10}},
        {ControlKind::Edit, 117, "", {130, 6, 50, 12}, Style::TabStop},
        {ControlKind::Edit, 118, "", {130, 22, 50, 12}, Style::TabStop},
        {ControlKind::PushButton, 2, "Cancel", {20, 56, 60, 16}, Style::TabStop},
        {ControlKind::DefPushButton, 1, "OK", {110, 56, 60, 16}, Style::TabStop},
    }};

const DialogTemplate choicesDialog{
    "CHOICES_DLG", "Choices", {220, 120}, {"Helv", 8},
    {
        {ControlKind::GroupBox, -1, "English? Japanese?", {8, 4, 115, 30}, Style::TabStop},
        {ControlKind::RadioButton, 147, "English", {12, 16, 40, 12}, Style::Group | Style::TabStop},
        {ControlKind::RadioButton, 148, "Japanese", {60, 16, 50, 12}},
        {ControlKind::AutoRadioButton, 160, "Modify/Add", {12, 40, 60, 12}, Style::Group | Style::TabStop},
        {ControlKind::AutoRadioButton, 161, "Delete", {80, 40, 60, 12}},
        {ControlKind::ComboBox, 129, "", {12, 60, 120, 350}, Style::Sort | Style::TabStop | Style::Group},
        {ControlKind::HScrollBar, 125, "", {12, 80, 115, 12}, Style::TabStop},
        {ControlKind::Edit, 126, "", {140, 80, 20, 12}, Style::TabStop},
        {ControlKind::DefPushButton, 1, "OK", {140, 100, 50, 14}, Style::TabStop},
    }};

const DialogTemplate* const dialogTable[] = {&fieldsDialog, &choicesDialog};
const Module module{nullptr, 0, nullptr, 0, dialogTable, 2};

// What the procedure saw, as readable lines: "cmd 117 change '12'", "init", "close", ...
struct Seen {
    std::vector<std::string> lines;
    std::function<bool(DialogHandle, const Message&)> react;   // the test's own procedure body
};
Seen* seen = nullptr;

std::string codeName(unsigned code) {
    switch (code) {
    case enChange: return "change";
    case enSetFocus: return "setfocus";
    case enKillFocus: return "killfocus";
    case bnClicked: return "clicked";
    case cbnSelChange: return "selchange";
    case cbnEditChange: return "editchange";
    case cbnSetFocus: return "cbsetfocus";
    case cbnKillFocus: return "cbkillfocus";
    default: return std::to_string(code);
    }
}

bool recordingProc(DialogHandle dialog, const Message& message) {
    std::string line;
    switch (message.id) {
    case msgInitDialog: line = "init"; break;
    case msgClose: line = "close"; break;
    case msgHScroll:
        line = "hscroll " + std::to_string(loWord(message.wParam)) + " " + std::to_string(hiWord(message.wParam));
        break;
    case msgCommand: {
        const int id = static_cast<int>(loWord(message.wParam));
        const unsigned code = hiWord(message.wParam);
        line = "cmd " + std::to_string(id) + " " + codeName(code);
        if (code == enChange || code == cbnEditChange) {
            char text[32];
            getDlgItemText(dialog, id, text, sizeof text);
            line += std::string(" '") + text + "'";
        }
        break;
    }
    default: line = "msg " + std::to_string(message.id); break;
    }
    seen->lines.push_back(line);
    return seen->react ? seen->react(dialog, message) : true;
}

bool isCommand(const Message& m, int id, unsigned code) {
    return m.id == msgCommand && static_cast<int>(loWord(m.wParam)) == id && hiWord(m.wParam) == code;
}

class DialogBoxTest : public ::testing::Test {
protected:
    void SetUp() override { seen = &record; }
    void TearDown() override { seen = nullptr; }
    std::intptr_t run(const char* name) { return dialogBox(&module, name, nullptr, recordingProc, 77); }

    Seen record;
    TestDriver driver;
};

TEST_F(DialogBoxTest, TypedAndProgramSetTextAndFocusMovesNotifyInOrder) {
    record.react = [](DialogHandle dialog, const Message& m) {
        if (m.id == msgInitDialog) {
            EXPECT_EQ(m.lParam, 77);
            EXPECT_EQ(reinterpret_cast<WindowHandle>(m.wParam), getDlgItem(dialog, 117));
            setDlgItemText(dialog, 117, "12");
            setDlgItemText(dialog, 117, "12");   // the same text again is a change too
            return true;
        }
        if (isCommand(m, 1, bnClicked)) {
            EXPECT_EQ(dialogInitParam(dialog), 77) << "a later notification finds its data";
            EXPECT_EQ(dialogInitParam(getDlgItem(dialog, 117)), 0) << "a control is no dialog";
            endDialog(dialog, 7);
        }
        return true;
    };
    driver.onDialog("fields_dlg", [](DialogScript& d) {
        EXPECT_EQ(d.caption(), "Fields");
        EXPECT_EQ(d.focusedId(), 117);
        d.typeText(117, "3");   // added at the end, whatever the focus selected
        d.typeText(118, "ab");
        d.backspace(118);
        d.click(1);
    });

    EXPECT_EQ(run("FIELDS_DLG"), 7);
    const std::vector<std::string> expected{
        "init",
        "cmd 117 change '12'",
        "cmd 117 change '12'",
        "cmd 117 setfocus",       // the first tab stop gets the focus after init
        "cmd 117 change '123'",
        "cmd 117 killfocus",
        "cmd 118 setfocus",
        "cmd 118 change 'a'",
        "cmd 118 change 'ab'",
        "cmd 118 change 'a'",
        "cmd 118 killfocus",      // the press on the button takes the focus first
        "cmd 1 clicked",
    };
    EXPECT_EQ(record.lines, expected);
    ASSERT_EQ(driver.dialogs().size(), 1u);
    EXPECT_TRUE(driver.dialogs()[0].shown);
    EXPECT_TRUE(driver.dialogs()[0].scripted);
    EXPECT_FALSE(driver.dialogs()[0].closedByDriver);
}

TEST_F(DialogBoxTest, EndingFromAChangeStopsTheTypingThere) {
    record.react = [](DialogHandle dialog, const Message& m) {
        if (isCommand(m, 117, enChange)) {
            char text[16];
            getDlgItemText(dialog, 117, text, sizeof text);
            if (std::string(text) == "50") endDialog(dialog, 3);
        }
        return true;
    };
    driver.onDialog("FIELDS_DLG", [](DialogScript& d) {
        d.typeText(117, "500");
        EXPECT_FALSE(d.isOpen());
        d.click(1);   // the dialog has ended: nothing happens
    });
    EXPECT_EQ(run("FIELDS_DLG"), 3);
    EXPECT_EQ(record.lines.back(), "cmd 117 change '50'");
}

TEST_F(DialogBoxTest, EndingWhileOpeningShowsNothingAndKeepsTheScript) {
    // The program fills a field in msgInitDialog; the check of that text ends the dialog.
    record.react = [](DialogHandle dialog, const Message& m) {
        if (m.id == msgInitDialog) setDlgItemText(dialog, 117, "0");
        if (isCommand(m, 117, enChange)) endDialog(dialog, 5);
        return true;
    };
    bool ran = false;
    driver.onDialog("FIELDS_DLG", [&](DialogScript&) { ran = true; });

    EXPECT_EQ(run("FIELDS_DLG"), 5);
    EXPECT_FALSE(ran);
    EXPECT_EQ(driver.pendingDialogScripts(), 1u);
    ASSERT_EQ(driver.dialogs().size(), 1u);
    EXPECT_FALSE(driver.dialogs()[0].shown);
    EXPECT_EQ(record.lines, (std::vector<std::string>{"init", "cmd 117 change '0'"}));
}

TEST_F(DialogBoxTest, EscapeOnlySendsCancelAndEnterPressesTheDefaultButton) {
    record.react = [](DialogHandle dialog, const Message& m) {
        if (m.id == msgClose) endDialog(dialog, 100);
        if (isCommand(m, 1, bnClicked)) endDialog(dialog, 1);
        return true;   // idCancel is "handled" by doing nothing
    };
    driver.onDialog("FIELDS_DLG", [](DialogScript& d) {
        d.pressEscape();
        EXPECT_TRUE(d.isOpen());
        d.closeBox();
        EXPECT_FALSE(d.isOpen());
    });
    driver.onDialog("FIELDS_DLG", [](DialogScript& d) {
        d.typeText(118, "9");
        d.pressEnter();
    });

    EXPECT_EQ(run("FIELDS_DLG"), 100);
    EXPECT_NE(std::find(record.lines.begin(), record.lines.end(), "cmd 2 clicked"), record.lines.end());
    EXPECT_EQ(record.lines.back(), "close");

    record.lines.clear();
    EXPECT_EQ(run("FIELDS_DLG"), 1);
    EXPECT_EQ(record.lines.back(), "cmd 1 clicked");
}

TEST_F(DialogBoxTest, ProcedureThatSetsTheFocusItselfKeepsIt) {
    record.react = [](DialogHandle dialog, const Message& m) {
        if (m.id == msgInitDialog) {
            setFocus(getDlgItem(dialog, 118));
            return false;
        }
        if (isCommand(m, 1, bnClicked)) endDialog(dialog, 1);
        return true;
    };
    int focusedAtStart = 0;
    int focusedAfterTab = 0;
    int reported = 0;
    driver.onDialog("FIELDS_DLG", [&](DialogScript& d) {
        focusedAtStart = d.focusedId();
        reported = getDlgCtrlId(getFocus());
        d.pressTab();
        focusedAfterTab = d.focusedId();
        d.click(1);
    });
    run("FIELDS_DLG");
    EXPECT_EQ(focusedAtStart, 118);
    EXPECT_EQ(focusedAfterTab, 2);
    EXPECT_EQ(reported, 118);
    EXPECT_EQ(record.lines[1], "cmd 118 setfocus");
    EXPECT_EQ(std::count(record.lines.begin(), record.lines.end(), "cmd 117 setfocus"), 0);
}

TEST_F(DialogBoxTest, PlainRadioButtonsWaitForTheProcedureAutomaticOnesCheckThemselves) {
    record.react = [](DialogHandle dialog, const Message& m) {
        if (m.id == msgInitDialog) {
            checkRadioButton(dialog, 147, 148, 147);
            checkRadioButton(dialog, 160, 161, 160);
        }
        if (isCommand(m, 147, bnClicked)) checkRadioButton(dialog, 147, 148, 147);
        if (isCommand(m, 1, bnClicked)) endDialog(dialog, isDlgButtonChecked(dialog, 161) ? 161 : 160);
        return true;
    };
    driver.onDialog("CHOICES_DLG", [](DialogScript& d) {
        d.click(148);                       // the procedure does not check 148
        EXPECT_TRUE(d.isChecked(147));
        EXPECT_FALSE(d.isChecked(148));
        d.click(161);                       // automatic: checks itself, clears 160 only
        EXPECT_TRUE(d.isChecked(161));
        EXPECT_FALSE(d.isChecked(160));
        EXPECT_TRUE(d.isChecked(147));      // another group is left alone
        d.click(1);
    });
    EXPECT_EQ(run("CHOICES_DLG"), 161);
    EXPECT_NE(std::find(record.lines.begin(), record.lines.end(), "cmd 148 clicked"), record.lines.end());
}

// The arrow keys go round the radio buttons of a group and click the one reached, so the
// keyboard alone can choose; they never leave the group.
TEST_F(DialogBoxTest, ArrowKeysMoveRoundARadioGroupAndChoose) {
    using Arrow = DialogScript::Arrow;
    record.react = [](DialogHandle dialog, const Message& m) {
        if (m.id == msgInitDialog) checkRadioButton(dialog, 147, 148, 147);
        for (int id : {147, 148}) {
            if (isCommand(m, id, bnClicked)) checkRadioButton(dialog, 147, 148, id);
        }
        return true;
    };
    const struct {
        int from;
        Arrow arrow;
        int focused;   // and checked, alone in its group
    } steps[] = {
        {147, Arrow::Right, 148}, {148, Arrow::Right, 147}, {147, Arrow::Down, 148},
        {148, Arrow::Up, 147},    {147, Arrow::Left, 148},  {160, Arrow::Down, 161},
        {161, Arrow::Down, 160},  {160, Arrow::Up, 161},
    };
    driver.onDialog("CHOICES_DLG", [&](DialogScript& d) {
        for (const auto& step : steps) {
            d.focus(step.from);
            d.pressArrow(step.arrow);
            EXPECT_EQ(d.focusedId(), step.focused) << step.from;
            const int other = step.focused < 160 ? 147 + 148 - step.focused : 160 + 161 - step.focused;
            EXPECT_TRUE(d.isChecked(step.focused)) << step.from;
            EXPECT_FALSE(d.isChecked(other)) << step.from;
        }
        EXPECT_TRUE(d.isChecked(148)) << "the first group kept its last choice";
        d.click(1);
    });
    record.lines.clear();
    run("CHOICES_DLG");
    const long clicks = std::count_if(record.lines.begin(), record.lines.end(), [](const std::string& l) {
        return l.rfind("cmd 14", 0) == 0 || l.rfind("cmd 16", 0) == 0;
    });
    EXPECT_EQ(clicks, 8) << "one click for each arrow";
}

TEST_F(DialogBoxTest, ComboBoxListIsSortedAndTheFieldKeepsTheProgramsText) {
    std::vector<int> indices;
    record.react = [&](DialogHandle dialog, const Message& m) {
        if (m.id == msgInitDialog) {
            for (const char* name : {"Silicon", "aluminium", "SiO2", "Gold", "Si"})
                indices.push_back(comboAddString(dialog, 129, name));
            setDlgItemText(dialog, 129, "Silicon");   // the first name in file order
            EXPECT_EQ(comboGetSelection(dialog, 129), -1);
            EXPECT_EQ(comboGetCount(dialog, 129), 5);
            char item[32];
            EXPECT_EQ(comboGetItemText(dialog, 129, 1, item, sizeof item), 4);
            EXPECT_STREQ(item, "Gold");
            EXPECT_EQ(comboGetItemText(dialog, 129, 9, item, sizeof item), -1);
        }
        if (isCommand(m, 1, bnClicked)) endDialog(dialog, comboGetSelection(dialog, 129));
        return true;
    };
    driver.onDialog("CHOICES_DLG", [](DialogScript& d) {
        EXPECT_EQ(d.comboItems(129), (std::vector<std::string>{"aluminium", "Gold", "Si", "Silicon", "SiO2"}));
        EXPECT_EQ(d.text(129), "Silicon");
        d.clearText(129);
        d.typeText(129, "Go");
        d.chooseComboItem(129, 4);
        EXPECT_EQ(d.text(129), "SiO2");
        d.pressEnter();                    // the default button, from inside the combo's field
    });
    EXPECT_EQ(run("CHOICES_DLG"), 4);
    EXPECT_EQ(indices, (std::vector<int>{0, 0, 2, 1, 2}));
    const std::vector<std::string> tail(record.lines.end() - 5, record.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"cmd 129 editchange ''", "cmd 129 editchange 'G'",
                                               "cmd 129 editchange 'Go'", "cmd 129 selchange",
                                               "cmd 1 clicked"}));
}

TEST_F(DialogBoxTest, ScrollBarReportsCodesAndMovesOnlyWhenTheProcedureSaysSo) {
    // The procedure follows the codes as the print zoom dialog does, within 20..100.
    static int position = 0;
    position = 50;
    static bool follow = true;
    record.react = [](DialogHandle dialog, const Message& m) {
        WindowHandle bar = getDlgItem(dialog, 125);
        if (m.id == msgInitDialog) {
            setScrollRange(bar, 20, 100, false);
            setScrollPos(bar, position, true);
        }
        if (m.id == msgHScroll && follow) {
            EXPECT_EQ(reinterpret_cast<WindowHandle>(m.lParam), bar);
            switch (loWord(m.wParam)) {
            case sbLineLeft: position -= 1; break;
            case sbLineRight: position += 1; break;
            case sbPageLeft: position -= 10; break;
            case sbPageRight: position += 10; break;
            case sbThumbTrack:
            case sbThumbPosition: position = static_cast<int>(hiWord(m.wParam)); break;
            default: break;
            }
            position = std::clamp(position, 20, 100);
            setScrollPos(bar, position, true);
        }
        if (isCommand(m, 1, bnClicked)) endDialog(dialog, getScrollPos(bar));
        return true;
    };
    struct Step {
        unsigned code;
        int expected;
    };
    const Step steps[] = {{sbLineRight, 51}, {sbLineLeft, 50}, {sbPageRight, 60}, {sbPageLeft, 50},
                          {sbPageLeft, 40}, {sbPageLeft, 30}, {sbPageLeft, 20}, {sbPageLeft, 20}};
    driver.onDialog("CHOICES_DLG", [&](DialogScript& d) {
        EXPECT_EQ(d.scrollPosition(125), 50);
        for (const Step& step : steps) {
            d.scroll(125, step.code);
            EXPECT_EQ(d.scrollPosition(125), step.expected) << "code " << step.code;
        }
        d.dragThumb(125, 73);
        EXPECT_EQ(d.scrollPosition(125), 73);
        follow = false;                     // now the procedure ignores the bar
        d.scroll(125, sbLineRight);
        d.scroll(125, sbPageRight);
        EXPECT_EQ(d.scrollPosition(125), 73);
        d.click(1);
    });
    EXPECT_EQ(run("CHOICES_DLG"), 73);
    const std::vector<std::string> drag{"hscroll 5 73", "hscroll 4 73", "hscroll 8 0"};
    auto at = std::search(record.lines.begin(), record.lines.end(), drag.begin(), drag.end());
    EXPECT_NE(at, record.lines.end()) << "thumb track, thumb position, end scroll";
    follow = true;
}

TEST_F(DialogBoxTest, ItemNumbersAndTheLengthLimit) {
    struct Case {
        const char* text;
        bool isSigned;
        unsigned value;
        bool translated;
    };
    const Case cases[] = {
        {"42", false, 42, true},   {"  -7", true, static_cast<unsigned>(-7), true},
        {"-7", false, 0, false},   {"", true, 0, false},
        {"-", true, 0, false},     {"150x", true, 150, true},
        {"abc", true, 0, false},   {"4294967296", false, 0, false},
    };
    static std::vector<std::string> failures;
    failures.clear();
    record.react = [&](DialogHandle dialog, const Message& m) {
        if (m.id == msgInitDialog) {
            for (const Case& c : cases) {
                setDlgItemText(dialog, 118, c.text);
                bool ok = !c.translated;
                const unsigned v = getDlgItemInt(dialog, 118, &ok, c.isSigned);
                if (v != c.value || ok != c.translated) failures.push_back(c.text);
            }
            setDlgItemInt(dialog, 118, static_cast<unsigned>(-20), true);
            limitText(dialog, 117, 3);
        }
        if (isCommand(m, 1, bnClicked)) endDialog(dialog, 1);
        return true;
    };
    driver.onDialog("FIELDS_DLG", [](DialogScript& d) {
        EXPECT_EQ(d.text(118), "-20");
        EXPECT_EQ(d.limit(117), 3);
        d.typeText(117, "12345");
        EXPECT_EQ(d.text(117), "123");
        d.click(1);
    });
    run("FIELDS_DLG");
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(std::count(record.lines.begin(), record.lines.end(), "cmd 118 change '-20'"), 1);
    EXPECT_EQ(std::count_if(record.lines.begin(), record.lines.end(),
                            [](const std::string& l) { return l.rfind("cmd 117 change", 0) == 0; }),
              3);
}

TEST_F(DialogBoxTest, FailureResults) {
    record.react = [](DialogHandle dialog, const Message& m) {
        if (m.id == msgInitDialog) endDialog(dialog, 9);
        return true;
    };
    EXPECT_EQ(run("NO_SUCH_DLG"), -1);
    EXPECT_EQ(dialogBox(nullptr, "FIELDS_DLG", nullptr, recordingProc, 0), -1);

    driver.failNextDialog();
    EXPECT_EQ(run("FIELDS_DLG"), -1);
    EXPECT_TRUE(record.lines.empty()) << "a dialog that fails is not initialised";
    EXPECT_EQ(run("FIELDS_DLG"), 9);

    driver.failDialog("choices_dlg");
    EXPECT_EQ(run("FIELDS_DLG"), 9);
    EXPECT_EQ(run("CHOICES_DLG"), -1);
    EXPECT_EQ(run("CHOICES_DLG"), 9);

    ASSERT_EQ(driver.dialogs().size(), 5u);
    EXPECT_TRUE(driver.dialogs()[0].failed);
    EXPECT_EQ(driver.dialogs()[3].templateName, "CHOICES_DLG");
    EXPECT_EQ(driver.dialogs()[3].result, -1);
}

TEST_F(DialogBoxTest, QueuedScriptsComeBeforeAStandingOne) {
    record.react = [](DialogHandle dialog, const Message& m) {
        if (isCommand(m, 1, bnClicked)) endDialog(dialog, 1);
        if (isCommand(m, 2, bnClicked)) endDialog(dialog, 2);
        return true;
    };
    driver.onEveryDialog("FIELDS_DLG", [](DialogScript& d) { d.click(2); });
    driver.onNextDialog([](DialogScript& d) { d.click(1); });
    EXPECT_EQ(run("FIELDS_DLG"), 1);
    EXPECT_EQ(run("FIELDS_DLG"), 2);
    EXPECT_EQ(run("FIELDS_DLG"), 2);
}

TEST_F(DialogBoxTest, AnUnscriptedDialogIsClosedByItsCloseBox) {
    record.react = [](DialogHandle dialog, const Message& m) {
        if (m.id == msgClose) endDialog(dialog, 100);
        return true;
    };
    EXPECT_EQ(run("FIELDS_DLG"), 100);
    ASSERT_EQ(driver.dialogs().size(), 1u);
    EXPECT_TRUE(driver.dialogs()[0].closedByDriver);
    EXPECT_FALSE(driver.dialogs()[0].scripted);
}

}  // namespace
