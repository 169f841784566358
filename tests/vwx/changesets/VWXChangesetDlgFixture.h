#pragma once

// The changeset window over a workspace of the test's own (SQLite, VRWRevisionFixture.h)
// shown through the program's workspace node factory, in a main window that records what the
// windows tell it. The local changeset's node (kind 38) and its items (42 to 45) are the
// test's: they list the items the test gives, each standing for a workspace file by its ID.

#include "vrw/VRWRevisionFixture.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXTestNodes.h"

#include "vro/VROChangeEnum.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgData.h"
#include "vwxchangesets/VWXChangesetNodeBases.h"

#include <memory>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// One item of the test's local changeset.
class CTestChangeItem : public VWX::CNode,
                        public VWX::IMappingLinkedItem,
                        public VWX::IChangeItemNumber
{
public:
    CTestChangeItem(VWX::CNodeFactory* factory, VWX::TNodeType type, const VRO::TChangeItem& item)
        : CNode(type, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE, item.m_oPath.GeneratePath(), 0x0E),
          m_tItem(item)
    {
    }
    VWX::CNodePtr GetLinkNode() override { return VWX::CNodePtr(); }
    bool GetChangeItem(VRO::TChangeItem& item) override
    {
        item = m_tItem;
        return true;
    }
    unsigned int GetChangeItemNo() override { return m_tItem.m_nItemNo; }
    int GetListColCount() const override { return 1; }
    VCM::CString GetListColHeader(int) const override { return L"Name"; }
    VCM::CString GetListColTxt(int) override { return m_tItem.m_oPath.GeneratePath(); }

    VRO::TChangeItem m_tItem; // what the item stands for
};

// The test's local changeset: its children are the items the test gave.
class CTestChangeset : public VWX::CCurrentChangesetNode
{
public:
    CTestChangeset(VWX::CNodeFactory* factory, const VRO::TChange& change)
        : CCurrentChangesetNode(factory, VWX::IMAGE_NONE, change.m_strChangeID, 0x0E),
          m_tChange(change), m_nLimit(s_nLimit), m_nRealCount(s_nRealCount)
    {
    }
    bool GetChangeRecord(VRO::TChange& change) override
    {
        change = m_tChange;
        return true;
    }
    void SubmitChanges(VWX::CPerspectivePtr) override {}
    unsigned int GetLimit() override { return m_nLimit; }
    unsigned int GetRealCount() override { return m_nRealCount; }
    void DoRefresh(VCM::CArray<VWX::CNodePtr>& children) override
    {
        for (CTestChangeItem* item : s_aItems)
            children.Add(VWX::CNodePtr(item));
    }
    int GetListColCount() const override { return 1; }
    VCM::CString GetListColHeader(int) const override { return L"Name"; }

    VRO::TChange m_tChange;
    unsigned int m_nLimit;
    unsigned int m_nRealCount;
    static std::vector<CTestChangeItem*> s_aItems; // the items every such node lists
    static unsigned int s_nLimit;                  // the next node's display limit
    static unsigned int s_nRealCount;              // the next node's item count
};

class CChangesetDlgTest : public CRevisionFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The repository factory over a view with the access word; the old one goes first.
    void UseAccess(unsigned int access);
    VWX::CMappingNodeFactory* Factory();
    // A local changeset of stream 2 with the items (made with kind and file ID each).
    VRO::TChange LocalChange(const VCM::CString& changeID, const VCM::CString& description);
    CTestChangeItem* AddItem(VWX::TNodeType type, unsigned short kind, unsigned int fileID,
                             const std::string& path, unsigned int itemNo);
    // The changeset window of the data object in the test perspective, shown and sized.
    VWX::CChangesetDlg* Open(VWX::CChangesetDlgData* data);
    std::string ReadState(const std::string& group, const std::string& key);

    CPspFrame* m_pPspFrame = nullptr;
    CTestPerspective* m_pPsp = nullptr;
    CTestClock m_oClock;
    std::unique_ptr<CTestNodeFactory> m_pItemFactory; // owns nothing; the items' factory
    std::vector<std::unique_ptr<CTestChangeItem>> m_aItems;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pAccessView;
    std::unique_ptr<VWX::CReposNodeFactory> m_pRepos; // owns the workspace factory
};

} // namespace TARNIX::TEST
