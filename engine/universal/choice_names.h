// The names by which the options choose among a model's alternatives, and back: one table of
// (choice, name) pairs for each kind of choice.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace zephos::universal {

template <typename Choice>
struct ChoiceName {
    Choice choice;
    const char* name;
};

template <typename Choice, std::size_t N>
std::optional<Choice> choiceNamed(const ChoiceName<Choice> (&names)[N], std::string_view name) {
    for (const ChoiceName<Choice>& entry : names) {
        if (name == entry.name) return entry.choice;
    }
    return std::nullopt;
}

// A choice outside the table (never made by the options) takes the table's first name.
template <typename Choice, std::size_t N>
const char* nameOfChoice(const ChoiceName<Choice> (&names)[N], Choice choice) {
    for (const ChoiceName<Choice>& entry : names) {
        if (entry.choice == choice) return entry.name;
    }
    return names[0].name;
}

}  // namespace zephos::universal
