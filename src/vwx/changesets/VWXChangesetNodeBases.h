#pragma once

// The local changesets of a workspace as nodes of its tree:
// - CCurrentChangesetNode (kind 38): one local changeset, its items as children; submits,
//   shelves, checks, reverts unchanged files, becomes the default, is deleted;
// - CIntegChangesetNode (kind 39, VWXIntegChangesetNodes.h): a changeset that came into the
//   workspace from the server.
// The workspace factory's handles name these classes (VWXNodeTypes.h); the changeset window
// reads their children, the changeset record, and how far the fetch count cut the list.
//
// The long steps of a submit's preparation (the automatic consistency check, the search for
// and the revert of unchanged files) and of a delete's revert run as background tasks; their
// completion parts find the node again by its ID and do nothing when it went meanwhile.

#include "vro/VROChangeEnum.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/views/VWXFilterChangesetObject.h"

namespace TARNIX::VWX
{

// What the item list's node of a local changeset tells the dialog: how many items it lists
// when the fetch count cut the list (0: all), and how many the changeset holds.
class ICurrentChangesetLimit
{
public:
    virtual unsigned int GetLimit() = 0;
    virtual unsigned int GetRealCount() = 0;

protected:
    ~ICurrentChangesetLimit() = default;
};

class CCurrentChangesetNode : public CNode,
                              public IMappingChangeset,
                              public ICurrentChangesetLimit,
                              public IChangesetDescription
{
public:
    CCurrentChangesetNode(CMappingNodeFactory* factory, const VRO::TChange& change);
    // A node of the kind with the given look and no record (for other kinds' stand-ins).
    CCurrentChangesetNode(CNodeFactory* factory, EImageId image, const VCM::CString& title,
                          unsigned int properties);

    void UpdateChange(const VRO::TChange& change);
    void UpdateIcon();
    bool LoadIsTask();
    VRO::TChange GetChange() const { return m_tChange; }
    VCM::CString GetChangeID() const { return m_tChange.m_strChangeID; }
    CMappingNodeFactory* GetMappingFactory() const;

    // IMappingChangeset, ICurrentChangesetLimit, IChangesetDescription
    bool GetChangeRecord(VRO::TChange& change) override;
    void SubmitChanges(CPerspectivePtr psp) override;
    unsigned int GetLimit() override { return m_nDisplayLimit; }
    unsigned int GetRealCount() override { return m_tChange.m_nItemCount; }
    VCM::CString GetFullDescription() override { return m_tChange.m_strDescription; }

    // ids: the items the dialog starts with checked; checks: the option-driven preparation.
    void SubmitChanges(CPerspectivePtr psp, const VCM::CArray<unsigned int>& ids, bool checks);
    void SubmitChosen(CPerspectivePtr psp, const VCM::CArray<unsigned int>& ids,
                      bool checks) override
    {
        SubmitChanges(psp, ids, checks);
    }
    void ShelveChanges(CPerspectivePtr psp, bool revert);
    // Command 20138: a task; no question is asked.
    void RevertUnchanged();
    // Command 20166: asks whether to revert the items' files first, then deletes.
    void DeleteChangeset();

    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    VCM::CString GetTitle() override { return L"Details of current changes"; }
    VCM::CString GetStatusText() override;
    VCM::CString GetListColTxt(int col) override;
    int GetTreeSortCol() const override { return 0; }
    VCM::CString GetTreeTxt() override;
    bool IsBold() override { return m_tChange.m_nItemCount > 0; }
    int GetListColCount() const override;
    VCM::CString GetListColHeader(int col) const override;
    int GetListColWidth(int col) const override { return col == 0 ? 300 : 100; }
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnListActivateItem(CPerspectivePtr psp) override { return OnTreeCmd(20164, psp); }
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;

    static constexpr int N_REFNO_COL = 0;
    static constexpr int N_DESC_COL = 1;

    // The submit's last step: the dialog of the changeset when it has items.
    void OpenSubmitDialog(CPerspectivePtr psp, const VCM::CArray<unsigned int>& ids);

private:
    void AskRevertUnchanged(CPerspectivePtr psp, const VCM::CArray<unsigned int>& ids, bool revert);

    VRO::TChange m_tChange;           // the local changeset
    unsigned int m_nDisplayLimit = 0; // items the list is cut to; 0: all
    bool m_bLimitEnabled = true;      // the fetch count applies
    unsigned int m_nFileAdds = 0, m_nFileEdits = 0, m_nFileDeletes = 0;
    unsigned int m_nFolderAdds = 0, m_nFolderDeletes = 0;
    bool m_bIsTask = false; // the changeset belongs to one of the user's tasks
    bool m_bPlain = false;  // made with the look-only constructor
};

} // namespace TARNIX::VWX

// The changesets that came into the workspace (kind 39) live with the workspace's
// "Submitted Changesets".
#include "vwxchangesets/VWXIntegChangesetNodes.h"
