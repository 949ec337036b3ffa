// The solid calculator's reading of what the user types: a chemical formula (SiO2, Al2O3,
// C5H8O2, Ca(OH)2) or element:fraction pairs (Si:0.5 Ge:0.5), as amounts of atoms per
// element. Plain standard library, so that the fuzz harness and the tests take it alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zephos {

// Symbols of the elements the element data files hold, H (1) to U (92).
inline constexpr int lastElement = 92;
// "Si" for 14; "" outside 1..92.
std::string_view elementSymbol(int atomicNumber);
// 14 for "Si" (case as written); 0 when no element 1..92 has that symbol.
int atomicNumberOf(std::string_view symbol);

// Limits that keep a reading bounded whatever is typed or pasted.
inline constexpr std::size_t formulaLengthLimit = 200;   // characters
inline constexpr int nestingLimit = 8;                    // parentheses inside each other
inline constexpr double countLimit = 1e6;                 // one written count
inline constexpr double amountLimit = 1e12;               // atoms of an element after products

struct ElementAmount {
    int atomicNumber = 0;
    double atoms = 0;   // in the formula's units, or the pair's fraction as written
};

struct FormulaReading {
    bool ok = false;
    // One entry per element, in the order each first appears; amounts above zero.
    std::vector<ElementAmount> elements;
    std::string error;        // what is wrong, for the user; empty when ok
    std::size_t errorAt = 0;  // where, as a character position from 1; 0: the whole text
};

// Either form: a text holding a ":" is read as pairs, anything else as a formula.
// Formula: element symbols, each followed by an optional count (a whole or decimal number
// above zero), and groups in parentheses with their own count; blanks between the parts are
// allowed. Pairs: symbol ":" fraction, separated by blanks, commas or semicolons; a fraction is
// above zero, the fractions are relative (normalised by the caller), an element named twice
// is refused.
FormulaReading readFormula(std::string_view text);

}  // namespace zephos
