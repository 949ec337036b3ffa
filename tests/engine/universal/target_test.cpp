// The universal model's target of compounds and layers: the text of a layer read or refused
// with its reason, the collision partner drawn by atom fraction, one element written as a
// layer running the very ions of the single element, and an interface inside one material
// changing nothing but where the ions are counted.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/random_stream.h"
#include "engine/universal/target_material.h"
#include "engine/universal/universal_transport.h"

namespace zephos::universal {
namespace {

// Standard atomic weights of the elements the tests write (IUPAC 2021, abridged).
std::optional<double> massOf(int z) {
    switch (z) {
        case 1: return 1.008;
        case 6: return 12.011;
        case 7: return 14.007;
        case 8: return 15.999;
        case 13: return 26.9815;
        case 14: return 28.0855;
        case 31: return 69.723;
        case 33: return 74.9216;
        default: return z <= 92 ? std::optional<double>(2.0 * z) : std::nullopt;
    }
}

TEST(TargetLayerText, ReadsFormulasPairsDensitiesAndThickness) {
    struct Good {
        const char* text;
        std::vector<std::pair<int, double>> atoms;  // z, atom fraction
        double density, atomsPerNm3, thickness;
    };
    const Good good[] = {
        {"SiO2", {{14, 1.0 / 3}, {8, 2.0 / 3}}, 2.20, 0, 0},  // density from data.blk's table
        {"SiO2:2.3:20", {{14, 1.0 / 3}, {8, 2.0 / 3}}, 2.3, 0, 20},
        {"GaAs", {{31, 0.5}, {33, 0.5}}, 5.32, 0, 0},
        {"Al2O3:3.95", {{13, 0.4}, {8, 0.6}}, 3.95, 0, 0},
        {"C5H8O2", {{6, 5.0 / 15}, {1, 8.0 / 15}, {8, 2.0 / 15}}, 1.19, 0, 0},
        {"CH3COOH:1.05", {{6, 0.25}, {1, 0.5}, {8, 0.25}}, 1.05, 0, 0},  // a symbol twice
        {"Ga0.5As0.5:5.3", {{31, 0.5}, {33, 0.5}}, 5.3, 0, 0},
        {"Si=0.25,O=0.75:2.2:5.5", {{14, 0.25}, {8, 0.75}}, 2.2, 0, 5.5},
        {"Si=0.3333,O=0.6667:66.1/nm3", {{14, 0.3333}, {8, 0.6667}}, -1, 66.1, 0},
    };
    for (const Good& g : good) {
        SCOPED_TRACE(g.text);
        const LayerTextReading r = readLayerText(g.text, massOf);
        ASSERT_TRUE(r.layer) << r.error;
        ASSERT_EQ(r.layer->elements.size(), g.atoms.size());
        for (std::size_t i = 0; i < g.atoms.size(); ++i) {
            EXPECT_EQ(r.layer->elements[i].z, g.atoms[i].first);
            EXPECT_NEAR(r.layer->elements[i].atomFraction, g.atoms[i].second, 1e-12);
            EXPECT_EQ(r.layer->elements[i].mass, *massOf(g.atoms[i].first));
        }
        if (g.density > 0) {
            EXPECT_EQ(r.layer->densityGPerCc, g.density);
        }
        EXPECT_EQ(r.layer->atomsPerNm3, g.atomsPerNm3);
        EXPECT_EQ(r.layer->thicknessNm, g.thickness);
    }
    // SiO2 at 2.2 g/cc: 2.2 N_A / (60.0835 / 3) = 66.15 atoms per nm^3, both ways round.
    const auto byMass = readLayerText("SiO2:2.2", massOf).layer;
    const auto byAtoms = readLayerText("SiO2:66.15/nm3", massOf).layer;
    EXPECT_NEAR(layerAtomsPerAngstrom3(*byMass), 0.06615, 1e-5);
    EXPECT_NEAR(byAtoms->densityGPerCc, 2.2, 1e-3);
    // An element without a density of its own takes densityOf's.
    const auto silicon = readLayerText("Si", massOf, [](const TargetLayer&) { return 2.33; }).layer;
    ASSERT_TRUE(silicon);
    EXPECT_EQ(silicon->densityGPerCc, 2.33);
}

TEST(TargetLayerText, RefusesWhatIsNotALayerWithItsReason) {
    const std::pair<const char*, const char*> bad[] = {
        {"Si=0.3,O=0.6:2.2", "the atom fractions of 'Si=0.3,O=0.6' add up to 0.9, not 1"},
        {"Si=0.5,O=0.7:2.2", "the atom fractions of 'Si=0.5,O=0.7' add up to 1.2, not 1"},
        {"SiXx2:2", "no element 'Xx' in the formula 'SiXx2' (symbols H to U)"},
        {"Qz=1:2", "no element 'Qz' (a symbol H to U, as Si or O)"},
        {"sio2:2.2", "the formula 'sio2' has 's' where an element symbol should begin (an upper-case letter, as Si or O)"},
        {"SiO0:2.2", "the count '0' of O in the formula 'SiO0' is not a number above 0"},
        {"SiO2:0", "the density '0' of 'SiO2' is not a number above 0 (g/cc, or atoms per nm^3 as 66.2/nm3)"},
        {"SiO2:-2.2", "the density '-2.2' of 'SiO2' is not a number above 0 (g/cc, or atoms per nm^3 as 66.2/nm3)"},
        {"SiO2:nan", "the density 'nan' of 'SiO2' is not a number above 0 (g/cc, or atoms per nm^3 as 66.2/nm3)"},
        {"SiO2:2.2:0", "the thickness '0' of the layer 'SiO2:2.2:0' is not a number of nm above 0"},
        {"SiO2:2.2:-5", "the thickness '-5' of the layer 'SiO2:2.2:-5' is not a number of nm above 0"},
        {"SiO2:2.2:5:1", "the layer 'SiO2:2.2:5:1' has more than COMPOSITION:DENSITY:THICKNESS"},
        {"GaN", "no density for 'GaN': write it after a colon (GaN:2.2 in g/cc, or :66.2/nm3)"},
        {"U2Np:1", "no element 'Np' in the formula 'U2Np' (symbols H to U)"},
        {"HHeLiBeBCNOFNeNaMgAlSiPSCl:1", "the layer 'HHeLiBeBCNOFNeNaMgAlSiPSCl' has 17 elements; at most 16 are taken"},
        {"", "no composition: write a formula (SiO2) or SYMBOL=FRACTION pairs (Si=0.25,O=0.75)"},
    };
    for (const auto& [text, reason] : bad) {
        const LayerTextReading r = readLayerText(text, massOf);
        EXPECT_FALSE(r.layer) << text;
        EXPECT_EQ(r.error, reason);
    }
    EXPECT_TRUE(readLayerText("HHeLiBeBCNOFNeNaMgAlSiPS:1", massOf).layer);  // 16 are taken
    const auto noMass = readLayerText("SiO2:2.2", [](int z) { return z == 8 ? massOf(z) : std::nullopt; });
    EXPECT_EQ(noMass.error, "no atomic mass for Si in aw_data");
}

UniversalSetup stacked(std::vector<const char*> texts) {
    UniversalSetup setup;
    for (const char* text : texts) setup.layers.push_back(*readLayerText(text, massOf).layer);
    return setup;
}

TEST(TargetTransport, RefusesStacksOutsideTheModel) {
    std::vector<const char*> seventeen(16, "Si:2.33:1");
    seventeen.push_back("Si:2.33");
    const std::pair<UniversalSetup, const char*> bad[] = {
        {stacked(seventeen), "the target has more than 16 layers"},
        {stacked({"Si:2.33:10", "Si:2.33:10"}), "every layer but the last has a thickness above 0 nm; the last is semi-infinite"},
        {stacked({"SiO2:2.2", "Si:2.33"}), "every layer but the last has a thickness above 0 nm; the last is semi-infinite"},
    };
    for (const auto& [setup, reason] : bad) {
        std::string why;
        EXPECT_FALSE(UniversalTransport::prepare(setup, &why));
        EXPECT_EQ(why, reason);
    }
    seventeen.erase(seventeen.begin());
    EXPECT_TRUE(UniversalTransport::prepare(stacked(seventeen)));
}

TEST(TargetTransport, DrawsThePartnerByAtomFraction) {
    const auto transport = UniversalTransport::prepare(stacked({"C5H8O2"}));
    ASSERT_TRUE(transport);
    const double fractions[3] = {5.0 / 15, 8.0 / 15, 2.0 / 15};
    constexpr int draws = 1'000'000;
    long counts[3] = {};
    UniformStream53 stream;
    stream.startChunk(chunkSeedKey(11), 0);
    for (int i = 0; i < draws; ++i) ++counts[transport->partnerFor(0, stream.next())];
    for (int k = 0; k < 3; ++k) {
        const double sigma = std::sqrt(draws * fractions[k] * (1 - fractions[k]));
        EXPECT_NEAR(counts[k], draws * fractions[k], 4 * sigma) << k;
    }
    // The edges: below the first cumulative fraction and just under 1.
    EXPECT_EQ(transport->partnerFor(0, 0x1p-53), 0);
    EXPECT_EQ(transport->partnerFor(0, 1 - 0x1p-53), 2);
}

bool sameEnd(const IonEnd& a, const IonEnd& b) {
    return a.kind == b.kind && a.collisions == b.collisions && a.xNm == b.xNm && a.yNm == b.yNm &&
           a.zNm == b.zNm && a.energyEV == b.energyEV;
}

TEST(TargetTransport, OneElementWrittenAsALayerRunsTheSingleElementsIons) {
    UniversalSetup single;  // Ga into Si, 2.34 g/cc
    UniversalSetup layer = stacked({"Si:2.34"});
    for (StoppingChoice stopping : {StoppingChoice::lindhardScharff, StoppingChoice::interpolated}) {
        single.stopping = layer.stopping = stopping;
        const auto a = UniversalTransport::prepare(single);
        const auto b = UniversalTransport::prepare(layer);
        for (std::uint64_t ion = 0; ion < 200; ++ion) {
            UniformStream53 sa, sb;
            sa.startChunk(chunkSeedKey(3), ion);
            sb.startChunk(chunkSeedKey(3), ion);
            ASSERT_TRUE(sameEnd(a->follow(sa), b->follow(sb))) << ion;
        }
    }
}

struct DepthSums {
    double n = 0, sum = 0, sumSq = 0;
    int perLayer[2] = {};
    double mean() const { return sum / n; }
    double error() const { return std::sqrt((sumSq / n - mean() * mean()) / n); }
};

DepthSums depths(const UniversalTransport& t, std::uint64_t seed, int ions) {
    DepthSums d;
    for (int ion = 0; ion < ions; ++ion) {
        UniformStream53 s;
        s.startChunk(chunkSeedKey(seed), ion);
        const IonEnd end = t.follow(s);
        if (!end.atRest()) continue;
        d.n += 1;
        d.sum += end.zNm;
        d.sumSq += end.zNm * end.zNm;
        ++d.perLayer[t.layerAtDepth(end.zNm)];
    }
    return d;
}

TEST(TargetTransport, AnInterfaceInsideOneMaterialChangesOnlyWhereIonsAreCounted) {
    // Ga at 30 keV, range about 27 nm: the interface at 20 nm lies among the ions' ends.
    const auto whole = UniversalTransport::prepare(stacked({"Si:2.33"}));
    const auto split = UniversalTransport::prepare(stacked({"Si:2.33:20", "Si:2.33"}));
    ASSERT_TRUE(whole && split);
    EXPECT_EQ(split->interfacesNm(), std::vector<double>{20.0});
    constexpr int ions = 4000;
    const DepthSums a = depths(*whole, 5, ions), b = depths(*split, 6, ions);
    const double joint = std::hypot(a.error(), b.error());
    EXPECT_NEAR(a.mean(), b.mean(), 4 * joint);
    EXPECT_GT(b.perLayer[0], ions / 10);
    EXPECT_GT(b.perLayer[1], ions / 10);
    EXPECT_EQ(b.perLayer[0] + b.perLayer[1], b.n);
    // The layer counts of the split stack are the whole target's ends above and below 20 nm.
    const double above = double(b.perLayer[0]) / b.n, wholeAbove = [&] {
        int n = 0;
        for (int ion = 0; ion < ions; ++ion) {
            UniformStream53 s;
            s.startChunk(chunkSeedKey(5), ion);
            const IonEnd end = whole->follow(s);
            n += end.atRest() && end.zNm < 20.0;
        }
        return double(n) / a.n;
    }();
    EXPECT_NEAR(above, wholeAbove, 4 * std::sqrt(2 * wholeAbove * (1 - wholeAbove) / ions));
}

TEST(TargetTransport, PathsCrossingInterfacesStopAtThemAndCarryOn) {
    // A thin heavy layer between light ones: flights end on each plane they meet.
    const auto t = UniversalTransport::prepare(stacked({"SiO2:2.2:3", "Al2O3:3.98:0.15", "Si:2.33"}));
    ASSERT_TRUE(t);
    struct Planes : FlightObserver {
        std::vector<double> at;
        int crossings = 0, onPlane = 0;
        void flight(const double from[3], const double to[3], double) override {
            for (double plane : at) {
                if ((from[2] - plane) * (to[2] - plane) < -1e-18) ++crossings;
                if (std::fabs(to[2] - plane) < 1e-12) ++onPlane;
            }
        }
    } planes;
    planes.at = t->interfacesNm();
    ASSERT_EQ(planes.at.size(), 2u);
    EXPECT_NEAR(planes.at[1], 3.15, 1e-12);
    for (std::uint64_t ion = 0; ion < 200; ++ion) {
        UniformStream53 s;
        s.startChunk(chunkSeedKey(9), ion);
        const IonEnd end = t->follow(s, &planes);
        EXPECT_NE(end.kind, IonEndKind::abandoned);
    }
    EXPECT_EQ(planes.crossings, 0);  // no flight passes through a plane
    EXPECT_GE(planes.onPlane, 400);  // every ion goes down through both planes
}

}  // namespace
}  // namespace zephos::universal
