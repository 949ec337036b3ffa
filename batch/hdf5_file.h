// zephos-batch's HDF5 file (--hdf5, and result.to_hdf5 in Python): the run as attributes, the
// figures of the JSON, the distributions with their bin edges and, when asked, the per-ion
// ends as chunked, compressed columns appended as the ions come. Written through the same safe
// replacement as the other outputs: in place only once it is whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_run.h"
#include "batch/output_file.h"
#include "engine/ion_statistics.h"

namespace zephos::batch {

// One ion's end with its index (from 1) as the runner's threads hand it on, as bytes.
struct IndexedEnd {
    std::uint64_t index = 0;
    IonEnd end;
};
void appendIndexedEnd(std::string& out, std::uint64_t index, const IonEnd& end);

// Ions a chunk of the per-ion datasets: each column's chunk is written whole as it fills, so
// that at most this many ions are held, and a reader takes any slice without the rest.
inline constexpr std::size_t hdf5ChunkIons = 1 << 16;

// What the file says of the run beyond its options and result.
struct Hdf5RunNote {
    std::string program = "zephos-batch";
    int ranks = 1;
};

class Hdf5File {
public:
    Hdf5File();
    ~Hdf5File();
    Hdf5File(const Hdf5File&) = delete;
    Hdf5File& operator=(const Hdf5File&) = delete;

    // Whether this build has libhdf5; without it open refuses.
    static bool built();

    // Creates the temporary file beside path and opens it as an HDF5 file, with the per-ion
    // datasets when ions, their column layer when a stack has interfaces (at these depths,
    // stackInterfacesNm), and the columns recoils, sputtered and vacancies with cascadeCounts
    // (full cascades). False with error set when it cannot: a folder, standard output, a
    // device or a FIFO are refused here (an HDF5 file is written out of order), before any
    // ion runs.
    bool open(const std::string& path, bool ions, const std::vector<double>& interfacesNm, bool cascadeCounts,
              std::string& error);
    bool isOpen() const;
    bool wantsIons() const;
    // The next ion's end, in ion order.
    bool appendEnd(std::uint64_t index, const IonEnd& end);
    // IndexedEnd after IndexedEnd, as appendIndexedEnd writes them.
    bool appendEnds(std::string_view packed);
    // Writes the last ions, the figures, the distributions and the attributes, and closes the
    // HDF5 file; it is not yet in place.
    bool finish(const BatchResult& result, const BatchOptions& options, const Hdf5RunNote& note, std::string& error);
    // Puts the finished file in place, as OutputFile::commit.
    bool commit(std::string& error);
    // Why the last append failed, or empty.
    std::string writeFailure() const;
    const std::string& notFlushed() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zephos::batch
