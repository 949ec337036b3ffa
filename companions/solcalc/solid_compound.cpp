// The averages over the atoms of a formula and the texts data.blk keeps them as.
#include "companions/solcalc/solid_compound.h"

#include "engine/parameter_fields.h"
#include "input/specimen_file.h"
#include "engine/text_reading.h"
#include "input/element_records.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zephos {

AtomicWeightLookup atomicWeightsFromFile(std::string path) {
    return [path = std::move(path)](int z, std::string& why) -> std::optional<double> {
        char value[numberTextSize];
        switch (readElementRecord(path.c_str(), z, numberScanWidth, value, sizeof value)) {
        case RecordLookup::Found: break;
        case RecordLookup::CannotOpen:
            why = "the element file " + path + " cannot be opened";
            return std::nullopt;
        case RecordLookup::NotFound:
            why = "the record of element " + std::to_string(z) + " in " + path +
                  " cannot be read";
            return std::nullopt;
        }
        const double weight = readNumber(value);
        if (!targetMassRule.accepts(weight)) {
            why = "the record of element " + std::to_string(z) + " in " + path +
                  " holds no atomic weight from 1 to 260";
            return std::nullopt;
        }
        return weight;
    };
}

SolidCompound computeCompound(const std::vector<ElementAmount>& elements,
                              const AtomicWeightLookup& weights) {
    SolidCompound result;
    double atoms = 0;
    for (const ElementAmount& e : elements) atoms += e.atoms;
    if (elements.empty() || !(atoms > 0) || !std::isfinite(atoms)) {
        result.error = "no element is given";
        return result;
    }
    double mass = 0;
    for (const ElementAmount& e : elements) {
        std::string why;
        const std::optional<double> weight = weights(e.atomicNumber, why);
        if (!weight) {
            result.error = why;
            result.components.clear();
            return result;
        }
        CompoundComponent c;
        c.atomicNumber = e.atomicNumber;
        c.atoms = e.atoms;
        c.atomicWeight = *weight;
        c.atomFraction = e.atoms / atoms;
        result.effectiveZ += c.atomFraction * e.atomicNumber;
        result.effectiveA += c.atomFraction * *weight;
        mass += e.atoms * *weight;
        result.components.push_back(c);
    }
    for (CompoundComponent& c : result.components) c.massFraction = c.atoms * c.atomicWeight / mass;
    result.ok = true;
    return result;
}

double atomsPerCubicCm(double densityGPerCc, double effectiveA) {
    return densityGPerCc * avogadroPerMol / effectiveA;
}

std::optional<double> readDensityText(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::nullopt;
    std::size_t end = text.find_last_not_of(" \t") + 1;
    double value = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    if (*first == '+') ++first;   // from_chars takes no plus sign
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::string> specimenValueText(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s(text);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    if (s.size() > static_cast<std::size_t>(specimenValueLength)) return std::nullopt;
    return s;
}

}  // namespace zephos
