#pragma once

// The slow merge of one stream (kind 97, "Merge Changeset"): the server sends the changes of
// one or more changesets of this stream, the client merges them into a private temporary
// workspace, and the user previews, edits and submits the result in the changeset window
// (the Resolve Tool). With the destination equal to the stream and no pass-through flag, the
// same road rolls a changeset back.
//
// Each stream node factory keeps one such node (CStreamNodeFactory::GetSlowMergeChangesetNode),
// refused while it is in use: from the moment LoadMerge begins until the loaded merge is shown
// by a changeset window or dropped. LoadMerge pumps the connection while the server sends, so
// other windows may ask for the node meanwhile; they are refused.
//
// Life of one merge: free -> loading -> loaded (holds the window's data) -> shown (the window
// owns the data; the node is free again). A failed or dropped load leaves the node free.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vro/VROChangeEnum.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangesetDlgData.h"

#include <memory>

namespace TARNIX::VWX
{

class CChangesetDlgSlowMergeData;
class CReposNodeFactory;
class CStreamNodeFactory;

class CSlowMergeChangesetNode : public CNode
{
public:
    explicit CSlowMergeChangesetNode(CStreamNodeFactory* factory);
    ~CSlowMergeChangesetNode() override;

    int GetDisplayWndType() override;
    // The changeset window of the loaded merge (a new merge is loaded first when none is held);
    // null when none can be loaded; the perspective's offline view while offline.
    IWndDetail* GetDisplayWnd(CPerspectivePtr perspective, IWndDetail* current,
                              unsigned int flags) override;

    bool InUse() const { return m_bLoading || m_pData != nullptr; }
    void Update(const unsigned int& dstStreamID, const VCM::CArray<VCM::CString>& changeIDs);
    // Starts the slow merge of the stored changesets and prepares the window's data; true when
    // loaded. The server's refusals are reported by the merge itself. followUp and automatic go
    // to the save action: the changesets merged after this one once it was submitted.
    bool LoadMerge(bool passThrough, const VCM::CArray<VRO::TChange>& followUp, bool automatic);
    // Drops a loaded merge that will not be shown: its temporary workspace is cleaned up.
    void DropMerge();
    CStreamNodeFactory* GetStreamFactory() const;
    unsigned int GetDstStreamID() const { return m_nDstStreamID; }
    const VCM::CArray<VCM::CString>& GetChangeIDs() const { return m_aChangeIDs; }
    CChangesetDlgSlowMergeData* GetLoadedData() const { return m_pData.get(); }

private:
    bool DoLoadMerge(bool passThrough, const VCM::CArray<VRO::TChange>& followUp, bool automatic);

    unsigned int m_nDstStreamID = 0;
    VCM::CArray<VCM::CString> m_aChangeIDs;
    std::unique_ptr<CChangesetDlgSlowMergeData> m_pData; // held until a window takes it
    bool m_bLoading = false;
};

// The save action of a slow merge: the changesets still to merge follow without a question,
// else the merge views are refreshed.
class CChangesetDlgSlowMergeFunctor : public CChangesetDlgFunctor
{
public:
    CChangesetDlgSlowMergeFunctor(CReposNodeFactory* factory, const unsigned int& srcStreamID,
                                  const unsigned int& dstStreamID,
                                  const VCM::CArray<VRO::TChange>& followUp, bool automatic);
    ~CChangesetDlgSlowMergeFunctor() override;
    void Implement() override;

    const VCM::CArray<VRO::TChange>& GetFollowUp() const { return m_aFollowUp; }
    bool IsAutomatic() const { return m_bAutomatic; }

private:
    CReposNodeFactory* m_pFactory; // not owned
    unsigned int m_nSrcStreamID;
    unsigned int m_nDstStreamID;
    VCM::CArray<VRO::TChange> m_aFollowUp;
    bool m_bAutomatic;
};

// Registers the slow-merge node's maker with the stream node factories and the slow merge
// starter of the repository node factory (merges that the server cannot do, and rollbacks).
void InstallSlowMergeNodes(CServices& services);

} // namespace TARNIX::VWX
