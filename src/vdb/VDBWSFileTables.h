#pragma once

// Workspace database tables of the repository tree as far as the workspace knows it: files
// and folders with the streams they have entries in and their head revision per stream, every
// known folder revision, the workspace's own view of each folder, and the items found missing
// on disk. The file revision record is in VDBFileRevRecord.h. The update code writes them.
//
// Properties of files and folders (Props): 0: flag, pending review; 1: 20-byte identity of
// the reviewing client. ParentID holds the server's ID of the item (0 until the server has
// numbered it); ID is the item's own number in this workspace database.
//
// Looking up the entry that serves a stream (FindStreamInfo): the item's own entry for the
// stream; else the entry of the first of the stream's BaseStreams (in their stored order)
// that has one; else none (-1). Each scan of Streams starts at index 0.

#include "vcm/VCMArray.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMProperties.h"
#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBTable.h"

namespace TARNIX::VCM
{
class CIdentity;
}

namespace TARNIX::VDB
{

struct TStreamRecord;

// Fields and lookups shared by "file" and "folder" (the two have the same columns).
template <typename T>
struct TTreeItemRecord : TRecord<T>
{
    unsigned int ID = 0;                     // auto-increment key
    unsigned int ParentID = 0;               // the server's ID of the item
    VCM::CArray<unsigned int> Streams;       // streams with an entry of their own for the item
    VCM::CArray<unsigned int> HeadRevisions; // head revision in Streams[i], same index
    VCM::CProperties Props;                  // 0: pending review; 1: reviewing client

    void* GetFieldAddress(int field) override;

    // Index into Streams of the entry serving the stream, or -1; the outputs change only on
    // success. Throws EArrayIndexOutOfRange when HeadRevisions is shorter than Streams.
    int FindStreamInfo(const TStreamRecord& stream, unsigned int& streamID,
                       unsigned int& headRevision) const;
    // The item has no entry of its own for the stream.
    bool IsStreamDependent(unsigned int streamID) const;
    bool IsPendingReview() const;
    // Sets property 0, then property 1 to the client's identity or the empty one.
    void SetPendingReview(bool pending, const VCM::CIdentity* client);
    void SetReviewClientIdentity(const VCM::CIdentity& client);
    VCM::CIdentity GetReviewClientIdentity() const;
};

// "file": ParentID is sparse, so a file the server has not numbered yet has no entry in
// index 1.
struct TFileRecord : TTreeItemRecord<TFileRecord>
{
};

// "folder".
struct TFolderRecord : TTreeItemRecord<TFolderRecord>
{
};

// "folder_rev": one row per known folder revision.
struct TFolderRevRecord : TRecord<TFolderRevRecord>
{
    unsigned int ID = 0;                   // folder
    unsigned int Stream = 0;               // stream of the revision
    unsigned int Revision = 0;             // revision number
    unsigned int ChangeRef = 0;            // changeset reference that made it
    unsigned int ChangeItem = 0;           // item within that changeset
    VCM::CDirectoryData SubFolders;        // sub-folders in the revision
    VCM::CDirectoryData Files;             // files in the revision
    VCM::CDirectoryData DeletedSubFolders; // sub-folders deleted by it
    VCM::CDirectoryData DeletedFiles;      // files deleted by it
    VCM::CProperties Props;                // no id is read here

    void* GetFieldAddress(int field) override;
};

// "ufolder": the workspace's view of one folder.
struct TUserFolderRecord : TRecord<TUserFolderRecord>
{
    unsigned int FolderID = 0;      // folder
    unsigned int ChangeLevel = 0;   // change level
    unsigned int SyncLevel = 0;     // sync level of the folder itself
    VCM::CDirectoryData SubFolders; // sub-folder listing
    VCM::CDirectoryData2 Files;     // file listing: name, revision, sync level, flags, time

    void* GetFieldAddress(int field) override;

    bool operator!=(const TUserFolderRecord& other) const;
    // Sets SyncLevel and the sync level of every file.
    void SetSyncLevel(unsigned int level);
    // Smallest / largest of SyncLevel and the files' sync levels.
    unsigned int GetMinFileSyncLevel() const;
    unsigned int GetMaxFileSyncLevel() const;
};

// "missing": the items found missing on disk.
struct TMissingRecord : TRecord<TMissingRecord>
{
    unsigned char IsFolder = 0;      // 1: FileOrFolderID is a folder
    unsigned int FileOrFolderID = 0; // the missing item

    void* GetFieldAddress(int field) override;
};

#define TARNIX_VDB_DECLARE_TABLE(name)                                                             \
    class name : public CTable                                                                     \
    {                                                                                              \
    public:                                                                                        \
        using CTable::CTable;                                                                      \
        const TFileDef* GetFileDef() const override;                                               \
        const TFieldDef* GetFieldDefs() const override;                                            \
        const TIndexDef* GetIndexDefs() const override;                                            \
    };

// "file", auto-increment. Index 0 unique (ID); 1 unique (ParentID, ID).
TARNIX_VDB_DECLARE_TABLE(CFileTable)
// "folder", auto-increment. Index 0 unique (ID); 1 unique (ParentID, ID).
TARNIX_VDB_DECLARE_TABLE(CFolderTable)
// "filerev". Index 0 unique (ID, StreamID, Revision); stored queries 1 "_findcopyofintegrevs",
// 2 "_streamfileintegrevs" (ID, StreamID), 3 "_delstreamrevs" (StreamID).
TARNIX_VDB_DECLARE_TABLE(CFileRevTable)
// "folder_rev". Index 0 unique (ID, Stream, Revision).
TARNIX_VDB_DECLARE_TABLE(CFolderRevTable)
// "ufolder". Index 0 unique (FolderID).
TARNIX_VDB_DECLARE_TABLE(CUserFolderTable)
// "missing". Index 0 unique (IsFolder, FileOrFolderID).
TARNIX_VDB_DECLARE_TABLE(CMissingTable)

#undef TARNIX_VDB_DECLARE_TABLE

extern template struct TTreeItemRecord<TFileRecord>;
extern template struct TTreeItemRecord<TFolderRecord>;

} // namespace TARNIX::VDB
