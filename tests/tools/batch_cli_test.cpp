// zephos-batch run as a separate process: option errors and their exit status, the
// accepted range edges, the text, JSON and constants outputs, and reproducibility.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Outcome runBatch(const std::vector<std::string>& args) {
    // CTest runs the cases in parallel processes: one pair of files per process.
    const std::string stem = ::testing::TempDir() + "zephos_batch_" + std::to_string(getpid());
    const std::string outPath = stem + "_out.txt";
    const std::string errPath = stem + "_err.txt";
    std::string command = "'" ZEPHOS_BATCH_PATH "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " >'" + outPath + "' 2>'" + errPath + "'";
    const int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = readWhole(outPath);
    outcome.err = readWhole(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return outcome;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(BatchCli, RefusesValuesOutsideTheDialogRanges) {
    struct Case {
        const char* option;
        const char* value;
        const char* range;
    };
    const Case cases[] = {
        {"--kv", "0", "1 <= Eo <= 100"},          {"--kv", "100.1", "1 <= Eo <= 100"},
        {"--kv", "abc", "1 <= Eo <= 100"},        {"--ions", "10001", "10000"},
        {"--ions", "0", "10000"},                 {"--ions", "50.5", "10000"},
        {"--ions", "1e3", "10000"},               {"--z", "92.5", "1 <= Tz <= 92"},
        {"--z", "0.5", "1 <= Tz <= 92"},          {"--mass", "260.1", "1 <= Tw <= 260"},
        {"--density", "0", "0 < Rho < 23"},       {"--density", "23", "0 < Rho < 23"},
        {"--tilt", "90", "0 <= Tilt < 90"},       {"--tilt", "-1", "0 <= Tilt < 90"},
        {"--zoom", "49.9", "50 <= F <= 200"},     {"--zoom", "201", "50 <= F <= 200"},
        {"--seed", "32001", "32000"},             {"--seed", "-1", "32000"},
        {"--ion-z", "0", "1 <= Z1 <= 92"},        {"--ion-z", "93", "1 <= Z1 <= 92"},
        {"--ion-mass", "0", "0 < M1 <= 260"},
        // Longer than the text the run keeps: the kept part reads as another number.
        {"--density", "0000000002.34", "0 < Rho < 23"},
        {"--kv", "0000000000050", "1 <= Eo <= 100"},
        {"--ions", "00000000000005", "10000"},
        {"--zoom", "0000000000000100", "50 <= F <= 200"},
    };
    for (const Case& c : cases) {
        const Outcome o = runBatch({c.option, c.value});
        EXPECT_EQ(o.status, 2) << c.option << " " << c.value;
        EXPECT_TRUE(o.out.empty());
        ASSERT_EQ(linesOf(o.err).size(), 1u) << o.err;
        EXPECT_NE(o.err.find(c.option), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(std::string("'") + c.value + "'"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(c.range), std::string::npos) << o.err;
    }
}

TEST(BatchCli, UnknownOptionsAndMissingValues) {
    const Outcome unknown = runBatch({"--ions", "5", "--colour", "red"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("--colour"), std::string::npos);
    const Outcome missing = runBatch({"--kv"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("--kv"), std::string::npos);
    EXPECT_NE(missing.err.find("1 <= Eo <= 100"), std::string::npos);
}

TEST(BatchCli, AcceptsTheRangeEdges) {
    const Outcome o = runBatch({"--kv", "100", "--ions", "3", "--tilt", "89.9", "--zoom", "50",
                                "--seed", "32000", "--density", "22.99", "--z", "92",
                                "--mass", "260", "--ion-z", "1", "--ion-mass", "1.008"});
    EXPECT_EQ(o.status, 0) << o.err;
    const Outcome low = runBatch({"--kv", "1", "--ions", "100.0", "--tilt", "0", "--zoom", "200",
                                  "--seed", "0", "--density", "0.001", "--z", "1", "--mass", "1"});
    EXPECT_EQ(low.status, 0) << low.err;
}

TEST(BatchCli, TextReportShowsTheTypedTexts) {
    const Outcome o = runBatch({"--kv", "30.0", "--ions", "20", "--tilt", "7", "--seed", "5",
                                "--mass", "28.08550000001"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto lines = linesOf(o.out);
    ASSERT_EQ(lines.size(), 13u) << o.out;
    // The atomic weight text is cut to its 9 characters.
    EXPECT_EQ(lines[0],
              "  Eo(kV)=30.0;  Ion=Ga (Gallium);  Tz=14;  Tw=28.085500;  Rho=2.34;  "
              "Tilt(deg)=7;  Traj.No.=20");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(BS coefficient = \d+\.\d\d%)")))
        << lines[1];
    const char* names[] = {"ions",       "stopped",           "backscattered",
                           "abandoned",  "rangeNm",           "straggleNm",
                           "lateralStraggleNm", "maxDepthNm", "collisionsPerIon",
                           "plotScaleNm", "seed"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(lines[i + 2].rfind(std::string(names[i]) + " ", 0), 0u) << lines[i + 2];
    }
    EXPECT_EQ(lines[2], "ions 20");
    EXPECT_EQ(lines[12], "seed 5");
}

TEST(BatchCli, IonNameFollowsTheIonOptions) {
    const Outcome o = runBatch({"--ion-z", "2", "--ion-mass", "4.0026", "--ions", "2", "--seed", "1"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(linesOf(o.out).at(0).find(";  Ion=Z1=2;"), std::string::npos) << o.out;
    const Outcome named = runBatch({"--ion-z", "2", "--ion-mass", "4.0026", "--ion-name",
                                    "He (Helium)", "--ions", "2", "--seed", "1"});
    EXPECT_NE(linesOf(named.out).at(0).find(";  Ion=He (Helium);"), std::string::npos);
}

TEST(BatchCli, JsonCarriesEveryKey) {
    const Outcome o = runBatch({"--json", "--ions", "40", "--seed", "3"});
    ASSERT_EQ(o.status, 0) << o.err;
    const char* keys[] = {"statusLine", "backscatterLine", "ions", "stopped", "backscattered",
                          "abandoned", "rangeNm", "straggleNm", "lateralStraggleNm",
                          "maxDepthNm", "collisionsPerIon", "plotScaleNm", "seed"};
    std::size_t at = 0;
    for (const char* key : keys) {
        const std::size_t found = o.out.find(std::string("\"") + key + "\": ", at);
        ASSERT_NE(found, std::string::npos) << key << " in " << o.out;
        at = found;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(o.out, m, std::regex(R"("ions": (\d+), "stopped": (\d+), "backscattered": (\d+), "abandoned": (\d+))")));
    EXPECT_EQ(std::stoi(m[1]), 40);
    EXPECT_EQ(std::stoi(m[2]) + std::stoi(m[3]) + std::stoi(m[4]), 40);
    EXPECT_NE(o.out.find("\"seed\": 3}"), std::string::npos);
    EXPECT_EQ(o.out.front(), '{');
    EXPECT_EQ(o.out.find("nan"), std::string::npos);
    // The same run's text report has the same status and result lines.
    const auto text = linesOf(runBatch({"--ions", "40", "--seed", "3"}).out);
    EXPECT_NE(o.out.find("\"statusLine\": \"" + text.at(0) + "\""), std::string::npos);
    EXPECT_NE(o.out.find("\"backscatterLine\": \"" + text.at(1) + "\""), std::string::npos);
}

TEST(BatchCli, ConstantsListsEveryNameWithTheRunsValues) {
    const Outcome o = runBatch({"--constants", "--ion-z", "2", "--ion-mass", "4.0026"});
    ASSERT_EQ(o.status, 0) << o.err;
    zephos::SimulationParameters p;
    p.ionZ = 2;
    p.ionMass = 4.0026;
    const zephos::RunConstants c = zephos::prepareRunConstants(p);
    const zephos::StoppingConstants s = zephos::initStopping(p, c);
    struct Expected {
        const char* name;
        double value;
    };
    const Expected expected[] = {
        {"beamAngle", c.beamAngle}, {"cosTilt", c.cosTilt}, {"sinTilt", c.sinTilt},
        {"cutoffEnergyEV", c.cutoffEnergyEV}, {"massRatio", c.massRatio},
        {"maxTransferFactor", c.maxTransferFactor}, {"screeningLength", c.screeningLength},
        {"reducedEnergyPerKeV", c.reducedEnergyPerKeV},
        {"reducedRangeFactor", c.reducedRangeFactor}, {"lindhardK", c.lindhardK},
        {"initialReducedEnergy", c.initialReducedEnergy},
        {"cutoffReducedEnergy", c.cutoffReducedEnergy}, {"screeningArea", c.screeningArea},
        {"atomicRadius", c.atomicRadius}, {"atomicArea", c.atomicArea},
        {"maxImpactCap", c.maxImpactCap}, {"cappedFreePath", c.cappedFreePath},
        {"plotScaleNm", c.plotScaleNm}, {"freePathUnit", s.freePathUnit},
        {"electronicCoefficient", s.electronicCoefficient},
        {"lowEnergyLimit", s.lowEnergyLimit}, {"highEnergyLimit", s.highEnergyLimit},
        {"betheArgumentFactor", s.betheArgumentFactor},
        {"betheCoefficient", s.betheCoefficient}, {"betheCorrection", s.betheCorrection},
        {"pointsPerDecade", 200}, {"minSinHalfAngle", 0.0100005701}, {"angleCount", 400},
    };
    const auto lines = linesOf(o.out);
    ASSERT_EQ(lines.size(), std::size(expected) + 1) << o.out;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        char value[64];
        std::snprintf(value, sizeof value, "%.9g", expected[i].value);
        EXPECT_EQ(lines[i], std::string(expected[i].name) + " " + value);
    }
    EXPECT_EQ(lines.back(), "searchSteps -50 -20 -5 -1");
}

TEST(BatchCli, SameSeedSameOutput) {
    const std::vector<std::string> args = {"--ions", "200", "--seed", "1234", "--z", "79",
                                           "--mass", "196.97", "--density", "19.3"};
    const Outcome a = runBatch(args);
    const Outcome b = runBatch(args);
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out);
    std::vector<std::string> other = args;
    other[3] = "1235";
    EXPECT_NE(runBatch(other).out, a.out);
    // Without --seed the clock seeds the run.
    const auto clockLines = linesOf(runBatch({"--ions", "1"}).out);
    const int seed = std::stoi(clockLines.back().substr(5));
    EXPECT_GE(seed, 0);
    EXPECT_LE(seed, 32000);
}

TEST(BatchCli, HelpNamesEveryOption) {
    const Outcome o = runBatch({"--help"});
    EXPECT_EQ(o.status, 0);
    for (const char* option : {"--ion-z", "--ion-mass", "--kv", "--ions", "--z", "--mass",
                               "--density", "--tilt", "--zoom", "--seed", "--json",
                               "--constants", "640 x 480"}) {
        EXPECT_NE(o.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
