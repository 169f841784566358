// The work the sample server keeps from one run to the next, read back at its start: any body
// between the file's header and a check sum that matches it. Whatever the body holds, the read
// either takes it or refuses it with a reason and leaves the model as it was; a model that took
// it can be written again.
//
// Input: the body of a kept state (what follows the header line, without the sum).
#include "peer/PeerModel.h"
#include "peer/PeerScript.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace TARNIX;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    std::string bytes = "tarnix-test-server state 1\n";
    bytes.append(reinterpret_cast<const char*>(data), size);
    bytes += TEST::CPeerScript::Sha1(bytes);
    TEST::CPeerModel model;
    model.AddRepos("Sample");
    const std::string before = model.SaveState();
    std::string why;
    if (!model.LoadState(bytes, why))
    {
        if (why.empty() || model.SaveState() != before)
        {
            std::fprintf(stderr, "a refused state without a reason, or one that changed the model\n");
            std::abort();
        }
        return 0;
    }
    model.SaveState();
    return 0;
}
