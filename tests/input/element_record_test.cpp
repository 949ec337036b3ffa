// The record scan of the element data files: the shipped aw_data, aro_data and an_data
// read back whole, and the layout's edge cases on small fixture files.
#include "input/element_data.h"

#include "engine/text_reading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace zephos {
namespace {

namespace fs = std::filesystem;

const std::string dataDir = ZEPHOS_DATA_DIR;

std::string readValue(const std::string& path, int record, int width, int size,
                      RecordLookup& result) {
    char value[64];
    result = readElementRecord(path.c_str(), record, width, value, size);
    return std::string(value);
}

// ---------------------------------------------------------------------------------------
// The shipped files, read into a buffer wider than the program's so that a value too long
// for the program shows here instead of being cut.

// Digits with at most one decimal point, and no more than the program's 9 characters.
bool isPlainNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    int points = 0;
    for (char c : text) {
        if (c == '.') ++points;
        else if (c < '0' || c > '9') return false;
    }
    return points <= 1;
}

TEST(ShippedElementData, EveryWeightIsReadAndOrderedByAtomicNumber) {
    double previous = 0;
    for (int z = 1; z <= 92; ++z) {
        RecordLookup result;
        std::string text = readValue(dataDir + "/aw_data", z, numberScanWidth, 64, result);
        ASSERT_EQ(result, RecordLookup::Found) << "Z=" << z;
        EXPECT_TRUE(isPlainNumber(text)) << "Z=" << z << " text '" << text << "'";
        double weight = readNumber(text.c_str());
        EXPECT_GE(weight, 1.0) << "Z=" << z;
        EXPECT_LE(weight, 260.0) << "Z=" << z;
        // Atomic weights rise with Z except at the four known inversions, so a record
        // that slipped by one position shows here.
        bool inversion = z == 19 || z == 28 || z == 53 || z == 91;
        if (!inversion) {
            EXPECT_GT(weight, previous) << "Z=" << z << " text " << text;
        }
        previous = weight;
    }
}

TEST(ShippedElementData, EveryDensityIsReadAndInTheDialogRange) {
    for (int z = 1; z <= 92; ++z) {
        RecordLookup result;
        std::string text = readValue(dataDir + "/aro_data", z, numberScanWidth, 64, result);
        ASSERT_EQ(result, RecordLookup::Found) << "Z=" << z;
        EXPECT_TRUE(isPlainNumber(text)) << "Z=" << z << " text '" << text << "'";
        double density = readNumber(text.c_str());
        EXPECT_GT(density, 0.0) << "Z=" << z;
        EXPECT_LT(density, 23.0) << "Z=" << z;
    }
}

TEST(ShippedElementData, EveryNameHasTheSymbolAndNameForm) {
    for (int z = 1; z <= 92; ++z) {
        RecordLookup result;
        std::string name = readValue(dataDir + "/an_data", z, nameScanWidth, 64, result);
        ASSERT_EQ(result, RecordLookup::Found) << "Z=" << z;
        ASSERT_LE(name.size(), 19u) << name;
        std::size_t open = name.find(" (");
        ASSERT_NE(open, std::string::npos) << name;
        EXPECT_TRUE(open == 1 || open == 2) << name;
        EXPECT_EQ(name.back(), ')') << name;
    }
}

TEST(ShippedElementData, AgreesWithTheBuiltInDefaults) {
    RecordLookup result;
    EXPECT_DOUBLE_EQ(readNumber(readValue(dataDir + "/aw_data", 31, 20, 10, result).c_str()),
                     69.723);
    EXPECT_DOUBLE_EQ(readNumber(readValue(dataDir + "/aw_data", 14, 20, 10, result).c_str()),
                     28.0855);
    EXPECT_DOUBLE_EQ(readNumber(readValue(dataDir + "/aro_data", 14, 20, 10, result).c_str()),
                     2.34);
    EXPECT_EQ(readValue(dataDir + "/an_data", 31, 60, 20, result), "Ga (Gallium)");
    EXPECT_EQ(readValue(dataDir + "/an_data", 92, 60, 20, result), "U (Uranium)");
    EXPECT_EQ(readValue(dataDir + "/an_data", 1, 60, 20, result), "H (Hydrogen)");
}

// ---------------------------------------------------------------------------------------
// Fixture files.

class ElementRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zephos_records_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& bytes) {
        std::string path = (dir_ / "records").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path dir_;
};

struct RecordCase {
    const char* what;
    std::string file;
    int record;
    int width;
    RecordLookup result;
    std::string value;
};

TEST_F(ElementRecordTest, LayoutCases) {
    const std::string two = "heading;\n1 H=1.008;\n2 He=4.0026;\n";
    const RecordCase cases[] = {
        {"first record", two, 1, 20, RecordLookup::Found, "1.008"},
        {"last record", two, 2, 20, RecordLookup::Found, "4.0026"},
        {"beyond the last record", two, 3, 20, RecordLookup::NotFound, ""},
        {"record 0 is the heading, no record", two, 0, 20, RecordLookup::NotFound, ""},
        {"negative record", two, -4, 20, RecordLookup::NotFound, ""},
        {"CR/LF reads as LF", "heading;\r\n1 H=1.008;\r\n2 He=4.0026;\r\n", 2, 20,
         RecordLookup::Found, "4.0026"},
        {"CR inside a value is dropped", "h;\n1 H=1.0\r08;", 1, 20, RecordLookup::Found,
         "1.008"},
        {"byte 26 ends the file", "heading;\n1 H=1.008;\x1a\n2 He=4.0026;\n", 2, 20,
         RecordLookup::NotFound, ""},
        {"byte 26 before the closing semicolon", "h;\n1 H=1.0\x1a" "08;", 1, 20,
         RecordLookup::NotFound, ""},
        {"blanks and unit kept in the text", "h;\n1 H=  2.33 g;", 1, 20, RecordLookup::Found,
         "  2.33 g"},
        {"leading blank of a name kept", "h;\n31 Ga= Ga (Gallium);", 1, 60,
         RecordLookup::Found, " Ga (Gallium)"},
        {"label of 19 (line break included)", "h;\n" + std::string(18, 'x') + "=7;", 1, 20,
         RecordLookup::Found, "7"},
        {"label of 20", "h;\n" + std::string(19, 'x') + "=7;", 1, 20, RecordLookup::NotFound,
         ""},
        {"label of 59 in an_data", "h;\n" + std::string(58, 'x') + "=Fe;", 1, 60,
         RecordLookup::Found, "Fe"},
        {"label of 60 in an_data", "h;\n" + std::string(59, 'x') + "=Fe;", 1, 60,
         RecordLookup::NotFound, ""},
        {"value of 19 within the width", "h;\n1=" + std::string(19, '5') + ";", 1, 20,
         RecordLookup::Found, std::string(19, '5')},
        {"value of 20 beyond the width", "h;\n1=" + std::string(20, '5') + ";", 1, 20,
         RecordLookup::NotFound, ""},
        {"no closing semicolon", "h;\n1 H=1.008", 1, 20, RecordLookup::NotFound, ""},
        {"empty value", "h;\n1 H=;", 1, 20, RecordLookup::Found, ""},
        // A record that lost its "=": its label runs into the next record's, which must not
        // lend it its value; the next record reads as before.
        {"a record without its =", "h;\n1 H=1.008;\n2 He4.0026;\n3 Li=6.94;", 2, 20,
         RecordLookup::NotFound, ""},
        {"the record after one without its =", "h;\n1 H=1.008;\n2 He4.0026;\n3 Li=6.94;", 3, 20,
         RecordLookup::Found, "6.94"},
        {"semicolon 3000 opens a record", std::string(2999, 'h') + ";\n1=3;", 1, 20,
         RecordLookup::Found, "3"},
        {"semicolon 3001 is beyond the search", std::string(3000, 'h') + ";\n1=3;", 1, 20,
         RecordLookup::NotFound, ""},
        {"carriage returns do not count toward 3000",
         std::string(1500, '\r') + std::string(2999, 'h') + ";\n1=3;", 1, 20,
         RecordLookup::Found, "3"},
        {"3000 counts from the file's start, not from the previous record",
         "h;" + std::string(2998, 'x') + ";\n2=4;", 2, 20, RecordLookup::NotFound, ""},
    };
    for (const RecordCase& c : cases) {
        std::string path = write(c.file);
        RecordLookup result;
        std::string value = readValue(path, c.record, c.width, 64, result);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
    }
}

TEST_F(ElementRecordTest, LongValueIsCutToTheBufferAndNeverWrittenBeyond) {
    std::string path = write("h;\n1 H=123456789012345;\n31 Ga=Gallium with a long tail;");
    for (int size : {1, 2, 10, 20}) {
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        RecordLookup result = readElementRecord(path.c_str(), 1, 20, buffer, size);
        EXPECT_EQ(result, RecordLookup::Found) << size;
        EXPECT_EQ(std::string(buffer), std::string("123456789012345").substr(0, size - 1));
        for (int i = size; i < static_cast<int>(sizeof buffer); ++i)
            ASSERT_EQ(buffer[i], '#') << "size " << size << " byte " << i;
    }
    char name[20];
    EXPECT_EQ(readElementRecord(path.c_str(), 2, 60, name, sizeof name), RecordLookup::Found);
    EXPECT_EQ(std::string(name), "Gallium with a long");
}

TEST_F(ElementRecordTest, MissingFileCannotBeOpened) {
    char value[10];
    std::memset(value, '#', sizeof value);
    EXPECT_EQ(readElementRecord((dir_ / "absent").string().c_str(), 1, 20, value, 10),
              RecordLookup::CannotOpen);
    EXPECT_EQ(std::string(value, 10), std::string(10, '\0'));
}

}  // namespace
}  // namespace zephos
