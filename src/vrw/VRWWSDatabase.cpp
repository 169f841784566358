/*
 * Opens, creates and closes one workspace's database and keeps small caches of its stream records
 * and client details. Init either re-attaches a detached database or goes through OpenFromScratch,
 * which picks the engine from the files present, opens the tables in one transaction and adds or
 * checks the first rows before it commits. A new SQLite file normally starts from an image, which
 * a second CWSDatabase, without a workspace, makes beside the path. The stream and client getters
 * fill their caches on first use, and the configuration helpers at the top store numbers
 * big-endian whatever the machine's byte order.
 */
#include "vrw/VRWWSDatabase.h"

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMOSError.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWDatabaseFiles.h"
#include "vrw/VRWWorkspace.h"

#include <cwchar>
#include <memory>
#include <unistd.h>

namespace TARNIX::VRW
{

using VCM::CString;

namespace
{

// One minute; used for the opening transaction and for the transactions the client-detail methods
// start themselves.
constexpr unsigned int kLockTimeoutMs = 60000;
// Must equal the length of the array in TableAt, because the bounds check there uses this number
// and not the array's own size.
constexpr int kTableCount = 22; // TableAt

constexpr TMsgID MSG_DB_FOLDER_NOT_CREATED = 0x80000109;
constexpr TMsgID MSG_DB_NOT_CREATED = 0x8000010B;
constexpr TMsgID MSG_DB_OTHER_REPOS_OR_STREAM = 0x80000289;
constexpr TMsgID MSG_DB_OPEN_FAILED = 0x80000107;

// The name of the process's image of an empty workspace database (SQLite).
const wchar_t kImageName[] = L"workspace";

bool FileExists(const CString& path)
{
    return VCM::CheckFileExists(path.wc_str());
}

// The connection string of the workspace database at path (its name without extension): the
// engine whose file is there, else the one chosen for a new database.
CString ConnectString(const CString& path, bool sqliteExists, bool nativeExists, bool nativeForNew,
                      bool deferred)
{
    // The order of the tests is the rule: an existing SQLite file wins over everything, and
    // nativeForNew matters when neither file exists. For path /w/db with no files, nativeForNew
    // false and deferred true, the result is
    // "type=sqlite;path=/w/db;create=1;client=1;deferdurable=1". OpenFromScratch may append image
    // keys to it.
    CString connect;
    if (sqliteExists)
        connect.Format(L"type=sqlite;path=%s;client=1", path);
    else if (nativeExists || nativeForNew)
    {
        // A new native database empties its log at every checkpoint too, as it will at every
        // later open: the workspace never reads an old log again, and a log kept through the
        // session that made the database would grow with every commit until the workspace
        // closes.
        connect.Format(L"type=native;path=%s;create=1;truncatelog=1", path);
    }
    else
        connect.Format(L"type=sqlite;path=%s;create=1;client=1%s", path,
                       deferred ? L";deferdurable=1" : L"");
    return connect;
}

// The first rows of a new workspace database: its configuration (the workspace's repository,
// stream and line ending, and a new identity, given back) and its two stream records.
VCM::CIdentity AddFirstRows(VDB::CReposConfigTable& configTable, VDB::CStreamTable& streamTable,
                            const CWorkspace* workspace, VDB::CTransaction& txn)
{
    // Without a workspace the repository and stream IDs are stored as 0 and the line ending as LF,
    // so the properties exist in either case.
    VDB::TReposConfigRecord config;
    config.NextChangeNo = 1;
    config.NextChangeRef = 1;
    config.LastIntegChangeRef = 0;
    SetConfigProperty32(config, WSCONFIG_REPOS_ID, workspace ? workspace->GetReposID() : 0);
    SetConfigProperty32(config, WSCONFIG_STREAM_ID, workspace ? workspace->GetStreamID() : 0);
    SetConfigProperty16(config, WSCONFIG_LINE_ENDING,
                        workspace ? workspace->GetLineEnding() : VDB::LINE_ENDING_LF);
    // Generated before the record is added, so the identity returned to the caller is the one
    // stored.
    config.Identity.Generate();
    VDB::CIterator<VDB::TReposConfigRecord> configs(&configTable, 0, &txn);
    configs.Add(&config);

    // No ID is set on either record, while each names the other by its fixed number. Parent must
    // therefore be added first to be stream 1 and Local second to be stream 2; swapping the two
    // adds would turn the links round.
    VDB::CIterator<VDB::TStreamRecord> streams(&streamTable, 0, &txn);
    VDB::TStreamRecord parent;
    parent.Name = L"Parent";
    parent.ChildStreams.Add(WS_STREAM_LOCAL);
    streams.Add(&parent);
    VDB::TStreamRecord local;
    local.Name = L"Local";
    local.BaseStreams.Add(WS_STREAM_PARENT);
    streams.Add(&local);
    return config.Identity;
}

// What an existing workspace database's configuration gives the workspace: the identity (set
// before the checks run) and the line ending; false (reported) when the database belongs to
// another repository or stream.
bool ReadFirstRows(VDB::CReposConfigTable& configTable, CWorkspace* workspace,
                   VDB::CTransaction& txn, VCM::CIdentity& identity,
                   VRM::IConnectionProxyBase* connection)
{
    VDB::TReposConfigRecord config;
    VDB::CIterator<VDB::TReposConfigRecord> configs(&configTable, 0, &txn);
    // A database without a configuration record is accepted: the identity and the workspace's line
    // ending then stay as they were.
    if (!configs.GetFirst(&config))
        return true;
    identity = config.Identity;
    // The preset matters: GetConfigProperty16 leaves the value alone when the property is absent
    // or not two bytes wide, so such a database counts as LF.
    unsigned short lineEnding = VDB::LINE_ENDING_LF;
    GetConfigProperty16(config, WSCONFIG_LINE_ENDING, lineEnding);
    if (!workspace)
        return true;
    workspace->SetLineEnding(static_cast<VDB::TLineEnding>(lineEnding));
    // The identity and line ending are already handed over here, so a refusal does not undo them;
    // the caller gives up the opening without committing.
    if (workspace->ReposStreamChecks(false))
        return true;
    if (connection)
        connection->ReportMessage(MSG_DB_OTHER_REPOS_OR_STREAM);
    return false;
}

} // namespace

// Accepts a property of exactly two bytes and puts the high byte first: bytes 01 02 give 0x0102,
// which is 258.
bool GetConfigProperty16(const VDB::TReposConfigRecord& config, unsigned short id,
                         unsigned short& value)
{
    void* data = nullptr;
    size_t n = 0;
    if (!config.Props.FindPropertyRef(id, data, n) || n != 2)
        return false;
    // Read as unsigned so that a byte of 0x80 or more is not sign-extended when it is widened and
    // combined.
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    value = static_cast<unsigned short>((bytes[0] << 8) | bytes[1]);
    return true;
}

bool GetConfigProperty32(const VDB::TReposConfigRecord& config, unsigned short id,
                         unsigned int& value)
{
    void* data = nullptr;
    size_t n = 0;
    if (!config.Props.FindPropertyRef(id, data, n) || n != 4)
        return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Each byte is widened to unsigned before its shift; as a signed int, a first byte of 0x80 or
    // more moved up 24 places would not fit.
    value = (static_cast<unsigned int>(bytes[0]) << 24) |
            (static_cast<unsigned int>(bytes[1]) << 16) |
            (static_cast<unsigned int>(bytes[2]) << 8) | bytes[3];
    return true;
}

// Writes the form GetConfigProperty16 reads: 258 becomes the bytes 01 02. The change is made in
// the record in memory; storing the record is up to the caller.
void SetConfigProperty16(VDB::TReposConfigRecord& config, unsigned short id, unsigned short value)
{
    const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value)};
    if (!config.Props.ChangeProperty(id, bytes, 2))
        config.Props.AddProperty(id, bytes, 2);
}

void SetConfigProperty32(VDB::TReposConfigRecord& config, unsigned short id, unsigned int value)
{
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    // Changing comes first and adding is the fallback for a property the record does not have yet,
    // so setting an ID twice replaces its value.
    if (!config.Props.ChangeProperty(id, bytes, 4))
        config.Props.AddProperty(id, bytes, 4);
}

// Puts a slash before each item, so items a and b give "/a/b" and a path without items gives an
// empty text. OpenFromScratch relies on that empty text to refuse such a path.
CString ReportText(const VCM::CFilePath& path)
{
    CString text;
    for (unsigned long i = 0; i < path.GetItemCount(); ++i)
    {
        text += L'/';
        // The guard is around one item, so the items after one that does not decode still appear:
        // "/a/?/c".
        try
        {
            text += path.GetItemText(i);
        }
        catch (EBaseException&)
        {
            text += L'?';
        }
    }
    return text;
}

// Index 0 is a valid answer, so callers must compare with -1 and not test for zero. Exactly 255
// bytes still fits, since both limits are tested with "greater than".
long UnholdableItem(const VCM::CFilePath& path)
{
    for (unsigned long i = 0; i < path.GetItemCount(); ++i)
    {
        // Bytes and characters are separate limits: a name of 100 characters at three bytes each
        // has 300 bytes and is refused here, although its character count is small. This test also
        // comes before the decoding, which can throw.
        if (path.GetItemLength(i) > kMaxNameBytes)
            return static_cast<long>(i);
        try
        {
            if (wcslen(path.GetItemText(i)) > VCM::CFilePath::kMaxItemChars)
                return static_cast<long>(i);
        }
        catch (EBaseException&)
        {
            // An item that does not decode counts as one that cannot be held.
            return static_cast<long>(i);
        }
    }
    return -1;
}

VCM::CString SyncTemporaryStem(const VCM::CString& real, const VCM::CString& name)
{
    // The cut keeps the slash, so real "/a/b/c.txt" gives the folder "/a/b/", which puts the
    // temporary beside the file. Without a slash the folder part is empty and the stem is a bare
    // name.
    const size_t slash = real.rfind(L'/');
    VCM::CString stem =
        slash == VCM::CString::npos ? VCM::CString() : VCM::CString(real.substr(0, slash + 1));
    stem += name.substr(0, VCM::FittingNameChars(name, kSyncTemporarySuffix));
    stem += VCM::kTemporaryMark;
    return stem;
}

CWSDatabase::CWSDatabase(CWorkspace* workspace, const wchar_t* path) : m_pWorkspace(workspace)
{
    // A null path becomes an empty one, which OpenFromScratch later refuses and reports; the
    // constructor itself reports nothing.
    m_oPath.Parse(path ? path : L"");
}

CWSDatabase::~CWSDatabase()
{
    try
    {
        Close();
    }
    catch (EBaseException&)
    {
        // A destructor must not throw; a close that fails leaves what was committed.
    }
}

// Indices start at 0, one below the numbers in the header's list: "revision" is 18 there and 17
// here. TableNameAt and the binary-table range 17 to 19 in OpenFromScratch depend on this order,
// so inserting a table means changing all of them together.
VDB::CTable* CWSDatabase::TableAt(int index)
{
    VDB::CTable* const tables[] = {&m_oChangeTable,
                                   &m_oChangeItemTable,
                                   &m_oLocalChangeTable,
                                   &m_oLocalChangeItemTable,
                                   &m_oChangeItemActionTable,
                                   &m_oFolderTable,
                                   &m_oFolderRevTable,
                                   &m_oFileTable,
                                   &m_oFileRevTable,
                                   &m_oConfigTable,
                                   &m_oStreamTable,
                                   &m_oUserFolderTable,
                                   &m_oMIMETable,
                                   &m_oScriptTable,
                                   &m_oMissingTable,
                                   &m_oWSClientTable,
                                   &m_oClientLocksTable,
                                   &m_oRevisionTable,
                                   &m_oRevDeltaTable,
                                   &m_oMergeTable,
                                   &m_oDoubtChangeTable,
                                   &m_oDoubtChangeItemTable};
    return index >= 0 && index < kTableCount ? tables[index] : nullptr;
}

// Names are needed where one table class serves several tables, such as the change table used for
// "lchanges" and "schanges". Null leaves the class's own name in force.
const wchar_t* CWSDatabase::TableNameAt(int index) const
{
    switch (index)
    {
    case 2:
        return L"lchanges";
    case 3:
        return L"lcitems";
    case 17:
        return L"revision";
    case 18:
        return L"revdelta";
    case 19:
        return L"merge";
    case 20:
        return L"schanges";
    case 21:
        return L"scitems";
    default:
        return nullptr; // the table class's own name
    }
}

// The tables are closed while the database object they were opened on still exists, and it is
// deleted after them. Calling this again, or before any Init, is allowed: the pointer is then null
// and deleting null does nothing.
void CWSDatabase::Close()
{
    for (int i = 0; i < kTableCount; ++i)
        TableAt(i)->Close();
    delete m_pDatabase;
    m_pDatabase = nullptr;
}

bool CWSDatabase::IsInitialised() const
{
    return m_pDatabase && m_pDatabase->IsOpen() && !m_pDatabase->IsDetached();
}

VRM::IConnectionProxyBase* CWSDatabase::GetConnection() const
{
    return m_pWorkspace ? m_pWorkspace->GetConnection() : nullptr;
}

void CWSDatabase::DetachFromDatabase()
{
    if (m_pDatabase)
        m_pDatabase->Detach();
}

// True means that this call opened or re-attached the database. A database already attached gives
// false without a report, which GetStreamRecord uses to tell whether it has to detach afterwards.
bool CWSDatabase::Init()
{
    if (m_pDatabase)
    {
        if (!m_pDatabase->IsDetached())
            return false;
        // A false from ReAttach counts as a failure only when the database is still detached
        // afterwards.
        if (!m_pDatabase->ReAttach() && m_pDatabase->IsDetached())
            return false;
        NameJournalRoot();
        return true;
    }
    // Set before the attempt, so that IsOk answers false if the first opening returns early or
    // throws.
    m_bInitAttempted = true;
    VRM::IConnectionProxyBase* const connection = GetConnection();
    try
    {
        if (!OpenFromScratch())
            return false;
    }
    catch (EBaseException& e)
    {
        try
        {
            if (m_pDatabase)
                m_pDatabase->Detach();
        }
        catch (EBaseException&)
        {
            // The open already failed and is reported below; a failing detach adds nothing to tell.
        }
        if (connection)
            connection->ReportException(e, MSG_DB_OPEN_FAILED);
        return false;
    }
    m_bInitSucceeded = true;
    NameJournalRoot();
    return true;
}

void CWSDatabase::NameJournalRoot()
{
    // The file operations of a commit cut short (a crash) are completed within the root they
    // were recorded for; a workspace of several roots has no one folder that holds them all,
    // and its stored operations wait.
    m_bJournalSettled = false;
    // The flag was cleared just above, so it stays false on this return and for a workspace with
    // no root, several roots or a root without items.
    if (!m_pDatabase || !m_pWorkspace)
        return;
    const VCM::CArray<VCM::CFilePath>& roots = m_pWorkspace->GetMappedPathsDests();
    if (roots.GetCount() == 1 && roots[0].GetItemCount() != 0)
        m_bJournalSettled = m_pDatabase->SetJournalRoot(roots[0]);
}

// Steps run from cheap to costly: folder, path characters, engine, tables, rows. Each early return
// comes before the commit at the end, so neither new tables nor first rows are committed by an
// opening that fails.
bool CWSDatabase::OpenFromScratch()
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const CString path = ReportText(m_oPath);
    const CString folder = m_oPath.GenerateFolderPath();
    if (path.empty() || !VCM::EnsureDirectoryExists(folder.wc_str(), true, 0777))
    {
        if (connection)
            connection->ReportMessage(MSG_DB_FOLDER_NOT_CREATED, path);
        return false;
    }
    // The path goes into a connection string, which has no way to carry these characters:
    // they would end the path and add keys of their own.
    if (path.find_first_of(L";,=") != CString::npos)
    {
        if (connection)
            connection->ReportMessage(MSG_DB_NOT_CREATED, path);
        return false;
    }

    const bool sqliteExists = FileExists(path + L".db");
    // Looked for only when there is no SQLite file, so with both "%s.db" and "%s.tdf" present the
    // SQLite one is used and the native one is ignored.
    const bool nativeExists = !sqliteExists && FileExists(path + L".tdf");
    const bool created = !sqliteExists && !nativeExists;
    // An explicit engine choice wins; at -1 a multi-user workspace gets the native engine. With no
    // workspace, as for the image maker, the answer is SQLite unless native was set.
    const bool nativeForNew = m_nEngineForNew == 1 ||
                              (m_nEngineForNew < 0 && m_pWorkspace && m_pWorkspace->IsMultiUser());
    CString connect = ConnectString(path, sqliteExists, nativeExists, nativeForNew, m_bNewDeferred);
    // Every new workspace database starts as the same empty file: written from its image, it
    // has its tables without making them.
    if (created && !nativeForNew && m_bNewFromImage && !m_bImageMaker)
    {
        // The image is kept under one name for the process, so making it is skipped once it is
        // there. The test for m_bImageMaker above stops the maker, which runs this same method,
        // from calling MakeFileImage again.
        if (!VDB::CDatabaseSQLite::HasFileImage(kImageName))
            MakeFileImage(path);
        connect += L";image=";
        connect += kImageName;
    }
    else if (sqliteExists && m_bTablesOfImage)
    {
        connect += L";imagetables=1;image=";
        connect += kImageName;
    }

    // Position 0 is required because the type key opens the string; the same words later in it,
    // say within the path, do not count.
    m_bNative = connect.find(L"type=native") == 0;
    m_pDatabase = VDB::CDatabaseFactory::Create(connect.wc_str());
    if (!m_pDatabase)
    {
        if (connection)
            connection->ReportMessage(MSG_DB_NOT_CREATED, path);
        return false;
    }

    // One transaction covers opening all tables and the first rows, so a new database is not
    // committed with its tables but without its configuration and streams.
    VDB::CTransaction txn(m_pDatabase, kLockTimeoutMs);
    for (int i = 0; i < kTableCount; ++i)
    {
        VDB::CTable* const table = TableAt(i);
        // These three are declared as CBinaryTable members, which is what makes the downcast
        // valid; the range must follow their places in TableAt.
        if (i >= 17 && i <= 19)
            static_cast<VDB::CBinaryTable*>(table)->OpenBinary(m_pDatabase, TableNameAt(i), &txn);
        else
            table->Open(m_pDatabase, TableNameAt(i), &txn, false);
        if (!table->IsOpen())
        {
            if (connection)
                connection->ReportMessage(MSG_DB_NOT_CREATED, path);
            return false;
        }
    }
    for (VDB::CTable* table :
         {static_cast<VDB::CTable*>(&m_oFolderTable), static_cast<VDB::CTable*>(&m_oFolderRevTable),
          static_cast<VDB::CTable*>(&m_oFileTable), static_cast<VDB::CTable*>(&m_oFileRevTable),
          static_cast<VDB::CTable*>(&m_oMissingTable),
          static_cast<VDB::CTable*>(&m_oUserFolderTable),
          static_cast<VDB::CTable*>(&m_oStreamTable),
          static_cast<VDB::CTable*>(&m_oChangeItemTable)})
        table->EnableCaching(1);

    // The image holds the tables alone.
    if (created && !m_bImageMaker)
        m_oWorkspaceIdentity = AddFirstRows(m_oConfigTable, m_oStreamTable, m_pWorkspace, txn);
    else if (!created &&
             !ReadFirstRows(m_oConfigTable, m_pWorkspace, txn, m_oWorkspaceIdentity, connection))
        return false;
    // Reached by the image maker as well, which commits tables without rows: an identity in the
    // image would be shared by every database started from it.
    txn.Commit();
    return true;
}

bool CWSDatabase::HoldsImageTables() const
{
    // The cast gives null for a native database and also when no database is open, so both answer
    // false.
    VDB::CDatabaseSQLite* const sqlite = dynamic_cast<VDB::CDatabaseSQLite*>(m_pDatabase);
    return sqlite && sqlite->HoldsImageTables();
}

// Builds a complete SQLite database under a temporary name by running OpenFromScratch on a second
// object, hands it over as the image and deletes the files. For path /w/db in process 4711 the
// temporary is "/w/db~image4711".
void CWSDatabase::MakeFileImage(const CString& path)
{
    CString makerPath;
    makerPath.Format(L"%s~image%ld", path, static_cast<long>(::getpid()));
    // Files left under this name by an earlier process with the same number would otherwise be
    // opened as an existing database instead of a new one being made.
    RemoveDatabaseFiles(makerPath);
    CWSDatabase maker(nullptr, makerPath.wc_str());
    maker.m_bImageMaker = true;
    // Forces SQLite, the engine the image is for.
    maker.m_nEngineForNew = 0;
    maker.m_bNewDeferred = true;
    try
    {
        if (maker.OpenFromScratch() && !maker.m_bNative)
        {
            // The tables must let go of the database before it is handed over, since they belong
            // to the maker and end with it.
            for (int i = 0; i < kTableCount; ++i)
                maker.TableAt(i)->Close();
            VDB::CDatabase* const db = maker.m_pDatabase;
            // Cleared before the hand-over, so that the maker's Close and destructor do not delete
            // a database that is no longer its own, even if KeepFileImage throws.
            maker.m_pDatabase = nullptr;
            VDB::CDatabaseSQLite::KeepFileImage(kImageName, db);
        }
    }
    catch (EBaseException&)
    {
        // No image: new databases are made table by table.
    }
    // Closes what a failed attempt left open before its files are removed; after a successful
    // hand-over there is nothing left to close.
    maker.Close();
    RemoveDatabaseFiles(makerPath);
}

// An ID other than 0 marks the cache as filled. The result is never null and points at the member
// itself, so a later flush and read, or UpdateStreamCache, changes the record under a caller that
// kept the pointer.
VDB::TStreamRecord* CWSDatabase::ReadStreamCache(VDB::TStreamRecord& cache, unsigned int id)
{
    // While the table is closed the cache is returned with ID 0, still unread, so a call after the
    // table is opened does the real read.
    if (cache.ID != 0 || !m_oStreamTable.IsOpen())
        return &cache;
    // The ID is the key for the lookup, so it has to be set before GetEqual.
    cache.ID = id;
    VDB::CIterator<VDB::TStreamRecord> it(&m_oStreamTable, 0, nullptr);
    if (!it.GetEqual(&cache))
    {
        // Kept as read, so the read is not repeated until the cache is flushed.
        VDB::CTable::ClearRecord(m_oStreamTable.GetFieldDefs(), &cache);
        // Clearing the record wiped the ID too; without this line the cache would count as unread.
        cache.ID = id;
    }
    return &cache;
}

VDB::TStreamRecord* CWSDatabase::GetParentStreamRecord()
{
    return ReadStreamCache(m_oParentStream, WS_STREAM_PARENT);
}

VDB::TStreamRecord* CWSDatabase::GetLocalStreamRecord()
{
    return ReadStreamCache(m_oLocalStream, WS_STREAM_LOCAL);
}

VDB::TStreamRecord* CWSDatabase::GetStreamRecord(unsigned int kind)
{
    bool openedHere = false;
    if (!m_bInitSucceeded)
        openedHere = Init();
    VDB::TStreamRecord* const record =
        kind == WS_STREAM_PARENT ? GetParentStreamRecord() : GetLocalStreamRecord();
    if (openedHere)
        DetachFromDatabase();
    // Still usable after the detach, because it points at the cached member and not into the
    // database.
    return record;
}

// Resetting the IDs is enough, because ReadStreamCache tests nothing else; the other fields stay
// until the next read.
void CWSDatabase::FlushStreamCache()
{
    m_oLocalStream.ID = 0;
    m_oParentStream.ID = 0;
}

// Takes the local record first, then the parent. Records with their IDs set count as read, so the
// next getters return them without going to the table.
void CWSDatabase::UpdateStreamCache(const VDB::TStreamRecord& local,
                                    const VDB::TStreamRecord& parent)
{
    m_oLocalStream = local;
    m_oParentStream = parent;
}

unsigned int CWSDatabase::GetRootFolderID()
{
    return GetLocalStreamRecord()->RootFolderID;
}

void CWSDatabase::LoadClientDetails(VDB::CTransaction* transaction)
{
    VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
    // Holds the connection database attached until the method returns, which covers the use of its
    // key further down.
    std::unique_ptr<VRM::CConnectDBAutoAttach> attach;
    if (connectDB)
        attach = std::make_unique<VRM::CConnectDBAutoAttach>(connectDB);
    VRM::IConnectionProxyBase* const connection = GetConnection();
    // Without a connection database or a connection the identity keeps its present value, and the
    // record is looked up under that.
    if (connectDB && connection)
        m_oClientIdentity = connection->GetIdentity();

    VDB::TWSClientRecord client;
    client.Identity = m_oClientIdentity;
    VDB::CIterator<VDB::TWSClientRecord> it(&m_oWSClientTable, 0, transaction);
    if (!it.GetEqual(&client))
    {
        VDB::CTable::ClearRecord(m_oWSClientTable.GetFieldDefs(), &client);
        // Clearing removed whatever the failed lookup left, the key included, so the identity is
        // set again before the record is added.
        client.Identity = m_oClientIdentity;
        if (connection)
            client.Name = VRM::CConnectDB::GetConnectionString(connection->GetServerInfo());
        // With a caller's transaction the new record is stored when the caller commits; otherwise
        // it is added and committed here.
        if (transaction)
            it.Add(&client);
        else
        {
            // The reading iterator is finished before the writing transaction on the same table
            // begins.
            it.Close();
            VDB::CTransaction own(m_pDatabase, kLockTimeoutMs);
            VDB::CIterator<VDB::TWSClientRecord> adder(&m_oWSClientTable, 0, &own);
            adder.Add(&client);
            adder.Close();
            own.Commit();
        }
    }
    m_strClientName = client.Name;
    m_strDefaultChangeID = client.GetDefaultChangeId();
    if (m_strDefaultChangeID.empty())
        m_strDefaultChangeID.Format(
            L"%s:%s", CString(L"default"),
            CString(VCM::CHexDump(m_oClientIdentity.GetData(), VCM::CIdentity::SIZE)));
    // Set last, so that a load cut short by an exception is tried again by the next getter.
    m_bClientDetailsLoaded = true;
}

VCM::CIdentity* CWSDatabase::GetClientIdentity(VDB::CTransaction* transaction)
{
    if (!m_bClientDetailsLoaded)
        LoadClientDetails(transaction);
    // Points at the member, which a later LoadClientDetails can overwrite.
    return &m_oClientIdentity;
}

CString CWSDatabase::GetClientName()
{
    if (!m_bClientDetailsLoaded)
        LoadClientDetails(nullptr);
    return m_strClientName;
}

CString CWSDatabase::GetClientDefaultChangeID(VDB::CTransaction* transaction)
{
    if (!m_bClientDetailsLoaded || m_strDefaultChangeID.empty())
        LoadClientDetails(transaction);
    return m_strDefaultChangeID;
}

void CWSDatabase::SetClientDefaultChangeID(const CString& id, VDB::CTransaction* transaction)
{
    // Loading also adds this client's record when it is missing, so the lookup below has a record
    // to update.
    if (!m_bClientDetailsLoaded || m_strDefaultChangeID.empty())
        LoadClientDetails(transaction);
    VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
    std::unique_ptr<VRM::CConnectDBAutoAttach> attach;
    if (connectDB)
        attach = std::make_unique<VRM::CConnectDBAutoAttach>(connectDB);
    std::unique_ptr<VDB::CTransaction> own;
    // A caller's transaction is used but not committed here; one started here is committed at the
    // end.
    if (!transaction)
    {
        own = std::make_unique<VDB::CTransaction>(m_pDatabase, kLockTimeoutMs);
        transaction = own.get();
    }
    {
        // The inner block ends the iterator's life before the commit of the transaction it works
        // on.
        VDB::TWSClientRecord client;
        client.Identity = m_oClientIdentity;
        VDB::CIterator<VDB::TWSClientRecord> it(&m_oWSClientTable, 0, transaction);
        if (it.GetEqual(&client, true))
        {
            client.Props.SetProperty(1, id);
            it.Update(&client);
            // The cached ID changes only together with a record that was found, so a failed lookup
            // leaves the old one in place.
            m_strDefaultChangeID = id;
        }
    }
    if (own)
        own->Commit();
}

CString CWSDatabase::GetChangeIDDisplayName(const CString& id)
{
    // Matches by prefix, so the generated "default:" IDs with their 40 digits are shown as one
    // word instead of the digits.
    if (id.StartsWith(L"default"))
        return CString(L"Default");
    // Cuts at the last hash, so "fix#3#12" is shown as "fix#3"; an ID without a hash is shown
    // whole.
    const size_t hash = id.rfind(L'#');
    return hash != CString::npos ? CString(id.Left(hash)) : id;
}

} // namespace TARNIX::VRW
