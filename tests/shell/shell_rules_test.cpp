// The shell's fixed rules: the creation rectangle from the screen size, the tool bar's
// command numbers and hint zones, the command table's reach, and the display language.
#include "shell/display_language.h"
#include "shell/main_window.h"
#include "shell/tool_bar.h"

#include <gtest/gtest.h>

#include <string>

namespace zephos {
namespace {

TEST(InitialWindowRect, FivePercentInAndNinetyPercentOfTheScreen) {
    struct Case {
        int screenW, screenH, x, y, w, h;
    };
    const Case cases[] = {
        {1024, 768, 51, 38, 921, 691},
        {800, 600, 40, 30, 720, 540},
        {640, 480, 32, 24, 576, 432},
    };
    for (const Case& c : cases) {
        const platform::Rect r = initialWindowRect(c.screenW, c.screenH);
        EXPECT_EQ(r.left, c.x) << c.screenW;
        EXPECT_EQ(r.top, c.y) << c.screenW;
        EXPECT_EQ(r.right - r.left, c.w) << c.screenW;
        EXPECT_EQ(r.bottom - r.top, c.h) << c.screenW;
    }
}

TEST(ToolBar, ButtonsSendTheirMenuCommandsAndSpacersNothing) {
    const int expected[][2] = {{138, 0},   {139, 101}, {140, 104}, {141, 106}, {142, 107},
                               {143, 109}, {144, 110}, {145, 0},   {137, 0},   {146, 0}};
    for (const auto& pair : expected) {
        EXPECT_EQ(toolButtonCommand(pair[0]), pair[1]) << pair[0];
    }
}

TEST(ToolBar, HintZonesOnTheButtonRow) {
    struct Case {
        int x, y, picture;
        const char* hint;   // null: no hint
    };
    const int border = 1;
    const Case cases[] = {
        {15, 5, 1, nullptr},          // the left spacer
        {16, 5, 1, "Save As"},        {47, 5, 1, "Save As"},
        {16, 5, 0, nullptr},          // no picture yet: Save As, Print and Copy stay silent
        {48, 5, 0, nullptr},          {80, 5, 0, nullptr},
        {48, 5, 1, "Print"},          {111, 5, 1, "Copy"},
        {112, 5, 0, "Ion Source"},    {143, 5, 0, "Ion Source"},
        {144, 5, 0, "Specimen"},      {176, 5, 0, "Parameters"},
        {207, 5, 0, "Parameters"},    {208, 5, 1, nullptr},   // the right spacer
        {150, 0, 1, nullptr},         // above the button row
        {150, 1, 1, "Specimen"},      {150, 20, 1, "Specimen"},
        {150, 21, 1, nullptr},        // below the row: in the plot
    };
    for (const Case& c : cases) {
        const char* hint = toolBarHintAt(c.x, c.y, border, c.picture);
        if (c.hint == nullptr) {
            EXPECT_EQ(hint, nullptr) << c.x << "," << c.y;
        } else {
            ASSERT_NE(hint, nullptr) << c.x << "," << c.y;
            EXPECT_EQ(std::string(hint), c.hint) << c.x << "," << c.y;
        }
    }
}

TEST(CommandTable, NumbersOutsideTheTableDoNothing) {
    for (int command : {0, 100, 117, 145, 147, 200}) {
        EXPECT_EQ(commandHandler(command), nullptr) << command;
    }
    EXPECT_NE(commandHandler(105), nullptr);
    EXPECT_NE(commandHandler(110), nullptr);
    EXPECT_NE(commandHandler(146), nullptr);
}

TEST(DisplayLanguage, JapaneseOnlyForCodePage932) {
    EXPECT_EQ(displayLanguageForCodePage(932), 1);
    for (unsigned page : {437u, 850u, 1252u, 936u, 65001u}) {
        EXPECT_EQ(displayLanguageForCodePage(page), 0) << page;
    }
}

}  // namespace
}  // namespace zephos
