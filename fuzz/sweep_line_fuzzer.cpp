// Fuzzes zephos-batch's sweep lines: the input is one line. Besides not crashing:
// - reading is deterministic, and blank exactly when the line is whitespace alone;
// - a refused line says why, in one line of printable text, and gives no options;
// - an accepted line's options are known, each named once, none of those a sweep refuses,
//   flags without a value, values valid UTF-8 without U+0000; whitespace around the object
//   changes nothing, and the options written back as a JSON line (raw and with every
//   character escaped) read back the same;
// - the option reader takes or refuses the line's options exactly as it does the same
//   options typed "--name value" on a command line, and as the sweep hands them over, after
//   the command line that named the sweep.
#include "batch/batch_options.h"
#include "batch/sweep_line.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace zephos;
using namespace zephos::batch;

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "sweep line property broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

bool sameLine(const SweepLine& a, const SweepLine& b) {
    return a.kind == b.kind && a.args == b.args && a.threadsGiven == b.threadsGiven && a.error == b.error;
}

// The code points of a valid UTF-8 text without U+0000, or false.
bool decodeUtf8(std::string_view text, std::vector<std::uint32_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length;
        std::uint32_t code;
        if (c == 0) return false;
        if (c < 0x80) { length = 1; code = c; }
        else if (c >= 0xC2 && c <= 0xDF) { length = 2; code = c & 0x1Fu; }
        else if (c >= 0xE0 && c <= 0xEF) { length = 3; code = c & 0x0Fu; }
        else if (c >= 0xF0 && c <= 0xF4) { length = 4; code = c & 0x07u; }
        else return false;
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            code = (code << 6) | (b & 0x3Fu);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        out.push_back(code);
        i += length;
    }
    return true;
}

// A JSON string of text (valid UTF-8): with escapeAll every character past ASCII as \u
// (surrogate pairs beyond U+FFFF), otherwise the characters as they are.
std::string jsonString(std::string_view text, bool escapeAll) {
    std::vector<std::uint32_t> codes;
    if (!decodeUtf8(text, codes)) fail("an option value is not valid UTF-8", std::string(text));
    std::string out = "\"";
    auto u = [&](std::uint32_t code) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(code));
        out += hex;
    };
    std::size_t at = 0;
    for (std::uint32_t code : codes) {
        const std::size_t length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (code == '"' || code == '\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code < 0x20) {
            u(code);
        } else if (code < 0x80 || !escapeAll) {
            out.append(text.substr(at, length));
        } else if (code < 0x10000) {
            u(code);
        } else {
            u(0xD800 + ((code - 0x10000) >> 10));
            u(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        at += length;
    }
    return out + "\"";
}

std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) out += "[" + a + "] ";
    return out;
}

// Whether two readings of options came out alike; the sweep's own two switches aside when
// sweepAside.
bool sameResult(const ParseResult& a, const ParseResult& b, bool sweepAside) {
    if (a.ok != b.ok || a.error != b.error) return false;
    if (!a.ok) return true;
    const BatchOptions& x = a.options;
    const BatchOptions& y = b.options;
    const SimulationParameters& p = x.parameters;
    const SimulationParameters& q = y.parameters;
    auto same = [](double u, double v) { return u == v || (u != u && v != v); };
    const bool parameters =
        p.specimenMode == q.specimenMode && same(p.trajectoryZoom, q.trajectoryZoom) &&
        p.ionCount == q.ionCount && same(p.ionZ, q.ionZ) && same(p.targetZ, q.targetZ) &&
        same(p.ionMass, q.ionMass) && same(p.targetMass, q.targetMass) &&
        same(p.beamVoltageKv, q.beamVoltageKv) && same(p.densityGPerCc, q.densityGPerCc) && same(p.tiltDeg, q.tiltDeg) &&
        std::strcmp(p.ionName, q.ionName) == 0 && std::strcmp(p.eoText, q.eoText) == 0 &&
        std::strcmp(p.nText, q.nText) == 0 && std::strcmp(p.tzText, q.tzText) == 0 &&
        std::strcmp(p.twText, q.twText) == 0 && std::strcmp(p.rhoText, q.rhoText) == 0 &&
        std::strcmp(p.tiltText, q.tiltText) == 0 && std::strcmp(p.zoomText, q.zoomText) == 0 &&
        std::strcmp(p.specimenName, q.specimenName) == 0;
    return parameters && x.seed == y.seed && x.ionCount == y.ionCount && x.threads == y.threads &&
           x.engine == y.engine && x.engineText == y.engineText && x.output == y.output &&
           x.help == y.help && x.version == y.version && x.ionsOutPath == y.ionsOutPath &&
           x.histogramPath == y.histogramPath && x.pngPath == y.pngPath && same(x.binNm, y.binNm) &&
           (sweepAside || (x.quiet == y.quiet && x.sweepPath == y.sweepPath));
}

const ElementFolders& folders() {
    static const ElementFolders shipped{{ZEPHOS_FUZZ_DATA_DIR}};
    return shipped;
}

void checkAccepted(const std::string& line, const SweepLine& read) {
    std::set<std::string> names;
    bool threads = false;
    std::string json = "{";
    std::string jsonEscaped = "{";
    for (const std::string& arg : read.args) {
        if (arg.rfind("--", 0) != 0) fail("an option without its dashes", line);
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const std::string key = name.substr(2);
        const OptionKind kind = optionKind(name);
        if (kind == OptionKind::unknown) fail("an unknown option taken", line + "\n" + arg);
        if (name == "--help" || name == "--version" || name == "--constants" || name == "--sweep") {
            fail("an option that has no place on a sweep line taken", line + "\n" + arg);
        }
        if (!names.insert(name).second) fail("an option given twice", line + "\n" + joined(read.args));
        if (kind == OptionKind::flag && eq != std::string::npos) fail("a flag with a value", line + "\n" + arg);
        threads |= name == "--threads";
        if (json.size() > 1) {
            json += ", ";
            jsonEscaped += ",";
        }
        json += "\"" + key + "\": ";
        jsonEscaped += "\"" + key + "\":";
        if (kind == OptionKind::flag) {
            json += "true";
            jsonEscaped += "true";
        } else if (eq == std::string::npos) {
            json += "null";
            jsonEscaped += "null";
        } else {
            json += jsonString(std::string_view(arg).substr(eq + 1), false);
            jsonEscaped += jsonString(std::string_view(arg).substr(eq + 1), true);
        }
    }
    if (threads != read.threadsGiven) fail("threadsGiven does not match the options", line);
    if (!read.error.empty()) fail("an accepted line with an error", line);

    // Whitespace around the object, and the options written back, read the same.
    for (const std::string& again : {" \t" + line + "\r\n ", json + "}", jsonEscaped + "}"}) {
        const SweepLine other = parseSweepLine(again);
        if (!sameLine(other, read)) {
            fail("the same options written otherwise read otherwise",
                 line + "\n" + again + "\n" + joined(read.args) + "\n" + joined(other.args) + other.error);
        }
    }

    // The same options typed, each value its own argument where the reader takes it so (a
    // value beginning with -- would be taken for the next option).
    std::vector<std::string> typed;
    for (const std::string& arg : read.args) {
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos || arg.compare(eq + 1, 2, "--") == 0) {
            typed.push_back(arg);
        } else {
            typed.push_back(arg.substr(0, eq));
            typed.push_back(arg.substr(eq + 1));
        }
    }
    const ParseResult asLine = parseBatchOptions(read.args, folders());
    const ParseResult asTyped = parseBatchOptions(typed, folders());
    if (!sameResult(asLine, asTyped, false)) {
        fail("the line's options and the same options typed are read differently",
             line + "\n" + joined(read.args) + ": " + asLine.error + "\n" + joined(typed) + ": " + asTyped.error);
    }
    if (!asLine.ok && asLine.error.empty()) fail("options refused without a message", line);
    // As the sweep reads them: after the command line that named the sweep.
    std::vector<std::string> inSweep = {"--sweep", "lines.jsonl", "--quiet"};
    inSweep.insert(inSweep.end(), read.args.begin(), read.args.end());
    const ParseResult asSwept = parseBatchOptions(inSweep, folders());
    if (!sameResult(asLine, asSwept, true)) {
        fail("the line's options read otherwise after the sweep's command line",
             line + "\n" + asLine.error + "\n" + asSwept.error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const SweepLine read = parseSweepLine(line);
    if (!sameLine(read, parseSweepLine(line))) fail("two readings of one line differ", line);

    const bool whitespace = line.find_first_not_of(" \t\r\n") == std::string::npos;
    if (whitespace != (read.kind == SweepLine::Kind::blank)) fail("blank is not whitespace alone", line);

    switch (read.kind) {
    case SweepLine::Kind::blank:
        if (!read.args.empty() || !read.error.empty()) fail("a blank line with options or an error", line);
        break;
    case SweepLine::Kind::error:
        if (read.error.empty()) fail("a refused line without a message", line);
        for (char c : read.error) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
                fail("a message that is not one line of printable text", line + "\n" + read.error);
            }
        }
        if (!read.args.empty() || read.threadsGiven) fail("a refused line with options", line);
        break;
    case SweepLine::Kind::run:
        checkAccepted(line, read);
        break;
    }
    return 0;
}
