// The folder node's children: the workspace's pages under the top-level node, the folders and
// files of the database listing, and what the disk holds beside them; and their order.

#include "vro/VROReposAccess.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderFill.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspaceStatusRequest.h"

#include <wx/thread.h>

#include <memory>

namespace TARNIX::VWX
{

namespace
{
// The text goes out through the factory's connection; with no factory or no connection the error
// is dropped silently, so callers need not test either.
void ReportRefreshFailure(CWorkspaceNodeFactory* factory, const VCM::CString& error)
{
    if (VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr)
        connection->DisplayErrorMsg(L"Handled exception whilst refreshing workspace node (%s)",
                                    error.wc_str());
}
} // namespace

void CMappingFolderNode::PerformRefresh(bool defer)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !workspace || workspace->HasNoDatabase() || m_bWorkspaceDeleted)
    {
        // Nothing is listed any more: a fill running ends unseen.
        if (m_pFill)
        {
            // m_pFill is a shared pointer: reset alone gives up this node's hold, so the fill has
            // to be told separately that nobody waits for it.
            m_pFill->Abandon();
            m_pFill.reset();
        }
        return;
    }
    if (defer)
    {
        CNode::PerformRefresh(true);
        return;
    }
    try
    {
        // Attaching can throw, so it stands inside the try block; a failure here is shown to the
        // user and the children stay unrefreshed.
        VRW::CWorkspacePtr attached(workspace); // held for the whole refresh
        const VCM::CString before = m_bTopLevel ? GetTreeTxt() : VCM::CString();
        CNode::PerformRefresh(false);
        // The root's text counts the local change items, read again by the refresh; when only
        // the count changed (a submit, a revert) the children are the same ones and nothing
        // else would draw the root anew.
        if (m_bTopLevel && GetTreeTxt() != before)
            SetDirty(false);
    }
    catch (const EBaseException& error)
    {
        ReportRefreshFailure(factory, error.GetErrorMessage());
    }
}

// Puts the status question to the server once per refresh of the root, except for the refresh its
// own answer causes. Traced: a refresh asks, a changed answer sets m_bStatusAnswered and
// refreshes, that refresh comes back here, clears the flag and asks nothing. The refresh after
// that asks again.
void CMappingFolderNode::AskServerStatus()
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    if (!m_bTopLevel || !factory || m_bWorkspaceDeleted)
        return;
    if (m_bStatusAnswered)
    {
        m_bStatusAnswered = false;
        return;
    }
    // The answer comes back later, when this node may be gone. The callback therefore holds the ID
    // instead of the pointer and looks the node up again; the cast gives null for a missing node
    // or one of another class.
    const unsigned int id = GetID();
    StartStatusRequest(*factory,
                       [id](bool changed)
                       {
                           auto* root = dynamic_cast<CMappingFolderNode*>(CNode::FindNode(id));
                           if (!root || root->m_bWorkspaceDeleted || !root->GetMappingFactory())
                               return;
                           // A long task begun meanwhile (a switch replaces the database) has
                           // the workspace; its end shows the status anew.
                           if (CWorkspaceNodeFactory::IsLongTaskRunning(root->GetWorkspaceObject()))
                               return;
                           root->m_bStatusFailed = false;
                           root->UpdateServerStatus();
                           if (!changed)
                               return;
                           // The locks and marks written are read again by the files' nodes.
                           root->m_bStatusAnswered = true;
                           // The flag has to be set before this call, because the refresh runs
                           // into AskServerStatus. Set afterwards, each changed answer would start
                           // another request.
                           root->Refresh(-1, true, true);
                           root->SetDirty(false);
                       });
}

// Returns true with nothing added when there is no usable workspace, and false when attaching or
// listing fails. On false the array of a top-level node can already hold its pages, as they are
// added before the workspace is attached.
bool CMappingFolderNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !workspace || workspace->HasNoDatabase() || m_bWorkspaceDeleted)
        return true;
    CheckFolderID();
    m_nChangesCount = -1;
    m_bStatusFailed = false;
    if (m_bTopLevel)
    {
        // What the server last reported shows until it answers the question asked now.
        UpdateServerStatus();
        AskServerStatus();
        UpdateTreeText();
        const unsigned int access = factory->GetReposAccess();
        // A page the factory does not supply is left out, so no empty handle gets into the
        // children.
        auto add = [&children](CNodePtr node)
        {
            if (node.IsOk())
                children.Add(node);
        };
        // The pages depend on the access bits: with write access but no issues access the root
        // shows its own, the pending and the integration changesets, but no active issues.
        if (access & VRO::ACCESS_WRITE)
            add(factory->GetSingleNode(NODE_MY_CHANGESETS));
        add(factory->GetSingleNode(NODE_PENDING_CHANGESETS));
        add(factory->GetSingleNode(NODE_INTEG_CHANGESETS));
        if ((access & VRO::ACCESS_WRITE) && (access & VRO::ACCESS_ISSUES))
        {
            CNodePtr issues = factory->GetSingleNode(NODE_ACTIVE_ISSUES);
            if (issues.IsOk())
            {
                issues->Refresh(0, true, true);
                children.Add(issues);
            }
        }
    }
    // Declared outside the try block so that the workspace stays attached until the function
    // returns, through the whole listing below.
    VRW::CWorkspacePtr attached;
    try
    {
        attached = VRW::CWorkspacePtr(workspace);
    }
    catch (const EBaseException& error)
    {
        ReportRefreshFailure(factory, error.GetErrorMessage());
        return false;
    }
    const bool files = workspace->IsSimpleWorkspace() || IsInMappedFolder();
    const bool onDisk = ExistsOnClient();
    // A large folder takes several refreshes: one starts the fill and keeps the old children,
    // those that come while it runs only leave a note with it, and one that finds it ready takes
    // over its nodes.
    if (m_pFill)
    {
        // This local copy keeps the fill alive after m_pFill is reset below, while its counts, IDs
        // and error are still being read.
        const std::shared_ptr<CFolderFill> fill = m_pFill;
        switch (fill->GetStage())
        {
        case CFolderFill::STAGE_READY:
        {
            m_pFill.reset();
            m_nFolderCount = static_cast<unsigned int>(fill->GetFolderCount());
            m_nFileCount = static_cast<unsigned int>(fill->GetFileCount());
            if (!fill->IsListed())
                return false;
            // The fill hands over IDs, not pointers: a zero ID, or one whose node no longer
            // exists, is passed over.
            for (unsigned int id : fill->GetBuiltIDs())
                if (CNode* child = id ? CNode::FindNode(id) : nullptr)
                    children.Add(CNodePtr(child));
            return true;
        }
        // The fill is dropped, so the next refresh can start afresh. Returning true with the
        // current children keeps the tree from being emptied by the error.
        case CFolderFill::STAGE_FAILED:
        case CFolderFill::STAGE_ABANDONED:
            m_pFill.reset();
            ReportRefreshFailure(factory, fill->GetError());
            KeepCurrentChildren();
            return true;
        default:
            // The fill running lists again once it has published.
            fill->NoteRefreshAsked();
            KeepCurrentChildren();
            return true;
        }
    }
    // Only the main thread starts a fill, and only for a listing above the limit; one of exactly
    // kAsyncListingBytes is still read directly.
    if (wxIsMainThread() && workspace->GetFolderListingBytes(GetFilePath()) > kAsyncListingBytes)
    {
        auto fill = std::make_shared<CFolderFill>(*this, *workspace, files, onDisk, GetDiskPath());
        // m_pFill is set only once the fill has started. If it does not start, control falls
        // through to the direct read below.
        if (fill->Start())
        {
            m_pFill = fill;
            KeepCurrentChildren();
            return true;
        }
    }
    TFolderListing listing;
    listing.Read(*workspace, GetFilePath(), m_tFolder.m_nID, files, onDisk, GetDiskPath());
    // Comes before the test of m_bListed, so refusals are reported even when the listing failed.
    listing.ReportRefused();
    m_nFolderCount = static_cast<unsigned int>(listing.GetFolderCount());
    m_nFileCount = static_cast<unsigned int>(listing.GetFileCount());
    if (!listing.m_bListed)
        return false;
    BuildListedChildren(*factory, listing, 0, 0, children);
    return true;
}

// ---- order ----

namespace
{
// Needs nothing but operator<, and so serves numbers and times alike.
template <class T>
int ThreeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The first number of a revision column ("3/5" gives 3).
unsigned long FirstNumber(const VCM::CString& text)
{
    // Text that is empty or does not begin with a digit gives 0. Comparing numbers puts 9 before
    // 10, where comparing text would put "10" first.
    unsigned long number = 0;
    for (wchar_t c : text)
    {
        if (c < L'0' || c > L'9')
            break;
        number = number * 10 + static_cast<unsigned long>(c - L'0');
    }
    return number;
}
} // namespace

int CMappingFolderNode::Sort(CNodePtr a, CNodePtr b, char column)
{
    const TNodeType typeA = a.GetType();
    const TNodeType typeB = b.GetType();
    if (typeA != typeB)
    {
        // Whichever type the table names first wins: for a file and a deleted folder the walk
        // meets the deleted folder first. A type not in the table comes after those in it, and two
        // such types count as equal.
        static const TNodeType s_aOrder[] = {NODE_MAPPING_FOLDER,        NODE_MAPPING_DEL_FOLDER,
                                             NODE_MAPPING_CLIENT_FOLDER, NODE_MAPPING_FILE,
                                             NODE_MAPPING_DEL_FILE,      NODE_MAPPING_CLIENT_FILE};
        for (TNodeType type : s_aOrder)
        {
            if (type == typeA)
                return -1;
            if (type == typeB)
                return 1;
        }
        return 0;
    }
    // Nodes of other kinds ignore the chosen column: they are compared by column 0 whatever the
    // user sorts by.
    if (typeA != NODE_MAPPING_FILE)
        return CNode::Sort(a, b, 0);
    CMappingFileNodePtr fileA(a);
    CMappingFileNodePtr fileB(b);
    if (!fileA.IsOk() || !fileB.IsOk())
        return 0;
    // Three-way comparisons: differences of sizes and times overflow an int.
    switch (column)
    {
    case CFolderItemNode::N_NAME_COL:
        return fileA->GetFile().m_strName.CmpNoCase(fileB->GetFile().m_strName);
    case CFolderItemNode::N_REVN_COL:
        return ThreeWay(FirstNumber(fileA->GetRevisionColTxt()),
                        FirstNumber(fileB->GetRevisionColTxt()));
    case CFolderItemNode::N_SIZE_COL:
        return ThreeWay(fileA->GetFileSize(), fileB->GetFileSize());
    case CFolderItemNode::N_DATE_COL:
        return ThreeWay(fileA->GetFileModTime().GetLocal(), fileB->GetFileModTime().GetLocal());
    case CFolderItemNode::N_LOCKED_COL:
        return fileA->GetFile().m_strLockedBy.CmpNoCase(fileB->GetFile().m_strLockedBy);
    case CFolderItemNode::N_MIME_COL:
        return fileA->GetFile().m_strMIMEType.CmpNoCase(fileB->GetFile().m_strMIMEType);
    default:
        return 0;
    }
}

} // namespace TARNIX::VWX
