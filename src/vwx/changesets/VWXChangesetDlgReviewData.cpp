#include "vwxchangesets/VWXChangesetDlgReviewData.h"
#include "vro/VROReposAccess.h"

#include "vcm/VCMDiffHeaders.h"
#include "vdb/VDBMIMETable.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROReposView.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXReviewActions.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangesetDlg.h"

#include <wx/choice.h>
#include <wx/toolbar.h>

namespace TARNIX::VWX
{

CChangesetDlgReviewData::CChangesetDlgReviewData(const TChangesetDlgAction& action,
                                                 const VRO::TChange& change,
                                                 CStreamNodeFactory* streamFactory,
                                                 const VRO::TIssue& issue,
                                                 unsigned int preselectedActionID)
    : CChangesetDlgStreamData(action, change, streamFactory), m_tIssue(issue),
      m_nPreselectedActionID(preselectedActionID)
{
}

bool CChangesetDlgReviewData::AddReviewTools(wxToolBar* bar, TChangesetToolbarState state)
{
    if (!bar)
        return false;
    CPerspective::AddTBTool(bar, CChangesetDlg::ID_SUBMIT, state == 0, static_cast<ETBImageId>(27),
                            L"Perform Action", L"Perform the selected action on the review issue");
    m_pChoice = nullptr;
    m_aActionIDs.RemoveAll();
    VRM::IConnectionProxyBase* connection = GetConnectionProxy();
    if (connection && connection->IsConnected())
    {
        wxArrayString lines;
        int selected = -1;
        RunLookup(L"Reading the issue actions",
                  [&]
                  {
                      VCM::TObjectInvokeRef<VRM::CConnection> raw = connection->GetRawConnection();
                      VCM::TObjectInvokeRef<VRO::CIssueActionEnum> actions =
                          raw.IsOk()
                              ? raw->GetIssueActionEnum().DynamicCast<VRO::CIssueActionEnum>()
                              : VCM::TObjectInvokeRef<VRO::CIssueActionEnum>();
                      const CReviewActions::TIsValidAction& valid =
                          Services().Get<CReviewActions>().m_fIsValidAction;
                      if (!actions.IsOk() || !valid)
                          return;
                      VRO::TIssueAction action;
                      TARNIX::__POSITION* pos = nullptr;
                      for (bool more = actions->GetFirst(m_tIssue.TypeID, action, pos); more;
                           more = actions->GetNext(m_tIssue.TypeID, action, pos))
                      {
                          if (!valid(GetReposFactory(), m_tIssue, action))
                              continue;
                          if (action.ID == m_nPreselectedActionID)
                              selected = static_cast<int>(lines.size());
                          lines.Add(action.Name.wc_str());
                          m_aActionIDs.Add(action.ID);
                      }
                  });
        if (lines.size() != static_cast<size_t>(m_aActionIDs.GetSize()))
            m_aActionIDs.RemoveAll(); // a cancelled look-up lists nothing
        if (m_aActionIDs.GetSize() == 0)
            lines.Clear();
        m_pChoice = new wxChoice(bar, wxID_ANY, wxDefaultPosition, wxDefaultSize, lines);
        if (!lines.IsEmpty())
            m_pChoice->SetSelection(selected >= 0 ? selected : 0);
        if (m_eAction == CSDLG_VIEW_REVIEW)
            m_pChoice->Disable();
        bar->AddControl(m_pChoice, wxEmptyString);
    }
    bar->AddSeparator();
    return true;
}

void CChangesetDlgReviewData::Submit()
{
    if (m_eAction != CSDLG_REVIEW)
        return;
    // No action chosen (the bar was built offline, or the issue's state allows none): nothing
    // is performed and the window stays.
    const int selection = m_pChoice ? m_pChoice->GetSelection() : wxNOT_FOUND;
    if (selection == wxNOT_FOUND || selection >= m_aActionIDs.GetSize())
        return;
    const CReviewActions::TDoAction& perform = Services().Get<CReviewActions>().m_fDoAction;
    VRM::IConnectionProxyBase* connection = GetConnectionProxy();
    if (!perform || !connection || !connection->IsConnected())
        return;
    VCM::TObjectInvokeRef<VRM::CConnection> raw = connection->GetRawConnection();
    if (!raw.IsOk())
        return;
    wxWindow* parent = m_pDlg ? wxGetTopLevelParent(m_pDlg) : nullptr;
    CReposNodeFactory* repos = GetReposFactory();
    const bool performed = perform(parent, repos, raw->GetUserID(), m_tIssue.TypeID,
                                   m_aActionIDs[selection], m_tIssue, 2);
    if (performed)
    {
        if (repos)
        {
            // "My Reviews" only once it was shown: a node never listed has nothing to renew.
            if (CNode* reviews = repos->FindTableNode(NODE_MY_REVIEWS);
                reviews && reviews->IsInitialised())
                reviews->Refresh(0, true, true);
            if (CNodePtr node = repos->GetIssueRow(m_tIssue); node.IsOk())
                node->RefreshParents(0, true, true);
        }
        if (CChangesetDlgFunctor* functor = GetSaveFunctor())
            functor->Implement();
    }
    if (m_pDlg)
        m_pDlg->PerspectiveClose();
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (auto* window = dynamic_cast<wxTopLevelWindow*>(frame->GetFrameWindow()))
            wxGetApp().AddDeferredWindowRaise(window);
}

bool CChangesetDlgReviewData::GetIssueHistories(VCM::CArray<VRO::TIssueHistory>& histories) const
{
    if (m_tChange.m_nChangeID != 0 && (GetReposAccess() & VRO::ACCESS_ISSUES) != 0)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = GetOnlineView();
        if (view.IsOk())
            if (VRO::CIssueHistoryEnum* issues = view->GetIssueHistoryEnum())
            {
                VRO::TIssueHistory entry;
                for (bool more = issues->GetFirstReviewIssue(m_tChange.m_nChangeID, entry); more;
                     more = issues->GetNext(entry))
                    histories.Add(entry);
            }
    }
    return histories.GetSize() > 0;
}

CNodePtr CChangesetDlgReviewData::GetNode(bool&)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    if (!factory)
        return CNodePtr();
    CNodePtr node = factory->GetReviewChangesetNode(m_tChange);
    if (node.IsOk())
        node->Refresh(0, true, false);
    return node;
}

VCM::CString CChangesetDlgReviewData::FetchReviewFile(const VRO::TChangeItem& item, bool base,
                                                      VFH::TEncoding& encoding)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = GetOnlineView();
    if (!view.IsOk() || m_oTempDir.IsEmpty())
        return VCM::CString();
    // A name of its own for every download inside the dialog's folder; the view adds the
    // item's extension.
    static unsigned int s_nReviewDownload = 0;
    const VCM::CString prefix = VCM::CString().Format(
        L"%s/%s%u", m_oTempDir.wc_str(), base ? L"base-" : L"review-", ++s_nReviewDownload);
    VCM::CString file;
    bool done = false;
    RunLookup(
        L"Downloading the file under review", [&]
        { done = view->GetReviewFile(m_tChange.m_nStreamID, item, file, prefix, encoding, base); });
    return done ? file : VCM::CString();
}

wxWindow* CChangesetDlgReviewData::CreateWindowFromAddChangeItem(const VRO::TChangeItem& item,
                                                                 const unsigned short&)
{
    VFH::TEncoding encoding = VFH::ENC_UNKNOWN;
    const VCM::CString file = FetchReviewFile(item, false, encoding);
    if (file.IsEmpty())
        return m_pNullWnd;
    return ShowInEditor(file, item, MIMERecordOf(item.m_strMIMEType));
}

wxWindow* CChangesetDlgReviewData::CreateWindowFromEditChangeItem(const VRO::TChangeItem& item,
                                                                  const unsigned short&)
{
    VFH::TEncoding baseEncoding = VFH::ENC_UNKNOWN;
    VFH::TEncoding newEncoding = VFH::ENC_UNKNOWN;
    const VCM::CString base = FetchReviewFile(item, true, baseEncoding);
    if (base.IsEmpty())
        return m_pNullWnd;
    const VCM::CString next = FetchReviewFile(item, false, newEncoding);
    if (next.IsEmpty())
        return m_pNullWnd;
    const VDB::TMIMERecord type = MIMERecordOf(item.m_strMIMEType);
    const VCM::CString path = item.m_oPath.GeneratePath();
    return ShowDiff(base, baseEncoding, type, next, newEncoding, type, 9,
                    CDiffHeaders(path, HFT_REVISION, item.m_nServerBaseRevision, HFT_REVISION,
                                 item.m_nServerNewRevision));
}

} // namespace TARNIX::VWX
