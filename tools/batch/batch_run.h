// One headless run of zephos-batch and its three printed forms: the text report, the
// JSON object and the constants listing.
#pragma once

#include <string>

#include "engine/engine.h"
#include "tools/batch/batch_options.h"

namespace zephos::batch {

// The fixed client area of a headless run.
inline constexpr ClientSize batchClientSize{640, 480};

// A surface that draws nothing, never sees Escape, answers the restart question No,
// and keeps the last status line and backscatter line as the plot would show them.
class BatchSurface final : public NullSurface {
public:
    BatchSurface() : NullSurface(batchClientSize) {}

    char statusLine[statusTextSize] = "";
    char backscatterLine[statusTextSize] = "";

    void drawText(int x, int y, const char* text, Colour colour) override;
};

// Prepares the engine from the options (parameters, snapshot, seed) and runs the layout,
// tables and constants; runs the trajectories too unless only the constants are asked.
void runBatch(const BatchOptions& options, Engine& engine, BatchSurface& surface);

std::string formatTextReport(const Engine& engine, const BatchSurface& surface);
std::string formatJsonReport(const Engine& engine, const BatchSurface& surface);
std::string formatConstants(const Engine& engine);

}  // namespace zephos::batch
