#include "module/Library.h"

// Loading the shared module starts it, as the host expects.
__attribute__((constructor)) static void moduleLoaded()
{
    ModuleStartup();
}
