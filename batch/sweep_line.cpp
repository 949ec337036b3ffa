// The strict JSON reader of a sweep line: one object of scalar values, every byte checked.
#include "batch/sweep_line.h"

#include <cstdint>
#include <cstdio>
#include <set>

#include "batch/batch_options.h"

namespace zephos::batch {
namespace {

enum class ValueKind { string, number, boolean, null };

struct Value {
    ValueKind kind = ValueKind::null;
    std::string text;  // a string's characters, a number's token as written, "true", "false"
};

// A key or a value shown in a message: printable ASCII, at most 40 bytes.
std::string shown(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 40)) {
        const auto u = static_cast<unsigned char>(c);
        out += u >= 0x20 && u < 0x7F ? c : '?';
    }
    if (text.size() > 40) out += "...";
    return "'" + out + "'";
}

// What a line holds where its object should begin, in words.
std::string describeLineStart(std::string_view rest) {
    const auto starts = [&](std::string_view word) { return rest.substr(0, word.size()) == word; };
    if (starts("\xEF\xBB\xBF")) return "a byte-order mark (EF BB BF)";
    const unsigned char c = static_cast<unsigned char>(rest.front());
    if (c == '[') return "an array";
    if (c == '"') return "a string";
    if (starts("null")) return "null";
    if (starts("true") || starts("false")) return "a truth value";
    if (c == '-' || (c >= '0' && c <= '9')) return "a number";
    if (c < 0x20 || c >= 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", c);
        return std::string("the byte ") + hex + " (not text)";
    }
    return "the text " + shown(rest);
}

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    void skipSpace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
    }
    bool atEnd() const { return i_ >= s_.size(); }
    char peek() const { return atEnd() ? '\0' : s_[i_]; }
    bool take(char c) {
        if (peek() != c || atEnd()) return false;
        ++i_;
        return true;
    }
    std::string where() const { return "at byte " + std::to_string(i_ + 1); }
    std::size_t offset() const { return i_; }

    // After the opening quote: the characters up to the closing one, as UTF-8.
    bool readString(std::string& out, std::string& error) {
        for (;;) {
            if (atEnd()) {
                error = "a string is not closed";
                return false;
            }
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20) {
                error = "a control character in a string " + where();
                return false;
            }
            if (c == '\\') {
                if (!readEscape(out, error)) return false;
                continue;
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++i_;
                continue;
            }
            const std::size_t length = utf8Length();
            if (length == 0) {
                error = "invalid UTF-8 " + where();
                return false;
            }
            out.append(s_.substr(i_, length));
            i_ += length;
        }
    }

    // A number by JSON's grammar; its token is kept as written.
    bool readNumber(std::string& out, std::string& error) {
        const std::size_t from = i_;
        take('-');
        if (take('0')) {
        } else if (peek() >= '1' && peek() <= '9') {
            digits();
        } else {
            error = "a number without digits " + where();
            return false;
        }
        if (take('.') && digits() == 0) {
            error = "no digit after a decimal point " + where();
            return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++i_;
            if (!take('+')) take('-');
            if (digits() == 0) {
                error = "no digit in an exponent " + where();
                return false;
            }
        }
        out = std::string(s_.substr(from, i_ - from));
        return true;
    }

    bool readWord(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;

    std::size_t digits() {
        const std::size_t from = i_;
        while (peek() >= '0' && peek() <= '9' && !atEnd()) ++i_;
        return i_ - from;
    }

    bool hex4(std::uint32_t& code) {
        if (s_.size() - i_ < 4) return false;
        code = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_ + static_cast<std::size_t>(k)];
            int v;
            if (c >= '0' && c <= '9') v = c - '0';
            else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
            else return false;
            code = code * 16 + static_cast<std::uint32_t>(v);
        }
        i_ += 4;
        return true;
    }

    bool readEscape(std::string& out, std::string& error) {
        ++i_;  // the backslash
        if (atEnd()) {
            error = "a string is not closed";
            return false;
        }
        const char c = s_[i_++];
        switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default:
            --i_;
            error = "an unknown escape in a string " + where();
            return false;
        }
        std::uint32_t code = 0;
        if (!hex4(code)) {
            error = "\\u without four hexadecimal digits " + where();
            return false;
        }
        if (code >= 0xDC00 && code <= 0xDFFF) {
            error = "a lone low surrogate in a string " + where();
            return false;
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!readWord("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                error = "a high surrogate without its low surrogate " + where();
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code == 0) {
            error = "U+0000 in a string " + where();
            return false;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        return true;
    }

    // The length of the valid UTF-8 character of two to four bytes at i_, or 0.
    std::size_t utf8Length() const {
        const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s_[i_ + k]); };
        const unsigned char c = at(0);
        std::size_t length;
        std::uint32_t code;
        if (c >= 0xC2 && c <= 0xDF) { length = 2; code = c & 0x1Fu; }
        else if (c >= 0xE0 && c <= 0xEF) { length = 3; code = c & 0x0Fu; }
        else if (c >= 0xF0 && c <= 0xF4) { length = 4; code = c & 0x07u; }
        else return 0;
        if (s_.size() - i_ < length) return 0;
        for (std::size_t k = 1; k < length; ++k) {
            if ((at(k) & 0xC0) != 0x80) return 0;
            code = (code << 6) | (at(k) & 0x3Fu);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF are not characters.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return 0;
        }
        return length;
    }
};

SweepLine failed(std::string error) {
    SweepLine line;
    line.kind = SweepLine::Kind::error;
    line.error = std::move(error);
    return line;
}

bool plainKey(const std::string& key) {
    if (key.empty() || key.front() == '-') return false;
    for (char c : key) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

}  // namespace

SweepLine parseSweepLine(std::string_view text) {
    Reader in(text);
    in.skipSpace();
    if (in.atEnd()) {
        SweepLine blank;
        blank.kind = SweepLine::Kind::blank;
        return blank;
    }
    if (!in.take('{')) {
        return failed("not a JSON object: " + describeLineStart(text.substr(in.offset())) +
                      " " + in.where() + ", where a line's object must begin with {");
    }
    SweepLine line;
    line.kind = SweepLine::Kind::run;
    std::set<std::string> keys;
    std::string error;
    in.skipSpace();
    if (!in.take('}')) {
        for (;;) {
            in.skipSpace();
            if (!in.take('"')) return failed("a key in double quotes expected " + in.where());
            std::string key;
            if (!in.readString(key, error)) return failed(error);
            in.skipSpace();
            if (!in.take(':')) return failed("':' expected after the key " + shown(key) + " " + in.where());
            in.skipSpace();
            Value value;
            const char c = in.peek();
            if (in.atEnd()) return failed("the value of " + shown(key) + " is missing");
            if (c == '"') {
                in.take('"');
                value.kind = ValueKind::string;
                if (!in.readString(value.text, error)) return failed(error);
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                value.kind = ValueKind::number;
                if (!in.readNumber(value.text, error)) return failed(error);
            } else if (in.readWord("true")) {
                value = {ValueKind::boolean, "true"};
            } else if (in.readWord("false")) {
                value = {ValueKind::boolean, "false"};
            } else if (in.readWord("null")) {
                value = {ValueKind::null, ""};
            } else if (c == '[' || c == '{') {
                return failed("the value of " + shown(key) +
                              " is an array or an object: give a number, a string, true, false or null");
            } else {
                return failed("a value expected for " + shown(key) + " " + in.where());
            }

            if (!keys.insert(key).second) return failed("the key " + shown(key) + " is given twice");
            const std::string option = "--" + key;
            const OptionKind kind = plainKey(key) ? optionKind(option) : OptionKind::unknown;
            if (kind == OptionKind::unknown) {
                return failed("unknown key " + shown(key) + " (the keys are the options without their dashes; see --help)");
            }
            if (key == "help" || key == "version" || key == "constants" || key == "sweep" ||
                key == "config" || key == "print-config") {
                return failed("the key " + shown(key) + " has no place on a sweep line");
            }
            if (kind == OptionKind::flag) {
                if (value.kind != ValueKind::boolean) {
                    return failed(option + " is a flag: give true or false, not " +
                                  (value.kind == ValueKind::null ? std::string("null") : shown(value.text)));
                }
                if (value.text == "true") line.args.push_back(option);
            } else if (value.kind == ValueKind::boolean) {
                return failed(option + " takes a number or a string, not " + value.text);
            } else if (value.kind == ValueKind::null) {
                line.args.push_back(option);
            } else {
                line.args.push_back(option + "=" + value.text);
            }
            line.threadsGiven |= key == "threads";

            in.skipSpace();
            if (in.take('}')) break;
            if (!in.take(',')) return failed("',' or '}' expected " + in.where());
        }
    }
    in.skipSpace();
    if (!in.atEnd()) return failed("text after the object " + in.where());
    return line;
}

}  // namespace zephos::batch
