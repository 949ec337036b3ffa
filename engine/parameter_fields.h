// The rules of the run's typed values, one row per field: its symbol, its range, how its text
// becomes its number, and how many characters its text twin in the parameters keeps. Every
// dialog and option that reads one of these values checks it with the field's rule; the
// warning texts stay with each dialog, as each shows them.
#pragma once

#include <string_view>

#include "engine/simulation_parameters.h"
#include "engine/text_reading.h"

namespace zephos {

// How a field's text becomes its number.
enum class FieldReading {
    number,        // the numeric reading
    wholeNumber,   // the integer reading, accepted only when it equals the numeric reading
};

struct FieldRule {
    std::string_view name;   // the symbol the labels and messages use
    double min;
    double max;
    bool minIncluded;
    bool maxIncluded;
    FieldReading reading;
    int textLength;          // characters kept of the typed text; 0: the value has no text

    constexpr bool accepts(double v) const {
        return (minIncluded ? v >= min : v > min) && (maxIncluded ? v <= max : v < max);
    }

    // The same rule with another lower limit: a dialog that lets a value pass while it is
    // typed and refuses it only at OK checks the typing against this.
    constexpr FieldRule withMin(double newMin, bool included) const {
        FieldRule rule = *this;
        rule.min = newMin;
        rule.minIncluded = included;
        return rule;
    }
};

// The number a field's text stands for.
inline double readFieldNumber(const FieldRule& rule, const char* text) {
    return rule.reading == FieldReading::wholeNumber ? readInteger(text) : readNumber(text);
}

// Whether a typed text is acceptable: a whole-number field also refuses a fraction. The
// integer reading is made in an int of the given width, so with 16 bits a text above 32767
// wraps and no longer equals its numeric reading.
inline bool acceptsText(const FieldRule& rule, const char* text,
                        IntegerWidth width = IntegerWidth::bits32) {
    if (rule.reading == FieldReading::wholeNumber) {
        const int n = readInteger(text, width);
        return rule.accepts(n) && static_cast<double>(n) == readNumber(text);
    }
    return rule.accepts(readNumber(text));
}

inline constexpr int numberTextLength = numberTextSize - 1;
inline constexpr int zoomTextLength = zoomTextSize - 1;

// The ion: chosen in the periodic table, or typed as zephos-batch options.
inline constexpr FieldRule ionZRule{"Z1", 1, 92, true, true, FieldReading::number, 0};
// An ion lighter than a nucleon has no meaning for the model (and a tiny mass blows the
// mass ratio past every table).
inline constexpr FieldRule ionMassRule{"M1", 1, 260, true, true, FieldReading::number, 0};

// The Parameters fields; the specimen editor shares the three specimen rows.
inline constexpr FieldRule beamVoltageRule{"Eo", 1, 100, true, true, FieldReading::number,
                                           numberTextLength};
inline constexpr FieldRule ionCountRule{"N", 1, 10000, true, true, FieldReading::wholeNumber,
                                        numberTextLength};
inline constexpr FieldRule targetZRule{"Tz", 1, 92, true, true, FieldReading::number,
                                       numberTextLength};
inline constexpr FieldRule targetMassRule{"Tw", 1, 260, true, true, FieldReading::number,
                                          numberTextLength};
inline constexpr FieldRule densityRule{"Rho", 0, 23, false, false, FieldReading::number,
                                       numberTextLength};
inline constexpr FieldRule tiltRule{"Tilt", 0, 90, true, false, FieldReading::number,
                                    numberTextLength};

// A fixed seed of the random stream, in the range the clock seed takes.
inline constexpr FieldRule seedRule{"S", 0, 32000, true, true, FieldReading::wholeNumber, 0};

// The zooming factor in percent.
inline constexpr FieldRule zoomRule{"F", 50, 200, true, true, FieldReading::number,
                                    zoomTextLength};

}  // namespace zephos
