// zephos-batch --model universal: the universal transport on the runner's chunk streams,
// every ion as the transport follows it alone, the same whatever the threads and in a sweep,
// its options refused where they mean nothing, and the design model untouched by them.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <map>
#include <fstream>
#include <regex>
#include <sstream>

#include "batch/batch_report.h"
#include "batch/depth_plot.h"
#include "engine/random_stream.h"
#include "engine/universal/universal_transport.h"
#include "tests/batch/batch_process.h"

namespace zephos::batch {
namespace {

using namespace zephos::batch::test;

std::string jsonField(const std::string& json, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + key + "\": (\"[^\"]*\"|[^,}]+)"))) return "missing";
    return m[1];
}

TEST(BatchUniversal, EveryIonIsTheTransportsOwnOnItsChunkStreamWhateverTheThreads) {
    const std::string oneThread = scratch("u1.csv"), fourThreads = scratch("u4.csv");
    const std::vector<std::string> args = {"--model", "universal", "--ion-z", "2", "--z", "79", "--mass", "196.96657",
                                           "--density", "19.3", "--ions", "2300", "--seed", "9", "--json", "--quiet"};
    auto with = [&](const char* threads, const std::string& ions) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"--threads", threads, "--ions-out", ions});
        return a;
    };
    const Outcome one = runBatch(with("1", oneThread));
    const Outcome four = runBatch(with("4", fourThreads));
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(four.status, 0) << four.err;
    EXPECT_EQ(readWhole(oneThread), readWhole(fourThreads));
    for (const char* key : {"stopped", "backscattered", "rangeNm", "straggleNm", "lateralStraggleNm", "collisionsPerIon"})
        EXPECT_EQ(jsonField(one.out, key), jsonField(four.out, key)) << key;
    EXPECT_EQ(jsonField(one.out, "streams"), "\"chunks\"");
    EXPECT_EQ(jsonField(one.out, "model"), "\"universal\"");
    EXPECT_EQ(jsonField(one.out, "stopping"), "\"lindhard-scharff\"");
    EXPECT_EQ(jsonField(one.out, "flight"), "\"poisson\"");
    EXPECT_EQ(jsonField(one.out, "cutoffEv"), "1");

    // The same ions followed here, chunk by chunk, from the documented streams.
    universal::UniversalSetup setup;
    setup.ionZ = 2;
    setup.ionMass = 4.0026;  // aw_data's weight, as --ion-z alone takes it
    setup.targetZ = 79;
    setup.targetMass = 196.96657;
    setup.densityGPerCc = 19.3;
    const auto transport = universal::UniversalTransport::prepare(setup);
    ASSERT_TRUE(transport);
    std::string expected = ionsCsvHeader;
    std::uint64_t backscattered = 0;
    universal::UniformStream53 stream;
    for (std::uint64_t i = 0; i < 2300; ++i) {
        if (i % 1000 == 0) stream.startChunk(chunkSeedKey(9), i / 1000);
        const IonEnd end = transport->follow(stream);
        backscattered += end.kind == IonEndKind::backscattered;
        appendIonLine(expected, i + 1, end);
    }
    // After the comment lines of the program and the options.
    const std::string written = readWhole(oneThread);
    EXPECT_EQ(written.substr(std::min(written.size(), written.find("\nindex,end,") + 1)), expected);
    EXPECT_EQ(jsonField(one.out, "backscattered"), std::to_string(backscattered));
    EXPECT_GT(backscattered, 200u);  // He in Au: about one ion in five
    for (const std::string& f : {oneThread, fourThreads}) std::remove(f.c_str());
}

TEST(BatchUniversal, OptionsThatMeanNothingForTheModelAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--model", "zbl"}, "--model 'zbl' is not design or universal"},
        {{"--stopping", "interpolated"}, "--stopping belongs to --model universal; the design model has its own"},
        {{"--model", "design", "--cutoff", "3"}, "--cutoff belongs to --model universal; the design model has its own"},
        {{"--model", "universal", "--stopping", "srim"}, "--stopping 'srim' is not lindhard-scharff, interpolated or none"},
        {{"--flight", "spacing"}, "--flight belongs to --model universal; the design model has its own"},
        {{"--model", "universal", "--flight", "liquid"}, "--flight 'liquid' is not poisson or spacing"},
        {{"--model", "universal", "--engine", "lanes"},
         "--engine lanes runs the design model only; --model universal has a transport of its own"},
        {{"--model", "universal", "--cutoff", "1000"}, "--cutoff '1000' is out of range (0 < EV < 1000)"},
        {{"--model", "universal", "--cutoff", "0"}, "--cutoff '0' is out of range (0 < EV < 1000)"},
    };
    for (const Case& c : cases) {
        const Outcome o = runBatch(c.args);
        EXPECT_EQ(o.status, 2) << c.message;
        EXPECT_EQ(o.err, std::string("zephos-batch: ") + c.message + "\n");
        EXPECT_TRUE(o.out.empty());
    }
}

TEST(BatchUniversal, TheDesignModelIsTheDefaultAndItsReportIsUnchanged) {
    const std::vector<std::string> args = {"--ions", "300", "--seed", "5", "--json", "--quiet"};
    std::vector<std::string> named = args;
    named.insert(named.end(), {"--model", "design"});
    const Outcome byDefault = runBatch(args), design = runBatch(named);
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    EXPECT_EQ(byDefault.out, design.out);
    EXPECT_EQ(jsonField(byDefault.out, "model"), "missing");
}

TEST(BatchUniversal, ASweepLineChoosesTheModelAndItsStopping) {
    const std::string sweep = scratch("universal.jsonl");
    {
        std::ofstream out(sweep);
        out << "{\"model\": \"universal\", \"stopping\": \"interpolated\", \"ions\": 400, \"seed\": 2}\n"
            << "{\"ions\": 400, \"seed\": 2}\n";
    }
    const Outcome o = runBatch({"--sweep", sweep, "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream lines(o.out);
    std::string universalLine, designLine;
    std::getline(lines, universalLine);
    std::getline(lines, designLine);
    const Outcome alone = runBatch({"--model", "universal", "--stopping", "interpolated", "--ions", "400", "--seed", "2",
                                    "--json", "--quiet"});
    for (const char* key : {"model", "stopping", "stopped", "rangeNm", "straggleNm", "collisionsPerIon"})
        EXPECT_EQ(jsonField(universalLine, key), jsonField(alone.out, key)) << key;
    EXPECT_EQ(jsonField(universalLine, "stopping"), "\"interpolated\"");
    EXPECT_EQ(jsonField(designLine, "model"), "missing");
    std::remove(sweep.c_str());
}

TEST(BatchUniversal, LayersAreReadOrRefusedAndTheirIonsAtRestCounted) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case refused[] = {
        {{"--layer", "SiO2:2.2"}, "--layer belongs to --model universal; the design model takes --z, --mass and --density"},
        {{"--model", "universal", "--z", "14", "--layer", "Si"}, "--layer gives the target; leave out --z, --mass and --density"},
        {{"--model", "universal", "--layer", "SiO2:2.2", "--layer", "Si"},
         "--layer 'SiO2:2.2': every layer but the last needs a thickness in nm (SiO2:DENSITY:NM)"},
        {{"--model", "universal", "--layer", "Si:2.33:5"}, "--layer 'Si:2.33:5': the last layer is semi-infinite; give it no thickness"},
        {{"--model", "universal", "--layer", "SiO2:2.2:0|Si"},
         "--layer 'SiO2:2.2:0': the thickness '0' of the layer 'SiO2:2.2:0' is not a number of nm above 0"},
        {{"--model", "universal", "--layer", "Si=0.5,O=0.4"}, "--layer 'Si=0.5,O=0.4': the atom fractions of 'Si=0.5,O=0.4' add up to 0.9, not 1"},
        {{"--model", "universal", "--layer", "Si|Si|Si|Si|Si|Si|Si|Si|Si|Si|Si|Si|Si|Si|Si|Si|Si"}, "--layer: 17 layers; at most 16 are taken"},
    };
    for (const Case& c : refused) {
        const Outcome o = runBatch(c.args);
        EXPECT_EQ(o.status, 2) << c.message;
        EXPECT_EQ(o.err, std::string("zephos-batch: ") + c.message + "\n");
    }
    // One element as a layer, its density from aro_data, is the run of --z.
    const std::vector<std::string> common = {"--model", "universal", "--ions", "1500", "--seed", "4", "--json", "--quiet"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> a = common;
        a.insert(a.end(), more.begin(), more.end());
        return runBatch(a);
    };
    const Outcome byZ = with({"--z", "14"}), byLayer = with({"--layer", "Si"});
    ASSERT_EQ(byLayer.status, 0) << byLayer.err;
    for (const char* key : {"stopped", "rangeNm", "straggleNm", "lateralStraggleNm", "collisionsPerIon"})
        EXPECT_EQ(jsonField(byZ.out, key), jsonField(byLayer.out, key)) << key;
    // A stack: the layers' counts add up to the ions at rest, whatever the threads.
    const Outcome one = with({"--layer", "SiO2:2.2:20", "--layer", "Si:2.33", "--threads", "1"});
    const Outcome three = with({"--layer", "SiO2:2.2:20|Si:2.33", "--threads", "3"});
    ASSERT_EQ(one.status, 0) << one.err;
    const std::regex layer("\"composition\": \"([^\"]+)\", \"topNm\": ([^,]+), \"bottomNm\": ([^,]+), \"atRest\": (\\d+)");
    std::vector<std::string> seen;
    long atRest = 0;
    for (std::sregex_iterator m(one.out.begin(), one.out.end(), layer), end; m != end; ++m) {
        seen.push_back((*m)[1].str() + " " + (*m)[2].str() + " " + (*m)[3].str());
        atRest += std::stol((*m)[4]);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"SiO2 0 20", "Si 20 null"}));
    EXPECT_EQ(atRest, std::stol(jsonField(one.out, "stopped")));
    EXPECT_GT(atRest, 0);
    EXPECT_EQ(jsonField(one.out, "layers"), jsonField(three.out, "layers"));
    const std::string::size_type at = one.out.find("\"layers\"");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(one.out.substr(at, one.out.find(']', at) - at), three.out.substr(at, three.out.find(']', at) - at));
}

// A stack in a run file: --print-config writes it as [[layer]] tables that run the same
// run again, the command line's --layer replaces the file's stack, and a table is refused
// as --layer would be, with its place in the file.
TEST(BatchUniversal, RunFilesHoldTheStackAsLayerTables) {
    const std::string file = scratch("stack.toml"), ions = scratch("stack_ions.csv"), bins = scratch("stack_bins.csv");
    const std::vector<std::string> run = {"--model", "universal", "--layer", "SiO2::20|Si=0.5,O=0.5:66.5/nm3:7.50",
                                          "--layer", "Si:2.33", "--ions", "1200", "--seed", "3", "--quiet"};
    std::vector<std::string> print = run;
    print.push_back("--print-config");
    const Outcome printed = runBatch(print);
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_NE(printed.out.find("\n[[layer]]\ncomposition = 'SiO2'\nthickness = 20\n\n[[layer]]\ncomposition = "
                               "'Si=0.5,O=0.5'\ndensity = '66.5/nm3'\nthickness = 7.50\n\n[[layer]]\n"
                               "composition = 'Si'\ndensity = 2.33\n"),
              std::string::npos)
        << printed.out;
    std::ofstream(file) << printed.out;
    auto outputs = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--json", "--ions-out", ions, "--histogram", bins});
        const Outcome o = runBatch(args);
        EXPECT_EQ(o.status, 0) << o.err;
        return o.out + readWhole(ions) + readWhole(bins);
    };
    const std::string direct = outputs(run);
    EXPECT_EQ(outputs({"--config", file}), direct);
    EXPECT_NE(direct.find("\"composition\": \"Si=0.5,O=0.5\""), std::string::npos);
    // The command line's stack replaces the file's whole, however it is written.
    const Outcome over = runBatch({"--config", file, "--layer=Al2O3:3.98:10", "--layer", "Si", "--json"});
    ASSERT_EQ(over.status, 0) << over.err;
    EXPECT_EQ(std::regex_search(over.out, std::regex("composition.*composition.*composition")), false) << over.out;
    EXPECT_NE(over.out.find("\"composition\": \"Al2O3\", \"topNm\": 0, \"bottomNm\": 10"), std::string::npos) << over.out;
    // So does a sweep line's over the command line's.
    const std::string sweep = scratch("stack.jsonl");
    std::ofstream(sweep) << "{\"layer\": \"Au:19.3\"}\n";
    const Outcome swept = runBatch({"--model", "universal", "--layer", "SiO2:2.2:20|Si", "--ions", "20", "--sweep", sweep});
    EXPECT_EQ(swept.status, 0) << swept.out << swept.err;
    EXPECT_NE(swept.out.find("\"layers\": [{\"composition\": \"Au\", \"topNm\": 0, \"bottomNm\": null"), std::string::npos)
        << swept.out;
    std::remove(sweep.c_str());

    struct Case {
        std::string toml;
        const char* error;
    };
    const std::string head = "model = 'universal'\n";
    const Case refused[] = {
        {"[[layer]]\ncomposition = 'SiO2'\ncolour = 'red'\n", "stack.toml:4:10: unknown key 'colour' in a [[layer]]"},
        {"[[layer]]\ndensity = 2.2\n", "stack.toml:2:1: a [[layer]] needs its composition"},
        {"[[layer]]\ncomposition = 14\n", "stack.toml:3:15: the composition of a [[layer]] is a string"},
        {"[[layer]]\ncomposition = 'Si'\ndensity = true\n", "stack.toml:4:11: the density of a [[layer]] is a number or a string"},
        {"[[layer]]\ncomposition = 'Si:2.33'\n", "stack.toml:3:15: the composition of a [[layer]] holds ':' or '|'"},
        {"[[layer]]\ncomposition = 'Xq'\n", "stack.toml:2:1: [[layer]] 1: no element 'Xq' in the formula 'Xq'"},
        {"[[layer]]\ncomposition = 'Si=0.5,O=0.4'\n", "add up to 0.9, not 1"},
        {"[[layer]]\ncomposition = 'SiO2'\ndensity = -2.2\nthickness = 20\n[[layer]]\ncomposition = 'Si'\n",
         "stack.toml:2:1: [[layer]] 1: the density '-2.2' of 'SiO2' is not a number above 0"},
        {"[[layer]]\ncomposition = 'SiO2'\nthickness = 0\n[[layer]]\ncomposition = 'Si'\n",
         "[[layer]] 1: the thickness '0' of the layer 'SiO2::0' is not a number of nm above 0"},
        {"[[layer]]\ncomposition = 'SiO2'\n[[layer]]\ncomposition = 'Si'\n",
         "stack.toml:2:1: [[layer]] 1: every layer but the last needs a thickness in nm"},
        {"[[layer]]\ncomposition = 'Si'\nthickness = 5\n", "[[layer]] 1: the last layer is semi-infinite"},
        {"[layer]\ncomposition = 'Si'\n", "stack.toml:2:1: a layer is a [[layer]] table"},
        {"layer = 'Si'\n[[layer]]\ncomposition = 'Si'\n", "stack.toml:3:"},
        {"[[layer]]\ncomposition = 'GaN'\n", "--layer 'GaN': no density for 'GaN'"},
    };
    for (const Case& c : refused) {
        std::ofstream(file) << head + c.toml;
        const Outcome o = runBatch({"--config", file, "--ions", "2"});
        EXPECT_EQ(o.status, 2) << c.toml;
        EXPECT_NE(o.err.find(c.error), std::string::npos) << c.toml << " gave " << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
    std::string seventeen = head;
    for (int i = 0; i < 17; ++i) seventeen += "[[layer]]\ncomposition = 'Si'\n";
    std::ofstream(file) << seventeen;
    EXPECT_NE(runBatch({"--config", file}).err.find("17 [[layer]] tables; at most 16 are taken"), std::string::npos);
    for (const std::string& f : {file, ions, bins}) std::remove(f.c_str());
}

// A stack marks its layers in every output: the CSVs name each layer's top and bottom, the
// per-ion file the layer an ion rests in, the JSON each layer's range and its elements'
// collisions (the partner draw's shares), the plot a line at each interface; one element as
// a layer writes the files of --z.
TEST(BatchUniversal, AStackMarksItsLayersInEveryOutput) {
    const std::string ions = scratch("marks.csv"), bins = scratch("marks_bins.csv"), png = scratch("marks.png");
    auto run = [&](std::vector<std::string> target) {
        std::vector<std::string> a = {"--model", "universal", "--ions", "2500", "--seed", "6", "--json", "--quiet",
                                      "--bin", "1", "--ions-out", ions, "--histogram", bins, "--png", png};
        a.insert(a.end(), target.begin(), target.end());
        const Outcome o = runBatch(a);
        EXPECT_EQ(o.status, 0) << o.err;
        return o.out;
    };
    const std::string json = run({"--layer", "SiO2:2.2:20|Si:2.33"});
    const std::vector<std::string> ionLines = [&] {
        std::vector<std::string> lines;
        std::istringstream in(readWhole(ions));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }();
    const std::string histogram = readWhole(bins);
    for (const std::string& text : {readWhole(ions), histogram}) {
        EXPECT_NE(text.find("\n# layer 1 SiO2 from 0 to 20 nm\n# layer 2 Si from 20 to inf nm\n"), std::string::npos);
    }
    EXPECT_NE(histogram.find("nm\ndistribution,fromNm,"), std::string::npos);
    ASSERT_EQ(ionLines.size(), 5u + 2500u);  // two comment lines, two layers, the column names
    EXPECT_EQ(ionLines[4], "index,end,xNm,yNm,zNm,collisions,energyEV,layer");
    long inOxide = 0, inSilicon = 0;
    for (std::size_t i = 5; i < ionLines.size(); ++i) {
        std::vector<std::string> f;
        std::istringstream in(ionLines[i] + ",");  // a trailing empty field is a field
        for (std::string field; std::getline(in, field, ',');) f.push_back(field);
        ASSERT_EQ(f.size(), 8u) << ionLines[i];
        const double z = std::stod(f[4]);
        if (f[1] == "backscattered") EXPECT_EQ(f[7], "") << ionLines[i];
        else EXPECT_EQ(f[7], z < 20 ? "1" : "2") << ionLines[i];
        inOxide += f[7] == "1";
        inSilicon += f[7] == "2";
    }
    const std::regex layerObject("\"atRest\": (\\d+), \"shareAtRest\": [^,]+, \"rangeNm\": ([^,]+), "
                                 "\"rangeErrorNm\": [^,]+, \"straggleNm\": [^,]+, \"densityGPerCc\": ([^,]+), "
                                 "\"atomsPerNm3\": [^,]+, \"elements\": \\[([^\\]]*)\\]");
    std::vector<std::smatch> layers;
    for (std::sregex_iterator m(json.begin(), json.end(), layerObject), end; m != end; ++m) layers.push_back(*m);
    ASSERT_EQ(layers.size(), 2u) << json;
    EXPECT_EQ(std::stol(layers[0][1]), inOxide);
    EXPECT_EQ(std::stol(layers[1][1]), inSilicon);
    EXPECT_GT(inOxide, 100);
    EXPECT_GT(inSilicon, 100);
    // Each layer's range lies within it.
    EXPECT_GT(std::stod(layers[0][2]), 0);
    EXPECT_LT(std::stod(layers[0][2]), 20);
    EXPECT_GT(std::stod(layers[1][2]), 20);
    EXPECT_EQ(layers[0][3], "2.2");
    // The collisions with each element add up to every collision, and in the oxide the
    // partner is oxygen two times in three (the counts are far from independent draws, as an
    // ion's collisions follow each other, so the bound is loose).
    const std::regex element("\"symbol\": \"(\\w+)\", \"z\": \\d+, \"mass\": [^,]+, \"atomFraction\": ([^,]+), "
                             "\"collisions\": (\\d+)");
    std::map<std::string, double> collisions;
    double all = 0;
    for (const std::smatch& layer : layers) {
        const std::string text = layer[4];
        for (std::sregex_iterator m(text.begin(), text.end(), element), end; m != end; ++m) {
            collisions[(*m)[1].str() + "@" + std::to_string(&layer - layers.data())] += std::stod((*m)[3]);
            all += std::stod((*m)[3]);
        }
    }
    EXPECT_DOUBLE_EQ(all, std::stod(jsonField(json, "collisionsPerIon")) * 2500);
    ASSERT_EQ(collisions.size(), 3u);
    const double oxygenShare = collisions["O@0"] / (collisions["O@0"] + collisions["Si@0"]);
    EXPECT_NEAR(oxygenShare, 2.0 / 3.0, 0.01);
    EXPECT_GT(collisions["Si@1"], 0);
    EXPECT_NE(json.find("\"atomFraction\": 0.666666667, \"collisions\""), std::string::npos);

    // The plot: a dashed line of the interfaces' colour in the column of 20 nm, and none
    // without an interface.
    auto interfaceRows = [&](const std::string& path) {
        QImage image;
        EXPECT_TRUE(image.load(QString::fromStdString(path), "PNG"));
        std::map<int, int> rowsInColumn;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xffffff) == interfaceLineRgb) ++rowsInColumn[x];
        return rowsInColumn;
    };
    const std::map<int, int> marked = interfaceRows(png);
    ASSERT_FALSE(marked.empty());
    const auto column = std::max_element(marked.begin(), marked.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_GT(column->second, 100);  // a good part of the plot's 430 rows, dashed
    const std::string single = run({"--layer", "Si"});
    EXPECT_TRUE(interfaceRows(png).empty());

    // One element as a layer: the files of --z, but for the options named in their comment line.
    const std::string layerIons = readWhole(ions), layerBins = readWhole(bins);
    run({"--z", "14"});
    auto afterOptions = [](const std::string& text) { return text.substr(text.find("\n", text.find("\n# options ") + 1)); };
    EXPECT_EQ(afterOptions(layerIons), afterOptions(readWhole(ions)));
    EXPECT_EQ(afterOptions(layerBins), afterOptions(readWhole(bins)));
    EXPECT_EQ(layerIons.find("# layer"), std::string::npos);
    EXPECT_EQ(single.find("\"elements\""), std::string::npos);
    for (const std::string& f : {ions, bins, png}) std::remove(f.c_str());
}

// The interface line is drawn at its depth on the axis.
TEST(DepthPlot, DrawsEachInterfaceAtItsDepth) {
    Distributions d(1);
    for (int k = 0; k < 40; ++k) {
        IonEnd end;
        end.kind = IonEndKind::stopped;
        end.zNm = k + 0.5;
        d.add(end);
    }
    std::string error;
    // Depths 0 to 40 nm span the plot's 820 pixels from x = 100: 20 nm is column 510.
    const std::string png = renderDepthPlotPng(d, "t", "n", error, {{20, "SiO2", "Si"}});
    ASSERT_FALSE(png.empty()) << error;
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) rows += (image.pixel(510, y) & 0xffffff) == interfaceLineRgb;
    EXPECT_GT(rows, 100);
    for (int x : {505, 515}) {
        for (int y = 0; y < image.height(); ++y) EXPECT_NE(image.pixel(x, y) & 0xffffff, interfaceLineRgb) << x << "," << y;
    }
}

TEST(BatchUniversal, CascadesAreTheSameWhateverTheThreadsAndTheirOptionsRefusedWhereTheyMeanNothing) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case refused[] = {
        {{"--cascade", "full"}, "--cascade belongs to --model universal; the design model follows the ion alone"},
        {{"--model", "universal", "--cascade", "all"}, "--cascade 'all' is not none, quick or full"},
        {{"--model", "universal", "--recoils", "every"}, "--recoils belongs to --cascade full"},
        {{"--model", "universal", "--cascade", "full", "--recoil-loss", "far"},
         "--recoil-loss 'far' is not local, nonlocal or equipartition"},
        {{"--model", "universal", "--cascade", "quick", "--recoils", "every"}, "--recoils belongs to --cascade full"},
        {{"--model", "universal", "--cascade", "full", "--recoils", "some"}, "--recoils 'some' is not displaced or every"},
        {{"--model", "universal", "--surface-binding", "Si=4"}, "the binding energies belong to --cascade quick or full"},
        {{"--model", "universal", "--cascade", "full", "--surface-binding", "Xx=4"},
         "--surface-binding 'Xx=4' is not SYMBOL=EV (an element symbol H to U and an energy in eV, as Si=4.72)"},
        {{"--model", "universal", "--cascade", "full", "--displacement", "Si=-1"},
         "--displacement 'Si=-1': the energy must be at least 0 and below 1000 eV"},
        {{"--model", "universal", "--cascade", "full", "--displacement", "Si=0"},
         "--cascade full: element 14: the displacement energy must be above 0 and above the lattice binding energy"},
        {{"--model", "universal", "--cascade", "full", "--z", "2", "--density", "0.2"},
         "--cascade full: element 2 of the target has no surface binding energy: give one"},
    };
    for (const Case& c : refused) {
        const Outcome o = runBatch(c.args);
        EXPECT_EQ(o.status, 2) << c.message;
        EXPECT_EQ(o.err, std::string("zephos-batch: ") + c.message + "\n");
    }
    // A cascade belongs to its ion's chunk: one thread and three give the same report.
    auto run = [](const char* threads, const char* cascade) {
        return runBatch({"--model", "universal", "--cascade", cascade, "--ion-z", "18", "--z", "29", "--density", "8.96",
                         "--kv", "1", "--ions", "2100", "--seed", "3", "--threads", threads, "--json", "--quiet"});
    };
    const Outcome one = run("1", "full"), three = run("3", "full");
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(three.status, 0) << three.err;
    const auto cascadeOf = [](const std::string& json) {
        const std::string::size_type at = json.find("\"cascade\"");
        return at == std::string::npos ? std::string() : json.substr(at, json.find("\"binNm\"") - at);
    };
    EXPECT_FALSE(cascadeOf(one.out).empty());
    EXPECT_EQ(cascadeOf(one.out), cascadeOf(three.out));
    // A stack's damage by layer and the energies by depth merge as exactly, in the JSON and
    // in the text report.
    for (const bool json : {true, false}) {
        auto stack = [&](const char* threads) {
            std::vector<std::string> args = {"--model", "universal", "--cascade", "full", "--layer", "SiO2:2.2:3|Si",
                                             "--recoils", "displaced", "--kv", "1", "--ions", "2100", "--seed", "4", "--threads", threads, "--quiet"};
            if (json) args.push_back("--json");
            return runBatch(args);
        };
        const Outcome a = stack("1");
        Outcome b = stack("3");
        ASSERT_EQ(a.status, 0) << a.err;
        const std::string threads = json ? "\"threads\": " : "threads ";
        b.out.replace(b.out.find(threads + "3"), threads.size() + 1, threads + "1");
        EXPECT_EQ(a.out, b.out);
        EXPECT_NE(a.out.find(json ? "\"nuclearDepthEvPerIon\"" : "damage in layer 2 Si:"), std::string::npos);
    }
    EXPECT_EQ(jsonField(one.out, "rangeNm"), jsonField(three.out, "rangeNm"));
    // The energy per ion adds up to the ion's 1 keV.
    double sum = 0;
    const std::string energies = one.out.substr(one.out.find("\"energyPerIonEv\""));
    for (const char* part : {"electronic", "nuclear", "sputtered", "backscattered"}) sum += std::stod(jsonField(energies, part));
    EXPECT_NEAR(sum, 1000, 1e-3);
    EXPECT_GT(std::stod(jsonField(one.out, "sputteringYield")), 0);
    // The per-ion file gives each ion's cascade; its columns add up to the report's totals.
    const std::string ions = scratch("cascade_ions.csv");
    const Outcome withFile = runBatch({"--model", "universal", "--cascade", "full", "--ion-z", "18", "--z", "29",
                                       "--density", "8.96", "--kv", "1", "--ions", "300", "--seed", "3", "--json",
                                       "--quiet", "--ions-out", ions});
    ASSERT_EQ(withFile.status, 0) << withFile.err;
    std::istringstream lines(readWhole(ions));
    std::string line;
    while (std::getline(lines, line) && line.rfind('#', 0) == 0) {
    }
    EXPECT_EQ(line, "index,end,xNm,yNm,zNm,collisions,energyEV,recoils,sputtered,vacancies");
    long recoils = 0, sputtered = 0, rows = 0;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::stringstream cellStream(line);
        for (std::string cell; std::getline(cellStream, cell, ',');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 10u) << line;
        recoils += std::stol(cells[7]);
        sputtered += std::stol(cells[8]);
        ++rows;
    }
    EXPECT_EQ(rows, 300);
    EXPECT_EQ(std::to_string(recoils), jsonField(withFile.out.substr(withFile.out.find("\"cascade\"")), "recoils"));
    EXPECT_NEAR(static_cast<double>(sputtered) / 300, std::stod(jsonField(withFile.out, "sputteringYield")), 1e-9);
    std::remove(ions.c_str());
    // The quick mode leaves the ions as they are without cascades.
    const Outcome quick = run("2", "quick");
    const Outcome alone = runBatch({"--model", "universal", "--ion-z", "18", "--z", "29", "--density", "8.96", "--kv", "1",
                                    "--ions", "2100", "--seed", "3", "--threads", "2", "--json", "--quiet"});
    ASSERT_EQ(quick.status, 0) << quick.err;
    for (const char* key : {"stopped", "backscattered", "rangeNm", "straggleNm", "collisionsPerIon"})
        EXPECT_EQ(jsonField(quick.out, key), jsonField(alone.out, key)) << key;
    EXPECT_GT(std::stod(jsonField(quick.out, "nrtDisplacementsPerIon")), 0);
}

TEST(BatchUniversal, TheSputteredAtomsAreRowsOfTheirOwnThatAddUpToTheReport) {
    const std::string ions = scratch("sputter_ions.csv"), atoms1 = scratch("sputtered1.csv"),
                      atoms3 = scratch("sputtered3.csv");
    auto run = [&](const char* threads, const std::string& atoms) {
        return runBatch({"--model", "universal", "--cascade", "full", "--ion-z", "18", "--z", "29", "--density", "8.96",
                         "--kv", "1", "--ions", "2100", "--seed", "6", "--threads", threads, "--json", "--quiet",
                         "--ions-out", ions, "--sputtered-out", atoms});
    };
    const Outcome one = run("1", atoms1), three = run("3", atoms3);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(three.status, 0) << three.err;
    // In ion order whatever the threads.
    EXPECT_EQ(readWhole(atoms1), readWhole(atoms3));
    auto rowsOf = [](const std::string& path, std::string& header) {
        std::istringstream lines(readWhole(path));
        std::vector<std::vector<std::string>> rows;
        std::string line;
        while (std::getline(lines, line) && line.rfind('#', 0) == 0) {
        }
        header = line;
        while (std::getline(lines, line)) {
            std::vector<std::string> cells;
            std::stringstream cellStream(line);
            for (std::string cell; std::getline(cellStream, cell, ',');) cells.push_back(cell);
            rows.push_back(cells);
        }
        return rows;
    };
    std::string header;
    std::map<long, long> perIon;
    long total = 0;
    for (const auto& cells : rowsOf(atoms1, header)) {
        ASSERT_EQ(cells.size(), 10u);
        ++perIon[std::stol(cells[0])];
        ++total;
        EXPECT_EQ(cells[1], "Cu");
        const double energy = std::stod(cells[2]), cx = std::stod(cells[3]), cy = std::stod(cells[4]),
                     cz = std::stod(cells[5]), angle = std::stod(cells[6]), origin = std::stod(cells[9]);
        EXPECT_GT(energy, 0);
        EXPECT_LT(cz, 0);
        EXPECT_NEAR(cx * cx + cy * cy + cz * cz, 1, 1e-9);
        EXPECT_NEAR(angle, std::acos(-cz) * 180 / 3.14159265358979323846, 1e-6);
        EXPECT_GE(origin, 0);
    }
    EXPECT_EQ(header, "index,element,energyEV,cosX,cosY,cosZ,angleDeg,xNm,yNm,originNm");
    // Each ion's rows are its per-ion count, and all of them the report's yield.
    std::string ionsHeader;
    long fromIons = 0;
    for (const auto& cells : rowsOf(ions, ionsHeader)) {
        const long n = std::stol(cells[8]);
        fromIons += n;
        EXPECT_EQ(perIon.count(std::stol(cells[0])) ? perIon[std::stol(cells[0])] : 0, n) << cells[0];
    }
    EXPECT_GT(total, 100);
    EXPECT_EQ(total, fromIons);
    EXPECT_NEAR(static_cast<double>(total) / 2100, std::stod(jsonField(one.out, "sputteringYield")), 1e-8);
    // Its file is an output like the others: refused where it means nothing or names another's.
    const Outcome quick = runBatch({"--model", "universal", "--cascade", "quick", "--sputtered-out", atoms1});
    EXPECT_EQ(quick.status, 2);
    EXPECT_EQ(quick.err, "zephos-batch: --sputtered-out belongs to --cascade full: only full cascades sputter\n");
    const Outcome same = runBatch({"--model", "universal", "--cascade", "full", "--ions-out", ions, "--sputtered-out", ions});
    EXPECT_EQ(same.status, 2);
    EXPECT_NE(same.err.find("name one file"), std::string::npos) << same.err;
    for (const std::string& path : {ions, atoms1, atoms3}) std::remove(path.c_str());
}

}  // namespace
}  // namespace zephos::batch
