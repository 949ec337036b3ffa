// The formula and pair reader: what each kind of text reads as, and where and why a bad one
// is refused.
#include "companions/solcalc/solid_formula.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephos {
namespace {

using Amounts = std::vector<std::pair<int, double>>;

Amounts amountsOf(const FormulaReading& r) {
    Amounts a;
    for (const ElementAmount& e : r.elements) a.emplace_back(e.atomicNumber, e.atoms);
    return a;
}

TEST(SolidFormulaTest, ReadsFormulasAndPairsAsAtomsPerElement) {
    const struct {
        const char* text;
        Amounts amounts;
    } cases[] = {
        {"SiO2", {{14, 1}, {8, 2}}},
        {"Al2O3", {{13, 2}, {8, 3}}},
        {"C5H8O2", {{6, 5}, {1, 8}, {8, 2}}},
        {"Co", {{27, 1}}},                        // cobalt, not carbon and oxygen
        {"CO", {{6, 1}, {8, 1}}},
        {"Ca(OH)2", {{20, 1}, {8, 2}, {1, 2}}},
        {"((CH3)2)3", {{6, 6}, {1, 18}}},          // nested groups multiply
        {"CH3COOH", {{6, 2}, {1, 4}, {8, 2}}},      // an element again adds to its first place
        {" Al2 O3 ", {{13, 2}, {8, 3}}},
        {"Si0.5Ge0.5", {{14, 0.5}, {32, 0.5}}},
        {"U", {{92, 1}}},
        {"Si:0.5 Ge:0.5", {{14, 0.5}, {32, 0.5}}},
        {"Ga: 1, As : 1;", {{31, 1}, {33, 1}}},
        {"O:2,Si:1", {{8, 2}, {14, 1}}},
    };
    for (const auto& c : cases) {
        const FormulaReading r = readFormula(c.text);
        ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
        EXPECT_EQ(amountsOf(r), c.amounts) << c.text;
    }
}

TEST(SolidFormulaTest, RefusesBadTextsSayingWhereAndWhy) {
    const struct {
        std::string text;
        std::size_t at;       // 0: the whole text
        const char* saying;   // a piece of the message
    } cases[] = {
        {"Xx2", 1, "Xx is not an element"},
        {"SiQ", 3, "Q is not an element"},
        {"Uu", 1, "Uu is not an element"},
        {"Np", 1, "Np is not an element from H to U"},   // 93: beyond the element files
        {"si", 1, "capital letter"},
        {"SiO0", 4, "above zero"},
        {"Si0O2", 3, "above zero"},
        {"Si-2", 3, "above zero"},
        {"Si+2", 3, "without a sign"},
        {"Si:0", 4, "above zero"},
        {"Si:-0.5 O:1", 4, "above zero"},
        {"Si:0.5 Si:0.5", 8, "given twice"},
        {"Si O:1", 4, "\":\" and a fraction must follow Si"},
        {"Si:", 4, "a fraction must follow"},
        {"2SiO2", 1, "a count must follow"},
        {"Si.", 3, "\".\" is not a number"},
        {"Si(O2", 3, "without its \")\""},
        {"SiO2)", 5, "without its \"(\""},
        {"Si()", 3, "holds no element"},
        {"Si2000000", 3, "too large a count"},
        {"(((((((((Si)))))))))", 9, "nest deeper than 8"},
        {"((((((((Si1000)1000)1000)1000)1000)1000)1000)1000)", 35, "multiply up too far"},
        {"Si_O", 3, "\"_\" is not part of a formula"},
        {std::string("Si\xC3\xA9", 4), 3, "the byte 0xC3"},
        {"", 0, "no element is given"},
        {"   ", 0, "no element is given"},
        {", ;", 1, "\",\" is not part of a formula"},   // no ":": a formula
        {std::string(201, 'C'), 0, "longer than 200 characters"},
    };
    for (const auto& c : cases) {
        const FormulaReading r = readFormula(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_TRUE(r.elements.empty()) << c.text;
        EXPECT_NE(r.error.find(c.saying), std::string::npos) << c.text << ": " << r.error;
        EXPECT_EQ(r.errorAt, c.at) << c.text << ": " << r.error;
    }
}

TEST(SolidFormulaTest, SymbolsRunFromHydrogenToUraniumBothWays) {
    for (int z = 1; z <= lastElement; ++z) {
        EXPECT_EQ(atomicNumberOf(elementSymbol(z)), z) << z;
    }
    EXPECT_EQ(elementSymbol(0), "");
    EXPECT_EQ(elementSymbol(93), "");
    EXPECT_EQ(atomicNumberOf(""), 0);
}

}  // namespace
}  // namespace zephos
