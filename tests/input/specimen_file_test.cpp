// data.blk byte for byte: the scans and the three rewrites on small fixtures with LF and with
// CR/LF line ends, a table of files that break the layout, the lock, and the atomic rewrite
// killed at each step (each step failing is in the Specimen dialog's table, tests/e2e).
#include "input/specimen_file.h"

#include "fresh_working_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zephos {
namespace {

namespace fs = std::filesystem;
using files::OldFileRemoval;
using files::ReplaceStep;
using files::setReplaceFaultHook;

std::string readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const char* path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string withCrLf(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The append point as the layout's own rule finds it: the first ";" among the bytes 10 to 28
// places before the end of the file, just after it.
std::optional<std::size_t> appendPointByWindow(const std::string& bytes) {
    for (std::size_t back = 10; back <= 28 && back <= bytes.size(); ++back) {
        if (bytes[bytes.size() - back] == ';') return bytes.size() - back + 1;
    }
    return std::nullopt;
}

const std::string heading = "Specimens for the simulation\n*\n";
const std::string siO2 = "[SiO2]\n AN=10;\n AW=20.03;\n TD=2.2;";
const std::string silicon = "[Silicon]\n AN=14;\n AW=28.0855;\n TD=2.34;";
const std::string trailer = "\n\nEnd of the data.\n";   // 19 characters
const std::string lfFile = heading + "\n" + siO2 + "\n\n" + silicon + trailer;

// ---------------------------------------------------------------------------------------
// Scans and rewrites on a well-formed file, with either line end.

struct LineEnds {
    const char* name;
    bool crLf;
};

class SpecimenScan : public ::testing::TestWithParam<LineEnds> {
protected:
    std::string nl() const { return GetParam().crLf ? "\r\n" : "\n"; }
    std::string file() const { return GetParam().crLf ? withCrLf(lfFile) : lfFile; }
    std::string fix(const std::string& lf) const { return GetParam().crLf ? withCrLf(lf) : lf; }
};

TEST_P(SpecimenScan, NamesInFileOrder) {
    EXPECT_EQ(readSpecimenNames(file()), (std::vector<std::string>{"SiO2", "Silicon"}));
}

TEST_P(SpecimenScan, SubstringMatchFirstInFileOrderElseTheLastRecord) {
    const std::string bytes = file();
    struct Case {
        const char* typed;
        bool matched;
        const char* name;
        const char* tz;
        const char* tw;
        const char* rho;
    } cases[] = {
        {"", true, "SiO2", "10", "20.03", "2.2"},
        {"Si", true, "SiO2", "10", "20.03", "2.2"},
        {"Sil", true, "Silicon", "14", "28.0855", "2.34"},
        {"silicon", false, "Silicon", "14", "28.0855", "2.34"},
        {"Gold", false, "Silicon", "14", "28.0855", "2.34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const SpecimenRecord r = findSpecimenRecord(bytes, c.typed);
        EXPECT_EQ(r.matched, c.matched);
        EXPECT_EQ(r.shape, RecordShape::complete);
        EXPECT_STREQ(r.name, c.name);
        EXPECT_STREQ(r.tzText, c.tz);
        EXPECT_STREQ(r.twText, c.tw);
        EXPECT_STREQ(r.rhoText, c.rho);
        EXPECT_TRUE(r.extentKnown);
    }
}

TEST_P(SpecimenScan, ExtentsRunFromAfterTheSemicolonOrAsteriskToTheThirdSemicolon) {
    const std::string bytes = file();
    const SpecimenRecord first = findSpecimenRecord(bytes, "SiO2");
    EXPECT_EQ(bytes.substr(first.extent.start, first.extent.end - first.extent.start),
              fix("\n\n" + siO2));
    EXPECT_EQ(bytes[first.extent.start - 1], '*');
    const SpecimenRecord second = findSpecimenRecord(bytes, "Silicon");
    EXPECT_EQ(bytes.substr(second.extent.start, second.extent.end - second.extent.start),
              fix("\n\n" + silicon));
}

TEST_P(SpecimenScan, AppendPointIsAfterTheLastSemicolonAsTheWindowFindsIt) {
    const std::string bytes = file();
    const auto point = findAppendPoint(bytes);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point, appendPointByWindow(bytes));
    EXPECT_EQ(bytes.substr(*point), fix(trailer));
}

TEST_P(SpecimenScan, ModifyReplacesTheExtentOnlyWithTwoLineFeedsBefore) {
    const std::string bytes = file();
    const SpecimenRecord r = findSpecimenRecord(bytes, "Silicon");
    const std::string record = formatSpecimenRecord("Silicon", "14", "28.09", "2.33");
    EXPECT_EQ(rewrittenSpecimenBytes(bytes, r.extent, &record),
              fix(heading + "\n" + siO2) + "\n\n[Silicon]\n AN=14;\n AW=28.09;\n TD=2.33;" +
                  fix(trailer));
}

TEST_P(SpecimenScan, AddInsertsInFrontOfTheTrailer) {
    const std::string bytes = file();
    const std::size_t point = *findAppendPoint(bytes);
    const std::string record = formatSpecimenRecord("Gold", "79", "196.97", "19.3");
    EXPECT_EQ(rewrittenSpecimenBytes(bytes, {point, point}, &record),
              fix(heading + "\n" + siO2 + "\n\n" + silicon) +
                  "\n\n[Gold]\n AN=79;\n AW=196.97;\n TD=19.3;" + fix(trailer));
}

TEST_P(SpecimenScan, DeleteRemovesTheSeparatorAndTheRecord) {
    const std::string bytes = file();
    const SpecimenRecord r = findSpecimenRecord(bytes, "SiO2");
    EXPECT_EQ(rewrittenSpecimenBytes(bytes, r.extent, nullptr),
              fix(heading + "\n" + silicon + trailer));
    const std::size_t point = *findAppendPoint(bytes);
    EXPECT_EQ(rewrittenSpecimenBytes(bytes, {point, point}, nullptr), bytes);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, SpecimenScan,
                         ::testing::Values(LineEnds{"Lf", false}, LineEnds{"CrLf", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpecimenRecordText, WrittenRecordReadsBackWithTheSameTexts) {
    const std::string record = formatSpecimenRecord("My alloy 12", " 14.5", "1e2", ".5");
    EXPECT_EQ(record, "[My alloy 12]\n AN= 14.5;\n AW=1e2;\n TD=.5;");
    const std::string bytes = heading + "\n" + record + trailer;
    const SpecimenRecord r = findSpecimenRecord(bytes, "alloy");
    EXPECT_TRUE(r.matched);
    EXPECT_STREQ(r.tzText, " 14.5");
    EXPECT_STREQ(r.twText, "1e2");
    EXPECT_STREQ(r.rhoText, ".5");
}

// ---------------------------------------------------------------------------------------
// Files that break the layout: every scan ends inside the bytes and nothing is written.

struct MalformedCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> names;
    RecordShape shape;           // of the record findSpecimenRecord("") uses
    bool extentKnown;
    std::optional<std::size_t> appendPoint;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

const std::string shortTail = "[A]\n AN=1;\n AW=2";
const std::string farSeparator = "Head*\n\n\n\n\n\n\n\n[A]\n AN=1;\n AW=2;\n TD=3;" + trailer;
const std::string noTrailer = "Head*\n\n[A]\n AN=1;\n AW=2;\n TD=3;";

const MalformedCase malformedCases[] = {
    {"EmptyFile", "", {}, RecordShape::noRecord, false, std::nullopt},
    {"HeadingAndTrailerOnly", "Head*" + trailer, {}, RecordShape::noRecord, false, 5},
    {"BracketNeverClosed", "Head*\n\n[A\n AN=1;", {}, RecordShape::noRecord, false,
     std::nullopt},
    {"NoHeadingEnd", "just some text\n", {}, RecordShape::noRecord, false, std::nullopt},
    {"ShortLastRecord", "Head*\n\n" + shortTail, {"A"}, RecordShape::shortRecord, false,
     std::nullopt},
    // A record whose values run into the next record: short, and the next one is whole.
    {"ShortBeforeAnother", "Head*\n\n[A]\n AN=1;\n\n[B]\n AN=2;\n AW=3;\n TD=4;" + trailer,
     {"A", "B"}, RecordShape::shortRecord, false, 43},
    {"NoSemicolonWithinReach", farSeparator, {"A"}, RecordShape::complete, false,
     farSeparator.size() - trailer.size()},
    {"OverLongName",
     "Head*\n\n[A name of thirty characters..]\n AN=1;\n AW=2;\n TD=3;" + trailer,
     {"A name of thirty c"}, RecordShape::complete, true, 59},
    {"OverLongValue", "Head*\n\n[A]\n AN=1;\n AW=2.000000000001;\n TD=3;" + trailer, {"A"},
     RecordShape::valueTooLong, true, 44},
    // Without a trailer the window would find the ";" of the atomic weight instead.
    {"MissingTrailer", noTrailer, {"A"}, RecordShape::complete, true, noTrailer.size()},
    {"ZeroByteInName", std::string("Head*\n\n[A\0B]\n AN=1;\n AW=2;\n TD=3;", 33) + trailer,
     {"A"}, RecordShape::complete, true, 33},
};

class MalformedSpecimenFile : public test::FreshWorkingDirectory,
                              public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedSpecimenFile, EndsCleanlyAndLeavesTheFileAsItWas) {
    const MalformedCase& c = GetParam();
    writeAll(specimenFileName, c.bytes);
    std::string bytes;
    ASSERT_TRUE(readSpecimenFile(specimenFileName, bytes));
    ASSERT_EQ(bytes, c.bytes);
    EXPECT_EQ(readSpecimenNames(bytes), c.names);
    const SpecimenRecord first = findSpecimenRecord(bytes, "");
    EXPECT_EQ(first.shape, c.shape);
    EXPECT_EQ(first.extentKnown, c.extentKnown);
    EXPECT_LE(std::strlen(first.name), 18u);
    EXPECT_LE(std::strlen(first.tzText), 9u);
    EXPECT_EQ(findAppendPoint(bytes), c.appendPoint);
    // Deleting a name that no record holds rewrites nothing.
    SpecimenFileSession session;
    ASSERT_EQ(session.open(), SpecimenFileStatus::ok);
    if (c.appendPoint) {
        EXPECT_EQ(rewriteSpecimenFile(session, {*c.appendPoint, *c.appendPoint}, nullptr).status,
                  SpecimenFileStatus::ok);
    }
    session.close();
    EXPECT_EQ(readAll(specimenFileName), c.bytes);
    EXPECT_FALSE(fs::exists(specimenTemporaryName));
}

INSTANTIATE_TEST_SUITE_P(Layout, MalformedSpecimenFile, ::testing::ValuesIn(malformedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MalformedSpecimenBytes, BinaryGarbageNeverLeavesTheBuffers) {
    std::mt19937 random(12345);
    const char alphabet[] = "[]=;*\n\r\0abc";
    for (int round = 0; round < 400; ++round) {
        std::string bytes(random() % 300, '\0');
        for (char& b : bytes) {
            b = (random() % 2) ? static_cast<char>(random() % 256)
                               : alphabet[random() % (sizeof alphabet - 1)];
        }
        for (const std::string& name : readSpecimenNames(bytes)) {
            ASSERT_LE(name.size(), 18u);
        }
        const SpecimenRecord r = findSpecimenRecord(bytes, "a");
        ASSERT_LE(std::strlen(r.rhoText), 9u);
        if (r.shape == RecordShape::complete && r.extentKnown) {
            ASSERT_LE(r.extent.start, r.extent.end);
            ASSERT_LE(r.extent.end, bytes.size());
        }
        if (const auto point = findAppendPoint(bytes)) {
            ASSERT_LE(*point, bytes.size());
        }
    }
}

// ---------------------------------------------------------------------------------------
// The file: lock, changes under an editing, and the rewrite's steps.

class SpecimenFileOnDisk : public test::FreshWorkingDirectory {
protected:
    void SetUp() override {
        test::FreshWorkingDirectory::SetUp();
        writeAll(specimenFileName, lfFile);
    }
    void TearDown() override {
        setReplaceFaultHook(nullptr);
        fs::permissions(dir_, fs::perms::owner_all);
        test::FreshWorkingDirectory::TearDown();
    }
    // Adds Gold in front of the trailer.
    SpecimenRewriteResult addGold(SpecimenFileSession& session,
                                  OldFileRemoval removal = OldFileRemoval::renameOver) {
        const std::size_t point = *findAppendPoint(session.bytes());
        const std::string record = formatSpecimenRecord("Gold", "79", "196.97", "19.3");
        return rewriteSpecimenFile(session, {point, point}, &record, removal);
    }
    // With data.blk holding lfFile, adds Gold in a child process that the fault hook killer
    // kills at a step of the rewrite; returns once the child has died of SIGKILL.
    void addGoldInAKilledChild(files::ReplaceFaultHook killer, OldFileRemoval removal) {
        writeAll(specimenFileName, lfFile);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setReplaceFaultHook(killer);
            SpecimenFileSession session;
            if (session.open() != SpecimenFileStatus::ok) ::_exit(3);
            addGold(session, removal);
            ::_exit(4);   // the kill point was never reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    const std::string withGold = heading + "\n" + siO2 + "\n\n" + silicon +
                                 "\n\n[Gold]\n AN=79;\n AW=196.97;\n TD=19.3;" + trailer;
};

TEST_F(SpecimenFileOnDisk, RewriteReplacesTheFileAndKeepsItsPermissions) {
    ::chmod(specimenFileName, 0640);
    SpecimenFileSession session;
    ASSERT_EQ(session.open(), SpecimenFileStatus::ok);
    const SpecimenRewriteResult result = addGold(session);
    EXPECT_EQ(result.status, SpecimenFileStatus::ok);
    EXPECT_EQ(result.replace.failedStep, ReplaceStep::done);
    session.close();
    EXPECT_EQ(readAll(specimenFileName), withGold);
    struct stat info {};
    ASSERT_EQ(::stat(specimenFileName, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_FALSE(fs::exists(specimenTemporaryName));
}

TEST_F(SpecimenFileOnDisk, ASecondEditingIsRefusedWhileTheFirstHoldsTheLock) {
    SpecimenFileSession first;
    ASSERT_EQ(first.open(), SpecimenFileStatus::ok);
    SpecimenFileSession second;
    EXPECT_EQ(second.open(), SpecimenFileStatus::lockedElsewhere);
    EXPECT_FALSE(second.isOpen());
    first.close();
    EXPECT_EQ(second.open(), SpecimenFileStatus::ok);
}

TEST_F(SpecimenFileOnDisk, NothingIsWrittenOverAFileChangedOrRemovedSinceTheOpening) {
    {
        SpecimenFileSession session;
        ASSERT_EQ(session.open(), SpecimenFileStatus::ok);
        writeAll("other", "Someone else's*\n\n[X]\n AN=1;\n AW=1;\n TD=1;" + trailer);
        fs::rename("other", specimenFileName);
        EXPECT_EQ(addGold(session).status, SpecimenFileStatus::changed);
        EXPECT_EQ(readAll(specimenFileName).substr(0, 15), "Someone else's*");
    }
    writeAll(specimenFileName, lfFile);
    {
        SpecimenFileSession session;
        ASSERT_EQ(session.open(), SpecimenFileStatus::ok);
        std::ofstream(specimenFileName, std::ios::binary | std::ios::app) << "x";   // in place
        EXPECT_EQ(addGold(session).status, SpecimenFileStatus::changed);
        EXPECT_EQ(readAll(specimenFileName), lfFile + "x");
    }
    {
        SpecimenFileSession session;
        ASSERT_EQ(session.open(), SpecimenFileStatus::ok);
        fs::remove(specimenFileName);
        EXPECT_EQ(addGold(session).status, SpecimenFileStatus::gone);
        EXPECT_FALSE(fs::exists(specimenFileName));
    }
}

TEST_F(SpecimenFileOnDisk, MissingOrNotARegularFileCannotBeOpened) {
    fs::remove(specimenFileName);
    std::string bytes = "stale";
    EXPECT_FALSE(readSpecimenFile(specimenFileName, bytes));
    EXPECT_TRUE(bytes.empty());
    SpecimenFileSession session;
    EXPECT_EQ(session.open(), SpecimenFileStatus::cannotOpen);
    ASSERT_EQ(::mkfifo(specimenFileName, 0600), 0);   // would block a plain open
    EXPECT_FALSE(readSpecimenFile(specimenFileName, bytes));
    EXPECT_EQ(session.open(), SpecimenFileStatus::cannotOpen);
}

TEST_F(SpecimenFileOnDisk, ALinkPlantedAsTheTemporaryIsNotFollowed) {
    writeAll("victim", "keep me");
    fs::create_symlink("victim", specimenTemporaryName);
    SpecimenFileSession session;
    ASSERT_EQ(session.open(), SpecimenFileStatus::ok);
    EXPECT_EQ(addGold(session).status, SpecimenFileStatus::ok);
    EXPECT_EQ(readAll("victim"), "keep me");
    EXPECT_EQ(readAll(specimenFileName), withGold);
}

struct FaultCase {
    const char* name;
    ReplaceStep step;
    int occurrence;
    int error;
};

TEST_F(SpecimenFileOnDisk, ARealReadOnlyFolderLeavesTheFileAsItWas) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser writes into a read-only folder anyway";
    }
    SpecimenFileSession session;
    ASSERT_EQ(session.open(), SpecimenFileStatus::ok);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    const SpecimenRewriteResult result = addGold(session);
    EXPECT_EQ(result.status, SpecimenFileStatus::rewriteFailed);
    EXPECT_EQ(result.replace.failedStep, ReplaceStep::create);
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(readAll(specimenFileName), lfFile);
}

// A child process is killed just before each step of a rewrite (so just after the one
// before it); every time the file is found whole, old or new, and the next rewrite works.
FaultCase killPoint;

int killAtPoint(ReplaceStep step, int occurrence) {
    if (step == killPoint.step && occurrence == killPoint.occurrence) {
        ::raise(SIGKILL);
    }
    return 0;
}

TEST_F(SpecimenFileOnDisk, AKilledRewriteLeavesTheOldOrTheNewFileWhole) {
    const FaultCase points[] = {
        {"create", ReplaceStep::create, 1, 0},     {"write 1", ReplaceStep::write, 1, 0},
        {"write 2", ReplaceStep::write, 2, 0},     {"write 3", ReplaceStep::write, 3, 0},
        {"write 4", ReplaceStep::write, 4, 0},     {"flush", ReplaceStep::flushFile, 1, 0},
        {"close", ReplaceStep::closeFile, 1, 0},   {"rename", ReplaceStep::rename, 1, 0},
        {"folder", ReplaceStep::flushFolder, 1, 0}, {"done", ReplaceStep::done, 1, 0},
    };
    int sawOld = 0;
    int sawNew = 0;
    for (const FaultCase& point : points) {
        SCOPED_TRACE(point.name);
        killPoint = point;
        addGoldInAKilledChild(killAtPoint, OldFileRemoval::renameOver);
        if (HasFatalFailure()) return;
        const std::string found = readAll(specimenFileName);
        ASSERT_TRUE(found == lfFile || found == withGold) << found;
        (found == lfFile ? sawOld : sawNew) += 1;
        // The lock went with the child, and its leftover temporary goes with the next
        // opening.
        SpecimenFileSession session;
        ASSERT_EQ(session.open(), SpecimenFileStatus::ok);
        EXPECT_FALSE(fs::exists(specimenTemporaryName));
        if (found == lfFile) {
            EXPECT_EQ(addGold(session).status, SpecimenFileStatus::ok);
            EXPECT_EQ(readAll(specimenFileName), withGold);
        }
    }
    EXPECT_EQ(sawOld, 8);   // killed before the rename
    EXPECT_EQ(sawNew, 2);
}

// The 16-bit build's rewrite deletes data.blk by name before the rename. Killed at any step,
// the next opening finds the old file or the new one whole: between the delete and the
// rename the old contents wait under -tmpfile.old and take the name back.
TEST_F(SpecimenFileOnDisk, AKilledDeleteThenRenameRewriteLeavesTheOldOrTheNewFileWhole) {
    const FaultCase points[] = {
        {"write 1", ReplaceStep::write, 1, 0},   {"close", ReplaceStep::closeFile, 1, 0},
        {"keep old", ReplaceStep::keepOld, 1, 0}, {"delete old", ReplaceStep::deleteOld, 1, 0},
        {"rename", ReplaceStep::rename, 1, 0},   {"folder", ReplaceStep::flushFolder, 1, 0},
        {"remove kept", ReplaceStep::removeKept, 1, 0}, {"done", ReplaceStep::done, 1, 0},
    };
    int sawOld = 0;
    int sawNew = 0;
    int sawMissing = 0;
    for (const FaultCase& point : points) {
        SCOPED_TRACE(point.name);
        killPoint = point;
        addGoldInAKilledChild(killAtPoint, OldFileRemoval::deleteThenRename);
        if (HasFatalFailure()) return;
        sawMissing += fs::exists(specimenFileName) ? 0 : 1;
        // The next opening puts the kept contents back where the name was left empty.
        SpecimenFileSession session;
        ASSERT_EQ(session.open(), SpecimenFileStatus::ok);
        const std::string found = readAll(specimenFileName);
        ASSERT_TRUE(found == lfFile || found == withGold) << found;
        (found == lfFile ? sawOld : sawNew) += 1;
        if (found == lfFile) {
            // The next rewrite works and leaves nothing beside the file.
            EXPECT_EQ(addGold(session, OldFileRemoval::deleteThenRename).status,
                      SpecimenFileStatus::ok);
            EXPECT_EQ(readAll(specimenFileName), withGold);
            EXPECT_FALSE(fs::exists(specimenKeptName));
        }
    }
    EXPECT_EQ(sawMissing, 1);   // killed after the delete, before the rename
    EXPECT_EQ(sawOld, 5);
    EXPECT_EQ(sawNew, 3);
}

// zephos16's way without a fault: the new file, nothing left beside it, the permissions kept.
// (Each of its steps failing is in the Specimen dialog's table.)
TEST_F(SpecimenFileOnDisk, DeleteThenRenameKeepsThePermissionsAndLeavesNothingBeside) {
    writeAll(specimenFileName, lfFile);
    ::chmod(specimenFileName, 0640);
    SpecimenFileSession session;
    ASSERT_EQ(session.open(), SpecimenFileStatus::ok);
    EXPECT_EQ(addGold(session, OldFileRemoval::deleteThenRename).status, SpecimenFileStatus::ok);
    EXPECT_EQ(readAll(specimenFileName), withGold);
    struct stat info {};
    ASSERT_EQ(::stat(specimenFileName, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_FALSE(fs::exists(specimenTemporaryName));
    EXPECT_FALSE(fs::exists(specimenKeptName));
}

}  // namespace
}  // namespace zephos
