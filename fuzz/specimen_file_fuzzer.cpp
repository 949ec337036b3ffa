// Fuzzes the readers of the specimen database: the input is data.blk's bytes. Checked: the
// names and the found record stay within their buffers and terminated; a modify, an add and
// a delete on the fuzzed bytes give a file whose other records read back unchanged (the
// names before the changed record, then the new one or none, then the names after it).
#include "input/specimen_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace zephos;

template <std::size_t n>
void requireTerminated(const char (&text)[n]) {
    if (std::memchr(text, 0, n) == nullptr) std::abort();
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The names of the file's bytes before and after cut, and the one record a rewrite puts
// between them.
void requireOthersUnchanged(std::string_view bytes, SpecimenExtent cut, const std::string* record,
                            const std::vector<std::string>& namesBefore,
                            const std::vector<std::string>& inCut) {
    const std::vector<std::string> head = readSpecimenNames(bytes.substr(0, cut.start));
    const std::vector<std::string> tail = readSpecimenNames(bytes.substr(cut.end));
    // Only a file that reads as its three parts (no name running across a cut's edge) has
    // "the other records" to compare. A cut may hold more than its own record: a bare "[]"
    // or "[x]" without values within the seven characters before the record's "[" lies in
    // its separator and goes with it (the layout's rule for where a record starts); such a
    // cut is left out.
    if (inCut.size() > 1) return;
    if (namesBefore != joined(joined(head, inCut), tail)) return;
    const std::string after = rewrittenSpecimenBytes(bytes, cut, record);
    std::vector<std::string> expected = head;
    if (record != nullptr) expected.push_back("Fuzzed specimen");
    expected = joined(expected, tail);
    if (readSpecimenNames(after) != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> names = readSpecimenNames(bytes);
    for (const std::string& name : names) {
        if (name.size() > static_cast<std::size_t>(specimenNameLength)) std::abort();
        if (name.find('\0') != std::string::npos) std::abort();
    }

    const std::string record = formatSpecimenRecord("Fuzzed specimen", "14", "28.0855", "2.34");
    const char* typedTexts[] = {"", "zzzz", names.empty() ? "" : names.front().c_str()};
    for (const char* typed : typedTexts) {
        const SpecimenRecord found = findSpecimenRecord(bytes, typed);
        requireTerminated(found.name);
        requireTerminated(found.tzText);
        requireTerminated(found.twText);
        requireTerminated(found.rhoText);
        if (found.shape != RecordShape::complete || !found.extentKnown) continue;
        const SpecimenExtent cut = found.extent;
        if (cut.start > cut.end || cut.end > size) std::abort();
        // The record's own name is what the cut holds.
        const std::vector<std::string> own = readSpecimenNames(bytes.substr(cut.start, cut.end - cut.start));
        requireOthersUnchanged(bytes, cut, &record, names, own);   // modify
        requireOthersUnchanged(bytes, cut, nullptr, names, own);   // delete
    }
    if (const auto at = findAppendPoint(bytes)) {                  // add
        if (*at > size) std::abort();
        requireOthersUnchanged(bytes, {*at, *at}, &record, names, {});
    }
    return 0;
}
