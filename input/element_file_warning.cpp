// The warning box for an element data file that cannot be opened: the one place where the
// element lookups talk to the window system.
#include "input/element_data.h"

#include "platform/dialogs.h"

namespace zephos {

void warnMissingElementFile(platform::WindowHandle owner, const char* message) {
    platform::messageBox(owner, message, "WARNING", platform::mbOk | platform::mbIconWarning);
}

}  // namespace zephos
