// Layers of the universal model's target: their text, their atomic density, and the
// densities of data.blk's compounds.
#include "engine/universal/target_material.h"

#include <charconv>
#include <cmath>

#include "resources/element_symbols.h"

namespace zephos::universal {

namespace {

constexpr double avogadro = 6.02214076e23;

// A whole decimal number, nothing before or after it; none for nan, inf or anything else.
std::optional<double> wholeNumber(std::string_view text) {
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    for (char c : text) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == 'e' || c == 'E'))
            return std::nullopt;
    }
    return value;
}

std::string quoted(std::string_view text) {
    std::string q(1, '\'');
    q.append(text);
    q.push_back('\'');
    return q;
}

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

// Adds count atoms of z, merging a symbol written twice (CH3COOH).
void addAtoms(std::vector<TargetElement>& elements, int z, double count) {
    for (TargetElement& e : elements) {
        if (e.z == z) {
            e.atomFraction += count;
            return;
        }
    }
    elements.push_back({z, 0, count});
}

// The elements of a composition with their atom counts or fractions as written.
bool readComposition(std::string_view text, std::vector<TargetElement>& elements, bool& pairs,
                     std::string& error) {
    pairs = text.find('=') != std::string_view::npos;
    if (text.empty()) {
        error = "no composition: write a formula (SiO2) or SYMBOL=FRACTION pairs (Si=0.25,O=0.75)";
        return false;
    }
    if (pairs) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = text.find(',', start);
            const std::string_view pair = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
            const std::size_t equals = pair.find('=');
            if (equals == std::string_view::npos) {
                error = "the pair " + quoted(pair) + " is not SYMBOL=FRACTION";
                return false;
            }
            const std::string_view symbol = pair.substr(0, equals);
            const int z = atomicNumberOfSymbol(symbol);
            if (z == 0) {
                error = "no element " + quoted(symbol) + " (a symbol H to U, as Si or O)";
                return false;
            }
            const auto fraction = wholeNumber(pair.substr(equals + 1));
            if (!fraction || !(*fraction > 0 && *fraction <= 1)) {
                error = "the atom fraction " + quoted(pair.substr(equals + 1)) + " of " + std::string(symbol) +
                        " is not a number above 0 and at most 1";
                return false;
            }
            addAtoms(elements, z, *fraction);
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        return true;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isUpper(text[i])) {
            error = "the formula " + quoted(text) + " has " + quoted(text.substr(i, 1)) +
                    " where an element symbol should begin (an upper-case letter, as Si or O)";
            return false;
        }
        std::size_t j = i + 1;
        while (j < text.size() && isLower(text[j])) ++j;
        const std::string_view symbol = text.substr(i, j - i);
        const int z = atomicNumberOfSymbol(symbol);
        if (z == 0) {
            error = "no element " + quoted(symbol) + " in the formula " + quoted(text) + " (symbols H to U)";
            return false;
        }
        std::size_t k = j;
        while (k < text.size() && (std::isdigit(static_cast<unsigned char>(text[k])) || text[k] == '.')) ++k;
        double count = 1;
        if (k > j) {
            const auto written = wholeNumber(text.substr(j, k - j));
            if (!written || !(*written > 0)) {
                error = "the count " + quoted(text.substr(j, k - j)) + " of " + std::string(symbol) +
                        " in the formula " + quoted(text) + " is not a number above 0";
                return false;
            }
            count = *written;
        }
        addAtoms(elements, z, count);
        i = k;
    }
    return true;
}

}  // namespace

double meanAtomicMass(const TargetLayer& layer) {
    double mass = 0;
    for (const TargetElement& e : layer.elements) mass += e.atomFraction * e.mass;
    return mass;
}

double layerAtomsPerAngstrom3(const TargetLayer& layer) {
    if (layer.atomsPerNm3 > 0) return layer.atomsPerNm3 * 1e-3;
    return layer.densityGPerCc * avogadro / meanAtomicMass(layer) * 1e-24;
}

std::optional<double> namedMaterialDensity(std::string_view formula) {
    // data.blk's densities: fused SiO2, sapphire, PMMA cast sheet, ice at 0 C.
    struct Named {
        std::string_view formula;
        double density;
    };
    static constexpr Named named[] = {
        {"SiO2", 2.20}, {"Si3N4", 3.17}, {"GaAs", 5.32}, {"InP", 4.81},
        {"Al2O3", 3.98}, {"TiN", 5.22}, {"C5H8O2", 1.19}, {"H2O", 0.917},
    };
    for (const Named& n : named) {
        if (n.formula == formula) return n.density;
    }
    return std::nullopt;
}

LayerTextReading readLayerText(std::string_view text, const MassLookup& massOf, const DensityLookup& densityOf) {
    LayerTextReading reading;
    auto fail = [&](std::string why) {
        reading.error = std::move(why);
        return reading;
    };
    std::string_view parts[3];
    int count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        if (count == 3) return fail("the layer " + quoted(text) + " has more than COMPOSITION:DENSITY:THICKNESS");
        parts[count++] = text.substr(start, colon == std::string_view::npos ? colon : colon - start);
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }

    TargetLayer layer;
    layer.formula = std::string(parts[0]);
    bool pairs = false;
    std::string error;
    if (!readComposition(parts[0], layer.elements, pairs, error)) return fail(error);
    if (static_cast<int>(layer.elements.size()) > maxTargetElements) {
        return fail("the layer " + quoted(parts[0]) + " has " + std::to_string(layer.elements.size()) +
                    " elements; at most " + std::to_string(maxTargetElements) + " are taken");
    }
    double total = 0;
    for (const TargetElement& e : layer.elements) total += e.atomFraction;
    if (pairs && std::fabs(total - 1.0) > 1e-3) {
        char sum[32];
        std::snprintf(sum, sizeof sum, "%.6g", total);
        return fail("the atom fractions of " + quoted(parts[0]) + " add up to " + sum + ", not 1");
    }
    for (TargetElement& e : layer.elements) {
        e.atomFraction /= total;
        const auto mass = massOf ? massOf(e.z) : std::nullopt;
        if (!mass || !(std::isfinite(*mass) && *mass > 0)) {
            return fail("no atomic mass for " + std::string(elementSymbols[e.z - 1]) + " in aw_data");
        }
        e.mass = *mass;
    }

    if (count >= 2 && !parts[1].empty()) {
        std::string_view number = parts[1];
        const bool atoms = number.ends_with("/nm3");
        if (atoms) number.remove_suffix(4);
        const auto density = wholeNumber(number);
        if (!density || !(*density > 0)) {
            return fail("the density " + quoted(parts[1]) + " of " + quoted(parts[0]) +
                        " is not a number above 0 (g/cc, or atoms per nm^3 as 66.2/nm3)");
        }
        if (atoms) {
            layer.atomsPerNm3 = *density;
            layer.densityGPerCc = *density * 1e21 * meanAtomicMass(layer) / avogadro;
        } else {
            layer.densityGPerCc = *density;
        }
    } else if (const auto named = namedMaterialDensity(parts[0])) {
        layer.densityGPerCc = *named;
    } else if (const auto looked = densityOf ? densityOf(layer) : std::nullopt) {
        layer.densityGPerCc = *looked;
    } else {
        return fail("no density for " + quoted(parts[0]) + ": write it after a colon (" + std::string(parts[0]) +
                    ":2.2 in g/cc, or :66.2/nm3)");
    }
    if (count == 3) {
        const auto thickness = wholeNumber(parts[2]);
        if (!thickness || !(*thickness > 0)) {
            return fail("the thickness " + quoted(parts[2]) + " of the layer " + quoted(text) +
                        " is not a number of nm above 0");
        }
        layer.thicknessNm = *thickness;
    }
    reading.layer = std::move(layer);
    return reading;
}

}  // namespace zephos::universal
