// The safe replacement as zephos-batch uses it: its temporaries' names and bits, and the
// temporaries removed from outside while their replacement is open. The window programs'
// uses are pinned by the specimen and Save As suites.
#include "files/file_replacement.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
        {TemporaryName::hidden, "\\.zephos-[A-Za-z0-9._-]+-" + std::to_string(::getpid()) + "-0\\.tmp"},
        {TemporaryName::suffixed, "\\.zephos-[A-Za-z0-9._-]+-" + std::to_string(::getpid()) + "-[A-Za-z0-9]{6}\\.tmp"},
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

// This machine's part of a temporary's name, as a replacement writes it.
std::string hostPart() {
    FileReplacement probe;
    const fs::path folder = fs::temp_directory_path() / ("host_part." + std::to_string(::getpid()));
    fs::create_directories(folder);
    EXPECT_TRUE(probe.create((folder / "x").string().c_str()));
    std::string name;
    for (const auto& entry : fs::directory_iterator(folder)) name = entry.path().filename();
    probe.abandon();
    fs::remove_all(folder);
    const std::string lead = ".zephos-";
    return name.substr(lead.size(), name.rfind('-', name.rfind('-') - 1) - lead.size());
}

// A process that has ended, whose number no process has taken since.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// The next replacement in a folder removes the temporaries of this machine's processes that
// no longer run, and only those: not a running process's, not another machine's, not a file
// that only looks like one.
TEST_F(FileReplacementTest, StaleTemporariesOfEndedProcessesGoAtTheNextReplacement) {
    const std::string host = hostPart();
    const std::string dead = ".zephos-" + host + "-" + std::to_string(endedProcess()) + "-Ab12Cd.tmp";
    const std::string running = ".zephos-" + host + "-" + std::to_string(::getppid()) + "-0.tmp";
    const std::string elsewhere = ".zephos-other-machine-" + std::to_string(endedProcess()) + "-0.tmp";
    const std::string lookalike = ".zephos-" + host + "-" + std::to_string(endedProcess()) + "-0.txt";
    for (const std::string& name : {dead, running, elsewhere, lookalike}) std::ofstream(path(name)) << "x";
    FileReplacement file;
    ASSERT_TRUE(file.create(path("out.csv").c_str(), suffixedNewFileMode()));
    ASSERT_TRUE(file.write("new\n"));
    ASSERT_TRUE(file.commit());
    std::vector<std::string> expected = {running, elsewhere, lookalike, "out.csv"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
}

// The temporary's name does not grow with the target's: the longest name a folder takes
// (255 bytes here) is replaced like any other.
TEST_F(FileReplacementTest, ATargetOfTheLongestNameIsReplaced) {
    for (std::size_t length : {254u, 255u}) {
        const std::string name(length, 'n');
        std::ofstream(path(name)) << "earlier\n";
        for (TemporaryName form : {TemporaryName::hidden, TemporaryName::suffixed}) {
            ReplaceOptions options;
            options.temporaryName = form;
            EXPECT_TRUE(replaceFileContents(path(name).c_str(), {"new\n"}, options).replaced) << length;
            EXPECT_EQ(contents(path(name)), "new\n");
        }
        fs::remove(path(name));
    }
}

// Followed, a link whose file does not exist yet leads to where the file is made; the link
// stays a link.
TEST_F(FileReplacementTest, AFollowedLinkToAMissingFileMakesTheFileWhereItLeads) {
    fs::create_directories(path("real"));
    fs::create_symlink("real/target.csv", path("link.csv"));
    ReplaceOptions options;
    options.followTargetLink = true;
    ASSERT_TRUE(replaceFileContents(path("link.csv").c_str(), {"made\n"}, options).replaced);
    EXPECT_TRUE(fs::is_symlink(path("link.csv")));
    EXPECT_EQ(contents(path("real/target.csv")), "made\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"link.csv", "real"}));
}

}  // namespace
}  // namespace zephos::files
