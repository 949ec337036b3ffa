// Adding the calculator's result to data.blk: where the record goes, the name that is
// already there, the lock against the specimen editor, and every step of the rewrite failing
// or the process killed at it, which leave data.blk whole (old or new) and say so.
#include "companions/solcalc/specimen_addition.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace zephos {
namespace {

namespace fs = std::filesystem;
using files::ReplaceStep;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const SpecimenValues mullite{"Mullite", "10.0952", "20.2817", "3.16"};

class SpecimenAdditionTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("zephos_addition_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(fs::path(ZEPHOS_DATA_DIR) / "data.blk", dir_ / "data.blk");
        fs::current_path(dir_);
        shipped_ = readAll("data.blk");
    }
    void TearDown() override {
        files::setReplaceFaultHook(nullptr);
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    std::vector<std::string> folder() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        return names;
    }
    // data.blk with the values added as the calculator adds them.
    SpecimenRewriteResult add(const SpecimenValues& values, AdditionPlan* planOut = nullptr) {
        SpecimenAddition addition;
        EXPECT_EQ(addition.open(), SpecimenFileStatus::ok);
        const AdditionPlan plan = addition.plan(values.name);
        if (planOut) *planOut = plan;
        return addition.write(plan, values);
    }

    fs::path previous_, dir_;
    std::string shipped_;
};

TEST_F(SpecimenAdditionTest, ANewNameIsAppendedAndEveryOtherRecordStays) {
    AdditionPlan plan;
    const SpecimenRewriteResult result = add(mullite, &plan);
    EXPECT_FALSE(plan.nameTaken);
    EXPECT_TRUE(plan.foundFirst.empty());
    ASSERT_EQ(result.status, SpecimenFileStatus::ok);
    EXPECT_EQ(specimenRewriteReport(result), "");
    const std::string now = readAll("data.blk");
    std::vector<std::string> names = readSpecimenNames(shipped_);
    names.push_back("Mullite");
    EXPECT_EQ(readSpecimenNames(now), names);
    const SpecimenRecord r = findSpecimenRecord(now, "Mullite");
    EXPECT_EQ(r.shape, RecordShape::complete);
    EXPECT_STREQ(r.tzText, "10.0952");
    EXPECT_STREQ(r.twText, "20.2817");
    EXPECT_STREQ(r.rhoText, "3.16");
    // The heading and the trailer are as shipped.
    EXPECT_EQ(now.substr(0, shipped_.find("[Silicon]")), shipped_.substr(0, shipped_.find("[Silicon]")));
    const std::string trailer = shipped_.substr(shipped_.rfind(';') + 1);
    EXPECT_EQ(now.substr(now.size() - trailer.size()), trailer);
    EXPECT_EQ(now.substr(now.rfind(';') + 1), trailer);
    EXPECT_EQ(folder(), std::vector<std::string>{"data.blk"});
}

TEST_F(SpecimenAdditionTest, ANameAlreadyThereIsReportedAndReplacedInPlaceOnlyByTheWrite) {
    SpecimenAddition addition;
    ASSERT_EQ(addition.open(), SpecimenFileStatus::ok);
    const AdditionPlan plan = addition.plan("TiN");
    EXPECT_TRUE(plan.nameTaken);
    ASSERT_TRUE(plan.cut.has_value());
    addition.close();   // the user said no: nothing written
    EXPECT_EQ(readAll("data.blk"), shipped_);

    ASSERT_EQ(add({"TiN", "14.5", "30.937", "5.4"}).status, SpecimenFileStatus::ok);
    const std::string now = readAll("data.blk");
    EXPECT_EQ(readSpecimenNames(now), readSpecimenNames(shipped_));
    EXPECT_STREQ(findSpecimenRecord(now, "TiN").rhoText, "5.4");
    EXPECT_STREQ(findSpecimenRecord(now, "Titanium").rhoText, "4.506");
}

TEST_F(SpecimenAdditionTest, ANameTheSpecimenCommandWouldFindElsewhereIsPointedOut) {
    const AdditionPlan si = planSpecimenAddition(shipped_, "Si");
    EXPECT_FALSE(si.nameTaken);
    EXPECT_EQ(si.foundFirst, "Silicon");   // "Si" is in "Silicon", the first record
    EXPECT_TRUE(si.cut.has_value());
    // Taken, but an earlier name holds it: it cannot be reached to be replaced.
    std::string twice = shipped_;
    twice.insert(twice.find("End of specimen data."), "[Si]\n AN=14;\n AW=28;\n TD=2.3;\n\n");
    const AdditionPlan taken = planSpecimenAddition(twice, "Si");
    EXPECT_TRUE(taken.nameTaken);
    EXPECT_FALSE(taken.cut.has_value());
    EXPECT_NE(taken.problem.find("finds \"Silicon\" first"), std::string::npos) << taken.problem;
    // A file whose last record is cut short takes no new record.
    const AdditionPlan damaged = planSpecimenAddition("heading\n*\n\n[A]\n AN=1;\n AW=1;", "B");
    EXPECT_FALSE(damaged.cut.has_value());
    EXPECT_FALSE(damaged.problem.empty());
}

TEST_F(SpecimenAdditionTest, WhileTheSpecimenEditorHoldsTheFileNothingIsWritten) {
    SpecimenFileSession editor;
    ASSERT_EQ(editor.open(), SpecimenFileStatus::ok);
    SpecimenAddition addition;
    const SpecimenFileStatus status = addition.open();
    EXPECT_EQ(status, SpecimenFileStatus::lockedElsewhere);
    EXPECT_NE(specimenOpenProblem(status).find("being edited"), std::string::npos);
    editor.close();
    fs::remove("data.blk");
    EXPECT_EQ(addition.open(), SpecimenFileStatus::cannotOpen);
}

TEST_F(SpecimenAdditionTest, AFileChangedBetweenOpeningAndWritingIsLeftAsTheOtherWriterLeftIt) {
    SpecimenAddition addition;
    ASSERT_EQ(addition.open(), SpecimenFileStatus::ok);
    const AdditionPlan plan = addition.plan(mullite.name);
    {
        std::ofstream other("data.blk", std::ios::binary | std::ios::app);
        other << "\n";
    }
    const SpecimenRewriteResult result = addition.write(plan, mullite);
    EXPECT_EQ(result.status, SpecimenFileStatus::changed);
    EXPECT_EQ(readAll("data.blk"), shipped_ + "\n");
    EXPECT_NE(specimenRewriteReport(result).find("Nothing was written"), std::string::npos);
}

int failingStep = -1;
int failAt(ReplaceStep step, int) { return static_cast<int>(step) == failingStep ? ENOSPC : 0; }

TEST_F(SpecimenAdditionTest, EachFailingStepLeavesDataBlkByteIdenticalAndSaysSo) {
    for (ReplaceStep step : {ReplaceStep::create, ReplaceStep::write, ReplaceStep::flushFile,
                             ReplaceStep::closeFile, ReplaceStep::rename}) {
        failingStep = static_cast<int>(step);
        files::setReplaceFaultHook(failAt);
        const SpecimenRewriteResult result = add(mullite);
        files::setReplaceFaultHook(nullptr);
        SCOPED_TRACE(files::replaceStepText(step));
        EXPECT_EQ(result.status, SpecimenFileStatus::rewriteFailed);
        EXPECT_EQ(result.replace.failedStep, step);
        EXPECT_EQ(readAll("data.blk"), shipped_);
        EXPECT_EQ(folder(), std::vector<std::string>{"data.blk"});
        const std::string report = specimenRewriteReport(result);
        EXPECT_NE(report.find("DATA.BLK is as it was"), std::string::npos) << report;
        EXPECT_NE(report.find(std::strerror(ENOSPC)), std::string::npos) << report;
    }
    // The folder flush after the rename: the record is in, and the user is told it may not last.
    failingStep = static_cast<int>(ReplaceStep::flushFolder);
    files::setReplaceFaultHook(failAt);
    const SpecimenRewriteResult late = add(mullite);
    files::setReplaceFaultHook(nullptr);
    EXPECT_EQ(late.status, SpecimenFileStatus::ok);
    EXPECT_NE(specimenRewriteReport(late).find("can be lost"), std::string::npos);
    EXPECT_EQ(readSpecimenNames(readAll("data.blk")).back(), "Mullite");
}

int killingStep = -1;
int killAt(ReplaceStep step, int) {
    if (static_cast<int>(step) == killingStep) ::kill(::getpid(), SIGKILL);
    return 0;
}

TEST_F(SpecimenAdditionTest, AProcessKilledAtAnyStepLeavesDataBlkWholeOldOrNew) {
    for (ReplaceStep step : {ReplaceStep::create, ReplaceStep::write, ReplaceStep::flushFile,
                             ReplaceStep::closeFile, ReplaceStep::rename, ReplaceStep::flushFolder}) {
        fs::copy_file(fs::path(ZEPHOS_DATA_DIR) / "data.blk", "data.blk",
                      fs::copy_options::overwrite_existing);
        for (const std::string& name : folder())
            if (name != "data.blk") fs::remove(name);
        killingStep = static_cast<int>(step);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            files::setReplaceFaultHook(killAt);
            SpecimenAddition addition;
            if (addition.open() != SpecimenFileStatus::ok) ::_exit(3);
            addition.write(addition.plan(mullite.name), mullite);
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        SCOPED_TRACE(files::replaceStepText(step));
        const std::string now = readAll("data.blk");
        const bool old = now == shipped_;
        const bool added = readSpecimenNames(now).size() == readSpecimenNames(shipped_).size() + 1 &&
                           findSpecimenRecord(now, "Mullite").shape == RecordShape::complete;
        EXPECT_TRUE(old || added);
        EXPECT_EQ(added, step >= ReplaceStep::flushFolder);
        // The next addition still goes through (a temporary left by the kill is no obstacle).
        EXPECT_EQ(add({"Spinel", "10", "20.32", "3.58"}).status, SpecimenFileStatus::ok);
    }
}

TEST(SpecimenNameTest, TakesWhatTheSpecimenCommandCanShowAndRefusesTheRest) {
    for (const char* good : {"Mullite", "Al2O3 (alpha)", "x", "123456789012345678"})
        EXPECT_FALSE(specimenNameProblem(good).has_value()) << good;
    const struct {
        std::string name;
        const char* saying;
    } bad[] = {{"", "Type a name"},
               {"1234567890123456789", "at most 18"},
               {"a]b", "\"]\""},
               {";x", "begin with"},
               {"*x", "begin with"},
               {" x", "blank"},
               {"x ", "blank"},
               {"a\nb", "ASCII"},
               {"caf\xC3\xA9", "ASCII"},
               {std::string("a\0b", 3), "ASCII"}};
    for (const auto& b : bad) {
        const std::optional<std::string> why = specimenNameProblem(b.name);
        ASSERT_TRUE(why.has_value()) << b.name;
        EXPECT_NE(why->find(b.saying), std::string::npos) << b.name << ": " << *why;
    }
}

}  // namespace
}  // namespace zephos
