// The formula and pair reader: a recursive descent over the text with every count, product
// and depth bounded, so no text can make it loop, recurse deeply or overflow.
#include "companions/solcalc/solid_formula.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace zephos {
namespace {

constexpr std::array<std::string_view, lastElement + 1> symbols{
    "",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si",
    "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu",
    "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru",
    "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr",
    "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",
    "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    "Th", "Pa", "U"};

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// What a character is called in a message: printable ASCII as itself, anything else by code.
std::string shown(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u > 32 && u < 127) return std::string("\"") + c + "\"";
    if (u == 32) return "a blank";
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", u);
    return std::string("the byte ") + code;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    FormulaReading formula() {
        std::vector<ElementAmount> amounts;
        if (!sequence(amounts, 0)) return failure();
        skipBlanks();
        if (at_ < text_.size()) {
            return fail(text_[at_] == ')' ? "a \")\" without its \"(\""
                                          : shown(text_[at_]) + " is not part of a formula");
        }
        if (amounts.empty()) return fail("no element is given", true);
        return success(std::move(amounts));
    }

    FormulaReading pairs() {
        std::vector<ElementAmount> amounts;
        for (;;) {
            while (at_ < text_.size() && (isBlank(text_[at_]) || text_[at_] == ',' ||
                                          text_[at_] == ';'))
                ++at_;
            if (at_ >= text_.size()) break;
            const std::size_t start = at_;
            int z = 0;
            if (!symbol(z)) return failure();
            skipBlanks();
            if (at_ >= text_.size() || text_[at_] != ':')
                return fail("a \":\" and a fraction must follow " + std::string(symbols[z]));
            ++at_;
            skipBlanks();
            double fraction = 0;
            if (at_ >= text_.size() || !(isDigit(text_[at_]) || text_[at_] == '.' ||
                                         text_[at_] == '-' || text_[at_] == '+'))
                return fail("a fraction must follow " + std::string(symbols[z]) + ":");
            if (!count(fraction)) return failure();
            for (const ElementAmount& a : amounts) {
                if (a.atomicNumber == z) {
                    at_ = start;
                    return fail(std::string(symbols[z]) + " is given twice");
                }
            }
            amounts.push_back({z, fraction});
        }
        if (amounts.empty()) return fail("no element is given", true);
        return success(std::move(amounts));
    }

private:
    bool sequence(std::vector<ElementAmount>& amounts, int depth) {
        for (;;) {
            skipBlanks();
            if (at_ >= text_.size() || text_[at_] == ')') return true;
            std::vector<ElementAmount> part;
            const char c = text_[at_];
            if (c == '(') {
                if (depth >= nestingLimit) {
                    return setError("parentheses nest deeper than " +
                                    std::to_string(nestingLimit));
                }
                const std::size_t open = at_;
                ++at_;
                if (!sequence(part, depth + 1)) return false;
                if (at_ >= text_.size()) {
                    at_ = open;
                    return setError("a \"(\" without its \")\"");
                }
                ++at_;   // the ")"
                if (part.empty()) {
                    at_ = open;
                    return setError("\"()\" holds no element");
                }
            } else if (isUpper(c) || isLower(c)) {
                int z = 0;
                if (!symbol(z)) return false;
                part.push_back({z, 1.0});
            } else if (isDigit(c) || c == '.' || c == '-' || c == '+') {
                return setError("a count must follow an element or a \")\"");
            } else {
                return setError(shown(c) + " is not part of a formula");
            }
            double factor = 1.0;
            skipBlanks();
            if (at_ < text_.size() && (isDigit(text_[at_]) || text_[at_] == '.' ||
                                       text_[at_] == '-' || text_[at_] == '+')) {
                if (!count(factor)) return false;
            }
            for (ElementAmount& a : part) {
                if (!add(amounts, a.atomicNumber, a.atoms * factor)) return false;
            }
        }
    }

    // An upper-case letter and an optional lower-case one. "Co" is cobalt; "CO" carbon and
    // oxygen; a lower-case start is refused with a hint rather than guessed.
    bool symbol(int& z) {
        const std::size_t start = at_;
        if (!isUpper(text_[at_])) {
            return setError("an element symbol begins with a capital letter (" +
                            shown(text_[at_]) + ")");
        }
        std::size_t end = at_ + 1;
        if (end < text_.size() && isLower(text_[end])) ++end;
        z = atomicNumberOf(text_.substr(start, end - start));
        if (z == 0) {
            return setError(std::string(text_.substr(start, end - start)) +
                            " is not an element from H to U");
        }
        at_ = end;
        return true;
    }

    // A whole or decimal number above zero and at most countLimit, no sign or exponent.
    bool count(double& value) {
        const std::size_t start = at_;
        if (text_[at_] == '-' || text_[at_] == '+') {
            return setError(text_[at_] == '-' ? "a count or fraction must be above zero"
                                              : "a count is written without a sign");
        }
        std::size_t end = at_;
        while (end < text_.size() && isDigit(text_[end])) ++end;
        if (end < text_.size() && text_[end] == '.') {
            ++end;
            while (end < text_.size() && isDigit(text_[end])) ++end;
        }
        const std::string_view digits = text_.substr(start, end - start);
        if (digits == ".") return setError("\".\" is not a number");
        double parsed = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(),
                                               parsed, std::chars_format::fixed);
        if (ec == std::errc::result_out_of_range || (ec == std::errc() && parsed > countLimit)) {
            return setError(std::string(digits) + " is too large a count (at most 1000000)");
        }
        if (ec != std::errc() || ptr != digits.data() + digits.size()) {
            return setError(std::string(digits) + " is not a number");
        }
        if (!(parsed > 0)) return setError("a count or fraction must be above zero");
        at_ = end;
        value = parsed;
        return true;
    }

    bool add(std::vector<ElementAmount>& amounts, int z, double atoms) {
        for (ElementAmount& a : amounts) {
            if (a.atomicNumber == z) {
                a.atoms += atoms;
                if (!(a.atoms <= amountLimit)) return setError("the counts multiply up too far");
                return true;
            }
        }
        if (!(atoms <= amountLimit)) return setError("the counts multiply up too far");
        amounts.push_back({z, atoms});
        return true;
    }

    void skipBlanks() {
        while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
    }

    bool setError(std::string message) {
        error_ = std::move(message);
        errorAt_ = at_ + 1;
        return false;
    }
    FormulaReading failure() const {
        FormulaReading r;
        r.error = error_;
        r.errorAt = errorAt_;
        return r;
    }
    FormulaReading fail(std::string message, bool whole = false) {
        setError(std::move(message));
        if (whole) errorAt_ = 0;
        return failure();
    }
    static FormulaReading success(std::vector<ElementAmount> amounts) {
        FormulaReading r;
        r.ok = true;
        r.elements = std::move(amounts);
        return r;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string error_;
    std::size_t errorAt_ = 0;
};

}  // namespace

std::string_view elementSymbol(int atomicNumber) {
    if (atomicNumber < 1 || atomicNumber > lastElement) return "";
    return symbols[static_cast<std::size_t>(atomicNumber)];
}

int atomicNumberOf(std::string_view symbol) {
    if (symbol.empty()) return 0;
    for (int z = 1; z <= lastElement; ++z) {
        if (symbols[static_cast<std::size_t>(z)] == symbol) return z;
    }
    return 0;
}

FormulaReading readFormula(std::string_view text) {
    if (text.size() > formulaLengthLimit) {
        FormulaReading r;
        r.error = "the text is longer than " + std::to_string(formulaLengthLimit) + " characters";
        return r;
    }
    Reader reader(text);
    return text.find(':') != std::string_view::npos ? reader.pairs() : reader.formula();
}

}  // namespace zephos
