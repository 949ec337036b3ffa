// The headless run and the formatting of its reports.
#include "tools/batch/batch_run.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/text_buffer.h"

namespace zephos::batch {
namespace {

// Runs the engine without a window and turns its state into printed text. runBatch loads the
// options into the engine and drives it, while BatchSurface picks two lines out of the text the
// engine draws. The formatters only read the engine and the surface, so they must be called after
// runBatch on the same pair. The constants listing needs just the preparation step, whereas the
// other two reports use the statistics and the captured lines.
std::string number(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string jsonNumber(double value) {
    // JSON has no notation for NaN or infinity, so both become null where the text report prints
    // nan, inf or -inf.
    if (!std::isfinite(value)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string jsonString(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
        // Unsigned, because a byte of 0x80 or more would be negative in a signed char and be taken
        // for a control character below 0x20. Such bytes pass through unchanged.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// One output line. Counts are held as double too and printed with nine significant digits, so they
// appear in full up to 999999999; one more would print as 1e+09.
struct NamedValue {
    const char* name;
    double value;
};

}  // namespace

// Recognises the status line by its position and the backscatter line by its first 17 characters,
// so both tests depend on how the engine places and words its text. If neither matches, the stored
// lines stay as they were; a later match replaces an earlier one. Text in other colours is ignored
// and cannot overwrite them.
void BatchSurface::drawText(int x, int y, const char* text, Colour colour) {
    if (colour != black) return;
    if (x == 5 && y == 30) copyText(statusLine, text);
    if (std::strncmp(text, "BS coefficient = ", 17) == 0) copyText(backscatterLine, text);
}

void runBatch(const BatchOptions& options, Engine& engine, BatchSurface& surface) {
    engine.parameters = options.parameters;
    // What the Parameters dialog would keep: the end of the run restores nText from it.
    engine.parameterSnapshot = options.parameters;
    engine.fixedSeed = options.seed;
    // Cleared so that an engine used for an earlier run does not start this one marked as
    // abandoned.
    engine.ionAbandoned = false;
    // Has to follow the assignments above, since it works out the run from them, and has to
    // precede the trajectories.
    engine.prepareRun(surface);
    if (options.output != OutputForm::constants) engine.runTrajectories(surface);
}

std::string formatTextReport(const Engine& engine, const BatchSurface& surface) {
    const RunStatistics& r = engine.statistics;
    const NamedValue lines[] = {
        {"ions", static_cast<double>(r.ions)},
        {"stopped", static_cast<double>(r.stopped)},
        {"backscattered", static_cast<double>(r.backscattered)},
        {"abandoned", static_cast<double>(r.abandoned)},
        {"rangeNm", r.meanDepthNm()},
        {"straggleNm", r.depthStraggleNm()},
        {"lateralStraggleNm", r.lateralStraggleNm()},
        {"maxDepthNm", r.maxDepthNm},
        {"collisionsPerIon", r.collisionsPerIon()},
        {"plotScaleNm", engine.constants.plotScaleNm},
        {"seed", static_cast<double>(engine.runSeed)},
    };
    // The explicit std::string makes the + signs join text; two char arrays cannot be added.
    std::string out = std::string(surface.statusLine) + "\n" + surface.backscatterLine + "\n";
    for (const NamedValue& line : lines) out += std::string(line.name) + " " + number(line.value) + "\n";
    return out;
}

// Uses the same names in the same order as the text report, so a new statistic needs an entry in
// both. Counts and the seed go through to_string and are exact at any size, while measured values
// are rounded to nine significant digits.
std::string formatJsonReport(const Engine& engine, const BatchSurface& surface) {
    const RunStatistics& r = engine.statistics;
    std::string out = "{";
    out += "\"statusLine\": " + jsonString(surface.statusLine);
    out += ", \"backscatterLine\": " + jsonString(surface.backscatterLine);
    out += ", \"ions\": " + std::to_string(r.ions);
    out += ", \"stopped\": " + std::to_string(r.stopped);
    out += ", \"backscattered\": " + std::to_string(r.backscattered);
    out += ", \"abandoned\": " + std::to_string(r.abandoned);
    out += ", \"rangeNm\": " + jsonNumber(r.meanDepthNm());
    out += ", \"straggleNm\": " + jsonNumber(r.depthStraggleNm());
    out += ", \"lateralStraggleNm\": " + jsonNumber(r.lateralStraggleNm());
    out += ", \"maxDepthNm\": " + jsonNumber(r.maxDepthNm);
    out += ", \"collisionsPerIon\": " + jsonNumber(r.collisionsPerIon());
    out += ", \"plotScaleNm\": " + jsonNumber(engine.constants.plotScaleNm);
    out += ", \"seed\": " + std::to_string(engine.runSeed);
    out += "}\n";
    return out;
}

std::string formatConstants(const Engine& engine) {
    const RunConstants& c = engine.constants;
    const StoppingConstants& s = engine.stopping;
    const ScatteringTables& t = engine.tables;
    const NamedValue lines[] = {
        {"beamAngle", c.beamAngle},
        {"cosTilt", c.cosTilt},
        {"sinTilt", c.sinTilt},
        {"cutoffEnergyEV", c.cutoffEnergyEV},
        {"massRatio", c.massRatio},
        {"maxTransferFactor", c.maxTransferFactor},
        {"screeningLength", c.screeningLength},
        {"reducedEnergyPerKeV", c.reducedEnergyPerKeV},
        {"reducedRangeFactor", c.reducedRangeFactor},
        {"lindhardK", c.lindhardK},
        {"initialReducedEnergy", c.initialReducedEnergy},
        {"cutoffReducedEnergy", c.cutoffReducedEnergy},
        {"screeningArea", c.screeningArea},
        {"atomicRadius", c.atomicRadius},
        {"atomicArea", c.atomicArea},
        {"maxImpactCap", c.maxImpactCap},
        {"cappedFreePath", c.cappedFreePath},
        {"plotScaleNm", c.plotScaleNm},
        {"freePathUnit", s.freePathUnit},
        {"electronicCoefficient", s.electronicCoefficient},
        {"lowEnergyLimit", s.lowEnergyLimit},
        {"highEnergyLimit", s.highEnergyLimit},
        {"betheArgumentFactor", s.betheArgumentFactor},
        {"betheCoefficient", s.betheCoefficient},
        {"betheCorrection", s.betheCorrection},
        {"pointsPerDecade", static_cast<double>(t.pointsPerDecade)},
        {"minSinHalfAngle", t.minSinHalfAngle},
        {"angleCount", static_cast<double>(t.angleCount)},
    };
    std::string out;
    for (const NamedValue& line : lines) out += std::string(line.name) + " " + number(line.value) + "\n";
    // The steps share one line because their number may vary: steps 8 and 4 would print as
    // "searchSteps 8 4", and an empty list leaves the name alone.
    out += "searchSteps";
    for (int step : t.searchSteps) {
        out += ' ';
        out += std::to_string(step);
    }
    out += "\n";
    return out;
}

}  // namespace zephos::batch
