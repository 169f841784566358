/*
 * Builds the list of pending reviews by joining two server lists: issues selected by a filter, and
 * changesets under review, matched through the issue's ReviewChangeID. The refresh stores the
 * issue, the changeset and the stream name in each entry, so that the columns can later be drawn
 * from those copies and from the kept Issue Views node. Opening an entry goes back to the server,
 * because ReviewStreamFactory has to find the stream before a window can be made.
 * InstallMyReviewsNodes supplies the makers through which the repository factory creates the list
 * and creates or updates its entries.
 */
#include "vwxchangesets/VWXMyReviewsNode.h"
#include "vwx/app/VWXOnlineView.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/nodes/VWXNodeTable.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXIssueViewsNames.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgRefreshFunctor.h"
#include "vwxchangesets/VWXReviewChangesetNodes.h"

#include <wx/tokenzr.h>

namespace TARNIX::VWX
{

namespace
{

// Accepts a null factory and passes nulls on. Both callers test the returned view with IsOk before
// they go further.
VCM::TObjectInvokeRef<VRO::CReposView> MyReviewsView(CReposNodeFactory* factory)
{
    return ConnectedOnlineView(factory ? factory->GetRepos() : nullptr,
                               factory ? factory->GetConnection() : nullptr);
}

} // namespace

// ---- the list ----

CMyReviewsNode::CMyReviewsNode(CReposNodeFactory* factory)
    : CNode(NODE_MY_REVIEWS, factory, static_cast<EImageId>(56), static_cast<EImageId>(56),
            L"My Reviews", 2)
{
}

CMyReviewsNode::~CMyReviewsNode() = default;

CReposNodeFactory* CMyReviewsNode::GetFactory() const
{
    // The qualified call is needed: an unqualified GetFactory() would call this method again
    // without end.
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

VCM::CString CMyReviewsNode::GetTreeTxt()
{
    const int count = GetChildCount();
    return count == 0 ? VCM::CString(L"My Reviews")
                      : VCM::CString().Format(L"My Reviews (%d)", count);
}

bool CMyReviewsNode::IsBold()
{
    return GetChildCount() > 0;
}

VCM::CString CMyReviewsNode::GetListColHeader(int col) const
{
    // The order must match CMyReviewNode's N_COL values, since GetListColTxt fills the cells by
    // those numbers. A new column also needs the bound below and GetListColCount raised; an index
    // of -1 or 6 gives an empty header.
    static const wchar_t* const headers[] = {L"Reference", L"Description", L"State",
                                             L"Owner",     L"Stream",      L"User"};
    return col >= 0 && col < 6 ? VCM::CString(headers[col]) : VCM::CString();
}

bool CMyReviewsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* factory = GetFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = MyReviewsView(factory);
    // Without an online view the children stay empty and the node records that it needs a
    // connection.
    if (!view.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    CConnectionNodeFactory* connection = factory->GetConnectionFactory();
    // Issues of the user and of the user's groups, whatever the options show under My Issues.
    const VCM::CString filter = connection ? connection->GetMyIssuesFilter(true) : VCM::CString();
    // The lambda uses this method's locals by reference and adds straight to children, so the
    // lookup must have ended before this call returns.
    RunCancellableLookup(
        factory->GetConnection(), L"Reading the reviews",
        [&]
        {
            // Both lists whole: a review is matched between them, so a list cut at the fetch
            // count of the options would drop the older reviews.
            VRO::CIssueEnum* issues = view->GetIssueEnum(filter, true, false, 0);
            if (!issues)
                return;
            // Holds the issue list for the rest of the lambda, whichever way it is left.
            VRO::TListHold<VRO::CIssueEnum> releaseIssues(issues);
            // The changesets under review are asked for once, at the first issue.
            VRO::CChangeEnum* reviews = nullptr;
            // Kept apart from the pointer so that a null answer is remembered too; testing reviews
            // alone would ask the server again for each further issue.
            bool asked = false;
            // Declared outside the loop so that the list fetched at the first issue stays held for
            // the later ones.
            VRO::TListHold<VRO::CChangeEnum> releaseReviews;
            VRO::TIssue issue;
            VRO::POSITION pos = nullptr;
            for (bool more = issues->GetFirst(issue, pos); more; more = issues->GetNext(issue, pos))
            {
                if (!asked)
                {
                    asked = true;
                    reviews = view->EnumReviewChanges(0, 0);
                    releaseReviews.Reset(reviews);
                }
                VRO::TChange change;
                // An issue is skipped when it names no changeset (0) or one that is not under
                // review. With issues naming 0, 41 and 57 and a review list that holds only 57,
                // one entry results.
                if (!reviews || issue.ReviewChangeID == 0 ||
                    !reviews->GetByID(issue.ReviewChangeID, change))
                    continue;
                CNodePtr node = CNodePtr(factory->GetMyReviewNode(issue, change).GetNode());
                if (!node.IsOk())
                    continue;
                // The Stream column's name, from the online view's stream list: read here,
                // under the wait, so that painting never reaches the server.
                VCM::CString streamName;
                VRO::TStream stream;
                // When the stream is not found, streamName stays empty and is still set below, so
                // a node kept from an earlier refresh does not go on showing its old stream.
                if (VRO::CStreamEnum* streams = view->GetStreamEnum();
                    streams && streams->GetByID(change.m_nStreamID, stream))
                    streamName = stream.m_strName;
                if (auto* review = dynamic_cast<CMyReviewNode*>(node.GetNode()))
                    review->SetStreamName(streamName);
                // The entries' columns read the names of the issue views.
                if (children.GetSize() == 0)
                {
                    // Runs for the first entry only, before it is added, so a list without reviews
                    // does not load the names at all.
                    CNodePtr views = factory->GetKeptNode(NODE_ISSUE_VIEWS);
                    if (auto* names = dynamic_cast<IIssueViewsNames*>(views.GetNode()))
                        names->LoadNames();
                }
                children.Add(node);
                node->SetDirty(false);
            }
        });
    return true;
}

void CMyReviewsNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterChangesetObject(psp, CNodePtr(this));
}

// ---- one review ----

CMyReviewNode::CMyReviewNode(CReposNodeFactory* factory, const VRO::TIssue& issue,
                             const VRO::TChange& change)
    : CNode(NODE_MY_REVIEW, factory, static_cast<EImageId>(50), static_cast<EImageId>(50),
            issue.Reference, 3),
      m_tIssue(issue), m_tChange(change)
{
}

CMyReviewNode::~CMyReviewNode() = default;

CReposNodeFactory* CMyReviewNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

// Called for an entry that the factory already has, so the node survives a refresh with new
// records. The stream name is not touched here; the list's refresh sets it right afterwards.
void CMyReviewNode::Update(const VRO::TIssue& issue, const VRO::TChange& change)
{
    m_tIssue = issue;
    m_tChange = change;
}

// Looked up at each use, so no pointer to the views node has to be kept valid. Callers must handle
// null: text columns turn empty and the image falls back to 50.
IIssueViewsNames* CMyReviewNode::Names() const
{
    CReposNodeFactory* factory = GetFactory();
    CNodePtr views = factory ? factory->GetKeptNode(NODE_ISSUE_VIEWS) : CNodePtr();
    return views.IsOk() ? dynamic_cast<IIssueViewsNames*>(views.GetNode()) : nullptr;
}

VCM::CString CMyReviewNode::DisplayValue(const VCM::CString& value, unsigned int valueType,
                                         const VCM::CString& customValues)
{
    // Only type 3 holds an index into customValues; other values are already text.
    if (valueType != 3)
        return value;
    unsigned long index = 0;
    // Text that is not a number is shown unchanged.
    if (!wxString(value.wc_str()).ToULong(&index))
        return value;
    // Empty values must come back as tokens, or later ones would move down. With "Low;;High",
    // index 2 gives "High", index 1 meets an empty token and gives "1", and index 5 runs past the
    // end and gives "5".
    wxStringTokenizer values(wxString(customValues.wc_str()), L";", wxTOKEN_RET_EMPTY_ALL);
    for (unsigned long i = 0; values.HasMoreTokens(); ++i)
    {
        const wxString token = values.GetNextToken();
        if (i == index)
            return token.empty() ? value : VCM::CString(token.wc_str());
    }
    return value;
}

VCM::CString CMyReviewNode::GetListColTxt(int col)
{
    IIssueViewsNames* names = Names();
    switch (col)
    {
    case N_COL_REF:
        return m_tIssue.Reference;
    case N_COL_DISPLAY:
    {
        unsigned int field = 0, valueType = 0;
        VCM::CString customValues, value;
        // The order matters: GetDisplayField finds out which field this issue type displays, and
        // GetFieldValue then reads that field. If either fails, the cell is empty.
        if (!names || !names->GetDisplayField(m_tIssue.TypeID, field, valueType, customValues) ||
            !m_tIssue.GetFieldValue(field, value, true))
            return VCM::CString();
        return DisplayValue(value, valueType, customValues);
    }
    case N_COL_STATE:
        return names ? names->GetStateName(m_tIssue.StateID) : VCM::CString();
    case N_COL_OWNER:
        return names ? names->GetUserName(m_tIssue.OwnerID) : VCM::CString();
    case N_COL_STREAM:
        return m_strStreamName;
    case N_COL_USER:
        // Comes from the changeset, whereas the owner column comes from the issue, so the two can
        // name different users.
        return m_tChange.m_strClientName;
    default:
        return VCM::CString();
    }
}

EImageId CMyReviewNode::GetTreeImage(bool)
{
    IIssueViewsNames* names = Names();
    if (!names)
        return static_cast<EImageId>(50);
    return static_cast<EImageId>(
        CImageFactory::GetIssueImage(names->GetStateImage(m_tIssue.StateID)));
}

CStreamNodeFactory* CMyReviewNode::ReviewStreamFactory()
{
    CReposNodeFactory* factory = GetFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = MyReviewsView(factory);
    if (!view.IsOk())
        return nullptr;
    // Stays false when the view has no stream list or the lookup ends before the search, which the
    // caller sees as a null factory.
    bool found = false;
    VRO::TStream stream;
    RunCancellableLookup(factory->GetConnection(), L"Reading the streams",
                         [&]
                         {
                             if (VRO::CStreamEnum* streams = view->GetStreamEnum())
                                 found = streams->GetByID(m_tChange.m_nStreamID, stream);
                         });
    if (!found)
        return nullptr;
    // Called for its effect, not its result: FindStreamFactory can then return the factory that
    // belongs to this stream's node.
    factory->GetStreamNode(stream);
    return factory->FindStreamFactory(stream.m_nID);
}

bool CMyReviewNode::OnListCmd(unsigned int id, CPerspectivePtr psp)
{
    if (id != 20164)
        return false;
    CReposNodeFactory* factory = GetFactory();
    // An entry without a changeset number has the list read again first. This must precede
    // ReviewStreamFactory, which reads the stream id from m_tChange, because the refresh may
    // replace that record through Update.
    if (m_tChange.m_nChangeID == 0 && factory)
        if (CNode* reviews = CNodePtr(factory->GetMyReviewsNode().GetNode()).GetNode())
            reviews->Refresh(0, true, true);
    CStreamNodeFactory* stream = ReviewStreamFactory();
    // Still returns true: the command belongs to this entry even if no window can be opened.
    if (!stream || !psp.GetPerspective())
        return true;
    CNodePtr node = stream->GetReviewChangesetDlgNode(m_tChange, CSDLG_REVIEW, m_tIssue, 0);
    if (node.IsOk())
        psp->OpenWindow(node, 0, 0);
    return true;
}

IWndDetail* CMyReviewNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    const CReviewChangesetDlgNode::TReviewDataMaker& maker =
        CReviewChangesetDlgNode::GetReviewDataMaker();
    // The maker is tested first, so that no server lookup is started when there is nothing to
    // build the window's data with.
    CStreamNodeFactory* stream = maker ? ReviewStreamFactory() : nullptr;
    if (!stream)
        return nullptr;
    CChangesetDlgData* data = maker(CSDLG_REVIEW, m_tChange, stream, m_tIssue, 0);
    if (!data)
        return nullptr;
    auto* dlg = new CChangesetDlg(psp.GetContainingWnd(), psp, data);
    // The whole repository is read again once the review is saved.
    if (CReposNodeFactory* factory = GetFactory())
        dlg->SetSaveFunctor(
            new CChangesetDlgRefreshFunctor(CNodePtr(factory->GetReposNode().GetNode())));
    return dlg;
}

// ---- start-up ----

void InstallMyReviewsNodes(CServices& services)
{
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_MY_REVIEWS,
        [](CReposNodeFactory& factory) { return MadeNode(new CMyReviewsNode(&factory)); });
    // The template arguments are the records passed on to both functions. The first makes a new
    // entry; the second brings an existing one up to date. Its cast from void* is unchecked and
    // holds only for nodes of this kind.
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TIssue, VRO::TChange>(
        NODE_MY_REVIEW,
        [](CReposNodeFactory& factory, const VRO::TIssue& issue, const VRO::TChange& change)
        { return MadeNode(new CMyReviewNode(&factory, issue, change)); },
        [](void* node, const VRO::TIssue& issue, const VRO::TChange& change)
        { static_cast<CMyReviewNode*>(node)->Update(issue, change); });
}

} // namespace TARNIX::VWX
