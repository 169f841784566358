// The update proxy: the workspace's bookkeeping that an update brings up to date: the initial
// update mark, the parent stream's settings, required issue types, source-control status and
// ignore paths, path maps new in the workspace, and the user folders ("ufolder") built from
// the parent stream's head folder revisions.
//
// User folders built here (CopyUserFolder) list each file with the revision word "head
// revision | 0x80000000" (0x80000000: no parent-stream revision, 0x80000001: the file's entry
// belongs to another stream), the sync level given and no modification time. A file entry a
// user folder already holds describes what is on disk and is kept as it is. The walk refuses a
// listing that leads back to a folder on its own path (or nests deeper than kMaxFolderDepth),
// which a damaged or hostile listing could otherwise make endless.

#include "vrw/VRWUpdateProxy.h"
#include "vrw/VRWUpdateProxyProps.h"

#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROFileEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWRebaseHelper.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace TARNIX::VRW
{

using UPD::CONFIG_PROP_INITIAL_UPDATE_DONE;
using UPD::Dec;
using VCM::CString;

namespace
{
// Property numbers in the parent stream's record. UpdateSCCPaths and UpdateIgnorePaths compare
// through the record's getters but write by these numbers, so both must mean the same property;
// otherwise each update would find a difference and write again.
constexpr unsigned short STREAM_PROP_SCC_PATHS = 0;
constexpr unsigned short STREAM_PROP_IGNORE_PATHS = 1;
// The folder a copy starts from has depth 0, so a folder at depth 1024 is still copied and one at
// depth 1025 ends the whole walk.
constexpr int kMaxFolderDepth = 1024;
// The top bit of a revision word, which leaves the low 31 bits for the head: head 5 is stored as
// 0x80000005.
constexpr unsigned int kRevisionWordFlag = 0x80000000u;

} // namespace

// The cursors of one CopyUserFolder walk, in the update's transaction.
struct CUpdateProxy::TCopyCursors
{
    // CopyUserFolderAt fills these by position, so their order must stay in step with the braces
    // there. Each level of the walk opens its own set, and a deeper call therefore does not move
    // the cursors of the folder above it.
    VDB::CIterator<VDB::TUserFolderRecord> m_userFolders;
    VDB::CIterator<VDB::TFolderRecord> m_folders;
    VDB::CIterator<VDB::TFileRecord> m_files;
    VDB::CIterator<VDB::TFileRevRecord> m_fileRevs;
    VDB::CIterator<VDB::TFolderRevRecord> m_folderRevs;
};

// What a user folder's file entry needs of every file of the database: read in one walk of
// the file table and one of the revision table, instead of two lookups per listed file.
struct CUpdateProxy::TCopyHeads
{
    // The parent stream's view of one file. Stream and revision mean something only while
    // m_bParentEntry is set, and m_bStored becomes true only when exactly that stream and revision
    // turns up among the revision rows.
    struct THead
    {
        unsigned int m_nFileID = 0;
        unsigned int m_nStream = 0;
        unsigned int m_nRevision = 0;
        bool m_bParentEntry = false; // an entry serves the parent stream
        bool m_bStored = false;      // that entry's revision record is stored
    };
    // Must be in ascending ID order before the first Find, which is a binary search. ReadCopyHeads
    // sorts it; ReadWrittenHeads fills it from rows that are already in order.
    std::vector<THead> m_aHeads; // by file ID

    // One search serves the const and the non-const Find: the constness of TSelf decides that of
    // the pointer returned. The pointer leads into the vector and is good only until a head is
    // added.
    template <typename TSelf>
    static auto* FindIn(TSelf& self, unsigned int id)
    {
        auto at =
            std::lower_bound(self.m_aHeads.begin(), self.m_aHeads.end(), id,
                             [](const THead& head, unsigned int k) { return head.m_nFileID < k; });
        return at != self.m_aHeads.end() && at->m_nFileID == id ? &*at : nullptr;
    }
    const THead* Find(unsigned int id) const { return FindIn(*this, id); }
    THead* Find(unsigned int id) { return FindIn(*this, id); }
};

// Tries the cheap guesses first, then a binary search that relies on m_aFiles ascending by ID, as
// PutFile keeps it. The pointer leads into the vector, so adding another file may invalidate it.
CUpdateProxy::TWrittenRows::TFile* CUpdateProxy::TWrittenRows::FindFile(unsigned int id)
{
    // Mostly the file written last, the one found last or the one after it.
    if (!m_aFiles.empty() && m_aFiles.back().m_nID == id)
        return &m_aFiles.back();
    // Looks at two rows at most: with the last find at index 4, rows 4 and 5. On an empty vector
    // the loop does not run.
    for (size_t near = m_nLastFound; near < m_aFiles.size() && near <= m_nLastFound + 1; ++near)
        if (m_aFiles[near].m_nID == id)
        {
            m_nLastFound = near;
            return &m_aFiles[near];
        }
    const auto at =
        std::lower_bound(m_aFiles.begin(), m_aFiles.end(), id,
                         [](const TFile& file, unsigned int k) { return file.m_nID < k; });
    if (at == m_aFiles.end() || at->m_nID != id)
        return nullptr;
    m_nLastFound = static_cast<size_t>(at - m_aFiles.begin());
    return &*at;
}

// Follows the file's chain from the revision added last back to the first, so the cost grows with
// the revisions of that one file. An unknown file starts at kNone and gives null.
const CUpdateProxy::TWrittenRows::TRevision*
CUpdateProxy::TWrittenRows::FindRevision(unsigned int id, unsigned int stream,
                                         unsigned int revision)
{
    const TFile* const file = FindFile(id);
    for (size_t at = file ? file->m_nLastRevision : kNone; at != kNone;
         at = m_aRevisions[at].m_nPrevious)
        if (m_aRevisions[at].m_nStream == stream && m_aRevisions[at].m_nRevision == revision)
            return &m_aRevisions[at];
    return nullptr;
}

// Copies a file row just written into the mirror. False means the mirror can no longer match the
// table, and NoteFileWritten then drops all of it rather than keep a partial copy.
bool CUpdateProxy::TWrittenRows::PutFile(const VDB::TFileRecord& file, bool added)
{
    const int entries = file.Streams.GetSize();
    // The row has room for kEntries pairs, and entry e of Streams belongs to entry e of
    // HeadRevisions, so a longer list or two lists of unequal length cannot be held.
    if (entries > kEntries || file.HeadRevisions.GetSize() != entries)
        return false;
    TFile* row = nullptr;
    if (added)
    {
        // Numbers handed out in order keep the rows in order; any other is not kept.
        if (file.ID == 0 || (!m_aFiles.empty() && m_aFiles.back().m_nID >= file.ID))
            return false;
        row = &m_aFiles.emplace_back();
        row->m_nID = file.ID;
    }
    else if (!(row = FindFile(file.ID)))
        return false;
    row->m_nEntries = entries;
    for (int e = 0; e < entries; ++e)
    {
        row->m_aStreams[e] = file.Streams[e];
        row->m_aHeads[e] = file.HeadRevisions[e];
    }
    return true;
}

// Copies a revision row just written into the mirror; its file must have been noted first, or the
// mirror is given up. A row is identified by file, stream and revision together.
bool CUpdateProxy::TWrittenRows::PutRevision(const VDB::TFileRevRecord& revision, bool added)
{
    TFile* const file = FindFile(revision.ID);
    if (!file)
        return false;
    size_t at = file->m_nLastRevision;
    while (at != kNone && (m_aRevisions[at].m_nStream != revision.StreamID ||
                           m_aRevisions[at].m_nRevision != revision.Revision))
        at = m_aRevisions[at].m_nPrevious;
    // An added revision must be new to the chain and an updated one must already be in it. Adding
    // a revision that is found, or updating one that is not, means mirror and table disagree.
    if (added != (at == kNone))
        return false;
    if (added)
    {
        at = m_aRevisions.size();
        TRevision& row = m_aRevisions.emplace_back();
        row.m_nID = revision.ID;
        row.m_nStream = revision.StreamID;
        row.m_nRevision = revision.Revision;
        // The new row points to the former last one and becomes the file's last itself. Links are
        // indexes, not pointers, so they survive the vector moving its rows as it grows.
        row.m_nPrevious = file->m_nLastRevision;
        file->m_nLastRevision = at;
    }
    m_aRevisions[at].m_nOptions = revision.Options;
    // Copied with the size of the row's array, while ReadWrittenHeads copies back with the size of
    // the record's. The two arrays must therefore stay equally long.
    std::memcpy(m_aRevisions[at].m_aHash, revision.RevHash, sizeof m_aRevisions[at].m_aHash);
    return true;
}

// Gives the mirror up until the next BeginWrittenRows. Assigning new vectors lets go of their
// memory, which clear() need not do.
void CUpdateProxy::TWrittenRows::Drop()
{
    m_bHolds = false;
    m_nLastFound = 0;
    m_aFiles = std::vector<TFile>();
    m_aRevisions = std::vector<TRevision>();
}

// Starts a mirror of the file and file revision tables for this transaction, kept up by
// NoteFileWritten and NoteRevisionWritten so that ReadCopyHeads can do without walking the tables.
void CUpdateProxy::BeginWrittenRows()
{
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::CTransaction* const txn = m_pTransaction.get();
    m_oWritten.Drop();
    m_oWritten.m_pFiles = &db->GetFileTable();
    m_oWritten.m_pRevisions = &db->GetFileRevTable();
    // The counts are the baseline against which each later write is checked, so they must be taken
    // before the first row is noted.
    m_oWritten.m_nFileWrites = m_oWritten.m_pFiles->GetWriteCount();
    m_oWritten.m_nRevisionWrites = m_oWritten.m_pRevisions->GetWriteCount();
    VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, txn);
    VDB::CIterator<VDB::TFileRevRecord> revisions(&db->GetFileRevTable(), 0, txn);
    files.BypassCache();
    revisions.BypassCache();
    VDB::TFileRecord file;
    VDB::TFileRevRecord revision;
    // The mirror sees only rows written from here on, so it is complete only if both tables start
    // empty. With a single row in either, it stays off and the tables are walked instead.
    m_oWritten.m_bHolds = !files.GetFirst(&file) && !revisions.GetFirst(&revision);
}

// Detects writes that were not noted. With 41 seen, a count of 42 is the write being noted and is
// accepted; 43 means another write slipped in between, and the caller drops the mirror.
bool CUpdateProxy::TWrittenRows::MovedByOne(const VDB::CTable& table, unsigned long& seen)
{
    const unsigned long writes = table.GetWriteCount();
    if (writes != seen + 1)
        return false;
    seen = writes;
    return true;
}

// To be called once after each write to the file table, before the next one, since the count must
// have moved by exactly one. Once the mirror is dropped, calls do nothing.
void CUpdateProxy::NoteFileWritten(const VDB::TFileRecord& file, bool added)
{
    TWrittenRows& w = m_oWritten;
    if (w.m_bHolds && !(w.MovedByOne(*w.m_pFiles, w.m_nFileWrites) && w.PutFile(file, added)))
        w.Drop();
}

// The same contract as NoteFileWritten, for the revision table, which has its own count. The count
// is checked first, so a row is taken in only when no other write came between.
void CUpdateProxy::NoteRevisionWritten(const VDB::TFileRevRecord& revision, bool added)
{
    TWrittenRows& w = m_oWritten;
    if (w.m_bHolds &&
        !(w.MovedByOne(*w.m_pRevisions, w.m_nRevisionWrites) && w.PutRevision(revision, added)))
        w.Drop();
}

// A last check before the mirror stands in for the tables: the workspace must still use the same
// table objects, and neither may have been written since the last noted row.
bool CUpdateProxy::WrittenRowsHold() const
{
    const TWrittenRows& w = m_oWritten;
    CWSDatabase* const db = m_workspace->GetDB();
    return w.m_bHolds && w.m_pFiles == &db->GetFileTable() &&
           w.m_pRevisions == &db->GetFileRevTable() &&
           w.m_pFiles->GetWriteCount() == w.m_nFileWrites &&
           w.m_pRevisions->GetWriteCount() == w.m_nRevisionWrites;
}

// Fills the heads by one of two routes with the same result: from the mirror when it still holds,
// else by walking both tables. Files come before revisions, because a revision is matched to a
// head already in the list.
void CUpdateProxy::ReadCopyHeads(TCopyHeads& heads)
{
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::CTransaction* const txn = m_pTransaction.get();
    if (WrittenRowsHold())
    {
        ReadWrittenHeads(heads);
        return;
    }
    VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, txn);
    VDB::CIterator<VDB::TFileRevRecord> revisions(&db->GetFileRevTable(), 0, txn);
    files.BypassCache();
    revisions.BypassCache();
    // A stream switch filling this database compares its heads with the old one's next: the
    // same walks read them for it, with the digest its comparison needs of each revision (the
    // types it asks of the old side only).
    CRebaseHelper* const switching = CRebaseHelper::FillingDatabase(db);
    CRebaseHelper::THeads switchHeads;
    if (switching)
        switchHeads.Begin(m_localStream, db->GetFileTable(), db->GetFileRevTable(), false);
    // Only the named fields are read, so any field used in the loops below, by FindParentEntry or
    // by the switch heads must be in these masks. RevHash is read only for a stream switch.
    files.ReadFieldsOnly(
        VDB::FieldMask(&db->GetFileTable(), {L"ID", L"Streams", L"HeadRevisions"}));
    revisions.ReadFieldsOnly(
        switching
            ? VDB::FieldMask(&db->GetFileRevTable(), {L"ID", L"StreamID", L"Revision", L"RevHash"})
            : VDB::FieldMask(&db->GetFileRevTable(), {L"ID", L"StreamID", L"Revision"}));
    VDB::TFileRecord file;
    for (bool found = files.GetFirst(&file); found; found = files.GetNext(&file))
    {
        TCopyHeads::THead head;
        head.m_nFileID = file.ID;
        head.m_bParentEntry = FindParentEntry(file, head.m_nStream, head.m_nRevision) >= 0;
        heads.m_aHeads.push_back(head);
        if (switching)
            switchHeads.AddFile(file, m_localStream);
    }
    // Puts the heads in the order Find needs, before the revision walk makes its first look-up.
    std::sort(heads.m_aHeads.begin(), heads.m_aHeads.end(),
              [](const TCopyHeads::THead& a, const TCopyHeads::THead& b)
              { return a.m_nFileID < b.m_nFileID; });
    if (switching)
        switchHeads.SortFiles();
    VDB::TFileRevRecord revision;
    for (bool found = revisions.GetFirst(&revision); found; found = revisions.GetNext(&revision))
    {
        TCopyHeads::THead* const head = heads.Find(revision.ID);
        // Older revisions and those of other streams are passed over. If the parent entry says
        // stream 2, revision 7, only the row with that pair marks the head as stored.
        if (head && head->m_bParentEntry && head->m_nStream == revision.StreamID &&
            head->m_nRevision == revision.Revision)
            head->m_bStored = true;
        if (switching)
            switchHeads.AddRevision(revision);
    }
    // Lifts the field restriction again once both walks are done.
    files.ReadFieldsOnly(0);
    revisions.ReadFieldsOnly(0);
    if (switching)
    {
        switchHeads.End(true);
        switching->TakeNewHeads(std::move(switchHeads));
    }
}

void CUpdateProxy::ReadWrittenHeads(TCopyHeads& heads)
{
    // What ReadCopyHeads' walks would read, from the rows as written: files by ID, then each
    // file's revisions.
    CWSDatabase* const db = m_workspace->GetDB();
    CRebaseHelper* const switching = CRebaseHelper::FillingDatabase(db);
    CRebaseHelper::THeads switchHeads;
    if (switching)
        switchHeads.Begin(m_localStream, db->GetFileTable(), db->GetFileRevTable(), false);
    const TWrittenRows& w = m_oWritten;
    heads.m_aHeads.reserve(w.m_aFiles.size());
    VDB::TFileRecord file;
    for (const TWrittenRows::TFile& row : w.m_aFiles)
    {
        file.ID = row.m_nID;
        // One record is reused for all the rows, so the entries of the previous file must go
        // first, or FindParentEntry would search them as well.
        file.Streams.RemoveAll(false);
        file.HeadRevisions.RemoveAll(false);
        for (int e = 0; e < row.m_nEntries; ++e)
        {
            file.Streams.Add(row.m_aStreams[e]);
            file.HeadRevisions.Add(row.m_aHeads[e]);
        }
        TCopyHeads::THead& head = heads.m_aHeads.emplace_back();
        head.m_nFileID = file.ID;
        head.m_bParentEntry = FindParentEntry(file, head.m_nStream, head.m_nRevision) >= 0;
        if (switching)
            switchHeads.AddFile(file, m_localStream);
    }
    if (switching)
        switchHeads.SortFiles();
    VDB::TFileRevRecord revision;
    for (size_t f = 0; f < w.m_aFiles.size(); ++f)
    {
        // Heads were added in the order of m_aFiles, so index f names the same file in both
        // vectors and no search is needed.
        TCopyHeads::THead& head = heads.m_aHeads[f];
        for (size_t at = w.m_aFiles[f].m_nLastRevision; at != TWrittenRows::kNone;
             at = w.m_aRevisions[at].m_nPrevious)
        {
            const TWrittenRows::TRevision& row = w.m_aRevisions[at];
            if (head.m_bParentEntry && head.m_nStream == row.m_nStream &&
                head.m_nRevision == row.m_nRevision)
                head.m_bStored = true;
            if (switching)
            {
                revision.ID = row.m_nID;
                revision.StreamID = row.m_nStream;
                revision.Revision = row.m_nRevision;
                std::memcpy(revision.RevHash, row.m_aHash, sizeof revision.RevHash);
                switchHeads.AddRevision(revision);
            }
        }
    }
    if (switching)
    {
        switchHeads.End(true);
        switching->TakeNewHeads(std::move(switchHeads));
    }
}

// Without a configuration record the answer is no.
bool CUpdateProxy::InitialUpdateDone()
{
    VDB::TReposConfigRecord config;
    if (!m_configIt.GetFirst(&config))
        return false;
    bool done = false;
    config.Props.GetProperty(CONFIG_PROP_INITIAL_UPDATE_DONE, done);
    return done;
}

// Reads the record with the second argument true before changing it, as is done ahead of each
// Update in this source. Without a record nothing is marked, and InitialUpdateDone goes on
// answering no.
void CUpdateProxy::SetInitialUpdateDone()
{
    VDB::TReposConfigRecord config;
    if (!m_configIt.GetFirst(&config, true))
        return;
    config.Props.SetProperty(CONFIG_PROP_INITIAL_UPDATE_DONE, true);
    m_configIt.Update(&config);
}

unsigned int CUpdateProxy::GetLastChangeRef()
{
    VDB::TStreamRecord parent;
    parent.ID = WS_STREAM_PARENT;
    if (!m_streamIt.GetEqual(&parent))
        return 0;
    return parent.LastParentRefNo;
}

// Adds a root folder with server ID 0 and its revision 1, the head its stream entry names. Add
// must come first, as the revision takes its ID from the folder record.
unsigned int CUpdateProxy::CreateRootFolder()
{
    VDB::TFolderRecord folder;
    folder.ParentID = 0;
    folder.Streams.Add(m_parentStream.ID);
    folder.HeadRevisions.Add(1);
    m_folderByServerIt.Add(&folder);
    VDB::TFolderRevRecord revision;
    revision.ID = folder.ID;
    revision.Stream = m_parentStream.ID;
    revision.Revision = 1;
    m_folderRevIt.Add(&revision);
    // The parent stream's record does not name the new root yet. UpdateStreamSettings finds it
    // here and writes it there.
    m_nCreatedRoot = folder.ID;
    return folder.ID;
}

// rootFolderID comes in as the server's ID of the root and, when the parent stream's record
// exists, goes out as the local one. The local root is the one just created, else the one on
// record, else one found by server ID, else a new folder.
void CUpdateProxy::UpdateStreamSettings(unsigned int lastRef, unsigned int& rootFolderID,
                                        unsigned int streamID)
{
    VDB::TStreamRecord parent;
    parent.ID = WS_STREAM_PARENT;
    if (m_streamIt.GetEqual(&parent))
    {
        unsigned int root = m_nCreatedRoot ? m_nCreatedRoot : parent.RootFolderID;
        if (root == 0)
        {
            VDB::TFolderRecord folder;
            folder.ParentID = rootFolderID;
            folder.ID = 0;
            // For these records ParentID holds the server's ID. GetGTE stops at the first record
            // at or after the key, so a search for 7 may land on 9; the comparison tells a real
            // match from a neighbour.
            if (m_folderByServerIt.GetGTE(&folder) && folder.ParentID == rootFolderID)
                root = folder.ID;
            else
            {
                folder = VDB::TFolderRecord();
                folder.ParentID = rootFolderID;
                if (rootFolderID == 0)
                {
                    // Only a root without a server ID gets a stream entry and a revision 1 here.
                    // One with a server ID is added bare, as a place for the ID.
                    folder.Streams.Add(m_parentStream.ID);
                    folder.HeadRevisions.Add(1);
                }
                m_folderByServerIt.Add(&folder);
                if (rootFolderID == 0)
                {
                    VDB::TFolderRevRecord revision;
                    revision.ID = folder.ID;
                    revision.Stream = m_parentStream.ID;
                    revision.Revision = 1;
                    m_folderRevIt.Add(&revision);
                }
                root = folder.ID;
            }
        }
        rootFolderID = root;
        // Writes only when one of the three values differs. The record is then read again for
        // update, which overwrites the copy, so the fields are set after that read.
        if (lastRef != parent.LastParentRefNo || root != parent.RootFolderID ||
            streamID != parent.ParentID)
        {
            m_streamIt.GetEqual(&parent, true);
            parent.LastParentRefNo = lastRef;
            parent.RootFolderID = root;
            parent.ParentID = streamID;
            m_streamIt.Update(&parent);
        }
        m_parentStream = parent;
    }
    VDB::TStreamRecord local;
    local.ID = WS_STREAM_LOCAL;
    if (m_streamIt.GetEqual(&local))
    {
        if (local.RootFolderID != rootFolderID && m_streamIt.GetEqual(&local, true))
        {
            local.RootFolderID = rootFolderID;
            m_streamIt.Update(&local);
        }
        m_localStream = local;
    }
    // Runs after both members have been refreshed, so the database's stream cache gets the same
    // records this proxy goes on working with.
    m_workspace->GetDB()->UpdateStreamCache(m_localStream, m_parentStream);
    m_bStreamCacheSet = true;
}

// Builds the user folder for folderID and all below it; 0 stands for the parent stream's root. It
// returns false if the starting folder could not be copied or a listing cycle was met.
bool CUpdateProxy::CopyUserFolder(unsigned int folderID, unsigned int syncLevel)
{
    std::unordered_set<unsigned int> walk;
    m_bListingCycle = false;
    // The whole tree, as the initial update copies it, lists nearly every file the database
    // holds: its heads are read in two walks.
    TCopyHeads heads;
    // A copy that starts lower down gets no heads and looks up each file singly, which spares it
    // reading two whole tables for a small subtree.
    const bool whole = folderID == 0;
    if (whole)
        ReadCopyHeads(heads);
    return CopyUserFolderAt(folderID, syncLevel, walk, 0, whole ? &heads : nullptr) &&
           !m_bListingCycle;
}

// Resolves folder 0 to the root and enters the folder on the current path. On success the caller
// must take it off again when it leaves; after a refusal it must not.
bool CUpdateProxy::EnterCopyFolder(unsigned int& folderID, std::unordered_set<unsigned int>& walk,
                                   int depth)
{
    VDB::TStreamRecord parent;
    parent.ID = WS_STREAM_PARENT;
    {
        VDB::CIterator<VDB::TStreamRecord> streams(&m_workspace->GetDB()->GetStreamTable(), 0,
                                                   m_pTransaction.get());
        if (!streams.GetEqual(&parent))
            return false;
    }
    if (folderID == 0)
        folderID = parent.RootFolderID;
    if (m_bListingCycle)
        return false;
    // If A lists B and B lists A, the second insert of A fails and the walk ends. The flag then
    // makes each later call return false, so the cycle is reported once.
    if (depth > kMaxFolderDepth || !walk.insert(folderID).second)
    {
        m_bListingCycle = true;
        Report(MSG_UPDATE_LISTING_CYCLE, Dec(folderID));
        return false;
    }
    return true;
}

bool CUpdateProxy::CopyUserFolderAt(unsigned int folderID, unsigned int syncLevel,
                                    std::unordered_set<unsigned int>& walk, int depth,
                                    const TCopyHeads* heads)
{
    if (!EnterCopyFolder(folderID, walk, depth))
        return false;
    // Takes the folder off the path on every return below. The set thus holds only the ancestors
    // of the current folder, and a folder listed in two separate branches is not mistaken for a
    // cycle. It is declared after the entry succeeded, so a refused folder's ancestor entry stays.
    struct TLeave
    {
        std::unordered_set<unsigned int>& m_walk;
        unsigned int m_nID;
        ~TLeave() { m_walk.erase(m_nID); }
    } leave{walk, folderID};

    CWSDatabase* const db = m_workspace->GetDB();
    VDB::CTransaction* const txn = m_pTransaction.get();
    TCopyCursors c{{&db->GetUserFolderTable(), 0, txn},
                   {&db->GetFolderTable(), 0, txn},
                   {&db->GetFileTable(), 0, txn},
                   {&db->GetFileRevTable(), 0, txn},
                   {&db->GetFolderRevTable(), 0, txn}};
    VDB::TUserFolderRecord user;
    user.FolderID = folderID;
    const bool exists = c.m_userFolders.GetEqual(&user);
    if (!exists)
    {
        user = VDB::TUserFolderRecord();
        user.FolderID = folderID;
    }
    user.SetSyncLevel(syncLevel);
    // Looks again for the record instead of relying on the earlier read, to choose between Update
    // and Add. The locked copy only positions the cursor; what is written is user.
    auto store = [&]
    {
        VDB::TUserFolderRecord locked;
        locked.FolderID = folderID;
        if (c.m_userFolders.GetEqual(&locked, true))
            c.m_userFolders.Update(&user);
        else
            c.m_userFolders.Add(&user);
    };

    VDB::TFolderRecord folder;
    folder.ID = folderID;
    if (!c.m_folders.GetEqual(&folder))
        return false;
    unsigned int stream = 0;
    unsigned int head = 0;
    // The parent stream has no entry for this folder: what the user folder already lists is kept,
    // but its sync level drops to 0 and its subfolders are not visited.
    if (FindParentEntry(folder, stream, head) < 0)
    {
        user.SetSyncLevel(0);
        store();
        return false;
    }
    VDB::TFolderRevRecord revision;
    revision.ID = folderID;
    revision.Stream = stream;
    revision.Revision = head;
    if (!c.m_folderRevs.GetEqual(&revision))
        return false;

    for (__POSITION* pos = revision.SubFolders.GetStartPosition(); pos;)
    {
        CString name;
        unsigned int id = 0;
        revision.SubFolders.GetNextItem(pos, name, id);
        // Removing first replaces an entry of the same name that has another ID. Names the
        // revision does not list are left in the user folder.
        user.SubFolders.RemoveItem(name);
        user.SubFolders.AddItem(name, id);
        // Children are stored before their parent. A child that cannot be copied does not stop its
        // siblings; a cycle does, and this folder is then not stored either.
        CopyUserFolderAt(id, syncLevel, walk, depth + 1, heads);
        if (m_bListingCycle)
            return false;
    }
    CopyUserFolderFiles(revision, user, syncLevel, c, heads);
    store();
    return true;
}

void CUpdateProxy::CopyUserFolderFiles(VDB::TFolderRevRecord& revision,
                                       VDB::TUserFolderRecord& user, unsigned int syncLevel,
                                       TCopyCursors& c, const TCopyHeads* heads)
{
    for (__POSITION* pos = revision.Files.GetStartPosition(); pos;)
    {
        CString name;
        unsigned int id = 0;
        revision.Files.GetNextItem(pos, name, id);
        unsigned int knownID = 0, knownRevision = 0, knownSync = 0;
        long knownTime = 0;
        // The same name with the same ID keeps its entry, including its revision and time. The
        // same name with another ID is a different file and goes on to be replaced.
        if (user.Files.FindItem(name, knownID, knownRevision, knownSync, knownTime) &&
            knownID == id)
            continue;
        unsigned int fileStream = 0;
        unsigned int fileHead = 0;
        bool entry = false;
        bool stored = false;
        // Both branches settle the same four values. A file without a record is skipped, and
        // whatever the user folder has under that name stays.
        if (heads)
        {
            const TCopyHeads::THead* const known = heads->Find(id);
            if (!known)
                continue;
            entry = known->m_bParentEntry;
            fileStream = known->m_nStream;
            fileHead = known->m_nRevision;
            stored = known->m_bStored;
        }
        else
        {
            VDB::TFileRecord file;
            file.ID = id;
            if (!c.m_files.GetEqual(&file))
                continue;
            entry = FindParentEntry(file, fileStream, fileHead) >= 0;
            if (entry)
            {
                VDB::TFileRevRecord rev;
                rev.ID = id;
                rev.StreamID = fileStream;
                rev.Revision = fileHead;
                stored = c.m_fileRevs.GetEqual(&rev);
            }
        }
        // A file the parent stream has no entry for is still listed, with the bare flag as its
        // revision word and sync level 0.
        if (!entry)
        {
            user.Files.RemoveItemWithRev(name);
            user.Files.AddItem(name, id, kRevisionWordFlag, 0, 0);
            continue;
        }
        // The entry names a head whose revision record is not there, so no revision word is
        // written for it. This must come before the removal below, or an older entry of that name
        // would be lost.
        if (!stored)
            continue;
        user.Files.RemoveItemWithRev(name);
        // With the parent stream at head 12 the word is 0x8000000C. An entry of another stream
        // gets 0x80000001, whatever its head is.
        if (fileStream != m_parentStream.ID)
            user.Files.AddItem(name, id, kRevisionWordFlag | 1u, syncLevel, 0);
        else
            user.Files.AddItem(name, id, kRevisionWordFlag | fileHead, syncLevel, 0);
    }
}

// Compares on a plain read first, so an unchanged list costs no write. The second read, for
// update, fetches the record again before the one field is replaced.
void CUpdateProxy::SetRequiredIssueTypes(const VCM::CArray<unsigned int>& types)
{
    VDB::TReposConfigRecord config;
    if (!m_configIt.GetFirst(&config) || config.RequiredIssueTypes == types)
        return;
    if (!m_configIt.GetFirst(&config, true))
        return;
    config.RequiredIssueTypes = types;
    m_configIt.Update(&config);
}

void CUpdateProxy::UpdateSCCPaths(const CString& text)
{
    VDB::TStreamRecord parent;
    parent.ID = WS_STREAM_PARENT;
    if (!m_streamIt.GetEqual(&parent) || parent.GetSCCStatusGenPaths() == text)
        return;
    if (!m_streamIt.GetEqual(&parent, true))
        return;
    parent.Props.SetProperty(STREAM_PROP_SCC_PATHS, text);
    m_streamIt.Update(&parent);
    // Keeps the proxy's own copy equal to what was just stored, as code that follows reads the
    // member and not the table.
    m_parentStream = parent;
}

void CUpdateProxy::UpdateIgnorePaths(const CString& text)
{
    VDB::TStreamRecord parent;
    parent.ID = WS_STREAM_PARENT;
    if (!m_streamIt.GetEqual(&parent) || parent.GetIgnorePaths() == text)
        return;
    if (!m_streamIt.GetEqual(&parent, true))
        return;
    parent.Props.SetProperty(STREAM_PROP_IGNORE_PATHS, text);
    m_streamIt.Update(&parent);
    m_parentStream = parent;
}

// Returns -1 if the server's view cannot be had, 0 if it gives no listing for the parent path, and
// 1 if it does. With 1, a serverID of 0 means that the listing has no folder of this name.
int CUpdateProxy::FindServerFolder(const VCM::CFilePath& parent, const CString& name,
                                   unsigned int& serverID)
{
    serverID = 0;
    VRO::CReposViewProxy* const repos = m_workspace->GetReposViewProxy();
    if (!repos)
        return -1;
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
    if (!view.IsOk())
        return -1;
    VRO::CFileEnum* const listing =
        view->GetStreamFileEnum(m_workspace->GetStreamID(), parent, true, false);
    if (!listing)
        return 0;
    VRO::TFolder folder;
    if (listing->GetFolderByName(name.wc_str(), folder))
        serverID = folder.m_nID;
    // The listing is a raw pointer, so it has to be released here once the folder has been copied
    // out.
    listing->Release();
    return 1;
}

// Asks the question UpdatePathMap acts on, without a transaction and without writing. It is true
// if the path leads through a folder that the server has and the workspace does not, and ids then
// gets its server ID.
bool CUpdateProxy::CheckForNewPathMap(const VCM::CFilePath& path, VCM::CArray<unsigned int>& ids)
{
    if (path.GetItemCount() == 0)
        return false;
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::CIterator<VDB::TUserFolderRecord> it(&db->GetUserFolderTable(), 0, nullptr);
    VDB::TUserFolderRecord record;
    if (db->GetUserFolder(it, record, path, true, false, false, nullptr, CString()) != 0)
        return false;
    bool added = false;
    VCM::CFilePath parentPath;
    for (unsigned long i = 0; i < path.GetItemCount(); ++i)
    {
        const CString name(path.GetItemText(i));
        VDB::TUserFolderRecord parentRecord;
        const bool parentExists = db->GetUserFolder(it, parentRecord, parentPath, true, false,
                                                    false, nullptr, CString()) != 0;
        unsigned int known = 0;
        // For a/b/c with only a known, b is looked for on the server; c is not, since a/b has no
        // user folder to look in.
        if (parentExists && !parentRecord.SubFolders.FindItem(name, known))
        {
            unsigned int serverID = 0;
            if (FindServerFolder(parentPath, name, serverID) > 0 && serverID != 0)
            {
                ids.Add(serverID);
                added = true;
            }
        }
        // Extended only after the check, so in each round parentPath holds the items before item
        // i, and is empty, meaning the root, in the first.
        parentPath.AddItem(name.wc_str());
    }
    return added;
}

// Enters the folder under its parent in the parent's user folder and in the listings of both
// streams' head revisions. Those revisions are changed in place; no new revision is made.
void CUpdateProxy::LinkMappedFolder(VDB::CIterator<VDB::TUserFolderRecord>& it,
                                    unsigned int parentID, const CString& name, unsigned int local)
{
    VDB::TUserFolderRecord locked;
    locked.FolderID = parentID;
    if (it.GetEqual(&locked, true))
    {
        locked.SubFolders.RemoveItem(name);
        locked.SubFolders.AddItem(name, local);
        it.Update(&locked);
    }
    VDB::TFolderRecord parentFolder;
    parentFolder.ID = parentID;
    if (!m_folderIt.GetEqual(&parentFolder, true))
        return;
    for (const unsigned int stream : {m_parentStream.ID, m_localStream.ID})
    {
        // Streams and HeadRevisions run in parallel, so the index found in one picks the head from
        // the other. A stream without an entry for the parent has no listing to change.
        const int index = parentFolder.Streams.FindIdx(stream);
        if (index < 0)
            continue;
        VDB::TFolderRevRecord rev;
        rev.ID = parentFolder.ID;
        rev.Stream = stream;
        rev.Revision = parentFolder.HeadRevisions[index];
        if (m_folderRevIt.GetEqual(&rev, true))
        {
            rev.SubFolders.RemoveItem(name);
            rev.SubFolders.AddItem(name, local);
            m_folderRevIt.Update(&rev);
        }
    }
}

// Links the missing folders of a mapped path into the workspace, within the update's transaction.
// A path that already resolves is left untouched. If the server cannot be asked, the -1 fits
// neither branch below and nothing is linked.
void CUpdateProxy::UpdatePathMap(const VCM::CFilePath& path)
{
    if (path.GetItemCount() == 0)
        return;
    CWSDatabase* const db = m_workspace->GetDB();
    VDB::CTransaction* const txn = m_pTransaction.get();
    VDB::CIterator<VDB::TUserFolderRecord> it(&db->GetUserFolderTable(), 0, txn);
    {
        VDB::TUserFolderRecord record;
        if (db->GetUserFolder(it, record, path, true, false, false, nullptr, CString()) != 0)
            return;
    }
    unsigned int firstLinked = 0;
    VCM::TObjectInvokeRef<CChangeProxy> changeProxy;
    VCM::CFilePath parentPath;
    for (unsigned long i = 0; i < path.GetItemCount(); ++i)
    {
        const CString name(path.GetItemText(i));
        VDB::TUserFolderRecord parentRecord;
        const unsigned int parentID =
            db->GetUserFolder(it, parentRecord, parentPath, true, false, false, nullptr, CString());
        unsigned int known = 0;
        if (parentID != 0 && !parentRecord.SubFolders.FindItem(name, known))
        {
            unsigned int serverID = 0;
            const int found = FindServerFolder(parentPath, name, serverID);
            if (found > 0 && serverID != 0)
            {
                const unsigned int local = GetLocalFolderID(serverID);
                // Linking needs a local ID, so a server folder that GetLocalFolderID gives 0 for
                // is passed over.
                if (local != 0)
                {
                    // Only the topmost linked folder is kept, because the copy at the end walks
                    // down from it through everything below.
                    if (firstLinked == 0)
                        firstLinked = local;
                    LinkMappedFolder(it, parentRecord.FolderID, name, local);
                }
            }
            else if (found == 0)
            {
                // Fetched when first needed and then reused for the rest of the path, so a path
                // that needs no such work has no change proxy to commit.
                if (!changeProxy.IsOk())
                    changeProxy = m_workspace->GetChangeProxy(txn, false);
                if (changeProxy.IsOk())
                {
                    VDB::TUserFolderRecord created;
                    db->GetUserFolder(it, created, parentPath, true, true, false,
                                      changeProxy.GetObject(), CString());
                }
            }
        }
        parentPath.AddItem(name.wc_str());
    }
    // Fills the user folders from the first linked one down. It runs after the loop, when all the
    // links of the path are in place.
    if (firstLinked != 0)
    {
        VDB::TReposConfigRecord config;
        m_configIt.GetFirst(&config);
        CopyUserFolder(firstLinked, config.LastIntegChangeRef);
    }
    if (changeProxy.IsOk())
        changeProxy->Commit(false);
}

} // namespace TARNIX::VRW
