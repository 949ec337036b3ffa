// The lanes engine of zephos-batch against the exact engine: range, straggle and
// backscatter agree within a few standard errors for Ga into Si, Ga into Au and He into Si,
// on independent seeds; a lanes run repeats byte for byte, whatever the threads; a bad
// --engine is refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/batch/batch_run.h"
#include "tools/batch/lanes_math.h"

namespace {

using namespace zephos::batch;

// Ions per engine and case; ZEPHOS_LANES_IONS asks for more (10^6 by hand).
std::uint64_t agreementIons() {
    if (const char* text = std::getenv("ZEPHOS_LANES_IONS")) {
        const long long n = std::atoll(text);
        if (n > 0) return static_cast<std::uint64_t>(n);
    }
    return 40000;
}

// The sample moments of the depth of the ions at rest, and the backscatter count.
struct Sample {
    double n = 0, mean = 0, variance = 0, fourth = 0;
    double ions = 0, backscattered = 0;
};

Sample runSample(const std::string& engine, const std::vector<std::string>& caseArgs, int seed,
                 const LaneMath* math = nullptr) {
    std::vector<std::string> args = caseArgs;
    args.insert(args.end(), {"--engine", engine, "--ions", std::to_string(agreementIons())});
    const ParseResult parsed = parseBatchOptions(args);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    std::mutex mutex;
    std::vector<double> depths;
    IonOutput output;
    output.format = [&](std::string&, std::uint64_t, const IonEnd& end) {
        if (!end.atRest()) return;
        std::lock_guard lock(mutex);
        depths.push_back(end.zNm);
    };
    output.write = [](std::uint64_t, const std::string&) { return true; };
    RunControl control;
    control.threads = std::max(2, usableCores());
    control.ionOutput = &output;
    control.laneMath = math;
    const BatchResult result = runBatch(parsed.options, seed, control);
    Sample s;
    s.n = static_cast<double>(depths.size());
    for (double z : depths) s.mean += z;
    s.mean /= s.n;
    for (double z : depths) {
        const double d = (z - s.mean) * (z - s.mean);
        s.variance += d;
        s.fourth += d * d;
    }
    s.variance /= s.n;
    s.fourth /= s.n;
    s.ions = static_cast<double>(result.statistics.ions);
    s.backscattered = static_cast<double>(result.statistics.backscattered);
    // The exact sums of the run hold the same range as the sample taken here.
    EXPECT_NEAR(*result.statistics.rangeNm(), s.mean, 1e-6 * std::fabs(s.mean) + 1e-9);
    EXPECT_EQ(static_cast<double>(result.statistics.atRest()), s.n);
    return s;
}

struct AgreementCase {
    const char* name;
    std::vector<std::string> args;
    const LaneMath* (*math)() = [] { return &bestLaneMath(); };
};

class LanesAgreement : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(LanesAgreement, RangeStraggleAndBackscatterAgreeWithTheExactEngine) {
    // Different seeds: on one seed the two engines follow the same chunk streams, and their
    // ions stay alike until the last bits of the math part them, which is no independent test.
    const Sample a = runSample("exact", GetParam().args, 11);
    const LaneMath* math = GetParam().math();
    if (math == nullptr) GTEST_SKIP() << "this processor lacks the instructions of that kernel";
    const Sample b = runSample("lanes", GetParam().args, 12, math);
    ASSERT_GT(a.n, 100);
    ASSERT_GT(b.n, 100);
    constexpr double sigmas = 4.5;
    const double rangeError = std::sqrt(a.variance / a.n + b.variance / b.n);
    EXPECT_LT(std::fabs(a.mean - b.mean), sigmas * rangeError)
        << "range " << a.mean << " against " << b.mean << " nm, standard error " << rangeError;
    // The standard error of a sample deviation: sqrt((m4 - s^4) / (4 s^2 n)).
    auto straggleVariance = [](const Sample& s) {
        return (s.fourth - s.variance * s.variance) / (4 * s.variance * s.n);
    };
    const double straggleError = std::sqrt(straggleVariance(a) + straggleVariance(b));
    EXPECT_LT(std::fabs(std::sqrt(a.variance) - std::sqrt(b.variance)), sigmas * straggleError)
        << "straggle " << std::sqrt(a.variance) << " against " << std::sqrt(b.variance)
        << " nm, standard error " << straggleError;
    const double pa = a.backscattered / a.ions, pb = b.backscattered / b.ions;
    const double pooled = (a.backscattered + b.backscattered) / (a.ions + b.ions);
    const double backscatterError = std::sqrt(pooled * (1 - pooled) * (1 / a.ions + 1 / b.ions));
    EXPECT_LE(std::fabs(pa - pb), sigmas * backscatterError + 1e-12)
        << "backscatter " << pa << " against " << pb << ", standard error " << backscatterError;
    std::printf("%s, %.0f ions each: range %.4f / %.4f nm (se %.4f), straggle %.4f / %.4f nm "
                "(se %.4f), backscatter %.5f / %.5f (se %.5f), exact / lanes (%s)\n",
                GetParam().name, a.ions, a.mean, b.mean, rangeError, std::sqrt(a.variance),
                std::sqrt(b.variance), straggleError, pa, pb, backscatterError,
                math->name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanesAgreement,
    ::testing::Values(
        AgreementCase{"GaIntoSi", {}},
        AgreementCase{"GaIntoAu", {"--z", "79", "--mass", "196.97", "--density", "19.32"}},
        AgreementCase{"HeIntoSi", {"--ion-z", "2", "--ion-mass", "4.0026", "--ion-name", "He"}},
        // The narrower kernels on Ga into Si, where this processor runs them.
        AgreementCase{"GaIntoSiAvx2", {}, [] {
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? &avx2LaneMath() : nullptr;
        }},
        AgreementCase{"GaIntoSiScalar", {}, [] { return &scalarLaneMath(); }}),
    [](const ::testing::TestParamInfo<AgreementCase>& info) { return info.param.name; });

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string scratch(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("zephos_lanes_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Runs zephos-batch; the exit status, standard output into out.
int runProcess(const std::vector<std::string>& args, std::string& out) {
    const std::string outPath = scratch("out.txt");
    std::string command = "'" ZEPHOS_BATCH_PATH "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " >'" + outPath + "' 2>&1 </dev/null";
    const int raw = std::system(command.c_str());
    out = readWhole(outPath);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(LanesRun, RepeatsByteForByteForASeedWhateverTheThreads) {
    // 15 chunks: more than one thread's lanes and lookahead hold, so the per-ion file's
    // ordering waits on chunks held by the lanes themselves.
    const std::vector<std::string> common = {"--engine", "lanes", "--ions", "15000", "--seed", "5",
                                             "--json", "--quiet", "--bin", "1"};
    std::string texts[3], files[3], histograms[3];
    const char* threads[3] = {"2", "2", "1"};
    for (int k = 0; k < 3; ++k) {
        std::vector<std::string> args = common;
        const std::string ionsPath = scratch("ions" + std::to_string(k) + ".csv");
        const std::string histogramPath = scratch("histogram" + std::to_string(k) + ".csv");
        args.insert(args.end(), {"--threads", threads[k], "--ions-out", ionsPath, "--histogram", histogramPath});
        ASSERT_EQ(runProcess(args, texts[k]), 0) << texts[k];
        files[k] = readWhole(ionsPath);
        histograms[k] = readWhole(histogramPath);
    }
    EXPECT_NE(texts[0].find("\"engine\": \"lanes-"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("\"streams\": \"chunks\""), std::string::npos) << texts[0];
    EXPECT_EQ(std::count(files[0].begin(), files[0].end(), '\n'), 15001);  // header and ions
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(histograms[0], histograms[1]);
    // One thread runs the same chunk streams through its lanes: the same ions.
    const std::string threadsLine = "\"threads\": 1";
    std::string one = texts[2];
    one.replace(one.find(threadsLine), threadsLine.size(), "\"threads\": 2");
    EXPECT_EQ(one, texts[0]);
    EXPECT_EQ(files[2], files[0]);
}

TEST(LanesRun, ExactStaysTheDefaultAndABadEngineIsRefused) {
    std::string byDefault, exact, bad;
    ASSERT_EQ(runProcess({"--ions", "300", "--seed", "2", "--json"}, byDefault), 0);
    ASSERT_EQ(runProcess({"--ions", "300", "--seed", "2", "--json", "--engine", "exact"}, exact), 0);
    EXPECT_EQ(byDefault, exact);
    EXPECT_EQ(exact.find("\"engine\""), std::string::npos);
    EXPECT_EQ(runProcess({"--engine", "fast"}, bad), 2);
    EXPECT_NE(bad.find("--engine 'fast' is not exact or lanes"), std::string::npos) << bad;
}

}  // namespace
