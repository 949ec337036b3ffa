// The safe replacement as zephos-batch uses it: its temporaries' names and bits, and the
// temporaries removed from outside while their replacement is open. The window programs'
// uses are pinned by the specimen and Save As suites.
#include "files/file_replacement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace zephos::files {
namespace {

namespace fs = std::filesystem;

class FileReplacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("file_replacement_test." + std::to_string(::getpid()) + "." +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }

    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    static unsigned modeOf(const std::string& file) {
        struct stat info {};
        EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
        return info.st_mode & 07777;
    }

    fs::path folder_;
};

ReplaceOptions suffixedNewFileMode() {
    ReplaceOptions options;
    options.temporaryName = TemporaryName::suffixed;
    options.keepTargetMode = false;
    return options;
}

// Each name form beside the target while the replacement is open, and nothing but the
// target once it is committed.
TEST_F(FileReplacementTest, TheTemporaryIsNamedAsAskedBesideTheTarget) {
    const struct {
        TemporaryName form;
        std::string pattern;
    } cases[] = {
        {TemporaryName::hidden, "\\.out\\.csv\\." + std::to_string(::getpid()) + "-0"},
        {TemporaryName::suffixed, "out\\.csv\\.[A-Za-z0-9]{6}"},
    };
    for (const auto& c : cases) {
        ReplaceOptions options;
        options.temporaryName = c.form;
        FileReplacement file;
        ASSERT_TRUE(file.create(path("out.csv").c_str(), options));
        const std::vector<std::string> open = names();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_TRUE(std::regex_match(open[0], std::regex(c.pattern))) << open[0];
        ASSERT_TRUE(file.write("lines\n"));
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(names(), std::vector<std::string>{"out.csv"});
        EXPECT_EQ(contents(path("out.csv")), "lines\n");
        fs::remove(path("out.csv"));
    }
}

// The target's own bits are kept by default; keepTargetMode false gives a new file's bits
// (0666 less the umask) over a target that had others, and a link target is replaced
// by the file rather than written through.
TEST_F(FileReplacementTest, AnExistingTargetsBitsAreKeptOnlyWhenAsked) {
    const mode_t mask = ::umask(022);
    for (bool keep : {true, false}) {
        std::ofstream(path("out.csv")) << "earlier\n";
        fs::permissions(path("out.csv"), fs::perms::owner_read | fs::perms::owner_write);
        ReplaceOptions options = suffixedNewFileMode();
        options.keepTargetMode = keep;
        ASSERT_TRUE(replaceFileContents(path("out.csv").c_str(), {"new\n"}, options).replaced);
        EXPECT_EQ(modeOf(path("out.csv")), keep ? 0600u : 0644u) << keep;
        EXPECT_EQ(contents(path("out.csv")), "new\n");
    }
    std::ofstream(path("named")) << "named\n";
    fs::create_symlink("named", path("link"));
    ASSERT_TRUE(replaceFileContents(path("link").c_str(), {"new\n"}, suffixedNewFileMode()).replaced);
    EXPECT_FALSE(fs::is_symlink(path("link")));
    EXPECT_EQ(contents(path("named")), "named\n");
    ::umask(mask);
}

// What a signal handler or an abort does: every open temporary goes, a replacement after it
// fails at its rename and leaves the earlier file, and later replacements are listed anew.
TEST_F(FileReplacementTest, RemovedTemporariesLeaveTheEarlierFiles) {
    std::ofstream(path("a.csv")) << "earlier a\n";
    FileReplacement a, b;
    ASSERT_TRUE(a.create(path("a.csv").c_str(), suffixedNewFileMode()));
    ASSERT_TRUE(b.create(path("b.csv").c_str()));
    ASSERT_TRUE(a.write("new a\n"));
    removeOpenTemporaries();
    EXPECT_EQ(names(), std::vector<std::string>{"a.csv"});
    EXPECT_FALSE(a.commit());
    EXPECT_EQ(a.result().failedStep, ReplaceStep::rename);
    EXPECT_EQ(a.result().error, ENOENT);
    EXPECT_EQ(contents(path("a.csv")), "earlier a\n");
    b.abandon();

    FileReplacement c;
    ASSERT_TRUE(c.create(path("c.csv").c_str()));
    removeOpenTemporaries();
    EXPECT_EQ(names(), std::vector<std::string>{"a.csv"});
}

}  // namespace
}  // namespace zephos::files
