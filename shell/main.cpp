// zephos32: the window program. Makes the application object and enters the program with
// its module of resources.
#include "platform/platform.h"
#include "resources/templates.h"
#include "shell/main_window.h"

int main(int argc, char** argv) {
    platform::Application application(argc, argv);
    return zephos::programEntry(&zephos::programModule(), platform::swShowDefault);
}
