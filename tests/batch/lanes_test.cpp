// The lanes engine of zephos-batch against the exact engine: range, straggle and
// backscatter agree within a few standard errors for Ga into Si, Ga into Au and He into Si,
// on independent seeds; on the same chunk streams every kernel follows the exact engine's
// ions (the scalar one to the last bit); a lanes run repeats byte for byte whatever the
// threads, with every kernel this processor runs; a bad --engine is refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/batch/batch_process.h"
#include "batch/batch_run.h"
#include "engine/lanes/lanes_math.h"
#include "engine/lanes/lanes_run.h"
#include "tests/engine/transport_probe.h"

namespace {

using namespace zephos;
using namespace zephos::batch;
using namespace zephos::lanes;
using namespace zephos::batch::test;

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

void PrintTo(const AgreementCase& c, std::ostream* os) { *os << c.name; }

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
    std::printf("%s, %.0f ions each: range %.4f / %.4f nm (se %.4f, %.2f sigma), straggle %.4f / %.4f nm "
                "(se %.4f, %.2f sigma), backscatter %.6f / %.6f (se %.6f, %.2f sigma), exact / lanes (%s)\n",
                GetParam().name, a.ions, a.mean, b.mean, rangeError, std::fabs(a.mean - b.mean) / rangeError,
                std::sqrt(a.variance), std::sqrt(b.variance), straggleError,
                std::fabs(std::sqrt(a.variance) - std::sqrt(b.variance)) / straggleError, pa, pb, backscatterError,
                std::fabs(pa - pb) / backscatterError, math->name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanesAgreement,
    ::testing::Values(
        AgreementCase{"Ga_into_Si", {}},
        AgreementCase{"Ga_into_Au", {"--z", "79", "--mass", "196.97", "--density", "19.32"}},
        AgreementCase{"He_into_Si", {"--ion-z", "2", "--ion-mass", "4.0026", "--ion-name", "He"}},
        // The narrower kernels on Ga into Si, where this processor runs them.
        AgreementCase{"Ga_into_Si_avx2", {}, [] { return laneMathNamed("avx2"); }},
        AgreementCase{"Ga_into_Si_scalar", {}, [] { return &scalarLaneMath(); }}),
    [](const ::testing::TestParamInfo<AgreementCase>& info) { return info.param.name; });

// The per-ion lines of a run on one seed's chunk streams, every number to the last bit.
std::string ionLines(const std::string& engine, const std::vector<std::string>& caseArgs, const LaneMath* math) {
    std::vector<std::string> args = caseArgs;
    args.insert(args.end(), {"--engine", engine, "--ions", "3000"});
    const ParseResult parsed = parseBatchOptions(args);
    EXPECT_TRUE(parsed.ok) << parsed.error;
    std::string lines;
    IonOutput output;
    output.format = [](std::string& out, std::uint64_t index, const IonEnd& end) {
        char line[256];
        std::snprintf(line, sizeof line, "%llu %s %.17g %.17g %.17g %d %.17g\n",
                      static_cast<unsigned long long>(index), endName(end.kind), end.xNm, end.yNm, end.zNm,
                      end.collisions, end.energyEV);
        out += line;
    };
    output.write = [&](std::uint64_t, const std::string& chunk) {
        lines += chunk;
        return true;
    };
    RunControl control;
    control.threads = 2;
    control.ionOutput = &output;
    control.laneMath = math;
    runBatch(parsed.options, 21, control);
    return lines;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LanesFollowExact : public ::testing::TestWithParam<AgreementCase> {};

// The kernels compute a pass as the exact engine computes it, without fused multiply-adds:
// the scalar kernel, on the standard library's functions, gives the very same ions; the
// vector kernels differ only where SLEEF's last bit does, which seldom changes how an ion
// ends or its number of collisions.
TEST_P(LanesFollowExact, EveryKernelFollowsTheExactEnginesIonsOnTheSameStreams) {
    const std::string exact = ionLines("exact", GetParam().args, nullptr);
    const std::vector<std::string> exactLines = splitLines(exact);
    ASSERT_EQ(exactLines.size(), 3000u);
    for (const char* name : {"scalar", "avx2", "avx512"}) {
        const LaneMath* math = laneMathNamed(name);
        if (math == nullptr) continue;
        const std::string lanes = ionLines("lanes", GetParam().args, math);
        if (std::string(name) == "scalar") {
            EXPECT_EQ(lanes, exact) << name;
            continue;
        }
        const std::vector<std::string> lanesLines = splitLines(lanes);
        ASSERT_EQ(lanesLines.size(), exactLines.size()) << name;
        int alike = 0;
        for (std::size_t i = 0; i < exactLines.size(); ++i) {
            std::istringstream a(exactLines[i]), b(lanesLines[i]);
            std::string indexA, kindA, indexB, kindB;
            double xA, yA, zA, xB, yB, zB;
            int collisionsA = -1, collisionsB = -2;
            a >> indexA >> kindA >> xA >> yA >> zA >> collisionsA;
            b >> indexB >> kindB >> xB >> yB >> zB >> collisionsB;
            EXPECT_EQ(indexA, indexB);
            alike += kindA == kindB && collisionsA == collisionsB ? 1 : 0;
        }
        EXPECT_GE(alike, 2970) << name << ": " << alike << " of 3000 ions end alike";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanesFollowExact,
    ::testing::Values(AgreementCase{"Ga_into_Si", {}},
                      AgreementCase{"Ga_into_Au", {"--z", "79", "--mass", "196.97", "--density", "19.32"}},
                      AgreementCase{"He_into_Si", {"--ion-z", "2", "--ion-mass", "4.0026", "--ion-name", "He"}}),
    [](const ::testing::TestParamInfo<AgreementCase>& info) { return info.param.name; });

// No beam the options allow starts below the energy tables (the lowest start, 1 kV ions
// of Z 92 and weight 260 into Z 92 of weight 1, is at a reduced energy of 2.6e-6; the
// tables end near 1e-7), so the start is set below them by hand. Such an ion has no start position: the exact engine reports the position
// its record holds, for a run whose every ion starts alike the origin; so do the lanes.
TEST(LanesRun, AnIonBelowTheTablesFromTheStartEndsAsTheExactEngineEndsIt) {
    const ParseResult parsed = parseBatchOptions({"--ions", "3"});
    ASSERT_TRUE(parsed.ok);
    zephos::TransportProbe probe;
    probe.transport.prepare(parsed.options.parameters);
    probe.transport.startStream(1);
    probe.setInitialReducedEnergy(1e-9);
    zephos::IonObserver unwatched;
    std::vector<IonEnd> exactEnds;
    for (int i = 0; i < 3; ++i) exactEnds.push_back(probe.transport.followIon(unwatched).value());
    for (const char* name : {"scalar", "avx2", "avx512"}) {
        const LaneMath* math = laneMathNamed(name);
        if (math == nullptr) continue;
        std::atomic<std::uint64_t> next{0};
        std::vector<std::pair<std::uint64_t, IonEnd>> ends;
        LaneWork work;
        work.seedKey = 1;
        work.ions = 3;
        work.chunks = 1;
        work.nextChunk = &next;
        work.ionEnded = [&](std::uint64_t index, const IonEnd& end, std::string&) { ends.emplace_back(index, end); };
        work.chunkDone = [](std::uint64_t, std::string&) {};
        runLanes(probe.transport.prepared(), *math, work);
        ASSERT_EQ(ends.size(), 3u) << name;
        for (std::size_t i = 0; i < 3; ++i) {
            const IonEnd& a = exactEnds[i];
            const IonEnd& b = ends[i].second;
            EXPECT_EQ(ends[i].first, i) << name;
            EXPECT_EQ(a.kind, IonEndKind::abandoned);
            EXPECT_EQ(b.kind, IonEndKind::abandoned) << name;
            EXPECT_EQ(b.xNm, a.xNm) << name;
            EXPECT_EQ(b.yNm, a.yNm) << name;
            EXPECT_EQ(b.zNm, a.zNm) << name;
            EXPECT_EQ(b.collisions, 0) << name;
            EXPECT_EQ(b.energyEV, a.energyEV) << name;
        }
    }
    EXPECT_EQ(exactEnds[2].xNm, 0.0);
    EXPECT_EQ(exactEnds[2].zNm, 0.0);
}

// Runs zephos-batch with ZEPHOS_LANES set to kernel (none: as the tests were started); the
// exit status, standard output and then standard error into out.
int runWithKernel(const char* kernel, const std::vector<std::string>& args, std::string& out) {
    const Outcome outcome = runBatch(args, kernel != nullptr ? std::string("ZEPHOS_LANES=") + kernel : "");
    out = outcome.out + outcome.err;
    return outcome.status;
}

int runProcess(const std::vector<std::string>& args, std::string& out) { return runWithKernel(nullptr, args, out); }

class LanesKernel : public ::testing::TestWithParam<const char*> {};

TEST_P(LanesKernel, RepeatsByteForByteForASeedWhateverTheThreads) {
    const char* kernel = GetParam();
    if (laneMathNamed(kernel) == nullptr) GTEST_SKIP() << "this processor does not run the " << kernel << " kernel";
    // 15 chunks: more than one thread's lanes and lookahead hold, so the per-ion file's
    // ordering waits on chunks held by the lanes themselves.
    const std::vector<std::string> common = {"--engine", "lanes", "--ions", "15000", "--seed", "5",
                                             "--json", "--quiet", "--bin", "1"};
    std::string texts[3], files[3], histograms[3];
    const char* threads[3] = {"2", "2", "1"};
    for (int k = 0; k < 3; ++k) {
        std::vector<std::string> args = common;
        const std::string ionsPath = scratch(std::string(kernel) + "_ions" + std::to_string(k) + ".csv");
        const std::string histogramPath = scratch(std::string(kernel) + "_histogram" + std::to_string(k) + ".csv");
        args.insert(args.end(), {"--threads", threads[k], "--ions-out", ionsPath, "--histogram", histogramPath});
        ASSERT_EQ(runWithKernel(kernel, args, texts[k]), 0) << texts[k];
        files[k] = readWhole(ionsPath);
        histograms[k] = readWhole(histogramPath);
    }
    EXPECT_NE(texts[0].find("\"engine\": \"lanes-" + std::string(kernel) + "\""), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("\"streams\": \"chunks\""), std::string::npos) << texts[0];
    EXPECT_EQ(std::count(files[0].begin(), files[0].end(), '\n'), 15003);  // two comments, header and ions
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

INSTANTIATE_TEST_SUITE_P(Kernels, LanesKernel, ::testing::Values("avx512", "avx2", "scalar"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// An AVX-512 thread finishes its last chunks in the AVX2 kernel, with its ions in flight
// moved into the narrower kernel's lanes at a point the scheduling decides; that holds only
// while the AVX2 kernel makes the AVX-512 kernel's ions to the last bit. Each case runs on
// one thread of AVX2 (never narrowed), then of AVX-512 on one thread (narrowed mid-flight
// once four chunks are left, or from the start with four or fewer) and on several; the
// per-ion files and the JSON, but for the kernel's name and the threads, match byte for byte.
TEST(LanesRun, TheLastChunksFinishInTheNarrowerKernelWithTheSameIons) {
    if (laneMathNamed("avx512") == nullptr) GTEST_SKIP() << "this processor does not run the avx512 kernel";
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"Ga into Si, 6 chunks, the last short", {"--ions", "5500", "--seed", "3"}},
        {"He into Si, 17 chunks", {"--ion-z", "2", "--ion-mass", "4.0026", "--ion-name", "He", "--ions", "17000", "--seed", "8"}},
        {"Ga into tilted Au, 3 chunks", {"--z", "79", "--mass", "196.97", "--density", "19.3", "--tilt", "60", "--ions", "3000", "--seed", "21"}},
        {"U at 1 kV, 40 chunks", {"--kv", "1", "--ion-z", "92", "--ion-mass", "238", "--ion-name", "U", "--ions", "40000", "--seed", "13"}},
    };
    // The JSON with the kernel's name and the threads taken out.
    auto common = [](std::string text) {
        for (const std::string field : {"\"engine\": \"lanes-avx2\"", "\"engine\": \"lanes-avx512\""}) {
            const std::size_t at = text.find(field);
            if (at != std::string::npos) text.erase(at, field.size());
        }
        const std::size_t at = text.find("\"threads\": ");
        if (at != std::string::npos) text.erase(at, text.find(',', at) - at);
        return text;
    };
    for (const Case& c : cases) {
        std::string reference, referenceIons;
        const char* const runs[][2] = {{"avx2", "1"}, {"avx512", "1"}, {"avx512", "2"}, {"avx512", "3"}, {"avx512", "5"}};
        for (const auto& [kernel, threads] : runs) {
            std::vector<std::string> args = c.args;
            const std::string ionsPath = scratch(std::string("tail_") + kernel + "_" + threads + ".csv");
            args.insert(args.end(), {"--engine", "lanes", "--threads", threads, "--json", "--quiet", "--ions-out", ionsPath});
            std::string out;
            ASSERT_EQ(runWithKernel(kernel, args, out), 0) << c.name << ": " << out;
            ASSERT_NE(out.find(std::string("\"engine\": \"lanes-") + kernel + "\""), std::string::npos) << out;
            if (reference.empty()) {
                reference = common(out);
                referenceIons = readWhole(ionsPath);
                continue;
            }
            EXPECT_EQ(common(out), reference) << c.name << ", " << kernel << " on " << threads << " threads";
            EXPECT_TRUE(readWhole(ionsPath) == referenceIons) << c.name << ", " << kernel << " on " << threads << " threads";
        }
    }
}

// Each kernel makes the chunk streams' raw values a vector of words at a time: fills of
// whole blocks and of counts that end within a vector, one after the other from the state
// each returns, give the scalar stream's blocks after the chunk's first, and write nothing
// past their words.
TEST(LanesStreams, EveryKernelFillsTheScalarStreamsRawValues) {
    struct Start {
        std::uint64_t seedKey, chunk;
    };
    for (const Start start : {Start{chunkSeedKey(1), 0}, Start{chunkSeedKey(32000), 12345}, Start{0, 1ull << 23}}) {
        RandomStream scalar;
        scalar.startChunk(start.seedKey, start.chunk);
        const std::uint64_t afterFirstBlock = scalar.chunkState;
        std::vector<int> expected;
        for (int block = 0; block < 3; ++block) {
            scalar.refillRandomBlock();
            expected.insert(expected.end(), scalar.randomBuffer, scalar.randomBuffer + randomBlockSize);
        }
        for (const char* name : {"scalar", "avx2", "avx512"}) {
            const LaneMath* math = laneMathNamed(name);
            if (math == nullptr) continue;
            std::vector<int> made(expected.size() + 8, -1);
            std::uint64_t state = afterFirstBlock;
            std::size_t at = 0;
            for (int words : {randomBlockSize / 4, 7, randomBlockSize / 4 - 7, 1, randomBlockSize / 4 - 1}) {
                state = math->fillRaws(state, made.data() + at, words);
                at += 4 * static_cast<std::size_t>(words);
                for (std::size_t i = at; i < at + 8; ++i) ASSERT_EQ(made[i], -1) << name << " wrote past " << words << " words";
            }
            made.resize(expected.size());
            EXPECT_EQ(made, expected) << name;
        }
    }
}

TEST(LanesRun, AKernelThisProcessorCannotRunIsNamedAndTheWidestRuns) {
    std::string out;
    ASSERT_EQ(runWithKernel("avx1024", {"--engine", "lanes", "--ions", "300", "--seed", "2", "--json", "--quiet"}, out), 0);
    EXPECT_NE(out.find("ZEPHOS_LANES=avx1024 is not a kernel this processor runs (avx512, avx2 or scalar); running " +
                       std::string(bestLaneMath().name)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"engine\": \"lanes-" + std::string(bestLaneMath().name) + "\""), std::string::npos) << out;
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
