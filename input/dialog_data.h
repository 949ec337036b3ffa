// A dialog's working data handed over at its creation: the owner passes its record as the
// dialog's init parameter, and the procedure finds it again in every notification.
#pragma once

#include "platform/dialogs.h"

#include <cstdint>

namespace zephos {

template <class Data>
std::intptr_t dialogInitParamOf(Data& data) {
    return reinterpret_cast<std::intptr_t>(&data);
}

// Null for a dialog created without data (or a handle that names no dialog).
template <class Data>
Data* dialogDataOf(platform::DialogHandle dialog) {
    return reinterpret_cast<Data*>(platform::dialogInitParam(dialog));
}

}  // namespace zephos
