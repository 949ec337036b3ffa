// zephos-batch started as a separate process by the tools' tests, as a shell would start it,
// and the files it writes in a scratch folder of the test process's own.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zephos::batch::test {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of this process's own for the files a case writes.
inline std::string scratch(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("zephos_batch_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// environment: assignments put before the command ("ZEPHOS_LANES=avx2"), or empty.
inline Outcome runBatch(const std::vector<std::string>& args, const std::string& environment = "") {
    // CTest runs the cases in parallel processes: one pair of files per process.
    const std::string outPath = scratch("out.txt");
    const std::string errPath = scratch("err.txt");
    std::string command = environment + " '" ZEPHOS_BATCH_PATH "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " >'" + outPath + "' 2>'" + errPath + "' </dev/null";
    const int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = readWhole(outPath);
    outcome.err = readWhole(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return outcome;
}

}  // namespace zephos::batch::test
