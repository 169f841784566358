#include "vdb/VDBWSFileTables.h"

#include "vcm/VCMDigest.h"
#include "vdb/VDBFieldList.h"
#include "vdb/VDBRecordProps.h"
#include "vdb/VDBWSStreamTables.h"

namespace TARNIX::VDB
{

namespace
{

// ---- file, folder -----------------------------------------------------------------------

const TFileDef s_oFileFile = {L"file", true};

// The fields of a file and of a folder; only a file's ParentID is sparse (0 keeps the file
// out of index 1).
#define TARNIX_TREE_ITEM_FIELDS(X, parentOptions)                                                  \
    X(ID, UInt32, 0)                   /* 0 auto-increment key: the file or folder ID */           \
    X(ParentID, UInt32, parentOptions) /* 1 holding folder */                                      \
    X(Streams, UInt32Array, 0)         /* 2 streams with an entry of their own */                  \
    X(HeadRevisions, UInt32Array, 0)   /* 3 head revision per entry of Streams */                  \
    X(Props, Properties, 0)            /* 4 0: pending review; 1: reviewing client */
#define TARNIX_FILE_FIELDS(X) TARNIX_TREE_ITEM_FIELDS(X, FIELD_SPARSE)
#define TARNIX_FOLDER_FIELDS(X) TARNIX_TREE_ITEM_FIELDS(X, 0)
const TFieldDef s_aoFileFields[] = {TARNIX_FILE_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

const TFileDef s_oFolderFile = {L"folder", true};

const TFieldDef s_aoFolderFields[] = {
    TARNIX_FOLDER_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

const TIndexDef s_aoTreeItemIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr},    // 0 primary: ID
    {false, 2, {1, 0}, nullptr, nullptr, nullptr}, // 1 the items of a folder
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// ---- filerev ----------------------------------------------------------------------------

const TFileDef s_oFileRevFile = {L"filerev", false};

#define TARNIX_FILE_REV_FIELDS(X)                                                                  \
    X(ID, UInt32, 0)                 /* 0 file */                                                  \
    X(StreamID, UInt32, 0)           /* 1 stream of the revision */                                \
    X(Revision, UInt32, 0)           /* 2 revision number */                                       \
    X(ChangeRef, UInt32, 0)          /* 3 changeset reference that made it */                      \
    X(ChangeItem, UInt32, 0)         /* 4 item within it */                                        \
    X(Options, UInt32, 0)            /* 5 FILEREV_OPTION_... bits */                               \
    X(Timestamp, Timestamp, 0)       /* 6 time of the revision */                                  \
    X(RevHash, SHA1, 0)              /* 7 contents hash, zero when absent */                       \
    X(Props, Properties, 0)          /* 8 2: integrated revision */                                \
    X(MIMEType, String1, 0)          /* 9 file type */                                             \
    X(Integrations, Integrations, 0) /* 10 integrations that produced it */
const TFieldDef s_aoFileRevFields[] = {
    TARNIX_FILE_REV_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

const TIndexDef s_aoFileRevIndexes[] = {
    {false, 3, {0, 1, 2}, nullptr, nullptr, nullptr}, // 0 primary: one revision
    // Revisions that are copies of integrations (Options bit 4).
    {false,
     0,
     {0},
     L"_findcopyofintegrevs",
     L"SELECT * FROM @prefixfilerev WHERE ( Options & 0x10 ) != 0;",
     L"SELECT * FROM @prefixfilerev WHERE ( Options & 16 ) != 0;"},
    // Revisions of file @p1 outside stream @p2 that hold at least one integration. SQLite
    // keeps an empty list as 12 bytes (8 bytes of message header space and the count), so
    // only a longer value holds an integration; the server's column has no header space.
    {false,
     2,
     {0, 1},
     L"_streamfileintegrevs",
     L"SELECT * FROM @prefixfilerev WHERE ID = @p1 AND StreamID != @p2 AND "
     L"DATALENGTH(Integrations) > 4;",
     L"SELECT * FROM @prefixfilerev WHERE ID = @p1 AND StreamID != @p2 AND "
     L"length(Integrations) > 12;"},
    // Drops every revision of stream @p1, with its contents and deltas.
    {false,
     1,
     {1},
     L"_delstreamrevs",
     L"DELETE FROM @prefixfilerev WHERE StreamID = @p1;DELETE FROM @prefixrevision WHERE "
     L"streamid = @p1;DELETE FROM @prefixfwddelta WHERE streamid = @p1;DELETE FROM "
     L"@prefixrevdelta WHERE streamid = @p1;SELECT * FROM @prefixfilerev WHERE StreamID = @p1;",
     nullptr},
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

// ---- folder_rev, ufolder, missing -------------------------------------------------------

const TFileDef s_oFolderRevFile = {L"folder_rev", false};

#define TARNIX_FOLDER_REV_FIELDS(X)                                                                \
    X(ID, UInt32, 0)                   /* 0 folder */                                              \
    X(Stream, UInt32, 0)               /* 1 stream of the revision */                              \
    X(Revision, UInt32, 0)             /* 2 revision number */                                     \
    X(ChangeRef, UInt32, 0)            /* 3 changeset reference that made it */                    \
    X(ChangeItem, UInt32, 0)           /* 4 item within it */                                      \
    X(SubFolders, Directory, 0)        /* 5 sub-folders */                                         \
    X(Files, Directory, 0)             /* 6 files */                                               \
    X(DeletedSubFolders, Directory, 0) /* 7 sub-folders deleted */                                 \
    X(DeletedFiles, Directory, 0)      /* 8 files deleted */                                       \
    X(Props, Properties, 0)            /* 9 further data */
const TFieldDef s_aoFolderRevFields[] = {
    TARNIX_FOLDER_REV_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

const TIndexDef s_aoFolderRevIndexes[] = {
    {false, 3, {0, 1, 2}, nullptr, nullptr, nullptr}, // 0 primary: one folder revision
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

const TFileDef s_oUserFolderFile = {L"ufolder", false};

#define TARNIX_USER_FOLDER_FIELDS(X)                                                               \
    X(FolderID, UInt32, 0)      /* 0 folder */                                                     \
    X(ChangeLevel, UInt32, 0)   /* 1 change level */                                               \
    X(SyncLevel, UInt32, 0)     /* 2 sync level of the folder */                                   \
    X(SubFolders, Directory, 0) /* 3 sub-folder listing */                                         \
    X(Files, Directory2, 0)     /* 4 file listing with per-file sync level */
const TFieldDef s_aoUserFolderFields[] = {
    TARNIX_USER_FOLDER_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

const TIndexDef s_aoUserFolderIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr}, // 0 primary: FolderID
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

const TFileDef s_oMissingFile = {L"missing", false};

#define TARNIX_MISSING_FIELDS(X)                                                                   \
    X(IsFolder, UInt8, 0)        /* 0 1: a folder */                                               \
    X(FileOrFolderID, UInt32, 0) /* 1 the missing item */
const TFieldDef s_aoMissingFields[] = {
    TARNIX_MISSING_FIELDS(TARNIX_VDB_FIELD_DEF){nullptr, UInt32, 0}};

const TIndexDef s_aoMissingIndexes[] = {
    {false, 2, {0, 1}, nullptr, nullptr, nullptr}, // 0 primary
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

enum : unsigned short
{
    ITEM_PENDING_REVIEW = 0,
    ITEM_REVIEW_CLIENT = 1,
    FILEREV_INTEG_REVISION = 2
};

} // namespace

template <typename T>
TARNIX_VDB_DEFINE_FIELD_ADDRESS(TTreeItemRecord<T>, TARNIX_FOLDER_FIELDS)
#undef TARNIX_FILE_FIELDS
#undef TARNIX_FOLDER_FIELDS
#undef TARNIX_TREE_ITEM_FIELDS

template <typename T>
int TTreeItemRecord<T>::FindStreamInfo(const TStreamRecord& stream, unsigned int& streamID,
                                       unsigned int& headRevision) const
{
    auto found = [&](int index, unsigned int id)
    {
        headRevision = HeadRevisions[index];
        streamID = id;
        return index;
    };
    const int own = Streams.FindIdx(stream.ID);
    if (own >= 0)
        return found(own, stream.ID);
    for (int b = 0; b < stream.BaseStreams.GetSize(); ++b)
    {
        const int index = Streams.FindIdx(stream.BaseStreams[b]);
        if (index >= 0)
            return found(index, stream.BaseStreams[b]);
    }
    return -1;
}

template <typename T>
bool TTreeItemRecord<T>::IsStreamDependent(unsigned int streamID) const
{
    return !Streams.Find(streamID);
}

template <typename T>
bool TTreeItemRecord<T>::IsPendingReview() const
{
    return GetPropFlag(Props, ITEM_PENDING_REVIEW, false);
}

template <typename T>
void TTreeItemRecord<T>::SetPendingReview(bool pending, const VCM::CIdentity* client)
{
    Props.SetProperty(ITEM_PENDING_REVIEW, pending);
    SetReviewClientIdentity(client ? *client : VCM::CIdentity());
}

template <typename T>
void TTreeItemRecord<T>::SetReviewClientIdentity(const VCM::CIdentity& client)
{
    SetPropIdentity(Props, ITEM_REVIEW_CLIENT, client);
}

template <typename T>
VCM::CIdentity TTreeItemRecord<T>::GetReviewClientIdentity() const
{
    return GetPropIdentity(Props, ITEM_REVIEW_CLIENT);
}

template struct TTreeItemRecord<TFileRecord>;
template struct TTreeItemRecord<TFolderRecord>;

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TFileRevRecord, TARNIX_FILE_REV_FIELDS)
#undef TARNIX_FILE_REV_FIELDS

bool TFileRevRecord::HasHash() const
{
    for (unsigned char byte : RevHash)
        if (byte != 0)
            return true;
    return false;
}

void TFileRevRecord::SetIntegRevision(unsigned int revision)
{
    if (revision == 0)
        Props.RemoveProperty(FILEREV_INTEG_REVISION);
    else
        Props.SetProperty(FILEREV_INTEG_REVISION, revision);
}

unsigned int TFileRevRecord::GetIntegRevision() const
{
    return GetPropUInt32(Props, FILEREV_INTEG_REVISION, 0);
}

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TFolderRevRecord, TARNIX_FOLDER_REV_FIELDS)
#undef TARNIX_FOLDER_REV_FIELDS

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TUserFolderRecord, TARNIX_USER_FOLDER_FIELDS)
#undef TARNIX_USER_FOLDER_FIELDS

bool TUserFolderRecord::operator!=(const TUserFolderRecord& other) const
{
    return FolderID != other.FolderID || ChangeLevel != other.ChangeLevel ||
           SyncLevel != other.SyncLevel || SubFolders != other.SubFolders || Files != other.Files;
}

void TUserFolderRecord::SetSyncLevel(unsigned int level)
{
    SyncLevel = level;
    Files.SetEveryItemSyncLevel(level);
}

namespace
{

template <typename Pick>
unsigned int FoldSyncLevels(const TUserFolderRecord& folder, Pick pick)
{
    unsigned int result = folder.SyncLevel;
    // A plain, ordered blob is read as it stands, no name decoded.
    VCM::CArray<VCM::CDirectoryData2::TRawItem> raw;
    if (folder.Files.GetRawItems(raw))
    {
        for (int i = 0; i < raw.GetCount(); ++i)
            result = pick(result, raw[i].m_nSyncLevel);
        return result;
    }
    // Any other: the listing's walk sorts and loads it, so walk a copy and leave the record
    // untouched.
    VCM::CDirectoryData2 files(folder.Files);
    __POSITION* pos = files.GetStartPosition();
    while (pos)
    {
        VCM::CString name;
        unsigned int id, revision, sync;
        long modTime;
        files.GetNextItem(pos, name, id, revision, sync, modTime);
        result = pick(result, sync);
    }
    return result;
}

} // namespace

unsigned int TUserFolderRecord::GetMinFileSyncLevel() const
{
    return FoldSyncLevels(*this, [](unsigned a, unsigned b) { return b < a ? b : a; });
}

unsigned int TUserFolderRecord::GetMaxFileSyncLevel() const
{
    return FoldSyncLevels(*this, [](unsigned a, unsigned b) { return b > a ? b : a; });
}

TARNIX_VDB_DEFINE_FIELD_ADDRESS(TMissingRecord, TARNIX_MISSING_FIELDS)
#undef TARNIX_MISSING_FIELDS

#define TARNIX_VDB_DEFINE_TABLE(name, file, fields, indexes)                                       \
    const TFileDef* name::GetFileDef() const                                                       \
    {                                                                                              \
        return &file;                                                                              \
    }                                                                                              \
    const TFieldDef* name::GetFieldDefs() const                                                    \
    {                                                                                              \
        return fields;                                                                             \
    }                                                                                              \
    const TIndexDef* name::GetIndexDefs() const                                                    \
    {                                                                                              \
        return indexes;                                                                            \
    }

TARNIX_VDB_DEFINE_TABLE(CFileTable, s_oFileFile, s_aoFileFields, s_aoTreeItemIndexes)
TARNIX_VDB_DEFINE_TABLE(CFolderTable, s_oFolderFile, s_aoFolderFields, s_aoTreeItemIndexes)
TARNIX_VDB_DEFINE_TABLE(CFileRevTable, s_oFileRevFile, s_aoFileRevFields, s_aoFileRevIndexes)
TARNIX_VDB_DEFINE_TABLE(CFolderRevTable, s_oFolderRevFile, s_aoFolderRevFields,
                        s_aoFolderRevIndexes)
TARNIX_VDB_DEFINE_TABLE(CUserFolderTable, s_oUserFolderFile, s_aoUserFolderFields,
                        s_aoUserFolderIndexes)
TARNIX_VDB_DEFINE_TABLE(CMissingTable, s_oMissingFile, s_aoMissingFields, s_aoMissingIndexes)

#undef TARNIX_VDB_DEFINE_TABLE

} // namespace TARNIX::VDB
