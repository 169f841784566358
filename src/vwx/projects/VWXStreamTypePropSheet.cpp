/*
 * Shows and edits one project item on a set of pages, working on a copy of the node's record.
 * RunPropertySheet makes the pages once, and PopulateForNode points them all at an item, both at
 * the start and when the user steps to a sibling. Pages not marked as always loaded are filled
 * when they are first selected. SaveNodeData is the way out for both OK and stepping: it collects
 * the pages' values into the copy, sends it to the server, then updates the node and sends the
 * attachment changes.
 */
#include "vwxprojects/VWXStreamTypePropSheet.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxprojects/VWXProjectSheetSupport.h"
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vwxprojects/VWXStreamTypePropPages.h"

#include <wx/msgdlg.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

VCM::CString EditTitle(CStreamTypeNodePtr node)
{
    VCM::CString title;
    // The temporary string from GetIDRef lives until the end of the statement, so its pointer is
    // valid throughout Format.
    title.Format(L"Edit '%s'", node.IsOk() ? node->GetIDRef().wc_str() : L"");
    return title;
}

int NodeIcon(CStreamTypeNodePtr node)
{
    return node.IsOk() ? static_cast<int>(node->GetTreeImage(false)) : 0;
}

} // namespace

// ---- the page base ----

CStreamTypePropSheetPgBase::CStreamTypePropSheetPgBase(CStreamTypePropSheet* sheet,
                                                       const VCM::CString& resource,
                                                       bool alwaysLoad)
    : CPropertySheetPageBase(sheet, resource), m_pSheet(sheet), m_bAlwaysLoad(alwaysLoad)
{
    SetBackgroundColour(sheet->GetBackgroundColour());
    SkipInitialSelection();
}

void CStreamTypePropSheetPgBase::Load(const VRO::TStreamData& data)
{
    m_bLoaded = true;
    PopulateForData(data);
}

// Called for each item shown. A page that is not always loaded is only reset here, which spares
// its filling until OnSelectPage finds it not loaded.
void CStreamTypePropSheetPgBase::LoadIfRequired(const VRO::TStreamData& data)
{
    if (m_bAlwaysLoad)
        Load(data);
    else
        Reset();
}

void CStreamTypePropSheetPgBase::OnSelectPage()
{
    if (!m_bLoaded)
    {
        // Filling a page raises no change of the item.
        const bool dirty = m_pSheet->IsDirty();
        Load(m_pSheet->GetWorkingCopy());
        m_pSheet->SetDirtyFlag(dirty);
    }
    CPropertySheetPageBase::OnSelectPage();
}

VCM::CString CStreamTypePropSheetPgBase::GetStreamPath(unsigned int streamOrFolderID)
{
    if (streamOrFolderID == 0)
        return L"Root Folder";
    CReposNodeFactory* factory = m_pSheet->GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // Stays empty on each way to fail: no factory or repository, not connected, no view or stream
    // list, or a call that did not finish. All of them end as "Unknown". The lambda writes to it
    // by reference, so it is read only after RunSheetCall returns.
    VCM::CString path;
    if (repos && connection && connection->IsConnected())
        RunSheetCall(factory, L"Reading the stream's path",
                     [&]
                     {
                         VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                         VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
                         if (streams)
                             path = streams->GetPathFromID(streamOrFolderID, false);
                     });
    return path.IsEmpty() ? VCM::CString(L"Unknown") : path;
}

// ---- the sheet ----

CStreamTypePropSheet::CStreamTypePropSheet(wxWindow* parent, CReposNodeFactory* factory,
                                           CStreamTypeNodePtr node)
    : CAdvancedPropertySheet(
          parent, EditTitle(node).wc_str(),
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::CHAPTER_PROJECTS, 1, L"").wc_str(),
          L"StreamTypePropSheet", NodeIcon(node), CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory), m_pNode(node)
{
    // Without a navigation parent the item's immediate parent becomes one once known.
    AllowNavButtons();
}

CStreamTypePropSheet::CStreamTypePropSheet(wxWindow* parent, CReposNodeFactory* factory,
                                           CStreamTypeNodePtr node,
                                           CStreamTypeNodePtr navigationParent)
    : CStreamTypePropSheet(parent, factory, node)
{
    // PopulateForNode keeps a parent given here, so stepping goes through this node's children
    // even when it is not the item's immediate parent.
    m_pNavParent = navigationParent;
}

CStreamTypePropSheet::~CStreamTypePropSheet() = default;

int CStreamTypePropSheet::RunPropertySheet()
{
    // The pages are made on the first run only; a further run uses them again.
    if (!m_pMain)
    {
        m_pMain = new CStreamTypePropSheetMainPg(this);
        AddPage(m_pMain, L"Main", true);
        m_pGeneral = new CStreamTypePropSheetGenPg(this);
        AddPage(m_pGeneral, L"General", true);
        m_pStream = new CStreamTypePropSheetStreamPg(this);
        AddPage(m_pStream, L"Stream", false);
        // Decided by the node the sheet has at its first run; PopulateForNode neither adds nor
        // removes pages when another item is shown.
        if (m_pNode.IsOk() && m_pNode->GetData().Type == VDB::STREAM_TYPE_VERSION)
        {
            m_pFolders = new CStreamTypePropSheetFolderPg(this);
            AddPage(m_pFolders, L"Folders", false);
        }
        m_pParents = new CStreamTypePropSheetProjPg(this, true);
        m_pChildren = new CStreamTypePropSheetChildPg(this);
        m_pHistory = new CStreamTypePropSheetHistoryPg(this);
        AddPage(m_pParents, L"Parents", false);
        AddPage(m_pChildren, L"Children", false);
        AddPage(m_pHistory, L"History", false);
        if (CStreamTypePropSheetFilesPg::IsAvailable(m_pFactory))
        {
            m_pFiles = new CStreamTypePropSheetFilesPg(this);
            AddPage(m_pFiles, L"Attachments", false);
        }
        // The rights come from the access word the connection knows; offline they stay empty
        // and every edit control is disabled.
        GetSheetUser(m_pFactory, m_tUser);
    }
    return CAdvancedPropertySheet::RunPropertySheet();
}

void CStreamTypePropSheet::OnPreModal()
{
    PopulateForNode(m_pNode, m_pNavParent);
}

// Replaces the item shown, without saving; NavigateSide calls SaveNodeData first. The handles come
// by value, so the members themselves can be passed in. With an empty node the working copy stays
// as it was.
void CStreamTypePropSheet::PopulateForNode(CStreamTypeNodePtr node,
                                           CStreamTypeNodePtr navigationParent)
{
    m_pNode = node;
    m_pNavParent = navigationParent;
    if (m_pNode.IsOk())
        m_tData = m_pNode->GetData();
    // Needs m_tUser, which RunPropertySheet reads when it makes the pages, and is worked out again
    // per item because the answer depends on the record.
    m_bMayModify = m_tData.UserCanModify(m_tUser, 2);
    // What was recorded for the item shown before goes with it.
    if (m_pFiles)
        m_pFiles->DropFiles();
    if (m_pParents)
    {
        // Loaded at once and left out of the loop below, because GetParentNode answers from the
        // rows this fills.
        m_pParents->Load(m_tData);
        if (!m_pNavParent.IsOk())
            m_pNavParent = m_pParents->GetParentNode();
    }
    // The element type is spelled out because the pointers are of different page classes.
    // m_pFolders and m_pFiles may be null.
    for (CStreamTypePropSheetPgBase* page : std::initializer_list<CStreamTypePropSheetPgBase*>{
             m_pMain, m_pGeneral, m_pStream, m_pFolders, m_pChildren, m_pHistory, m_pFiles})
        if (page)
            page->LoadIfRequired(m_tData);
    // Comes after the navigation parent is settled, since CanNavigateSide depends on it.
    EnableNavButtons();
    VCM::CString title;
    title.Format(L"%s '%s'", m_tData.GetStateString().wc_str(),
                 m_pNode.IsOk() ? m_pNode->GetIDRef().wc_str() : L"");
    SetTitle(title);
    if (m_pGeneral)
        SetSelectedPage(m_pGeneral);
    // Last, so that a change flagged while the pages were filled or selected does not count as the
    // user's.
    m_bDirty = false;
}

bool CStreamTypePropSheet::HasUnsavedChanges() const
{
    // Attachment changes wait in their own page and do not set m_bDirty, so both places are asked.
    return m_bDirty || (m_pFiles && m_pFiles->HasPendingChanges());
}

// True means the caller may go on, not that something was saved: it is also the result when
// nothing changed or the user answers No. Any answer other than Yes or No counts as cancel.
bool CStreamTypePropSheet::SaveNodeData(bool ask)
{
    if (!HasUnsavedChanges())
        return true;
    if (ask)
    {
        const int answer = wxGetApp().DisplayMessage(
            L"Save Changes to this stream?", wxYES | wxNO | wxCANCEL | wxICON_QUESTION, this,
            L"Save Changes", L"MsgStreamDataSaveChanges");
        if (answer == wxID_NO)
            return true;
        if (answer != wxID_YES)
            return false;
    }
    // The two parts are saved separately. If the record goes through and the attachments fail,
    // m_bDirty is already false, so the next OK sends the attachments alone.
    if (m_bDirty && !SaveRecord())
        return false;
    // The attachments go once the record is saved; what failed stays recorded for the next
    // OK.
    if (m_pFiles && m_pFiles->HasPendingChanges() && !m_pFiles->CommitPending())
    {
        SheetError(L"Failed to save the attachment changes.");
        SetSelectedPage(m_pFiles);
        return false;
    }
    return true;
}

bool CStreamTypePropSheet::SaveRecord()
{
    try
    {
        // Each page writes its values into the working copy. A page that returns false stops the
        // save before the server is asked; the node's record is untouched and the sheet stays
        // dirty.
        for (CStreamTypePropSheetPgBase* page : std::initializer_list<CStreamTypePropSheetPgBase*>{
                 m_pMain, m_pGeneral, m_pStream, m_pFolders})
            if (page && !page->PopulateData(m_tData))
                return false;
    }
    catch (const EBaseException&)
    {
        SheetError(L"Failed to save stream data.");
        return false;
    }
    VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = m_pFactory ? m_pFactory->GetConnection() : nullptr;
    // Zero is success. The preset 0xFF remains when the update never ran, for instance offline or
    // without a list, so those cases are reported as failures too.
    unsigned char result = 0xFF;
    bool cancelled = false;
    if (repos && connection && connection->IsConnected())
        RunSheetCall(
            m_pFactory, L"Saving the project item",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                VRO::CStreamDataEnumPtr list =
                    view.IsOk() ? view->GetStreamDataEnum() : VRO::CStreamDataEnumPtr();
                if (list.IsOk())
                    result = list->Update(m_tData);
            },
            &cancelled);
    // The user's cancel: the sheet keeps the values, and nothing is said of a failure.
    if (result != 0 && cancelled)
        return false;
    if (result != 0)
    {
        // The working copy keeps the user's values and the sheet stays dirty.
        SheetError(L"Failed to save stream data.");
        return false;
    }
    // Done only after the server took the record, so the node never shows values that were
    // refused.
    if (m_pNode.IsOk())
        m_pNode->UpdateData(m_tData);
    m_bDirty = false;
    return true;
}

bool CStreamTypePropSheet::OnOk()
{
    return SaveNodeData(false);
}

VRO::TStreamData CStreamTypePropSheet::GetParentData() const
{
    // Without a navigation parent the caller gets a blank record.
    return m_pNavParent.IsOk() ? m_pNavParent->GetData() : VRO::TStreamData();
}

namespace
{

// The parent's children that are project items, in their order: the parent may list other
// nodes too (a version's "Releases"), which are no siblings to step to.
std::vector<CStreamTypeNodePtr> PropSheetItemSiblings(CNodePtr parent)
{
    // The parent is used unchecked, so callers test it first. A child of another kind gives an
    // empty handle and is skipped.
    std::vector<CStreamTypeNodePtr> items;
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = parent->GetFirstChildItem(child, pos); more;
         more = parent->GetNextChildItem(child, pos))
        if (CStreamTypeNodePtr item(child); item.IsOk())
            items.push_back(item);
    return items;
}

} // namespace

bool CStreamTypePropSheet::CanNavigateSide()
{
    // One item alone has no sibling, so at least two are needed.
    return m_pNavParent.IsOk() && PropSheetItemSiblings(CNodePtr(m_pNavParent)).size() > 1;
}

bool CStreamTypePropSheet::NavigateSide(bool forward)
{
    // Saving comes first because PopulateForNode overwrites the working copy and drops the
    // recorded attachment changes. After a No they are lost; a cancel or failed save stays on the
    // item.
    if (!m_pNavParent.IsOk() || !SaveNodeData(true))
        return false;
    const std::vector<CStreamTypeNodePtr> items = PropSheetItemSiblings(CNodePtr(m_pNavParent));
    const int count = static_cast<int>(items.size());
    int at = -1;
    // Found by ID in a list read afresh, so the position follows the parent's present children.
    for (int i = 0; i < count && at < 0; ++i)
        if (items[i]->GetID() == m_tData.ID)
            at = i;
    // Also covers an empty list, which would otherwise make the remainder below divide by zero.
    if (at < 0)
        return false;
    // Wraps at both ends. With three items, forward from 2 gives 3 % 3 = 0, and back from 0 gives
    // (0 + 3 - 1) % 3 = 2; adding count keeps the index from going negative.
    const int next = forward ? (at + 1) % count : (at + count - 1) % count;
    PopulateForNode(items[next], m_pNavParent);
    return true;
}

} // namespace TARNIX::VWX
