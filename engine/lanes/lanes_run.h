// The lanes engine of zephos-batch: one thread follows as many ions at once as the vector
// math has lanes, each lane running the ions of one chunk in order from that chunk's own
// stream, the transcendentals of a pass taken for all lanes together and a lane refilled
// with the next ion as soon as its ion ends. The physics, the draws and their order within
// an ion are the exact engine's; only the last bits of the vector functions differ, so the
// ions themselves come out differently and the results agree statistically.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/ion_transport.h"
#include "engine/ion_statistics.h"
#include "engine/lanes/lanes_math.h"

namespace zephos::lanes {

struct LaneWork {
    std::uint64_t seedKey = 0;
    std::uint64_t ions = 0;
    std::uint64_t chunks = 0;
    std::uint64_t chunkIons = 1000;
    // The chunks are counted among the process's own (nextChunk, chunks, turn, chunkDone);
    // own chunk k is chunk firstChunk + k chunkStride of the run, whose stream and ions it has.
    std::uint64_t firstChunk = 0;
    std::uint64_t chunkStride = 1;
    std::atomic<std::uint64_t>* nextChunk = nullptr;  // shared by the threads
    // Whether chunk may start: 1 yes, 0 not yet, -1 never (the run stops). With wait it
    // blocks until the answer is not 0; it is asked with wait only while no lane holds an
    // unfinished chunk, so a thread never waits on a chunk of its own.
    std::function<int(std::uint64_t chunk, bool wait)> turn;
    // Ion index (from 0) ended; text collects the lines of its chunk.
    std::function<void(std::uint64_t index, const IonEnd& end, std::string& text)> ionEnded;
    // Every ion of chunk has ended.
    std::function<void(std::uint64_t chunk, std::string& text)> chunkDone;
};

// Runs chunks taken from work.nextChunk until none is left, with the run's prepared
// constants, tables and stopping (a transport's prepared()).
void runLanes(const PreparedRun& prepared, const LaneMath& math, const LaneWork& work);

}  // namespace zephos::lanes
