#pragma once

// A stream's node factory for the changeset family's tests: the table's kinds as the family
// registers them, no stream node of its own (the stream browser's family makes that).

#include "vro/VROStreamEnum.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::TEST
{

class CTestStreamFactory : public VWX::CStreamNodeFactory
{
public:
    CTestStreamFactory(VWX::CReposNodeFactory* owner, const VRO::TStream& stream)
        : CStreamNodeFactory(owner, stream)
    {
    }
    VWX::CStreamNodePtr GetStreamNode() override { return VWX::CStreamNodePtr(); }
    VWX::CStreamPendingMergesNodePtr GetStreamPendingMergesNode() override
    {
        return VWX::CStreamPendingMergesNodePtr();
    }
    VWX::CSlowMergeChangesetNodePtr
    GetSlowMergeChangesetNode(const unsigned int&, const VCM::CArray<VCM::CString>&) override
    {
        return VWX::CSlowMergeChangesetNodePtr();
    }
    void ResetCustomActions() override {}
    // Every stream factory the repository makes is one of these.
    static void Install()
    {
        VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory =
            [](VWX::CReposNodeFactory& owner, const VRO::TStream& stream)
        { return new CTestStreamFactory(&owner, stream); };
    }
};

} // namespace TARNIX::TEST
