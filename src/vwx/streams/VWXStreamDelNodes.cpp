/*
 * Turns the records of a stream's deleted files and folders into tree nodes that can be listed and
 * viewed. A folder refresh copies the records out of the server listing first and only then asks
 * the factory for the child nodes. A file node looks up its last revision on first need, and
 * Head() joins it with the file ID and path for the commands in CStreamFileCommands, which the
 * live file nodes use as well. Both kinds of node own a copy of their record, which the Update
 * methods overwrite in place.
 */
#include "vwxstreams/VWXStreamDelNodes.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROFileEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/services/VWXAnnotateOpener.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxstreams/VWXStreamFileNode.h"
#include "vwxstreams/VWXStreamFolderNode.h"
#include "vwxstreams/VWXStreamListing.h"
#include "vwxstreams/VWXStreamRevision.h"
#include "vwxstreams/VWXStreamTreeFactory.h"

#include <memory>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// The order Sort passes to TypeOrder for children of different types: deleted folders ahead of
// deleted files.
constexpr TNodeType s_atTypeOrder[] = {NODE_STREAM_DEL_FOLDER, NODE_STREAM_DEL_FILE, NODE_NONE};

// A null factory or a missing repository gives an empty reference, so callers need just the one
// IsOk test.
VCM::TObjectInvokeRef<VRO::CReposView> OnlineView(CStreamTreeFactory* factory)
{
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    return repos ? repos->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
}

} // namespace

// ---- the deleted file ----

CStreamDelFileNode::CStreamDelFileNode(CStreamTreeFactory* factory, const VRO::TDeletedFile& file,
                                       const VCM::CFilePath& path)
    : CFolderItemNode(NODE_STREAM_DEL_FILE, factory, path, factory->GetStream().m_nID, IMAGE, IMAGE,
                      NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN),
      m_pFile(std::make_unique<VRO::TDeletedFile>(file))
{
    SetDisplayWndIsPrimary(true);
}

// Defined here, where TDeletedFile is complete: the header only forward-declares it, and
// unique_ptr cannot delete an incomplete type.
CStreamDelFileNode::~CStreamDelFileNode() = default;

unsigned int CStreamDelFileNode::GetFileID() const
{
    return m_pFile->m_nID;
}

CStreamTreeFactory* CStreamDelFileNode::GetFactory() const
{
    // Valid because the constructor takes a CStreamTreeFactory and passes that same pointer to the
    // base.
    return static_cast<CStreamTreeFactory*>(CNode::GetFactory());
}

void CStreamDelFileNode::UpdateFile(const VRO::TDeletedFile& file)
{
    *m_pFile = file;
}

VCM::CString CStreamDelFileNode::GetNameColTxt()
{
    return m_pFile->m_strName;
}

// Answers the kept revision when there is one; otherwise it runs a server listing under the stream
// listing's wait, so the first call can be slow. Callers must expect 0.
unsigned int CStreamDelFileNode::GetHeadRevision()
{
    if (m_nHeadRevision != 0)
        return m_nHeadRevision;
    CStreamTreeFactory* factory = GetFactory();
    if (!factory || !factory->GetRepos())
        return 0;
    unsigned int last = 0;
    auto list = [&](VCM::CString&)
    {
        // No online view counts as a finished listing, not as a failure: last stays 0 and the
        // lambda still answers true.
        VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(factory);
        if (!view.IsOk())
            return true;
        VRO::CFileRevnEnum* revisions = view->GetFileRevnEnum(GetStreamID(), GetFileID(), false);
        if (!revisions)
            return false;
        VRO::TFileRevn rec;
        // Keeps the revision of the final record, not the highest number, so the result rests on
        // the order of the enumeration. Records 3, 7 and 12 give 12.
        for (bool more = revisions->GetFirst(rec); more; more = revisions->GetNext(rec))
            last = rec.m_nRevision;
        return true;
    };
    VCM::CString failure;
    failure.Format(L"Failed to find the last revision of the deleted file '%s'.",
                   GetFilePath().GeneratePath(L'/', true).wc_str());
    // Only a completed run may set the member. Any other outcome leaves it at 0, and the next call
    // asks the server again.
    if (RunStreamListing(factory->GetConnection(), L"Finding the last revision", list, failure) ==
        EStreamListing::DONE)
        m_nHeadRevision = last;
    return m_nHeadRevision;
}

TStreamRevision CStreamDelFileNode::Head()
{
    TStreamRevision what;
    what.fileID = GetFileID();
    // This can start the server listing, so building the bundle is not free the first time, unlike
    // Head() of a live file, which reads its record.
    what.revision = GetHeadRevision();
    what.path = GetFilePath();
    return what;
}

// The current window and the flags are ignored. The result may be null although nothing failed,
// because MakeDisplayWnd starts a download when there is no local copy yet.
IWndDetail* CStreamDelFileNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    return GetFactory() ? CStreamFileCommands::MakeDisplayWnd(*GetFactory(), Head(), psp, GetID())
                        : nullptr;
}

void CStreamDelFileNode::PopulateTreeMenu(CCommonMenu& menu)
{
    CStreamFileCommands::AppendViewingItems(menu);
    auto* advanced = new wxMenu(wxString());
    advanced->Append(CMD_FILE_OPEN_EDITOR, L"Open With Tarnix Editor  Shift+Double Click",
                     L"Open with the Tarnix editor");
    advanced->Append(CMD_FILE_OPEN_DEFAULT, L"Open With Default Editor  Ctrl+Double Click",
                     L"Open with the editor associated with this type of file");
    advanced->Append(CMD_FILE_OPEN_WITH, L"Open With",
                     L"Open the file with a selected application");
    menu.Append(CMD_FILE_ADVANCED, L"Advanced", advanced, VCM::CString());
}

bool CStreamDelFileNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMD_FILE_SAVE_AS:
    case CMD_FILE_ACTIVATE:
    case CMD_FILE_OPEN_WITH:
    case CMD_FILE_OPEN_DEFAULT:
    case CMD_FILE_OPEN_EDITOR:
        return true;
    case CMD_FILE_HISTORY:
        return CStreamFileCommands::HistoryEnabled(GetFactory());
    case CMD_FILE_ANNOTATE:
        // Brought by the annotate views.
        return static_cast<bool>(Services().Get<CRevisionAnnotateOpener>().m_fOpener);
    default:
        return false;
    }
}

bool CStreamDelFileNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    CStreamTreeFactory* factory = GetFactory();
    if (!factory)
        return false;
    switch (id)
    {
    case CMD_FILE_SAVE_AS:
        // A live file passes its modification time here; the deleted one passes 0.
        CStreamFileCommands::Save(*factory, Head(), 0);
        return true;
    case CMD_FILE_ACTIVATE:
    {
        // A negative type means the associated application instead of an editor, so it must not
        // reach Open, which casts the value to an editor type.
        const int type = CStreamFileCommands::ActivationEditorType();
        if (type < 0)
            CStreamFileCommands::OpenWithAssociated(*factory, Head());
        else
            CStreamFileCommands::Open(*factory, Head(), psp, type, IMAGE);
        return true;
    }
    case CMD_FILE_OPEN_WITH:
        CStreamFileCommands::Open(*factory, Head(), psp, VRM::EDITOR_CHOOSE, IMAGE);
        return true;
    case CMD_FILE_OPEN_DEFAULT:
        CStreamFileCommands::OpenWithAssociated(*factory, Head());
        return true;
    case CMD_FILE_OPEN_EDITOR:
        CStreamFileCommands::Open(*factory, Head(), psp, VRM::EDITOR_BUILT_IN, IMAGE);
        return true;
    case CMD_FILE_HISTORY:
        CStreamFileCommands::OpenHistory(*factory, GetFilePath(), GetFileID(), IMAGE, psp);
        return true;
    case CMD_FILE_ANNOTATE:
        CStreamFileCommands::ShowAnnotatedHistory(*factory, Head(), psp, GetID());
        return true;
    default:
        return false;
    }
}

bool CStreamDelFileNode::OnTreeActivateItem(CPerspectivePtr psp)
{
    // Activation takes the same route as the command, so the Ctrl and Shift keys count here too.
    return OnTreeCmd(CMD_FILE_ACTIVATE, psp);
}

// ---- the deleted folder ----

CStreamDelFolderNode::CStreamDelFolderNode(CStreamTreeFactory* factory,
                                           const VRO::TDeletedFolder& folder,
                                           const VCM::CFilePath& path)
    : CFolderItemNode(NODE_STREAM_DEL_FOLDER, factory, path, factory->GetStream().m_nID, IMAGE,
                      IMAGE, NODE_PROP_CAN_OPEN),
      m_pFolder(std::make_unique<VRO::TDeletedFolder>(folder))
{
}

CStreamDelFolderNode::~CStreamDelFolderNode() = default;

unsigned int CStreamDelFolderNode::GetFolderID() const
{
    return m_pFolder->m_nID;
}

CStreamTreeFactory* CStreamDelFolderNode::GetFactory() const
{
    return static_cast<CStreamTreeFactory*>(CNode::GetFactory());
}

void CStreamDelFolderNode::UpdateFolder(const VRO::TDeletedFolder& folder)
{
    *m_pFolder = folder;
}

VCM::CString CStreamDelFolderNode::GetNameColTxt()
{
    return m_pFolder->m_strName;
}

VCM::CString CStreamDelFolderNode::GetStatusText()
{
    return CStreamFolderNode::CountsText(m_nFolders, m_nFiles);
}

// The column is ignored: nodes of one type are compared by the base class with column 0, whatever
// column the caller names.
int CStreamDelFolderNode::Sort(CNodePtr a, CNodePtr b, char)
{
    if (a.GetType() != b.GetType())
        return CStreamFolderNode::TypeOrder(a.GetType(), b.GetType(), s_atTypeOrder);
    return CNode::Sort(a, b, 0);
}

bool CStreamDelFolderNode::GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    pos = 0;
    return GetNextTreeChildItem(child, pos);
}

// Passes over the deleted files, so that only folders show up in the tree. GetNextChildItem is
// handed pos itself, and the caller must give the same variable back to go on from there. On
// false, child is left as it was.
bool CStreamDelFolderNode::GetNextTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    CNodePtr candidate;
    while (GetNextChildItem(candidate, pos))
        if (candidate.GetType() == NODE_STREAM_DEL_FOLDER)
        {
            child = candidate;
            return true;
        }
    return false;
}

// Works in two stages: the lambda gathers plain records from the server, then nodes are made from
// them and added to children. An offline view and a failed listing both still answer true; they
// differ in what happens to the counts.
bool CStreamDelFolderNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CStreamTreeFactory* factory = GetFactory();
    if (!factory || !factory->GetRepos())
    {
        // The counts are cleared so that the status text does not go on showing an earlier
        // listing.
        m_nFolders = 0;
        m_nFiles = 0;
        SetNeedOnlineConnection();
        return true;
    }
    // The records, read under the listing's wait; the nodes are made once they all came.
    bool offline = false;
    std::vector<VRO::TDeletedFolder> folders;
    std::vector<VRO::TDeletedFile> files;
    auto list = [&](VCM::CString&)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(factory);
        if (!view.IsOk())
        {
            // Carried out through a flag, because answering false would report the failure text
            // for what is merely a missing connection.
            offline = true;
            return true;
        }
        VRO::CFileEnum* listing =
            view->GetStreamFileEnum(GetStreamID(), GetFilePath(), false, true);
        if (!listing)
            return false;
        // Given back on every way out.
        VRO::TListHold<VRO::CFileEnum> release(listing);
        // The records are copied into the vectors, as the listing is given back when the lambda
        // ends and the nodes are built after that.
        VRO::TDeletedFolder folder;
        for (bool more = listing->GetFirstDeletedFolder(folder); more;
             more = listing->GetNextDeletedFolder(folder))
            folders.push_back(folder);
        VRO::TDeletedFile file;
        for (bool more = listing->GetFirstDeletedFile(file); more;
             more = listing->GetNextDeletedFile(file))
            files.push_back(file);
        return true;
    };
    VCM::CString failure;
    failure.Format(L"Failed to list the deleted folder '/%s' of stream '%s'.",
                   GetFilePath().GeneratePath(L'/', false).wc_str(),
                   factory->GetStream().m_strName.wc_str());
    // Leaves before the counts are touched, so they still describe the last listing that
    // succeeded.
    if (!RunNodeListing(*this, factory->GetConnection(), L"Listing folder", list, failure))
        return true;
    m_nFolders = 0;
    m_nFiles = 0;
    if (offline)
    {
        SetNeedOnlineConnection();
        return true;
    }
    VCM::CFilePath path;
    // A record whose name gives no child path, or for which the factory answers no node, is
    // skipped and not counted. With three records and one skipped, the count is 2, which matches
    // the children added.
    for (const VRO::TDeletedFolder& folder : folders)
        if (StreamChildPath(GetFilePath(), folder.m_strName, path))
            if (CStreamDelFolderNodePtr node = factory->GetStreamDelFolderNode(folder, path))
            {
                ++m_nFolders;
                children.Add(CNodePtr(node.GetNode()));
            }
    for (const VRO::TDeletedFile& file : files)
        if (StreamChildPath(GetFilePath(), file.m_strName, path))
            if (CStreamDelFileNodePtr node = factory->GetStreamDelFileNode(file, path))
            {
                ++m_nFiles;
                children.Add(CNodePtr(node.GetNode()));
            }
    return true;
}

} // namespace TARNIX::VWX
