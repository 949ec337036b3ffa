// The chemical symbols of the elements hydrogen to uranium, the labels of the ion source
// table's buttons and the short names zephos-batch accepts for an ion. Standard library only.
#pragma once

#include <string_view>

namespace zephos {

inline constexpr int elementCount = 92;

inline constexpr std::string_view elementSymbols[elementCount] = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si",
    "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni",
    "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo",
    "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba",
    "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb",
    "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po",
    "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",
};

// The atomic number of a symbol written as the table writes it ("Ga"), or 0.
constexpr int atomicNumberOfSymbol(std::string_view symbol) {
    for (int i = 0; i < elementCount; ++i) {
        if (elementSymbols[i] == symbol) return i + 1;
    }
    return 0;
}

}  // namespace zephos
