// System services: starting a program by bare name (refusals, the current directory only, the
// wide search through the system directory), the ini reader, the system directory, local time,
// and the screen saver where there is no X11 display.
#include "platform/files.h"
#include "platform/system_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

namespace {

using namespace platform;
namespace fs = std::filesystem;

class SystemServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("zephos_services_" + std::to_string(getpid()));
        fs::create_directories(root / "work");
        fs::create_directories(root / "system");
        previous = fs::current_path();
        fs::current_path(root / "work");
        const char* old = std::getenv("ZEPHOS_SYSTEM_DIR");
        oldSystemDir = old ? old : "";
        hadSystemDir = old != nullptr;
        setenv("ZEPHOS_SYSTEM_DIR", (root / "system").c_str(), 1);
    }
    void TearDown() override {
        fs::current_path(previous);
        if (hadSystemDir) setenv("ZEPHOS_SYSTEM_DIR", oldSystemDir.c_str(), 1);
        else unsetenv("ZEPHOS_SYSTEM_DIR");
        fs::remove_all(root);
    }
    // A tool that leaves a mark file in the directory it was started in.
    void writeTool(const fs::path& folder, const std::string& name, const std::string& mark) {
        fs::path path = folder / name;
        std::ofstream(path) << "#!/bin/sh\necho started > \"" << (root / mark).string() << "\"\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    bool waitFor(const std::string& mark) {
        for (int i = 0; i < 500; ++i) {
            if (fs::exists(root / mark)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    fs::path root, previous;
    std::string oldSystemDir;
    bool hadSystemDir = false;
};

TEST_F(SystemServicesTest, StartProgramRunsBareNamesOnlyAndSearchesAsAsked) {
    // The marks are named apart from the folders, so that waiting for one waits for the tool.
    writeTool(root / "work", "solcalc32", "ran-here");
    writeTool(root / "system", "imgcap16", "ran-from-system");
    std::ofstream(root / "work" / "plain") << "not a program\n";
    for (const char* refused : {"", "../work/solcalc32", "./solcalc32", "/bin/true", "sub\\tool", ".."})
        EXPECT_FALSE(startProgram(refused, ProgramSearch::Wide)) << refused;
    EXPECT_FALSE(startProgram("plain", ProgramSearch::CurrentDirectoryOnly)) << "not executable";
    EXPECT_FALSE(startProgram("imgcap16", ProgramSearch::CurrentDirectoryOnly)) << "not in the current directory";
    EXPECT_FALSE(startProgram("zephos_no_such_tool", ProgramSearch::Wide));
    ASSERT_TRUE(startProgram("solcalc32", ProgramSearch::CurrentDirectoryOnly));
    EXPECT_TRUE(waitFor("ran-here"));
    ASSERT_TRUE(startProgram("imgcap16", ProgramSearch::Wide));
    EXPECT_TRUE(waitFor("ran-from-system"));
    // Started without a shell: a name with shell syntax is just a file name that is not there.
    EXPECT_FALSE(startProgram("solcalc32;true", ProgramSearch::Wide));
    // A name full of shell syntax is one file name: the file of that name is what starts,
    // and nothing of the name is run as a command.
    writeTool(root / "work", "tool;touch pwned $(touch pwned2)", "ran-literally");
    ASSERT_TRUE(startProgram("tool;touch pwned $(touch pwned2)", ProgramSearch::CurrentDirectoryOnly));
    EXPECT_TRUE(waitFor("ran-literally"));
    EXPECT_FALSE(fs::exists(root / "work" / "pwned"));
    EXPECT_FALSE(fs::exists(root / "work" / "pwned2"));
}

TEST_F(SystemServicesTest, IniEntriesAreFoundWithoutRegardToCase) {
    fs::path ini = root / "system" / "system.ini";
    std::ofstream(ini) << "; comment\n[boot]\ncodepage=1\n\n[Boot.Description]\n  CodePage = 932 \n"
                          "keyboard.typ=\"Japanese\"\n[other]\ncodepage=437\n";
    char value[16];
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"boot.description", "codepage", "932"},
        {"BOOT.DESCRIPTION", "CODEPAGE", "932"},
        {"boot", "codepage", "1"},
        {"boot.description", "keyboard.typ", "Japanese"},
        {"boot.description", "missing", "dflt"},
        {"nosection", "codepage", "dflt"},
    };
    for (const Case& c : cases) {
        int n = readIniString(c.section, c.key, "dflt", value, sizeof value, ini.c_str());
        EXPECT_STREQ(value, c.expected) << c.section << "/" << c.key;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
    }
    char tiny[3];
    EXPECT_EQ(readIniString("boot.description", "keyboard.typ", "", tiny, sizeof tiny, ini.c_str()), 2);
    EXPECT_STREQ(tiny, "Ja");
    EXPECT_EQ(readIniString("boot", "codepage", "none", value, sizeof value, (root / "absent.ini").c_str()), 4);
    EXPECT_STREQ(value, "none");
}

TEST_F(SystemServicesTest, SystemDirectoryComesFromTheEnvironmentElseEtc) {
    char buffer[512];
    int n = getSystemDirectory(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), (root / "system").string());
    char small[4];
    EXPECT_EQ(getSystemDirectory(small, sizeof small), n + 1) << "too small: the size needed";
    unsetenv("ZEPHOS_SYSTEM_DIR");
    n = getSystemDirectory(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "/etc");
    EXPECT_EQ(n, 4);
}

// Run by the platform_code_page_* entries with a locale set and the code page expected of it.
TEST(CodePageTest, FollowsTheLocalesLanguage) {
    const char* expected = std::getenv("ZEPHOS_EXPECTED_CODE_PAGE");
    if (!expected) GTEST_SKIP() << "run with a chosen locale by the code-page test entries";
    EXPECT_EQ(getAnsiCodePage(), static_cast<unsigned>(std::atoi(expected)));
}

// Run by platform_numbers_comma_locale under a locale whose decimal mark is a comma.
TEST(NumberLocaleTest, NumbersKeepTheDecimalPointUnderTheUsersLocale) {
    if (std::getenv("ZEPHOS_EXPECT_COMMA_LOCALE") != nullptr) {
        // The run must really be under a comma locale, or this proves nothing.
        locale_t users = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
        ASSERT_NE(users, static_cast<locale_t>(0));
        EXPECT_STREQ(nl_langinfo_l(RADIXCHAR, users), ",");
        freelocale(users);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.8g", 26.982);
    EXPECT_STREQ(text, "26.982");
    EXPECT_DOUBLE_EQ(std::strtod("2.7", nullptr), 2.7);
}

TEST(SystemServicesPlainTest, TimeCodePageAndScreenSaverWithoutX11) {
    LocalTime t = getLocalTime();
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.milliseconds, 0);
    EXPECT_LT(t.milliseconds, 1000);
    unsigned codePage = getAnsiCodePage();
    EXPECT_TRUE(codePage == 932 || codePage == 1252);
    if (std::string(std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "") == "offscreen") {
        EXPECT_FALSE(getScreenSaverActive());
        EXPECT_TRUE(setScreenSaverActive(false, true));
        EXPECT_FALSE(getScreenSaverActive());
        EXPECT_TRUE(setScreenSaverActive(true, true));
    }
}

}  // namespace
