// The system-modal box for a dialog that cannot be created.
#include "input/dialog_failure.h"

#include "platform/dialogs.h"

namespace zephos {

void showDialogFailure() {
    platform::messageBox(nullptr, "Unable to display dialog", "System Error",
                         platform::mbSystemModal | platform::mbIconError);
}

}  // namespace zephos
