// The name rules, the placement of a new or replacing record, and the rewrite through the
// specimen database's own session.
#include "companions/solcalc/specimen_addition.h"

namespace zephos {

std::optional<std::string> specimenNameProblem(std::string_view name) {
    if (name.empty()) return "Type a name for the specimen.";
    if (name.size() > static_cast<std::size_t>(specimenNameLength)) {
        return "A specimen name has at most 18 characters.";
    }
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u > 126) {
            return "A specimen name holds letters, digits, blanks and punctuation of plain "
                   "ASCII only.";
        }
    }
    if (name.find(']') != std::string_view::npos) return "A specimen name cannot hold \"]\".";
    if (name.front() == ';' || name.front() == '*') {
        return "A specimen name cannot begin with \";\" or \"*\".";
    }
    if (name.front() == ' ' || name.back() == ' ') {
        return "A specimen name cannot begin or end with a blank.";
    }
    return std::nullopt;
}

AdditionPlan planSpecimenAddition(std::string_view bytes, std::string_view name) {
    AdditionPlan plan;
    const std::string typed(name);
    for (const std::string& existing : readSpecimenNames(bytes)) {
        if (existing == name) plan.nameTaken = true;
    }
    const SpecimenRecord first = findSpecimenRecord(bytes, typed.c_str());
    if (first.matched && first.name != name) plan.foundFirst = first.name;
    if (plan.nameTaken) {
        if (!plan.foundFirst.empty()) {
            plan.problem = "The specimen \"" + typed + "\" cannot be replaced: the Specimen "
                           "command finds \"" + plan.foundFirst + "\" first for that name.";
        } else if (first.shape != RecordShape::complete || !first.extentKnown) {
            plan.problem = "The record \"" + typed + "\" in DATA.BLK is damaged and cannot be "
                           "replaced. Correct it with the Specimen command.";
        } else {
            plan.cut = first.extent;
        }
        return plan;
    }
    if (const std::optional<std::size_t> at = findAppendPoint(bytes)) {
        plan.cut = SpecimenExtent{*at, *at};
    } else {
        plan.problem = "A new record cannot be added: the last record of DATA.BLK is damaged "
                       "or the file has no heading ending in \"*\".";
    }
    return plan;
}

SpecimenRewriteResult SpecimenAddition::write(const AdditionPlan& plan, const SpecimenValues& v) {
    if (!plan.cut) return {SpecimenFileStatus::rewriteFailed, {}};
    const std::string record = formatSpecimenRecord(v.name.c_str(), v.anText.c_str(),
                                                    v.awText.c_str(), v.tdText.c_str());
    SpecimenRewriteResult result = rewriteSpecimenFile(file_, *plan.cut, &record);
    file_.close();
    return result;
}

std::string specimenOpenProblem(SpecimenFileStatus status) {
    switch (status) {
    case SpecimenFileStatus::ok: return {};
    case SpecimenFileStatus::lockedElsewhere:
        return "DATA.BLK is being edited by the Specimen command of a running Zephos.\n"
               "Finish that editing, then add the specimen again.";
    default:
        return "DATA.BLK cannot be opened in the working folder.\nNothing was written.";
    }
}

}  // namespace zephos
