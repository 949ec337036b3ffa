// The warning of an element file that cannot be opened, seen through the window-system
// layer's test driver: text, caption, icon, button and owner of the box, and the fall-back
// each lookup takes; a record that is only missing shows nothing.
#include "input/element_data.h"
#include "tests/input/fresh_working_directory.h"

#include "platform/platform.h"
#include "platform/test_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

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

TEST_F(ElementFileWarningTest, RecordNotFoundShowsNoMessage) {
    std::ofstream("aw_data") << "weights;\n1 H=1.008;\n";
    std::ofstream("aro_data") << "densities;\n1 H=0.0708;\n";
    std::ofstream("an_data") << "names;\n1 H=H (Hydrogen);\n";
    platform::testing::TestDriver driver;
    SimulationParameters params;
    EXPECT_DOUBLE_EQ(lookupAtomicWeight(owner_, 2, params), 28.0855);
    EXPECT_DOUBLE_EQ(lookupDensity(owner_, 2, params), 2.34);
    lookupIonName(owner_, 2, params);
    EXPECT_STREQ(params.ionName, "Ga (Gallium)");
    EXPECT_DOUBLE_EQ(lookupAtomicWeight(owner_, 1, params), 1.008);
    EXPECT_TRUE(driver.messageBoxes().empty());
}

}  // namespace
}  // namespace zephos
