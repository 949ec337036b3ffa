// The warning of an element file that cannot be opened, seen through the window-system
// layer's test driver: text, caption, icon, button and owner of the box, and the fall-back
// each lookup takes; a record that cannot be read, and a file that is not a regular file.
#include "input/element_data.h"
#include "tests/input/fresh_working_directory.h"

#include "platform/test_driver.h"
#include "platform/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace zephos {
namespace {

namespace fs = std::filesystem;
using platform::testing::MessageBoxButtons;
using platform::testing::MessageBoxIcon;

std::intptr_t ownerWindowProc(platform::WindowHandle window, const platform::Message& message) {
    return platform::defWindowProc(window, message);
}

// One top-level window for the whole binary, made on first use (the Application is made
// by the binary's main).
platform::WindowHandle ownerWindow() {
    static platform::WindowHandle window = [] {
        static const platform::Module module{};
        platform::WindowClass windowClass;
        windowClass.procedure = ownerWindowProc;
        windowClass.instance = &module;
        windowClass.className = "ElementLookupOwner";
        platform::registerClass(windowClass);
        return platform::createWindow(0, "ElementLookupOwner", "Owner",
                                      platform::wsOverlappedWindow, 0, 0, 300, 200, nullptr, 0,
                                      &module, nullptr);
    }();
    return window;
}

class ElementFileWarningTest : public test::FreshWorkingDirectory {
protected:
    void SetUp() override {
        owner_ = ownerWindow();
        ASSERT_NE(owner_, nullptr);
        FreshWorkingDirectory::SetUp();
    }

    platform::WindowHandle owner_ = nullptr;
};

std::string missingText(const char* file) {
    return std::string("Put the file, ") + file +
           ",\n in the same directory\n in which ZEPHOS program is installed.";
}

TEST_F(ElementFileWarningTest, MissingFilesWarnAndKeepTheTypedValues) {
    platform::testing::TestDriver driver;
    SimulationParameters params;
    std::strcpy(params.twText, "28.0855");
    std::strcpy(params.rhoText, " 2.33 g");
    std::strcpy(params.ionName, "Ga (Gallium)");

    EXPECT_DOUBLE_EQ(lookupAtomicWeight(owner_, 14, params), 28.0855);
    EXPECT_DOUBLE_EQ(lookupDensity(owner_, 14, params), 2.33);
    lookupIonName(owner_, 49, params);
    EXPECT_STREQ(params.ionName, "Ga (Gallium)");
    // No memory of an earlier failure: the next lookup warns again.
    EXPECT_DOUBLE_EQ(lookupAtomicWeight(owner_, 2, params), 28.0855);

    const auto& boxes = driver.messageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    const char* files[] = {"AW_DATA", "ARO_DATA", "AN_DATA", "AW_DATA"};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].text, missingText(files[i])) << i;
        EXPECT_EQ(boxes[i].caption, "WARNING") << i;
        EXPECT_EQ(boxes[i].icon, MessageBoxIcon::Warning) << i;
        EXPECT_EQ(boxes[i].buttons, MessageBoxButtons::Ok) << i;
        EXPECT_EQ(boxes[i].owner, owner_) << i;
        EXPECT_FALSE(boxes[i].systemModal) << i;
    }
}

// A record that cannot be read is reported with its file and atomic number, and the caller
// learns it; the fall-back is the current text, as for a missing file.
TEST_F(ElementFileWarningTest, UnreadableRecordWarnsNamingTheFileAndTheAtomicNumber) {
    std::ofstream("aw_data") << "weights;\n1 H=1.008;\n";
    std::ofstream("aro_data") << "densities;\n1 H=0.0708;\n2 He=0.125 ends here without";
    std::ofstream("an_data") << "names;\n1 H=H (Hydrogen);\n";
    platform::testing::TestDriver driver;
    SimulationParameters params;
    RecordLookup outcome = RecordLookup::Found;
    EXPECT_DOUBLE_EQ(lookupAtomicWeight(owner_, 26, params, &outcome), 28.0855);
    EXPECT_EQ(outcome, RecordLookup::NotFound);
    EXPECT_DOUBLE_EQ(lookupDensity(owner_, 2, params, &outcome), 2.34);
    EXPECT_EQ(outcome, RecordLookup::NotFound);
    lookupIonName(owner_, 92, params, &outcome);
    EXPECT_EQ(outcome, RecordLookup::NotFound);
    EXPECT_STREQ(params.ionName, "Ga (Gallium)");
    EXPECT_DOUBLE_EQ(lookupAtomicWeight(owner_, 1, params, &outcome), 1.008);
    EXPECT_EQ(outcome, RecordLookup::Found);

    const auto& boxes = driver.messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "The record of element 26\n in the file, AW_DATA,\n cannot be read.");
    EXPECT_EQ(boxes[1].text, "The record of element 2\n in the file, ARO_DATA,\n cannot be read.");
    EXPECT_EQ(boxes[2].text, "The record of element 92\n in the file, AN_DATA,\n cannot be read.");
    for (const auto& box : boxes) {
        EXPECT_EQ(box.caption, "WARNING");
        EXPECT_EQ(box.icon, MessageBoxIcon::Warning);
        EXPECT_EQ(box.owner, owner_);
    }
}

// A folder or a FIFO where an element file belongs is a missing file: warned about, and the
// FIFO (with no writer) is not waited on. A hang ends the binary through the alarm.
TEST_F(ElementFileWarningTest, FolderAndFifoCountAsMissing) {
    fs::create_directory("aw_data");
    ASSERT_EQ(::mkfifo("aro_data", 0600), 0);
    ASSERT_EQ(::mkfifo("an_data", 0600), 0);
    platform::testing::TestDriver driver;
    SimulationParameters params;
    ::alarm(20);
    RecordLookup weight = RecordLookup::Found;
    RecordLookup density = RecordLookup::Found;
    RecordLookup name = RecordLookup::Found;
    EXPECT_DOUBLE_EQ(lookupAtomicWeight(owner_, 26, params, &weight), 28.0855);
    EXPECT_DOUBLE_EQ(lookupDensity(owner_, 26, params, &density), 2.34);
    lookupIonName(owner_, 26, params, &name);
    ::alarm(0);
    EXPECT_EQ(weight, RecordLookup::CannotOpen);
    EXPECT_EQ(density, RecordLookup::CannotOpen);
    EXPECT_EQ(name, RecordLookup::CannotOpen);
    const auto& boxes = driver.messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, missingText("AW_DATA"));
    EXPECT_EQ(boxes[1].text, missingText("ARO_DATA"));
    EXPECT_EQ(boxes[2].text, missingText("AN_DATA"));
}

}  // namespace
}  // namespace zephos
