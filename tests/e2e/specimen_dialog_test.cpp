// The Specimen command as the user meets it: the list, loading by a typed or chosen name,
// editing with NO Change, Escape, the close box, Modify/Add and Delete confirmed and
// declined, every warning, data.blk afterwards byte for byte and closed again, a second copy
// editing, the rewrite failing at each step, a hand-edited value out of range, and the next
// run's status line.
#include "program_fixture.h"

#include "input/parameters_dialog.h"
#include "input/specimen_dialog.h"
#include "input/specimen_file.h"
#include "step_faults.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace zephos::e2e {
namespace {

namespace fs = std::filesystem;
using files::ReplaceStep;

constexpr int nameList = control::specimenNameList;
constexpr int editButton = control::specimenEditButton;
constexpr int loadButton = control::specimenLoadButton;
constexpr int nameField = control::editedSpecimenName;
constexpr int zField = control::editedAtomicNumber;
constexpr int wField = control::editedAtomicWeight;
constexpr int rhoField = control::editedDensity;
constexpr int modifyRadio = control::modifyAddRadio;
constexpr int deleteRadio = control::deleteRadio;
constexpr const char* selection = "BULKDATA_DLG";
constexpr const char* editing = "BULKPARAM_DLG";

const std::string heading = "Test specimens\n*";
const std::string siO2 = "\n\n[SiO2]\n AN=10;\n AW=20.0278;\n TD=2.20;";
const std::string silicon = "\n\n[Silicon]\n AN=14;\n AW=28.0855;\n TD=2.329;";
const std::string gold = "\n\n[Gold]\n AN=79;\n AW=196.97;\n TD=19.3;";
const std::string si = "\n\n[Si]\n AN=14;\n AW=28.09;\n TD=2.33;";
const std::string trailer = "\n\nEnd of specimen data.\n";
const std::string fixture = heading + siO2 + silicon + gold + si + trailer;

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const char* path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// How many descriptors of this process lead to data.blk (or to the file it was before a
// rename put another over it).
int openSpecimenFiles() {
    const std::string target = (fs::canonical(fs::current_path()) / specimenFileName).string();
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path link = fs::read_symlink(entry.path(), error);
        if (!error && link.string().rfind(target, 0) == 0) ++count;
    }
    return count;
}

class SpecimenTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        writeFile(specimenFileName, fixture);
        programState().specimenDialog = SpecimenDialogState{};
    }
    void TearDown() override {
        clearStepFaults();
        ProgramTest::TearDown();
    }

    SimulationParameters& params() { return parameters(); }

    // "Parameters" pressed in the selection dialog with the given name typed over the
    // preselected one (null: the preselected first name), then the editing script.
    void edit(const char* typed, pt::DialogScriptFunction editingScript) {
        driver.onDialog(selection, [typed](pt::DialogScript& d) {
            if (typed != nullptr) {
                d.clearText(nameList);
                d.typeText(nameList, typed);
            }
            d.click(editButton);
        });
        driver.onDialog(editing, [this, script = std::move(editingScript)](pt::DialogScript& d) {
            openDuringEditing = openSpecimenFiles();
            script(d);
        });
        command(command::specimen);
    }

    void expectNamedSpecimen(const char* name, const char* tz, const char* tw, const char* rho) {
        const SimulationParameters& p = params();
        EXPECT_EQ(p.specimenMode, SpecimenMode::named);
        EXPECT_EQ(p.prevSpecimenMode, SpecimenMode::named);
        EXPECT_STREQ(p.specimenName, name);
        EXPECT_STREQ(p.tzText, tz);
        EXPECT_STREQ(p.twText, tw);
        EXPECT_STREQ(p.rhoText, rho);
        EXPECT_DOUBLE_EQ(p.targetZ, std::atof(tz));
        EXPECT_DOUBLE_EQ(p.targetMass, std::atof(tw));
        EXPECT_DOUBLE_EQ(p.densityGPerCc, std::atof(rho));
    }

    // The command is over: nothing modal is left, data.blk is closed and the paint flag clear.
    void expectCommandOver() {
        EXPECT_EQ(driver.pendingDialogScripts(), 0u);
        EXPECT_EQ(openSpecimenFiles(), 0);
        EXPECT_EQ(window().skipNextPaint, 0);
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const pt::MessageBoxRecord& box : driver.messageBoxes()) texts.push_back(box.text);
        return texts;
    }

    int openDuringEditing = -1;
};

// ---------------------------------------------------------------------------------------
// Selection and loading

TEST_F(SpecimenTest, ListsTheNamesSortedWithTheFirstInFileOrderInTheField) {
    std::vector<std::string> items;
    std::string field, caption;
    int focused = 0;
    driver.onDialog(selection, [&](pt::DialogScript& d) {
        items = d.comboItems(nameList);
        field = d.text(nameList);
        caption = d.caption();
        focused = d.focusedId();
        d.closeBox();
    });
    const SimulationParameters before = params();
    command(command::specimen);
    EXPECT_EQ(caption, "Material Selection");
    EXPECT_EQ(items, (std::vector<std::string>{"Gold", "Si", "Silicon", "SiO2"}));
    EXPECT_EQ(field, "SiO2");
    EXPECT_EQ(focused, nameList);
    // The close box changes nothing.
    EXPECT_STREQ(params().specimenName, before.specimenName);
    EXPECT_STREQ(params().tzText, before.tzText);
    EXPECT_EQ(params().specimenMode, before.specimenMode);
    EXPECT_TRUE(driver.messageBoxes().empty());
    expectCommandOver();
}

TEST_F(SpecimenTest, TheToolBarButtonAndTheMenuItemBothOpenTheSelection) {
    driver.onDialog(selection, [](pt::DialogScript& d) { d.click(loadButton); });
    ASSERT_TRUE(platform::hooks::clickButton(
        platform::getDlgItem(programState().toolBar, toolButton::specimen)));
    dispatchPending();
    expectNamedSpecimen("SiO2", "10", "20.0278", "2.20");
    expectCommandOver();
    // The menu item "&Specimen..." of "&Monte Carlo" > "&Choice" sends the same number.
    const platform::MenuItemTemplate& monteCarlo = mainMenuTemplate.items[2];
    ASSERT_EQ(std::string(monteCarlo.text), "&Monte Carlo");
    const platform::MenuItemTemplate& choice = monteCarlo.items[2];
    ASSERT_EQ(std::string(choice.text), "&Choice");
    EXPECT_EQ(std::string(choice.items[1].text), "&Specimen...");
    EXPECT_EQ(choice.items[1].commandId, command::specimen);
}

struct LoadCase {
    const char* name;
    std::function<void(pt::DialogScript&)> choose;
    const char* loadedName;
    const char* tz;
    const char* tw;
    const char* rho;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class SpecimenLoad : public SpecimenTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SpecimenLoad, OkLoadsTheFirstRecordWhoseNameHoldsTheText) {
    const LoadCase& c = GetParam();
    driver.onDialog(selection, [&](pt::DialogScript& d) {
        c.choose(d);
        d.click(loadButton);
        EXPECT_FALSE(d.isOpen());
    });
    command(command::specimen);
    expectNamedSpecimen(c.loadedName, c.tz, c.tw, c.rho);
    EXPECT_TRUE(driver.messageBoxes().empty());
    EXPECT_EQ(readFile(specimenFileName), fixture);
    expectCommandOver();
}

const LoadCase loadCases[] = {
    {"Preselected", [](pt::DialogScript&) {}, "SiO2", "10", "20.0278", "2.20"},
    {"TypedPart",
     [](pt::DialogScript& d) {
         d.clearText(nameList);
         d.typeText(nameList, "Sil");
     },
     "Sil", "14", "28.0855", "2.329"},
    // Si is in the list, but SiO2 comes first in the file and holds "Si".
    {"ChosenFromTheList", [](pt::DialogScript& d) { d.chooseComboItem(nameList, 1); }, "Si",
     "10", "20.0278", "2.20"},
    {"NoNameHoldsIt",
     [](pt::DialogScript& d) {
         d.clearText(nameList);
         d.typeText(nameList, "Lead");
     },
     "Lead", "14", "28.09", "2.33"},
};

INSTANTIATE_TEST_SUITE_P(Names, SpecimenLoad, ::testing::ValuesIn(loadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpecimenTest, WithoutDataBlkTheSelectionWarnsAndCloses) {
    fs::remove(specimenFileName);
    const SimulationParameters before = params();
    platform::DialogHandle shown = nullptr;
    driver.onDialog(selection, [&](pt::DialogScript& d) { shown = d.handle(); });
    command(command::specimen);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    const pt::MessageBoxRecord& box = driver.messageBoxes()[0];
    EXPECT_EQ(box.text, "Put the data file, DATA.BLK, in the directory\n in which MC Program exists.");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.icon, pt::MessageBoxIcon::Stop);
    EXPECT_NE(box.owner, mainWindow);
    EXPECT_NE(box.owner, nullptr);
    ASSERT_EQ(driver.dialogs().size(), 1u);
    EXPECT_FALSE(driver.dialogs()[0].shown);   // ended while it opened
    EXPECT_STREQ(params().specimenName, before.specimenName);
    EXPECT_FALSE(fs::exists(specimenFileName));
    (void)shown;
}

TEST_F(SpecimenTest, ALoadedSpecimenShowsInTheParametersDialogAndTheStatusLine) {
    driver.onDialog(selection, [](pt::DialogScript& d) {
        d.clearText(nameList);
        d.typeText(nameList, "Gold");
        d.click(loadButton);
    });
    command(command::specimen);
    std::string shownName, shownZ, shownRho;
    driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
        shownName = d.text(specimenNameField);
        shownZ = d.text(atomicNumberField);
        shownRho = d.text(densityField);
        d.backspace(ionCountField, 2);   // 100 -> 1: one ion is enough
        d.click(platform::idOk);
    });
    command(command::parameters);
    EXPECT_EQ(shownName, "Gold");
    EXPECT_EQ(shownZ, "79");
    EXPECT_EQ(shownRho, "19.3");
    EXPECT_TRUE(window().hasSimulationPicture);
    dispatchPending();
    EXPECT_TRUE(showsText(5, 30, "  Eo(kV)=30;  Ion=Ga (Gallium);  Specimen=Gold;  "
                                 "Tilt(deg)=0;  Traj.No.=1"));
    // After the run the mode is back to numbers; the previous one remembers the name.
    EXPECT_EQ(params().specimenMode, SpecimenMode::numbers);
    EXPECT_EQ(params().prevSpecimenMode, SpecimenMode::named);
}

// ---------------------------------------------------------------------------------------
// Editing

TEST_F(SpecimenTest, EditingShowsTheRecordAndNoChangeLeavesTheFile) {
    std::string caption, name, z, w, rho;
    bool modifyMarked = false, deleteMarked = true;
    int focused = 0;
    edit("Gold", [&](pt::DialogScript& d) {
        caption = d.caption();
        name = d.text(nameField);
        z = d.text(zField);
        w = d.text(wField);
        rho = d.text(rhoField);
        modifyMarked = d.isChecked(modifyRadio);
        deleteMarked = d.isChecked(deleteRadio);
        focused = d.focusedId();
        EXPECT_EQ(d.limit(nameField), 18);
        EXPECT_EQ(d.limit(zField), 9);
        d.typeText(rhoField, "9");
        d.typeText(nameField, "x");
        d.click(platform::idCancel);
    });
    EXPECT_EQ(caption, "Specimen and its Parameters");
    EXPECT_EQ(name, "Gold");
    EXPECT_EQ(z, "79");
    EXPECT_EQ(w, "196.97");
    EXPECT_EQ(rho, "19.3");
    EXPECT_TRUE(modifyMarked);
    EXPECT_FALSE(deleteMarked);
    EXPECT_EQ(focused, nameField);
    EXPECT_EQ(openDuringEditing, 1);
    // Both edits went back at NO Change.
    expectNamedSpecimen("Gold", "79", "196.97", "19.3");
    EXPECT_EQ(readFile(specimenFileName), fixture);
    // The selection dialog does not come back.
    std::vector<std::string> shown;
    for (const pt::DialogRecord& r : driver.dialogs()) shown.push_back(r.templateName);
    EXPECT_EQ(shown, (std::vector<std::string>{selection, editing}));
    EXPECT_TRUE(driver.messageBoxes().empty());
    expectCommandOver();
}

TEST_F(SpecimenTest, EscapeIsNoChange) {
    // In the selection Escape does nothing and Enter is "Parameters".
    bool openAfterEscape = false;
    driver.onDialog(selection, [&](pt::DialogScript& d) {
        d.clearText(nameList);
        d.typeText(nameList, "Silicon");
        d.pressEscape();
        openAfterEscape = d.isOpen();
        d.pressEnter();
    });
    driver.onDialog(editing, [](pt::DialogScript& d) {
        d.typeText(wField, "1");
        d.typeText(nameField, "2");
        d.pressEscape();
    });
    command(command::specimen);
    EXPECT_TRUE(openAfterEscape);
    expectNamedSpecimen("Silicon", "14", "28.0855", "2.329");
    EXPECT_TRUE(driver.messageBoxes().empty());
    EXPECT_EQ(readFile(specimenFileName), fixture);
    expectCommandOver();
}

struct ChangeCase {
    const char* name;
    const char* typed;                      // in the selection dialog
    std::function<void(pt::DialogScript&)> editing;
    int answer;                              // to the confirmation
    const char* question;
    std::string fileAfter;
    const char* loadedName;
    const char* tz;
    const char* tw;
    const char* rho;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class SpecimenChange : public SpecimenTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SpecimenChange, ConfirmedOrDeclined) {
    const ChangeCase& c = GetParam();
    driver.answerMessageBoxes({c.answer});
    edit(c.typed, [&](pt::DialogScript& d) {
        c.editing(d);
        d.click(platform::idOk);
    });
    ASSERT_EQ(driver.messageBoxes().size(), 1u) << boxTexts()[0];
    const pt::MessageBoxRecord& box = driver.messageBoxes()[0];
    EXPECT_EQ(box.text, c.question);
    EXPECT_EQ(box.caption, "Confirmation");
    EXPECT_EQ(box.icon, pt::MessageBoxIcon::Warning);
    EXPECT_EQ(box.buttons, pt::MessageBoxButtons::OkCancel);
    EXPECT_EQ(readFile(specimenFileName), c.fileAfter);
    EXPECT_FALSE(fs::exists(specimenTemporaryName));
    expectNamedSpecimen(c.loadedName, c.tz, c.tw, c.rho);
    EXPECT_EQ(programState().specimenDialog.editChoice, editChoiceModifyAdd);
    expectCommandOver();
}

void newDensity(pt::DialogScript& d) {
    d.backspace(rhoField, 1);   // 19.3 -> 19.
    d.typeText(rhoField, "32");
}

const ChangeCase changeCases[] = {
    {"ModifyConfirmed", "Gold", newDensity, platform::idOk, "Modify/Add OK?",
     heading + siO2 + silicon + "\n\n[Gold]\n AN=79;\n AW=196.97;\n TD=19.32;" + si + trailer,
     "Gold", "79", "196.97", "19.32"},
    // Declined: the edited values stay in the parameters, the file as it was.
    {"ModifyDeclined", "Gold", newDensity, platform::idCancel, "Modify/Add OK?", fixture, "Gold",
     "79", "196.97", "19.32"},
    {"AddConfirmed", "Gold",
     [](pt::DialogScript& d) {
         d.clearText(nameField);
         d.typeText(nameField, "Hafnium");
         d.backspace(zField, 1);      // each step stays in range: 7
         d.typeText(zField, "2");
         d.backspace(wField, 5);      // 1
         d.typeText(wField, "78.49");
         d.backspace(rhoField, 3);    // 1
         d.typeText(rhoField, "3.31");
     },
     platform::idOk, "Modify/Add OK?",
     heading + siO2 + silicon + gold + si + "\n\n[Hafnium]\n AN=72;\n AW=178.49;\n TD=13.31;" +
         trailer,
     "Hafnium", "72", "178.49", "13.31"},
    {"DeleteConfirmed", "Silicon", [](pt::DialogScript& d) { d.click(deleteRadio); },
     platform::idOk, "Delete OK?", heading + siO2 + gold + si + trailer, "Silicon", "14",
     "28.0855", "2.329"},
    {"DeleteDeclined", "Silicon", [](pt::DialogScript& d) { d.click(deleteRadio); },
     platform::idCancel, "Delete OK?", fixture, "Silicon", "14", "28.0855", "2.329"},
    // A name no record holds: nothing to delete, and the file stays as it was.
    {"DeleteOfANameNoRecordHolds", "Gold",
     [](pt::DialogScript& d) {
         d.clearText(nameField);
         d.typeText(nameField, "Lead");
         d.click(deleteRadio);
     },
     platform::idOk, "Delete OK?", fixture, "Lead", "79", "196.97", "19.3"},
    // The name changed to one of another record: that record is not touched, the one
    // loaded at the start is replaced.
    {"RenamedToAnotherRecordsName", "Gold",
     [](pt::DialogScript& d) {
         d.clearText(nameField);
         d.typeText(nameField, "Silver");
         d.backspace(nameField, 4);   // "Si" is held by SiO2
     },
     platform::idOk, "Modify/Add OK?",
     heading + siO2 + silicon + "\n\n[Si]\n AN=79;\n AW=196.97;\n TD=19.3;" + si + trailer, "Si",
     "79", "196.97", "19.3"},
};

INSTANTIATE_TEST_SUITE_P(Records, SpecimenChange, ::testing::ValuesIn(changeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpecimenTest, CloseBoxAfterDeleteKeepsTheChoiceForTheNextEditing) {
    edit("Gold", [](pt::DialogScript& d) {
        d.click(deleteRadio);
        d.closeBox();
    });
    EXPECT_EQ(programState().specimenDialog.editChoice, editChoiceDelete);
    EXPECT_EQ(readFile(specimenFileName), fixture);
    expectNamedSpecimen("Gold", "79", "196.97", "19.3");
    expectCommandOver();

    bool deleteMarked = false;
    edit("Gold", [&](pt::DialogScript& d) {
        deleteMarked = d.isChecked(deleteRadio);
        d.click(modifyRadio);
        d.closeBox();
    });
    EXPECT_TRUE(deleteMarked);
    EXPECT_EQ(programState().specimenDialog.editChoice, editChoiceModifyAdd);
    EXPECT_EQ(readFile(specimenFileName), fixture);
}

TEST_F(SpecimenTest, CloseBoxKeepsTheAcceptedEditsAsANamedSpecimen) {
    edit("Gold", [](pt::DialogScript& d) {
        d.typeText(nameField, " 2");
        d.backspace(zField, 1);
        d.closeBox();
    });
    expectNamedSpecimen("Gold 2", "7", "196.97", "19.3");
    EXPECT_EQ(readFile(specimenFileName), fixture);
    EXPECT_TRUE(driver.messageBoxes().empty());
    expectCommandOver();
}

struct WarningCase {
    const char* name;
    int field;
    std::function<void(pt::DialogScript&)> edit;
    const char* warning;
    const char* restored;
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class SpecimenWarning : public SpecimenTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(SpecimenWarning, EndsTheEditingAndReopensWithTheFieldPutBack) {
    const WarningCase& c = GetParam();
    std::string reopened;
    driver.onDialog(selection, [](pt::DialogScript& d) {
        d.clearText(nameList);
        d.typeText(nameList, "Gold");
        d.click(editButton);
    });
    driver.onDialog(editing, [&](pt::DialogScript& d) {
        c.edit(d);
        EXPECT_FALSE(d.isOpen());
    });
    driver.onDialog(editing, [&](pt::DialogScript& d) {
        reopened = d.text(c.field);
        d.click(platform::idCancel);
    });
    command(command::specimen);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    const pt::MessageBoxRecord& box = driver.messageBoxes()[0];
    EXPECT_EQ(box.text, c.warning);
    EXPECT_EQ(box.caption, "WARNING");
    EXPECT_EQ(box.icon, pt::MessageBoxIcon::Warning);
    EXPECT_NE(box.owner, mainWindow);
    EXPECT_EQ(reopened, c.restored);
    EXPECT_EQ(readFile(specimenFileName), fixture);
    expectCommandOver();
}

const WarningCase warningCases[] = {
    {"AtomicNumberAbove92", zField, [](pt::DialogScript& d) { d.typeText(zField, "1"); },
     "Input a proper value!\n           (1<=Tz<=92)", "79"},
    {"AtomicWeightEmptied", wField, [](pt::DialogScript& d) { d.clearText(wField); },
     "Input a proper value!\n          (1<=Tw<=260)", "196.97"},
    {"DensityEmptied", rhoField, [](pt::DialogScript& d) { d.clearText(rhoField); },
     "Input a proper value!\n           (0<Rho<23)", "19.3"},
    // Typing 0.5 over the selected text is refused at the "0".
    {"DensityTypedFromTheLeft", rhoField,
     [](pt::DialogScript& d) {
         d.selectAll(rhoField);
         d.typeKeys("0.5");
     },
     "Input a proper value!\n           (0<Rho<23)", "19.3"},
    {"DensityLonePoint", rhoField,
     [](pt::DialogScript& d) {
         d.selectAll(rhoField);
         d.typeKeys(".");
     },
     "Input a proper value!\n           (0<Rho<23)", "19.3"},
    {"DensityDeletedDigitByDigit", rhoField,
     [](pt::DialogScript& d) { d.backspace(rhoField, 4); },   // 19. 19 1 are fine, "" is not
     "Input a proper value!\n           (0<Rho<23)", "19.3"},
};

INSTANTIATE_TEST_SUITE_P(EveryValue, SpecimenWarning, ::testing::ValuesIn(warningCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The editing dialog opens where it opened first, also after a warning, so that the user's
// next click lands in the field it aimed at. Once the selection dialog has ended, a window
// manager reports it without its frame (one border and the title bar up and to the left);
// the test moves the ended selection as that report does.
TEST_F(SpecimenTest, TheEditingDialogReopensWhereItFirstOpened) {
    auto placeOf = [](platform::WindowHandle window) {
        platform::Rect rect{};
        platform::getWindowRect(window, rect);
        return rect;
    };
    platform::WindowHandle selectionDialog = nullptr;
    platform::Rect first{}, reopened{};
    driver.onDialog(selection, [&](pt::DialogScript& d) {
        selectionDialog = d.handle();
        d.click(editButton);
    });
    driver.onDialog(editing, [&](pt::DialogScript& d) {
        first = placeOf(d.handle());
        d.clearText(rhoField);   // refused: the warning, then the dialog again
    });
    driver.whileMessageBoxShown([&](const pt::MessageBoxRecord&) {
        // Moved while shown for a moment, so that the platform reports the new place of the
        // hidden window as it reports a window manager's.
        const platform::Rect frame = placeOf(selectionDialog);
        platform::showWindow(selectionDialog, platform::swShow);
        platform::setWindowPos(selectionDialog, nullptr, frame.left - 1, frame.top - 20, 0, 0,
                               platform::swpNoSize | platform::swpNoZOrder |
                                   platform::swpNoActivate);
        platform::showWindow(selectionDialog, platform::swHide);
    });
    driver.onDialog(editing, [&](pt::DialogScript& d) {
        reopened = placeOf(d.handle());
        d.click(platform::idCancel);
    });
    command(command::specimen);
    driver.whileMessageBoxShown(nullptr);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(reopened.left, first.left);
    EXPECT_EQ(reopened.top, first.top);
    EXPECT_EQ(reopened.right - reopened.left, first.right - first.left);
    EXPECT_EQ(reopened.bottom - reopened.top, first.bottom - first.top);
    expectCommandOver();
}

TEST_F(SpecimenTest, ANameOrValueThatWouldBreakTheFileIsNotWritten) {
    edit("Gold", [](pt::DialogScript& d) {
        d.clearText(nameField);
        d.typeText(nameField, "Au]x");
        d.click(platform::idOk);
    });
    // The name warning, then the dialog again; it got no script, so its close box.
    ASSERT_FALSE(driver.messageBoxes().empty());
    EXPECT_EQ(driver.messageBoxes()[0].text,
              "A specimen name cannot hold \"]\"\nnor begin with \";\" or \"*\".");
    EXPECT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(readFile(specimenFileName), fixture);

    driver.clearMessageBoxes();
    edit("Gold", [](pt::DialogScript& d) {
        d.typeText(zField, ";");   // "79;" reads as 79, but would end the value early
        d.click(platform::idOk);
    });
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, "Input a proper value!\n           (1<=Tz<=92)");
    EXPECT_EQ(readFile(specimenFileName), fixture);
    expectCommandOver();
}

TEST_F(SpecimenTest, TheEditingDialogFailingToOpenEndsTheCommandWithTheFileClosed) {
    driver.failDialog(editing);
    driver.onDialog(selection, [](pt::DialogScript& d) { d.click(editButton); });
    command(command::specimen);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, "Unable to display dialog");
    EXPECT_EQ(driver.messageBoxes()[0].caption, "System Error");
    EXPECT_TRUE(driver.messageBoxes()[0].systemModal);
    expectNamedSpecimen("SiO2", "10", "20.0278", "2.20");
    expectCommandOver();
}

// After a box that leaves the selection open, the focus is back in the name field, so that
// what the user types next goes there rather than into the button that was pressed.
TEST_F(SpecimenTest, AfterABoxTheSelectionTakesTypingInTheNameField) {
    writeFile(specimenFileName, heading + "\n\n[Zero]\n AN=0;\n AW=1;\n TD=1;" + gold +
                                    "\n\n[Short]\n AN=1;\n AW=2");
    const struct {
        const char* name;
        int button;
        bool lockedElsewhere;
        const char* caption;
    } cases[] = {
        {"Short", loadButton, false, "Error"},     // fewer than three values
        {"Zero", loadButton, false, "WARNING"},    // a value out of range
        {"Short", editButton, false, "Error"},
        {"Gold", editButton, true, "File Error"},  // another copy is editing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.button == loadButton ? " OK" : " Parameters"));
        driver.clearRecords();
        SpecimenFileSession other;
        if (c.lockedElsewhere) {
            ASSERT_EQ(other.open(), SpecimenFileStatus::ok);
        }
        bool stillOpen = false;
        int focused = 0;
        std::string typed;
        driver.onDialog(selection, [&](pt::DialogScript& d) {
            d.clearText(nameList);
            d.typeText(nameList, c.name);
            d.click(c.button);
            stillOpen = d.isOpen();
            focused = d.focusedId();
            d.typeKeys("x");
            typed = d.text(nameList);
            d.closeBox();
        });
        command(command::specimen);
        other.close();
        ASSERT_EQ(driver.messageBoxes().size(), 1u);
        EXPECT_EQ(driver.messageBoxes()[0].caption, c.caption);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(focused, nameList);
        EXPECT_EQ(typed, std::string(c.name) + "x");
        expectCommandOver();
    }
}

// ---------------------------------------------------------------------------------------
// The file under the editing

TEST_F(SpecimenTest, AnotherCopyEditingKeepsThisOneOutAndSaysSo) {
    SpecimenFileSession other;
    ASSERT_EQ(other.open(), SpecimenFileStatus::ok);
    bool stillOpen = false;
    driver.onDialog(selection, [&](pt::DialogScript& d) {
        d.click(editButton);
        stillOpen = d.isOpen();
        d.closeBox();
    });
    command(command::specimen);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].caption, "File Error");
    EXPECT_EQ(driver.messageBoxes()[0].text,
              "DATA.BLK is being edited in another copy of the program.\n"
              "Finish the editing there, then try again.");
    EXPECT_TRUE(stillOpen);
    other.close();
    expectCommandOver();
}

// Every step of the rewrite failing in turn, through the dialog's Delete: the message names
// the step and the system's reason, and data.blk is as it was (or, for a failure after the
// rename, is the new file and the message says so). A temporary or the old file's second
// name is left only where its removal was what failed, and then the message names it.
TEST_F(SpecimenTest, EachFailingStepOfTheRewriteShowsItsFileErrorAndLeavesTheFile) {
    using S = ReplaceStep;
    enum class DataBlk { asItWas, rewritten, keptAside };
    const struct {
        std::vector<StepFault> faults;
        bool deletesFirstOnly;   // steps only zephos16's rewrite takes
        DataBlk after;
        bool temporaryLeft, keptLeft;
        const char* text;
    } cases[] = {
        {{{S::create, 1, EACCES}}, false, DataBlk::asItWas, false, false,
         "DATA.BLK could not be rewritten: creating the temporary file failed\n"
         "(Permission denied). DATA.BLK is as it was."},
        {{{S::write, 1, ENOSPC}}, false, DataBlk::asItWas, false, false,
         "DATA.BLK could not be rewritten: writing the temporary file failed\n"
         "(No space left on device). DATA.BLK is as it was."},
        {{{S::write, 4, EIO}}, false, DataBlk::asItWas, false, false,
         "DATA.BLK could not be rewritten: writing the temporary file failed\n"
         "(Input/output error). DATA.BLK is as it was."},
        {{{S::flushFile, 1, EIO}}, false, DataBlk::asItWas, false, false,
         "DATA.BLK could not be rewritten: flushing the temporary file to disk failed\n"
         "(Input/output error). DATA.BLK is as it was."},
        {{{S::closeFile, 1, EDQUOT}}, false, DataBlk::asItWas, false, false,
         "DATA.BLK could not be rewritten: closing the temporary file failed\n"
         "(Disk quota exceeded). DATA.BLK is as it was."},
        {{{S::keepOld, 1, EMLINK}}, true, DataBlk::asItWas, false, false,
         "DATA.BLK could not be rewritten: keeping the old file under a second name failed\n"
         "(Too many links). DATA.BLK is as it was."},
        {{{S::deleteOld, 1, EBUSY}}, true, DataBlk::asItWas, false, false,
         "DATA.BLK could not be rewritten: deleting the old file failed\n"
         "(Device or resource busy). DATA.BLK is as it was."},
        {{{S::rename, 1, EXDEV}}, false, DataBlk::asItWas, false, false,
         "DATA.BLK could not be rewritten: renaming the temporary file failed\n"
         "(Invalid cross-device link). DATA.BLK is as it was."},
        {{{S::rename, 1, EIO}, {S::restoreOld, 1, EIO}}, true, DataBlk::keptAside, false, false,
         "DATA.BLK could not be rewritten: renaming the temporary file failed\n"
         "(Input/output error). Giving the old file its name back failed too\n"
         "(Input/output error): it is whole as -tmpfile.old and becomes DATA.BLK again\n"
         "the next time the program reads the file."},
        {{{S::flushFolder, 1, EIO}}, false, DataBlk::rewritten, false, false,
         "DATA.BLK was rewritten, but flushing the folder to disk failed\n"
         "(Input/output error). The change can be lost if the system stops now."},
        {{{S::write, 1, ENOSPC}, {S::removeTemporary, 1, EACCES}}, false, DataBlk::asItWas, true,
         false,
         "DATA.BLK could not be rewritten: writing the temporary file failed\n"
         "(No space left on device). DATA.BLK is as it was.\n"
         "The temporary file -tmpfile.tmp could not be removed\n"
         "(Permission denied): delete it."},
        // An append-only folder refuses both the delete and the removal of the second name.
        {{{S::deleteOld, 1, EPERM}, {S::removeTemporary, 1, EPERM}, {S::removeKept, 1, EPERM}},
         true, DataBlk::asItWas, true, true,
         "DATA.BLK could not be rewritten: deleting the old file failed\n"
         "(Operation not permitted). DATA.BLK is as it was.\n"
         "The temporary file -tmpfile.tmp could not be removed\n"
         "(Operation not permitted): delete it.\n"
         "The old file's second name -tmpfile.old could not be removed\n"
         "(Operation not permitted): delete it."},
        {{{S::removeKept, 1, EPERM}}, true, DataBlk::rewritten, false, true,
         "DATA.BLK was rewritten.\n"
         "The old file's second name -tmpfile.old could not be removed\n"
         "(Operation not permitted): delete it."},
    };
    const std::string withoutGold = heading + siO2 + silicon + si + trailer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.deletesFirstOnly && !build().deletesDataBlkFirst) continue;
        writeFile(specimenFileName, fixture);
        fs::remove(specimenTemporaryName);
        fs::remove(specimenKeptName);
        driver.clearMessageBoxes();
        armStepFaults(c.faults);
        edit("Gold", [](pt::DialogScript& d) {
            d.click(deleteRadio);
            d.click(platform::idOk);
        });
        clearStepFaults();
        ASSERT_EQ(driver.messageBoxes().size(), 2u);
        EXPECT_EQ(driver.messageBoxes()[0].text, "Delete OK?");
        EXPECT_EQ(driver.messageBoxes()[1].caption, "File Error");
        EXPECT_EQ(driver.messageBoxes()[1].icon, pt::MessageBoxIcon::Stop);
        EXPECT_EQ(driver.messageBoxes()[1].text, c.text);
        EXPECT_EQ(fs::exists(specimenTemporaryName), c.temporaryLeft);
        EXPECT_EQ(fs::exists(specimenKeptName), c.keptLeft || c.after == DataBlk::keptAside);
        expectCommandOver();
        if (c.after == DataBlk::keptAside) {
            // The name is empty; the next reading gives the old contents their name back.
            EXPECT_FALSE(fs::exists(specimenFileName));
            EXPECT_EQ(readFile(specimenKeptName), fixture);
            std::string bytes;
            EXPECT_TRUE(readSpecimenFile(specimenFileName, bytes));
            EXPECT_FALSE(fs::exists(specimenKeptName));
        }
        EXPECT_EQ(readFile(specimenFileName),
                  c.after == DataBlk::rewritten ? withoutGold : fixture);
    }
}

std::vector<ReplaceStep> stepsTaken;
int recordStep(ReplaceStep step, int) {
    stepsTaken.push_back(step);
    return 0;
}

// zephos16 deletes data.blk by name before the new file takes it, the old contents kept under
// a second name until then; zephos32 renames the new file over it in one step.
TEST_F(SpecimenTest, TheRewriteLetsTheOldFileGoTheBuildsWay) {
    stepsTaken.clear();
    files::setReplaceFaultHook(recordStep);
    edit("Gold", [](pt::DialogScript& d) {
        d.click(deleteRadio);
        d.click(platform::idOk);
    });
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, "Delete OK?");
    std::vector<ReplaceStep> expected = {ReplaceStep::create,    ReplaceStep::write,
                                         ReplaceStep::write,     ReplaceStep::write,
                                         ReplaceStep::write,     ReplaceStep::flushFile,
                                         ReplaceStep::closeFile, ReplaceStep::rename,
                                         ReplaceStep::flushFolder, ReplaceStep::done};
    if (build().deletesDataBlkFirst) {
        expected.insert(expected.begin() + 7, {ReplaceStep::keepOld, ReplaceStep::deleteOld});
        expected.insert(expected.end() - 1, ReplaceStep::removeKept);
    }
    EXPECT_EQ(stepsTaken, expected);
    EXPECT_EQ(readFile(specimenFileName).find("[Gold]"), std::string::npos);
    EXPECT_NE(readFile(specimenFileName).find("[Silicon]"), std::string::npos);
    EXPECT_FALSE(fs::exists(specimenTemporaryName));
    EXPECT_FALSE(fs::exists(specimenKeptName));
    expectCommandOver();
}

TEST_F(SpecimenTest, AFileChangedByAnotherProgramDuringTheEditingIsNotOverwritten) {
    const std::string changed = heading + gold + trailer;
    edit("Silicon", [&](pt::DialogScript& d) {
        writeFile("elsewhere", changed);
        fs::rename("elsewhere", specimenFileName);
        d.click(platform::idOk);
    });
    ASSERT_EQ(driver.messageBoxes().size(), 2u);
    EXPECT_EQ(driver.messageBoxes()[1].caption, "File Error");
    EXPECT_EQ(driver.messageBoxes()[1].text,
              "DATA.BLK was changed by another program during the editing.\n"
              "Nothing was written; DATA.BLK is as that program left it.");
    EXPECT_EQ(readFile(specimenFileName), changed);
    expectCommandOver();
}

// ---------------------------------------------------------------------------------------
// A hand-edited record out of range

TEST_F(SpecimenTest, AnOutOfRangeRecordIsRefusedAtLoadAndCorrectedInTheEditing) {
    writeFile(specimenFileName, heading + "\n\n[Gold]\n AN=0;\n AW=196.97;\n TD=19.3;" + trailer);
    const SimulationParameters before = params();
    bool stayed = false;
    driver.answerMessageBoxes({platform::idOk, platform::idOk, platform::idOk});
    driver.onDialog(selection, [&](pt::DialogScript& d) {
        d.click(loadButton);
        stayed = d.isOpen();
        d.click(editButton);
    });
    std::string shown;
    driver.onDialog(editing, [&](pt::DialogScript& d) {
        shown = d.text(zField);
        // Passing through the field does not refuse the file's text again.
        d.focus(zField);
        d.focus(wField);
        d.focus(zField);
        d.typeText(zField, "79");   // "079"
        d.click(platform::idOk);
    });
    command(command::specimen);
    EXPECT_TRUE(stayed);
    EXPECT_STREQ(params().tzText, "079");
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "DATA.BLK holds a value out of range for this specimen\n"
                              "(1<=Tz<=92). Correct it with \"Parameters\".",
                              "Input a proper value!\n           (1<=Tz<=92)", "Modify/Add OK?"}));
    EXPECT_EQ(shown, "0");
    EXPECT_EQ(readFile(specimenFileName),
              heading + "\n\n[Gold]\n AN=079;\n AW=196.97;\n TD=19.3;" + trailer);
    expectNamedSpecimen("Gold", "079", "196.97", "19.3");
    (void)before;
    expectCommandOver();
}

TEST_F(SpecimenTest, AnOutOfRangeRecordLeftWithNoChangeWarnsOnceAndTheRunStillStarts) {
    const std::string file = heading + "\n\n[Gold]\n AN=79;\n AW=196.97;\n TD=0;" + trailer;
    writeFile(specimenFileName, file);
    edit("Gold", [](pt::DialogScript& d) {
        d.focus(rhoField);
        d.pressTab();
        d.click(platform::idOk);   // refused: still out of range
    });
    // The first warning before the dialog, the second for Change; the dialog then opened
    // once more without a script and was closed by the driver.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "Input a proper value!\n           (0<Rho<23)",
                              "Input a proper value!\n           (0<Rho<23)"}));
    EXPECT_EQ(readFile(specimenFileName), file);
    expectCommandOver();
    EXPECT_STREQ(params().rhoText, "0");
    // The Parameters dialog refuses the density 0 at OK once, and opens no more.
    driver.clearMessageBoxes();
    driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) { d.click(platform::idOk); });
    command(command::parameters);
    EXPECT_EQ(boxTexts(),
              (std::vector<std::string>{"Input a proper value!\n           (0<Rho<23)"}));
    EXPECT_FALSE(window().hasSimulationPicture);   // no run
    EXPECT_EQ(driver.pendingDialogScripts(), 0u);
}

}  // namespace
}  // namespace zephos::e2e
