// What a rank of zephos-batch computes its ions from, item by item, so that every rank can
// compare its own with rank 0's before any ion runs: the build (its version and the layout
// of the totals the ranks send each other as raw bytes) and each run's parameters as they
// come out of the options and the node's own element data. Two nodes with other aw_data,
// or another build, would otherwise merge ions of different runs into one result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_options.h"

namespace zephos::batch {

// One item: "<context><subject> <value> where <firstSubject> <rank 0's value>".
struct RunFact {
    std::string context;       // "" or "sweep line 3: "
    std::string subject;       // "its element data give the target Si a mass of"
    std::string firstSubject;  // "rank 0's give"
    std::string value;         // the exact value, shortest round-trip text for a number
    bool refusal = false;      // a sweep line's outcome: value "taken" or "refused"
    std::string detail;        // a refusal's error, told but not compared: it may name a
                               // folder of the node's own
};

// The build: version, byte order, the sizes of the records of totals.
void appendBuildFacts(std::vector<RunFact>& facts, const std::string& version);
// The resolved parameters of a run (options after parsing, element data looked up).
void appendRunFacts(std::vector<RunFact>& facts, const BatchOptions& options, const std::string& context = "");
// A sweep line's outcome: taken (refusal empty) or refused with its error.
void appendRefusalFact(std::vector<RunFact>& facts, const std::string& refusal, const std::string& context);

// The values and details, for the ranks' exchange.
std::string encodeFactValues(const std::vector<RunFact>& facts);
// The first item where mine differ from rank 0's (as encoded), told in words; empty when
// they agree.
std::string firstDifference(const std::vector<RunFact>& mine, std::string_view firstEncoded);

}  // namespace zephos::batch
