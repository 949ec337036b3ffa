// The TOML run file: read into the options' own arguments, every key and value checked as
// the command line checks them, and written from a run's options.
#include "batch/run_config.h"

#include <fstream>
#include <sstream>
#include <string_view>

#include <toml++/toml.h>

namespace zephos::batch {
namespace {

std::string position(const std::string& path, const toml::source_position& at) {
    return path + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

// The characters of the file between two positions of one line (columns from 1; end
// excluded): a number's token as written, so that the run keeps the text typed.
std::string tokenText(const std::vector<std::string>& lines, const toml::source_region& region) {
    if (region.begin.line == 0 || region.begin.line != region.end.line || region.begin.line > lines.size()) {
        return "";
    }
    const std::string& line = lines[region.begin.line - 1];
    const std::size_t from = region.begin.column - 1, to = region.end.column - 1;
    if (from >= to || to > line.size()) return "";
    std::string token = line.substr(from, to - from);
    // TOML's digit separators are no part of the number.
    std::erase(token, '_');
    return token;
}

// A TOML number literal for text, when text is one; else a string, which --config reads
// as the option's text all the same.
std::string numberLiteral(const std::string& text) {
    try {
        const toml::table probe = toml::parse(std::string_view("v = " + text));
        if (probe["v"].is_number()) return text;
    } catch (const toml::parse_error&) {
    }
    std::ostringstream quoted;
    quoted << toml::value<std::string>(text);
    return quoted.str();
}

}  // namespace

bool readRunConfig(const std::string& path, std::vector<std::string>& args, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "--config: cannot read '" + path + "'";
        return false;
    }
    std::stringstream whole;
    whole << file.rdbuf();
    if (file.bad()) {
        error = "--config: cannot read '" + path + "'";
        return false;
    }
    const std::string text = whole.str();
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }
    toml::table table;
    try {
        table = toml::parse(std::string_view(text), std::string_view(path));
    } catch (const toml::parse_error& failure) {
        error = position(path, failure.source().begin) + ": not TOML: " + std::string(failure.description());
        return false;
    }
    for (auto&& [key, node] : table) {
        const std::string name(key.str());
        const std::string where = position(path, node.source().begin) + ": ";
        const OptionKind kind = optionKind("--" + name);
        if (kind == OptionKind::unknown) {
            error = where + "unknown key '" + name + "' (the keys are the options without their dashes; see --help)";
            return false;
        }
        if (name == "config" || name == "print-config" || name == "help" || name == "version") {
            error = where + "the key '" + name + "' has no place in a run file";
            return false;
        }
        if (node.is_table() || node.is_array()) {
            error = where + "'" + name + "' is " + (node.is_table() ? "a table" : "an array") +
                    "; an option's value is a number, a string or true/false";
            return false;
        }
        if (kind == OptionKind::flag) {
            if (!node.is_boolean()) {
                error = where + "'" + name + "' is a switch: true or false";
                return false;
            }
            if (node.as_boolean()->get()) args.push_back("--" + name);
            continue;
        }
        if (node.is_boolean()) {
            error = where + "'" + name + "' takes a value, not true or false";
            return false;
        }
        if (node.is_string()) {
            args.push_back("--" + name + "=" + node.as_string()->get());
        } else if (node.is_integer()) {
            args.push_back("--" + name + "=" + std::to_string(node.as_integer()->get()));
        } else if (node.is_floating_point()) {
            const std::string token = tokenText(lines, node.source());
            if (token.empty()) {
                error = where + "'" + name + "': the number cannot be read as written";
                return false;
            }
            args.push_back("--" + name + "=" + token);
        } else {
            error = where + "'" + name + "': a date or time is no option's value";
            return false;
        }
    }
    return true;
}

std::string formatRunConfig(const BatchOptions& options) {
    std::string out =
        "# zephos-batch run options: zephos-batch --config FILE runs them again; options on\n"
        "# the command line override them. An option left to its default is a comment.\n";
    for (const OptionValue& v : optionValues(options)) {
        std::string line;
        if (v.kind == OptionValue::Kind::flag) {
            line = v.key + " = " + v.value;
        } else if (v.value.empty()) {
            line = "# " + v.key + " =";
        } else if (v.kind == OptionValue::Kind::number) {
            line = v.key + " = " + numberLiteral(v.value);
        } else {
            std::ostringstream quoted;
            quoted << toml::value<std::string>(v.value);
            line = v.key + " = " + quoted.str();
        }
        if (line.size() < 28) line.resize(28, ' ');
        out += line + "  # " + v.meaning + "\n";
    }
    return out;
}

}  // namespace zephos::batch
