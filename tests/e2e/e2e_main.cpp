// The end-to-end suites' entry: the offscreen platform, the application object, and a fresh
// working directory with the shipped data files, as the program expects to be started.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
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
    fs::current_path(work);
    platform::Application application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    fs::current_path(fs::temp_directory_path());
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return result;
}
