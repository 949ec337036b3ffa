// Command-line options of zephos-batch: strict reading and range-checking of every option
// into the engine's parameters and the runner's own switches, the element data looked up
// for an atomic number given alone, and the --help text built from the same table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/simulation_parameters.h"
#include "engine/universal/cascade.h"
#include "engine/universal/electronic_stopping.h"
#include "engine/universal/universal_transport.h"

namespace zephos::batch {

enum class OutputForm { text, json, constants };

// exact: the window's engine, draw for draw. lanes: several ions at once a thread with
// vector transcendentals (lanes_run.h).
enum class EngineKind { exact, lanes };

// design: the window's model. universal: the ZBL potential with Lindhard-Scharff or
// interpolated electronic stopping (engine/universal/).
enum class ModelKind { design, universal };

// The ion cut-off energy of the universal model when --cutoff is not given, in eV.
inline constexpr double defaultCutoffEv = 1;

// The largest --ions, and the largest plot scale a run may have: beyond it the scale
// label's integer and the plot's pixel casts would no longer hold the numbers.
inline constexpr long long maxIonCount = 10'000'000'000LL;
inline constexpr double maxPlotScaleNm = 1e12;
inline constexpr int maxThreads = 1024;

// The seeds a run takes. The chunk streams take any seed up to the largest TOML integer
// (signed 64 bits), which is also what a JSON reader of 64-bit integers keeps; the window's
// stream takes the window program's seeds, those the clock gives (engine/parameter_fields.h).
inline constexpr std::uint64_t maxChunkSeed = 9'223'372'036'854'775'807ULL;  // 2^63 - 1
inline constexpr std::uint64_t maxWindowSeed = 32000;

// A value taken from an element data file: which value, the file as found, its record and
// the record's text, so that a user can see where a number came from.
struct ElementRecordRead {
    std::string value;   // ionMass, ionName, targetMass, density
    std::string file;
    int record = 0;
    std::string text;
};

struct BatchOptions {
    SimulationParameters parameters;  // defaults, then the options as typed
    std::optional<std::uint64_t> seed;  // replaces the clock seed
    long long ionCount = 100;
    std::optional<int> threads;       // unset: every core the process may use
    EngineKind engine = EngineKind::exact;
    std::string engineText;           // --engine as typed, checked once the options are read
    ModelKind model = ModelKind::design;
    std::string modelText;            // --model as typed
    universal::StoppingChoice stopping = universal::StoppingChoice::lindhardScharff;
    std::string stoppingText;         // --stopping as typed
    universal::FlightChoice flight = universal::UniversalSetup{}.flight;
    std::string flightText;           // --flight as typed
    std::optional<double> cutoffEv;   // --cutoff; the universal model's default when unset
    // --layer as typed, in order (one value may hold several layers joined by |), and the
    // layers read from them: the universal model's target from the surface down.
    std::vector<std::string> layerTexts;
    std::vector<universal::TargetLayer> layers;
    // --cascade and --recoils as typed and read, and the binding energies of the elements:
    // the shipped tables with --surface-binding, --displacement and --lattice-binding over them.
    universal::CascadeMode cascade = universal::CascadeMode::none;
    std::string cascadeText;
    universal::RecoilRule recoils = universal::RecoilRule::every;
    std::string recoilsText;
    universal::RecoilLoss recoilLoss = universal::RecoilLoss::local;
    std::string recoilLossText;
    std::string surfaceBindingText, displacementText, latticeBindingText;
    universal::AtomEnergies atomEnergies = universal::AtomEnergies::fromTables();
    OutputForm output = OutputForm::text;
    bool help = false;
    bool version = false;
    bool quiet = false;
    std::string ionsOutPath;    // --ions-out, empty when not asked
    std::string histogramPath;  // --histogram
    std::string pngPath;        // --png
    std::string hdf5Path;       // --hdf5
    std::string sputteredOutPath;  // --sputtered-out: the sputtered atoms of full cascades, a row each
    bool hdf5Ions = false;      // --hdf5-ions: the per-ion ends in the HDF5 file too
    double binNm = 0;           // --bin, 0: chosen from the plot scale
    std::string sweepPath;      // --sweep, empty when not asked
    std::vector<ElementRecordRead> elementRecords;  // in the order they were read
    std::string configPath;     // --config, empty when not given
    bool printConfig = false;   // --print-config
};

struct ParseResult {
    bool ok = false;
    BatchOptions options;
    std::string error;  // one line, without the program name, when !ok
};

// Where the element data files are looked for, in this order: the current directory (as
// the window program reads them), then each folder of fallbackFolders.
struct ElementFolders {
    std::vector<std::string> fallbackFolders;
};

// What --threads 1 runs where the options are read: the window's stream (one process's
// run, a sweep line that names its own threads), whose seeds are 0 to 32000; or the chunk
// streams (a run shared by MPI ranks, a sweep line on its share of the sweep's threads).
enum class OneThreadStream { window, chunks };

// Reads args (without the program name). The last of repeated options wins; an explicit
// --ion-mass, --mass or --density wins over a value looked up for --ion-z or --z. With
// OneThreadStream::window a seed above 32000 is refused for a run on the window's stream.
ParseResult parseBatchOptions(const std::vector<std::string>& args,
                              const ElementFolders& folders = {},
                              OneThreadStream oneThread = OneThreadStream::window);

// Whether options run the window's stream where --threads 1 gives it: one thread asked
// for, the exact engine and the design model.
bool asksWindowStream(const BatchOptions& options);

// The refusal of a seed above 32000 for options on the window's stream, or "".
std::string windowSeedRefusal(const BatchOptions& options);

// Every option of the table as --print-config writes it: its name without dashes, its value
// text for options (empty when left to its default), whether that value is a number or a
// flag, and its meaning with the unit.
struct OptionValue {
    std::string key;
    std::string value;
    enum class Kind { number, text, flag } kind = Kind::text;
    std::string meaning;
};
std::vector<OptionValue> optionValues(const BatchOptions& options);

// The universal model's setup for the options' parameters, stopping and cut-off.
universal::UniversalSetup universalSetup(const BatchOptions& options);

// Whether an option (with its dashes) exists, and whether it takes a value.
enum class OptionKind { unknown, flag, valued };
OptionKind optionKind(const std::string& name);

// The --help text.
std::string batchHelpText();

// text cut to at most maxBytes bytes without splitting a UTF-8 character.
std::string cutOnCharacter(const std::string& text, std::size_t maxBytes);

// Whether text is wholly a decimal number: an optional sign, digits with an optional
// decimal point, an optional exponent, nothing before or after.
bool isWhollyNumber(const std::string& text);

}  // namespace zephos::batch
