// zephos-batch: a headless, scriptable run of the simulation engine from the command
// line; prints the run's result lines and range statistics, JSON, or the constants.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/batch/batch_options.h"
#include "tools/batch/batch_run.h"

int main(int argc, char** argv) {
    using namespace zephos::batch;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = parseBatchOptions(args);
    if (!parsed.ok) {
        std::fprintf(stderr, "zephos-batch: %s\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(batchHelpText().c_str(), stdout);
        return 0;
    }
    auto engine = std::make_unique<zephos::Engine>();
    BatchSurface surface;
    runBatch(parsed.options, *engine, surface);
    std::string out;
    switch (parsed.options.output) {
        case OutputForm::text: out = formatTextReport(*engine, surface); break;
        case OutputForm::json: out = formatJsonReport(*engine, surface); break;
        case OutputForm::constants: out = formatConstants(*engine); break;
    }
    std::fputs(out.c_str(), stdout);
    return 0;
}
