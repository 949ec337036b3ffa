// zephos-batch: headless, scriptable runs of the simulation engine from the command line,
// on every core; prints the run's result lines and range statistics, JSON, or the
// constants, and writes the per-ion ends, the distributions and a depth plot on request;
// or runs a sweep of JSON lines, one JSON result a line.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_report.h"
#include "batch/batch_run.h"
#include "batch/depth_plot.h"
#include "batch/hdf5_file.h"
#include "engine/lanes/lanes_math.h"
#include "batch/output_file.h"
#include "batch/rank_agreement.h"
#include "batch/ranks.h"
#include "batch/run_config.h"
#include "batch/sweep_line.h"

namespace {

using namespace zephos;
using namespace zephos::batch;
using namespace zephos::lanes;

// Whether the per-ion file gets the columns of the ion's cascade.
bool fullCascade(const BatchOptions& options) { return options.cascade == universal::CascadeMode::full; }

// The processes of the run (one unless an MPI launcher started several); set in main.
Ranks* ranks = nullptr;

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

// A failure every rank meets alike: rank 0 tells it.
int fail(const std::string& message, int status) {
    if (ranks == nullptr || ranks->first()) std::fprintf(stderr, "zephos-batch: %s\n", message.c_str());
    return status;
}

// A failure of the ranks that failed, if any, told by the lowest of them (with its rank
// when it is not rank 0); every rank then ends with status. -1: none failed.
int failOnAnyRank(bool failed, const std::string& message, int status) {
    const int failing = ranks->firstFailing(failed);
    if (failing < 0) return -1;
    if (failing == ranks->rank()) {
        const std::string where = failing > 0 ? "rank " + std::to_string(failing) + ": " : "";
        std::fprintf(stderr, "zephos-batch: %s%s\n", where.c_str(), message.c_str());
    }
    return status;
}

// -1 when every rank's facts are rank 0's; else the lowest rank that differs names its
// first difference and every rank ends with status 2.
int failOnDisagreement(const std::vector<RunFact>& facts) {
    if (ranks->count() == 1) return -1;
    std::string first = encodeFactValues(facts);
    ranks->broadcast(first);
    const std::string difference = firstDifference(facts, first);
    return failOnAnyRank(!difference.empty(), difference, 2);
}

// A failure met by this rank alone while the others run on: told, the temporary files
// removed, and every rank ended.
[[noreturn]] void failEveryRank(const std::string& message, int status) {
    const std::string where = ranks->rank() > 0 ? "rank " + std::to_string(ranks->rank()) + ": " : "";
    std::fprintf(stderr, "zephos-batch: %s%s\n", where.c_str(), message.c_str());
    std::fflush(stderr);
    files::removeOpenTemporaries();
    ranks->abort(status);
}

// Rank 0's writer of the per-ion lines of a run shared by the ranks: chunk c is rank
// (c mod ranks)'s, so before each chunk of its own it writes the chunks before it as the
// other ranks send them, and after its last the rest; a rank's sends wait until rank 0
// takes them, so no rank runs far ahead of the files.
class RankedLines {
public:
    RankedLines(std::function<bool(const std::string&)> write, std::uint64_t chunks)
        : write_(std::move(write)), chunks_(chunks) {}

    bool writeOwn(std::uint64_t chunk, const std::string& lines) {
        if (!receiveUpTo(chunk)) return false;
        next_ = chunk + 1;
        return write_(lines);
    }

    bool receiveRest() { return receiveUpTo(chunks_); }

private:
    std::function<bool(const std::string&)> write_;
    std::uint64_t chunks_;
    std::uint64_t next_ = 0;

    bool receiveUpTo(std::uint64_t end) {
        const auto count = static_cast<std::uint64_t>(ranks->count());
        for (; next_ < end; ++next_) {
            if (!write_(ranks->receive(static_cast<int>(next_ % count), RankTag::ionLines))) return false;
        }
        return true;
    }
};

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
// The widest vector math every rank runs: the ranks of one run draw their chunks alike, on
// a cluster of mixed machine kinds too.
const LaneMath& commonLaneMath() {
    const LaneMath* const kinds[] = {&scalarLaneMath(), &avx2LaneMath(), &avx512LaneMath()};
    int mine = 0;
    for (int k = 0; k < 3; ++k) {
        if (std::string_view(kinds[k]->name) == chosenLaneMath().name) mine = k;
    }
    return *kinds[ranks->lowest(mine)];
}

// With shared set, the run is shared by the ranks: each runs its chunks, rank 0 opens
// and writes every file and brings in the other ranks' lines and totals.
struct FileRun {
    BatchOptions options;
    std::uint64_t seed = 0;
    bool shared = false;
    OutputFile ionsFile, histogramFile, pngFile, sputteredFile;
    Hdf5File hdf5File;
    IonOutput ionOutput;
    std::optional<RankedLines> rankedLines;
    BatchResult result;

    bool writes() const { return !shared || ranks->first(); }
    bool csvIons() const { return !options.ionsOutPath.empty(); }
    bool hdf5Ions() const { return !options.hdf5Path.empty() && options.hdf5Ions; }
    bool sputteredRows() const { return !options.sputteredOutPath.empty(); }

    // The output of the run's chunks, with the sputtered atoms' rows when asked.
    IonOutput chunkOutput(std::function<bool(std::uint64_t, const std::string&)> write) const {
        IonOutput output{ionFormat(), std::move(write), {}};
        if (sputteredRows()) output.sputtered = appendSputteredLine;
        return output;
    }

    // A chunk's ends as the threads make them: the CSV lines, the HDF5 file's records, or each
    // ion's record followed by its line when both files take the ions.
    IonOutput::Format ionFormat() const {
        if (!csvIons() && !hdf5Ions()) return [](std::string&, std::uint64_t, const IonEnd&) {};
        IonOutput::Format line = ionLineWriter(stackInterfacesNm(options), fullCascade(options));
        if (!hdf5Ions()) return line;
        if (!csvIons()) return appendIndexedEnd;
        return [line](std::string& out, std::uint64_t index, const IonEnd& end) {
            appendIndexedEnd(out, index, end);
            line(out, index, end);
        };
    }

    // A chunk into the files that take the ions and the sputtered atoms, as ionFormat and
    // the runner made it.
    bool writeIons(const std::string& bytes) {
        if (sputteredRows()) {
            const auto [ends, rows] = unframeChunk(bytes);
            return (ends.empty() || writeEnds(std::string(ends))) && (rows.empty() || sputteredFile.write(std::string(rows)));
        }
        return writeEnds(bytes);
    }

    bool writeEnds(const std::string& bytes) {
        if (!hdf5Ions()) return ionsFile.write(bytes);
        if (!csvIons()) return hdf5File.appendEnds(bytes);
        std::string lines, records;
        lines.reserve(bytes.size());
        records.reserve(bytes.size() / 2);
        for (std::size_t at = 0; at + sizeof(IndexedEnd) <= bytes.size();) {
            records.append(bytes, at, sizeof(IndexedEnd));
            at += sizeof(IndexedEnd);
            const std::size_t end = bytes.find('\n', at);
            if (end == std::string::npos) break;
            lines.append(bytes, at, end + 1 - at);
            at = end + 1;
        }
        return ionsFile.write(lines) && hdf5File.appendEnds(records);
    }

    // Why the per-ion writing stopped the run.
    std::string ionsWriteFailure() const {
        std::string why = ionsFile.writeFailure();
        if (why.empty()) why = hdf5File.writeFailure();
        if (why.empty()) why = sputteredFile.writeFailure();
        if (why.empty())
            why = "cannot write '" +
                  (csvIons() ? options.ionsOutPath : hdf5Ions() ? options.hdf5Path : options.sputteredOutPath) + "'";
        return why;
    }

    bool open(std::string& error) {
        if (shared && !ranks->first()) {
            ionOutput = chunkOutput([](std::uint64_t, const std::string& lines) {
                ranks->sendToFirst(RankTag::ionLines, lines);
                return true;
            });
            return true;
        }
        if (!options.ionsOutPath.empty() && !ionsFile.open(options.ionsOutPath, error)) return false;
        if (sputteredRows() && !sputteredFile.open(options.sputteredOutPath, error)) return false;
        if (!options.histogramPath.empty() && !histogramFile.open(options.histogramPath, error)) return false;
        if (!options.pngPath.empty() && !pngFile.open(options.pngPath, error)) return false;
        if (!options.hdf5Path.empty() && !hdf5File.open(options.hdf5Path, options.hdf5Ions, stackInterfacesNm(options), fullCascade(options), error)) return false;
        if (shared && (csvIons() || hdf5Ions() || sputteredRows())) {
            rankedLines.emplace([this](const std::string& bytes) { return writeIons(bytes); },
                                chunkCount(static_cast<std::uint64_t>(options.ionCount)));
            ionOutput = chunkOutput([this](std::uint64_t chunk, const std::string& lines) {
                return rankedLines->writeOwn(chunk, lines);
            });
        } else {
            ionOutput = chunkOutput([this](std::uint64_t, const std::string& lines) { return writeIons(lines); });
        }
        if (sputteredFile.isOpen()) {
            sputteredFile.write(csvCommentHeader(options) + csvLayerLines(options, stackInterfacesNm(options)) +
                                sputteredCsvHeader);
        }
        if (ionsFile.isOpen()) {
            const std::vector<double> interfaces = stackInterfacesNm(options);
            ionsFile.write(csvCommentHeader(options) + csvLayerLines(options, interfaces) + ionsCsvHeaderFor(interfaces, fullCascade(options)));
        }
        return true;
    }

    void run(int threads, bool windowStream, std::function<void(std::uint64_t)> progress) {
        const double plotScaleNm = zephos::prepareRunConstants(options.parameters).plotScaleNm;
        RunControl control;
        control.threads = threads;
        control.windowStream = windowStream;
        if (!options.histogramPath.empty() || !options.pngPath.empty() || !options.hdf5Path.empty()) {
            control.binNm = options.binNm > 0 ? options.binNm : plotScaleNm / 20;
        }
        control.ionOutput = csvIons() || hdf5Ions() || sputteredRows() ? &ionOutput : nullptr;
        control.progress = std::move(progress);
        if (shared) {
            control.laneMath = &commonLaneMath();
            control.firstChunk = static_cast<std::uint64_t>(ranks->rank());
            control.chunkStride = static_cast<std::uint64_t>(ranks->count());
            control.combine = [this](BatchResult& r) { combineRanks(r); };
        }
        result = runBatch(options, seed, control);
    }

    // Rank 0 takes the other ranks' lines still to come, then their totals, and merges
    // them (exact sums: the order does not show); the other ranks send theirs.
    void combineRanks(BatchResult& r) {
        if (!ranks->first()) {
            std::string bytes;
            r.statistics.appendBytes(bytes);
            if (r.distributions) r.distributions->appendBytes(bytes);
            for (std::uint64_t n : r.atRestInLayer) bytes.append(reinterpret_cast<const char*>(&n), sizeof n);
            for (const RangeStatistics& layer : r.inLayer) layer.appendBytes(bytes);
            for (std::uint64_t n : r.collisionsWithElement) bytes.append(reinterpret_cast<const char*>(&n), sizeof n);
            if (r.cascade) r.cascade->appendBytes(bytes);
            ranks->sendToFirst(RankTag::statistics, bytes);
            return;
        }
        if (r.writeFailed || (rankedLines && !rankedLines->receiveRest())) failEveryRank(ionsWriteFailure(), 1);
        for (int from = 1; from < ranks->count(); ++from) {
            const std::string bytes = ranks->receive(from, RankTag::statistics);
            std::string_view in(bytes);
            RangeStatistics statistics;
            Distributions distributions;
            bool read = statistics.fromBytes(in) && (!r.distributions || distributions.fromBytes(in));
            // The layers' counts, in the ranks' own byte order: every rank is one build.
            auto addCounts = [&](std::vector<std::uint64_t>& counts) {
                for (std::uint64_t& n : counts) {
                    std::uint64_t more = 0;
                    read = read && in.size() >= sizeof more;
                    if (!read) break;
                    std::memcpy(&more, in.data(), sizeof more);
                    in.remove_prefix(sizeof more);
                    n += more;
                }
            };
            addCounts(r.atRestInLayer);
            for (RangeStatistics& layer : r.inLayer) {
                RangeStatistics more;
                read = read && more.fromBytes(in);
                if (!read) break;
                layer.merge(more);
            }
            addCounts(r.collisionsWithElement);
            std::optional<universal::CascadeTally> cascade;
            if (read && r.cascade) {
                cascade = *r.cascade;  // the same shape, filled from the bytes
                read = cascade->fromBytes(in);
            }
            if (!read || !in.empty()) {
                failEveryRank("rank " + std::to_string(from) + " sent totals that cannot be read", 70);
            }
            if (cascade) r.cascade->merge(*cascade);
            r.statistics.merge(statistics);
            if (r.distributions) r.distributions->merge(distributions);
        }
    }

    // A file in place whose folder could not be flushed: told, and the run goes on.
    static void tellNotFlushed(const std::string& note) {
        if (note.empty()) return;
        const std::string where = ranks->rank() > 0 ? "rank " + std::to_string(ranks->rank()) + ": " : "";
        std::fprintf(stderr, "zephos-batch: %s%s\n", where.c_str(), note.c_str());
    }

    // Writes the files after the run; the plot needs Qt, so this runs on the main thread.
    // Every file is written whole before any takes its name, so a run that fails leaves
    // every earlier file of these names as it was.
    bool finish(std::string& error) {
        if (!writes()) return true;
        if (result.writeFailed) {
            error = ionsWriteFailure();
            return false;
        }
        if (histogramFile.isOpen() &&
            !histogramFile.write(csvCommentHeader(options) + csvLayerLines(options, result.interfacesNm) +
                                 formatDistributions(*result.distributions))) {
            error = histogramFile.writeFailure();
            return false;
        }
        if (pngFile.isOpen()) {
            const RangeStatistics& s = result.statistics;
            std::string note = std::to_string(s.atRest()) + " of " + std::to_string(s.ions) + " ions at rest";
            if (const auto range = s.rangeNm()) note += ";  range " + compactNumber(*range) + " nm";
            if (const auto straggle = s.straggleNm()) note += ",  straggle " + compactNumber(*straggle) + " nm";
            note += ";  bin " + compactNumber(result.distributions->binNm()) + " nm";
            std::string title = result.statusLine;
            title.erase(0, title.find_first_not_of(' '));
            std::vector<PlotInterface> interfaces;
            for (std::size_t i = 0; i < result.interfacesNm.size(); ++i)
                interfaces.push_back({result.interfacesNm[i], result.layerNames[i], result.layerNames[i + 1]});
            const std::string png = renderDepthPlotPng(*result.distributions, title, note, error, interfaces);
            if (png.empty()) {
                if (error.empty()) error = "cannot write '" + options.pngPath + "'";
                return false;
            }
            if (!pngFile.write(png)) {
                error = pngFile.writeFailure();
                return false;
            }
        }
        if (hdf5File.isOpen() && !hdf5File.finish(result, options, Hdf5RunNote{"zephos-batch", shared ? ranks->count() : 1}, error)) {
            return false;
        }
        for (OutputFile* file : {&ionsFile, &sputteredFile, &histogramFile, &pngFile}) {
            if (!file->isOpen()) continue;
            if (!file->commit(error)) return false;
            tellNotFlushed(file->notFlushed());
        }
        if (hdf5File.isOpen()) {
            if (!hdf5File.commit(error)) return false;
            tellNotFlushed(hdf5File.notFlushed());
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
    bool threadsGiven = false;     // the line names its own threads
    bool done = false;
};

// The lines of a sweep file or of standard input, one at a time as they come, so that a
// sweep of any length is read in bounded memory.
class SweepReader {
public:
    // False with error when path cannot be read at all.
    bool open(const std::string& path, std::string& error) {
        path_ = path;
        if (path != "-") {
            std::error_code ignored;
            if (std::filesystem::is_directory(path, ignored)) {
                error = "cannot read '" + path + "': it is a directory";
                return false;
            }
            file_.open(path, std::ios::binary);
            if (!file_) {
                error = "cannot read '" + path + "': " + std::strerror(errno);
                return false;
            }
            in_ = &file_;
        }
        return true;
    }

    // The next line into job: true while there is one. At the end, error says why the
    // reading stopped when it was not the end of the lines.
    bool next(SweepJob& job, std::string& error) {
        if (ended_) return false;
        if (skipPending_) {
            skipPending_ = false;
            if (!skipToLineEnd(error)) return false;
        }
        std::string line;
        bool any = false;
        std::streambuf* bytes = in_->rdbuf();
        // A read that fails is no end of the lines: a file's buffer throws (libstdc++'s
        // filebuf), standard input's ends as at the end with stdin's error flag set.
        errno = 0;
        try {
            for (int c = bytes->sbumpc(); c != std::char_traits<char>::eof(); c = bytes->sbumpc()) {
                any = true;
                if (c == '\n') return give(job, line, false);
                if (line.size() < maxLineBytes) {
                    line += static_cast<char>(c);
                } else {
                    // The line's error is known now: it is given at once, and the rest of
                    // the line is skipped at the next call, as it comes.
                    skipPending_ = true;
                    return give(job, line, true);
                }
            }
        } catch (const std::ios_base::failure& failure) {
            return failed(failure, error);
        }
        if (!atEnd(error)) return false;
        if (any) return give(job, line, false);
        return false;
    }

private:
    // A line is kept up to maxLineBytes; a longer one is that line's error.
    static constexpr std::size_t maxLineBytes = 1 << 20;

    bool give(SweepJob& job, std::string& line, bool tooLong) {
        job = SweepJob{};
        job.lineNumber = ++number_;
        if (tooLong) {
            job.error = "the line is longer than " + std::to_string(maxLineBytes) + " bytes";
            job.done = true;
        } else {
            job.text = std::move(line);
        }
        return true;
    }

    // Past a too-long line's next line feed: false at the end of the lines (error says why
    // when it was no end).
    bool skipToLineEnd(std::string& error) {
        std::streambuf* bytes = in_->rdbuf();
        errno = 0;
        try {
            for (int c = bytes->sbumpc(); c != std::char_traits<char>::eof(); c = bytes->sbumpc()) {
                if (c == '\n') return true;
            }
        } catch (const std::ios_base::failure& failure) {
            return failed(failure, error);
        }
        atEnd(error);
        return false;
    }

    bool failed(const std::ios_base::failure& failure, std::string& error) {
        const std::error_code& code = failure.code();
        const bool system = code.category() == std::generic_category() || code.category() == std::system_category();
        error = "cannot read '" + path_ + "'" + (system ? std::string(": ") + std::strerror(code.value()) : "");
        ended_ = true;
        return false;
    }

    // The reading has stopped: false with error when that was a failure, not the end.
    bool atEnd(std::string& error) {
        ended_ = true;
        if (path_ == "-" && std::ferror(stdin)) {
            error = "cannot read standard input" + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
            return false;
        }
        if (in_->bad()) {
            error = "cannot read '" + path_ + "'";
            return false;
        }
        return true;
    }

    std::string path_;
    std::ifstream file_;
    std::istream* in_ = &std::cin;
    int number_ = 0;
    bool ended_ = false;
    bool skipPending_ = false;  // the rest of a too-long line is still to be skipped
};

// Lines held at once: read ahead of the first unprinted one, running, or waiting to be
// printed. Bounds the memory of a sweep of any length.
int sweepWindow(int threads) { return std::max(16, 4 * threads); }

// Parses a read line into its run, or its refusal; facts collects what this rank makes of
// it when the ranks compare. A line that is not this rank's own is only parsed.
void prepareSweepLine(SweepJob& job, bool own, const std::vector<std::string>& args,
                      const ElementFolders& folders, int clockSeed, std::vector<RunFact>* facts) {
    if (job.done) return;  // refused as it was read
    const SweepLine line = parseSweepLine(job.text);
    job.text.clear();
    job.text.shrink_to_fit();
    const std::string context = "sweep line " + std::to_string(job.lineNumber) + ": ";
    if (line.kind == SweepLine::Kind::blank) {
        job.done = true;
        return;
    }
    if (line.kind == SweepLine::Kind::error) {
        if (facts) appendRefusalFact(*facts, line.error, context);
        job.error = line.error;
        job.done = true;
        return;
    }
    const std::vector<std::string> lineArgs = laterOptionsWin(args, line.args);
    // A line runs the window's stream only when it names one thread itself.
    const ParseResult parsed = parseBatchOptions(
        lineArgs, folders, line.threadsGiven ? OneThreadStream::window : OneThreadStream::chunks);
    if (facts) {
        appendRefusalFact(*facts, parsed.ok ? "" : parsed.error, context);
        if (parsed.ok) appendRunFacts(*facts, parsed.options, context);
    }
    if (!own) {
        job.done = true;
        return;
    }
    if (!parsed.ok) {
        job.error = parsed.error;
        job.done = true;
        return;
    }
    job.run = std::make_unique<FileRun>();
    job.run->options = parsed.options;
    // The line's own threads, or its share of the sweep's; the window's stream only when
    // the line asks for one thread.
    job.threadsGiven = line.threadsGiven;
    job.run->options.threads = line.threadsGiven ? parsed.options.threads : std::nullopt;
    job.run->seed = parsed.options.seed ? *parsed.options.seed : (clockSeed + job.lineNumber) % 32001;
}

// Opens and runs a prepared line on share threads (or its own).
void runSweepJob(SweepJob& job, int share) {
    FileRun& run = *job.run;
    std::string openError;
    if (run.open(openError)) {
        const bool own = run.options.threads.has_value();
        run.run(own ? *run.options.threads : share, own && *run.options.threads == 1, {});
    }
    job.error = openError;
}

// A done line's result line (none for a blank line); failed when it is an error.
std::string sweepResultLine(SweepJob& job, bool& failed) {
    failed = false;
    std::string out;
    if (job.run || !job.error.empty()) {
        out = "{\"line\": " + std::to_string(job.lineNumber);
        if (job.error.empty() && job.run->finish(job.error)) {
            out += ", " + formatJsonReport(job.run->result, job.run->options).substr(1);
        } else {
            failed = true;
            out += ", \"error\": " + jsonString(job.error) + "}\n";
        }
    }
    job.run.reset();
    return out;
}

void printResultLine(const std::string& out) {
    if (out.empty()) return;
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

// One process's sweep: a reader thread reads and parses the lines as they come, workers run
// them side by side, and this thread writes each line's files and prints its result in the
// file's order as soon as it and the lines before it are done. At most a window of lines is
// held, so a stream of lines runs in bounded memory and its first results come at once.
int runStreamedSweep(SweepReader& reader, const std::vector<std::string>& args, const ElementFolders& folders,
                     int threads, int clockSeed) {
    const std::size_t window = static_cast<std::size_t>(sweepWindow(threads));
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<SweepJob>> held;  // in the file's order
    std::deque<SweepJob*> toRun;
    bool inputEnded = false;
    bool stopping = false;
    std::string readError;
    std::thread readerThread([&] {
        for (;;) {
            auto job = std::make_unique<SweepJob>();
            std::string error;
            if (!reader.next(*job, error)) {
                std::lock_guard lock(mutex);
                inputEnded = true;
                readError = error;
                changed.notify_all();
                return;
            }
            prepareSweepLine(*job, true, args, folders, clockSeed, nullptr);
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopping || held.size() < window; });
            if (stopping) return;
            if (job->run) toRun.push_back(job.get());
            held.push_back(std::move(job));
            changed.notify_all();
        }
    });

    // A sweep whose lines have all come within a moment and fill less than a window shares
    // the threads among its lines as a sweep read whole does; a longer one, or lines still
    // coming, run a line a thread, each as soon as it comes.
    int share = 1;
    int workers = threads;
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(200),
                         [&] { return inputEnded || held.size() >= window; });
        if (inputEnded) {
            const int runnable = static_cast<int>(toRun.size());
            workers = std::max(1, std::min(threads, runnable));
            share = std::max(1, threads / workers);
        }
    }
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            for (;;) {
                SweepJob* job = nullptr;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stopping || !toRun.empty() || inputEnded; });
                    if (stopping || toRun.empty()) return;
                    job = toRun.front();
                    toRun.pop_front();
                }
                runSweepJob(*job, share);
                std::lock_guard lock(mutex);
                job->done = true;
                changed.notify_all();
            }
        });
    }

    bool anyFailed = false;
    for (;;) {
        std::unique_ptr<SweepJob> job;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return (!held.empty() && held.front()->done) || (inputEnded && held.empty()); });
            if (held.empty()) break;
            job = std::move(held.front());
            held.pop_front();
            changed.notify_all();
        }
        bool failed = false;
        printResultLine(sweepResultLine(*job, failed));
        anyFailed = anyFailed || failed;
    }
    {
        std::lock_guard lock(mutex);
        stopping = true;
        changed.notify_all();
    }
    readerThread.join();
    for (std::thread& worker : pool) worker.join();
    if (!readError.empty()) return fail(readError, 1);
    return anyFailed ? 3 : 0;
}

// Rank 0's window of lines as read, on every rank, with whether more follow and why the
// reading stopped.
void shareSweepWindow(std::vector<SweepJob>& jobs, bool& more, std::string& readError) {
    std::string bytes;
    if (ranks->first()) {
        appendField(bytes, more ? "1" : "0");
        appendField(bytes, readError);
        for (const SweepJob& job : jobs) {
            appendField(bytes, std::to_string(job.lineNumber));
            appendField(bytes, job.done ? "1" : "0");
            appendField(bytes, job.text);
            appendField(bytes, job.error);
        }
    }
    ranks->broadcast(bytes);
    if (ranks->first()) return;
    std::string_view in(bytes);
    std::string flag, number, done;
    if (!takeField(in, flag) || !takeField(in, readError)) {
        failEveryRank("the sweep lines sent by rank 0 cannot be read", 70);
    }
    more = flag == "1";
    while (!in.empty()) {
        SweepJob job;
        if (!takeField(in, number) || !takeField(in, done) || !takeField(in, job.text) || !takeField(in, job.error)) {
            failEveryRank("the sweep lines sent by rank 0 cannot be read", 70);
        }
        job.lineNumber = std::stoi(number);
        job.done = done == "1";
        jobs.push_back(std::move(job));
    }
}

// A sweep shared by ranks, a window of lines at a time: rank 0 reads the window (standard
// input reaches rank 0 alone) and hands it to all; line i of the sweep is rank (i mod ranks)'s.
// Every rank parses every line of the window too, so that the ranks compare what their
// element data make of each line before any line of the window runs.
int runRankedSweep(SweepReader& reader, const std::vector<std::string>& args, const ElementFolders& folders,
                   int threads, int clockSeed) {
    const auto rankCount = static_cast<std::size_t>(ranks->count());
    const auto ownRank = static_cast<std::size_t>(ranks->rank());
    const std::size_t window = static_cast<std::size_t>(sweepWindow(threads)) * rankCount;
    std::size_t index = 0;  // of the window's first line in the sweep
    bool anyFailed = false;
    bool more = true;
    std::string readError;
    while (more) {
        std::vector<SweepJob> jobs;
        if (ranks->first()) {
            while (jobs.size() < window) {
                SweepJob job;
                if (!reader.next(job, readError)) {
                    more = false;
                    break;
                }
                jobs.push_back(std::move(job));
            }
        }
        shareSweepWindow(jobs, more, readError);
        std::vector<RunFact> facts;
        std::vector<std::size_t> runnable;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const bool own = (index + i) % rankCount == ownRank;
            prepareSweepLine(jobs[i], own, args, folders, clockSeed, &facts);
            if (jobs[i].run) runnable.push_back(i);
        }
        if (const int status = failOnDisagreement(facts); status >= 0) return status;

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
                    runSweepJob(job, share);
                    std::lock_guard lock(mutex);
                    job.done = true;
                    doneSignal.notify_all();
                }
            });
        }
        // Rank 0 prints every result line in the file's order, its own lines as they
        // finish and the others' as their ranks send them; each of those sends its own in
        // order.
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            SweepJob& job = jobs[i];
            const int owner = static_cast<int>((index + i) % rankCount);
            std::string out;
            bool failed = false;
            if (owner == ranks->rank()) {
                {
                    std::unique_lock lock(mutex);
                    doneSignal.wait(lock, [&] { return job.done; });
                }
                out = sweepResultLine(job, failed);
                if (!ranks->first()) {
                    ranks->sendToFirst(RankTag::sweepResult, (failed ? "1" : "0") + out);
                    continue;
                }
            } else if (ranks->first()) {
                const std::string sent = ranks->receive(owner, RankTag::sweepResult);
                failed = !sent.empty() && sent[0] == '1';
                out = sent.empty() ? "" : sent.substr(1);
            } else {
                continue;
            }
            anyFailed = anyFailed || failed;
            printResultLine(out);
        }
        for (std::thread& worker : pool) worker.join();
        index += jobs.size();
    }
    if (const int status = failOnAnyRank(!readError.empty() && ranks->first(), readError, 1); status >= 0) {
        return status;
    }
    // Rank 0 has every line's outcome; the other ranks' status stays 0.
    return anyFailed ? 3 : 0;
}

// The sweep: every line run on its share of the threads, printed in the file's order as
// soon as it and the lines before it are done.
int runSweep(const std::vector<std::string>& args, const BatchOptions& base, const ElementFolders& folders) {
    if (base.output == OutputForm::constants) return fail("--constants cannot be combined with --sweep", 2);
    for (const auto& [given, option] : {std::pair{&base.ionsOutPath, "--ions-out"},
                                        std::pair{&base.sputteredOutPath, "--sputtered-out"},
                                        std::pair{&base.histogramPath, "--histogram"},
                                        std::pair{&base.pngPath, "--png"},
                                        std::pair{&base.hdf5Path, "--hdf5"}}) {
        if (!given->empty()) {
            return fail(std::string(option) + " names one file: give it on each sweep line instead of with --sweep", 2);
        }
    }
    SweepReader reader;
    std::string error;
    // Rank 0 reads the lines and hands them to all.
    const bool opened = !ranks->first() || reader.open(base.sweepPath, error);
    if (const int status = failOnAnyRank(!opened, error, 1); status >= 0) return status;
    files::removeTemporariesOnSignals();

    const int threads = base.threads ? *base.threads : usableCores();
    std::string clockSeedText = std::to_string(zephos::seedFromClock());
    ranks->broadcast(clockSeedText);
    const int clockSeed = std::stoi(clockSeedText);
    if (ranks->count() > 1) return runRankedSweep(reader, args, folders, threads, clockSeed);
    return runStreamedSweep(reader, args, folders, threads, clockSeed);
}


// Every rank's arguments as rank 0's: the ranks must agree on the ions they share.
bool sameArgumentsAsFirst(const std::vector<std::string>& args) {
    std::string mine;
    for (const std::string& arg : args) appendField(mine, arg);
    std::string first = mine;
    ranks->broadcast(first);
    return first == mine;
}

int runMain(int argc, char** argv) {
    std::string error;
    if (!ranks->start(argc, argv, error)) {
        if (!error.empty()) std::fprintf(stderr, "zephos-batch: %s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> typed(argv + 1, argv + argc);
    // A run file's options come first, so that the command line overrides them.
    std::vector<std::string> args;
    std::string configPath;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (typed[i] == "--config" && i + 1 < typed.size() && typed[i + 1].rfind("--", 0) != 0) {
            configPath = typed[i + 1];
        } else if (typed[i].rfind("--config=", 0) == 0) {
            configPath = typed[i].substr(9);
        }
    }
    if (!configPath.empty()) {
        const bool read = readRunConfig(configPath, args, error);
        if (const int status = failOnAnyRank(!read, error, 2); status >= 0) return status;
    }
    args = laterOptionsWin(args, typed);
    const ElementFolders folders{shippedDataFolders()};
    ParseResult parsed = parseBatchOptions(args, folders, OneThreadStream::chunks);
    // One process's --threads 1 runs the window's stream, with its seeds; ranks sharing a
    // run, and a sweep's lines on their share of its threads, run the chunk streams.
    const BatchOptions& read = parsed.options;
    if (parsed.ok && ranks->count() == 1 && read.sweepPath.empty() && !read.help && !read.version) {
        parsed.error = windowSeedRefusal(parsed.options);
        parsed.ok = parsed.error.empty();
    }
    // An element file unreadable on one node fails that rank alone.
    if (const int status = failOnAnyRank(!parsed.ok, parsed.error, 2); status >= 0) return status;
    if (const int status = failOnAnyRank(!sameArgumentsAsFirst(typed), "started with other options than rank 0", 2);
        status >= 0) {
        return status;
    }
    const BatchOptions& options = parsed.options;
    if (options.help) {
        if (ranks->first()) std::fputs(batchHelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        if (ranks->first()) std::printf("zephos-batch %s\n", ZEPHOS_VERSION);
        return 0;
    }
    if (options.printConfig) {
        if (ranks->first()) std::fputs(formatRunConfig(options).c_str(), stdout);
        return 0;
    }
    // The same build and the same parameters on every rank, whatever each node's element
    // data hold; a sweep's lines are compared as they are read.
    std::vector<RunFact> facts;
    appendBuildFacts(facts, ZEPHOS_VERSION);
    appendRunFacts(facts, options);
    if (const int status = failOnDisagreement(facts); status >= 0) return status;
    if (!options.sweepPath.empty()) return runSweep(args, options, folders);
    std::string seedText = std::to_string(options.seed ? *options.seed : zephos::seedFromClock());
    ranks->broadcast(seedText);
    const std::uint64_t seed = std::stoull(seedText);
    if (options.output == OutputForm::constants && options.model == ModelKind::universal) {
        const auto transport = zephos::universal::UniversalTransport::prepare(universalSetup(options));
        if (ranks->first() && transport) {
            std::fputs((formatUniversalConstants(*transport) + formatElementRecords(options)).c_str(), stdout);
        }
        return 0;
    }
    if (options.output == OutputForm::constants) {
        // The constants draw nothing: the stream's seed does not show in them.
        const auto transport = prepareTransport(options, seed <= maxWindowSeed ? static_cast<int>(seed) : 0);
        if (ranks->first()) {
            std::fputs((formatConstants(transport->prepared()) + formatElementRecords(options)).c_str(), stdout);
        }
        return 0;
    }

    files::removeTemporariesOnSignals();
    FileRun run;
    run.options = options;
    run.seed = seed;
    run.shared = ranks->count() > 1;
    const bool opened = run.open(error);
    if (const int status = failOnAnyRank(!opened, error, 1); status >= 0) return status;
    // Only an explicit --threads 1 asks for the window's stream: the default gives the same
    // chunk streams on every machine, one core or many. A run shared by ranks runs the chunk
    // streams, one thread a rank included.
    const auto total = static_cast<std::uint64_t>(options.ionCount);
    ProgressBar bar(!options.quiet && ranks->first(), total);
    const auto share = static_cast<std::uint64_t>(ranks->count());
    run.run(options.threads ? *options.threads : usableCores(), options.threads && *options.threads == 1,
            [&](std::uint64_t done) { bar.update(std::min(total, done * share)); });
    bar.wipe();
    if (!run.finish(error)) return fail(error, 1);
    if (!ranks->first()) return 0;
    const BatchResult& result = run.result;
    const std::string out = options.output == OutputForm::json ? formatJsonReport(result, options)
                                                               : formatTextReport(result, options);
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Ranks processRanks;
    ranks = &processRanks;
    const int status = runMain(argc, argv);
    // A report lost on a full disk is no success. The reason is known only when this flush
    // is what failed.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : "";
        std::fprintf(stderr, "zephos-batch: cannot write standard output%s\n", reason.c_str());
        return status != 0 ? status : 1;
    }
    return status;
}
