// Adding the calculator's result to data.blk as a named specimen: the checks of the name,
// where the record goes (appended, or over the record of the same name once the user said
// yes), and the rewrite, the same locked and crash-safe one the specimen editor makes.
#pragma once

#include "input/specimen_file.h"

#include <optional>
#include <string>
#include <string_view>

namespace zephos {

// Why a name cannot be a specimen's, or none: 1 to 18 printable ASCII characters (the
// program cuts a name at 18 and shows it in its own code page), no "]" (it ends the name),
// not starting with ";" or "*" (the scan for where a record starts reads them as the end of
// the one before).
std::optional<std::string> specimenNameProblem(std::string_view name);

struct AdditionPlan {
    // Where the record goes: the cut the rewrite replaces. None with problem set when it
    // cannot go anywhere (a damaged last record, a file without its heading's end).
    std::optional<SpecimenExtent> cut;
    std::string problem;
    // A record of exactly this name is there: the cut is that record, replaced only once the
    // user agrees.
    bool nameTaken = false;
    // The Specimen command finds the first record whose name contains the typed text; when
    // that is another record, the new one cannot be picked there: that record's name.
    std::string foundFirst;
};

AdditionPlan planSpecimenAddition(std::string_view bytes, std::string_view name);

// The record the calculator writes: the name and the three value texts.
struct SpecimenValues {
    std::string name, anText, awText, tdText;
};

// One addition: open (read whole and lock), plan, then write; the lock is held from the
// opening to the end, so the questions in between cannot race the specimen editor.
class SpecimenAddition {
public:
    SpecimenFileStatus open(const char* path = specimenFileName) { return file_.open(path); }
    const std::string& bytes() const { return file_.bytes(); }
    AdditionPlan plan(std::string_view name) const { return planSpecimenAddition(bytes(), name); }
    SpecimenRewriteResult write(const AdditionPlan& plan, const SpecimenValues& values);
    void close() { file_.close(); }

private:
    SpecimenFileSession file_;
};

// The texts of the outcomes the user is told about.
std::string specimenOpenProblem(SpecimenFileStatus status);

}  // namespace zephos
