// The sweep line's JSON reader on its own: what it turns into options, and every way a
// line is not one flat JSON object.
#include "batch/sweep_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephos::batch {
namespace {

TEST(SweepLine, TurnsKeysIntoOptionsAsTyped) {
    struct Case {
        std::string line;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {R"({"kv": 10, "ions": 200, "seed": 1})", {"--kv=10", "--ions=200", "--seed=1"}},
        {" \t{ } \r", {}},
        {R"({"ions":1e6,"tilt":-0.5E+1})", {"--ions=1e6", "--tilt=-0.5E+1"}},
        {R"({"json": true, "quiet": false})", {"--json"}},
        {R"({"tilt": null})", {"--tilt"}},
        {R"({"kv": "30"})", {"--kv=30"}},
        {R"({"ion-name": "a\"b\\c\/d\u00e9\ud83d\ude00 \t"})", {"--ion-name=a\"b\\c/d\xC3\xA9\xF0\x9F\x98\x80 \t"}},
        {"{\"ion-name\": \"\xC3\xA9\"}", {"--ion-name=\xC3\xA9"}},
        {R"({"png": "a=b.png"})", {"--png=a=b.png"}},
    };
    for (const Case& c : cases) {
        const SweepLine line = parseSweepLine(c.line);
        ASSERT_EQ(line.kind, SweepLine::Kind::run) << c.line << ": " << line.error;
        EXPECT_EQ(line.args, c.args) << c.line;
    }
    EXPECT_TRUE(parseSweepLine(R"({"threads": 1})").threadsGiven);
    EXPECT_FALSE(parseSweepLine(R"({"ions": 1})").threadsGiven);
    EXPECT_EQ(parseSweepLine("").kind, SweepLine::Kind::blank);
    EXPECT_EQ(parseSweepLine(" \t\r").kind, SweepLine::Kind::blank);
}

TEST(SweepLine, RefusesAllButOneFlatObject) {
    struct Case {
        std::string line;
        const char* error;  // a part of the message
    };
    const Case cases[] = {
        // What stands where the object should begin is named.
        {"[1,2]", "not a JSON object: an array at byte 1, where a line's object must begin with {"},
        {"null", "not a JSON object: null at byte 1"},
        {"  42", "not a JSON object: a number at byte 3"},
        {R"("kv")", "not a JSON object: a string at byte 1"},
        {"\xEF\xBB\xBF{\"kv\": 10}", "not a JSON object: a byte-order mark (EF BB BF) at byte 1"},
        {std::string("\x00\x01", 2), "not a JSON object: the byte 00 (not text) at byte 1"},
        {"\x89PNG", "not a JSON object: the byte 89 (not text) at byte 1"},
        {"kv: 10", "not a JSON object: the text 'kv: 10' at byte 1"},
        {R"({"kv": 10} {"ions": 1})", "text after the object"},
        {R"({"kv": 10,})", "a key in double quotes expected"},
        {R"({kv: 10})", "a key in double quotes expected"},
        {R"({"kv" 10})", "':' expected"},
        {R"({"kv": 10)", "',' or '}' expected"},
        {R"({"kv": })", "a value expected"},
        {R"({"kv":)", "is missing"},
        {R"({"kv": 010})", "',' or '}' expected"},
        {R"({"kv": +10})", "a value expected"},
        {R"({"kv": .5})", "a value expected"},
        {R"({"kv": 1.})", "no digit after a decimal point"},
        {R"({"kv": 1e})", "no digit in an exponent"},
        {R"({"kv": -})", "a number without digits"},
        {R"({"kv": NaN})", "a value expected"},
        {R"({"kv": True})", "a value expected"},
        {R"({"kv": [10]})", "an array or an object"},
        {R"({"kv": {"v": 10}})", "an array or an object"},
        {R"({"kv": 10, "kv": 20})", "given twice"},
        {R"({"KV": 10})", "unknown key 'KV'"},
        {R"({"--kv": 10})", "unknown key '--kv'"},
        {R"({"kv=5": 10})", "unknown key 'kv=5'"},
        {R"({"": 10})", "unknown key ''"},
        {R"({"velocity": 10})", "unknown key 'velocity'"},
        {R"({"help": true})", "no place on a sweep line"},
        {R"({"sweep": "other.jsonl"})", "no place on a sweep line"},
        {R"({"constants": true})", "no place on a sweep line"},
        {R"({"version": true})", "no place on a sweep line"},
        {R"({"json": 1})", "--json is a flag: give true or false, not '1'"},
        {R"({"quiet": null})", "--quiet is a flag: give true or false, not null"},
        {R"({"kv": true})", "--kv takes a number or a string, not true"},
        {R"({"ion-name": "a)", "a string is not closed"},
        {R"({"ion-name": "a\)", "a string is not closed"},
        {"{\"ion-name\": \"a\tb\"}", "a control character"},
        {R"({"ion-name": "\x41"})", "an unknown escape"},
        {R"({"ion-name": "\u12"})", "four hexadecimal digits"},
        {R"({"ion-name": "\u0000"})", "U+0000"},
        {R"({"ion-name": "\udc00"})", "a lone low surrogate"},
        {R"({"ion-name": "\ud800x"})", "without its low surrogate"},
        {R"({"ion-name": "\ud800\u0041"})", "without its low surrogate"},
        {"{\"ion-name\": \"\xC3\"}", "invalid UTF-8"},
        {"{\"ion-name\": \"\xC0\xAF\"}", "invalid UTF-8"},
        {"{\"ion-name\": \"\xED\xA0\x80\"}", "invalid UTF-8"},
        {"{\"ion-name\": \"\xF4\x90\x80\x80\"}", "invalid UTF-8"},
        {std::string("{\"kv\": 1\0}", 10), "',' or '}' expected"},
    };
    for (const Case& c : cases) {
        const SweepLine line = parseSweepLine(c.line);
        ASSERT_EQ(line.kind, SweepLine::Kind::error) << c.line;
        EXPECT_NE(line.error.find(c.error), std::string::npos) << c.line << " gave: " << line.error;
    }
}

}  // namespace
}  // namespace zephos::batch
