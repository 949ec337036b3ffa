// The box every command shows when its dialog cannot be created: system-modal, without an
// owner, "Unable to display dialog" with the caption "System Error".
#pragma once

namespace zephos {

void showDialogFailure();

}  // namespace zephos
