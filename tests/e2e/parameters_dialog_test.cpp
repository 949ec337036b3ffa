// The Parameters dialog as the user meets it: every refusal's warning and the field put back
// on reopening, OK with density 0, the close box, the element lookup with and without the
// element files, values from elsewhere that the dialog refuses, and the language dialog.
#include "program_fixture.h"

#include "engine/drawing_surface.h"
#include "input/parameters_dialog.h"
#include "shell/display_language.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zephos::e2e {
namespace {

using Action = std::function<void(pt::DialogScript&)>;

struct RefusalCase {
    const char* name;
    int field;
    Action edit;             // what the user does; the dialog ends at the refused text
    const char* warning;
    const char* restored;    // the field's text in the reopened dialog
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ParametersRefusal : public ProgramTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ParametersRefusal, WarnsAndReopensWithTheFieldPutBack) {
    const RefusalCase& c = GetParam();
    std::string reopenedText;
    bool reopened = false;
    driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
        c.edit(d);
        EXPECT_FALSE(d.isOpen()) << "the refused text should end the dialog";
    });
    int focused = 0;
    std::string selected;
    driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
        reopened = true;
        reopenedText = d.text(c.field);
        focused = d.focusedId();
        selected = d.selectedText(c.field);
        d.closeBox();
    });
    command(110);
    // The focus is back in the refused field with its text selected, so what the user types
    // next replaces it there rather than going into another field.
    EXPECT_EQ(focused, c.field);
    EXPECT_EQ(selected, c.restored);

    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    const pt::MessageBoxRecord& box = driver.messageBoxes()[0];
    EXPECT_EQ(box.text, c.warning);
    EXPECT_EQ(box.caption, "WARNING");
    EXPECT_EQ(box.icon, pt::MessageBoxIcon::Warning);
    EXPECT_EQ(box.owner, mainWindow);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopenedText, c.restored);
    // Closed by its close box: no run.
    EXPECT_FALSE(window().hasSimulationPicture);
    EXPECT_EQ(run().statistics().ions, 0u);
    EXPECT_EQ(run().plotScaleNm(), 0.0);   // not even prepared
}

const RefusalCase refusalCases[] = {
    {"IonName", ionNameField, [](pt::DialogScript& d) { d.typeText(ionNameField, "x"); },
     "Please use Ion Source Selection Dialog\nfor getting an ion source name.", "Ga (Gallium)"},
    {"SpecimenName", specimenNameField,
     [](pt::DialogScript& d) { d.typeText(specimenNameField, "x"); },
     "Please use Specimen Selection Dialog\nfor getting a specimen name.", "Silicon"},
    // Deleting the last digit leaves an empty field, which reads as 0.
    {"BeamVoltageEmptied", beamVoltageField,
     [](pt::DialogScript& d) { d.backspace(beamVoltageField, 2); },
     "Input a proper value!\n          (1<=Eo<=100)", "30"},
    {"BeamVoltageAboveRange", beamVoltageField,
     [](pt::DialogScript& d) { d.typeText(beamVoltageField, "0"); },
     "Input a proper value!\n          (1<=Eo<=100)", "30"},
    {"IonCountFraction", ionCountField,
     [](pt::DialogScript& d) { d.typeText(ionCountField, ".5"); },
     "Input a proper value!\n    (N=1,2,3,..,10000)", "100"},
    {"AtomicNumberEmptied", atomicNumberField,
     [](pt::DialogScript& d) { d.clearText(atomicNumberField); },
     "Input a proper value!\n           (1<=Tz<=92)", "14"},
    {"AtomicWeightEmptied", atomicWeightField,
     [](pt::DialogScript& d) { d.clearText(atomicWeightField); },
     "Input a proper value!\n           (1<=Tw<=260)", "28.0855"},
    // An empty density reads 0, which passes while typing; 23 does not.
    {"DensityTooHigh", densityField,
     [](pt::DialogScript& d) {
         d.clearText(densityField);
         d.typeText(densityField, "23");
     },
     "Input a proper value!\n            (0<Rho<23)", "2.34"},
    {"TiltNinety", tiltField,
     [](pt::DialogScript& d) {
         d.clearText(tiltField);
         d.typeText(tiltField, "90");
     },
     "Input a proper value!\n          (0<=Tilt<90)", "0"},
};

INSTANTIATE_TEST_SUITE_P(EveryField, ParametersRefusal, ::testing::ValuesIn(refusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ProgramTest, RefusedTextIsRestoredFromTheOpeningEvenAfterAcceptedEdits) {
    driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) {
        d.typeText(beamVoltageField, "0");   // "300": refused, though "30" + nothing was fine
    });
    std::string restored;
    driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
        restored = d.text(beamVoltageField);
        d.backspace(tiltField, 1);           // "" reads 0: accepted
        d.typeText(tiltField, "89.9");       // accepted
        d.click(platform::idOk);
    });
    command(110);
    EXPECT_EQ(restored, "30");
    EXPECT_STREQ(parameters().tiltText, "89.9");
    EXPECT_DOUBLE_EQ(parameters().tiltDeg, 89.9);
    EXPECT_TRUE(window().hasSimulationPicture);
}

// The dialog edits a copy: while it and its warnings are up the parameters keep what they
// held, and OK and the close box alike hand the typed values back when the cycle ends.
TEST_F(ProgramTest, TheDialogEditsACopyAndHandsItBackWhenItsCycleEnds) {
    parameters().ionCount = 1;
    const struct {
        const char* tilt;
        bool ok;
    } ends[] = {{"45", true}, {"60", false}};
    for (const auto& end : ends) {
        SCOPED_TRACE(end.tilt);
        const std::string before = parameters().tiltText;
        std::vector<std::string> seenWhileOpen;
        driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
            d.clearText(tiltField);
            d.typeText(tiltField, end.tilt);
            seenWhileOpen.push_back(parameters().tiltText);
            d.typeText(beamVoltageField, "0");   // "300": the warning, then the dialog again
        });
        driver.whileMessageBoxShown([&](const pt::MessageBoxRecord& box) {
            // The range warning, not the run's out-of-frame question that OK's run may ask
            // under the same caption.
            if (box.caption == "WARNING" && box.text != restartQuestionText) {
                seenWhileOpen.push_back(parameters().tiltText);
            }
        });
        std::string reopenedTilt;
        driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
            reopenedTilt = d.text(tiltField);
            seenWhileOpen.push_back(parameters().tiltText);
            if (end.ok) {
                d.click(platform::idOk);
            } else {
                d.closeBox();
            }
        });
        command(110);
        driver.whileMessageBoxShown(nullptr);
        EXPECT_EQ(seenWhileOpen, std::vector<std::string>(3, before));
        EXPECT_EQ(reopenedTilt, end.tilt);
        EXPECT_STREQ(parameters().tiltText, end.tilt);
        EXPECT_DOUBLE_EQ(parameters().tiltDeg, std::atof(end.tilt));
        EXPECT_STREQ(parameterSnapshot().tiltText, end.tilt);
        EXPECT_STREQ(parameters().eoText, "30");
        EXPECT_EQ(window().skipNextPaint, false);
    }
    EXPECT_TRUE(window().hasSimulationPicture);   // OK ran; the close box did not
}

TEST_F(ProgramTest, IonCountEdgesAndAcceptedForms) {
    // Each case edits "100" key by key; every text on the way is checked as it appears.
    struct Case {
        int backspaces;
        const char* keys;
        bool accepted;
        const char* finalText;
    };
    const Case cases[] = {
        {2, "0000", true, "10000"},   // 10000 is the most
        {2, "0001", false, "10001"},
        {0, ".0", true, "100.0"},     // a whole number written with a decimal point
        {0, ".5", false, "100.5"},
        {2, "e3", false, "1e3"},      // "1e" still reads 1; "1e3" reads 1000 as a number
    };
    for (const Case& c : cases) {
        driver.clearMessageBoxes();
        bool open = false;
        std::string text;
        driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
            d.backspace(ionCountField, c.backspaces);
            d.typeKeys(c.keys);
            open = d.isOpen();
            text = open ? d.text(ionCountField) : "";
            if (open) {
                d.closeBox();
            }
        });
        if (!c.accepted) {
            driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) { d.closeBox(); });
        }
        command(110);
        EXPECT_EQ(open, c.accepted) << c.finalText;
        if (c.accepted) {
            EXPECT_EQ(text, c.finalText);
            EXPECT_STREQ(parameters().nText, c.finalText);
        } else {
            ASSERT_EQ(driver.messageBoxes().size(), 1u) << c.finalText;
            EXPECT_EQ(driver.messageBoxes()[0].text, "Input a proper value!\n    (N=1,2,3,..,10000)");
        }
        // Put the count back for the next case.
        std::snprintf(parameters().nText, sizeof parameters().nText, "100");
    }
}

TEST_F(ProgramTest, OkWithDensityZeroWarnsOnceAndDoesNotRun) {
    driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) {
        d.clearText(densityField);   // reads 0: passes while typing
        EXPECT_TRUE(d.isOpen());
        d.click(platform::idOk);
    });
    parameters().trajectoryZoom = 2.0;
    command(110);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, "Input a proper value!\n           (0<Rho<23)");
    EXPECT_EQ(driver.messageBoxes()[0].caption, "WARNING");
    EXPECT_EQ(driver.dialogs().size(), 1u);   // not opened again
    EXPECT_FALSE(window().hasSimulationPicture);
    EXPECT_EQ(run().statistics().ions, 0u);
    EXPECT_EQ(parameters().trajectoryZoom, 2.0);   // no run, so no end-of-run reset

    // 0.001 runs.
    driver.clearMessageBoxes();
    driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) {
        // The lookup has put the element's density back; the new one replaces it.
        d.selectAll(densityField);
        d.typeKeys("0.001");
        d.click(platform::idOk);
    });
    parameters().ionCount = 1;
    command(110);
    for (const pt::MessageBoxRecord& box : driver.messageBoxes()) {
        EXPECT_EQ(box.buttons, pt::MessageBoxButtons::YesNo) << box.text;   // only the question
    }
    EXPECT_DOUBLE_EQ(parameters().densityGPerCc, 0.001);
    EXPECT_TRUE(window().hasSimulationPicture);
}

TEST_F(ProgramTest, FirstOpeningShowsSiliconLaterOnesInNumberModeShowNameUnknown) {
    std::string firstName, secondName;
    driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
        firstName = d.text(specimenNameField);
        d.closeBox();
    });
    driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
        secondName = d.text(specimenNameField);
        d.closeBox();
    });
    command(110);
    EXPECT_EQ(parameters().specimenMode, SpecimenMode::numbers);   // the close box leaves number mode
    command(110);
    EXPECT_EQ(firstName, "Silicon");
    EXPECT_EQ(secondName, "Name Unknown");
    EXPECT_TRUE(driver.messageBoxes().empty());
}

TEST_F(ProgramTest, WholeAtomicNumberInNumberModeLooksUpWeightAndDensity) {
    // Second opening: number mode.
    driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) { d.closeBox(); });
    std::string weight, density, weightAfterFraction;
    driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
        d.backspace(atomicNumberField, 1);   // "1": hydrogen
        d.typeKeys("3");                     // "13": aluminium
        weight = d.text(atomicWeightField);
        density = d.text(densityField);
        d.typeKeys(".5");                    // 13.5: accepted, no lookup
        weightAfterFraction = d.text(atomicWeightField);
        d.closeBox();
    });
    command(110);
    command(110);
    EXPECT_EQ(weight, "26.982");
    EXPECT_EQ(density, "2.7");
    EXPECT_EQ(weightAfterFraction, "26.982");
    EXPECT_DOUBLE_EQ(parameters().targetZ, 13.5);
    EXPECT_EQ(std::string(parameters().specimenName), "Name Unknown");
}

TEST_F(ProgramTest, ChangedAtomicNumberInNamedModeShowsNameUnknownWithoutLookup) {
    std::string name, weight;
    driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
        d.backspace(atomicNumberField, 1);   // "1"
        d.typeKeys("3");                     // "13"
        name = d.text(specimenNameField);
        weight = d.text(atomicWeightField);
        d.click(platform::idOk);
    });
    parameters().ionCount = 1;
    command(110);
    EXPECT_EQ(name, "Name Unknown");
    EXPECT_EQ(weight, "28.0855");             // named mode: no lookup
    EXPECT_TRUE(driver.messageBoxes().empty());
    EXPECT_EQ(parameters().specimenMode, SpecimenMode::numbers);
}

TEST_F(ProgramTest, MissingElementFilesWarnAndKeepTheTypedValues) {
    std::filesystem::remove("aw_data");
    std::filesystem::remove("aro_data");
    driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) { d.closeBox(); });
    // Number mode: the opening fills the atomic number, which looks up both files.
    driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) { d.closeBox(); });
    command(110);
    EXPECT_TRUE(driver.messageBoxes().empty());
    command(110);
    ASSERT_EQ(driver.messageBoxes().size(), 2u);
    EXPECT_EQ(driver.messageBoxes()[0].text,
              "Put the file, AW_DATA,\n in the same directory\n in which ZEPHOS program is "
              "installed.");
    EXPECT_EQ(driver.messageBoxes()[1].text,
              "Put the file, ARO_DATA,\n in the same directory\n in which ZEPHOS program is "
              "installed.");
    for (const pt::MessageBoxRecord& box : driver.messageBoxes()) {
        EXPECT_EQ(box.caption, "WARNING");
        EXPECT_EQ(box.icon, pt::MessageBoxIcon::Warning);
        EXPECT_EQ(box.owner, mainWindow);
    }
    EXPECT_STREQ(parameters().twText, "28.0855");
    EXPECT_STREQ(parameters().rhoText, "2.34");
}

TEST_F(ProgramTest, OutOfRangeValueFromElsewhereIsReplacedNotWarnedForever) {
    // A text the dialog itself refuses on opening, as a hand-edited specimen file can bring.
    std::snprintf(parameters().eoText, sizeof parameters().eoText, "500");
    std::string shown;
    driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
        shown = d.text(beamVoltageField);
        d.closeBox();
    });
    command(110);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, "Input a proper value!\n          (1<=Eo<=100)");
    EXPECT_EQ(shown, "30");
}

TEST_F(ProgramTest, OutOfRangeValuesFromElsewhereInTwoFieldsAreEachReplacedAndTheDialogOpens) {
    std::snprintf(parameters().eoText, sizeof parameters().eoText, "500");
    std::snprintf(parameters().tiltText, sizeof parameters().tiltText, "95");
    bool opened = false;
    std::string eo, tilt;
    driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
        opened = true;
        eo = d.text(beamVoltageField);
        tilt = d.text(tiltField);
        d.closeBox();
    });
    command(110);
    ASSERT_EQ(driver.messageBoxes().size(), 2u);
    EXPECT_EQ(driver.messageBoxes()[0].text, "Input a proper value!\n          (1<=Eo<=100)");
    EXPECT_EQ(driver.messageBoxes()[1].text, "Input a proper value!\n          (0<=Tilt<90)");
    EXPECT_TRUE(opened) << "the user gets the dialog once both are put back";
    EXPECT_EQ(eo, "30");
    EXPECT_EQ(tilt, "0");
}

// Writes a copy of the element weights with one record replaced, into the working folder.
void writeWeightsWith(const char* record, const char* replacement) {
    std::ifstream in(std::string(ZEPHOS_DATA_DIR) + "/aw_data");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find(record);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen(record), replacement);
    std::ofstream("aw_data") << text;
}

TEST_F(ProgramTest, TypingABrokenElementAgainBringsTheDialogBackEachTime) {
    writeWeightsWith("=26.982;", "=999;");
    driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) { d.closeBox(); });
    command(110);   // the first opening is for the named specimen; now by numbers
    const std::size_t boxesBefore = driver.messageBoxes().size();
    for (int attempt = 0; attempt < 2; ++attempt) {
        driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) {
            d.backspace(atomicNumberField, 1);
            d.typeKeys("3");   // 13: the lookup brings the broken weight
        });
    }
    bool third = false;
    driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
        third = true;
        d.click(platform::idOk);
    });
    command(110);
    EXPECT_EQ(driver.messageBoxes().size(), boxesBefore + 2);
    EXPECT_TRUE(third) << "a refusal the user brought about goes back to the dialog";
    EXPECT_EQ(run().statistics().ions, 100u);
}

TEST_F(ProgramTest, AValueRefusedAgainAsItIsPutBackEndsTheCommand) {
    // The built-in specimen's own record is broken: whenever the dialog opens by numbers,
    // the lookup brings the same refused weight back, however often it is put back.
    writeWeightsWith("=28.0855;", "=999;");
    driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) { d.closeBox(); });
    command(110);
    const std::size_t boxesBefore = driver.messageBoxes().size();
    command(110);
    EXPECT_EQ(driver.messageBoxes().size(), boxesBefore + 2);
    EXPECT_FALSE(window().hasSimulationPicture);
    EXPECT_EQ(run().statistics().ions, 0u);
}

struct OkRefusalCase {
    const char* name;
    int field;
    const char* typed;       // replaces the field's text, key by key
    const char* warning;     // null: accepted, the run starts
    const char* restored;
};

void PrintTo(const OkRefusalCase& c, std::ostream* os) { *os << c.name; }

class NumberTextAtOk : public ProgramTest, public ::testing::WithParamInterface<OkRefusalCase> {};

TEST_P(NumberTextAtOk, IsRefusedUnlessWhollyANumber) {
    // Each keystroke passes (the readings stop at the comma or the word), but the status
    // line would show a value the run did not use: OK refuses it with that field's warning.
    const OkRefusalCase& c = GetParam();
    std::string reopenedText;
    int focused = 0;
    driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
        d.selectAll(c.field);
        d.typeKeys(c.typed);
        ASSERT_TRUE(d.isOpen()) << "every keystroke is accepted";
        d.click(platform::idOk);
    });
    driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
        reopenedText = d.text(c.field);
        focused = d.focusedId();
        d.closeBox();
    });
    command(110);
    if (c.warning == nullptr) {
        EXPECT_TRUE(driver.messageBoxes().empty());
        EXPECT_EQ(run().statistics().ions, 100u);
        EXPECT_EQ(driver.pendingDialogScripts(), 1u);
        return;
    }
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, c.warning);
    EXPECT_EQ(reopenedText, c.restored);
    EXPECT_EQ(focused, c.field);
    EXPECT_EQ(run().statistics().ions, 0u);
}

const OkRefusalCase okRefusalCases[] = {
    {"DecimalComma", beamVoltageField, "2,5", "Input a proper value!\n          (1<=Eo<=100)", "30"},
    {"ThousandsSeparator", ionCountField, "1,000", "Input a proper value!\n    (N=1,2,3,..,10000)",
     "100"},
    {"TrailingWord", beamVoltageField, "50 kilovolts", "Input a proper value!\n          (1<=Eo<=100)",
     "30"},
    {"TiltWithUnit", tiltField, "45deg", "Input a proper value!\n          (0<=Tilt<90)", "0"},
    {"TrailingBlank", beamVoltageField, "25 ", nullptr, nullptr},
    {"Exponent", beamVoltageField, "2.5e1", nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Fields, NumberTextAtOk, ::testing::ValuesIn(okRefusalCases),
                         [](const ::testing::TestParamInfo<OkRefusalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ProgramTest, ElementFileWithAnOutOfRangeWeightWarnsOnceAndReopensWithTheBuiltInSpecimen) {
    // Aluminium's record in a hand-edited file: plainly out of range, and so long that the
    // field's nine characters would cut it to an acceptable-looking 1.2345679.
    for (const char* record : {"=999;", "=123456789;"}) {
        SCOPED_TRACE(record);
        {
            std::ifstream in(std::string(ZEPHOS_DATA_DIR) + "/aw_data");
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::size_t at = text.find("=26.982;");
            ASSERT_NE(at, std::string::npos);
            text.replace(at, std::strlen("=26.982;"), record);
            std::ofstream("aw_data") << text;
        }
        driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) { d.closeBox(); });
        command(110);   // the first opening is for the named specimen; now by numbers
        const std::size_t boxesBefore = driver.messageBoxes().size();
        driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) {
            d.backspace(atomicNumberField, 1);
            d.typeKeys("3");   // 13: the lookup brings the broken weight
        });
        std::string tz, tw, rho;
        driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
            tz = d.text(atomicNumberField);
            tw = d.text(atomicWeightField);
            rho = d.text(densityField);
            d.click(platform::idOk);
        });
        command(110);
        const auto& boxes = driver.messageBoxes();
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(boxes.back().text, "Input a proper value!\n           (1<=Tw<=260)");
        // Back to the built-in specimen, texts and numbers alike, and the user has the dialog.
        EXPECT_EQ(tz, "14");
        EXPECT_EQ(tw, "28.0855");
        EXPECT_EQ(rho, "2.34");
        const SimulationParameters& p = parameters();
        EXPECT_EQ(p.targetZ, 14);
        EXPECT_DOUBLE_EQ(p.targetMass, 28.0855);
        EXPECT_DOUBLE_EQ(p.densityGPerCc, 2.34);
        EXPECT_EQ(run().statistics().ions, 100u);
    }
}

// A damaged record of the element typed (magnesium's, reached as 1 then 12): the warning
// names the file and the atomic number, and the fields never keep hydrogen's values from
// the keystroke before; the dialog comes back with the built-in specimen.
TEST_F(ProgramTest, UnreadableElementRecordWarnsAndNeverShowsAnotherElementsValues) {
    for (const char* file : {"aw_data", "aro_data"}) {
        SCOPED_TRACE(file);
        {
            std::ifstream in(std::string(ZEPHOS_DATA_DIR) + "/" + file);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::size_t at = text.find("12 Mg=");
            ASSERT_NE(at, std::string::npos);
            const std::size_t end = text.find(';', at);
            text.replace(at, end - at, "12 Mg=damaged record, far too long");
            std::ofstream(file) << text;
        }
        driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) { d.closeBox(); });
        command(110);   // the first opening is for the named specimen; now by numbers
        const std::size_t boxesBefore = driver.messageBoxes().size();
        driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) {
            d.backspace(atomicNumberField, 1);   // 1: hydrogen's weight and density
            d.typeKeys("2");                     // 12: the damaged record
        });
        std::string tz, tw, rho;
        driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
            tz = d.text(atomicNumberField);
            tw = d.text(atomicWeightField);
            rho = d.text(densityField);
            d.closeBox();
        });
        command(110);
        const auto& boxes = driver.messageBoxes();
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(boxes.back().text, std::string("The record of element 12\n in the file, ") +
                                         (file == std::string("aw_data") ? "AW_DATA" : "ARO_DATA") +
                                         ",\n cannot be read.");
        EXPECT_EQ(tz, "14");
        EXPECT_EQ(tw, "28.0855");
        EXPECT_EQ(rho, "2.34");
        const SimulationParameters& p = parameters();
        EXPECT_EQ(p.targetZ, 14);
        EXPECT_DOUBLE_EQ(p.targetMass, 28.0855);
        EXPECT_DOUBLE_EQ(p.densityGPerCc, 2.34);
        std::filesystem::copy_file(std::string(ZEPHOS_DATA_DIR) + "/" + file, file,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(ProgramTest, DialogThatCannotBeShownGivesTheSystemErrorAndRunsAsBefore) {
    driver.failDialog("INPUT_ATOM_DLG");
    parameters().ionCount = 1;
    command(110);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    const pt::MessageBoxRecord& box = driver.messageBoxes()[0];
    EXPECT_EQ(box.text, "Unable to display dialog");
    EXPECT_EQ(box.caption, "System Error");
    EXPECT_EQ(box.icon, pt::MessageBoxIcon::Stop);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_TRUE(box.systemModal);
    EXPECT_TRUE(window().hasSimulationPicture);   // the run starts with the current values
}

TEST_F(ProgramTest, LanguageDialogTakesAClickAtOnceEvenWhenClosed) {
    int checkedEnglish = -1, checkedJapanese = -1;
    driver.onDialog("LANGSELECT_DLG", [&](pt::DialogScript& d) {
        checkedEnglish = d.isChecked(englishRadioId);
        checkedJapanese = d.isChecked(japaneseRadioId);
        d.click(japaneseRadioId);
        d.closeBox();
    });
    command(146);
    EXPECT_EQ(checkedEnglish, 1);
    EXPECT_EQ(checkedJapanese, 0);
    EXPECT_EQ(programState().displayLanguage, 1);

    driver.onDialog("LANGSELECT_DLG", [&](pt::DialogScript& d) {
        checkedEnglish = d.isChecked(englishRadioId);
        checkedJapanese = d.isChecked(japaneseRadioId);
        d.click(englishRadioId);
        d.click(platform::idOk);
    });
    command(146);
    EXPECT_EQ(checkedEnglish, 0);
    EXPECT_EQ(checkedJapanese, 1);
    EXPECT_EQ(programState().displayLanguage, 0);
}

// The keyboard alone: Tab to "English", then the arrows choose (Right, Left, Down), and Enter.
TEST_F(ProgramTest, LanguageDialogIsChosenWithTheArrowKeys) {
    using Arrow = pt::DialogScript::Arrow;
    std::vector<std::string> seen;   // "focused/checked" after Tab and after each arrow
    driver.onDialog("LANGSELECT_DLG", [&](pt::DialogScript& d) {
        const auto note = [&] {
            seen.push_back(std::to_string(d.focusedId()) + "/" +
                           (d.isChecked(japaneseRadioId) ? "Japanese" : "") +
                           (d.isChecked(englishRadioId) ? "English" : ""));
        };
        for (int i = 0; i < 4 && d.focusedId() != englishRadioId; ++i) d.pressTab();
        note();
        for (Arrow arrow : {Arrow::Right, Arrow::Left, Arrow::Down}) {
            d.pressArrow(arrow);
            note();
        }
        d.pressEnter();
    });
    command(146);
    EXPECT_EQ(seen, (std::vector<std::string>{"147/English", "148/Japanese", "147/English",
                                              "148/Japanese"}));
    EXPECT_EQ(programState().displayLanguage, 1);
    ASSERT_FALSE(driver.dialogs().empty());
    EXPECT_EQ(driver.dialogs().back().result, 1) << "ended by OK";
}

}  // namespace
}  // namespace zephos::e2e
