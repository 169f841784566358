#pragma once

// The changeset that completing a feature would make in its parent stream: computed on the
// client from the two streams' file-hash lists (the feature's as source, the parent's as
// destination) and shown as the rows of the changeset window's list. It is a preview; the
// server clobbers the parent by itself when the user submits.
//
// The changeset node (kind 171) is kept by its feature stream's factory per destination stream;
// its caller hands it both lists, refreshes it at once and takes the lists away again
// (Update(null, null)); the rows it made stay. Its rows (kind 172) are kept by "%s/%d" of
// change ID text and item number, so the same comparison refreshed again reuses them.

#include "vro/VROChangeEnum.h"
#include "vro/VROFileHashEnum.h"
#include "vwccore/VWCCompareChangeItems.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangeItemSource.h"

namespace TARNIX::VWX
{

class CStreamNodeFactory;

class CClobberChangesetNode : public CNode, public VWC::CCompareChangeItems
{
public:
    CClobberChangesetNode(CStreamNodeFactory* factory, const unsigned int& dstStreamID,
                          const VCM::CString& changeIDText);
    ~CClobberChangesetNode() override;

    VCM::CString GetTitle() override;
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int column) const override;
    int GetListColFormat(int column) const override { return column == 2 ? 1 : 0; }
    // The rows of the comparison of the lists given; none while either is missing.
    bool DoRefreshEx(VCM::CArray<CNodePtr>& rows) override;

    // The lists of the next refresh (not owned); the items and the numbering start anew.
    void Update(const VCM::CArray<VRO::TFileHashInfo>* source,
                const VCM::CArray<VRO::TFileHashInfo>* destination);
    unsigned int GetDstStreamID() const { return m_nDstStreamID; }
    CStreamNodeFactory* GetStreamFactory() const;

private:
    const VCM::CArray<VRO::TFileHashInfo>* m_pSource = nullptr;      // not owned
    const VCM::CArray<VRO::TFileHashInfo>* m_pDestination = nullptr; // not owned
    unsigned int m_nDstStreamID;
};

// The changeset window shows the file of the row below the list from the item it gives.
class CClobberChangesetItemNode : public CNode, public IChangeItemSource
{
public:
    CClobberChangesetItemNode(CStreamNodeFactory* factory, const VRO::TChangeItem& item);
    ~CClobberChangesetItemNode() override;

    VCM::CString GetListColTxt(int column) override;
    EImageId GetTreeImage(bool selected) override;

    // Copies the item; true when it belongs to a changeset (its change ID text is set).
    bool GetChangeItem(VRO::TChangeItem& out) const;
    bool GetChangeItem(VRO::TChangeItem& out) override
    {
        return static_cast<const CClobberChangesetItemNode*>(this)->GetChangeItem(out);
    }
    const VRO::TChangeItem& GetItem() const { return m_tItem; }
    void UpdateChangeItem(const VRO::TChangeItem& item);
    const VCM::CString& GetChangeID() const { return m_tItem.m_strChangeID; }
    unsigned int GetItemNo() const { return m_tItem.m_nItemNo; }

private:
    VRO::TChangeItem m_tItem;
};

// Registers the makers of both kinds and of the completion node (kind 170) with the stream
// node factories.
void InstallClobberChangesetNodes(CServices& services);

} // namespace TARNIX::VWX
