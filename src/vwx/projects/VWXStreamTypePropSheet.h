#pragma once

// The property sheet of an existing project item: the item's name, priority and owner above a
// notebook of its description and web address, its stream, the folders of a version, its
// parents, children and history. The sheet edits a working copy of the item's record; saving
// sends it with the project item list's update and hands the accepted record to the item's
// node. "<" and ">" step to the siblings under the navigation parent, and the Parents and
// Children pages show another item in the same sheet; each step first offers to save. The
// item's attachment changes are sent after its record.

#include "vro/VROStreamData.h"
#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/nodes/VWXNodePtr.h"

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CStreamTypePropSheet;

// The base of the sheet's pages: filled from a record, written back into one.
class CStreamTypePropSheetPgBase : public CPropertySheetPageBase
{
public:
    CStreamTypePropSheetPgBase(CStreamTypePropSheet* sheet, const VCM::CString& resource,
                               bool alwaysLoad);

    bool AlwaysLoad() const { return m_bAlwaysLoad; }
    bool IsLoaded() const { return m_bLoaded; }
    void Reset() { m_bLoaded = false; }
    void Load(const VRO::TStreamData& data);
    // Loads at once when the page always loads, else when it is first selected.
    void LoadIfRequired(const VRO::TStreamData& data);
    void OnSelectPage() override;

    virtual void PopulateForData(const VRO::TStreamData& data) = 0;
    // Writes the page's values into the record; false ends a save.
    virtual bool PopulateData(VRO::TStreamData&) { return false; }

    // "Root Folder" for 0, else the stream's or folder's path, "Unknown" when it cannot be
    // found.
    VCM::CString GetStreamPath(unsigned int streamOrFolderID);

protected:
    CStreamTypePropSheet* m_pSheet;

private:
    bool m_bLoaded = false;
    bool m_bAlwaysLoad;
};

class CStreamTypePropSheetMainPg;
class CStreamTypePropSheetGenPg;
class CStreamTypePropSheetStreamPg;
class CStreamTypePropSheetFolderPg;
class CStreamTypePropSheetProjPg;
class CStreamTypePropSheetChildPg;
class CStreamTypePropSheetHistoryPg;
class CStreamTypePropSheetFilesPg;

class CStreamTypePropSheet : public CAdvancedPropertySheet
{
public:
    CStreamTypePropSheet(wxWindow* parent, CReposNodeFactory* factory, CStreamTypeNodePtr node);
    CStreamTypePropSheet(wxWindow* parent, CReposNodeFactory* factory, CStreamTypeNodePtr node,
                         CStreamTypeNodePtr navigationParent);
    ~CStreamTypePropSheet() override;

    int RunPropertySheet() override;
    void OnPreModal() override;
    bool OnOk() override;
    bool CanNavBackward() override { return CanNavigateSide(); }
    bool CanNavForward() override { return CanNavigateSide(); }
    void OnNavBackward() override { NavigateSide(false); }
    void OnNavForward() override { NavigateSide(true); }

    // Shows the item in the open sheet.
    void PopulateForNode(CStreamTypeNodePtr node, CStreamTypeNodePtr navigationParent);
    // Saves pending changes (asking first with `ask`); true when the sheet may go on.
    bool SaveNodeData(bool ask);
    VRO::TStreamData GetParentData() const;
    bool CanNavigateSide();
    // Steps to the next (or previous) child of the navigation parent; true when another item
    // is shown.
    bool NavigateSide(bool forward);

    // The record's changes, or attachment changes not yet sent.
    bool HasUnsavedChanges() const;
    void SetDirty() { m_bDirty = true; }
    void SetDirtyFlag(bool dirty) { m_bDirty = dirty; }
    bool IsDirty() const { return m_bDirty; }
    bool MayModify() const { return m_bMayModify; }
    const VRO::TStreamDataUser& GetUser() const { return m_tUser; }
    VRO::TStreamData& GetWorkingCopy() { return m_tData; }
    CReposNodeFactory* GetReposFactory() const { return m_pFactory; }
    CStreamTypeNodePtr GetCurrentNode() const { return m_pNode; }
    CStreamTypeNodePtr GetNavigationParent() const { return m_pNavParent; }

    CStreamTypePropSheetMainPg* GetMainPage() const { return m_pMain; }
    CStreamTypePropSheetGenPg* GetGeneralPage() const { return m_pGeneral; }
    CStreamTypePropSheetStreamPg* GetStreamPage() const { return m_pStream; }
    CStreamTypePropSheetFolderPg* GetFolderPage() const { return m_pFolders; }
    CStreamTypePropSheetProjPg* GetParentsPage() const { return m_pParents; }
    CStreamTypePropSheetChildPg* GetChildrenPage() const { return m_pChildren; }
    CStreamTypePropSheetHistoryPg* GetHistoryPage() const { return m_pHistory; }
    CStreamTypePropSheetFilesPg* GetFilesPage() const { return m_pFiles; }

private:
    // Writes the pages into the working copy and sends it; false keeps the sheet open.
    bool SaveRecord();

    CReposNodeFactory* m_pFactory;
    CStreamTypePropSheetMainPg* m_pMain = nullptr;
    CStreamTypePropSheetGenPg* m_pGeneral = nullptr;
    CStreamTypePropSheetStreamPg* m_pStream = nullptr;
    CStreamTypePropSheetFolderPg* m_pFolders = nullptr;
    CStreamTypePropSheetProjPg* m_pParents = nullptr;
    CStreamTypePropSheetChildPg* m_pChildren = nullptr;
    CStreamTypePropSheetHistoryPg* m_pHistory = nullptr;
    CStreamTypePropSheetFilesPg* m_pFiles = nullptr;
    CStreamTypeNodePtr m_pNavParent;
    CStreamTypeNodePtr m_pNode;
    VRO::TStreamData m_tData; // the working copy
    bool m_bDirty = false;
    VRO::TStreamDataUser m_tUser;
    bool m_bMayModify = false;
};

} // namespace TARNIX::VWX
