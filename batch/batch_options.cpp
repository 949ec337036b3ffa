// Reading of the zephos-batch options: one table row per option (unit, range, default,
// the text buffer the run keeps), strict numbers, the three refusals (not a number,
// missing value, out of range), element data for an atomic number given alone, and the
// plot-scale check that keeps the run's integer casts in range.
#include "batch/batch_options.h"
#include "batch/hdf5_file.h"
#include "batch/output_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/ion_transport.h"
#include "engine/parameter_fields.h"
#include "engine/text_buffer.h"
#include "engine/text_reading.h"
#include "engine/universal/universal_transport.h"
#include "input/element_records.h"
#include "resources/element_symbols.h"

namespace zephos::batch {
namespace {

// seed: a whole number read exactly, digit by digit, as a double would lose digits above 2^53.
enum class Kind { number, whole, seed, text, flag };

struct OptionRow {
    const char* name;
    const char* valueName;  // as --help shows it
    Kind kind;
    const char* meaning;    // with the unit
    const FieldRule* rule;  // range, reading and kept text length of a number, or none
    const char* byDefault;
    const char* rangeNote;  // the range in words where it is not the rule's
    std::size_t textSize;   // a text the run keeps in a buffer of this size, or 0
    std::function<void(BatchOptions&, const std::string& kept)> apply;
};

// The options of the batch alone, written once here.
constexpr FieldRule batchIonCountRule{"N", 1, static_cast<double>(maxIonCount), true, true,
                                      FieldReading::wholeNumber, 0};
constexpr FieldRule threadsRule{"T", 1, maxThreads, true, true, FieldReading::wholeNumber, 0};
constexpr FieldRule binRule{"NM", 0, 1e6, false, true, FieldReading::number, 0};
// Below the lowest beam energy, 1 keV.
constexpr FieldRule cutoffRule{"EV", 0, 1000, false, false, FieldReading::number, 0};

// The range as the messages and --help show it: "1 <= Eo <= 100", or "N = 1, 2, ..., 10000"
// for a whole number.
std::string rangeText(const FieldRule& rule) {
    auto number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.15g", v);
        return std::string(text);
    };
    const std::string name(rule.name);
    if (rule.reading == FieldReading::wholeNumber) {
        return name + " = " + number(rule.min) + ", " + number(rule.min + 1) + ", ..., " +
               number(rule.max);
    }
    return number(rule.min) + (rule.minIncluded ? " <= " : " < ") + name +
           (rule.maxIncluded ? " <= " : " < ") + number(rule.max);
}

// Which runs take which seeds, for the messages and --help.
constexpr const char* seedRangeNote =
    "S = 0, 1, ..., 9223372036854775807; 0 to 32000 on the window's stream (--threads 1, exact, "
    "design)";

// The exact value of text, wholly a number (isWhollyNumber), when it is a whole number from
// 0 to max: 1e3 is 1000, 1.5e1 is 15, -0 is 0; 1.5, -1 and 2^63 are none.
std::optional<std::uint64_t> wholeValue(const std::string& text, std::uint64_t max) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string digits;
    long long exponent = 0;  // of the last digit kept
    bool point = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            point = true;
        } else {
            digits += text[i];
            if (point) --exponent;
        }
    }
    if (i < text.size()) {
        ++i;
        bool down = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) down = text[i++] == '-';
        long long e = 0;
        // Held below a bound far past any 64-bit number's 20 digits, so it cannot overflow.
        for (; i < text.size(); ++i) e = std::min(e * 10 + (text[i] - '0'), 1'000'000LL);
        exponent += down ? -e : e;
    }
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;  // every zero, whatever its sign
    digits.erase(0, first);
    if (negative) return std::nullopt;
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (exponent < 0 || static_cast<long long>(digits.size()) + exponent > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (long long k = 0; k < static_cast<long long>(digits.size()) + exponent; ++k) {
        const std::uint64_t digit = k < static_cast<long long>(digits.size())
                                        ? static_cast<std::uint64_t>(digits[static_cast<std::size_t>(k)] - '0')
                                        : 0;
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

constexpr std::size_t echoBytes = 40;  // the value echoed in a message, at most

std::string echoed(const std::string& value) {
    std::string shown = cutOnCharacter(value, echoBytes);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    if (shown.size() < value.size()) shown += "...";
    return "'" + shown + "'";
}

const std::vector<OptionRow>& optionRows() {
    using O = BatchOptions;
    using S = const std::string&;
    static const std::vector<OptionRow> rows = {
        {"--ion-z", "Z1", Kind::number, "ion atomic number", &ionZRule, "31", "", 0,
         [](O& o, S t) { o.parameters.ionZ = readNumber(t.c_str()); }},
        {"--ion-mass", "M1", Kind::number, "ion atomic weight", &ionMassRule, "69.723", "", 0,
         [](O& o, S t) { o.parameters.ionMass = readNumber(t.c_str()); }},
        {"--ion-name", "TEXT", Kind::text,
         "ion name for the status line; without --ion-z, an element symbol (Ga) or an_data "
         "name (Ga (Gallium)) also chooses that ion",
         nullptr,
         "\"Ga (Gallium)\"", "at most 19 bytes, cut on a character", nameTextSize,
         [](O& o, S t) { copyText(o.parameters.ionName, t.c_str()); }},
        {"--kv", "E0", Kind::number, "beam voltage in kV (ion energy in keV)", &beamVoltageRule,
         "30", "", 0,
         [](O& o, S t) {
             copyText(o.parameters.eoText, t.c_str());
             o.parameters.beamVoltageKv = readNumber(o.parameters.eoText);
         }},
        {"--ions", "N", Kind::whole, "number of ions", &batchIonCountRule, "100", "", 0,
         [](O& o, S t) { o.ionCount = static_cast<long long>(readNumber(t.c_str())); }},
        {"--z", "Z2", Kind::number, "specimen atomic number", &targetZRule, "14", "", 0,
         [](O& o, S t) {
             copyText(o.parameters.tzText, t.c_str());
             o.parameters.targetZ = readNumber(o.parameters.tzText);
         }},
        {"--mass", "M2", Kind::number, "specimen atomic weight", &targetMassRule, "28.0855", "", 0,
         [](O& o, S t) {
             copyText(o.parameters.twText, t.c_str());
             o.parameters.targetMass = readNumber(o.parameters.twText);
         }},
        {"--density", "RHO", Kind::number, "specimen density in g/cc", &densityRule, "2.34", "", 0,
         [](O& o, S t) {
             copyText(o.parameters.rhoText, t.c_str());
             o.parameters.densityGPerCc = readNumber(o.parameters.rhoText);
         }},
        {"--tilt", "DEG", Kind::number, "specimen tilt in degrees", &tiltRule, "0", "", 0,
         [](O& o, S t) {
             copyText(o.parameters.tiltText, t.c_str());
             o.parameters.tiltDeg = readNumber(o.parameters.tiltText);
         }},
        {"--zoom", "PERCENT", Kind::number, "zooming factor of the plot scale in %", &zoomRule,
         "100", "", 0,
         [](O& o, S t) {
             copyText(o.parameters.zoomText, t.c_str());
             o.parameters.trajectoryZoom = readNumber(o.parameters.zoomText) * 0.01;
         }},
        {"--seed", "S", Kind::seed, "seed of the random streams", &seedRule,
         "taken from the clock (0 to 32000), so two runs differ", seedRangeNote, 0,
         [](O& o, S t) { o.seed = wholeValue(t, maxChunkSeed); }},
        {"--threads", "T", Kind::whole, "engines run side by side, one a thread", &threadsRule,
         "every core the process may use", "", 0,
         [](O& o, S t) { o.threads = static_cast<int>(readNumber(t.c_str())); }},
        {"--engine", "E", Kind::text,
         "exact: the window's engine; lanes: several ions at once a core, vector math",
         nullptr, "exact", "exact or lanes", 0, [](O& o, S t) { o.engineText = t; }},
        {"--model", "M", Kind::text,
         "design: the window's physics; universal: ZBL potential, modern electronic stopping",
         nullptr, "design", "design or universal", 0, [](O& o, S t) { o.modelText = t; }},
        {"--stopping", "S", Kind::text, "electronic stopping of --model universal", nullptr,
         "lindhard-scharff", "lindhard-scharff, interpolated or none", 0,
         [](O& o, S t) { o.stoppingText = t; }},
        {"--flight", "F", Kind::text,
         "free flights of --model universal: poisson, exponential of mean the atomic spacing; "
         "spacing, every flight one atomic spacing",
         nullptr, "poisson", "poisson or spacing", 0, [](O& o, S t) { o.flightText = t; }},
        {"--cutoff", "EV", Kind::number, "ion cut-off energy of --model universal in eV",
         &cutoffRule, "1", "", 0, [](O& o, S t) { o.cutoffEv = readNumber(t.c_str()); }},
        {"--cascade", "C", Kind::text,
         "none: the ion alone; quick: its displacements by the NRT formula; full: every recoil, "
         "sputtering and damage (--model universal)",
         nullptr, "none", "none, quick or full", 0, [](O& o, S t) { o.cascadeText = t; }},
        {"--recoils", "R", Kind::text,
         "which struck atoms --cascade full follows: every (all set moving above the cut-off) or "
         "displaced (given more than their displacement energy)",
         nullptr, "every", "every or displaced", 0, [](O& o, S t) { o.recoilsText = t; }},
        {"--recoil-loss", "L", Kind::text,
         "how --cascade full's recoils lose energy to electrons: local (in each collision, by its "
         "closest approach), nonlocal (along each flight, as the ion) or equipartition (half each)",
         nullptr, "local", "local, nonlocal or equipartition", 0, [](O& o, S t) { o.recoilLossText = t; }},
        {"--surface-binding", "LIST", Kind::text,
         "surface binding energies in eV, SYMBOL=EV joined by commas, over the shipped sublimation energies",
         nullptr, "the shipped table", "Si=4.72,O=2.6", 0, [](O& o, S t) { o.surfaceBindingText = t; }},
        {"--displacement", "LIST", Kind::text,
         "displacement energies in eV, SYMBOL=EV joined by commas, over the shipped table",
         nullptr, "the shipped table", "Si=15,Cu=25", 0, [](O& o, S t) { o.displacementText = t; }},
        {"--lattice-binding", "LIST", Kind::text,
         "lattice binding energies in eV a displaced atom spends, SYMBOL=EV joined by commas",
         nullptr, "0 for every element", "Si=2", 0, [](O& o, S t) { o.latticeBindingText = t; }},
        {"--layer", "L", Kind::text,
         "a layer of the --model universal target, COMPOSITION[:DENSITY[:THICKNESS]], from the "
         "surface down (see below); repeat it for a stack",
         nullptr, "the element of --z", "SiO2:2.2:20, Si=0.25,O=0.75:66/nm3, Si:2.33", 0,
         [](O& o, S t) {
             std::size_t start = 0;
             for (;;) {
                 const std::size_t bar = t.find('|', start);
                 o.layerTexts.push_back(t.substr(start, bar == std::string::npos ? bar : bar - start));
                 if (bar == std::string::npos) break;
                 start = bar + 1;
             }
         }},
        {"--ions-out", "FILE", Kind::text,
         "per-ion CSV: index, end, x, y, z in nm, collisions, final energy in eV", nullptr,
         "not written", "a file name", 0, [](O& o, S t) { o.ionsOutPath = t; }},
        {"--sputtered-out", "FILE", Kind::text,
         "CSV of --cascade full's sputtered atoms, a row each: the ion's index, the element, the energy "
         "in eV, the direction cosines and the polar angle outside, where it left, its depth of origin",
         nullptr, "not written", "a file name", 0, [](O& o, S t) { o.sputteredOutPath = t; }},
        {"--histogram", "FILE", Kind::text,
         "CSV of the depth, lateral and radial distributions of the ions at rest", nullptr,
         "not written", "a file name", 0, [](O& o, S t) { o.histogramPath = t; }},
        {"--bin", "NM", Kind::number, "bin width of the distributions in nm", &binRule,
         "plot scale / 20", "plot scale / 1000 <= NM <= 1000000", 0,
         [](O& o, S t) { o.binNm = readNumber(t.c_str()); }},
        {"--png", "FILE", Kind::text, "PNG plot of the depth distribution", nullptr, "not drawn",
         "a file name", 0, [](O& o, S t) { o.pngPath = t; }},
        {"--hdf5", "FILE", Kind::text,
         "HDF5 file of the run: its options and figures as attributes, the distributions and, "
         "with --hdf5-ions, the per-ion ends as compressed columns",
         nullptr, "not written", "a file name", 0, [](O& o, S t) { o.hdf5Path = t; }},
        {"--hdf5-ions", "", Kind::flag, "write the per-ion ends into the --hdf5 file too", nullptr, "", "", 0,
         [](O& o, S) { o.hdf5Ions = true; }},
        {"--sweep", "FILE", Kind::text,
         "run every JSON line of FILE ('-': standard input), one JSON result a line", nullptr,
         "no sweep", "a file name; see Sweeps below", 0, [](O& o, S t) { o.sweepPath = t; }},
        {"--config", "FILE", Kind::text,
         "read the options from a TOML file (keys: the options without dashes); the command "
         "line overrides it",
         nullptr, "none", "a file name", 0, [](O& o, S t) { o.configPath = t; }},
        {"--print-config", "", Kind::flag,
         "print the run's options as a TOML file for --config and exit without running",
         nullptr, "", "", 0, [](O& o, S) { o.printConfig = true; }},
        {"--json", "", Kind::flag, "print one JSON object instead of the text report", nullptr,
         "", "", 0, [](O& o, S) { o.output = OutputForm::json; }},
        {"--constants", "", Kind::flag,
         "print the run, stopping and table constants and exit without running", nullptr, "", "",
         0, [](O& o, S) { o.output = OutputForm::constants; }},
        {"--quiet", "", Kind::flag, "no progress bar on standard error", nullptr, "", "", 0,
         [](O& o, S) { o.quiet = true; }},
        {"--version", "", Kind::flag, "print the version and exit", nullptr, "", "", 0,
         [](O& o, S) { o.version = true; }},
        {"--help", "", Kind::flag, "print this text and exit", nullptr, "", "", 0,
         [](O& o, S) { o.help = true; }},
    };
    return rows;
}

std::string rangeOf(const OptionRow& row) {
    if (*row.rangeNote != '\0' || row.rule == nullptr) return row.rangeNote;
    return rangeText(*row.rule);
}

// The path of name in the current directory or the first fallback folder that has it.
std::string findElementFile(const char* name, const ElementFolders& folders) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(name, ignored)) return name;
    for (const std::string& folder : folders.fallbackFolders) {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        if (std::filesystem::is_regular_file(path, ignored)) return path.string();
    }
    return "";
}

std::string searchedPlaces(const ElementFolders& folders) {
    std::string places = "the current directory";
    for (const std::string& folder : folders.fallbackFolders) places += " and " + folder;
    return places;
}

// The value text of record atomicNumber (truncated, as the dialogs look it up) of file, or
// an error line naming what to give instead.
bool lookUpRecord(const char* file, double atomicNumber, int scanWidth, char* value, int size,
                  const ElementFolders& folders, const std::string& what, std::string& error,
                  std::vector<ElementRecordRead>* reads = nullptr, const char* forValue = "") {
    const std::string path = findElementFile(file, folders);
    if (path.empty()) {
        error += std::string(file);
        error += " not found in " + searchedPlaces(folders) + "; give " + what;
        return false;
    }
    const int record = static_cast<int>(atomicNumber);
    if (readElementRecord(path.c_str(), record, scanWidth, value, size) != RecordLookup::Found) {
        error += std::string("no record ");
        error += std::to_string(record) + " in " + path + "; give " + what;
        return false;
    }
    if (reads != nullptr) reads->push_back({forValue, path, record, value});
    return true;
}

// The element an ion name chooses, as the ion source table does: the symbol on its button
// or the name an_data holds for the element (the name the table's choice shows); 0 for any
// other text, which stays a label of the status line.
int ionOfName(const char* name, const ElementFolders& folders) {
    if (const int z = atomicNumberOfSymbol(name)) return z;
    const std::string path = findElementFile(ionNameFile, folders);
    if (path.empty()) return 0;
    for (int z = 1; z <= elementCount; ++z) {
        char value[nameTextSize];
        if (readElementRecord(path.c_str(), z, nameScanWidth, value, sizeof value) ==
                RecordLookup::Found &&
            std::strcmp(value, name) == 0) {
            return z;
        }
    }
    return 0;
}

// The shortest decimal text that reads back as value.
std::string shortestText(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string shortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", value);
    return text;
}

// The smallest density, to two digits, whose plot scale stays within maxPlotScaleNm.
double smallestDensity(SimulationParameters p) {
    const double start = p.densityGPerCc;
    const double scale = prepareRunConstants(p).plotScaleNm;
    double rho = std::isfinite(scale) && scale > 0 ? start * scale / maxPlotScaleNm : 1e-9;
    for (int i = 0; i < 200; ++i) {
        rho = std::stod(shortNumber(rho));
        p.densityGPerCc = rho;
        const double s = prepareRunConstants(p).plotScaleNm;
        if (std::isfinite(s) && s <= maxPlotScaleNm) return rho;
        rho *= 1.1;
    }
    return rho;
}


// Reads SYMBOL=EV pairs joined by commas into table[z]; an error line, or empty.
std::string readEnergyList(const char* option, const std::string& text, std::array<double, 93>& table,
                           std::array<bool, 93>* known) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string pair = text.substr(start, comma == std::string::npos ? comma : comma - start);
        const std::size_t equals = pair.find('=');
        const int z = equals == std::string::npos ? 0 : atomicNumberOfSymbol(pair.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : pair.substr(equals + 1);
        if (z < 1 || z > 92 || !isWhollyNumber(value)) {
            return std::string(option) + " " + echoed(pair) +
                   " is not SYMBOL=EV (an element symbol H to U and an energy in eV, as Si=4.72)";
        }
        const double ev = readNumber(value.c_str());
        if (!(ev >= 0 && ev < 1000)) {
            return std::string(option) + " " + echoed(pair) + ": the energy must be at least 0 and below 1000 eV";
        }
        table[static_cast<std::size_t>(z)] = ev;
        if (known) (*known)[static_cast<std::size_t>(z)] = ev > 0;
        if (comma == std::string::npos) return "";
        start = comma + 1;
    }
}

// --cascade, --recoils and the binding energies: read, and refused outside the runs they
// belong to.
std::string readCascadeOptions(BatchOptions& o) {
    if (!o.cascadeText.empty()) {
        const auto mode = universal::cascadeModeNamed(o.cascadeText);
        if (!mode) return "--cascade " + echoed(o.cascadeText) + " is not none, quick or full";
        o.cascade = *mode;
    }
    if (!o.recoilsText.empty()) {
        const auto rule = universal::recoilRuleNamed(o.recoilsText);
        if (!rule) return "--recoils " + echoed(o.recoilsText) + " is not displaced or every";
        o.recoils = *rule;
    }
    if (!o.recoilLossText.empty()) {
        const auto loss = universal::recoilLossNamed(o.recoilLossText);
        if (!loss) return "--recoil-loss " + echoed(o.recoilLossText) + " is not local, nonlocal or equipartition";
        o.recoilLoss = *loss;
    }
    if (o.cascade != universal::CascadeMode::none && o.model != ModelKind::universal)
        return "--cascade belongs to --model universal; the design model follows the ion alone";
    const bool energiesGiven =
        !o.surfaceBindingText.empty() || !o.displacementText.empty() || !o.latticeBindingText.empty();
    if (energiesGiven && o.cascade == universal::CascadeMode::none)
        return "the binding energies belong to --cascade quick or full";
    if (!o.sputteredOutPath.empty() && o.cascade != universal::CascadeMode::full)
        return "--sputtered-out belongs to --cascade full: only full cascades sputter";
    if ((!o.recoilsText.empty() || !o.recoilLossText.empty()) && o.cascade != universal::CascadeMode::full)
        return std::string(!o.recoilsText.empty() ? "--recoils" : "--recoil-loss") + " belongs to --cascade full";
    universal::AtomEnergies& e = o.atomEnergies;
    if (!o.surfaceBindingText.empty()) {
        if (std::string error = readEnergyList("--surface-binding", o.surfaceBindingText, e.surfaceBindingEv, &e.surfaceKnown);
            !error.empty())
            return error;
    }
    if (!o.displacementText.empty()) {
        if (std::string error = readEnergyList("--displacement", o.displacementText, e.displacementEv, nullptr);
            !error.empty())
            return error;
    }
    if (!o.latticeBindingText.empty()) {
        if (std::string error = readEnergyList("--lattice-binding", o.latticeBindingText, e.latticeBindingEv, nullptr);
            !error.empty())
            return error;
    }
    return "";
}

}  // namespace

std::string cutOnCharacter(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool isWhollyNumber(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto digits = [&] {
        const std::size_t from = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
        return i - from;
    };
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < n && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == n;
}

bool asksWindowStream(const BatchOptions& o) {
    return o.threads == 1 && o.engine == EngineKind::exact && o.model == ModelKind::design;
}

std::string windowSeedRefusal(const BatchOptions& o) {
    if (!asksWindowStream(o) || !o.seed || *o.seed <= maxWindowSeed) return "";
    return "--seed '" + std::to_string(*o.seed) +
           "' is out of range for the window's stream of --threads 1 with --engine exact and --model "
           "design (S = 0, 1, ..., 32000; every other run: up to 9223372036854775807)";
}

ParseResult parseBatchOptions(const std::vector<std::string>& args, const ElementFolders& folders,
                              OneThreadStream oneThread) {
    ParseResult result;
    BatchOptions& o = result.options;
    o.parameters.specimenMode = SpecimenMode::numbers;  // the status line shows Tz, Tw and Rho
    bool ionZGiven = false, ionMassGiven = false, ionNameGiven = false;
    bool targetZGiven = false, massGiven = false, densityGiven = false;
    std::string ionZText;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (name == "-h") name = "--help";
        if (name.rfind("--", 0) != 0) {
            result.error = "unexpected argument " + echoed(args[i]) + " (options begin with --; see --help)";
            return result;
        }
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const OptionRow* row = nullptr;
        for (const OptionRow& candidate : optionRows()) {
            if (name == candidate.name) row = &candidate;
        }
        if (row == nullptr) {
            result.error = "unknown option " + echoed(name) + " (see --help)";
            return result;
        }
        if (row->kind == Kind::flag) {
            if (value) {
                result.error = name + " takes no value";
                return result;
            }
            row->apply(o, "");
            continue;
        }
        const std::string rangeNote = " (" + rangeOf(*row) + ")";
        if (!value) {
            // A following option is never taken as the value: --tilt --json lacks its value.
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                result.error = name + ": missing value" + rangeNote;
                return result;
            }
            value = args[++i];
        }
        if (row->kind == Kind::text) {
            if (value->empty()) {
                result.error = name + ": missing value" + rangeNote;
                return result;
            }
            row->apply(o, row->textSize != 0 ? cutOnCharacter(*value, row->textSize - 1) : *value);
        } else {
            if (!isWhollyNumber(*value)) {
                result.error = name + " " + echoed(*value) + " is not a number" + rangeNote;
                return result;
            }
            // The run keeps the typed text in a fixed buffer, as the dialogs do, and reads the
            // number from what it keeps. A longer text is taken only when what is kept is
            // still wholly the same number ("30.0000000000" kept as "30.000000"); the zoom,
            // whose text no run shows, keeps the shortest text of its number instead.
            std::string kept = *value;
            const std::size_t textLength = static_cast<std::size_t>(row->rule->textLength);
            if (textLength != 0 && kept.size() > textLength) {
                const double whole = readNumber(value->c_str());
                kept.resize(textLength);
                if (row->rule == &zoomRule) kept = shortestText(whole);
                if (kept.size() > textLength || !isWhollyNumber(kept) ||
                    readNumber(kept.c_str()) != whole) {
                    result.error = name + " " + echoed(*value) + " has more than " +
                                   std::to_string(textLength) +
                                   " characters, and its first " + std::to_string(textLength) +
                                   " are not the same number; write it shorter" + rangeNote;
                    return result;
                }
            }
            if (row->kind == Kind::seed) {
                if (!wholeValue(kept, maxChunkSeed)) {
                    result.error = name + " " + echoed(*value) + " is out of range" + rangeNote;
                    return result;
                }
                row->apply(o, kept);
                continue;
            }
            const double v = readNumber(kept.c_str());
            const bool whole = row->kind != Kind::whole || v == std::floor(v);
            if (!std::isfinite(v) || !whole || !row->rule->accepts(v)) {
                result.error = name + " " + echoed(*value) + " ";
                if (kept != *value) result.error += "(kept as " + echoed(kept) + ") ";
                result.error += "is out of range" + rangeNote;
                return result;
            }
            row->apply(o, kept);
        }
        if (name == "--ion-z") {
            ionZGiven = true;
            ionZText = *value;
        }
        ionMassGiven |= name == "--ion-mass";
        ionNameGiven |= name == "--ion-name";
        targetZGiven |= name == "--z";
        massGiven |= name == "--mass";
        densityGiven |= name == "--density";
    }
    if (o.help || o.version) {
        result.ok = true;
        return result;
    }
    if (!o.engineText.empty()) {
        if (o.engineText == "exact") {
            o.engine = EngineKind::exact;
        } else if (o.engineText == "lanes") {
            o.engine = EngineKind::lanes;
        } else {
            result.error = "--engine " + echoed(o.engineText) + " is not exact or lanes";
            return result;
        }
    }
    if (!o.modelText.empty()) {
        if (o.modelText == "design") {
            o.model = ModelKind::design;
        } else if (o.modelText == "universal") {
            o.model = ModelKind::universal;
        } else {
            result.error = "--model " + echoed(o.modelText) + " is not design or universal";
            return result;
        }
    }
    if (!o.stoppingText.empty()) {
        if (const auto choice = universal::stoppingChoiceNamed(o.stoppingText)) {
            o.stopping = *choice;
        } else {
            result.error = "--stopping " + echoed(o.stoppingText) + " is not lindhard-scharff, interpolated or none";
            return result;
        }
    }
    if (!o.flightText.empty()) {
        if (const auto choice = universal::flightChoiceNamed(o.flightText)) {
            o.flight = *choice;
        } else {
            result.error = "--flight " + echoed(o.flightText) + " is not poisson or spacing";
            return result;
        }
    }
    if (o.model == ModelKind::design && (!o.stoppingText.empty() || o.cutoffEv || !o.flightText.empty())) {
        result.error = std::string(!o.stoppingText.empty() ? "--stopping" : !o.flightText.empty() ? "--flight" : "--cutoff") +
                       " belongs to --model universal; the design model has its own";
        return result;
    }
    if (const std::string error = readCascadeOptions(o); !error.empty()) {
        result.error = error;
        return result;
    }
    if (!o.layerTexts.empty()) {
        if (o.model != ModelKind::universal) {
            result.error = "--layer belongs to --model universal; the design model takes --z, --mass and --density";
            return result;
        }
        if (targetZGiven || massGiven || densityGiven) {
            result.error = "--layer gives the target; leave out --z, --mass and --density";
            return result;
        }
        if (static_cast<int>(o.layerTexts.size()) > universal::maxTargetLayers) {
            result.error = "--layer: " + std::to_string(o.layerTexts.size()) + " layers; at most " +
                           std::to_string(universal::maxTargetLayers) + " are taken";
            return result;
        }
        std::string lookupError;
        auto massOf = [&](int z) -> std::optional<double> {
            char text[numberTextSize];
            std::string why;
            if (!lookUpRecord(atomicWeightFile, z, numberScanWidth, text, sizeof text, folders, "", why)) {
                lookupError = why;
                return std::nullopt;
            }
            const double v = readNumber(text);
            return std::isfinite(v) && v > 0 ? std::optional<double>(v) : std::nullopt;
        };
        // A single element without a density takes aro_data's, as --z does.
        auto densityOf = [&](const universal::TargetLayer& layer) -> std::optional<double> {
            if (layer.elements.size() != 1) return std::nullopt;
            char text[numberTextSize];
            std::string why;
            if (!lookUpRecord(densityFile, layer.elements[0].z, numberScanWidth, text, sizeof text, folders, "",
                              why)) {
                return std::nullopt;
            }
            const double v = readNumber(text);
            return densityRule.accepts(v) ? std::optional<double>(v) : std::nullopt;
        };
        for (std::size_t i = 0; i < o.layerTexts.size(); ++i) {
            const std::string& text = o.layerTexts[i];
            lookupError.clear();
            universal::LayerTextReading reading = universal::readLayerText(text, massOf, densityOf);
            if (!reading.layer) {
                result.error = "--layer " + echoed(text) + ": " + reading.error;
                if (!lookupError.empty()) result.error += " (" + lookupError + ")";
                return result;
            }
            const bool last = i + 1 == o.layerTexts.size();
            if (!last && reading.layer->thicknessNm == 0) {
                result.error = "--layer " + echoed(text) + ": every layer but the last needs a thickness in nm (" +
                               reading.layer->formula + ":DENSITY:NM)";
                return result;
            }
            if (last && reading.layer->thicknessNm != 0) {
                result.error = "--layer " + echoed(text) +
                               ": the last layer is semi-infinite; give it no thickness";
                return result;
            }
            o.layers.push_back(std::move(*reading.layer));
        }
        // The design's parameters, which give the plot scale and the status line, take the
        // first layer's element averaged by atom fraction, as data.blk averages a compound.
        SimulationParameters& q = o.parameters;
        const universal::TargetLayer& top = o.layers.front();
        double z = 0;
        for (const universal::TargetElement& e : top.elements) z += e.atomFraction * e.z;
        const double mass = universal::meanAtomicMass(top);
        auto keep = [](char* buffer, double value) {
            char text[32];
            std::snprintf(text, sizeof text, "%.6g", value);
            copyText(buffer, numberTextSize, text);
            return readNumber(buffer);
        };
        q.targetZ = keep(q.tzText, z);
        q.targetMass = keep(q.twText, mass);
        q.densityGPerCc = keep(q.rhoText, top.densityGPerCc);
    }
    if (o.model == ModelKind::universal && o.engine == EngineKind::lanes) {
        result.error = "--engine lanes runs the design model only; --model universal has a transport of its own";
        return result;
    }
    if (oneThread == OneThreadStream::window) {
        result.error = windowSeedRefusal(o);
        if (!result.error.empty()) return result;
    }
    if (!o.hdf5Path.empty() && !Hdf5File::built()) {
        result.error = "--hdf5: this zephos-batch is built without HDF5 (libhdf5 was not found when it was built); "
                       "give --ions-out and --histogram for the same numbers as CSV";
        return result;
    }
    if (o.hdf5Ions && o.hdf5Path.empty()) {
        result.error = "--hdf5-ions writes into the --hdf5 file: give --hdf5 FILE too";
        return result;
    }

    SimulationParameters& p = o.parameters;
    if (ionNameGiven && !ionZGiven) {
        if (const int z = ionOfName(p.ionName, folders)) {
            p.ionZ = z;
            ionZGiven = true;
            ionZText = std::to_string(z);
            // A symbol shows as the table's choice shows it, with its an_data name.
            char name[nameTextSize];
            std::string ignored;
            if (atomicNumberOfSymbol(p.ionName) == z &&
                lookUpRecord(ionNameFile, z, nameScanWidth, name, sizeof name, folders, "",
                             ignored, &o.elementRecords, "ionName")) {
                copyText(p.ionName, cutOnCharacter(name, nameTextSize - 1).c_str());
            }
        } else {
            result.error = "--ion-name " + echoed(p.ionName) +
                           " names no ion: without --ion-z it must be an element symbol (Ar) "
                           "or an element's name as " + std::string(ionNameFile) +
                           " gives it (Ar (Argon)); with --ion-z it is only the label";
            return result;
        }
    }
    if (ionZGiven && !ionMassGiven) {
        char weight[numberTextSize];
        result.error = "--ion-z " + echoed(ionZText) + ": ";
        if (!lookUpRecord(atomicWeightFile, p.ionZ, numberScanWidth, weight, sizeof weight,
                          folders, "--ion-mass", result.error, &o.elementRecords, "ionMass")) {
            return result;
        }
        p.ionMass = readNumber(weight);
        if (!ionMassRule.accepts(p.ionMass)) {
            result.error += "the weight " + echoed(weight) + " of " + atomicWeightFile +
                            " is out of range (" + rangeText(ionMassRule) + "); give --ion-mass";
            return result;
        }
        result.error.clear();
    }
    if (ionZGiven && !ionNameGiven) {
        char name[nameTextSize];
        std::string ignored;
        if (lookUpRecord(ionNameFile, p.ionZ, nameScanWidth, name, sizeof name, folders, "",
                         ignored, &o.elementRecords, "ionName")) {
            copyText(p.ionName, cutOnCharacter(name, nameTextSize - 1).c_str());
        } else {
            copyText(p.ionName, cutOnCharacter("Z1=" + ionZText, nameTextSize - 1).c_str());
        }
    }
    if (targetZGiven && (!massGiven || !densityGiven)) {
        struct Lookup {
            bool given;
            const char* file;
            const char* option;
            const char* forValue;
            char* text;
            double* number;
            const FieldRule& rule;
        };
        const Lookup lookups[] = {
            {massGiven, atomicWeightFile, "--mass", "targetMass", p.twText, &p.targetMass, targetMassRule},
            {densityGiven, densityFile, "--density", "density", p.rhoText, &p.densityGPerCc, densityRule},
        };
        for (const Lookup& l : lookups) {
            if (l.given) continue;
            char text[numberTextSize];
            result.error = std::string("--z ") + echoed(p.tzText) + ": ";
            if (!lookUpRecord(l.file, p.targetZ, numberScanWidth, text, sizeof text, folders,
                              l.option, result.error, &o.elementRecords, l.forValue)) {
                return result;
            }
            const double v = readNumber(text);
            if (!l.rule.accepts(v)) {
                result.error += std::string("the value ") + echoed(text) + " of " + l.file +
                                " is out of range (" + rangeText(l.rule) + "); give " + l.option;
                return result;
            }
            copyText(l.text, numberTextSize, text);
            *l.number = v;
        }
        result.error.clear();
    }

    const double scale = prepareRunConstants(p).plotScaleNm;
    if (!(std::isfinite(scale) && scale > 0 && scale <= maxPlotScaleNm)) {
        result.error = "--density " + echoed(p.rhoText) + " is out of range: the plot scale would be " +
                       shortNumber(scale) + " nm, above " + shortNumber(maxPlotScaleNm) +
                       " nm (for these parameters " + shortNumber(smallestDensity(p)) + " <= " +
                       std::string(densityRule.name) + " < " + shortNumber(densityRule.max) + ")";
        return result;
    }
    // Two outputs into one file would leave only the last one written.
    std::vector<std::pair<std::string, std::string>> outputs;
    if (!o.ionsOutPath.empty()) outputs.emplace_back("--ions-out", o.ionsOutPath);
    if (!o.histogramPath.empty()) outputs.emplace_back("--histogram", o.histogramPath);
    if (!o.pngPath.empty()) outputs.emplace_back("--png", o.pngPath);
    if (!o.hdf5Path.empty()) outputs.emplace_back("--hdf5", o.hdf5Path);
    if (!o.sputteredOutPath.empty()) outputs.emplace_back("--sputtered-out", o.sputteredOutPath);
    if (std::string twice = sameFileTwice(outputs); !twice.empty()) {
        result.error = twice;
        return result;
    }
    if (o.binNm != 0 && o.binNm < scale / 1000) {
        result.error = "--bin '" + shortNumber(o.binNm) + "' is out of range (plot scale / 1000 = " +
                       shortNumber(scale / 1000) + " <= NM <= 1000000 for this run)";
        return result;
    }
    if (o.model == ModelKind::universal) {
        std::string why;
        if (!universal::UniversalTransport::prepare(universalSetup(o), &why)) {
            result.error = "--model universal cannot run these parameters: " + why;
            return result;
        }
        if (o.cascade != universal::CascadeMode::none &&
            !universal::CascadeTransport::prepare(universalSetup(o), o.cascade, o.atomEnergies, &why, o.recoils,
                                                  o.recoilLoss)) {
            result.error = "--cascade " + std::string(universal::cascadeModeName(o.cascade)) + ": " + why;
            return result;
        }
    }
    result.ok = true;
    return result;
}

std::vector<OptionValue> optionValues(const BatchOptions& o) {
    using K = OptionValue::Kind;
    const SimulationParameters& p = o.parameters;
    auto whole = [](long long v) { return std::to_string(v); };
    auto given = [](const std::string& path) { return path; };
    std::vector<OptionValue> values;
    for (const OptionRow& row : optionRows()) {
        const std::string name = row.name;
        OptionValue v;
        v.key = name.substr(2);
        v.meaning = row.meaning;
        v.kind = row.kind == Kind::flag ? K::flag : row.kind == Kind::text ? K::text : K::number;
        if (name == "--ion-z") v.value = shortestText(p.ionZ);
        else if (name == "--ion-mass") v.value = shortestText(p.ionMass);
        else if (name == "--ion-name") v.value = p.ionName;
        else if (name == "--kv") v.value = p.eoText;
        else if (name == "--ions") v.value = whole(o.ionCount);
        // With layers the target is theirs, and --z, --mass and --density stay unset.
        else if (name == "--z") v.value = o.layers.empty() ? p.tzText : "";
        else if (name == "--mass") v.value = o.layers.empty() ? p.twText : "";
        else if (name == "--density") v.value = o.layers.empty() ? p.rhoText : "";
        else if (name == "--layer") {
            for (const std::string& text : o.layerTexts) v.value += (v.value.empty() ? "" : "|") + text;
        }
        else if (name == "--tilt") v.value = p.tiltText;
        else if (name == "--zoom") v.value = p.zoomText;
        else if (name == "--seed") v.value = o.seed ? std::to_string(*o.seed) : "";
        else if (name == "--threads") v.value = o.threads ? whole(*o.threads) : "";
        else if (name == "--engine") v.value = o.engine == EngineKind::lanes ? "lanes" : "exact";
        else if (name == "--model") v.value = o.model == ModelKind::universal ? "universal" : "design";
        // Left to their defaults with the design model, which refuses them.
        else if (name == "--stopping")
            v.value = o.model == ModelKind::universal ? universal::stoppingChoiceName(o.stopping) : "";
        else if (name == "--flight")
            v.value = o.model == ModelKind::universal ? universal::flightChoiceName(o.flight) : "";
        else if (name == "--cutoff")
            v.value = o.model == ModelKind::universal && o.cutoffEv ? shortestText(*o.cutoffEv) : "";
        else if (name == "--cascade") v.value = o.cascadeText.empty() ? "" : universal::cascadeModeName(o.cascade);
        else if (name == "--recoils") v.value = o.recoilsText.empty() ? "" : universal::recoilRuleName(o.recoils);
        else if (name == "--recoil-loss")
            v.value = o.recoilLossText.empty() ? "" : universal::recoilLossName(o.recoilLoss);
        else if (name == "--surface-binding") v.value = o.surfaceBindingText;
        else if (name == "--displacement") v.value = o.displacementText;
        else if (name == "--lattice-binding") v.value = o.latticeBindingText;
        else if (name == "--ions-out") v.value = given(o.ionsOutPath);
        else if (name == "--histogram") v.value = given(o.histogramPath);
        else if (name == "--sputtered-out") v.value = given(o.sputteredOutPath);
        else if (name == "--bin") v.value = o.binNm > 0 ? shortestText(o.binNm) : "";
        else if (name == "--png") v.value = given(o.pngPath);
        else if (name == "--hdf5") v.value = given(o.hdf5Path);
        else if (name == "--hdf5-ions") v.value = o.hdf5Ions ? "true" : "false";
        else if (name == "--sweep") v.value = given(o.sweepPath);
        else if (name == "--json") v.value = o.output == OutputForm::json ? "true" : "false";
        else if (name == "--quiet") v.value = o.quiet ? "true" : "false";
        else continue;  // --config, --print-config, --constants, --version, --help: no run option
        if (v.value.empty() && *row.byDefault != '\0') v.meaning += std::string("; default ") + row.byDefault;
        values.push_back(std::move(v));
    }
    return values;
}

universal::UniversalSetup universalSetup(const BatchOptions& options) {
    const SimulationParameters& p = options.parameters;
    universal::UniversalSetup setup;
    setup.ionZ = p.ionZ;
    setup.ionMass = p.ionMass;
    setup.targetZ = p.targetZ;
    setup.targetMass = p.targetMass;
    setup.densityGPerCc = p.densityGPerCc;
    setup.energyKeV = p.beamVoltageKv;
    setup.tiltDeg = p.tiltDeg;
    setup.stopping = options.stopping;
    setup.flight = options.flight;
    setup.cutoffEv = options.cutoffEv.value_or(defaultCutoffEv);
    setup.layers = options.layers;
    return setup;
}

OptionKind optionKind(const std::string& name) {
    for (const OptionRow& row : optionRows()) {
        if (name == row.name) return row.kind == Kind::flag ? OptionKind::flag : OptionKind::valued;
    }
    return OptionKind::unknown;
}

std::string batchHelpText() {
    std::string text = R"HELP(Usage: zephos-batch [options]
Runs the Monte Carlo simulation of an ion beam in a solid without a window, on every core,
and prints its result. Every option is optional; the defaults are 100 gallium ions at 30 kV
into silicon. Values are written --name value or --name=value.

)HELP";
    for (const OptionRow& row : optionRows()) {
        std::string head = std::string("  ") + row.name;
        if (*row.valueName != '\0') head += std::string(" ") + row.valueName;
        if (head.size() < 22) head.resize(22, ' ');
        else head += "\n" + std::string(22, ' ');
        text += head + row.meaning;
        if (const std::string range = rangeOf(row); !range.empty()) {
            text += "\n" + std::string(22, ' ') + range;
        }
        if (*row.byDefault != '\0') text += std::string("; default ") + row.byDefault;
        text += "\n";
    }
    text += R"HELP(
Numbers must be wholly numbers: decimal, an optional sign, point and exponent, nothing
before or after (not nan, inf, 1,5, 30abc or 0x10). --ions, --seed and --threads must be
whole (1e6 is a million). A value refused gets one line on standard error saying "not a
number", "missing value" or "out of range", and exit status 2; so does an unknown option.
Like the dialogs, the run keeps at most 9 characters of --kv, --z, --mass, --density and
--tilt, which the status line shows, and reads and checks what it keeps; a longer value is
refused unless those 9 characters are wholly the same number. --zoom keeps 15, or the
shortest text of a longer value's number. A density so small that the plot scale
would exceed 1e12 nm is refused with the smallest density the parameters allow.

Element data: --ion-z alone takes the ion's weight from aw_data and its name from
an_data; --z alone takes the weight from aw_data and the density from aro_data. The files
are read from the current directory, as the window program reads them, or else from the
data folder installed beside zephos-batch. An explicit --ion-mass, --ion-name, --mass or
--density wins.

Standard errors, from the exact sums of the ions at rest (n of them): of the range, the
sample deviation over sqrt(n); of a straggle sigma, sqrt((m4 - sigma^4) / n) / (2 sigma),
the delta method on the fourth central moment m4 (kept from coarser exact sums of the
powers 1 to 4); of the backscatter fraction p over every ion (N), sqrt(p (1 - p) / N).
Each holds for many ions; it is null (n/a) with fewer than two.

Layers (--model universal): --layer COMPOSITION[:DENSITY[:THICKNESS]] gives a layer of the
target, the first at the surface; repeat it, or join layers with |, for a stack of up to 16,
the last without a thickness (semi-infinite). COMPOSITION is a formula (SiO2, Al2O3,
C5H8O2, Ga0.5As0.5), its counts taken as atom ratios, or SYMBOL=FRACTION pairs joined by
commas (Si=0.25,O=0.75) adding up to 1; at most 16 elements. DENSITY is in g/cc, or in
atoms per nm^3 with /nm3 (66.2/nm3); without it, a compound of data.blk (SiO2, Si3N4, GaAs,
InP, Al2O3, TiN, C5H8O2, H2O) takes its density there and one element aro_data's. THICKNESS
is in nm. Masses come from aw_data. --layer replaces --z, --mass and --density; the reports
add the layers with the ions at rest in each, and for a stack or a compound each layer's
range and its elements' collisions. A --config file gives the stack as [[layer]] tables
with the keys composition, density and thickness; --layer typed replaces the file's stack.

Streams: with --engine exact, --threads 1 runs one engine on the window program's own stream from the seed,
draw for draw. That stream comes round again after 32767 blocks of 1000 draws, about
19000 Ga-in-Si ions, and from there on follows ions it has followed already: for more
ions, leave --threads at its default. Otherwise ion i (from 0) belongs to chunk i / 1000,
and chunk c draws from its own stream: blocks of 1000 values 0 to 32767 filled from the
SplitMix64 sequence at state K + (c x 2^40 + n + 1) x 0x9E3779B97F4A7C15 for word n of the
chunk, four values a word, with K the SplitMix64 output for the seed x 0x9E3779B97F4A7C15.
Chunks are disjoint stretches of one sequence, so no two overlap; the threads take chunks
in turn, and the results depend on the seed alone: the same for the default and every
--threads but 1.

Seeds: the window's stream takes the window program's seeds, 0 to 32000 (those the clock
gives); the chunk streams take any whole seed from 0 to 9223372036854775807 (2^63 - 1, the
largest TOML integer), read digit for digit and reported exactly. So only --threads 1 with
--engine exact and --model design refuses a seed above 32000; the default and every other
--threads, --engine lanes and --model universal on any threads, a run shared by MPI ranks
and a sweep line on its share of the sweep's threads take any. In the JSON, "seed" is an
exact integer: a reader that keeps numbers as doubles (JavaScript's JSON.parse) rounds one above
2^53; Python's json and zephos.run keep every digit.

MPI ranks: started by an MPI launcher (mpirun -n 4 zephos-batch ..., srun), a build with
MPI shares the run with the other processes launched: chunk c is run by rank c mod R, so
the results are the bytes of one process with the same seed, whatever the ranks and
threads (on more than one rank --threads 1 means one thread a rank on the chunk streams).
Rank 0 writes every output, the per-ion lines in ion order; a sweep gives line i to rank i
mod R. A rank that fails ends the run with a message and a status that is not 0. Without
a launcher MPI is never started.

Engines: --engine exact (the default) is the window program's engine, draw for draw, and
gives the same results on every machine. --engine lanes follows several ions at once on
each thread, 8 with AVX-512 and 4 with AVX2 (chosen when the program starts; without AVX2
the same lanes run on the standard math library, slower), each lane running the ions of
one chunk from that chunk's stream in the exact engine's order of draws. Its logarithms,
sines, cosines and arc tangents come from SLEEF's vector functions, which may differ from
the standard library in the last bit, so its ions differ from the exact engine's and its
results agree with them statistically. lanes always uses the chunk streams, --threads 1
included, and reproduces a run for a given seed and machine kind (AVX-512, AVX2 or
neither), whatever the number of threads; exact reproduces it everywhere.

Results: ions end stopped (below 25 eV), drained (their flight's sub-steps took the energy
below the tables: at rest where they stand, shown without progress text in the window),
backscattered, or abandoned (any other end below the tables). The range, straggle,
lateral straggle and maximum depth cover the ions at rest, stopped and drained; a figure
over no ions is n/a (null in JSON). Sums are kept exactly (fixed point, 2^-32 of the plot
scale's power of two), so merging the threads is exact and in no particular order.

The run is laid out on a fixed client area of 640 x 480 pixels. Nothing is drawn; a
trajectory leaving that area is treated as the answer No to the restart question, so the
scale is never changed and every ion is followed to its end.

Sweeps: --sweep FILE reads one run a line, a JSON object whose keys are the options
without their dashes, {"kv": 10, "ions": 200, "seed": 1}; a number or a string is the
option's value as typed, true gives a flag and false leaves it out, null is a missing
value. The options on the command line come first and a line's keys override them; a line
is refused exactly as the same options typed would be. Blank lines are passed over; every
other line gets one JSON object on standard output, in the order of the file, with its
"line" number first and then the keys of --json, or "error" with the refusal; the sweep
goes on after a failed line. The runs share the threads (--threads on the command line
counts them all); a line's own "threads" gives that run its threads, 1 the window's
stream. A line without a seed takes the sweep's clock seed plus its line number (mod
32001). The files of --ions-out, --sputtered-out, --histogram, --png and --hdf5 belong on
the lines, not on the command line. Lines are read as they come, at most 4 a thread held
at once (16 at least), so an endless stream runs in bounded memory with its first results
at once; a line over 1 MiB is that line's error. Exit status 0 when every line ran, 3 when any line
failed, 1 when FILE cannot be read.

Output: the status line and the backscatter line as the plot shows them, then one
"name value" a line; with --json one JSON object (keys in the README). A progress bar
goes to standard error when it is a terminal and the run takes more than a second.
Output files are written whole or not at all: a failed or interrupted run leaves an earlier
file of the name as it was. Exit status 0; 1 when an output file cannot be written; 2 for a
bad option.
)HELP";
    return text;
}

}  // namespace zephos::batch
