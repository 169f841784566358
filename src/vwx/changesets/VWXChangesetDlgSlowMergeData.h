#pragma once

// The changeset window of a slow merge between streams (the Resolve Tool): the resolve data of
// an incoming merge, with pane titles, difference headers and accept texts that name the two
// streams, and the destination stream reported so that only that stream is refreshed after the
// merged changeset was saved.
//
// The difference panes read destination (left) against source (right); the merge pane of an
// item shows the source side on its left and the destination side on its right.

#include "vro/VROStreamEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vwxchangesets/VWXChangesetDlgResolveData.h"

namespace TARNIX::VWX
{

class CChangesetDlgSlowMergeData : public CChangesetDlgResolveData
{
public:
    // Takes the integration state; copies both stream records (either may be empty: ID 0, no
    // name, when its stream was not found).
    CChangesetDlgSlowMergeData(const VRO::TChange& change, CMappingNodeFactory* factory,
                               VRO::CIntegStateBase* state, const VRO::TStream& source,
                               const VRO::TStream& destination);

    void GetMenuAcceptTexts(VCM::CString& left, VCM::CString& right) override;
    VCM::CString GetMergeLeftTitle(const VRO::TChangeItem& item) override;
    VCM::CString GetMergeRightTitle(const VRO::TChangeItem& item) override;
    unsigned int GetDstStreamID() const override { return m_tDestination.m_nID; }
    CDiffHeaders GetDiffHeaders(const VRO::TChangeItem& item) override;
    CDiffHeaders GetDiffLocalHeaders(const VRO::TChangeItem& item) override;

    const VRO::TStream& GetSourceStream() const { return m_tSource; }
    const VRO::TStream& GetDestinationStream() const { return m_tDestination; }

private:
    VRO::TStream m_tSource;      // where the changes come from
    VRO::TStream m_tDestination; // what receives them
};

} // namespace TARNIX::VWX
