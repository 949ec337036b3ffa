// What differs between zephos32 and zephos16, each case checked on the build the process
// plays against that build's row: the display language found at start, the Japanese hints
// one pixel lower, the screen saver switched with or without telling other windows, the print
// record's size, the ion count above 32767, and the arithmetic handed to the engine.
#include "program_fixture.h"

#include "input/parameters_dialog.h"
#include "shell/display_language.h"
#include "shell/tool_bar.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace zephos::e2e {
namespace {

namespace fs = std::filesystem;

// A system folder for one case: with a system.ini holding the text given, or none.
class SystemFolder {
public:
    explicit SystemFolder(const char* name, const char* systemIni) {
        folder = fs::current_path() / name;
        fs::create_directories(folder);
        if (systemIni != nullptr) {
            std::ofstream(folder / "system.ini") << systemIni;
        }
        const char* old = std::getenv("ZEPHOS_SYSTEM_DIR");
        previous = old != nullptr ? old : "";
        setenv("ZEPHOS_SYSTEM_DIR", folder.c_str(), 1);
    }
    ~SystemFolder() { setenv("ZEPHOS_SYSTEM_DIR", previous.c_str(), 1); }

private:
    fs::path folder;
    std::string previous;
};

// zephos16 reads the code page from system.ini, by default 932 when the Japanese hint font
// can be made; zephos32 takes the locale's, which is not Japanese here, whatever the file.
TEST_F(ProgramTest, DisplayLanguageAtStartFromSystemIniInZephos16Only) {
    const bool readsSystemIni = build().variant == &zephos16Variant;
    const struct {
        const char* name;
        const char* systemIni;   // null: no file
        bool fontRefused;
        int zephos16Language;
    } cases[] = {
        {"japanese", "[boot]\nshell=progman.exe\n[boot.description]\ncodepage=932\n", false, 1},
        {"us", "[boot.description]\ncodepage=437\n", false, 0},
        {"us-font-refused", "[boot.description]\ncodepage=437\n", true, 0},
        {"japanese-font-refused", "[Boot.Description]\nCodePage = 932\n", true, 1},
        {"no-entry", "[boot.description]\nkeyboard.typ=Enhanced\n[386Enh]\ncodepage=437\n",
         false, 1},
        {"no-entry-font-refused", "[boot.description]\n", true, 0},
        {"no-file", nullptr, false, 1},
        {"no-file-font-refused", nullptr, true, 0},
        {"other-code-page", "[boot.description]\ncodepage=850\n", false, 0},
    };
    for (const auto& c : cases) {
        SystemFolder folder(c.name, c.systemIni);
        platform::hooks::refuseFontCreation(c.fontRefused);
        programState().displayLanguage = -1;
        detectDisplayLanguage(mainWindow);
        platform::hooks::refuseFontCreation(false);
        EXPECT_EQ(programState().displayLanguage, readsSystemIni ? c.zephos16Language : 0)
            << c.name;
    }
}

// The detection runs as the main window is made.
class JapaneseSystemTest : public ProgramTest {
protected:
    void SetUp() override {
        folder = std::make_unique<SystemFolder>(
            "japanese-at-start", "[boot.description]\ncodepage=932\n");
        ProgramTest::SetUp();
    }
    void TearDown() override {
        ProgramTest::TearDown();
        folder.reset();
    }
    std::unique_ptr<SystemFolder> folder;
};

TEST_F(JapaneseSystemTest, Zephos16StartsJapaneseOnASystemWithCodePage932) {
    EXPECT_EQ(programState().displayLanguage, build().variant == &zephos16Variant ? 1 : 0);
}

// Japanese hints in MS Gothic at the build's y (zephos16: one pixel below the English ones).
TEST_F(ProgramTest, JapaneseHintsSitAtTheBuildsHeight) {
    programState().displayLanguage = 1;
    dispatchPending();
    platform::hooks::mouseMove(mainWindow, 150, 8);
    dispatchPending();
    ASSERT_STREQ(currentHintText(), "Specimen");
    platform::FontSpec gothic;
    gothic.height = 12;
    gothic.weight = 400;
    gothic.charSet = shiftJisCharSet;
    gothic.faceName = gothicFaceShiftJis;
    const int y = build().japaneseHintY;
    EXPECT_TRUE(showsText(hintX, y, "Specimen", platform::rgb(0, 0, 0), &gothic, true));
    // Anywhere else the strokes do not line up: the height is the build's, not the other's.
    const int otherY = y == 4 ? 5 : 4;
    EXPECT_FALSE(showsText(hintX, otherY, "Specimen", platform::rgb(0, 0, 0), &gothic, true));
    EXPECT_EQ(toolBarHintY(1), y);
    EXPECT_EQ(toolBarHintY(0), build().englishHintY);
}

std::intptr_t otherProgramProc(platform::WindowHandle window, const platform::Message& message);
int settingChangesSeen = 0;

std::intptr_t otherProgramProc(platform::WindowHandle window, const platform::Message& message) {
    if (message.id == platform::msgSettingChange) {
        ++settingChangesSeen;
    }
    return platform::defWindowProc(window, message);
}

// A screen saver that is on at start: switched off for the program's life and on again at
// Exit. zephos32 announces each switch to the other windows; zephos16 tells nobody.
class ScreenSaverTest : public ProgramTest {
protected:
    void SetUp() override {
        platform::hooks::useStandInScreenSaver(true);
        platform::WindowClass other;
        other.procedure = otherProgramProc;
        other.className = "AnotherProgram";
        ASSERT_TRUE(platform::registerClass(other));
        otherWindow = platform::createWindow(0, "AnotherProgram", "another program",
                                             platform::wsOverlappedWindow, 0, 0, 200, 100,
                                             nullptr, 0, nullptr, nullptr);
        ASSERT_NE(otherWindow, nullptr);
        settingChangesSeen = 0;
        ProgramTest::SetUp();
    }
    void TearDown() override {
        ProgramTest::TearDown();
        platform::hooks::endStandInScreenSaver();
    }
    platform::WindowHandle otherWindow = nullptr;
};

TEST_F(ScreenSaverTest, SwitchedOffAndOnAnnouncedByZephos32Only) {
    dispatchPending();
    EXPECT_FALSE(platform::hooks::standInScreenSaverActive());
    EXPECT_TRUE(programState().screenSaverWasActive);
    const int perSwitch = build().screenSaverChangeAnnounced ? 1 : 0;
    EXPECT_EQ(settingChangesSeen, perSwitch);
    command(command::exit);
    dispatchPending();
    EXPECT_TRUE(platform::hooks::standInScreenSaverActive());
    EXPECT_EQ(settingChangesSeen, 2 * perSwitch);
}

TEST_F(ProgramTest, PrintRecordTakesTheBuildsSize) {
    const platform::PrintDialogRecord& record = programState().printDialogRecord;
    EXPECT_EQ(record.structSize, build().printDialogRecordSize);
    EXPECT_EQ(record.owner, mainWindow);
    EXPECT_EQ(record.flags, 0x90Cu);
}

// The shell hands the engine its build's arithmetic (the seed's int, the constants' form).
TEST_F(ProgramTest, EngineComputesInTheBuildsInt) {
    EXPECT_EQ(run().arithmetic().integerWidth, build().integerWidth);
    EXPECT_EQ(run().arithmetic().constantForm, build().integerWidth == IntegerWidth::bits16
                                                    ? ConstantForm::quotients
                                                    : ConstantForm::products);
}

// Texts above 32767 in the number of ions: zephos16 reads them wrapped (75536 as 10000,
// 65636 as 100) and refuses them because that is not their numeric reading; zephos32 refuses
// them as above 10000. Either way the warning, and the count comes back.
TEST_F(ProgramTest, IonCountAbove32767IsRefusedWithTheWarning) {
    for (const char* typed : {"32768", "65636", "75536", "131172"}) {
        driver.clearMessageBoxes();
        bool stayedOpen = true;
        driver.onDialog("INPUT_ATOM_DLG", [&](pt::DialogScript& d) {
            // The whole text at once, as a change of the field (typing would be refused at
            // the first digit past 10000).
            platform::setDlgItemText(d.handle(), ionCountField, typed);
            stayedOpen = d.isOpen();
            if (stayedOpen) {
                d.closeBox();
            }
        });
        driver.onDialog("INPUT_ATOM_DLG", [](pt::DialogScript& d) { d.closeBox(); });
        command(110);
        EXPECT_FALSE(stayedOpen) << typed;
        ASSERT_EQ(driver.messageBoxes().size(), 1u) << typed;
        EXPECT_EQ(driver.messageBoxes()[0].text, "Input a proper value!\n    (N=1,2,3,..,10000)");
        EXPECT_STREQ(parameters().nText, "100") << typed;
        EXPECT_EQ(parameters().ionCount, 100) << typed;
    }
}

}  // namespace
}  // namespace zephos::e2e
