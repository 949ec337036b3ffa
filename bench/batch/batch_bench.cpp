// batch_bench: zephos-batch end to end as a process (start-up, tables, run, report),
// for the default 100 ions and for 10000 ions of the default Ga into Si case on one
// thread, and a million Ga into Si ions on one thread paired with every core, for each
// engine: each iteration runs both, so the speed-up is taken on the same machine load, and
// the processor time of the two says how much of a shortfall is the cores running slower
// together (memory, caches, clock) rather than cores left waiting.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs zephos-batch with args, standard output to /dev/null; returns its exit status, and
// with cpuSeconds its user and system time.
int runBatch(const std::vector<std::string>& args, double* cpuSeconds = nullptr) {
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
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (cpuSeconds != nullptr) {
        *cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    }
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

struct Timed {
    double wall = -1;  // seconds, negative on failure
    double cpu = 0;    // seconds of every thread
};

Timed timedRun(const std::string& ions, int threads, const char* engine) {
    Timed timed;
    const auto start = std::chrono::steady_clock::now();
    const int status = runBatch({"--ions", ions, "--seed", "5", "--threads", std::to_string(threads), "--engine", engine,
                                 "--quiet"},
                                &timed.cpu);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status == 0) timed.wall = seconds;
    return timed;
}

double loadAverage() {
    double load[1] = {-1};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// ions on one thread, then on state.range(1) threads (0: every core), in every iteration, of
// the engine state.range(2) (0 exact, 1 lanes). "per core" is the speed-up over the threads
// (1: linear) from the sums of the pairs, with the least and the most of single pairs;
// "cpu ratio" is the processor time of the run on every thread over the one thread's.
void batchThreadsPaired(benchmark::State& state) {
    const std::string ions = std::to_string(state.range(0));
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : usableCores();
    const char* engine = state.range(2) == 0 ? "exact" : "lanes";
    const double loadBefore = loadAverage();
    double one = 0, many = 0, oneCpu = 0, manyCpu = 0, least = 1e300, most = 0;
    for (auto _ : state) {
        const Timed a = timedRun(ions, 1, engine);
        const Timed b = timedRun(ions, threads, engine);
        if (a.wall < 0 || b.wall < 0) {
            state.SkipWithError("zephos-batch failed");
            break;
        }
        one += a.wall;
        many += b.wall;
        oneCpu += a.cpu;
        manyCpu += b.cpu;
        least = std::min(least, a.wall / b.wall / threads);
        most = std::max(most, a.wall / b.wall / threads);
        state.SetIterationTime(a.wall + b.wall);
    }
    const double count = static_cast<double>(state.range(0)) * static_cast<double>(state.iterations());
    state.counters["threads"] = threads;
    state.counters["ions/s 1 thread"] = count / one;
    state.counters["ions/s all"] = count / many;
    state.counters["speed-up"] = one / many;
    state.counters["per core"] = one / many / threads;
    state.counters["per core least"] = least;
    state.counters["per core most"] = most;
    state.counters["cpu ratio"] = manyCpu / oneCpu;
    char label[64];
    std::snprintf(label, sizeof label, "%s, load %.2f to %.2f", engine, loadBefore, loadAverage());
    state.SetLabel(label);
}
BENCHMARK(batchThreadsPaired)->ArgNames({"ions", "threads", "lanes"})->Args({1000000, 0, 0})->Args({1000000, 0, 1})
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
