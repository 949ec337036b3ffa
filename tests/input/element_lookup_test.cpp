// The weight, density and ion-name lookups: the file in the working directory read by
// atomic number, the not-found outcome and its warning, and the warning and fall-back of a missing file.
#include "input/element_data.h"
#include "tests/input/fresh_working_directory.h"

#include "platform/test_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace zephos {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh working directory, where the lookups find their files.
class ElementLookupTest : public test::FreshWorkingDirectory {
protected:
    static void write(const char* name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
};

TEST_F(ElementLookupTest, NumbersAreReadByTruncatedAtomicNumber) {
    write("aw_data", "weights;\r\n1 H=1.008;\r\n2 He=  4.0026;\r\n3 Li=6.94e0x;\r\n");
    write("aro_data", "densities;\n1 H=0.0708;\n2 He=2.33 g;\n3 Li=+.534;\n");
    SimulationParameters params;
    const struct {
        double atomicNumber;
        double weight;
        double density;
    } cases[] = {{1.0, 1.008, 0.0708}, {2.0, 4.0026, 2.33}, {2.99, 4.0026, 2.33},
                 {3.0, 6.94, 0.534}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(lookupAtomicWeight(nullptr, c.atomicNumber, params), c.weight)
            << c.atomicNumber;
        EXPECT_DOUBLE_EQ(lookupDensity(nullptr, c.atomicNumber, params), c.density)
            << c.atomicNumber;
    }
}

TEST_F(ElementLookupTest, RecordNotFoundWarnsAndKeepsTheTypedNumbers) {
    // Three records only, and record 2 of aro_data holds an over-long label.
    write("aw_data", "weights;\n1 H=1.008;\n2 He=4.0026;\n3 Li=6.94;\n");
    write("aro_data", "densities;\n1 H=0.0708;\nlabel far too long for the scan=0.125;\n");
    platform::testing::TestDriver driver;
    SimulationParameters params;
    std::strcpy(params.twText, "55.5");
    std::strcpy(params.rhoText, "7.5 x");
    for (double z : {4.0, 92.0, 0.5, -3.0, 1e300}) {
        EXPECT_DOUBLE_EQ(lookupAtomicWeight(nullptr, z, params), 55.5) << z;
        EXPECT_DOUBLE_EQ(lookupDensity(nullptr, z, params), 7.5) << z;
    }
    EXPECT_DOUBLE_EQ(lookupDensity(nullptr, 2, params), 7.5);
    EXPECT_DOUBLE_EQ(lookupDensity(nullptr, 1, params), 0.0708);
    // Records 4 and 92 of both files, and record 2 of aro_data; numbers below 1 and beyond
    // int name no record and are not the file's fault.
    EXPECT_EQ(driver.messageBoxes().size(), 5u);
}

TEST_F(ElementLookupTest, IonNameIsReplacedWholeOrKept) {
    write("an_data", "names;\n1 H= H (Hydrogen);\n2 He=He;\n3 Li=Lithium, a name too long;\n");
    platform::testing::TestDriver driver;
    SimulationParameters params;
    std::memset(params.ionName, 'x', sizeof params.ionName - 1);

    lookupIonName(nullptr, 2.7, params);
    EXPECT_STREQ(params.ionName, "He");
    // Every byte after the name is zero, not left over from the longer name before.
    for (std::size_t i = 2; i < sizeof params.ionName; ++i) ASSERT_EQ(params.ionName[i], 0) << i;

    lookupIonName(nullptr, 1, params);
    EXPECT_STREQ(params.ionName, " H (Hydrogen)");

    lookupIonName(nullptr, 3, params);
    EXPECT_STREQ(params.ionName, "Lithium, a name too");

    RecordLookup outcome = RecordLookup::Found;
    lookupIonName(nullptr, 4, params, &outcome);
    EXPECT_STREQ(params.ionName, "Lithium, a name too");
    EXPECT_EQ(outcome, RecordLookup::NotFound);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text,
              "The record of element 4\n in the file, AN_DATA,\n cannot be read.");
}

TEST_F(ElementLookupTest, ShippedFilesFromTheWorkingDirectory) {
    for (const char* name : {"aw_data", "aro_data", "an_data"})
        fs::copy_file(fs::path(ZEPHOS_DATA_DIR) / name, name);
    SimulationParameters params;
    EXPECT_DOUBLE_EQ(lookupAtomicWeight(nullptr, 79, params), 196.97);
    EXPECT_DOUBLE_EQ(lookupDensity(nullptr, 79, params), 19.3);
    EXPECT_DOUBLE_EQ(lookupDensity(nullptr, 31, params), 5.91);
    lookupIonName(nullptr, 59, params);
    EXPECT_STREQ(params.ionName, "Pr (Praseodymium)");
}

}  // namespace
}  // namespace zephos
