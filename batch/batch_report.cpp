// The text report, the JSON object, the constants listing and the two CSV forms.
#include "batch/batch_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/universal/universal_potential.h"
#include "resources/element_symbols.h"

namespace zephos::batch {
namespace {

std::string number(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string textFigure(const std::optional<double>& value) { return value ? number(*value) : "n/a"; }

std::string jsonFigure(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) return "null";
    return number(*value);
}

// The shortest text that reads back as the same double.
void appendExact(std::string& out, double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value);
    out.append(text, end.ptr);
}

struct NamedValue {
    const char* name;
    double value;
};

struct Figure {
    const char* name;
    std::string text, json;
};

std::vector<Figure> figuresOf(const BatchResult& r) {
    std::vector<Figure> figures;
    for (const ReportFigure& f : reportFigures(r)) {
        switch (f.kind) {
        case ReportFigure::Kind::count:
            figures.push_back({f.name, std::to_string(f.count), std::to_string(f.count)});
            break;
        case ReportFigure::Kind::number:
            figures.push_back({f.name, textFigure(f.number), jsonFigure(f.number)});
            break;
        case ReportFigure::Kind::text:
            figures.push_back({f.name, f.text, "\"" + f.text + "\""});
            break;
        }
    }
    return figures;
}

// The ions at rest in each layer of a layered target, as a share of the ions at rest.
std::optional<double> shareAtRest(const BatchResult& r, std::size_t layer) {
    const std::uint64_t atRest = r.statistics.stopped + r.statistics.drained;
    if (atRest == 0) return std::nullopt;
    return static_cast<double>(r.atRestInLayer[layer]) / static_cast<double>(atRest);
}

// What a layer of a stack or a compound adds to its line or object: the figures of its
// ions at rest, its density and its elements with their atom fractions and collisions.
struct LayerDetail {
    std::vector<Figure> figures;
    std::string elementsText, elementsJson;
};

LayerDetail layerDetail(const BatchResult& r, const BatchOptions& options, std::size_t i) {
    LayerDetail d;
    for (const LayerFigure& f : layerFigures(r, options, i)) d.figures.push_back({f.name, textFigure(f.value), jsonFigure(f.value)});
    bool first = true;
    for (const ElementTally& e : elementTallies(r, options)) {
        if (e.layer != i) continue;
        const std::string collisions = std::to_string(e.collisions);
        d.elementsText += (first ? "" : ", ") + e.symbol + " " + number(e.atomFraction) + " collisions " + collisions;
        d.elementsJson += std::string(first ? "{" : ", {") + "\"symbol\": " + jsonString(e.symbol) +
                          ", \"z\": " + std::to_string(e.z) + ", \"mass\": " + jsonFigure(e.mass) +
                          ", \"atomFraction\": " + jsonFigure(e.atomFraction) + ", \"collisions\": " + collisions + "}";
        first = false;
    }
    return d;
}

// The length of the valid UTF-8 character at p (at most n bytes left), or 0.
std::size_t utf8Length(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) { length = 2; code = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { length = 3; code = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { length = 4; code = c & 0x07; }
    else return 0;
    if (n < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond U+10FFFF are not characters.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// A mean per ion of a count summed with the sum of its squares over n ions, and its
// standard error s / sqrt(n); none below two ions.
struct MeanWithError {
    double mean = 0;
    std::optional<double> error;
};
MeanWithError perIon(double sum, double squares, double n) {
    MeanWithError m;
    if (n <= 0) return m;
    m.mean = sum / n;
    if (n >= 2) m.error = std::sqrt(std::fmax(0.0, (squares - sum * sum / n) / (n - 1)) / n);
    return m;
}

std::string symbolOf(int z) {
    return z >= 1 && z <= elementCount ? std::string(elementSymbols[z - 1]) : std::to_string(z);
}

template <typename Bins>
std::string jsonCounts(const Bins& bins) {
    std::string out = "[";
    for (std::size_t i = 0; i < bins.size(); ++i) out += (i == 0 ? "" : ", ") + std::to_string(bins[i]);
    return out + "]";
}

template <typename T>
std::string jsonRow(const std::vector<T>& values, std::size_t from, std::size_t count,
                    const std::function<std::string(T)>& text) {
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) out += (i == 0 ? "" : ", ") + text(values[from + i]);
    return out + "]";
}

// A damage row's bins as JSON: of element e over every layer, or in layer l alone.
std::string jsonDamage(const universal::CascadeTally& t, const std::vector<std::int64_t>& depth, std::size_t e,
                       int layer = -1) {
    std::string out = "[";
    for (int b = 0; b < t.depthBins; ++b)
        out += (b == 0 ? "" : ", ") + std::to_string(layer < 0 ? t.binOf(depth, e, b) : t.binOf(depth, layer, e, b));
    return out + "]";
}

// The sums of a damage row over its bins: the counts of element e in layer l.
std::int64_t damageIn(const universal::CascadeTally& t, const std::vector<std::int64_t>& depth, int layer, std::size_t e) {
    std::int64_t sum = 0;
    for (int b = 0; b < t.depthBins; ++b) sum += t.binOf(depth, layer, e, b);
    return sum;
}

// The cascade's figures as text lines and as one JSON object.
void appendCascade(const BatchResult& r, const BatchOptions* options, std::string* text, std::string* json) {
    const universal::CascadeTally& t = *r.cascade;
    const CascadeSummary sum = cascadeSummary(r);
    const double n = static_cast<double>(t.ions);
    const bool full = r.cascadeMode == universal::CascadeMode::full;
    auto each = [&](ExactSum units) { return n > 0 ? universal::CascadeTally::ev(units) / n : 0.0; };
    // A stack's damage a layer at a time, by the layer it happened in.
    const bool byLayer = full && t.layers > 1 && r.layerNames.size() == static_cast<std::size_t>(t.layers);
    if (text) {
        std::string& out = *text;
        out += std::string("cascade ") + universal::cascadeModeName(r.cascadeMode);
        if (full)
            out += std::string(" recoils ") + universal::recoilRuleName(r.recoilRule) + " recoilLoss " +
                   universal::recoilLossName(r.recoilLoss);
        out += "\n";
        if (full) {
            out += "sputteringYield " + number(sum.yield) + " +- " + textFigure(sum.yieldError) + " atoms/ion\n";
            out += "vacanciesPerIon " + number(sum.vacancies) + " +- " + textFigure(sum.vacanciesError) + "\n";
            out += "recoilsPerIon " + number(sum.recoilsPerIon) + "\n";
            for (std::size_t i = 0; i < t.elements.size(); ++i) {
                const auto& e = t.elements[i];
                out += "element " + symbolOf(r.cascadeElements[i].z) + ": sputtered " + std::to_string(e.sputtered) +
                       " displacements " + std::to_string(e.displacements) + " vacancies " +
                       std::to_string(e.vacancies()) + " replacements " + std::to_string(e.replacements) +
                       " interstitials " + std::to_string(e.interstitials) + "\n";
            }
            for (int l = 0; byLayer && l < t.layers; ++l) {
                std::int64_t v = 0, i = 0, p = 0;
                for (std::size_t e = 0; e < t.elements.size(); ++e) {
                    v += damageIn(t, t.vacancyDepth, l, e);
                    i += damageIn(t, t.interstitialDepth, l, e);
                    p += damageIn(t, t.replacementDepth, l, e);
                }
                out += "damage in layer " + std::to_string(l + 1) + " " + r.layerNames[static_cast<std::size_t>(l)] +
                       ": vacancies " + std::to_string(v) + " interstitials " + std::to_string(i) + " replacements " +
                       std::to_string(p) + "\n";
            }
        } else {
            out += "nrtDisplacementsPerIon " + number(sum.nrtPerIon) + "\n";
        }
        out += "energyPerIonEv electronic " + number(each(t.electronic)) + " nuclear " + number(each(t.nuclear)) +
               " sputtered " + number(each(t.sputteredOut)) + " backscattered " + number(each(t.backscatteredOut)) +
               "\n";
    }
    if (json) {
        std::string& out = *json;
        out += ", \"cascade\": {\"mode\": \"" + std::string(universal::cascadeModeName(r.cascadeMode)) + "\"";
        if (full) {
            out += ", \"recoilRule\": \"" + std::string(universal::recoilRuleName(r.recoilRule)) + "\"";
            out += ", \"recoilLoss\": \"" + std::string(universal::recoilLossName(r.recoilLoss)) + "\"";
            out += ", \"sputteringYield\": " + jsonFigure(sum.yield) + ", \"sputteringYieldError\": " +
                   jsonFigure(sum.yieldError);
            out += ", \"vacanciesPerIon\": " + jsonFigure(sum.vacancies) + ", \"vacanciesPerIonError\": " +
                   jsonFigure(sum.vacanciesError);
            out += ", \"recoils\": " + std::to_string(t.recoils);
            out += ", \"elements\": [";
            for (std::size_t i = 0; i < t.elements.size(); ++i) {
                const auto& e = t.elements[i];
                out += i == 0 ? "{" : ", {";
                out += "\"z\": " + std::to_string(r.cascadeElements[i].z) + ", \"symbol\": " +
                       jsonString(symbolOf(r.cascadeElements[i].z));
                const int z = r.cascadeElements[i].z;
                if (options) out += ", \"surfaceBindingEv\": " + jsonFigure(options->atomEnergies.surfaceBindingEv[z]);
                if (options) out += ", \"displacementEv\": " + jsonFigure(options->atomEnergies.displacementEv[z]);
                if (options) out += ", \"latticeBindingEv\": " + jsonFigure(options->atomEnergies.latticeBindingEv[z]);
                out += ", \"sputtered\": " + std::to_string(e.sputtered);
                out += ", \"yield\": " + jsonFigure(sum.elementYield[i]);
                out += ", \"yieldError\": " + jsonFigure(sum.elementYieldError[i]);
                out += ", \"displacements\": " + std::to_string(e.displacements);
                out += ", \"vacancies\": " + std::to_string(e.vacancies());
                out += ", \"replacements\": " + std::to_string(e.replacements);
                out += ", \"interstitials\": " + std::to_string(e.interstitials);
                out += ", \"vacancyDepth\": " + jsonDamage(t, t.vacancyDepth, i);
                out += ", \"interstitialDepth\": " + jsonDamage(t, t.interstitialDepth, i);
                out += ", \"replacementDepth\": " + jsonDamage(t, t.replacementDepth, i);
                out += "}";
            }
            out += "], \"vacancyDepthBinNm\": " + jsonFigure(t.depthBinNm);
            if (byLayer) {
                out += ", \"layers\": [";
                for (int l = 0; l < t.layers; ++l) {
                    std::int64_t v = 0, in = 0, p = 0;
                    std::string elements;
                    for (std::size_t e = 0; e < t.elements.size(); ++e) {
                        const std::int64_t ve = damageIn(t, t.vacancyDepth, l, e),
                                           ie = damageIn(t, t.interstitialDepth, l, e),
                                           pe = damageIn(t, t.replacementDepth, l, e);
                        v += ve;
                        in += ie;
                        p += pe;
                        elements += std::string(e == 0 ? "{" : ", {") + "\"symbol\": " +
                                    jsonString(symbolOf(r.cascadeElements[e].z)) + ", \"vacancies\": " + std::to_string(ve) +
                                    ", \"interstitials\": " + std::to_string(ie) + ", \"replacements\": " +
                                    std::to_string(pe) + ", \"vacancyDepth\": " + jsonDamage(t, t.vacancyDepth, e, l) +
                                    ", \"interstitialDepth\": " + jsonDamage(t, t.interstitialDepth, e, l) +
                                    ", \"replacementDepth\": " + jsonDamage(t, t.replacementDepth, e, l) + "}";
                    }
                    out += std::string(l == 0 ? "{" : ", {") + "\"layer\": " + std::to_string(l + 1) +
                           ", \"composition\": " + jsonString(r.layerNames[static_cast<std::size_t>(l)]) +
                           ", \"vacancies\": " + std::to_string(v) + ", \"interstitials\": " + std::to_string(in) +
                           ", \"replacements\": " + std::to_string(p) + ", \"elements\": [" + elements + "]}";
                }
                out += "]";
            }
            out += ", \"sputteredEnergyBinEv\": " + jsonFigure(universal::CascadeTally::sputterEnergyBinEv) +
                   ", \"sputteredEnergy\": " + jsonCounts(t.sputterEnergy);
            out += ", \"sputteredAngleBinDeg\": " + jsonFigure(universal::CascadeTally::sputterAngleBinDeg) +
                   ", \"sputteredAngle\": " + jsonCounts(t.sputterAngle);
            out += ", \"sputteredOriginBinNm\": " + jsonFigure(universal::CascadeTally::originBinNm) +
                   ", \"sputteredOrigin\": " + jsonCounts(t.sputterOrigin);
        } else {
            out += ", \"nrtDisplacementsPerIon\": " + jsonFigure(sum.nrtPerIon);
        }
        out += ", \"energyPerIonEv\": {\"electronic\": " + jsonFigure(each(t.electronic)) + ", \"nuclear\": " +
               jsonFigure(each(t.nuclear)) + ", \"sputtered\": " + jsonFigure(each(t.sputteredOut)) +
               ", \"backscattered\": " + jsonFigure(each(t.backscatteredOut)) + "}";
        const std::function<std::string(ExactSum)> perIonEv = [&](ExactSum u) { return jsonFigure(each(u)); };
        out += ", \"depositedDepthBinNm\": " + jsonFigure(t.depthBinNm) +
               ", \"nuclearDepthEvPerIon\": " + jsonRow(t.nuclearDepth, 0, t.nuclearDepth.size(), perIonEv) +
               ", \"electronicDepthEvPerIon\": " + jsonRow(t.electronicDepth, 0, t.electronicDepth.size(), perIonEv) + "}";
    }
}

}  // namespace

CascadeSummary cascadeSummary(const BatchResult& r) {
    CascadeSummary c;
    if (!r.cascade) return c;
    const universal::CascadeTally& t = *r.cascade;
    const double n = static_cast<double>(t.ions);
    std::uint64_t sputtered = 0, vacancies = 0;
    for (const auto& e : t.elements) {
        sputtered += e.sputtered;
        vacancies += e.vacancies();
        const MeanWithError y = perIon(static_cast<double>(e.sputtered), static_cast<double>(e.sputteredSquares), n);
        c.elementYield.push_back(y.mean);
        c.elementYieldError.push_back(y.error);
    }
    const MeanWithError yield = perIon(static_cast<double>(sputtered), static_cast<double>(t.sputteredSquares), n);
    const MeanWithError vac = perIon(static_cast<double>(vacancies), static_cast<double>(t.vacancySquares), n);
    c.yield = yield.mean;
    c.yieldError = yield.error;
    c.vacancies = vac.mean;
    c.vacanciesError = vac.error;
    c.recoilsPerIon = n > 0 ? static_cast<double>(t.recoils) / n : 0;
    c.nrtPerIon = n > 0 ? static_cast<double>(t.nrtDisplacements) * 0x1p-20 / n : 0;
    return c;
}

std::vector<ReportFigure> reportFigures(const BatchResult& r) {
    const RangeStatistics& s = r.statistics;
    using K = ReportFigure::Kind;
    auto count = [](const char* name, std::uint64_t n) { return ReportFigure{name, K::count, {}, n, {}}; };
    auto figure = [](const char* name, const std::optional<double>& v) {
        return ReportFigure{name, K::number, v, 0, {}};
    };
    auto text = [](const char* name, const std::string& t) { return ReportFigure{name, K::text, {}, 0, t}; };
    std::vector<ReportFigure> figures = {
        count("ions", s.ions),
        count("stopped", s.stopped),
        count("drained", s.drained),
        count("backscattered", s.backscattered),
        count("abandoned", s.abandoned),
        figure("rangeNm", s.rangeNm()),
        figure("straggleNm", s.straggleNm()),
        figure("lateralStraggleNm", s.lateralStraggleNm()),
        figure("rangeErrorNm", s.rangeErrorNm()),
        figure("straggleErrorNm", s.straggleErrorNm()),
        figure("lateralStraggleErrorNm", s.lateralStraggleErrorNm()),
        figure("backscatterFraction", s.backscatterFraction()),
        figure("backscatterFractionError", s.backscatterFractionError()),
        figure("maxDepthNm", s.maxDepthNm()),
        figure("collisionsPerIon", s.collisionsPerIon()),
        figure("plotScaleNm", r.plotScaleNm),
        count("seed", static_cast<std::uint64_t>(r.seed)),
        count("threads", static_cast<std::uint64_t>(r.threads)),
        text("streams", r.windowStream ? "window" : "chunks"),
    };
    // Named only for the lanes, so that the exact engine's reports stay as they were.
    if (r.engine != "exact") figures.push_back(text("engine", r.engine));
    // Likewise named only for the universal model.
    if (r.universalStopping) {
        figures.push_back(text("model", "universal"));
        figures.push_back(text("stopping", *r.universalStopping));
        figures.push_back(text("flight", r.universalFlight));
        figures.push_back(figure("cutoffEv", r.cutoffEv));
    }
    return figures;
}

std::vector<std::pair<long long, std::uint64_t>> distributionRows(const std::map<long long, std::uint64_t>& bins) {
    std::vector<std::pair<long long, std::uint64_t>> rows;
    if (bins.empty()) return rows;
    // Empty bins between occupied ones are given too, unless there would be more than a
    // million of them (an ion far out): then only the occupied bins.
    constexpr long long maxRows = 1'000'000;
    const long long first = bins.begin()->first, last = bins.rbegin()->first;
    if (last - first < maxRows) {
        auto it = bins.begin();
        for (long long k = first; k <= last; ++k) {
            std::uint64_t n = 0;
            if (it != bins.end() && it->first == k) n = (it++)->second;
            rows.emplace_back(k, n);
        }
    } else {
        rows.assign(bins.begin(), bins.end());
    }
    return rows;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = bytes[i];
        const std::size_t length = utf8Length(bytes + i, text.size() - i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out + "\"";
}

std::vector<LayerFigure> layerFigures(const BatchResult& r, const BatchOptions& options, std::size_t i) {
    const universal::TargetLayer& layer = options.layers[i];
    const RangeStatistics& s = r.inLayer[i];
    return {{"rangeNm", s.rangeNm()},
            {"rangeErrorNm", s.rangeErrorNm()},
            {"straggleNm", s.straggleNm()},
            {"densityGPerCc", layer.densityGPerCc},
            {"atomsPerNm3", universal::layerAtomsPerAngstrom3(layer) * 1000}};
}

std::vector<ElementTally> elementTallies(const BatchResult& r, const BatchOptions& options) {
    std::vector<ElementTally> tallies;
    std::size_t slot = 0;  // the runner's tally: the layers' elements one after another
    for (std::size_t i = 0; i < options.layers.size(); ++i) {
        for (const universal::TargetElement& e : options.layers[i].elements) {
            const std::uint64_t collisions = slot < r.collisionsWithElement.size() ? r.collisionsWithElement[slot] : 0;
            tallies.push_back({i, std::string(elementSymbols[e.z - 1]), e.z, e.mass, e.atomFraction, collisions});
            ++slot;
        }
    }
    return tallies;
}

bool isStackOrCompound(const BatchOptions& options) {
    return options.layers.size() > 1 || (options.layers.size() == 1 && options.layers[0].elements.size() > 1);
}

std::string csvLayerLines(const BatchOptions& options, const std::vector<double>& interfacesNm) {
    if (!isStackOrCompound(options)) return "";
    std::string out;
    for (std::size_t i = 0; i < options.layers.size(); ++i) {
        const double top = i == 0 ? 0 : interfacesNm[i - 1];
        const std::string bottom = i < interfacesNm.size() ? number(interfacesNm[i]) : "inf";
        out += "# layer " + std::to_string(i + 1) + " " + options.layers[i].formula + " from " + number(top) + " to " +
               bottom + " nm\n";
    }
    return out;
}

std::string formatTextReport(const BatchResult& result, const BatchOptions& options) {
    std::string out = result.statusLine + "\n" + result.backscatterLine + "\n";
    for (const Figure& f : figuresOf(result)) out += std::string(f.name) + " " + f.text + "\n";
    if (result.distributions) out += "binNm " + number(result.distributions->binNm()) + "\n";
    for (std::size_t i = 0; i < result.layerNames.size(); ++i) {
        const double top = i == 0 ? 0 : result.interfacesNm[i - 1];
        const std::string bottom = i < result.interfacesNm.size() ? number(result.interfacesNm[i]) : "inf";
        out += "layer " + std::to_string(i + 1) + " " + result.layerNames[i] + " from " + number(top) + " to " +
               bottom + " nm: atRest " + std::to_string(result.atRestInLayer[i]) + " share " +
               textFigure(shareAtRest(result, i));
        if (isStackOrCompound(options) && i < result.inLayer.size()) {
            const LayerDetail d = layerDetail(result, options, i);
            // Appended piece by piece: gcc 12 warns falsely (-Wrestrict) on " " + string here.
            for (const Figure& f : d.figures) {
                out += ' ';
                out += f.name;
                out += ' ';
                out += f.text;
            }
            out += "; ";
            out += d.elementsText;
        }
        out += "\n";
    }
    if (result.cascade) appendCascade(result, nullptr, &out, nullptr);
    return out;
}

std::string formatJsonReport(const BatchResult& result, const BatchOptions& options) {
    const SimulationParameters& p = options.parameters;
    std::string out = "{";
    out += "\"statusLine\": " + jsonString(result.statusLine);
    out += ", \"backscatterLine\": " + jsonString(result.backscatterLine);
    for (const Figure& f : figuresOf(result)) out += ", \"" + std::string(f.name) + "\": " + f.json;
    if (!result.layerNames.empty()) {
        out += ", \"layers\": [";
        for (std::size_t i = 0; i < result.layerNames.size(); ++i) {
            out += i == 0 ? "{" : ", {";
            out += "\"composition\": " + jsonString(result.layerNames[i]);
            out += ", \"topNm\": " + jsonFigure(i == 0 ? 0.0 : result.interfacesNm[i - 1]);
            out += ", \"bottomNm\": " +
                   (i < result.interfacesNm.size() ? jsonFigure(result.interfacesNm[i]) : std::string("null"));
            out += ", \"atRest\": " + std::to_string(result.atRestInLayer[i]);
            out += ", \"shareAtRest\": " + jsonFigure(shareAtRest(result, i));
            // One element alone keeps the object it always had.
            if (isStackOrCompound(options) && i < result.inLayer.size()) {
                const LayerDetail d = layerDetail(result, options, i);
                for (const Figure& f : d.figures) out += ", \"" + std::string(f.name) + "\": " + f.json;
                out += ", \"elements\": [" + d.elementsJson + "]";
            }
            out += "}";
        }
        out += "]";
    }
    if (result.cascade) appendCascade(result, &options, nullptr, &out);
    out += ", \"binNm\": " + (result.distributions ? jsonFigure(result.distributions->binNm()) : "null");
    out += ", \"parameters\": {";
    out += "\"ionZ\": " + jsonFigure(p.ionZ);
    out += ", \"ionMass\": " + jsonFigure(p.ionMass);
    out += ", \"ionName\": " + jsonString(p.ionName);
    out += ", \"kv\": " + jsonFigure(p.beamVoltageKv);
    out += ", \"targetZ\": " + jsonFigure(p.targetZ);
    out += ", \"targetMass\": " + jsonFigure(p.targetMass);
    out += ", \"density\": " + jsonFigure(p.densityGPerCc);
    out += ", \"tiltDeg\": " + jsonFigure(p.tiltDeg);
    out += ", \"zoomPercent\": " + jsonFigure(p.trajectoryZoom * 100);
    out += "}, \"elementRecords\": [";
    for (std::size_t i = 0; i < options.elementRecords.size(); ++i) {
        const ElementRecordRead& r = options.elementRecords[i];
        out += i == 0 ? "{" : ", {";
        out += "\"value\": " + jsonString(r.value) + ", \"file\": " + jsonString(r.file) +
               ", \"record\": " + std::to_string(r.record) + ", \"text\": " + jsonString(r.text) + "}";
    }
    out += "]";
    out += ", \"version\": " + jsonString(ZEPHOS_VERSION);
    out += ", \"options\": " + jsonRunOptions(options) + "}\n";
    return out;
}

std::string jsonRunOptions(const BatchOptions& options) {
    std::string out = "{";
    for (const OptionValue& v : optionValues(options)) {
        // Where the outputs go and how the report is printed are no part of the run, nor are
        // the threads but for the window's stream, the one case where they change the ions.
        // The engine and the model are named, as in the report, only when not the defaults.
        const bool windowStream = asksWindowStream(options);
        if (v.value.empty() || (v.key == "threads" && !windowStream) || (v.key == "engine" && v.value == "exact") ||
            (v.key == "model" && v.value == "design") || v.key == "ions-out" || v.key == "sputtered-out" || v.key == "histogram" ||
            v.key == "png" || v.key == "hdf5" || v.key == "hdf5-ions" || v.key == "sweep" || v.key == "json" || v.key == "quiet") {
            continue;
        }
        out += out.size() > 1 ? ", " : "";
        out += jsonString(v.key) + ": ";
        if (v.kind == OptionValue::Kind::flag) out += v.value == "true" ? "true" : "false";
        else if (v.kind == OptionValue::Kind::number && isWhollyNumber(v.value)) out += v.value;
        else out += jsonString(v.value);
    }
    return out + "}";
}

std::string csvCommentHeader(const BatchOptions& options) {
    return std::string("# zephos-batch ") + ZEPHOS_VERSION + "\n# options " + jsonRunOptions(options) + "\n";
}

void appendIonLine(std::string& out, std::uint64_t index, const IonEnd& end) {
    out += std::to_string(index);
    out += ',';
    out += endName(end.kind);
    for (double v : {end.xNm, end.yNm, end.zNm}) {
        out += ',';
        appendExact(out, v);
    }
    out += ',';
    out += std::to_string(end.collisions);
    out += ',';
    appendExact(out, end.energyEV);
    out += '\n';
}

void appendSputteredLine(std::string& out, std::uint64_t index, int z, const universal::SputteredAtom& atom) {
    out += std::to_string(index);
    out += ',';
    out += symbolOf(z);
    for (double v : {atom.energyEv, atom.direction[0], atom.direction[1], atom.direction[2], atom.angleDeg, atom.xNm,
                     atom.yNm, atom.originNm}) {
        out += ',';
        appendExact(out, v);
    }
    out += '\n';
}

std::vector<double> stackInterfacesNm(const BatchOptions& options) {
    if (options.model != ModelKind::universal || options.layers.size() < 2) return {};
    const auto transport = universal::UniversalTransport::prepare(universalSetup(options));
    return transport ? transport->interfacesNm() : std::vector<double>{};
}

std::string ionsCsvHeaderFor(const std::vector<double>& interfacesNm, bool cascadeCounts) {
    const std::string_view plain = ionsCsvHeader;
    std::string header(plain.substr(0, plain.size() - 1));
    if (!interfacesNm.empty()) header += ",layer";
    if (cascadeCounts) header += ",recoils,sputtered,vacancies";
    return header + "\n";
}

std::function<void(std::string& out, std::uint64_t index, const IonEnd& end)> ionLineWriter(
    const std::vector<double>& interfacesNm, bool cascadeCounts) {
    if (interfacesNm.empty() && !cascadeCounts) return appendIonLine;
    return [interfacesNm, cascadeCounts](std::string& out, std::uint64_t index, const IonEnd& end) {
        appendIonLine(out, index, end);
        out.pop_back();
        if (!interfacesNm.empty()) {
            out += ',';
            if (end.atRest()) out += std::to_string(universal::layerAtDepth(interfacesNm, end.zNm) + 1);
        }
        if (cascadeCounts) {
            for (std::uint64_t n : {end.recoils, end.sputtered, end.vacancies}) {
                out += ',';
                out += std::to_string(n);
            }
        }
        out += '\n';
    };
}

std::string formatDistributions(const Distributions& d) {
    std::string out = "distribution,fromNm,toNm,ions,fractionPerNm\n";
    const double w = d.binNm();
    const double perNm = d.atRest() > 0 ? 1.0 / (static_cast<double>(d.atRest()) * w) : 0.0;
    auto write = [&](const char* name, const std::map<long long, std::uint64_t>& bins) {
        for (const auto& [k, n] : distributionRows(bins)) {
            out += name;
            out += ',';
            appendExact(out, static_cast<double>(k) * w);
            out += ',';
            appendExact(out, static_cast<double>(k + 1) * w);
            out += ',' + std::to_string(n) + ',';
            appendExact(out, static_cast<double>(n) * perNm);
            out += '\n';
        }
    };
    write("depth", d.depth());
    write("lateral", d.lateral());
    write("radial", d.radial());
    return out;
}

std::string formatElementRecords(const BatchOptions& options) {
    std::string out;
    for (const ElementRecordRead& r : options.elementRecords) {
        out += "elementRecord " + r.value + " record " + std::to_string(r.record) + " of " + r.file + ": " + r.text + "\n";
    }
    return out;
}

std::string formatConstants(const PreparedRun& prepared) {
    const RunConstants& c = prepared.constants;
    const StoppingConstants& s = prepared.stopping;
    const ScatteringTables& t = prepared.tables;
    const NamedValue lines[] = {
        {"beamAngle", c.beamAngle},
        {"cosTilt", c.cosTilt},
        {"sinTilt", c.sinTilt},
        {"cutoffEnergyEV", c.cutoffEnergyEV},
        {"massRatio", c.massRatio},
        {"maxTransferFactor", c.maxTransferFactor},
        {"screeningLength", c.screeningLength},
        {"reducedEnergyPerKeV", c.reducedEnergyPerKeV},
        {"reducedRangeFactor", c.reducedRangeFactor},
        {"lindhardK", c.lindhardK},
        {"initialReducedEnergy", c.initialReducedEnergy},
        {"cutoffReducedEnergy", c.cutoffReducedEnergy},
        {"screeningArea", c.screeningArea},
        {"atomicRadius", c.atomicRadiusAngstrom},
        {"atomicArea", c.atomicAreaAngstrom2},
        {"maxImpactCap", c.maxImpactCap},
        {"cappedFreePath", c.cappedFreePath},
        {"plotScaleNm", c.plotScaleNm},
        {"freePathUnit", s.freePathUnit},
        {"electronicCoefficient", s.electronicCoefficient},
        {"lowEnergyLimit", s.lowEnergyLimit},
        {"highEnergyLimit", s.highEnergyLimit},
        {"betheArgumentFactor", s.betheArgumentFactor},
        {"betheCoefficient", s.betheCoefficient},
        {"betheCorrection", s.betheCorrection},
        {"pointsPerDecade", static_cast<double>(t.pointsPerDecade)},
        {"minSinHalfAngle", t.minSinHalfAngle},
        {"angleCount", static_cast<double>(t.angleCount)},
    };
    std::string out;
    for (const NamedValue& line : lines) out += std::string(line.name) + " " + number(line.value) + "\n";
    out += "searchSteps";
    for (int step : t.searchSteps) {
        out += ' ';
        out += std::to_string(step);
    }
    out += "\n";
    return out;
}

std::string formatUniversalConstants(const universal::UniversalTransport& transport) {
    const universal::StoppingCoefficients& k = transport.electronicCoefficients();
    const NamedValue lines[] = {
        {"cutoffEnergyEV", transport.setup().cutoffEv},
        {"screeningLengthAngstrom", transport.screeningAngstrom()},
        {"reducedEnergyPerEV", transport.reducedEnergyPerEv()},
        {"atomsPerAngstrom3", transport.atomsPerAngstrom3()},
        {"freePathAngstrom", transport.freePathAngstrom()},
        {"maxImpactAngstrom", transport.maxImpactAngstrom()},
        {"lindhardPerRootEV", k.lindhardPerRootEv},
        {"betheTimesEnergy", k.betheTimesEnergy},
        {"betheLogPerEV", k.betheLogPerEv},
        {"mehlerPoints", static_cast<double>(universal::mehlerPoints)},
    };
    std::string out = std::string("stopping ") + universal::stoppingChoiceName(transport.setup().stopping) + "\n";
    for (const NamedValue& line : lines) out += std::string(line.name) + " " + number(line.value) + "\n";
    return out;
}

}  // namespace zephos::batch
