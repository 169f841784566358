#pragma once

// A workspace's "Submitted Changesets" (kind 19): newest first, the changesets submitted to the
// workspace's stream after the last one the workspace took in (while connected; the stream's
// changeset nodes, kind 37), then the changesets the workspace database records as taken in
// (kind 39) with their items (kind 46). The workspace factory keeps them (makers registered by
// InstallIntegChangesetNodes).
//
// A local changeset synchronises the workspace to itself or is rolled back in the workspace
// (the rollback becomes a pending merge changeset, opened when there is one).

#include "vcm/VCMString.h"
#include "vro/VROChangeEnum.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXFilterChangesetObject.h"

namespace TARNIX::VWX
{

class CIntegChangesetsNode : public CNode
{
public:
    explicit CIntegChangesetsNode(CMappingNodeFactory* factory);
    ~CIntegChangesetsNode() override;

    CMappingNodeFactory* GetMappingFactory() const;

    VCM::CString GetListColTxt(int col) override;
    int Sort(CNodePtr a, CNodePtr b, char col) override;
    EImageId GetChildTreeImage(CNodePtr child, bool selected) override;
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int col) const override;
    EImageId GetChildListImage(CNodePtr child, bool selected) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;

    // The reference below which the server's changesets are the workspace's: the parent
    // stream's last reference taken, else the newest local changeset's server reference.
    static unsigned int LastIntegratedRef(unsigned int parentLastRef, unsigned int newestLocalRef);
};

class CIntegChangesetNode : public CNode, public IMappingChangeset, public IChangesetDescription
{
public:
    CIntegChangesetNode(CMappingNodeFactory* factory, const VRO::TChange& change);
    ~CIntegChangesetNode() override;

    enum TCmd : unsigned int
    {
        CMD_SYNC_TO_CHANGESET = CMDID_SYNCHRONISE,
        CMD_PROPERTIES = CMDID_PROPERTIES,
        CMD_ROLLBACK = CMDID_REVERT,
    };

    void UpdateChange(const VRO::TChange& change);
    const VRO::TChange& GetChange() const { return m_tChange; }
    VCM::CString GetChangeID() const { return m_tChange.m_strChangeID; }
    CMappingNodeFactory* GetMappingFactory() const;

    // IMappingChangeset, IChangesetDescription
    bool GetChangeRecord(VRO::TChange& change) override;
    void SubmitChanges(CPerspectivePtr) override {}
    VCM::CString GetFullDescription() override { return m_tChange.m_strDescription; }

    int GetDisplayWndType() override { return 4; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    VCM::CString GetTitle() override;
    VCM::CString GetTreeTxt() override;
    // 41 when the workspace was synchronised to an older changeset than this one, else 28.
    EImageId GetTreeImage(bool selected) override;
    VCM::CString GetListColTxt(int col) override;
    int Sort(CNodePtr a, CNodePtr b, char col) override;
    int GetListColCount() const override { return 5; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListActivateItem(CPerspectivePtr psp) override { return OnTreeCmd(CMD_PROPERTIES, psp); }

    // Whether listing `items` items with the fetch count `fetch` (0: all) shows progress.
    static bool ShowsProgress(unsigned int items, unsigned int fetch)
    {
        return items > 50 && (fetch == 0 || fetch > 50);
    }
    // Rolls the changeset back in the workspace; false (reported) when it did not.
    bool Rollback(CPerspectivePtr psp);

private:
    VRO::TChange m_tChange;
};

class CIntegChangesetItemNode : public CNode
{
public:
    CIntegChangesetItemNode(CMappingNodeFactory* factory, const VRO::TChangeItem& item);
    ~CIntegChangesetItemNode() override;

    void UpdateCurrentChangeItem(const VRO::TChangeItem& item) { m_tItem = item; }
    // False when the item has no change ID.
    bool GetChangeItem(VRO::TChangeItem& item);
    const VRO::TChangeItem& GetItem() const { return m_tItem; }
    VCM::CString GetChangeID() const { return m_tItem.m_strChangeID; }
    unsigned int GetItemNo() const { return m_tItem.m_nItemNo; }
    bool IsFileType() const { return m_tItem.IsFileType(); }

    // 0 path, 1 kind ("Add", "Edit", "Delete"), 2 local revision and 3 time (files added or
    // edited), 4 rename path.
    VCM::CString GetListColTxt(int col) override;
    EImageId GetTreeImage(bool selected) override;
    int GetListColCount() const override { return 5; }

private:
    VRO::TChangeItem m_tItem;
};

// Registers kinds 19, 39 and 46 with the workspace factory.
void InstallIntegChangesetNodes(CServices& services);

} // namespace TARNIX::VWX
