// batch_bench: zephos-batch end to end as a process (start-up, tables, run, report),
// for the default 100 ions and for 10000 ions of the default Ga into Si case on one
// thread, and a million Ga into Si ions on one thread paired with every core: each
// iteration runs both, so the speed-up is taken on the same machine load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs zephos-batch with args, standard output to /dev/null; returns its exit status.
int runBatch(const std::vector<std::string>& args) {
    std::vector<std::string> words = {ZEPHOS_BATCH_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, ZEPHOS_BATCH_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void batchEndToEnd(benchmark::State& state) {
    const std::string ions = std::to_string(state.range(0));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = runBatch({"--ions", ions, "--seed", "1", "--threads", "1"});
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError("zephos-batch failed");
            break;
        }
    }
    state.counters["ions/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(batchEndToEnd)->ArgName("ions")->Arg(100)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

int usableCores() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0 && CPU_COUNT(&mask) > 0) return CPU_COUNT(&mask);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Seconds of one run of ions ions on threads threads, or a negative number on failure.
double timedRun(const std::string& ions, int threads) {
    const auto start = std::chrono::steady_clock::now();
    const int status = runBatch({"--ions", ions, "--seed", "1", "--threads", std::to_string(threads), "--quiet"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return status == 0 ? seconds : -1;
}

// ions on one thread, then on state.range(1) threads (0: every core), in every iteration.
void batchThreadsPaired(benchmark::State& state) {
    const std::string ions = std::to_string(state.range(0));
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : usableCores();
    double one = 0, many = 0;
    for (auto _ : state) {
        const double a = timedRun(ions, 1);
        const double b = timedRun(ions, threads);
        if (a < 0 || b < 0) {
            state.SkipWithError("zephos-batch failed");
            break;
        }
        one += a;
        many += b;
        state.SetIterationTime(a + b);
    }
    const double count = static_cast<double>(state.range(0)) * static_cast<double>(state.iterations());
    state.counters["threads"] = threads;
    state.counters["ions/s 1 thread"] = count / one;
    state.counters["ions/s all"] = count / many;
    state.counters["speed-up"] = one / many;
    state.counters["per core"] = one / many / threads;
}
BENCHMARK(batchThreadsPaired)->ArgNames({"ions", "threads"})->Args({1000000, 0})->Iterations(1)
    ->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
