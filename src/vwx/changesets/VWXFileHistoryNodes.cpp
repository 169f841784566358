// The entries of a file's history on the server: texts, images, and the commands on one
#include "vwx/services/VWXServices.h"
// revision (compare, show the changeset, save, view).

#include "vwxchangesets/VWXFileHistoryNodes.h"

#include "vcm/VCMException.h"
#include "vdb/VDBMIMETable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxchangesets/VWXFileHistoryDlg.h"

#include <wx/colour.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace TARNIX::VWX
{

namespace
{

// Returns the hook by reference to the one slot in the services, so a replacement installed there
// takes effect at the next Save. An empty hook means that the normal file dialog is shown.
CFileHistoryRevNode::TSavePathAsker& SavePathAsker()
{
    return Services().Get<CFileHistoryHooks>().m_fSavePathAsker;
}

const wxColour& LightBlue()
{
    // Looked up at the first call rather than at program start, because the wx colour database has
    // to exist first. The one static object then serves all callers; Find gives an invalid colour
    // if the name is unknown.
    static const wxColour colour = wxTheColourDatabase->Find(L"LIGHT BLUE");
    return colour;
}

// The common entry of the commands that need the server: compare, save, view and show changeset.
// The result is empty when the factory, its repository proxy or its connection is missing, or when
// the lookup brings no view, so callers test IsOk before use. A result that is Ok therefore also
// proves that the factory and its connection are not null, which View and ShowChangeset rely on
// later.
VCM::TObjectInvokeRef<VRO::CReposView> HistoryView(CStreamNodeFactory* factory)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view;
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection)
        return view;
    // The lambda writes into the local view by reference; the reference is returned only after the
    // lookup has come back.
    RunCancellableLookup(connection, L"Connecting to the repository",
                         [&] { view = repos->GetReposViewOnline(); });
    return view;
}

// The file name without its folders, or an empty string for a path without items, where there is
// no last item to ask for.
VCM::CString LastItem(const VCM::CFilePath& path)
{
    return path.GetItemCount() > 0 ? VCM::CString(path.GetLastItemText()) : VCM::CString();
}

} // namespace

// ---- the base of the entries ----

CFileHistoryBaseNode::CFileHistoryBaseNode(CStreamNodeFactory* factory, unsigned int fileID,
                                           const VCM::CFilePath& path,
                                           const VRO::THistoryItem& entry, TNodeType type,
                                           EImageId image)
    : CNode(type, factory, image, image, entry.m_strChangeID, 1), m_tItem(entry), m_nFileID(fileID),
      m_oPath(path), m_pStreamFactory(factory)
{
}

CFileHistoryBaseNode::~CFileHistoryBaseNode() = default;

// The base fills only the change ID column and leaves the others blank; the revision node
// overrides this with the full row.
VCM::CString CFileHistoryBaseNode::GetListColTxt(int col)
{
    return col == 0 ? m_tItem.m_strChangeID : VCM::CString();
}

// Creates an empty file in the temporary folder and returns its path, or an empty string on
// failure. The file is left in place on purpose: its existence reserves the name, so two calls
// with the same name, as in Compare, give two different paths. The caller's name stays at the end,
// which keeps its extension for whatever application opens the file.
VCM::CString CFileHistoryBaseNode::GetTempFilePath(const VCM::CString& name)
{
    // One item of a name: no folder of the server's name reaches the path.
    wxString item = wxFileName(wxString(name)).GetFullName();
    // An empty name, as from a path without items, and the two folder names would not make a
    // usable file name, so a fixed word takes their place.
    if (item.empty() || item == L"." || item == L"..")
        item = L"revision";
    const wxString folder = wxString(wxGetApp().GetTempDirPath());
    // The clock only picks where the search starts, so that it seldom meets files of earlier runs.
    // For example, time 1700000000 leaves 28928, which is 7100 in hex, and "main.cpp" becomes
    // "tnx-7100.main.cpp"; if that is taken, "tnx-7101.main.cpp" is tried next.
    unsigned int counter = static_cast<unsigned int>(std::time(nullptr) % 0x8000);
    // A bounded search: an error other than a taken name ends it.
    for (int tries = 0; tries < 0x8000; ++tries, ++counter)
    {
        const wxString path = wxString::Format(L"%s%ctnx-%x.%s", folder, L'/', counter, item);
        // O_CREAT with O_EXCL makes the test and the creation one step: an existing file or
        // symbolic link of that name makes open fail instead of being reused. Mode 0600 keeps the
        // revision's text readable by the owner alone.
        const int fd = ::open(path.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            ::close(fd);
            return VCM::CString(path);
        }
        // Only a taken name is worth another number. A missing folder, a full disk or a lack of
        // rights would fail for each further name too.
        if (errno != EEXIST)
            break;
    }
    return VCM::CString();
}

// ---- one revision ----

CFileHistoryRevNode::CFileHistoryRevNode(CStreamNodeFactory* factory, unsigned int fileID,
                                         const VCM::CFilePath& path, const VRO::THistoryItem& entry)
    : CFileHistoryBaseNode(factory, fileID, path, entry, NODE_FILE_HISTORY_REV,
                           GetImage(entry.m_nItemType))
{
}

// Maps the entry's item type to an image by position: type 2 gives image 21. Types outside 0 to 4,
// negative ones included, give image 13, so the range test must follow the array's length when a
// type is added.
EImageId CFileHistoryRevNode::GetImage(int itemType)
{
    static constexpr int images[] = {14, 16, 21, 15, 22};
    return static_cast<EImageId>(itemType >= 0 && itemType < 5 ? images[itemType] : 13);
}

// Reads the item type anew at each call, so the tree image follows m_tItem, while the image handed
// to the base constructor is chosen once.
EImageId CFileHistoryRevNode::GetTreeImage(bool)
{
    return GetImage(m_tItem.m_nItemType);
}

VCM::CString CFileHistoryRevNode::GetListColTxt(int col)
{
    // The column numbers are the contract with the list that shows the rows; a changed order here
    // has to be matched by the list's headings.
    switch (col)
    {
    case 0:
        return m_tItem.m_strChangeID;
    case 1:
        return VCM::CString().Format(L"%d", static_cast<int>(m_tItem.m_nRevision));
    case 2:
        return m_tItem.m_strClientName;
    case 3:
        return m_tItem.m_tTime.Format(wxDateTime::Local);
    // The path column prefers the path that the entry itself carries. Without one, only revision 1
    // shows the node's path, and later revisions stay blank. So a file added as "a/x.c" shows its
    // path at revision 1, and revision 2 shows one only if its entry has a path.
    case 4:
        if (m_tItem.m_oPath.GetItemCount() > 0)
            return m_tItem.m_oPath.GeneratePath();
        return m_tItem.m_nRevision == 1 ? m_oPath.GeneratePath() : VCM::CString();
    case 5:
        return m_tItem.m_strMIMEType;
    default:
        return VCM::CString();
    }
}

// Builds the context menu; the IDs appended here are answered by OnTreeUpdateUI and OnTreeCmd, so
// a new command needs a case in all three. CMD_OPEN is handled there as well but has no item in
// this menu.
void CFileHistoryRevNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendBitmap(CMD_COMPARE_PREVIOUS, L"&Compare with Previous Revision",
                      L"Diff this revision with the previous revision",
                      static_cast<ETBImageId>(72));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_SHOW_CHANGESET, L"Show Chan&geset",
                      L"View the changeset in which this revision was created",
                      static_cast<ETBImageId>(38));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_SAVE_AS, L"Sa&ve File As", L"Save the selected revision to a file",
                      static_cast<ETBImageId>(19));
    menu.AppendSeparator();
    // The submenu is filled before it is attached to the main menu under "Advanced". The
    // comparison with a chosen application goes into this submenu, not into the main menu,
    // although it is added through menu.
    auto* advanced = new wxMenu;
    advanced->Append(CMD_OPEN_DEFAULT, L"Open With Default Editor",
                     L"Open with the editor associated with this type of file");
    advanced->Append(CMD_OPEN_WITH, L"Open With", L"Open the file with a selected editor");
    advanced->AppendSeparator();
    menu.AppendBitmap(advanced, CMD_COMPARE_PREVIOUS_USING, L"Compare with Previous Revision Using",
                      L"Diff with the previous revision using a selected diff application",
                      static_cast<ETBImageId>(72));
    menu.Append(CMD_ADVANCED, L"Advanced", advanced, VCM::CString());
    menu.AppendSeparator();
}

bool CFileHistoryRevNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMD_SAVE_AS:
    case CMD_OPEN:
    case CMD_OPEN_WITH:
    case CMD_OPEN_DEFAULT:
    case CMD_SHOW_CHANGESET:
        return true;
    // The previous revision is computed as the number minus one, so revision 1 has nothing to
    // compare with and both comparisons are refused for it.
    case CMD_COMPARE_PREVIOUS:
    case CMD_COMPARE_PREVIOUS_USING:
        return m_tItem.m_nRevision > 1;
    default:
        return false;
    }
}

bool CFileHistoryRevNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMD_COMPARE_PREVIOUS:
    case CMD_COMPARE_PREVIOUS_USING:
        // The test is repeated because a command can arrive without the menu's state having been
        // asked. For revision 1 nothing happens, yet the command counts as handled. For revision 5
        // the comparison is with revision 4 in the same stream: m_nSecond is the ID of the entry's
        // stream, as the lookup in ShowChangeset shows.
        if (m_tItem.m_nRevision > 1)
            Compare(psp, m_tItem.m_nSecond, m_tItem.m_nRevision - 1, id == CMD_COMPARE_PREVIOUS);
        return true;
    case CMD_SHOW_CHANGESET:
        ShowChangeset(psp);
        return true;
    case CMD_SAVE_AS:
        Save();
        return true;
    case CMD_OPEN:
    case CMD_OPEN_DEFAULT:
        View(psp, true);
        return true;
    case CMD_OPEN_WITH:
        View(psp, false);
        return true;
    default:
        return false;
    }
}

// Activating a row takes the same path as "Open With Default Editor", so both behave alike.
bool CFileHistoryRevNode::OnTreeActivateItem(CPerspectivePtr psp)
{
    return OnTreeCmd(CMD_OPEN_DEFAULT, psp);
}

// Shows a message through the repository's connection. Without a factory, repository or connection
// the text is dropped silently, so callers need no test of their own.
void CFileHistoryRevNode::Report(const VCM::CString& text) const
{
    VRO::CReposViewProxy* repos = m_pStreamFactory ? m_pStreamFactory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    // The text goes in as an argument, not as the format, because file names and server messages
    // may contain percent signs.
    if (connection)
        connection->DisplayErrorMsg(L"%s", text.wc_str());
}

// Compares with another entry, which may lie in a different stream; its own stream ID and revision
// number are taken along. A null entry is ignored.
void CFileHistoryRevNode::Compare(CPerspectivePtr psp, CFileHistoryRevNode* other, bool defaultApp)
{
    if (other)
        Compare(psp, other->m_tItem.m_nSecond, other->m_tItem.m_nRevision, defaultApp);
}

// Both comparisons end here. The other revision is passed ahead of this one, and the two temporary
// paths follow in the same order, so swapping either pair would turn the diff round. defaultApp is
// true for the plain command and false for the one that lets the user select an application.
void CFileHistoryRevNode::Compare(CPerspectivePtr psp, unsigned int otherStreamID,
                                  unsigned int otherRevision, bool defaultApp)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = HistoryView(m_pStreamFactory);
    if (!view.IsOk())
    {
        Report(L"Failed to connect to server");
        return;
    }
    const VCM::CString name = LastItem(m_oPath);
    // Both calls get the same name and usually the same second; the file made by the first call
    // forces the second on to another number.
    const VCM::CString left = GetTempFilePath(name);
    const VCM::CString right = GetTempFilePath(name);
    if (left.IsEmpty() || right.IsEmpty())
    {
        Report(L"Failed to make a temporary file for the revisions");
        return;
    }
    try
    {
        view->DiffFileRevs(wxGetApp().GetVisibleFrame(), psp, m_nFileID, otherStreamID,
                           otherRevision, m_tItem.m_nSecond, m_tItem.m_nRevision, m_oPath, left,
                           right, defaultApp);
    }
    catch (const VRM::EProgressCancel&)
    {
        // The user stopped the comparison: there is nothing to report.
    }
    catch (const EBaseException& error)
    {
        Report(error.GetErrorMessage());
    }
}

// Asks for a target and hands it to SaveTo. False means either that no target was given, which is
// not reported, or that SaveTo failed, which it reports itself.
bool CFileHistoryRevNode::Save()
{
    const VCM::CString name = LastItem(m_oPath);
    VCM::CString target;
    if (SavePathAsker())
        target = SavePathAsker()(name);
    else
    {
        // The dialog filters on the file's own extension: "main.cpp" gives "*.cpp", while
        // "Makefile", having none, gives "*.*".
        const wxString extension = wxFileName(wxString(name)).GetExt();
        const wxString wildcard =
            extension.empty() ? wxString(L"*.*") : wxString::Format(L"*.%s", extension);
        wxFileDialog dialog(wxGetApp().GetVisibleFrame(), L"Save File As", wxEmptyString,
                            wxString(name), wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() == wxID_OK)
            target = dialog.GetPath();
    }
    if (target.IsEmpty())
        return false;
    return SaveTo(target);
}

// Fetches the revision into a temporary file and renames it over the target only once it is
// complete. A cancelled or failed transfer thus leaves an existing target as it was.
bool CFileHistoryRevNode::SaveTo(const VCM::CString& target)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = HistoryView(m_pStreamFactory);
    if (!view.IsOk())
    {
        Report(L"Failed to connect to server");
        return false;
    }
    const wxFileName aim{wxString(target)};
    // Beside the target, so that the rename stays on one file system; private until it ends.
    const wxString part = wxFileName::CreateTempFileName(aim.GetPathWithSep() + L".tarnix-save");
    bool done = false;
    if (!part.empty())
    {
        try
        {
            // The stream ID, file ID and revision number together identify the contents; done
            // stays false unless the call itself returns true.
            done = view->GetFileRevision(m_tItem.m_nSecond, m_nFileID, m_tItem.m_nRevision,
                                         VCM::CString(part), m_tItem.m_tTime.GetLocal(),
                                         m_oPath.GeneratePath(), VFH::ENC_UNKNOWN, false);
        }
        catch (const VRM::EProgressCancel&)
        {
            done = false;
        }
        catch (const EBaseException& error)
        {
            Report(error.GetErrorMessage());
            done = false;
        }
        if (done)
        {
            // The temporary file was created for the owner only, so the rights of an ordinarily
            // created file are restored before the rename. umask can be read only by setting it,
            // hence the second call that puts the value back. With mask 022 the file gets 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::chmod(part.fn_str(), 0666 & ~mask);
            // The last argument permits replacing an existing file; the dialog in Save has already
            // asked about that.
            done = wxRenameFile(part, wxString(target), true);
        }
        // Reached after a failed transfer and after a failed rename alike, so no partial file
        // stays beside the target.
        if (!done)
            wxRemoveFile(part);
    }
    if (!done)
        Report(VCM::CString().Format(L"Failed to get Revision %d",
                                     static_cast<int>(m_tItem.m_nRevision)));
    return done;
}

// Fetches the revision to the temporary folder and opens it. GetFileRevisionFile supplies both the
// file's path and its MIME type, and neither is used unless it returned true.
void CFileHistoryRevNode::View(CPerspectivePtr psp, bool defaultEditor)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = HistoryView(m_pStreamFactory);
    if (!view.IsOk())
    {
        Report(L"Failed to connect to server");
        return;
    }
    VCM::CString file;
    VDB::TMIMERecord type;
    bool fetched = false;
    try
    {
        fetched =
            view->GetFileRevisionFile(m_tItem.m_nSecond, m_nFileID, m_tItem.m_nRevision, m_oPath,
                                      file, wxGetApp().GetTempDirPath(), type, false);
    }
    catch (const VRM::EProgressCancel&)
    {
        // A cancelled transfer ends here quietly, before the failure message below.
        return;
    }
    catch (const EBaseException& error)
    {
        Report(error.GetErrorMessage());
    }
    if (!fetched)
    {
        Report(VCM::CString().Format(L"Failed to get Revision %d",
                                     static_cast<int>(m_tItem.m_nRevision)));
        return;
    }
    // A revision opens read-only in an editor of the program or the type's application; never
    // as a program of its own.
    ::chmod(wxString(file).fn_str(), 0400);
    // The factory needs no null test here: HistoryView gives no usable view without one.
    VRO::CReposViewProxy* repos = m_pStreamFactory->GetRepos();
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    if (!connection)
        return;
    const VCM::CString title = VCM::CString().Format(
        L"Revision %d of '%s'", static_cast<int>(m_tItem.m_nRevision), LastItem(m_oPath).wc_str());
    // No workspace and no workspace path are passed along, since the file is a copy of a server
    // revision. defaultEditor decides between the type's default editor and a choice by the user.
    connection->RunEditor(
        psp, file, title, type, false, defaultEditor ? VRM::EDITOR_DEFAULT : VRM::EDITOR_CHOOSE,
        static_cast<EImageId>(13), VCM::TObjectRef<VRW::CWorkspace>(), VCM::CFilePath(), nullptr);
}

// Opens the window of the changeset that made this revision. The entry holds only the change's ID,
// so the full change and stream records are first read from the server, and the window's node is
// then taken from the factory of that stream.
void CFileHistoryRevNode::ShowChangeset(CPerspectivePtr psp)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = HistoryView(m_pStreamFactory);
    if (!view.IsOk())
    {
        Report(L"Failed to connect to server");
        return;
    }
    VRO::TChange change;
    VRO::TStream stream;
    bool found = false;
    RunCancellableLookup(m_pStreamFactory->GetConnection(), L"Reading the changeset",
                         [&]
                         {
                             // There is no direct lookup by change ID here: the submitted changes
                             // of the entry's stream are walked until one has the same ID.
                             VRO::CChangeEnum* changes = view->EnumSubmittedChanges(
                                 m_tItem.m_nSecond, 0, 0, false, VCM::CString());
                             VRO::TListHold<VRO::CChangeEnum> release(changes);
                             VRO::CStreamEnum* streams = view->GetStreamEnum();
                             // The stream record is filled in the same step, because the node
                             // lookup and the error message after the lambda need it.
                             if (changes && streams && streams->GetByID(m_tItem.m_nSecond, stream))
                             {
                                 // The match is copied out: the loop reads the next record
                                 // before it tests found.
                                 VRO::TChange read;
                                 VRO::POSITION pos = nullptr;
                                 for (bool more = changes->GetFirst(read, pos); more && !found;
                                      more = changes->GetNext(read, pos))
                                     if (read.m_strChangeID == m_tItem.m_strChangeID)
                                     {
                                         change = read;
                                         found = true;
                                     }
                             }
                         });
    // found stays false when an enumerator is null, the stream is unknown or no change has the ID;
    // in these cases change holds nothing usable.
    if (!found)
    {
        Report(VCM::CString().Format(L"Failed to enumerate changeset '%s'",
                                     m_tItem.m_strChangeID.wc_str()));
        return;
    }
    // The stream's node is requested before its factory is searched for, and the search is skipped
    // if there is no node. A missing repository factory, node or stream factory all end as a null
    // owner, which gives an empty dialog node and the message below.
    CReposNodeFactory* repos = m_pStreamFactory->GetReposFactory();
    CStreamNodeFactory* owner = repos && repos->GetStreamNode(stream).IsOk()
                                    ? repos->FindStreamFactory(stream.m_nID)
                                    : nullptr;
    CNodePtr dialog = owner ? owner->GetStreamChangesetDlgNode(change, 0) : CNodePtr();
    if (!dialog.IsOk())
    {
        Report(VCM::CString().Format(L"Failed to get stream node for '%s'",
                                     stream.m_strName.wc_str()));
        return;
    }
    // A history without a perspective of its own (a stream file's) gets a floating frame.
    psp->OpenWindow(dialog, 0, 0);
}

// ---- entries of the parent and child streams ----

CFileHistoryParentStreamNode::CFileHistoryParentStreamNode(CStreamNodeFactory* factory,
                                                           unsigned int fileID,
                                                           const VCM::CFilePath& path,
                                                           const VRO::THistoryItem& entry)
    : CFileHistoryBaseNode(factory, fileID, path, entry, NODE_FILE_HISTORY_PARENT_STREAM,
                           static_cast<EImageId>(31))
{
}

bool CFileHistoryParentStreamNode::GetListItemColour(wxColour*& colour) const
{
    // The cast only satisfies the signature. The colour is one shared constant, so callers may
    // read through the pointer but must not change it; it stays valid because the object is
    // static.
    colour = const_cast<wxColour*>(&LightBlue());
    return true;
}

CFileHistoryChildStreamNode::CFileHistoryChildStreamNode(CStreamNodeFactory* factory,
                                                         unsigned int fileID,
                                                         const VCM::CFilePath& path,
                                                         const VRO::THistoryItem& entry)
    : CFileHistoryBaseNode(factory, fileID, path, entry, NODE_FILE_HISTORY_CHILD_STREAM,
                           static_cast<EImageId>(31))
{
}

bool CFileHistoryChildStreamNode::GetListItemColour(wxColour*& colour) const
{
    colour = const_cast<wxColour*>(&LightBlue());
    return true;
}

// ---- registration ----

namespace
{

// Registers how entries of one kind are made and refreshed. TEntryNode and type must belong
// together, because the refresh casts an untyped pointer back to TEntryNode without a check. A
// refresh passes on only the entry; the file ID and path given with it are ignored. When making a
// node, an entry with file ID 7 uses 7, and one with 0 uses the ID of the history.
template <class TEntryNode>
void InstallEntryKind(CServices& services, TNodeType type)
{
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::THistoryItem, unsigned int, VCM::CFilePath>(
        type,
        [](CStreamNodeFactory& factory, const VRO::THistoryItem& entry, const unsigned int& fileID,
           const VCM::CFilePath& path)
        {
            // An entry that carries its own file ID is that file's.
            return MadeNode(
                new TEntryNode(&factory, entry.m_nFileID ? entry.m_nFileID : fileID, path, entry));
        },
        [](void* node, const VRO::THistoryItem& entry, const unsigned int&, const VCM::CFilePath&)
        { static_cast<TEntryNode*>(node)->UpdateItem(entry); });
}

} // namespace

// Connects this window's nodes to the services; until it has run, the makers for these node types
// and the workspace history's window are not set from here.
void InstallFileHistoryNodes(CServices& services)
{
    InstallEntryKind<CFileHistoryRevNode>(services, NODE_FILE_HISTORY_REV);
    InstallEntryKind<CFileHistoryParentStreamNode>(services, NODE_FILE_HISTORY_PARENT_STREAM);
    InstallEntryKind<CFileHistoryChildStreamNode>(services, NODE_FILE_HISTORY_CHILD_STREAM);
    // The history itself is keyed by path, file ID and image, and unlike the entries it is
    // registered without a refresh function.
    services.Get<CStreamNodeMakers>().SetNodeMaker<VCM::CFilePath, unsigned int, EImageId>(
        NODE_STREAM_FILE_HISTORY, [](CStreamNodeFactory& factory, const VCM::CFilePath& path,
                                     const unsigned int& fileID, const EImageId& image)
        { return MadeNode(new CStreamFileHistoryNode(&factory, path, fileID, image)); });
    // A workspace file's history opens the same window, in the perspective that shows it.
    services.Get<CMappingNodeMakers>().m_fHistoryWindow = [](CPerspectivePtr psp,
                                                             CNodePtr history) -> IWndDetail*
    {
        // Only a workspace file's history is accepted; an empty node or another type gives null,
        // which the caller has to expect.
        if (!history.IsOk() || history.GetType() != NODE_WS_FILE_HISTORY)
            return nullptr;
        // The window is created as a child of the perspective's containing window, and wx destroys
        // children with their parent, so the returned pointer does not carry ownership.
        return new CFileHistoryDlg(psp.GetContainingWnd(), psp, history);
    };
}

} // namespace TARNIX::VWX
