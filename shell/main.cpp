// zephos32 and zephos16: the window program. Makes the application object and enters the
// program with its module of resources and the variant its target names (ZEPHOS_VARIANT).
#include "platform/windows.h"
#include "resources/templates.h"
#include "shell/build_variant.h"
#include "shell/main_window.h"

#ifndef ZEPHOS_VARIANT
#error "each window program names its variant: ZEPHOS_VARIANT=zephos32Variant or zephos16Variant"
#endif

int main(int argc, char** argv) {
    platform::Application application(argc, argv);
    return zephos::programEntry(&zephos::programModule(), platform::swShowDefault,
                                zephos::ZEPHOS_VARIANT);
}
