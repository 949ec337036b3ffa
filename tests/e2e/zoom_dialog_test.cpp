// The zooming-factor dialog as the user meets it: typed and pasted texts with the warning,
// the field on reopening and the plot scale of the next run; Cancel, Escape and the close box;
// a dialog that cannot be shown; the specimen mode brought back.
#include "program_fixture.h"

#include "input/parameters_dialog.h"
#include "input/zoom_dialog.h"

#include <functional>
#include <string>

namespace zephos::e2e {
namespace {

using Action = std::function<void(pt::DialogScript&)>;

struct ZoomCase {
    const char* name;
    Action edit;            // what the user does to the field "100" before OK
    bool warned;
    double percent;         // the factor of the next run, in percent
};

void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.name; }

Action typed(const char* text) {
    return [text](pt::DialogScript& d) {
        d.clearText(zoomField);
        d.typeText(zoomField, text);
    };
}

Action pasted(const char* text) {
    return [text](pt::DialogScript& d) {
        d.clearText(zoomField);
        d.paste(zoomField, text);
    };
}

class ZoomTyping : public ProgramTest, public ::testing::WithParamInterface<ZoomCase> {};

// The default run (Ga into silicon at 30 kV) estimates 18.83 nm, one significant digit 2 x 10:
// the scale is 2 x (10 / factor).
double plotScaleAt(double percent) { return 2 * (10 / (percent * 0.01)); }

TEST_P(ZoomTyping, WarnsReopensWithThePreviousTextAndSetsTheNextRunsScale) {
    const ZoomCase& c = GetParam();
    bool stillOpen = false;
    driver.onDialog("MAGSELECTION_DLG", [&](pt::DialogScript& d) {
        EXPECT_EQ(d.text(zoomField), "100");
        EXPECT_EQ(d.focusedId(), zoomField);
        c.edit(d);
        stillOpen = d.isOpen();
        d.click(platform::idOk);
    });
    std::string reopenedText;
    if (c.warned) {
        driver.onDialog("MAGSELECTION_DLG", [&](pt::DialogScript& d) {
            reopenedText = d.text(zoomField);
            d.click(platform::idOk);
        });
    }
    command(108);

    if (c.warned) {
        ASSERT_EQ(driver.messageBoxes().size(), 1u);
        const pt::MessageBoxRecord& box = driver.messageBoxes()[0];
        EXPECT_EQ(box.text, "Input a proper value!\n          (50<=F<=200)");
        EXPECT_EQ(box.caption, "WARNING");
        EXPECT_EQ(box.icon, pt::MessageBoxIcon::Warning);
        EXPECT_EQ(box.owner, mainWindow);
        EXPECT_EQ(reopenedText, "100");
        EXPECT_EQ(driver.dialogs().size(), 2u);
    } else {
        EXPECT_TRUE(driver.messageBoxes().empty());
        EXPECT_TRUE(stillOpen) << "only a text above 200 ends the dialog while typing";
        EXPECT_EQ(driver.dialogs().size(), 1u);
    }
    EXPECT_DOUBLE_EQ(parameters().trajectoryZoom, c.percent * 0.01);
    EXPECT_EQ(driver.pendingDialogScripts(), 0u);

    parameters().ionCount = 1;
    run().setFixedSeed(7);   // a single ion at a fixed seed: no track near the scale label
    runWithOk();
    EXPECT_DOUBLE_EQ(run().plotScaleNm(), plotScaleAt(c.percent));
    const int surfaceY = static_cast<int>(window().clientHeight * 0.15);
    const std::string label = std::to_string(static_cast<int>(plotScaleAt(c.percent))) + " nm";
    EXPECT_TRUE(showsText(80, surfaceY + 20, label.c_str()));
    // The factor applies to one run.
    EXPECT_EQ(parameters().trajectoryZoom, 1.0);
    EXPECT_STREQ(parameters().zoomText, "100");
}

const ZoomCase zoomCases[] = {
    {"Empty", [](pt::DialogScript& d) { d.clearText(zoomField); }, true, 100},
    {"Letters", typed("abc"), true, 100},
    {"FortyNine", typed("49"), true, 100},
    {"Fifty", typed("50"), false, 50},
    {"TwoHundred", typed("200"), false, 200},   // passes through 2 and 20 unwarned
    {"TwoHundredOne", typed("201"), true, 100}, // ends the dialog at the third key
    {"Zero", typed("0"), true, 100},
    {"Exponent", typed("1e2"), false, 100},
    {"OneHundredFifty", typed("150"), false, 150},
    // A paste is cut to the field's 15 characters before it is read.
    {"PastedLongNumber", pasted("150000000000000000000"), true, 100},
    {"PastedLongText", pasted("   75 percent of the size"), false, 75},
    {"PastedTinyFraction", pasted("0.00000000000001234"), true, 100},
};

INSTANTIATE_TEST_SUITE_P(Texts, ZoomTyping, ::testing::ValuesIn(zoomCases),
                         [](const ::testing::TestParamInfo<ZoomCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ProgramTest, ZoomFieldKeepsFifteenCharacters) {
    driver.onDialog("MAGSELECTION_DLG", [](pt::DialogScript& d) {
        EXPECT_EQ(d.limit(zoomField), 15);
        d.clearText(zoomField);
        d.paste(zoomField, "   75 percent of the size");
        EXPECT_EQ(d.text(zoomField), "   75 percent o");
        d.click(platform::idOk);
    });
    command(108);
    EXPECT_STREQ(parameters().zoomText, "   75 percent o");
}

TEST_F(ProgramTest, ZoomCancelAndEscapeLeaveTheFactorAsItWas) {
    // A factor set earlier stands through a Cancel and an Escape after edits.
    driver.onDialog("MAGSELECTION_DLG", [](pt::DialogScript& d) {
        d.clearText(zoomField);
        d.typeText(zoomField, "150");
        d.click(platform::idOk);
    });
    command(108);
    for (bool escape : {false, true}) {
        driver.onDialog("MAGSELECTION_DLG", [escape](pt::DialogScript& d) {
            EXPECT_EQ(d.text(zoomField), "150");
            d.clearText(zoomField);
            d.typeText(zoomField, "30");
            if (escape) {
                d.pressEscape();
            } else {
                d.click(platform::idCancel);
            }
            EXPECT_FALSE(d.isOpen());
        });
        command(108);
        EXPECT_STREQ(parameters().zoomText, "150") << escape;
        EXPECT_DOUBLE_EQ(parameters().trajectoryZoom, 1.5) << escape;
    }
    EXPECT_TRUE(driver.messageBoxes().empty());
}

TEST_F(ProgramTest, ZoomCloseBoxKeepsAnAcceptableFactorAndWarnsOnASmallOne) {
    driver.onDialog("MAGSELECTION_DLG", [](pt::DialogScript& d) {
        d.clearText(zoomField);
        d.typeText(zoomField, "120");
        d.closeBox();
    });
    window().skipNextPaint = true;
    command(108);
    EXPECT_DOUBLE_EQ(parameters().trajectoryZoom, 1.2);
    EXPECT_FALSE(window().skipNextPaint);
    EXPECT_TRUE(driver.messageBoxes().empty());

    // 30 passes while typing; the close box must not let it reach the run.
    driver.onDialog("MAGSELECTION_DLG", [](pt::DialogScript& d) {
        d.clearText(zoomField);
        d.typeText(zoomField, "30");
        d.closeBox();
    });
    std::string reopened;
    driver.onDialog("MAGSELECTION_DLG", [&](pt::DialogScript& d) {
        reopened = d.text(zoomField);
        d.closeBox();
    });
    command(108);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, "Input a proper value!\n          (50<=F<=200)");
    EXPECT_EQ(reopened, "120");
    EXPECT_DOUBLE_EQ(parameters().trajectoryZoom, 1.2);
}

TEST_F(ProgramTest, ZoomDialogThatCannotBeShownKeepsTheFactor) {
    // Before the dialog ever ran, its percentage is 0: that must not become the factor.
    driver.failDialog("MAGSELECTION_DLG");
    command(108);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    const pt::MessageBoxRecord& box = driver.messageBoxes()[0];
    EXPECT_EQ(box.text, "Unable to display dialog");
    EXPECT_EQ(box.caption, "System Error");
    EXPECT_TRUE(box.systemModal);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(parameters().trajectoryZoom, 1.0);
    parameters().ionCount = 1;
    runWithOk();
    EXPECT_DOUBLE_EQ(run().plotScaleNm(), 20);
}

TEST_F(ProgramTest, ZoomAfterARunWithANamedSpecimenBringsTheNamedModeBack) {
    parameters().ionCount = 1;
    runWithOk();   // the first run counts Silicon as named
    ASSERT_EQ(parameters().specimenMode, SpecimenMode::numbers);
    ASSERT_EQ(parameters().prevSpecimenMode, SpecimenMode::named);
    driver.onDialog("MAGSELECTION_DLG", [](pt::DialogScript& d) { d.click(platform::idOk); });
    command(108);
    EXPECT_EQ(parameters().specimenMode, SpecimenMode::named);
    std::string specimen;
    driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
        specimen = d.text(specimenNameField);
        d.closeBox();
    });
    command(110);
    EXPECT_EQ(specimen, "Silicon");
}

}  // namespace
}  // namespace zephos::e2e
