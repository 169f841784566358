// A broken plug-in: the creation entry point without the options one.
#include "mce/MCEProvider.h"

extern "C" __attribute__((visibility("default"))) TARNIX::MCE::CProvider*
tarnix_em_test_create_only_createprovider()
{
    return nullptr;
}
