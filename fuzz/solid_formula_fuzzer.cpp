// Fuzzes the solid calculator's formula and pair reader: the input is the typed text.
// Checked: a reading either fails with a message and a position inside the text (or 0), and
// no elements, or succeeds with distinct elements 1 to 92 whose amounts are above zero and
// within the limit; and a success read again from the text rebuilt from its amounts (as
// element:amount pairs) gives the same elements in the same order.
#include "companions/solcalc/solid_formula.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zephos;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const FormulaReading r = readFormula(text);
    if (!r.ok) {
        if (r.error.empty() || !r.elements.empty() || r.errorAt > text.size() + 1) std::abort();
        return 0;
    }
    if (!r.error.empty() || r.elements.empty()) std::abort();
    std::string pairs;
    for (std::size_t i = 0; i < r.elements.size(); ++i) {
        const ElementAmount& e = r.elements[i];
        if (e.atomicNumber < 1 || e.atomicNumber > lastElement) std::abort();
        if (!(e.atoms > 0) || !(e.atoms <= amountLimit) || !std::isfinite(e.atoms)) std::abort();
        for (std::size_t j = 0; j < i; ++j)
            if (r.elements[j].atomicNumber == e.atomicNumber) std::abort();
        // Amounts within the count limit and with few decimals survive the round trip.
        if (e.atoms > countLimit) return 0;
        char amount[64];
        std::snprintf(amount, sizeof amount, "%.6f", e.atoms);
        if (std::strtod(amount, nullptr) <= 0) return 0;
        pairs += std::string(elementSymbol(e.atomicNumber)) + ":" + amount + " ";
    }
    if (pairs.size() > formulaLengthLimit) return 0;
    const FormulaReading again = readFormula(pairs);
    if (!again.ok || again.elements.size() != r.elements.size()) std::abort();
    for (std::size_t i = 0; i < r.elements.size(); ++i) {
        if (again.elements[i].atomicNumber != r.elements[i].atomicNumber) std::abort();
    }
    return 0;
}
