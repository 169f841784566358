#pragma once

// The mode object of the changeset window while it resolves the conflicts of a pending
// changeset (action 3): the window lists the changeset's items (pending item nodes, kind 47),
// shows for each conflict a merge, diff or message window, the items are resolved one by one
// (accept a side, run a merge tool), and Save finishes the integration and brings the
// workspace's files up to date.
//
// The merge data map, keyed by the item's file ID, carries each item's resolution:
// - no entry: never shown as a conflict, never resolved;
// - a merge model: a text conflict shown and not resolved (an uninitialised model marks a
//   binary conflict shown and not resolved);
// - null: resolved; the result is in the item's merge file.
//
// Threads. What the save takes of the window (the unresolved rows, the merge shown last, the
// checked items) is read on the GUI thread before its task starts; the task integrates and
// synchronises with its own copies; the completion part reaches the window only while it
// still exists.
//
// What holds:
// 1. Nothing is integrated while a checked item has an unresolved conflict (text or binary,
//    shown or not).
// 2. A save whose integration failed runs no functor and leaves the window open; the
//    changeset stays pending.
// 3. An item is marked resolved only after its merge file was written whole.

#include "vdb/VDBConflictType.h"
#include "vwxchangesets/VWXChangesetDlgWorkspaceData.h"

#include <map>

class EBaseException;
#include <memory>

namespace TARNIX::VRW
{
class CWorkspace;
}
namespace TARNIX::VRO
{
class CIntegStateBase;
}

namespace TARNIX::VWX
{

class CChangesetDlgMessagePg;
class IEmbeddedMerge;
class IMergeModel;

class CChangesetDlgResolveData : public CChangesetDlgWorkspaceData
{
public:
    // Takes the integration state (may be null).
    CChangesetDlgResolveData(const VRO::TChange& change, CMappingNodeFactory* factory,
                             VRO::CIntegStateBase* integState);
    ~CChangesetDlgResolveData() override;

    VRO::CIntegStateBase* GetIntegState() const { return m_pIntegState; }
    VDB::TConflictType GetItemConflictType(const VRO::TChangeItem& item, bool& resolved) const;

    bool EnableChecks() const override;
    bool SaveDescription(const VCM::CString&) override { return true; }
    bool CanEditDescription() const override { return true; }
    bool CanSave() const override;
    bool CanSubmit() const override { return false; }
    bool CanShelve() const override { return false; }
    bool CanAddItems() const override { return false; }
    bool CanCheckConsistency() const override { return false; }
    bool Save(const VCM::CString& description) override;
    void ItemSelected() override;
    void ViewOriginalChange(const VRO::TChangeItem& item) override;
    void OnViewOriginalChange() override;
    void ResolveItem(const VRO::TChangeItem& item) override;
    bool ProcessEvent(wxWindow* bottom, wxEvent& event) override;
    bool GetBottomAccEntries(wxWindow* bottom, VCM::CArray<wxAcceleratorEntry>& entries) override;
    bool VetoClose() override;
    CNodePtr GetNode(bool& enableChecks) override;
    CNodePtr ValidateChildNode(CNodePtr& child) const override;
    void GetMenuAcceptTexts(VCM::CString& left, VCM::CString& right) override;
    void DoInitialise() override;
    void DoFinalise() override;
    wxWindow* CreateWindowFromAddChangeItem(const VRO::TChangeItem& item,
                                            const unsigned short& options) override;
    wxWindow* CreateWindowFromEditChangeItem(const VRO::TChangeItem& item,
                                             const unsigned short& options) override;
    wxWindow* CreateWindowFromDeleteChangeItem(const VRO::TChangeItem& item,
                                               const unsigned short& options) override;
    void AddSaveTBButton(wxToolBar* bar) override;
    bool KeepsWindow(wxWindow* window) const override;
    VDB::TMIMERecord GetMIMERecordFromType(const VCM::CString& type,
                                           VRW::CWorkspacePtr& workspace) override;
    void PopulateMIMEType(VRW::CGenFileRevParams& params, const VDB::TMIMERecord& record) override;

    // The left pane of a conflict holds the incoming revision: "Server Version : " with the
    // path of the stream it comes from (GetLeftStreamID) and the item's path.
    virtual VCM::CString GetMergeLeftTitle(const VRO::TChangeItem& item);
    // The stream whose revision the left pane of a conflict holds: the source stream of a
    // merge changeset (the stream its integrations name), else the workspace's own stream.
    unsigned int GetLeftStreamID(unsigned int workspaceStream) const;
    virtual VCM::CString GetMergeRightTitle(const VRO::TChangeItem& item);
    virtual unsigned int GetDstStreamID() const { return 0; }
    virtual CDiffHeaders GetDiffHeaders(const VRO::TChangeItem& item);
    virtual CDiffHeaders GetDiffLocalHeaders(const VRO::TChangeItem& item);

    // The paths of checked rows whose conflict is not resolved (the window's rows, in order).
    void CollectUnresolved(VCM::CArray<VCM::CFilePath>& unresolved);
    // The message box of unresolved conflicts.
    static void ShowUnresolved(const VCM::CArray<VCM::CFilePath>& unresolved);
    // The first pending changeset was begun (DoInitialise); without it Save stays disabled.
    bool IsPrepared() const { return m_bPrepared; }

    struct TSaveParams;
    void OnSaveWorker(void* params);
    void OnSaveWorkerComplete(void* params);
    // The integration and sync of a save, on any thread; false when the integration failed.
    static bool Integrate(VRO::CIntegStateBase* integ, VCM::TObjectRef<VRW::CWorkspace> workspace,
                          const VCM::CString& description, VCM::CArray<unsigned int>* items,
                          VRM::IConnectionProxyBase* proxy);

protected:
    CChangesetDlgMessagePg* EnsureMsgWndExists();
    IEmbeddedMerge* EnsureMergeWnd();

public:
    // Copies the source into the item's merge file; false (told, nothing marked) on any
    // failed step: open, a write, the close.
    bool WriteAccepted(VFH::CReadStream* source, const VRO::TChangeItem& item);

    // The window of the original change while it is open; null otherwise.
    wxWindow* OriginalChangeWindow() const;

private:
    void CloseOriginalChange();
    // A text conflict whose encoding failed is handled as a binary one from now on.
    wxWindow* TurnBinary(const VRO::TChangeItem& item, const unsigned short& options,
                         const EBaseException& error);

private:
    int m_nOrigWndID = 0;                // the original change's frame while open; 0: none
    VRO::CIntegStateBase* m_pIntegState; // m_pIntegOwner's; may be null
    std::shared_ptr<VRO::CIntegStateBase> m_pIntegOwner; // shared with a running save task
    std::map<unsigned int, std::unique_ptr<IMergeModel>> m_oMergeData; // file ID; null: resolved
    IEmbeddedMerge* m_pMergeWnd = nullptr;          // child of the splitter; made once
    CChangesetDlgMessagePg* m_pMessagePg = nullptr; // child of the splitter; made once
    unsigned int m_nNodeID = 0;                     // the pending changeset node listed
    unsigned int m_nMergeFileID = 0;                // the item the merge window shows
    bool m_bPrepared = false;                       // the first pending changeset was begun
    bool m_bSaving = false;                         // the save task runs
    bool m_bSaveToClose = false; // the Save now starting is a close's: it only closes
};

} // namespace TARNIX::VWX
