// The averages against the shipped data.blk: each compound record's AN and AW come out of its
// formula by the rule the file's heading states, with the masses of the shipped aw_data; and
// the atomic density and mass fractions against numbers worked by hand.
#include "companions/solcalc/solid_compound.h"
#include "engine/text_reading.h"
#include "input/specimen_file.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zephos {
namespace {

const std::string awPath = std::string(ZEPHOS_DATA_DIR) + "/aw_data";

SolidCompound compoundOf(const char* formula) {
    const FormulaReading r = readFormula(formula);
    EXPECT_TRUE(r.ok) << formula << ": " << r.error;
    return computeCompound(r.elements, atomicWeightsFromFile(awPath));
}

TEST(SolidCompoundTest, ReproducesEveryShippedRecordFromItsFormula) {
    std::string bytes;
    ASSERT_TRUE(readSpecimenFile((std::string(ZEPHOS_DATA_DIR) + "/data.blk").c_str(), bytes));
    // Each shipped record and the formula its name stands for.
    const struct {
        const char* name;
        const char* formula;
    } records[] = {
        {"Silicon", "Si"},       {"SiO2", "SiO2"},          {"Si3N4", "Si3N4"},
        {"GaAs", "GaAs"},        {"InP", "InP"},            {"Germanium", "Ge"},
        {"Aluminium", "Al"},     {"Al2O3 (sapphire)", "Al2O3"}, {"Copper", "Cu"},
        {"Gold", "Au"},          {"Silver", "Ag"},          {"Tungsten", "W"},
        {"Titanium", "Ti"},      {"TiN", "TiN"},            {"Carbon (graphite)", "C"},
        {"Carbon (diamond)", "C"}, {"PMMA resist", "C5H8O2"}, {"Water (ice)", "H2O"},
        {"Chromium", "Cr"},      {"Nickel", "Ni"},          {"Platinum", "Pt"},
        {"Tantalum", "Ta"},      {"Molybdenum", "Mo"},
    };
    EXPECT_EQ(readSpecimenNames(bytes).size(), std::size(records)) << "a record without a formula here";
    for (const auto& r : records) {
        const SpecimenRecord record = findSpecimenRecord(bytes, r.name);
        ASSERT_TRUE(record.matched && std::string(record.name) == r.name) << r.name;
        const SolidCompound c = compoundOf(r.formula);
        ASSERT_TRUE(c.ok) << r.formula << ": " << c.error;
        // The records keep four decimals at most (Germanium's "72.630" is aw_data's text).
        EXPECT_NEAR(c.effectiveZ, readNumber(record.tzText), 0.5e-4) << r.name;
        EXPECT_NEAR(c.effectiveA, readNumber(record.twText), 0.5e-4) << r.name;
        EXPECT_EQ(readNumber(specimenValueText(c.effectiveA).value_or("0").c_str()),
                  readNumber(record.twText)) << r.name;
    }
}

TEST(SolidCompoundTest, GivesMassFractionsAndAtomicDensityAsWorkedByHand) {
    // SiO2 with Si 28.0855 and O 15.999: 60.0835 g per formula unit of three atoms.
    const SolidCompound c = compoundOf("SiO2");
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.components.size(), 2u);
    EXPECT_NEAR(c.components[0].massFraction, 28.0855 / 60.0835, 1e-12);
    EXPECT_NEAR(c.components[1].massFraction, 31.998 / 60.0835, 1e-12);
    EXPECT_NEAR(c.components[1].atomFraction, 2.0 / 3.0, 1e-15);
    // 2.20 g/cc: 2.20 / 60.0835 mol of units per cc, three atoms each.
    EXPECT_NEAR(atomsPerCubicCm(2.20, c.effectiveA), 3 * 2.20 / 60.0835 * 6.02214076e23, 1e9);
    // Pairs are relative: Si:1 O:2 is SiO2.
    const SolidCompound pairs = compoundOf("Si:1 O:2");
    EXPECT_DOUBLE_EQ(pairs.effectiveZ, c.effectiveZ);
    EXPECT_DOUBLE_EQ(pairs.effectiveA, c.effectiveA);
}

TEST(SolidCompoundTest, AnElementFileThatCannotGiveAWeightIsNamed) {
    const SolidCompound missing =
        computeCompound({{14, 1}}, atomicWeightsFromFile("/nonexistent/aw_data"));
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("cannot be opened"), std::string::npos) << missing.error;
}

TEST(SolidCompoundTest, ValueTextsKeepFourDecimalsWithinNineCharacters) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{10, "10"}, {20.027833, "20.0278"}, {3.33333, "3.3333"}, {6.67447, "6.6745"},
                 {14.5, "14.5"}, {0.00001, "0"}, {259.99999, "260"}, {1234.56789, "1234.5679"}};
    for (const auto& c : cases) EXPECT_EQ(specimenValueText(c.value).value_or("?"), c.text) << c.value;
    EXPECT_FALSE(specimenValueText(12345.6789).has_value());
    EXPECT_FALSE(specimenValueText(NAN).has_value());
    EXPECT_EQ(readDensityText(" 2.33 ").value_or(-1), 2.33);
    EXPECT_EQ(readDensityText("+1e1").value_or(-1), 10);
    for (const char* bad : {"", "2,33", "2.3 g", "abc", "inf", "nan", "1e999"})
        EXPECT_FALSE(readDensityText(bad).has_value()) << bad;
}

}  // namespace
}  // namespace zephos
