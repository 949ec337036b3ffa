// Reading of the zephos-batch options: each checked with its field's rule (the dialogs'
// readings and ranges) on the typed text cut to the characters the run keeps of it.
#include "tools/batch/batch_options.h"

#include <cstdio>
#include <functional>
#include <string>

#include "engine/parameter_fields.h"
#include "engine/text_buffer.h"
#include "engine/text_reading.h"

namespace zephos::batch {
namespace {

struct NumberOption {
    const char* name;
    const FieldRule& rule;   // the range, the reading and the kept text's length
    std::function<void(BatchOptions&, const char*)> apply;
};

// The range as the error messages show it: "1 <= Eo <= 100", or "N = 1, 2, ..., 10000" for
// a whole number.
std::string rangeText(const FieldRule& rule) {
    auto number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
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

const std::vector<NumberOption>& numberOptions() {
    static const std::vector<NumberOption> options = {
        {"--ion-z", ionZRule,
         [](BatchOptions& o, const char* t) { o.parameters.ionZ = readNumber(t); }},
        {"--ion-mass", ionMassRule,
         [](BatchOptions& o, const char* t) { o.parameters.ionMass = readNumber(t); }},
        {"--kv", beamVoltageRule,
         [](BatchOptions& o, const char* t) {
             copyText(o.parameters.eoText, t);
             o.parameters.beamVoltage = readNumber(o.parameters.eoText);
         }},
        {"--ions", ionCountRule,
         [](BatchOptions& o, const char* t) {
             copyText(o.parameters.nText, t);
             o.parameters.ionCount = readInteger(o.parameters.nText);
         }},
        {"--z", targetZRule,
         [](BatchOptions& o, const char* t) {
             copyText(o.parameters.tzText, t);
             o.parameters.targetZ = readNumber(o.parameters.tzText);
         }},
        {"--mass", targetMassRule,
         [](BatchOptions& o, const char* t) {
             copyText(o.parameters.twText, t);
             o.parameters.targetMass = readNumber(o.parameters.twText);
         }},
        {"--density", densityRule,
         [](BatchOptions& o, const char* t) {
             copyText(o.parameters.rhoText, t);
             o.parameters.density = readNumber(o.parameters.rhoText);
         }},
        {"--tilt", tiltRule,
         [](BatchOptions& o, const char* t) {
             copyText(o.parameters.tiltText, t);
             o.parameters.tiltDeg = readNumber(o.parameters.tiltText);
         }},
        {"--zoom", zoomRule,
         [](BatchOptions& o, const char* t) {
             copyText(o.parameters.zoomText, t);
             o.parameters.trajectoryZoom = readNumber(o.parameters.zoomText) * 0.01;
         }},
        {"--seed", seedRule, [](BatchOptions& o, const char* t) { o.seed = readInteger(t); }},
    };
    return options;
}

}  // namespace

ParseResult parseBatchOptions(const std::vector<std::string>& args) {
    ParseResult result;
    BatchOptions& o = result.options;
    o.parameters.specimenMode = SpecimenMode::numbers;  // the status line shows Tz, Tw and Rho
    bool ionNameGiven = false;
    std::string ionZText;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "--help" || name == "-h") {
            o.help = true;
            continue;
        }
        if (name == "--json" || name == "--constants") {
            if (value) {
                result.error = name + " takes no value";
                return result;
            }
            o.output = name == "--json" ? OutputForm::json : OutputForm::constants;
            continue;
        }
        auto takeValue = [&]() -> bool {
            if (value) return true;
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        if (name == "--ion-name") {
            if (!takeValue()) {
                result.error = "--ion-name needs a value";
                return result;
            }
            copyText(o.parameters.ionName, value->c_str());
            ionNameGiven = true;
            continue;
        }
        const NumberOption* option = nullptr;
        for (const NumberOption& candidate : numberOptions()) {
            if (name == candidate.name) option = &candidate;
        }
        if (option == nullptr) {
            result.error = "unknown option '" + args[i] + "' (see --help)";
            return result;
        }
        if (!takeValue()) {
            result.error = name + " needs a value (" + rangeText(option->rule) + ")";
            return result;
        }
        // The run keeps the typed text in a fixed buffer, as the dialogs do: the range is
        // checked on the text that is kept, which is what the run reads.
        std::string kept = *value;
        const std::size_t textLength = static_cast<std::size_t>(option->rule.textLength);
        if (textLength != 0 && kept.size() > textLength) kept.resize(textLength);
        if (!acceptsText(option->rule, kept.c_str())) {
            result.error = name + " '" + *value + "' ";
            if (kept != *value) result.error += "(kept as '" + kept + "') ";
            result.error += "is out of range (" + rangeText(option->rule) + ")";
            return result;
        }
        option->apply(o, value->c_str());
        if (name == "--ion-z") ionZText = *value;
    }
    if (!ionZText.empty() && !ionNameGiven) {
        copyText(o.parameters.ionName, "Z1=");
        appendText(o.parameters.ionName, ionZText.c_str());
    }
    result.ok = true;
    return result;
}

std::string batchHelpText() {
    return R"HELP(Usage: zephos-batch [options]
Runs one Monte Carlo simulation of an ion beam in a solid without a window and prints
its result. Every option is optional; the defaults are gallium at 30 kV into silicon.

  --ion-z Z1          ion atomic number, 1 <= Z1 <= 92 (default 31)
  --ion-mass M1       ion atomic weight, 0 < M1 <= 260 (default 69.723)
  --ion-name TEXT     ion name for the status line (default "Ga (Gallium)", or
                      "Z1=<value>" when --ion-z is given)
  --kv E0             beam voltage in kV, 1 <= Eo <= 100 (default 30)
  --ions N            number of ions, N = 1, 2, ..., 10000 (default 100)
  --z Z2              specimen atomic number, 1 <= Tz <= 92 (default 14)
  --mass M2           specimen atomic weight, 1 <= Tw <= 260 (default 28.0855)
  --density RHO       specimen density in g/cc, 0 < Rho < 23 (default 2.34)
  --tilt DEG          specimen tilt in degrees, 0 <= Tilt < 90 (default 0)
  --zoom PERCENT      zooming factor of the plot scale, 50 <= F <= 200 (default 100)
  --seed S            fixed seed of the random stream, 0 <= S <= 32000 (default: taken
                      from the clock, so two runs differ)
  --json              print one JSON object instead of the text report
  --constants         print the run, stopping and table constants and exit without running
  --help              print this text

Values are read like the program's dialogs read them: decimal numbers, leading blanks
skipped, reading stops at the first character that cannot continue the number; --ions
and --seed must be whole numbers. Like the dialogs, the run keeps at most 9 characters
of a value (15 for --zoom) and checks what it keeps. Options may also be written
--name=value.

The run is laid out on a fixed client area of 640 x 480 pixels. Nothing is drawn; a
trajectory leaving that area is treated as the answer No to the restart question, so
the scale is never changed and every ion is followed to its end.

Output: the status line and the backscatter line as the plot shows them, then the range
statistics of the stopped ions, one "name value" a line. Exit status 0, or 2 for a bad
option.
)HELP";
}

}  // namespace zephos::batch
