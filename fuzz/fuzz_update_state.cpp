// Plays arbitrary server messages into the receive handler of an update operation bound to a
// real workspace (SQLite, in a temporary folder) that a first update filled with a root folder
// and a file. Short fields, unknown codes, messages out of order, repeated ends and bad paths
// must fail the update (or be ignored), never crash; the state is released without a commit,
// so every input starts from the same database.
//
// Input: a sequence of messages, each a code byte (mod 45), a length byte and that many body
// bytes.

#include "FuzzSettle.h"
#include "FuzzUpdatedWorkspace.h"
#include "vcm/VCMBuffer.h"
#include "vdb/VDBChangeIntegrations.h"
#include "vdb/VDBConnectTables.h"
#include "vroops/VROUpdateState.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace TARNIX;

namespace TARNIX::VRO
{

class CUpdateStateReplay
{
public:
    static void Bind(CUpdateState& state, VRW::CWorkspace& workspace)
    {
        state.m_bBound = true;
        state.m_pExpectedWorkspace = &workspace;
        state.m_workspace = VRW::CWorkspacePtr(&workspace);
        state.m_oUpdateProxy = workspace.GetUpdateProxy();
        if (!state.m_oUpdateProxy.IsOk())
            std::abort();
        state.m_bInitialUpdate = !state.m_oUpdateProxy->InitialUpdateDone();
    }
};

} // namespace TARNIX::VRO

namespace
{

VRW::CWorkspace* Workspace()
{
    static VRW::CWorkspace* workspace =
        FUZZ::MakeUpdatedWorkspace("tarnix-fuzz-update-state", false);
    return workspace;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VRW::CWorkspace* const workspace = Workspace();
    // Declared first, so that it runs once everything of the input has let go.
    FUZZ::TSettledWorkspace settle{workspace};
    try
    {
        VCM::TObjectInvokeRef<VRO::CUpdateState> state(new VRO::CUpdateState(nullptr, 61));
        VRO::CUpdateStateReplay::Bind(*state.GetObject(), *workspace);
        size_t at = 0;
        while (at + 2 <= size)
        {
            const unsigned short code = data[at] % 45;
            size_t n = data[at + 1];
            at += 2;
            if (n > size - at)
                n = size - at;
            std::string frame(8, '\0');
            frame.append(reinterpret_cast<const char*>(data + at), n);
            at += n;
            VCM::CBuffer msg;
            msg.SetRefData(frame.data(), frame.size());
            msg.SetMsgCode(code);
            state->OnRxMsg(msg);
        }
        // Released without a commit: the database stays as the first update left it.
    }
    catch (EBaseException&)
    {
        // Outside the handler only the binding can throw; the handler itself throws nothing.
        std::abort();
    }
    return 0;
}
