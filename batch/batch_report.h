// The printed forms of a headless run: the text report, the JSON object, the constants
// listing, the per-ion CSV lines and the distributions CSV.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ion_transport.h"
#include "batch/batch_options.h"
#include "batch/batch_run.h"

namespace zephos::batch {

// A figure of the reports, in their order: a count, a number (none where the JSON has null)
// or a text. The text report, the JSON and the HDF5 file all write these.
struct ReportFigure {
    const char* name;
    enum class Kind { count, number, text } kind;
    std::optional<double> number;
    std::uint64_t count = 0;
    std::string text;
};
std::vector<ReportFigure> reportFigures(const BatchResult& result);

// The cascade's figures per ion, with their standard errors (none below two ions): the
// sputtering yield, in all and per element (indexed as the tally's elements), the vacancies,
// the recoils, and the quick mode's NRT displacements.
struct CascadeSummary {
    double yield = 0, vacancies = 0, recoilsPerIon = 0, nrtPerIon = 0;
    std::optional<double> yieldError, vacanciesError;
    std::vector<double> elementYield;
    std::vector<std::optional<double>> elementYieldError;
};
CascadeSummary cascadeSummary(const BatchResult& result);

// The rows of one distribution as its files give them, (bin index, ions): every bin from the
// first to the last occupied, or only the occupied ones where that would be over a million.
std::vector<std::pair<long long, std::uint64_t>> distributionRows(const std::map<long long, std::uint64_t>& bins);

std::string formatTextReport(const BatchResult& result, const BatchOptions& options);
std::string formatJsonReport(const BatchResult& result, const BatchOptions& options);
std::string formatConstants(const PreparedRun& prepared);
// The values the options took from the element data files, a line each:
// "elementRecord ionMass record 31 of FILE: 69.723".
std::string formatElementRecords(const BatchOptions& options);
// The universal model's constants, one "name value" a line after its stopping's name.
std::string formatUniversalConstants(const universal::UniversalTransport& transport);

// The run's options as a JSON object, keyed by the options' names without their dashes: every
// option given or looked up but the output files; --threads only for the window's stream,
// --engine and --model only when they are not the defaults.
std::string jsonRunOptions(const BatchOptions& options);
// The two comment lines that open each CSV output: the program and its version, and the
// run's options as jsonRunOptions writes them. The column names follow on the next line.
std::string csvCommentHeader(const BatchOptions& options);

// Whether the target is more than one element alone: a stack of layers, or a compound.
// Only such a target adds its layers and elements to the outputs beyond the JSON's and the
// text report's layer counts, so that one element gives the bytes it always gave.
bool isStackOrCompound(const BatchOptions& options);
// What a layer of such a target adds to the reports beyond its counts, in their order: the
// range, its error and the straggle of the ions at rest in it (depths from the surface), and
// its densities; and every layer's elements with their collisions, layer by layer.
struct LayerFigure {
    const char* name;
    std::optional<double> value;
};
std::vector<LayerFigure> layerFigures(const BatchResult& result, const BatchOptions& options, std::size_t layer);
struct ElementTally {
    std::size_t layer = 0;  // from 0
    std::string symbol;
    int z = 0;
    double mass = 0, atomFraction = 0;
    std::uint64_t collisions = 0;  // the run's collisions whose partner this element was
};
std::vector<ElementTally> elementTallies(const BatchResult& result, const BatchOptions& options);
// For such a target, a comment line a layer for the CSV outputs after the two opening
// ones, "# layer 2 Si from 20 to inf nm", with the interfaces' depths as the run has them.
std::string csvLayerLines(const BatchOptions& options, const std::vector<double>& interfacesNm);

inline constexpr const char* ionsCsvHeader = "index,end,xNm,yNm,zNm,collisions,energyEV\n";
void appendIonLine(std::string& out, std::uint64_t index, const IonEnd& end);

// The sputtered atoms' file: a row an atom of full cascades, in the order of their ions and,
// within an ion's cascade, the order they left: the ion's index (from 1), the element's
// symbol, the energy outside in eV, the direction cosines outside (z into the target, so
// cosZ < 0) and the polar angle to the outward normal, where it left the surface, and the
// depth of the site it was struck from.
inline constexpr const char* sputteredCsvHeader = "index,element,energyEV,cosX,cosY,cosZ,angleDeg,xNm,yNm,originNm\n";
void appendSputteredLine(std::string& out, std::uint64_t index, int z, const universal::SputteredAtom& atom);

// The depths of a stack's interfaces as the run has them; empty for one layer.
std::vector<double> stackInterfacesNm(const BatchOptions& options);
// The per-ion file's column names and line writer for a run with these interfaces: a stack
// adds the column layer, the layer (from 1) an ion at rest lies in, empty for the others;
// full cascades add recoils, sputtered and vacancies, the ion's cascade's counts.
std::string ionsCsvHeaderFor(const std::vector<double>& interfacesNm, bool cascadeCounts = false);
std::function<void(std::string& out, std::uint64_t index, const IonEnd& end)> ionLineWriter(
    const std::vector<double>& interfacesNm, bool cascadeCounts = false);

// Rows distribution,fromNm,toNm,ions,fractionPerNm for the depth, lateral and radial
// distributions, every bin from the first to the last one occupied.
std::string formatDistributions(const Distributions& distributions);

// A JSON string of text: escaped, and valid UTF-8 whatever the bytes (a byte that does
// not belong to a valid character becomes U+FFFD).
std::string jsonString(const std::string& text);

}  // namespace zephos::batch
