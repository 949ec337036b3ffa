// zephos-batch: headless, scriptable runs of the simulation engine from the command line,
// on every core; prints the run's result lines and range statistics, JSON, or the
// constants, and writes the per-ion ends, the distributions and a depth plot on request.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/batch/batch_options.h"
#include "tools/batch/batch_report.h"
#include "tools/batch/batch_run.h"
#include "tools/batch/depth_plot.h"
#include "tools/batch/output_file.h"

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

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = parseBatchOptions(args, ElementFolders{shippedDataFolders()});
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
    const int seed = options.seed ? *options.seed : zephos::seedFromClock();
    if (options.output == OutputForm::constants) {
        zephos::NullSurface surface(batchClientSize);
        const auto engine = prepareEngine(options, seed, surface);
        std::fputs(formatConstants(*engine).c_str(), stdout);
        return 0;
    }

    std::string error;
    removeTemporariesOnInterrupt();
    OutputFile ionsFile, histogramFile, pngFile;
    if (!options.ionsOutPath.empty() && !ionsFile.open(options.ionsOutPath, error)) return fail(error, 1);
    if (!options.histogramPath.empty() && !histogramFile.open(options.histogramPath, error)) return fail(error, 1);
    if (!options.pngPath.empty() && !pngFile.open(options.pngPath, error)) return fail(error, 1);

    IonOutput ionOutput{appendIonLine, [&](const std::string& lines) { return ionsFile.write(lines); }};
    if (ionsFile.isOpen()) ionsFile.write(ionsCsvHeader);

    const double plotScaleNm = zephos::prepareRunConstants(options.parameters).plotScaleNm;
    RunControl control;
    control.threads = options.threads ? *options.threads : usableCores();
    // Only an explicit --threads 1 asks for the window's stream: the default gives the same
    // chunk streams on every machine, one core or many.
    control.windowStream = options.threads && *options.threads == 1;
    if (histogramFile.isOpen() || pngFile.isOpen()) {
        control.binNm = options.binNm > 0 ? options.binNm : plotScaleNm / 20;
    }
    control.ionOutput = ionsFile.isOpen() ? &ionOutput : nullptr;
    ProgressBar bar(!options.quiet, static_cast<std::uint64_t>(options.ionCount));
    control.progress = [&](std::uint64_t done) { bar.update(done); };
    const BatchResult result = runBatch(options, seed, control);
    bar.wipe();

    if (result.writeFailed || (ionsFile.isOpen() && !ionsFile.commit(error))) {
        if (error.empty()) error = "cannot write '" + options.ionsOutPath + "'";
        return fail(error, 1);
    }
    if (histogramFile.isOpen()) {
        if (!histogramFile.write(formatDistributions(*result.distributions)) || !histogramFile.commit(error)) {
            if (error.empty()) error = "cannot write '" + options.histogramPath + "'";
            return fail(error, 1);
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
            return fail(error, 1);
        }
    }
    const std::string out = options.output == OutputForm::json ? formatJsonReport(result, options)
                                                               : formatTextReport(result);
    std::fputs(out.c_str(), stdout);
    return 0;
}
