// The ranks of an MPI run of zephos-batch. Started by an MPI launcher (mpirun, srun) the
// program is one of the launched processes and shares the run with them, rank 0 writing
// every output; started any other way it is a run of its own and never starts MPI, so a
// plain run pays nothing for it (Open MPI's start-up of a lone process takes a fraction of a
// second and may warn about the machine's network).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zephos::batch {

// Message kinds between the ranks.
enum class RankTag { ionLines = 1, statistics = 2, sweepResult = 3 };

class Ranks {
public:
    Ranks() = default;
    ~Ranks();  // ends MPI when it was started
    Ranks(const Ranks&) = delete;
    Ranks& operator=(const Ranks&) = delete;

    // Starts MPI when a launcher started this process (Open MPI's mpirun, a PMIx or PMI
    // launcher such as srun --mpi=pmix); false with error when it cannot, or when this
    // build has no MPI and the launcher started more than one process (error then stays
    // empty on all but the first of them, so that the message is told once).
    bool start(int& argc, char**& argv, std::string& error);

    int rank() const { return rank_; }
    int count() const { return count_; }
    bool first() const { return rank_ == 0; }

    // Every rank calls these together. firstFailing: the lowest rank that passes true, or -1.
    int firstFailing(bool failed);
    // The lowest of every rank's value.
    int lowest(int value);
    // Rank 0's bytes on every rank.
    void broadcast(std::string& bytes);

    // Bytes from this rank to rank 0, and rank 0's receipt of the next bytes of a kind from
    // a rank; the messages of one kind from one rank arrive in the order they were sent.
    void sendToFirst(RankTag tag, std::string_view bytes);
    std::string receive(int from, RankTag tag);

    // Ends every rank of the run with status, at once.
    [[noreturn]] void abort(int status);

private:
    int rank_ = 0;
    int count_ = 1;
    bool started_ = false;
};

// Length-prefixed fields for the ranks' messages.
void appendField(std::string& out, std::string_view field);
bool takeField(std::string_view& in, std::string& field);

}  // namespace zephos::batch
