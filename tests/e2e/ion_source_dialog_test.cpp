// The ion source dialog as the user meets it: the periodic table read back from the built
// dialog, a choice and the run that follows (status line and plot scale), the close box,
// Escape, and element files missing or damaged for the chosen ion.
#include "program_fixture.h"

#include "engine/text_buffer.h"
#include "input/ion_source_dialog.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zephos::e2e {
namespace {

namespace fs = std::filesystem;

// Hydrogen to uranium in atomic-number order.
const char* const symbolsByNumber =
    "H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As "
    "Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm Eu "
    "Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U";

// The table as the user sees it, 18 columns a row: "." an empty cell, "*L" and "*A" the
// static markers of the lanthanides and actinides.
const char* const tableRows[] = {
    "H  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  He",
    "Li Be .  .  .  .  .  .  .  .  .  .  B  C  N  O  F  Ne",
    "Na Mg .  .  .  .  .  .  .  .  .  .  Al Si P  S  Cl Ar",
    "K  Ca Sc Ti V  Cr Mn Fe Co Ni Cu Zn Ga Ge As Se Br Kr",
    "Rb Sr Y  Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I  Xe",
    "Cs Ba *L Hf Ta W  Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn",
    "Fr Ra *A .  .  .  .  .  .  .  .  .  .  .  .  .  .  .",
    ".  .  *L La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb Lu",
    ".  .  *A Ac Th Pa U  .  .  .  .  .  .  .  .  .  .  .",
};

const char* const headings[18] = {"1A", "2A", "3A", "4A", "5A", "6A", "7A", "8",  "8",
                                  "8",  "1B", "2B", "3B", "4B", "5B", "6B", "7B", "0"};

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The pixel rectangle of a rectangle in dialog units, by the dialog's own conversion.
platform::Rect pixelsOf(const pt::DialogScript& d, int x, int y, int w, int h) {
    return {d.unitsToPixelsX(x), d.unitsToPixelsY(y), d.unitsToPixelsX(x) + d.unitsToPixelsX(w),
            d.unitsToPixelsY(y) + d.unitsToPixelsY(h)};
}

bool sameRect(const platform::Rect& a, const platform::Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string describe(const platform::Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

TEST_F(ProgramTest, IonSourceDialogShowsThePeriodicTableOfHydrogenToUranium) {
    std::map<std::string, int> numberOf;
    const std::vector<std::string> symbols = words(symbolsByNumber);
    ASSERT_EQ(symbols.size(), 92u);
    for (std::size_t i = 0; i < symbols.size(); ++i) numberOf[symbols[i]] = static_cast<int>(i) + 1;

    bool checked = false;
    driver.onDialog("IONSELECTION_DLG", [&](pt::DialogScript& d) {
        checked = true;
        EXPECT_EQ(d.caption(), "Ion Source Selection");
        platform::Rect client;
        platform::getClientRect(d.handle(), client);
        EXPECT_EQ(client.right, d.unitsToPixelsX(290));
        EXPECT_EQ(client.bottom, d.unitsToPixelsY(140));

        std::map<int, pt::ControlShown> buttons;
        std::vector<pt::ControlShown> statics;
        for (const pt::ControlShown& c : d.controls()) {
            if (c.kind == platform::ControlKind::Static) {
                statics.push_back(c);
            } else {
                EXPECT_TRUE(c.kind == platform::ControlKind::PushButton ||
                            c.kind == platform::ControlKind::DefPushButton)
                    << c.text;
                EXPECT_TRUE(buttons.emplace(c.id, c).second) << "id " << c.id << " twice";
            }
        }
        EXPECT_EQ(buttons.size(), 92u) << "one button per element and no OK or Cancel";
        EXPECT_FALSE(d.exists(platform::idOk));
        EXPECT_FALSE(d.exists(platform::idCancel));

        // Every element's button: its id 150 + Z, its symbol and its cell.
        int elements = 0;
        int markers = 0;
        for (int row = 1; row <= 9; ++row) {
            const std::vector<std::string> cells = words(tableRows[row - 1]);
            ASSERT_EQ(cells.size(), 18u) << row;
            for (int column = 1; column <= 18; ++column) {
                const std::string& cell = cells[column - 1];
                const platform::Rect expected =
                    pixelsOf(d, 10 + 15 * (column - 1), 22 + 12 * (row - 1), 15, 12);
                if (cell == ".") continue;
                if (cell[0] == '*') {
                    bool found = false;
                    for (const pt::ControlShown& s : statics) {
                        if (s.text == cell.substr(1) && sameRect(s.pixels, expected)) found = true;
                    }
                    EXPECT_TRUE(found) << cell << " at column " << column << ", row " << row;
                    ++markers;
                    continue;
                }
                ++elements;
                const int z = numberOf.at(cell);
                const auto it = buttons.find(150 + z);
                ASSERT_NE(it, buttons.end()) << cell;
                const pt::ControlShown& b = it->second;
                EXPECT_EQ(b.text, cell) << "button " << b.id;
                EXPECT_TRUE(sameRect(b.pixels, expected))
                    << cell << " at " << describe(b.pixels) << ", wanted " << describe(expected);
                EXPECT_TRUE(b.tabStop) << cell;
                EXPECT_EQ(b.defaultButton, z == 1) << cell;
            }
        }
        EXPECT_EQ(elements, 92);
        EXPECT_EQ(markers, 4);

        // The headings, centred above the columns; nothing else is static.
        for (int column = 1; column <= 18; ++column) {
            bool found = false;
            for (const pt::ControlShown& s : statics) {
                if (s.text == headings[column - 1] && s.centred &&
                    s.pixels.left == d.unitsToPixelsX(10 + 15 * (column - 1)) &&
                    s.pixels.top == d.unitsToPixelsY(10)) {
                    found = true;
                }
            }
            EXPECT_TRUE(found) << "heading of column " << column;
        }
        EXPECT_EQ(statics.size(), 18u + 4u);

        // The focus starts on H; Tab goes on in atomic-number order.
        EXPECT_EQ(d.focusedId(), 151);
        d.pressTab();
        EXPECT_EQ(d.focusedId(), 152);
        d.closeBox();
    });
    command(107);
    EXPECT_TRUE(checked);
}

// Part of the run's plot-scale estimate for the default beam and specimen (30 kV into silicon
// 14 / 28.0855 / 2.34, no zoom), written out from the formulas: the depth d rounded to one
// significant digit.
double expectedPlotScale(double z1, double m1) {
    const double pi = 3.1415927;
    const double z2 = 14, m2 = 28.0855, rho = 2.34, e0 = 30;
    const double a = m2 / m1;
    const double gamma = 4 * a / ((1 + a) * (1 + a));
    const double s = std::pow(z1, 0.23) + std::pow(z2, 0.23);
    const double screening = 0.4683237 / s;
    const double perKeV = screening / (z1 * z2) * 69.449 * m2 / (m1 + m2);
    const double rangeFactor = 6022.52 * rho * pi * screening * screening * gamma / m2;
    double kL = std::sqrt(z1 * z2 / m2 * std::pow((1 + a) / s, 3)) * 0.0793 * std::pow(z1, 1.0 / 6);
    const double x = perKeV * e0;
    double range = 0, f = 0;
    if (kL < 0.5) {
        range = x < 0.00026 ? 0.46 * std::pow(x, 0.4)
                : x < 0.0334 ? 1.05 * std::sqrt(x)
                : x < 0.405  ? 1.85 * std::pow(x, 2.0 / 3)
                             : 2.5 * x;
        f = 0.6;
    } else {
        range = std::sqrt(e0 * perKeV) * 2 / kL;
        f = 0.4;
    }
    const double depth = f * (range / rangeFactor * 1000);
    double l = std::log10(depth);
    if (l < 0) l -= 1;
    const double m = std::pow(10.0, std::trunc(l));
    return std::floor(depth / m + 0.5) * m;
}

struct IonCase {
    const char* symbol;
    int z;
    const char* name;
    double mass;
};

void PrintTo(const IonCase& c, std::ostream* os) { *os << c.symbol; }

class IonChoice : public ProgramTest, public ::testing::WithParamInterface<IonCase> {};

TEST_P(IonChoice, ChoosingAnIonSetsItAndTheNextRunShowsIt) {
    const IonCase& c = GetParam();
    driver.onDialog("IONSELECTION_DLG", [&](pt::DialogScript& d) {
        EXPECT_EQ(d.text(150 + c.z), c.symbol);
        d.click(150 + c.z);
        EXPECT_FALSE(d.isOpen());
    });
    const SpecimenMode mode = parameters().specimenMode;
    command(107);
    const SimulationParameters& p = parameters();
    EXPECT_EQ(p.ionZ, c.z);
    EXPECT_STREQ(p.ionName, c.name);
    EXPECT_DOUBLE_EQ(p.ionMass, c.mass);
    EXPECT_TRUE(driver.messageBoxes().empty());
    // The choice starts no run and leaves the specimen mode alone.
    EXPECT_FALSE(window().hasSimulationPicture);
    EXPECT_EQ(p.specimenMode, mode);
    EXPECT_FALSE(window().skipNextPaint);

    copyText(parameters().nText, "1");
    run().setFixedSeed(3);
    runWithOk();
    const double scale = expectedPlotScale(c.z, c.mass);
    EXPECT_NEAR(run().plotScaleNm(), scale, scale * 1e-12);
    const std::string status = std::string("  Eo(kV)=30;  Ion=") + c.name +
                               ";  Specimen=Silicon;  Tilt(deg)=0;  Traj.No.=1";
    EXPECT_TRUE(showsText(5, 30, status.c_str()));
    const int surfaceY = static_cast<int>(window().clientHeight * 0.15);
    const std::string label = std::to_string(static_cast<int>(scale)) + " nm";
    EXPECT_TRUE(showsText(80, surfaceY + 20, label.c_str()));
}

const IonCase ionCases[] = {
    {"H", 1, "H (Hydrogen)", 1.008},     {"Ga", 31, "Ga (Gallium)", 69.723},
    {"La", 57, "La (Lanthanum)", 138.91}, {"Lu", 71, "Lu (Lutetium)", 174.97},
    {"Hf", 72, "Hf (Hafnium)", 178.49},   {"U", 92, "U (Uranium)", 238.03},
};

INSTANTIATE_TEST_SUITE_P(Elements, IonChoice, ::testing::ValuesIn(ionCases),
                         [](const ::testing::TestParamInfo<IonCase>& info) {
                             return std::string(info.param.symbol);
                         });

TEST(IonPlotScale, TheEstimateWrittenOutGivesTheKnownScales) {
    // Hydrogen into silicon is 372.3 nm deep and is drawn at 400 nm; gallium at 20 nm.
    EXPECT_DOUBLE_EQ(expectedPlotScale(1, 1.008), 400);
    EXPECT_DOUBLE_EQ(expectedPlotScale(31, 69.723), 20);
}

TEST_F(ProgramTest, IonSourceEscapeDoesNothingEnterChoosesHydrogen) {
    driver.onDialog("IONSELECTION_DLG", [](pt::DialogScript& d) {
        d.pressEscape();
        EXPECT_TRUE(d.isOpen());
        d.pressEnter();   // the focus and the default are on hydrogen
        EXPECT_FALSE(d.isOpen());
    });
    command(107);
    EXPECT_EQ(parameters().ionZ, 1);
    EXPECT_STREQ(parameters().ionName, "H (Hydrogen)");
}

TEST_F(ProgramTest, IonSourceCloseBoxKeepsTheIonAndReadsItsNameAndWeightAgain) {
    SimulationParameters& p = parameters();
    p.ionZ = 1;
    window().skipNextPaint = true;
    driver.onDialog("IONSELECTION_DLG", [](pt::DialogScript& d) {
        d.pressEscape();
        EXPECT_TRUE(d.isOpen());
        d.closeBox();
    });
    copyText(p.ionName, "stale");
    p.ionMass = 1;
    command(107);
    EXPECT_EQ(p.ionZ, 1);
    EXPECT_STREQ(p.ionName, "H (Hydrogen)");
    EXPECT_DOUBLE_EQ(p.ionMass, 1.008);
    EXPECT_FALSE(window().skipNextPaint);
    EXPECT_TRUE(driver.messageBoxes().empty());
}

TEST_F(ProgramTest, IonSourceTableButtonOpensTheDialog) {
    driver.onDialog("IONSELECTION_DLG", [](pt::DialogScript& d) { d.click(150 + 72); });
    ASSERT_TRUE(platform::hooks::clickButton(platform::getDlgItem(programState().toolBar, 142)));
    dispatchPending();
    EXPECT_EQ(driver.dialogs().size(), 1u);
    EXPECT_EQ(parameters().ionZ, 72);
    EXPECT_STREQ(parameters().ionName, "Hf (Hafnium)");
}

// Element files for the chosen ion that the dialog cannot use: the warnings come in turn and
// the ion stays gallium, number, name and weight together, for the dialog and the next run.
struct DamageCase {
    const char* name;
    std::function<void()> damage;
    int z;                                 // the element chosen
    std::vector<std::string> warnings;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

void replaceRecord(const char* file, int z, const std::string& newLine) {
    std::ifstream in(file);
    std::stringstream out;
    const std::string prefix = std::to_string(z) + " ";
    for (std::string line; std::getline(in, line);) {
        out << (line.rfind(prefix, 0) == 0 ? newLine : line) << '\n';
    }
    in.close();
    std::ofstream(file, std::ios::trunc) << out.str();
}

void keepRecordsUpTo(const char* file, int last) {
    std::ifstream in(file);
    std::stringstream out;
    const std::string cut = std::to_string(last + 1) + " ";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(cut, 0) == 0) break;
        out << line << '\n';
    }
    in.close();
    std::ofstream(file, std::ios::trunc) << out.str();
}

class IonDamage : public ProgramTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(IonDamage, WarnsAndKeepsTheIonAsItWas) {
    const DamageCase& c = GetParam();
    c.damage();
    driver.onDialog("IONSELECTION_DLG", [&](pt::DialogScript& d) { d.click(150 + c.z); });
    command(107);
    std::vector<std::string> shown;
    for (const pt::MessageBoxRecord& box : driver.messageBoxes()) {
        shown.push_back(box.text);
        EXPECT_EQ(box.caption, "WARNING");
        EXPECT_EQ(box.icon, pt::MessageBoxIcon::Warning);
        EXPECT_EQ(box.owner, mainWindow);
    }
    EXPECT_EQ(shown, c.warnings);
    const SimulationParameters& p = parameters();
    EXPECT_EQ(p.ionZ, 31);
    EXPECT_STREQ(p.ionName, "Ga (Gallium)");
    EXPECT_DOUBLE_EQ(p.ionMass, 69.723);

    copyText(parameters().nText, "1");
    run().setFixedSeed(3);
    runWithOk();
    EXPECT_DOUBLE_EQ(run().plotScaleNm(), 20);
    EXPECT_TRUE(showsText(5, 30, "  Eo(kV)=30;  Ion=Ga (Gallium);  Specimen=Silicon;  "
                                 "Tilt(deg)=0;  Traj.No.=1"));
}

const char* const anDataMissing =
    "Put the file, AN_DATA,\n in the same directory\n in which ZEPHOS program is installed.";
const char* const awDataMissing =
    "Put the file, AW_DATA,\n in the same directory\n in which ZEPHOS program is installed.";

const DamageCase damageCases[] = {
    {"BothFilesMissing",
     [] {
         fs::remove("an_data");
         fs::remove("aw_data");
     },
     1, {anDataMissing, awDataMissing}},
    {"NamesMissing", [] { fs::remove("an_data"); }, 57, {anDataMissing}},
    // Without the weights the lookup would fall back to the specimen's weight.
    {"WeightsMissing", [] { fs::remove("aw_data"); }, 92, {awDataMissing}},
    {"WeightThatIsNoNumber", [] { replaceRecord("aw_data", 1, "1 H=abc;"); }, 1,
     {"The record of element 1\n in the file, AW_DATA,\n cannot be read."}},
    {"NamesEndBeforeUranium", [] { keepRecordsUpTo("an_data", 90); }, 92,
     {"The record of element 92\n in the file, AN_DATA,\n cannot be read."}},
};

INSTANTIATE_TEST_SUITE_P(Files, IonDamage, ::testing::ValuesIn(damageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ProgramTest, IonSourceDialogThatCannotBeShownKeepsTheIon) {
    driver.failDialog("IONSELECTION_DLG");
    command(107);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, "Unable to display dialog");
    EXPECT_EQ(driver.messageBoxes()[0].caption, "System Error");
    EXPECT_EQ(driver.messageBoxes()[0].owner, nullptr);
    EXPECT_EQ(parameters().ionZ, 31);
    EXPECT_STREQ(parameters().ionName, "Ga (Gallium)");
}

}  // namespace
}  // namespace zephos::e2e
