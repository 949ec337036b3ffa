// A test fixture that runs each test in a fresh, empty working directory (where the lookups
// open their files by bare name) and goes back and removes it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace zephos::test {

class FreshWorkingDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        previous_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("zephos_input_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        namespace fs = std::filesystem;
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

}  // namespace zephos::test
