// The ranks over MPI, or the one rank of a build without it.
#include "batch/ranks.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#if ZEPHOS_HAVE_MPI
#include <mpi.h>
#endif

namespace zephos::batch {
namespace {

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// Whether an MPI launcher started this process: Open MPI's mpirun sets OMPI_COMM_WORLD_SIZE,
// a PMIx launcher PMIX_RANK, a PMI-1 or PMI-2 launcher (srun --mpi=pmi2, MPICH's) PMI_RANK.
bool startedByLauncher() {
    return environment("OMPI_COMM_WORLD_SIZE") || environment("PMIX_RANK") || environment("PMI_RANK");
}

#if !ZEPHOS_HAVE_MPI
// The processes the launcher started, as far as its environment tells; 1 when it does not.
long launchedCount() {
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "SLURM_STEP_NUM_TASKS"}) {
        if (const char* value = environment(name)) return std::strtol(value, nullptr, 10);
    }
    return 1;
}
#endif

}  // namespace

void appendField(std::string& out, std::string_view field) {
    const std::uint64_t size = field.size();
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(field);
}

bool takeField(std::string_view& in, std::string& field) {
    std::uint64_t size = 0;
    if (in.size() < sizeof size) return false;
    std::memcpy(&size, in.data(), sizeof size);
    in.remove_prefix(sizeof size);
    if (size > in.size()) return false;
    field.assign(in.substr(0, size));
    in.remove_prefix(size);
    return true;
}

#if ZEPHOS_HAVE_MPI

bool Ranks::start(int& argc, char**& argv, std::string& error) {
    if (!startedByLauncher()) return true;
    // The worker threads send and receive, one at a time, under the per-ion writer's lock.
    int provided = 0;
    if (MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided) != MPI_SUCCESS) {
        error = "MPI did not start";
        return false;
    }
    started_ = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &count_);
    if (provided < MPI_THREAD_SERIALIZED) {
        error = "this MPI library cannot be called from the worker threads (MPI_THREAD_SERIALIZED)";
        return false;
    }
    return true;
}

Ranks::~Ranks() {
    if (started_) MPI_Finalize();
}

int Ranks::firstFailing(bool failed) {
    const int first = lowest(failed ? rank_ : INT_MAX);
    return first == INT_MAX ? -1 : first;
}

int Ranks::lowest(int value) {
    if (count_ == 1) return value;
    int result = value;
    MPI_Allreduce(&value, &result, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    return result;
}

void Ranks::broadcast(std::string& bytes) {
    if (count_ == 1) return;
    unsigned long long size = bytes.size();
    MPI_Bcast(&size, 1, MPI_UNSIGNED_LONG_LONG, 0, MPI_COMM_WORLD);
    bytes.resize(size);
    // In pieces below INT_MAX bytes, MPI's count.
    constexpr std::size_t piece = 1 << 30;
    for (std::size_t at = 0; at < size; at += piece) {
        const int n = static_cast<int>(std::min<std::size_t>(piece, size - at));
        MPI_Bcast(bytes.data() + at, n, MPI_BYTE, 0, MPI_COMM_WORLD);
    }
}

// Waits for done to come true, polling MPI with growing pauses up to a millisecond: MPI's
// own blocking calls poll without a pause and would take a core from the worker threads
// for as long as a sweep's rank 0 waits for another rank's line.
template <typename Done>
void waitWithoutSpinning(Done done) {
    auto pause = std::chrono::microseconds(20);
    while (!done()) {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(1000));
    }
}

void Ranks::sendToFirst(RankTag tag, std::string_view bytes) {
    if (bytes.size() > INT_MAX) abort(70);  // never: the messages are a chunk's lines or a result
    MPI_Request request;
    MPI_Isend(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, 0, static_cast<int>(tag), MPI_COMM_WORLD,
              &request);
    waitWithoutSpinning([&] {
        int sent = 0;
        MPI_Test(&request, &sent, MPI_STATUS_IGNORE);
        return sent != 0;
    });
}

std::string Ranks::receive(int from, RankTag tag) {
    MPI_Status status;
    waitWithoutSpinning([&] {
        int arrived = 0;
        MPI_Iprobe(from, static_cast<int>(tag), MPI_COMM_WORLD, &arrived, &status);
        return arrived != 0;
    });
    int size = 0;
    MPI_Get_count(&status, MPI_BYTE, &size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    MPI_Recv(bytes.data(), size, MPI_BYTE, from, static_cast<int>(tag), MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return bytes;
}

void Ranks::abort(int status) {
    if (started_) MPI_Abort(MPI_COMM_WORLD, status);
    std::_Exit(status);
}

#else

bool Ranks::start(int&, char**&, std::string& error) {
    if (startedByLauncher() && launchedCount() > 1) {
        // Told once, by the process the launcher numbered 0.
        bool first = true;
        for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK"}) {
            if (const char* value = environment(name)) first = first && std::strtol(value, nullptr, 10) == 0;
        }
        if (first) {
            error = "this zephos-batch was built without MPI (ZEPHOS_MPI=OFF) and cannot share a run over the " +
                    std::to_string(launchedCount()) + " processes the launcher started; start one process";
        }
        return false;
    }
    return true;
}

Ranks::~Ranks() = default;
int Ranks::firstFailing(bool failed) { return failed ? 0 : -1; }
int Ranks::lowest(int value) { return value; }
void Ranks::broadcast(std::string&) {}
void Ranks::sendToFirst(RankTag, std::string_view) { abort(70); }
std::string Ranks::receive(int, RankTag) { abort(70); }
void Ranks::abort(int status) { std::_Exit(status); }

#endif

}  // namespace zephos::batch
