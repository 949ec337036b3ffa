// zephos-batch: headless, scriptable runs of the simulation engine from the command line,
// on every core; prints the run's result lines and range statistics, JSON, or the
// constants, and writes the per-ion ends, the distributions and a depth plot on request;
// or runs a sweep of JSON lines, one JSON result a line.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/batch/batch_options.h"
#include "tools/batch/batch_report.h"
#include "tools/batch/batch_run.h"
#include "tools/batch/depth_plot.h"
#include "tools/batch/output_file.h"
#include "tools/batch/sweep_line.h"

namespace {

using namespace zephos::batch;

// The shipped element data: <folder of zephos-batch>/data in the build, and the install's
// data folder (ZEPHOS_INSTALLED_DATA, relative to the program's folder: bin/../share/zephos).
// Only the folders that exist are searched and named; with neither, the build's is named.
std::vector<std::string> shippedDataFolders() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path candidates[] = {
        self.parent_path() / "data",
        (self.parent_path() / ZEPHOS_INSTALLED_DATA).lexically_normal()};
    std::vector<std::string> folders;
    for (const std::filesystem::path& folder : candidates) {
        if (std::filesystem::is_directory(folder, error)) folders.push_back(folder.string());
    }
    if (folders.empty()) folders.push_back(candidates[0].string());
    return folders;
}

int fail(const std::string& message, int status) {
    std::fprintf(stderr, "zephos-batch: %s\n", message.c_str());
    return status;
}

// A bar on standard error, drawn only when it is a terminal, from the first second of a
// run on, and wiped at the end.
class ProgressBar {
public:
    ProgressBar(bool wanted, std::uint64_t total)
        : shown_(wanted && isatty(STDERR_FILENO) == 1), total_(total),
          start_(std::chrono::steady_clock::now()) {}

    void update(std::uint64_t done) {
        if (!shown_) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        if (seconds < 1.0 || done >= total_) return;
        const double fraction = static_cast<double>(done) / static_cast<double>(total_);
        const int filled = static_cast<int>(fraction * 30);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(30, '.');
        char line[160];
        if (done > 0) {
            const double left = seconds / fraction - seconds;
            std::snprintf(line, sizeof line, "\r[%s] %3d%%  %llu of %llu ions, about %.0f s left ",
                          bar.c_str(), static_cast<int>(fraction * 100), static_cast<unsigned long long>(done),
                          static_cast<unsigned long long>(total_), left);
        } else {
            std::snprintf(line, sizeof line, "\r[%s]   0%%  0 of %llu ions ", bar.c_str(),
                          static_cast<unsigned long long>(total_));
        }
        std::fputs(line, stderr);
        std::fflush(stderr);
        drawn_ = true;
    }

    void wipe() {
        if (!drawn_) return;
        std::fprintf(stderr, "\r%79s\r", "");
        std::fflush(stderr);
    }

private:
    bool shown_;
    bool drawn_ = false;
    std::uint64_t total_;
    std::chrono::steady_clock::time_point start_;
};

std::string compactNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}


// One run with its output files: opened before the run, the per-ion lines streamed into
// theirs, the distributions and the plot written and everything committed after it.
struct FileRun {
    BatchOptions options;
    int seed = 0;
    OutputFile ionsFile, histogramFile, pngFile;
    IonOutput ionOutput;
    BatchResult result;

    bool open(std::string& error) {
        if (!options.ionsOutPath.empty() && !ionsFile.open(options.ionsOutPath, error)) return false;
        if (!options.histogramPath.empty() && !histogramFile.open(options.histogramPath, error)) return false;
        if (!options.pngPath.empty() && !pngFile.open(options.pngPath, error)) return false;
        ionOutput = IonOutput{appendIonLine, [this](const std::string& lines) { return ionsFile.write(lines); }};
        if (ionsFile.isOpen()) ionsFile.write(ionsCsvHeader);
        return true;
    }

    void run(int threads, bool windowStream, std::function<void(std::uint64_t)> progress) {
        const double plotScaleNm = zephos::prepareRunConstants(options.parameters).plotScaleNm;
        RunControl control;
        control.threads = threads;
        control.windowStream = windowStream;
        if (histogramFile.isOpen() || pngFile.isOpen()) {
            control.binNm = options.binNm > 0 ? options.binNm : plotScaleNm / 20;
        }
        control.ionOutput = ionsFile.isOpen() ? &ionOutput : nullptr;
        control.progress = std::move(progress);
        result = runBatch(options, seed, control);
    }

    // Writes the files after the run; the plot needs Qt, so this runs on the main thread.
    bool finish(std::string& error) {
        if (result.writeFailed || (ionsFile.isOpen() && !ionsFile.commit(error))) {
            if (error.empty()) error = "cannot write '" + options.ionsOutPath + "'";
            return false;
        }
        if (histogramFile.isOpen()) {
            if (!histogramFile.write(formatDistributions(*result.distributions)) || !histogramFile.commit(error)) {
                if (error.empty()) error = "cannot write '" + options.histogramPath + "'";
                return false;
            }
        }
        if (pngFile.isOpen()) {
            const RangeStatistics& s = result.statistics;
            std::string note = std::to_string(s.atRest()) + " of " + std::to_string(s.ions) + " ions at rest";
            if (const auto range = s.rangeNm()) note += ";  range " + compactNumber(*range) + " nm";
            if (const auto straggle = s.straggleNm()) note += ",  straggle " + compactNumber(*straggle) + " nm";
            note += ";  bin " + compactNumber(result.distributions->binNm()) + " nm";
            std::string title = result.statusLine;
            title.erase(0, title.find_first_not_of(' '));
            const std::string png = renderDepthPlotPng(*result.distributions, title, note, error);
            if (png.empty() || !pngFile.write(png) || !pngFile.commit(error)) {
                if (error.empty()) error = "cannot write '" + options.pngPath + "'";
                return false;
            }
        }
        return true;
    }
};

// A line of a sweep: read, run on a worker thread, then finished and printed in order.
struct SweepJob {
    int lineNumber = 0;
    std::string text;
    std::unique_ptr<FileRun> run;  // empty when the line was refused
    std::string error;
    bool done = false;
};

// Reads the lines of path ('-': standard input); false with error when it cannot.
bool readSweepLines(const std::string& path, std::vector<SweepJob>& jobs, std::string& error) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (path != "-") {
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored)) {
            error = "cannot read '" + path + "': it is a directory";
            return false;
        }
        file.open(path, std::ios::binary);
        if (!file) {
            error = "cannot read '" + path + "': " + std::strerror(errno);
            return false;
        }
        in = &file;
    }
    // A line is kept up to maxLineBytes; a longer one is that line's error, and reading
    // goes on at the next line feed, so no line can take the memory.
    constexpr std::size_t maxLineBytes = 1 << 20;
    int number = 0;
    std::string line;
    bool tooLong = false;
    auto add = [&] {
        SweepJob job;
        job.lineNumber = ++number;
        if (tooLong) {
            job.error = "the line is longer than " + std::to_string(maxLineBytes) + " bytes";
            job.done = true;
        } else {
            job.text = std::move(line);
        }
        jobs.push_back(std::move(job));
        line.clear();
        tooLong = false;
    };
    std::streambuf* bytes = in->rdbuf();
    for (int c = bytes->sbumpc(); c != std::char_traits<char>::eof(); c = bytes->sbumpc()) {
        if (c == '\n') {
            add();
        } else if (line.size() < maxLineBytes) {
            line += static_cast<char>(c);
        } else {
            tooLong = true;
        }
    }
    if (!line.empty() || tooLong) add();
    if (in->bad()) {
        error = "cannot read '" + path + "'";
        return false;
    }
    return true;
}

// The sweep: every line run on its share of the threads, printed in the file's order as
// soon as it and the lines before it are done.
int runSweep(const std::vector<std::string>& args, const BatchOptions& base, const ElementFolders& folders) {
    if (base.output == OutputForm::constants) return fail("--constants cannot be combined with --sweep", 2);
    for (const auto& [given, option] : {std::pair{&base.ionsOutPath, "--ions-out"},
                                        std::pair{&base.histogramPath, "--histogram"},
                                        std::pair{&base.pngPath, "--png"}}) {
        if (!given->empty()) {
            return fail(std::string(option) + " names one file: give it on each sweep line instead of with --sweep", 2);
        }
    }
    std::vector<SweepJob> jobs;
    std::string error;
    if (!readSweepLines(base.sweepPath, jobs, error)) return fail(error, 1);
    removeTemporariesOnInterrupt();

    const int threads = base.threads ? *base.threads : usableCores();
    const int clockSeed = zephos::seedFromClock();
    std::vector<std::size_t> runnable;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SweepJob& job = jobs[i];
        if (job.done) continue;  // refused as it was read
        const SweepLine line = parseSweepLine(job.text);
        job.text.clear();
        if (line.kind == SweepLine::Kind::blank) {
            job.done = true;
            continue;
        }
        if (line.kind == SweepLine::Kind::error) {
            job.error = line.error;
            job.done = true;
            continue;
        }
        std::vector<std::string> lineArgs = args;
        lineArgs.insert(lineArgs.end(), line.args.begin(), line.args.end());
        const ParseResult parsed = parseBatchOptions(lineArgs, folders);
        if (!parsed.ok) {
            job.error = parsed.error;
            job.done = true;
            continue;
        }
        job.run = std::make_unique<FileRun>();
        job.run->options = parsed.options;
        // The line's own threads, or its share of the sweep's; the window's stream only
        // when the line asks for one thread.
        job.run->options.threads = line.threadsGiven ? parsed.options.threads : std::nullopt;
        job.run->seed = parsed.options.seed ? *parsed.options.seed : (clockSeed + job.lineNumber) % 32001;
        runnable.push_back(i);
    }

    const int workers = std::max(1, std::min<int>(threads, static_cast<int>(runnable.size())));
    const int share = std::max(1, threads / workers);
    std::mutex mutex;
    std::condition_variable doneSignal;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int w = 0; w < workers && !runnable.empty(); ++w) {
        pool.emplace_back([&] {
            for (;;) {
                const std::size_t k = next.fetch_add(1);
                if (k >= runnable.size()) return;
                SweepJob& job = jobs[runnable[k]];
                FileRun& run = *job.run;
                std::string openError;
                if (run.open(openError)) {
                    const bool own = run.options.threads.has_value();
                    run.run(own ? *run.options.threads : share, own && *run.options.threads == 1, {});
                }
                std::lock_guard lock(mutex);
                job.error = openError;
                job.done = true;
                doneSignal.notify_all();
            }
        });
    }

    bool anyFailed = false;
    for (SweepJob& job : jobs) {
        {
            std::unique_lock lock(mutex);
            doneSignal.wait(lock, [&] { return job.done; });
        }
        if (!job.run && job.error.empty()) continue;  // a blank line
        std::string out = "{\"line\": " + std::to_string(job.lineNumber);
        if (job.error.empty() && job.run->finish(job.error)) {
            out += ", " + formatJsonReport(job.run->result, job.run->options).substr(1);
        } else {
            anyFailed = true;
            out += ", \"error\": " + jsonString(job.error) + "}\n";
        }
        job.run.reset();
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
    }
    for (std::thread& worker : pool) worker.join();
    return anyFailed ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ElementFolders folders{shippedDataFolders()};
    const ParseResult parsed = parseBatchOptions(args, folders);
    if (!parsed.ok) return fail(parsed.error, 2);
    const BatchOptions& options = parsed.options;
    if (options.help) {
        std::fputs(batchHelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("zephos-batch %s\n", ZEPHOS_VERSION);
        return 0;
    }
    if (!options.sweepPath.empty()) return runSweep(args, options, folders);
    const int seed = options.seed ? *options.seed : zephos::seedFromClock();
    if (options.output == OutputForm::constants) {
        zephos::NullSurface surface(batchClientSize);
        const auto engine = prepareEngine(options, seed, surface);
        std::fputs(formatConstants(*engine).c_str(), stdout);
        return 0;
    }

    std::string error;
    removeTemporariesOnInterrupt();
    FileRun run;
    run.options = options;
    run.seed = seed;
    if (!run.open(error)) return fail(error, 1);
    // Only an explicit --threads 1 asks for the window's stream: the default gives the same
    // chunk streams on every machine, one core or many.
    ProgressBar bar(!options.quiet, static_cast<std::uint64_t>(options.ionCount));
    run.run(options.threads ? *options.threads : usableCores(), options.threads && *options.threads == 1,
            [&](std::uint64_t done) { bar.update(done); });
    bar.wipe();
    if (!run.finish(error)) return fail(error, 1);
    const BatchResult& result = run.result;
    const std::string out = options.output == OutputForm::json ? formatJsonReport(result, options)
                                                               : formatTextReport(result);
    std::fputs(out.c_str(), stdout);
    return 0;
}
