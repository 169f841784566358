#pragma once

// What a workspace folder lists, and the fill of a large folder beside the event loop.
//
// A folder's children come from one listing (TFolderListing): the database's entries and
// what the disk holds beside them, each with the checked path it takes below the folder, in
// the order the children are shown (folders, deleted folders, files, deleted files,
// unversioned files, unversioned folders). Reading it touches no window and no node, so it
// runs on any thread; the nodes are made from it on the GUI thread.
//
// A folder whose stored listing holds more than kAsyncListingBytes is filled in three steps,
// none of which holds the GUI thread for long:
// 1. Read: the listing is read by a background task (the workspace held attached by the
//    fill from its start on the GUI thread to its end there). The folder keeps its current
//    children meanwhile; a first fill shows none yet.
// 2. Build: the nodes are made from the listing on the GUI thread, a slice at a time (at
//    most kSliceMilliseconds, then a timer gives the event loop its turn); then the
//    listing's entries go, in a step of their own.
// 3. Publish: the folder is refreshed once more; its producer takes the nodes built, and the
//    merge and the views' rebuild run as for any refresh (rows, their order, selection and
//    focus as a synchronous refresh leaves them).
// A refresh asked while a fill runs is noted; once the fill has published, the folder is
// refreshed again, so the rows end as the latest request found them. A folder that goes
// away (its factory closed) abandons its fill: the read ends unseen, no slice runs after.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vro/VROFileEnum.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/nodes/VWXNodePtr.h"

#include <wx/timer.h>

#include <atomic>
#include <memory>
#include <vector>

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CMappingFolderNode;
class CWorkspaceNodeFactory;

// Stored listings above this size are read beside the event loop (about 1,000 entries).
constexpr unsigned long kAsyncListingBytes = 16 * 1024;
// The longest a slice of node building holds the GUI thread.
constexpr int kSliceMilliseconds = 20;

// What one folder lists; see above for the order.
struct TFolderListing
{
    template <class T>
    struct TEntry
    {
        T m_tEntry;             // as the database lists it
        VCM::CFilePath m_oPath; // checked to lie below the folder
    };
    // The folder whose entries these are, as the caller gave it.
    VCM::CFilePath m_oFolder;
    unsigned int m_nFolderID = 0;                 // its ID, the parent of every entry
    bool m_bListed = false;                       // the database listing came
    std::vector<TEntry<VRO::TFolder>> m_aFolders; // kind 11
    std::vector<TEntry<VRO::TDeletedFolder>> m_aDelFolders;
    std::vector<TEntry<VRO::TFile>> m_aFiles; // kind 12; only with files (see Read)
    std::vector<TEntry<VRO::TDeletedFile>> m_aDelFiles;
    std::vector<VCM::CFilePath> m_aClientFiles;   // unversioned files and links on disk
    std::vector<VCM::CFilePath> m_aClientFolders; // unversioned folders on disk
    // The names refused as paths below the folder, one warning each, for the GUI thread.
    std::vector<VCM::CString> m_aRefused;

    // The entry count, children to be.
    size_t GetCount() const { return GetFolderCount() + GetFileCount(); }
    // The folders and the files the list shows: versioned, deleted and unversioned alike.
    size_t GetFolderCount() const
    {
        return m_aFolders.size() + m_aDelFolders.size() + m_aClientFolders.size();
    }
    size_t GetFileCount() const
    {
        return m_aFiles.size() + m_aDelFiles.size() + m_aClientFiles.size();
    }

    // Reads the listing of the folder `path` (ID folderID) of the workspace, attached by the
    // caller: its sub-folders, and with `files` its files; with `onDisk` (the folder exists
    // at diskPath) the unversioned entries beside them. Any thread; throws what the
    // workspace's listing throws. m_bListed stays false when the database had no listing.
    void Read(VRW::CWorkspace& workspace, const VCM::CFilePath& path, unsigned int folderID,
              bool files, bool onDisk, const VCM::CString& diskPath);
    // Logs the refused names' warnings (GUI thread).
    void ReportRefused() const;
    void Swap(TFolderListing& other);
};

// Makes the nodes of a listing's entries, from entry `next` on, appending them to children;
// stops at the end or, when deadline is not 0, once wxGetLocalTimeMillis passes it. Answers
// the next entry to make (GetCount() when all are made). GUI thread.
size_t BuildListedChildren(CWorkspaceNodeFactory& factory, const TFolderListing& listing,
                           size_t next, long long deadline, VCM::CArray<CNodePtr>& children);

// One fill of a folder beside the event loop (steps above). Owned by the folder node while it
// runs and by its background read; GUI thread except Work.
class CFolderFill : public std::enable_shared_from_this<CFolderFill>
{
public:
    enum TStage
    {
        STAGE_READING,  // the background read runs
        STAGE_BUILDING, // nodes are being made, a slice at a time
        STAGE_READY,    // every node is made; the folder takes them at its next production
        STAGE_FAILED,   // the read failed (m_strError); the folder keeps its children
        STAGE_ABANDONED // the folder went; nothing more happens
    };

    CFolderFill(CMappingFolderNode& folder, VRW::CWorkspace& workspace, bool files, bool onDisk,
                const VCM::CString& diskPath);
    ~CFolderFill();
    CFolderFill(const CFolderFill&) = delete;
    CFolderFill& operator=(const CFolderFill&) = delete;

    // Starts the background read; false when it could not start (the caller lists as before).
    bool Start();
    // The folder goes: no slice or publish after this.
    void Abandon();
    TStage GetStage() const { return m_eStage; }
    // A refresh was asked while the fill ran: refresh again once it has published.
    void NoteRefreshAsked() { m_bAskedAgain = true; }
    bool RefreshAskedAgain() const { return m_bAskedAgain; }
    // What the listing held (STAGE_READY): whether it came, its folders and files.
    bool IsListed() const { return m_bListed; }
    size_t GetFolderCount() const { return m_nFolders; }
    size_t GetFileCount() const { return m_nFiles; }
    const VCM::CString& GetError() const { return m_strError; }
    // The nodes built, in listing order; only IDs, so a node deleted meanwhile is skipped.
    const std::vector<unsigned int>& GetBuiltIDs() const { return m_aBuiltIDs; }

private:
    class CRead;
    // The read's work part (its own thread) and completion part (GUI thread).
    void Work();
    void Complete(bool failed);
    // One slice of node building; the last publishes.
    void BuildSlice();
    void Publish();

    CMappingFolderNode* m_pFolder;         // null once abandoned
    VRW::CWorkspacePtr m_oAttached;        // the workspace held attached for the whole fill
    VCM::CFilePath m_oPath;                // the folder's path
    unsigned int m_nFolderID;              // the folder's ID
    bool m_bFiles;                         // its files are listed
    bool m_bOnDisk;                        // its disk entries are listed
    VCM::CString m_strDiskPath;            // where on disk
    TStage m_eStage = STAGE_READING;       // see TStage
    bool m_bAskedAgain = false;            // a refresh came during the fill
    TFolderListing m_tListing;             // written by Work only until Complete runs
    VCM::CString m_strError;               // why the read failed (STAGE_FAILED)
    size_t m_nNext = 0;                    // the next entry to make a node of
    bool m_bFreed = false;                 // every node is made and the listing's entries went
    bool m_bListed = false;                // the listing came (set with m_bFreed)
    size_t m_nFolders = 0;                 // its folder entries (set with m_bFreed)
    size_t m_nFiles = 0;                   // its file entries (set with m_bFreed)
    std::vector<unsigned int> m_aBuiltIDs; // node IDs made so far, in order
    wxTimer m_oSlice;                      // gives the event loop its turn between slices
};

} // namespace TARNIX::VWX
