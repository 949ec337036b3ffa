// The end-to-end suites' entry: the offscreen platform, the application object, and a fresh
// working directory with the shipped data files, as the program expects to be started; the
// build the process plays (--zephos-variant=zephos32 or zephos16, zephos32 by default); and
// a system folder of its own whose system.ini names code page 437, as a US system's does.
#include "platform/windows.h"
#include "program_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string variantFlag = "--zephos-variant=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(variantFlag, 0) == 0 &&
            !zephos::e2e::selectBuild(arg.substr(variantFlag.size()).c_str())) {
            return 2;
        }
    }
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "zephos-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return 2;
    }
    const fs::path work = pattern;
    for (const fs::directory_entry& entry : fs::directory_iterator(ZEPHOS_DATA_DIR)) {
        if (entry.is_regular_file()) {
            fs::copy_file(entry.path(), work / entry.path().filename());
        }
    }
    const fs::path system = work / "system";
    fs::create_directory(system);
    std::ofstream(system / "system.ini") << "[boot.description]\ncodepage=437\n";
    setenv("ZEPHOS_SYSTEM_DIR", system.c_str(), 1);
    fs::current_path(work);
    platform::Application application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    fs::current_path(fs::temp_directory_path());
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return result;
}
