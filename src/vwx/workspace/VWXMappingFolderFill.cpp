// A folder's listing, its nodes, and the fill of a large folder beside the event loop.

#include "vwxworkspace/VWXMappingFolderFill.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vro/VROListHold.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwxworkspace/VWXMappingClientNodes.h"
#include "vwxworkspace/VWXMappingDelNodes.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/dir.h>
#include <wx/log.h>
#include <wx/time.h>

#include <string>
#include <unordered_set>
#include <utility>

namespace TARNIX::VWX
{

namespace
{
// The names of a folder's entries of the kind (files or folders), hidden ones included.
std::vector<wxString> ListEntries(const VCM::CString& folder, int flags)
{
    // A folder that is empty by name, missing on disk or impossible to open gives an empty list
    // and not an error, since a workspace folder need not exist on disk.
    std::vector<wxString> names;
    if (folder.empty() || !wxDir::Exists(folder))
        return names;
    // Keeps wxWidgets from logging a message when the folder cannot be opened; the caller simply
    // gets no names.
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return names;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, flags | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
        names.push_back(name);
    return names;
}

// The last path items of the entries (exact, with case), looked up per disk entry.
template <class T>
std::unordered_set<std::wstring> NamesOf(const std::vector<TFolderListing::TEntry<T>>& entries)
{
    std::unordered_set<std::wstring> names;
    names.reserve(entries.size());
    // A path without items has no last item to read, so such an entry is left out of the set.
    for (const auto& entry : entries)
        if (entry.m_oPath.GetItemCount() > 0)
            names.insert(entry.m_oPath.GetLastItemText());
    return names;
}
} // namespace

void TFolderListing::Read(VRW::CWorkspace& workspace, const VCM::CFilePath& path,
                          unsigned int folderID, bool files, bool onDisk,
                          const VCM::CString& diskPath)
{
    // Collects entries in two passes: first what the workspace's file enumerator knows, then what
    // is on disk and not among those names. It makes no nodes, so it can run in the background
    // read.
    m_oFolder = path;
    m_nFolderID = folderID;
    // Every name, from the workspace or from disk, passes through this check before it is listed.
    // It builds the child path under the folder, and a name that does not fit there is noted in
    // m_aRefused and skipped.
    auto below = [this](const VCM::CString& name, VCM::CFilePath& child)
    {
        VCM::CFilePath item;
        item.Add(name);
        if (child.AssignUnderRoot(m_oFolder, item, VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER))
            return true;
        m_aRefused.push_back(name);
        return false;
    };
    VRO::TListHold<VRO::CFileEnum> held{workspace.GetFileEnum(
        path, true, VRW::CWorkspace::FILE_ENUM_FOLDERS | VRW::CWorkspace::FILE_ENUM_FILES)};
    // Returning before m_bListed is set lets the caller tell a folder that could not be listed
    // from one that is merely empty.
    if (!held.Get())
        return;
    m_bListed = true;
    VRO::CFileEnum& list = *held.Get();
    VCM::CFilePath child;
    VRO::TFolder folder;
    for (bool more = list.GetFirstFolder(folder); more; more = list.GetNextFolder(folder))
        if (below(folder.m_strName, child))
            m_aFolders.push_back({folder, child});
    VRO::TDeletedFolder deletedFolder;
    for (bool more = list.GetFirstDeletedFolder(deletedFolder); more;
         more = list.GetNextDeletedFolder(deletedFolder))
        if (below(deletedFolder.m_strName, child))
            m_aDelFolders.push_back({deletedFolder, child});
    if (files)
    {
        VRO::TFile file;
        for (bool more = list.GetFirstFile(file); more; more = list.GetNextFile(file))
            if (below(file.m_strName, child))
                m_aFiles.push_back({file, child});
        VRO::TDeletedFile deletedFile;
        for (bool more = list.GetFirstDeletedFile(deletedFile); more;
             more = list.GetNextDeletedFile(deletedFile))
            if (below(deletedFile.m_strName, child))
                m_aDelFiles.push_back({deletedFile, child});
        if (onDisk)
        {
            // The set holds live files only. A disk file with the name of a deleted entry is
            // therefore still listed as a client file, beside the deleted one.
            const std::unordered_set<std::wstring> versioned = NamesOf(m_aFiles);
            for (const wxString& name : ListEntries(diskPath, wxDIR_FILES))
                if (!versioned.count(name.ToStdWstring()) && below(name, child))
                    m_aClientFiles.push_back(child);
        }
    }
    if (onDisk)
    {
        const std::unordered_set<std::wstring> fileNames = NamesOf(m_aFiles);
        const std::unordered_set<std::wstring> folderNames = NamesOf(m_aFolders);
        for (const wxString& name : ListEntries(diskPath, wxDIR_DIRS))
        {
            // The workspace's database folder is never shown; the path check refuses it too.
            if (name.CmpNoCase(L".tarnix") == 0 || name.CmpNoCase(L"_tarnix") == 0)
                continue;
            // A link to a folder turns up among the directories on disk but is treated as a file:
            // its name is compared with the versioned files, and if unknown it joins the client
            // files. A real directory is compared with the versioned folders.
            const bool link = VCM::IsSymbolicLink(diskPath + L"/" + name);
            if ((link ? fileNames : folderNames).count(name.ToStdWstring()) || !below(name, child))
                continue;
            (link ? m_aClientFiles : m_aClientFolders).push_back(child);
        }
    }
}

// Must exchange every member, because BuildSlice empties a listing by swapping it with a fresh
// one; a member left out would keep its old content.
void TFolderListing::Swap(TFolderListing& other)
{
    std::swap(m_oFolder, other.m_oFolder);
    std::swap(m_nFolderID, other.m_nFolderID);
    std::swap(m_bListed, other.m_bListed);
    m_aFolders.swap(other.m_aFolders);
    m_aDelFolders.swap(other.m_aDelFolders);
    m_aFiles.swap(other.m_aFiles);
    m_aDelFiles.swap(other.m_aDelFiles);
    m_aClientFiles.swap(other.m_aClientFiles);
    m_aClientFolders.swap(other.m_aClientFolders);
    m_aRefused.swap(other.m_aRefused);
}

// The read only collects the refused names. They are logged from here, which the fill calls in its
// completion part and not in its work part.
void TFolderListing::ReportRefused() const
{
    for (const VCM::CString& name : m_aRefused)
        wxLogWarning(L"The workspace lists '%s' in '%s', a name that cannot be shown; it was left "
                     L"out.",
                     name.wc_str(), m_oFolder.GeneratePath().wc_str());
}

size_t BuildListedChildren(CWorkspaceNodeFactory& factory, const TFolderListing& listing,
                           size_t next, long long deadline, VCM::CArray<CNodePtr>& children)
{
    // Makes nodes from entry next onwards until the listing ends or the deadline passes, and
    // returns the index to continue from. A deadline of 0 means no time limit.
    const unsigned int parent = listing.m_nFolderID;
    // Entry `at` of the whole listing, made into its node.
    auto make = [&](size_t at) -> CNodePtr
    {
        if (at < listing.m_aFolders.size())
        {
            const auto& entry = listing.m_aFolders[at];
            return CNodePtr(factory.GetMappingFolderNode(entry.m_tEntry, parent, entry.m_oPath));
        }
        at -= listing.m_aFolders.size();
        if (at < listing.m_aDelFolders.size())
        {
            const auto& entry = listing.m_aDelFolders[at];
            return CNodePtr(factory.GetMappingDelFolderNode(entry.m_tEntry, parent, entry.m_oPath));
        }
        at -= listing.m_aDelFolders.size();
        if (at < listing.m_aFiles.size())
        {
            const auto& entry = listing.m_aFiles[at];
            return CNodePtr(
                factory.GetMappingFileNode(entry.m_tEntry, parent, entry.m_oPath, true));
        }
        at -= listing.m_aFiles.size();
        if (at < listing.m_aDelFiles.size())
        {
            const auto& entry = listing.m_aDelFiles[at];
            return CNodePtr(factory.GetMappingDelFileNode(entry.m_tEntry, parent, entry.m_oPath));
        }
        at -= listing.m_aDelFiles.size();
        if (at < listing.m_aClientFiles.size())
            return CNodePtr(factory.GetMappingClientFileNode(listing.m_aClientFiles[at]));
        at -= listing.m_aClientFiles.size();
        return CNodePtr(factory.GetMappingClientFolderNode(listing.m_aClientFolders[at]));
    };
    const size_t count = listing.GetCount();
    for (; next < count; ++next)
    {
        // The clock is read every 64 nodes: a node takes microseconds.
        if (deadline != 0 && (next & 63) == 0 && wxGetLocalTimeMillis().GetValue() >= deadline)
            break;
        children.Add(make(next));
    }
    return next;
}

// ---- the fill ----

// The background read's target: keeps the fill alive until its completion part has run.
class CFolderFill::CRead : public wxObject
{
public:
    explicit CRead(std::shared_ptr<CFolderFill> fill) : m_pFill(std::move(fill)) {}
    void Work(void*) { m_pFill->Work(); }
    void Complete(void*)
    {
        // The pointer is moved to a local before the object deletes itself, so the fill outlives
        // it and no member is touched after the delete.
        const std::shared_ptr<CFolderFill> fill = std::move(m_pFill);
        delete this;
        fill->Complete(false);
    }

private:
    std::shared_ptr<CFolderFill> m_pFill; // never null until Complete
};

CFolderFill::CFolderFill(CMappingFolderNode& folder, VRW::CWorkspace& workspace, bool files,
                         bool onDisk, const VCM::CString& diskPath)
    : m_pFolder(&folder), m_oAttached(&workspace), m_oPath(folder.GetFilePath()),
      m_nFolderID(folder.GetFolderID()), m_bFiles(files), m_bOnDisk(onDisk), m_strDiskPath(diskPath)
{
    // The handler captures this without owning it, which is why both the destructor and Abandon
    // stop the timer.
    m_oSlice.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { BuildSlice(); });
}

CFolderFill::~CFolderFill()
{
    m_oSlice.Stop();
}

bool CFolderFill::Start()
{
    if (!wxTheApp || !m_oAttached.IsOk())
        return false;
    // shared_from_this needs the fill to be owned by a shared_ptr already, so Start cannot be
    // called from the constructor. The read object then keeps the fill alive while the thread
    // runs.
    auto* read = new CRead(shared_from_this());
    auto* task = new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), read,
                                       static_cast<CWindowTaskWorker::TPart>(&CRead::Work),
                                       static_cast<CWindowTaskWorker::TPart>(&CRead::Complete),
                                       nullptr, CWindowTaskWorker::TARGET_OWNED);
    // A task whose thread did not start still runs its completion part, which ends the fill
    // as failed; the caller lists as before meanwhile.
    if (task->Failed())
    {
        // The stage is changed away from reading, so a completion that arrives later returns at
        // once and does not start building.
        m_eStage = STAGE_FAILED;
        m_strError = L"the listing could not be read in the background";
        return false;
    }
    return true;
}

void CFolderFill::Abandon()
{
    // Cuts the tie to the folder, which must not be used from now on. A read still running is not
    // stopped: it keeps the fill alive, and its completion finds the stage changed and does
    // nothing.
    m_pFolder = nullptr;
    m_eStage = STAGE_ABANDONED;
    m_oSlice.Stop();
}

void CFolderFill::Work()
{
    try
    {
        // The work part writes just the listing and the error text. Stage, timer and nodes are
        // left to Complete and the steps after it.
        m_tListing.Read(*m_oAttached.GetObject(), m_oPath, m_nFolderID, m_bFiles, m_bOnDisk,
                        m_strDiskPath);
    }
    catch (const EBaseException& error)
    {
        m_strError = error.GetErrorMessage();
        // Complete takes an empty error text as success, so a failure without a message must be
        // given one.
        if (m_strError.IsEmpty())
            m_strError = L"the listing failed";
    }
}

void CFolderFill::Complete(bool)
{
    // Holds the fill through the call, because refreshing the folder can drop the folder's own
    // reference to it.
    const std::shared_ptr<CFolderFill> self = shared_from_this();
    // Anything but the reading stage means that the fill was abandoned or has already failed, and
    // the result is dropped.
    if (m_eStage != STAGE_READING)
        return;
    if (!m_strError.IsEmpty())
    {
        m_eStage = STAGE_FAILED;
        // The folder is refreshed after a failure too, so that it can react to the failed stage.
        if (m_pFolder)
            m_pFolder->Refresh(0, true, false);
        return;
    }
    m_tListing.ReportRefused();
    m_eStage = STAGE_BUILDING;
    m_aBuiltIDs.reserve(m_tListing.GetCount());
    BuildSlice();
}

void CFolderFill::BuildSlice()
{
    // One step of the build, run first from Complete and then from the timer. The reference keeps
    // the fill alive until the step ends, since the publish lets the folder release it.
    const std::shared_ptr<CFolderFill> self = shared_from_this();
    // A timer event may still arrive after Abandon, which clears the folder and changes the stage.
    if (m_eStage != STAGE_BUILDING || !m_pFolder)
        return;
    CWorkspaceNodeFactory* factory = m_pFolder->GetFactory();
    if (!factory)
    {
        m_eStage = STAGE_FAILED;
        m_strError = L"the workspace is closed";
        return;
    }
    VCM::CArray<CNodePtr> made;
    m_nNext = BuildListedChildren(*factory, m_tListing, m_nNext,
                                  wxGetLocalTimeMillis().GetValue() + kSliceMilliseconds, made);
    // An entry that gave no node is recorded as 0, so the IDs stay in step with the entries of the
    // listing.
    for (int i = 0; i < made.GetSize(); ++i)
        m_aBuiltIDs.push_back(made[i].IsOk() ? made[i]->GetID() : 0);
    if (m_nNext < m_tListing.GetCount())
    {
        // The rest waits for a one-shot timer of one millisecond, so the event loop can handle
        // input and painting between two slices.
        m_oSlice.StartOnce(1);
        return;
    }
    if (!m_bFreed)
    {
        // The entries are nodes now: they go in a step of their own, which for a long list
        // takes about as long as the publish.
        m_nFolders = m_tListing.GetFolderCount();
        m_nFiles = m_tListing.GetFileCount();
        m_bListed = m_tListing.m_bListed;
        m_bFreed = true;
        // Must go back to 0 together with the emptied listing. The next step then finds 0 of 0
        // entries, makes no nodes, sees m_bFreed set and goes on to the publish.
        m_nNext = 0;
        TFolderListing().Swap(m_tListing);
        m_oSlice.StartOnce(1);
        return;
    }
    Publish();
}

void CFolderFill::Publish()
{
    // Set before the refresh, so the folder finds the fill ready when it produces its children.
    m_eStage = STAGE_READY;
    CMappingFolderNode* folder = m_pFolder;
    // Both values are read before the refresh, during which the folder may let the fill go.
    const bool again = m_bAskedAgain;
    // The folder's production takes the nodes and lets the fill go.
    folder->Refresh(0, true, false);
    if (again && CNode::FindNode(folder->GetID()) == folder)
        folder->Refresh(0, true, true);
}

} // namespace TARNIX::VWX
