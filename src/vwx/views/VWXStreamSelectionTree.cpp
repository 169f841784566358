/*
 * Turns a tree of repository nodes into a picker by filtering the child walk and translating the
 * selected node into a stream, folder or file. Both child functions pass their candidates through
 * DisplayNodeType, so the first selection in Initialise and the descent in SelectFolderPath see
 * the same filtered children. The getters keep no state of their own: they start from the tree's
 * selected node and reach its stream through the node's factory. GetSelection and
 * GetSelectedStream turn a choice down through Refuse, which may show a warning and supplies the
 * false they return.
 */
#include "vwx/views/VWXStreamSelectionTree.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXFolderItemNode.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"

namespace TARNIX::VWX
{

namespace
{

// The stream node factory of a stream, file or folder node; null for any other node.
CStreamNodeFactory* StreamFactoryOf(CNodePtr node)
{
    if (!node.IsOk())
        return nullptr;
    // The type is tested before the cast, so a node of another kind stays out even if its factory
    // would pass the cast.
    const TNodeType type = node.GetType();
    if (type != NODE_STREAM && type != NODE_STREAM_FILE && type != NODE_STREAM_FOLDER)
        return nullptr;
    return dynamic_cast<CStreamNodeFactory*>(node->GetFactory());
}

// Null when the node is not valid or is no folder item; callers test the result before they read a
// path from it.
CFolderItemNode* FolderItemOf(CNodePtr node)
{
    return node.IsOk() ? dynamic_cast<CFolderItemNode*>(node.GetNode()) : nullptr;
}

// Stream folders and real streams share NODE_STREAM; the flag on the factory's stream tells them
// apart. A node without a stream factory counts as no folder.
bool IsStreamFolderNode(CNodePtr node)
{
    CStreamNodeFactory* factory = node.GetType() == NODE_STREAM ? StreamFactoryOf(node) : nullptr;
    return factory && factory->GetStream().m_bIsFolder;
}
} // namespace

const wchar_t* const CStreamSelectionTree::PSZ_SELECT_STREAM =
    L"You must select a stream for this operation";
const wchar_t* const CStreamSelectionTree::PSZ_WHICH_SOLUTION =
    L"Please Select which Solution you want from this stream";
const wchar_t* const CStreamSelectionTree::PSZ_SELECT_SOLUTION =
    L"Please Select a Visual Studio Solution";

// Static because the constructor needs the style for its base class, before the object exists.
// With the root hidden, wxTR_LINES_AT_ROOT gives the top visible level its lines and expander
// buttons.
long CStreamSelectionTree::TreeStyle(unsigned int flags)
{
    if (flags & SEL_SHOW_ROOT)
        return wxBORDER_SIMPLE | wxTR_HAS_BUTTONS;
    return wxBORDER_SIMPLE | wxTR_HIDE_ROOT | wxTR_LINES_AT_ROOT | wxTR_HAS_BUTTONS;
}

CStreamSelectionTree::CStreamSelectionTree(wxWindow* parent, CPerspectivePtr perspective,
                                           CNodePtr root, CReposNodeFactory* factory,
                                           unsigned int flags)
    : CTreeView(parent, perspective, root, TreeStyle(flags)),
      CStreamSelectionInterface(factory, flags)
{
    SetReadOnly((flags & SEL_READ_ONLY) != 0);
}

CStreamSelectionTree::~CStreamSelectionTree() = default;

bool CStreamSelectionTree::IsSolutionName(const VCM::CString& name)
{
    // "a.sln" has five characters and its last four match, so it passes; ".sln" alone fails on the
    // length, and "A.SLN" fails on the case.
    const int length = name.GetLength();
    return length > 4 && name.Mid(length - 4) == L".sln";
}

// The constant false lets a caller warn and leave in one statement, as in "return Refuse(warn,
// text)". Without an application object the message is skipped, but the refusal stands.
bool CStreamSelectionTree::Refuse(bool warn, const wchar_t* text)
{
    if (warn && wxTheApp)
        wxGetApp().DisplayMessage(text, MSGBOX_WARNING_CENTRED, nullptr, VCM::CString(),
                                  VCM::CString());
    return false;
}

bool CStreamSelectionTree::DisplayNodeType(CNodePtr node)
{
    switch (node.GetType())
    {
    case NODE_STREAMS:
        return true;
    case NODE_STREAM:
        // A stream folder shows even when streams are not asked for.
        return IsStreamFolderNode(node) || DisplayStreams();
    case NODE_STREAM_FILE:
    {
        CFolderItemNode* file = FolderItemOf(node);
        return DisplaySolutions() && file && file->GetFilePath().GetItemCount() > 0 &&
               IsSolutionName(file->GetFilePath().GetLastItemText());
    }
    case NODE_STREAM_FOLDER:
        return DisplayFolders();
    default:
        return false;
    }
}

bool CStreamSelectionTree::GetFirstChildItem(CNodePtr parent, CNodePtr& child, unsigned int& cookie)
{
    if (!parent.IsOk())
        return false;
    // The solution picker asks the node directly, the others go through the tree view.
    // GetNextChildItem makes the same choice from the same flag, which must stay so: the cookie
    // has to be continued by the kind of walk that started it.
    const bool found = DisplaySolutions() ? parent->GetFirstChildItem(child, cookie)
                                          : CTreeView::GetFirstChildItem(parent, child, cookie);
    if (!found)
        return false;
    if (DisplayNodeType(child))
        return true;
    // The first child is hidden, so the search goes on from the same cookie until a shown child
    // turns up or the walk ends.
    return GetNextChildItem(parent, child, cookie);
}

bool CStreamSelectionTree::GetNextChildItem(CNodePtr parent, CNodePtr& child, unsigned int& cookie)
{
    if (!parent.IsOk())
        return false;
    for (;;)
    {
        const bool found = DisplaySolutions() ? parent->GetNextChildItem(child, cookie)
                                              : CTreeView::GetNextChildItem(parent, child, cookie);
        if (!found)
            return false;
        if (DisplayNodeType(child))
            return true;
    }
}

bool CStreamSelectionTree::Initialise()
{
    // The first levels come from the server: under the cancellable progress.
    CReposNodeFactory* factory = GetReposFactory();
    // The scope object has to live until Populate and the first expansion are done, since both may
    // load nodes. A picker without a factory passes a null connection.
    CServerProgressScope progress(factory ? factory->GetConnection() : nullptr,
                                  L"Listing streams...");
    Populate();
    CNodePtr root = GetNode();
    if (root.IsOk())
    {
        CNodePtr child;
        unsigned int cookie = 0;
        // This is the filtered walk, so the node opened and selected is the first one the flags
        // allow. An empty root leaves nothing selected, and the result is still true.
        if (GetFirstChildItem(root, child, cookie))
        {
            ExpandNode(child);
            SelectNode(child);
        }
    }
    return true;
}

// Works in two modes: a solution picker looks for one ".sln" file, any other call resolves the
// stream. In both, the outputs are written after the last refusal, so a false result leaves the
// caller's values as they were.
bool CStreamSelectionTree::GetSelection(VCM::CFilePath& streamPath, VCM::CString& streamName,
                                        VCM::CFilePath& folderPath, bool warn,
                                        VCM::CString& fileName, bool ignoreSolutions)
{
    CNodePtr node = GetSelectedNode();
    if (DisplaySolutions() && !ignoreSolutions)
    {
        CFolderItemNode* solution = nullptr;
        if (node.GetType() == NODE_STREAM_FILE)
            solution = FolderItemOf(node);
        else if (node.GetType() == NODE_STREAM && !IsStreamFolderNode(node))
        {
            // A solution at the stream's top; folders are not searched.
            CNodePtr child;
            unsigned int pos = 0;
            // Looks at the direct children without the display filter and keeps the first solution
            // found. With one.sln and two.sln at the top the second hit refuses, because the user
            // has to pick one; with one.sln alone it is taken without asking.
            for (bool more = node->GetFirstChildItem(child, pos); more;
                 more = node->GetNextChildItem(child, pos))
            {
                CFolderItemNode* file =
                    child.GetType() == NODE_STREAM_FILE ? FolderItemOf(child) : nullptr;
                if (!file || file->GetFilePath().GetItemCount() == 0 ||
                    !IsSolutionName(file->GetFilePath().GetLastItemText()))
                    continue;
                if (solution)
                    return Refuse(warn, PSZ_WHICH_SOLUTION);
                solution = file;
            }
        }
        if (!solution || solution->GetFilePath().GetItemCount() == 0)
            return Refuse(warn, PSZ_SELECT_SOLUTION);
        // For src/app.sln the file name becomes app.sln and the folder path is cut back to src.
        // The name has to be read before the last item is removed.
        folderPath = solution->GetFilePath();
        fileName = folderPath.GetLastItemText();
        folderPath.RemoveLastItem();
        return true;
    }

    CStreamNodeFactory* factory = StreamFactoryOf(node);
    // Collected in locals first, because the stream checks below can still refuse the choice.
    VCM::CFilePath folder;
    VCM::CString file;
    switch (node.GetType())
    {
    case NODE_STREAM_FOLDER:
        if (CFolderItemNode* item = FolderItemOf(node))
            folder = item->GetFilePath();
        break;
    case NODE_STREAM_FILE:
        if (CFolderItemNode* item = FolderItemOf(node))
        {
            folder = item->GetFilePath();
            if (folder.GetItemCount() > 0)
            {
                file = folder.GetLastItemText();
                folder.RemoveLastItem();
            }
        }
        break;
    case NODE_STREAM:
        if (IsStreamFolderNode(node))
            return Refuse(warn, PSZ_SELECT_STREAM);
        break;
    default:
        return Refuse(warn, PSZ_SELECT_STREAM);
    }
    // A folder or file node can get here without a usable stream behind it: no factory, the ID 0,
    // or a stream that is itself a stream folder.
    if (!factory || factory->GetStream().m_nID == 0 || factory->GetStream().m_bIsFolder)
        return Refuse(warn, PSZ_SELECT_STREAM);
    const VRO::TStream stream = factory->GetStream();
    VCM::CFilePath recommended;
    {
        CServerProgressScope progress(factory->GetConnection(), L"Reading the stream...");
        try
        {
            recommended = stream.GetRecommendedPath(factory->GetRepos());
        }
        catch (const EBaseException&)
        {
            // Failing to read the recommended path does not refuse the choice. The call still
            // returns true, with an empty streamPath, so callers must be ready for that.
            recommended.Empty();
        }
    }
    streamPath = recommended;
    streamName = stream.m_strName;
    folderPath = folder;
    // For a stream or a folder the caller's fileName is left untouched.
    if (node.GetType() == NODE_STREAM_FILE)
        fileName = file;
    return true;
}

VCM::CString CStreamSelectionTree::GetSelectedDisplayName()
{
    CNodePtr node = GetSelectedNode();
    if (node.GetType() == NODE_STREAM)
    {
        if (CStreamNodeFactory* factory = StreamFactoryOf(node))
            return factory->GetStream().m_strName;
    }
    else if (node.GetType() == NODE_STREAM_FOLDER)
    {
        if (CFolderItemNode* folder = FolderItemOf(node))
            return folder->GetTreeTxt();
    }
    return VCM::CString();
}

// Answers for a file or folder inside a stream too, with the ID of the stream that holds it. A
// stream folder gives its own ID here, although GetSelectedStream refuses it.
unsigned int CStreamSelectionTree::GetSelectedStreamID()
{
    CStreamNodeFactory* factory = StreamFactoryOf(GetSelectedNode());
    return factory ? factory->GetStream().m_nID : 0;
}

bool CStreamSelectionTree::GetSelectedStream(unsigned int& streamID, unsigned int&,
                                             unsigned int& folderID, VCM::CFilePath& folderPath)
{
    CNodePtr node = GetSelectedNode();
    CStreamNodeFactory* factory = StreamFactoryOf(node);
    // The warning is shown without asking the caller, as this form has no warn parameter.
    if (!factory || (node.GetType() == NODE_STREAM && factory->GetStream().m_bIsFolder))
        return Refuse(true, PSZ_SELECT_STREAM);
    streamID = factory->GetStream().m_nID;
    if (node.GetType() == NODE_STREAM_FOLDER)
    {
        CFolderItemNode* folder = FolderItemOf(node);
        folderID = folder ? folder->GetItemID() : 0;
        folderPath = folder ? folder->GetFilePath() : VCM::CFilePath();
    }
    else
    {
        // A selected file counts as its whole stream here, just as the stream node does.
        folderID = 0;
        folderPath.Empty();
    }
    return true;
}

bool CStreamSelectionTree::RefreshSelectedNode(int depth)
{
    CNodePtr node = GetSelectedNode();
    if (!node.IsOk())
        return false;
    node->Refresh(depth, true, true);
    return true;
}

// For the path src/app the loop opens src, then looks for app among its shown children. If app is
// missing, the result is false and `node` stays at src, already opened. An empty path just opens
// the start node and succeeds. Because the walk is filtered, folders can match only in a picker
// that displays them.
bool CStreamSelectionTree::SelectFolderPath(CNodePtr& node, const VCM::CFilePath& path)
{
    if (!GetItemFromNode(node).IsOk())
        return false;
    // Opened before the search, so that the children have tree items to be found by
    // GetItemFromNode.
    ExpandNode(node);
    for (unsigned long index = 0; index < path.GetItemCount(); ++index)
    {
        const VCM::CString name = path.GetItemText(index);
        CNodePtr child;
        unsigned int cookie = 0;
        bool matched = false;
        for (bool more = GetFirstChildItem(node, child, cookie); more;
             more = GetNextChildItem(node, child, cookie))
        {
            if (child->GetTitle() == name)
            {
                matched = true;
                break;
            }
        }
        // A child the node knows but the tree has no item for also ends the descent, before `node`
        // moves on to it.
        if (!matched || !GetItemFromNode(child).IsOk())
            return false;
        node = child;
        ExpandNode(node);
    }
    return true;
}

} // namespace TARNIX::VWX
