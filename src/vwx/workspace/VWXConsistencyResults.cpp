/*
 * Provides the rows behind the wizard's result lists and remembers which of them the user ticked.
 * SetResults builds one child node per path, DoRefresh hands those nodes over as children, and the
 * GetSelected methods collect the ticked ones in the order the results came in. The column texts
 * serve both for display and as sort keys. File rows also carry a type, which the Properties
 * command can change for a whole selection through a property sheet. Moved files have a results
 * node of their own, whose rows hold a new and an old path.
 */
#include "vwxworkspace/VWXConsistencyResults.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXFilePropSheet.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/services/VWXCommandIds.h"

#include <wx/log.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{
constexpr unsigned int kProperties = 3;
} // namespace

// ---- a file, a folder ----

CConsistencyResultFileNode::CConsistencyResultFileNode(const VCM::CFilePath& path, EImageId image,
                                                       const VCM::CString& fileType)
    : CNode(NODE_CONSISTENCY_RESULT_FILE, nullptr, image, image, L"File", kProperties),
      m_oPath(path), m_strFileType(fileType)
{
}

// Column 1 is asked for only in lists built with file types, as GetListColCount reports a single
// column otherwise.
VCM::CString CConsistencyResultFileNode::GetListColTxt(int column)
{
    switch (column)
    {
    case 0:
        return m_oPath.GeneratePath();
    case 1:
        return m_strFileType;
    default:
        return VCM::CString();
    }
}

bool CConsistencyResultFileNode::OnListUpdateUI(unsigned int id)
{
    return id == CMDID_PROPERTIES;
}

CConsistencyResultFolderNode::CConsistencyResultFolderNode(const VCM::CFilePath& path,
                                                           EImageId image)
    : CNode(NODE_CONSISTENCY_RESULT_FOLDER, nullptr, image, image, L"File", kProperties),
      m_oPath(path)
{
}

VCM::CString CConsistencyResultFolderNode::GetListColTxt(int column)
{
    // A folder shares the list with the files but has no type, so its cell in column 1 stays
    // blank.
    return column == 0 ? m_oPath.GeneratePath() : VCM::CString();
}

// ---- the results ----

CConsistencyResultsNode::CConsistencyResultsNode(VCM::TObjectRef<VRW::CWorkspace> workspace,
                                                 bool fileTypes)
    : CNode(NODE_CONSISTENCY_RESULTS, nullptr, static_cast<EImageId>(57), static_cast<EImageId>(57),
            L"Results", kProperties),
      m_oWorkspace(std::move(workspace)), m_bFileTypes(fileTypes)
{
    SetSortCol(0, false);
    SetListColWidth(0, -1);
    SetSupportsMultiSelectMenu(true);
}

CConsistencyResultsNode::~CConsistencyResultsNode() = default;

// Takes a plain number because 4 is accepted too, although TResultItemType has no name for it; it
// shares the image of RESULT_ITEM_MISSING. Everything else, including RESULT_ITEM_NEW, gets the
// default image.
EImageId CConsistencyResultsNode::FileImage(unsigned int type)
{
    switch (type)
    {
    case RESULT_ITEM_KNOWN:
        return static_cast<EImageId>(16);
    case RESULT_ITEM_MISSING:
    case 4:
        return static_cast<EImageId>(15);
    default:
        return static_cast<EImageId>(14);
    }
}

// Groups the types exactly as FileImage does, so a new kind of item has to be added to both.
EImageId CConsistencyResultsNode::FolderImage(unsigned int type)
{
    switch (type)
    {
    case RESULT_ITEM_KNOWN:
        return static_cast<EImageId>(20);
    case RESULT_ITEM_MISSING:
    case 4:
        return static_cast<EImageId>(22);
    default:
        return static_cast<EImageId>(21);
    }
}

void CConsistencyResultsNode::SetResults(const VCM::CArray<VCM::CFilePath>& files,
                                         const VCM::CArray<VCM::CFilePath>& folders,
                                         unsigned int type, const VCM::CArray<VCM::CString>* types)
{
    // The nodes replaced leave at idle time, once the refresh has let them go.
    for (int i = 0; i < m_aFiles.GetCount(); ++i)
        m_aFiles[i]->Delete();
    for (int i = 0; i < m_aFolders.GetCount(); ++i)
        m_aFolders[i]->Delete();
    // The arrays hold plain pointers, so they are emptied as soon as the nodes are given up;
    // otherwise a later call would delete the same nodes again.
    m_aFiles.RemoveAll();
    m_aFolders.RemoveAll();
    const EImageId fileImage = FileImage(type);
    const EImageId folderImage = FolderImage(type);
    for (int i = 0; i < files.GetCount(); ++i)
    {
        // A type is used only if the list shows types, an array was passed and it reaches this
        // index. With three files and two types, the third file gets an empty type instead of a
        // read past the end.
        const VCM::CString fileType =
            m_bFileTypes && types && i < types->GetCount() ? (*types)[i] : VCM::CString();
        m_aFiles.Add(new CConsistencyResultFileNode(files[i], fileImage, fileType));
    }
    for (int i = 0; i < folders.GetCount(); ++i)
        m_aFolders.Add(new CConsistencyResultFolderNode(folders[i], folderImage));
}

// Empties the output first, so nothing from an earlier call remains. The order is that of the
// results, however the list is sorted on screen.
void CConsistencyResultsNode::GetSelectedFiles(VCM::CArray<VCM::CFilePath>& files) const
{
    files.RemoveAll();
    for (int i = 0; i < m_aFiles.GetCount(); ++i)
        if (m_aFiles[i]->IsChecked())
            files.Add(m_aFiles[i]->GetFilePath());
}

// Must keep the same loop and test as GetSelectedFiles, because callers match the two by index.
// With a, b and c listed and b unticked, the files are a, c and the types are those of a, c. Ticks
// must not change between the two calls.
void CConsistencyResultsNode::GetSelectedFileTypes(VCM::CArray<VCM::CString>& types) const
{
    types.RemoveAll();
    for (int i = 0; i < m_aFiles.GetCount(); ++i)
        if (m_aFiles[i]->IsChecked())
            types.Add(m_aFiles[i]->GetFileType());
}

void CConsistencyResultsNode::GetSelectedFolders(VCM::CArray<VCM::CFilePath>& folders) const
{
    folders.RemoveAll();
    for (int i = 0; i < m_aFolders.GetCount(); ++i)
        if (m_aFolders[i]->IsChecked())
            folders.Add(m_aFolders[i]->GetFilePath());
}

VCM::CString CConsistencyResultsNode::GetListColHeader(int column) const
{
    switch (column)
    {
    case 0:
        return L"Path";
    case 1:
        return L"File Type";
    default:
        return VCM::CString();
    }
}

// Adds files before folders. The nodes stay in the member arrays as well, which is how ticks made
// on the children are found again by the GetSelected methods.
void CConsistencyResultsNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    for (int i = 0; i < m_aFiles.GetCount(); ++i)
        children.Add(CNodePtr(m_aFiles[i]));
    for (int i = 0; i < m_aFolders.GetCount(); ++i)
        children.Add(CNodePtr(m_aFolders[i]));
}

int CConsistencyResultsNode::Sort(CNodePtr a, CNodePtr b, char column)
{
    return GetChildListColTxt(a, column).CmpNoCase(GetChildListColTxt(b, column));
}

bool CConsistencyResultsNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                             CPerspectivePtr psp)
{
    // Only Properties is handled here. It counts as handled even when the user cancels the sheet
    // or the selection holds no file.
    if (id != CMDID_PROPERTIES)
        return CNode::OnListMultiCmd(id, nodes, psp);
    EditFileTypes(nodes);
    return true;
}

void CConsistencyResultsNode::EditFileTypes(const VCM::CArray<CNodePtr>& nodes)
{
    // Folders have no type: only the files of the selection are given one.
    std::vector<CConsistencyResultFileNode*> files;
    for (int i = 0; i < nodes.GetSize(); ++i)
        if (nodes[i].IsOk() && nodes[i].GetType() == NODE_CONSISTENCY_RESULT_FILE)
            files.push_back(static_cast<CConsistencyResultFileNode*>(nodes[i].GetNode()));
    if (files.empty())
        return;
    const VCM::CFilePath& first = files[0]->GetFilePath();
    // A path without items has no last item to show, so its full text is used instead.
    VCM::CString name =
        first.GetItemCount() > 0 ? VCM::CString(first.GetLastItemText()) : first.GeneratePath();
    if (files.size() > 1)
        name += L", ...";
    // Starts from the first file's type and is emptied at the first one that differs: text/plain,
    // text/plain, image/png gives an empty text, while three times text/plain gives text/plain.
    VCM::CString shown = files[0]->GetFileType();
    for (const CConsistencyResultFileNode* file : files)
        if (file->GetFileType() != shown)
        {
            shown.Empty();
            break;
        }
    // wxGetApp dereferences wxTheApp, so the pointer is tested first. Without a frame the sheet
    // opens with no parent window.
    CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
    VCM::CString chosen;
    {
        CFilePropSheet sheet(frame ? frame->GetFrameWindow() : nullptr, m_oWorkspace, name, shown);
        if (sheet.RunPropertySheet() != wxID_OK)
            return;
        // The sheet is destroyed at the end of this block, so the choice is copied out before the
        // rows are changed. Cancelling returns earlier and changes nothing.
        chosen = sheet.GetMIMEType();
    }
    // Mixed types left unchosen keep each file's own: a file is never added without one.
    if (chosen.IsEmpty())
        return;
    for (CConsistencyResultFileNode* file : files)
        file->SetFileType(chosen);
    SetDirty(true);
}

// The selection is not examined, so the command is offered for folders too; EditFileTypes then
// returns before any sheet opens.
bool CConsistencyResultsNode::OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>&)
{
    return id == CMDID_PROPERTIES;
}

// ---- renamed files ----

CConsistencyResultRenamedFileNode::CConsistencyResultRenamedFileNode(const VCM::CFilePath& newPath,
                                                                     const VCM::CFilePath& oldPath)
    : CNode(NODE_CONSISTENCY_RESULT_RENAMED_FILE, nullptr, static_cast<EImageId>(16),
            static_cast<EImageId>(16), L"File", kProperties),
      m_oNewPath(newPath), m_oOldPath(oldPath)
{
}

VCM::CString CConsistencyResultRenamedFileNode::GetListColTxt(int column)
{
    switch (column)
    {
    case 0:
        return m_oNewPath.GeneratePath();
    case 1:
        return m_oOldPath.GeneratePath();
    default:
        return VCM::CString();
    }
}

CConsistencyRenamedResultsNode::CConsistencyRenamedResultsNode()
    : CNode(NODE_CONSISTENCY_RENAMED_RESULTS, nullptr, static_cast<EImageId>(57),
            static_cast<EImageId>(57), L"Results", kProperties)
{
    SetSortCol(0, false);
    SetSupportsMultiSelectMenu(true);
}

// Pairs the arrays by index. With five new paths and four old ones, count is 4 and the fifth new
// path gets no row.
void CConsistencyRenamedResultsNode::SetResults(const VCM::CArray<VCM::CFilePath>& newPaths,
                                                const VCM::CArray<VCM::CFilePath>& oldPaths)
{
    for (int i = 0; i < m_aFiles.GetCount(); ++i)
        m_aFiles[i]->Delete();
    m_aFiles.RemoveAll();
    const int count = std::min(newPaths.GetCount(), oldPaths.GetCount());
    if (newPaths.GetCount() != oldPaths.GetCount())
        wxLogDebug(L"Renamed files: %d new paths and %d old paths; %d pairs shown",
                   newPaths.GetCount(), oldPaths.GetCount(), count);
    for (int i = 0; i < count; ++i)
        m_aFiles.Add(new CConsistencyResultRenamedFileNode(newPaths[i], oldPaths[i]));
}

void CConsistencyRenamedResultsNode::GetSelectedFiles(VCM::CArray<VCM::CFilePath>& newPaths,
                                                      VCM::CArray<VCM::CFilePath>& oldPaths) const
{
    newPaths.RemoveAll();
    oldPaths.RemoveAll();
    for (int i = 0; i < m_aFiles.GetCount(); ++i)
        if (m_aFiles[i]->IsChecked())
        {
            // Both halves of a pair are added under the one test, which keeps the two arrays the
            // same length and in step.
            newPaths.Add(m_aFiles[i]->GetNewFilePath());
            oldPaths.Add(m_aFiles[i]->GetOrigFilePath());
        }
}

VCM::CString CConsistencyRenamedResultsNode::GetListColHeader(int column) const
{
    switch (column)
    {
    case 0:
        return L"New Path";
    case 1:
        return L"Original Path";
    default:
        return VCM::CString();
    }
}

void CConsistencyRenamedResultsNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    for (int i = 0; i < m_aFiles.GetCount(); ++i)
        children.Add(CNodePtr(m_aFiles[i]));
}

int CConsistencyRenamedResultsNode::Sort(CNodePtr a, CNodePtr b, char column)
{
    // Uses Cmp where the other results node uses CmpNoCase, so upper and lower case are told apart
    // in this list.
    return GetChildListColTxt(a, column).Cmp(GetChildListColTxt(b, column));
}

} // namespace TARNIX::VWX
