// The data.blk that ships: its layout, every record read back through the program's own
// scans and inside the editing dialog's ranges, and the atomic numbers and weights formed
// as its heading says, from the weights of aw_data.
#include "input/element_data.h"
#include "input/specimen_file.h"

#include "engine/text_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace zephos {
namespace {

// The real data file is read from the data folder and examined in three ways. One test finds its
// delimiters by plain searching and compares the append point with the program's; the next takes
// the names that readSpecimenNames lists and looks each up again; the last recomputes the mean
// atomic number and weight from a table of formulas. The element weights for that come from
// aw_data in the same folder, so the two files are held consistent with each other.
const std::string shippedPath = std::string(ZEPHOS_DATA_DIR) + "/data.blk";

std::string shipped() {
    std::string bytes;
    EXPECT_TRUE(readSpecimenFile(shippedPath.c_str(), bytes));
    return bytes;
}

TEST(ShippedSpecimens, KeepTheLayout) {
    const std::string bytes = shipped();
    const std::size_t firstRecord = bytes.find('[');
    ASSERT_NE(firstRecord, std::string::npos);
    const std::size_t headingEnd = bytes.find('*');
    ASSERT_LT(headingEnd, firstRecord);
    // Counts the bytes between the asterisk and the first bracket. The search back from a record
    // for its separator has a limited reach; too wide a gap would leave the record's extent
    // unknown and the record impossible to replace.
    EXPECT_LE(firstRecord - headingEnd - 1, 6u);
    EXPECT_EQ(bytes.substr(0, headingEnd).find(';'), std::string::npos);
    const std::size_t last = bytes.rfind(';');
    const std::string trailer = bytes.substr(last + 1);
    // The window below counts places from the end with the semicolon included, one more than the
    // trailer's length. Trailers of 9 to 27 characters therefore put the semicolon 10 to 28 places
    // back.
    EXPECT_GE(trailer.size(), 9u);
    EXPECT_LE(trailer.size(), 27u);
    EXPECT_EQ(trailer.find('['), std::string::npos);
    // The append point as the layout finds it: the first ";" 10 to 28 places before the end.
    std::size_t window = 0;
    // The hit nearest the end wins, because the loop stops once window is set. If there is none,
    // window stays 0, which an absent append point does not equal, so the test still fails.
    for (std::size_t back = 10; back <= 28 && window == 0; ++back) {
        if (bytes[bytes.size() - back] == ';') window = bytes.size() - back + 1;
    }
    EXPECT_EQ(findAppendPoint(bytes), window);
}

TEST(ShippedSpecimens, EveryRecordReadsBackWholeAndInRange) {
    const std::string bytes = shipped();
    const std::vector<std::string> names = readSpecimenNames(bytes);
    // These names are a minimum; the file may hold more, and those go through the checks below as
    // well.
    const char* wanted[] = {"Silicon", "SiO2", "Si3N4", "GaAs", "InP", "Germanium",
                            "Aluminium", "Al2O3 (sapphire)", "Copper", "Gold", "Silver",
                            "Tungsten", "Titanium", "TiN", "Carbon (graphite)",
                            "Carbon (diamond)", "PMMA resist", "Water (ice)", "Chromium",
                            "Nickel", "Platinum", "Tantalum", "Molybdenum"};
    for (const char* name : wanted) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    EXPECT_EQ(names.front(), "Silicon");   // preselected, like the built-in specimen
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The lookup takes the first record whose name contains the text. A record "Gold" placed
        // after one called "Gold leaf" could never be reached, and the name comparison below would
        // show it.
        const SpecimenRecord r = findSpecimenRecord(bytes, name.c_str());
        EXPECT_TRUE(r.matched);
        EXPECT_EQ(std::string(r.name), name) << "a name before it contains this one";
        EXPECT_EQ(r.shape, RecordShape::complete);
        EXPECT_TRUE(r.extentKnown);
        const double z = readNumber(r.tzText);
        const double w = readNumber(r.twText);
        const double rho = readNumber(r.rhoText);
        EXPECT_TRUE(z >= 1 && z <= 92) << r.tzText;
        EXPECT_TRUE(w >= 1 && w <= 260) << r.twText;
        // Both ends are excluded here, unlike the two ranges above: a density of 0 or of 23 fails.
        EXPECT_TRUE(rho > 0 && rho < 23) << r.rhoText;
    }
}

// Reads aw_data anew for each call. EXPECT is used because the function returns a value.
double elementWeight(int z) {
    char value[32];
    const std::string path = std::string(ZEPHOS_DATA_DIR) + "/aw_data";
    EXPECT_EQ(readElementRecord(path.c_str(), z, numberScanWidth, value, sizeof value),
              RecordLookup::Found);
    return readNumber(value);
}

TEST(ShippedSpecimens, NumbersFollowTheRuleOfTheHeading) {
    struct Atoms {
        int z;
        int count;
    };
    struct Specimen {
        const char* name;
        std::vector<Atoms> formula;
    } specimens[] = {
        {"Silicon", {{14, 1}}},          {"SiO2", {{14, 1}, {8, 2}}},
        {"Si3N4", {{14, 3}, {7, 4}}},    {"GaAs", {{31, 1}, {33, 1}}},
        {"InP", {{49, 1}, {15, 1}}},     {"Germanium", {{32, 1}}},
        {"Aluminium", {{13, 1}}},        {"Al2O3 (sapphire)", {{13, 2}, {8, 3}}},
        {"Copper", {{29, 1}}},           {"Gold", {{79, 1}}},
        {"Silver", {{47, 1}}},           {"Tungsten", {{74, 1}}},
        {"Titanium", {{22, 1}}},         {"TiN", {{22, 1}, {7, 1}}},
        {"Carbon (graphite)", {{6, 1}}}, {"Carbon (diamond)", {{6, 1}}},
        {"PMMA resist", {{6, 5}, {1, 8}, {8, 2}}},   // C5H8O2
        {"Water (ice)", {{1, 2}, {8, 1}}},
        {"Chromium", {{24, 1}}},         {"Nickel", {{28, 1}}},
        {"Platinum", {{78, 1}}},         {"Tantalum", {{73, 1}}},
        {"Molybdenum", {{42, 1}}},
    };
    const std::string bytes = shipped();
    for (const Specimen& s : specimens) {
        SCOPED_TRACE(s.name);
        double atoms = 0, zSum = 0, wSum = 0;
        // Means are taken per atom, weighted by count. SiO2 has 3 atoms and a sum of 14 + 2 * 8 =
        // 30, so its mean atomic number is 10; the PMMA formula gives 54 / 15 = 3.6.
        for (const Atoms& a : s.formula) {
            atoms += a.count;
            zSum += a.z * a.count;
            wSum += elementWeight(a.z) * a.count;
        }
        const SpecimenRecord r = findSpecimenRecord(bytes, s.name);
        // Without a match the lookup still fills in the last record, so going on would compare
        // another specimen's numbers.
        ASSERT_TRUE(r.matched);
        // Written to the 4 or 5 digits a 9-character text holds comfortably.
        EXPECT_NEAR(readNumber(r.tzText), zSum / atoms, 5e-5);
        EXPECT_NEAR(readNumber(r.twText), wSum / atoms, 5e-5);
    }
}

}  // namespace
}  // namespace zephos
