// The Help menu's boxes compared with their texts line by line, blanks included, and the
// Tools menu's sibling programs: started and not waited for, refused when missing or not
// executable, looked for on the search path by zephos16 only, never read by a shell.
#include "program_fixture.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zephos::e2e {
namespace {

namespace fs = std::filesystem;

std::string joinLines(const std::vector<std::string>& lines, bool finalLineFeed) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || finalLineFeed) {
            text += '\n';
        }
    }
    return text;
}

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// A command line of How to Use: two blanks, an asterisk, the name, the padding, ": ", the text.
std::string commandLine(const char* name, int padding, const char* description) {
    return "  *" + std::string(name) + spaces(padding) + ": " + description;
}

struct HelpCase {
    int command;
    const char* caption;
    std::string text;
};

std::vector<HelpCase> helpCases() {
    const int* pad = build().howToUsePadding;   // Save As, Print, Exit, Parameters, Calculator, Bitmap Viewer
    const std::vector<std::string> about = {
        spaces(5) + "*** Ion Scattering Monte Carlo Simulation ***",
        "",
        " Monte Carlo Simulation with graphical plot of ion",
        " trajectories parameterized Rutherford and ZBL",
        " potential, originally developed by the Zephos authors",
        " on March, 1997.",
        "",
        " Report bugs and suggestions would be appreciated.",
        "",
        "April, 1997",
        // The four credit lines: the author, the author's department, the company, the contact.
        "The Zephos authors",
        "Zephos developers",
        "The Zephos project",
        "E-mail: maintainers@users.noreply.c-seed-88ae51e5.example",
    };
    const std::vector<std::string> howToUse = {
        spaces(16) + "*******" + spaces(2) + "COMMANDS" + spaces(2) + "*******",
        "File",
        commandLine("Save As", pad[0], "Saves the Bitmap (DIB) with a filename."),
        commandLine("Printer Setup", 2, "Allows printer section and driver setup."),
        commandLine("Print Zoom", 5, "Sets the print zooming factor."),
        commandLine("Print", pad[1], "Prints the Bitmap."),
        commandLine("Exit", pad[2], "Closes MC application."),
        "Edit",
        commandLine("Copy", 14, "Copies the image (DDB) to Clipboard."),
        "Monte Carlo",
        commandLine("Zooming Factor", 1, "Sets trajectory size in a specimen."),
        commandLine("Choice", 11, "Selects an ion source and a specimen."),
        commandLine("Parameters", pad[3], "Sets parameters for MC calculation."),
        "Tools",
        commandLine("Calculator", pad[4], "Executes Solid Calculator."),
        commandLine("Image Capture", 5, "Executes Image Capture."),
        commandLine("Bitmap Viewer", pad[5], "Executes Bitmap Viewer."),
        commandLine("MS Windows", 8, "Selects MS Windows in use."),
    };
    std::vector<std::string> version = {
        spaces(6) + "Ion Scattering",
        "Monte Carlo Simulation",
        "",
        build().versionLine,
        "",
        "by the Zephos project",
        "model by the Zephos authors",
    };
    if (build().versionHas32bitLine) {
        version.insert(version.begin() + 2, spaces(11) + "(32bit)");
    }
    return {
        {114, "About", joinLines(about, false)},
        {115, "How to Use", joinLines(howToUse, true)},
        {116, "Version", joinLines(version, false)},
    };
}

TEST_F(ProgramTest, HelpBoxesShowTheirTextsAndLetTheNextRepaintThrough) {
    for (const HelpCase& c : helpCases()) {
        driver.clearMessageBoxes();
        window().skipNextPaint = true;   // as moving through the menu leaves it
        command(c.command);
        ASSERT_EQ(driver.messageBoxes().size(), 1u) << c.caption;
        const pt::MessageBoxRecord& box = driver.messageBoxes()[0];
        EXPECT_EQ(box.text, c.text) << c.caption;
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.icon, pt::MessageBoxIcon::None) << c.caption;
        EXPECT_EQ(box.buttons, pt::MessageBoxButtons::Ok) << c.caption;
        EXPECT_EQ(box.owner, mainWindow) << c.caption;
        EXPECT_FALSE(box.systemModal) << c.caption;
        EXPECT_FALSE(window().skipNextPaint) << c.caption;
    }
}

// Every item of "&Monte Carlo", "&Tools" and "&Help", chosen from the menu as a user does,
// brings up what it stands for.
TEST_F(ProgramTest, MonteCarloToolsAndHelpMenuItemsReachTheirCommands) {
    const std::string toolFailure = "box Error: ";
    const struct {
        int command;
        std::string shown;   // the start of the driver's history entry
    } items[] = {
        {108, "dialog MAGSELECTION_DLG"},
        {107, "dialog IONSELECTION_DLG"},
        {109, "dialog BULKDATA_DLG"},
        {110, "dialog INPUT_ATOM_DLG"},
        {111, toolFailure + build().tools[0].failureMessage},
        {112, toolFailure + build().tools[1].failureMessage},
        {113, toolFailure + build().tools[2].failureMessage},
        {146, "dialog LANGSELECT_DLG"},
        {114, "box About: "},
        {115, "box How to Use: "},
        {116, "box Version: "},
    };
    for (const auto& item : items) {
        const std::size_t before = driver.history().size();
        ASSERT_TRUE(platform::hooks::chooseMenuCommand(mainWindow, item.command)) << item.command;
        dispatchPending();
        ASSERT_GT(driver.history().size(), before) << item.command;
        EXPECT_EQ(driver.history()[before].rfind(item.shown, 0), 0u)
            << item.command << ": " << driver.history()[before];
    }
}

// Sibling tools. Each test runs in its own fresh working directory (see e2e_main.cpp).
class SiblingToolTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        work = fs::current_path();
        const char* path = std::getenv("PATH");
        oldPath = path != nullptr ? path : "";
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        fs::path release = work / "release";
        std::ofstream(release) << "go\n";   // lets any tool still waiting finish
        ProgramTest::TearDown();
    }

    // A stand-in tool: appends its process id to `started`, waits (at most 20 s) for a file
    // `release` in the folder it was started from, then appends to `done`.
    void writeTool(const fs::path& folder, const char* name) {
        const fs::path file = folder / name;
        std::ofstream(file) << "#!/bin/sh\n"
                               "echo $$ >> started\n"
                               "i=0\n"
                               "while [ ! -f release ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                               "echo $$ >> done\n";
        fs::permissions(file, fs::perms::owner_all);
    }

    static int lineCount(const fs::path& file) {
        std::ifstream in(file);
        int n = 0;
        std::string line;
        while (std::getline(in, line)) ++n;
        return n;
    }

    bool waitForLines(const fs::path& file, int lines) {
        for (int i = 0; i < 1000; ++i) {
            if (lineCount(file) >= lines) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    fs::path work;
    std::string oldPath;
};

TEST_F(SiblingToolTest, ToolInTheCurrentDirectoryIsStartedAndNotWaitedFor) {
    writeTool(work, build().tools[0].fileName);
    command(111);
    command(111);   // a second start is a second, independent copy
    EXPECT_TRUE(driver.messageBoxes().empty());
    ASSERT_TRUE(waitForLines(work / "started", 2));
    // Both copies are still waiting for the release: the commands returned without them.
    EXPECT_EQ(lineCount(work / "done"), 0);
    std::ofstream(work / "release") << "go\n";
    EXPECT_TRUE(waitForLines(work / "done", 2));
}

// A tool that has ended is reaped while the program waits in its message loop, with no
// input and no further start to wake it: no zombie is left behind.
TEST_F(SiblingToolTest, AToolThatEndsLeavesNoZombieWhileTheProgramWaits) {
    const fs::path tool = work / build().tools[0].fileName;
    // It ends a while after it starts, once the program is waiting for input.
    std::ofstream(tool) << "#!/bin/sh\necho $$ >> started\nsleep 0.3\n";
    fs::permissions(tool, fs::perms::owner_all);
    command(111);
    ASSERT_TRUE(waitForLines(work / "started", 1));
    int pid = 0;
    std::ifstream(work / "started") >> pid;
    ASSERT_GT(pid, 0);
    // Its state as the system shows it: "Z" for a zombie, "" once reaped.
    const auto stateOf = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        return close == std::string::npos ? std::string() : line.substr(close + 2, 1);
    };
    // A watcher beside the loop, which would wake it by looking: once the tool has ended
    // (a zombie or gone), a second more, then its state, then the loop is told to end.
    std::string state = "still running after 20 s";
    std::thread watcher([&] {
        for (int i = 0; i < 2000; ++i) {
            const std::string now = stateOf();
            if (now == "Z" || now.empty()) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                state = stateOf();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        QMetaObject::invokeMethod(qApp, [] { platform::postQuitMessage(0); }, Qt::QueuedConnection);
    });
    platform::Message message;
    while (platform::getMessage(message)) platform::dispatchMessage(message);
    watcher.join();
    EXPECT_EQ(state, "") << "the ended tool is still there, as a zombie";
}

TEST_F(SiblingToolTest, EachMissingToolGetsItsMessageAndTheProgramGoesOn) {
    // The program's own folder and the path hold none of the tools either.
    setenv("PATH", (work / "empty-path").c_str(), 1);
    for (const auto& c : build().tools) {
        driver.clearMessageBoxes();
        command(c.command);
        ASSERT_EQ(driver.messageBoxes().size(), 1u) << c.failureMessage;
        const pt::MessageBoxRecord& box = driver.messageBoxes()[0];
        EXPECT_EQ(box.text, c.failureMessage);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.icon, pt::MessageBoxIcon::Stop);
        EXPECT_EQ(box.buttons, pt::MessageBoxButtons::Ok);
        EXPECT_EQ(box.owner, mainWindow);
    }
    // The program goes on: a run still works.
    parameters().ionCount = 1;
    runWithOk();
    EXPECT_TRUE(window().hasSimulationPicture);
}

// zephos32 looks in the current directory only; zephos16 also on the search path.
TEST_F(SiblingToolTest, ToolOnlyOnTheSearchPathIsStartedByTheWiderSearchOnly) {
    const fs::path elsewhere = work / "on-path";
    fs::create_directory(elsewhere);
    const BuildExpectations::Tool& tool = build().tools[1];
    writeTool(elsewhere, tool.fileName);
    setenv("PATH", (elsewhere.string() + ":" + oldPath).c_str(), 1);
    command(tool.command);
    if (build().toolsFoundOnPath) {
        EXPECT_TRUE(driver.messageBoxes().empty());
        // The tool runs in the program's current directory, where it leaves its mark.
        EXPECT_TRUE(waitForLines(work / "started", 1));
        EXPECT_FALSE(fs::exists(elsewhere / "started"));
        std::ofstream(work / "release") << "go\n";
        EXPECT_TRUE(waitForLines(work / "done", 1));
    } else {
        ASSERT_EQ(driver.messageBoxes().size(), 1u);
        EXPECT_EQ(driver.messageBoxes()[0].text, tool.failureMessage);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(fs::exists(elsewhere / "started"));
        EXPECT_FALSE(fs::exists(work / "started"));
    }
}

TEST_F(SiblingToolTest, AFileThatIsNoProgramIsNeverHandedToAShell) {
    // Not executable at all, and executable but without an interpreter line: a shell would
    // run the second as a script; the program only executes programs.
    const BuildExpectations::Tool& tool = build().tools[2];
    setenv("PATH", (work / "empty-path").c_str(), 1);
    std::ofstream(work / tool.fileName) << "touch from-shell\n";
    fs::permissions(work / tool.fileName, fs::perms::owner_read | fs::perms::owner_write);
    command(tool.command);
    fs::permissions(work / tool.fileName, fs::perms::owner_all);
    command(tool.command);
    ASSERT_EQ(driver.messageBoxes().size(), 2u);
    for (const pt::MessageBoxRecord& box : driver.messageBoxes()) {
        EXPECT_EQ(box.text, tool.failureMessage);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(work / "from-shell"));
}

}  // namespace
}  // namespace zephos::e2e
