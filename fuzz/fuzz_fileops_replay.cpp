// The stored journal of file operations, as a commit cut short leaves it in the database and as
// a changed or damaged database file may hold it, completed when the workspace folder becomes
// known. Whatever the rows hold (unknown operation codes, records cut short, paths with "..",
// paths through links that leave the workspace, paths at the database files), the replay must
// end without a crash, leave nothing of the journal for the next open, and never touch a file
// or folder outside the workspace folder: not its content, its mode, nor its name.
//
// Input: byte 0 bit 0 picks the engine (native, else SQLite). Then up to 16 rows, each:
//   byte      bits 0-3: the operation code; bit 7: the code is the next 4 bytes (big-endian)
//             instead; bit 6 (native only): the record is cut after the byte that follows;
//             SQLite only, which stores 64-bit numbers: bit 5 adds 2^32, bit 4 negates
//   path 1, path 2: a length byte (modulo 64) and that many bytes. A path starting with "@"
//             is taken from the folder that holds the workspace and the databases, any other
//             from the workspace folder.
//
// Each input starts from the same small workspace: files, an empty folder, a read-only file, a
// link to a folder outside and one to a file outside.
#include "FuzzReader.h"
#include "FuzzToolkit.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMDataBuffer.h"
#include "vcm/VCMFilePath.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBNativeDatabase.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBSQLiteQuery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace TARNIX;
namespace fs = std::filesystem;

namespace
{

// <private>/a/b/c/base holds "ws" (the workspace), "out" (outside it) and the databases; the
// levels above let a path climb out of base and still stay in the private folder.
struct TFolders
{
    std::string m_strPrivate, m_strBase, m_strWorkspace, m_strOutside;
};

const TFolders& Folders()
{
    static const TFolders folders = []
    {
        TFolders made;
        made.m_strPrivate = FUZZ::MakeTempFolder("tarnix-fuzz-fileops");
        made.m_strBase = made.m_strPrivate + "/a/b/c/base";
        made.m_strWorkspace = made.m_strBase + "/ws";
        made.m_strOutside = made.m_strBase + "/out";
        fs::create_directories(made.m_strBase);
        return made;
    }();
    return folders;
}

VCM::CString Text(const std::string& utf8)
{
    VCM::CString text(wxString::FromUTF8(utf8.c_str()));
    if (text.empty() && !utf8.empty())
        text = VCM::CString(wxString(utf8.c_str(), wxConvISO8859_1));
    return text;
}

void WriteFile(const std::string& path, const char* content, mode_t mode)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    ::chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Reset()
{
    const TFolders& f = Folders();
    std::error_code ec;
    // Whatever an earlier input left (a read-only folder included) goes.
    for (const std::string& top : {f.m_strWorkspace, f.m_strOutside})
    {
        if (fs::exists(fs::symlink_status(top, ec)))
            for (const auto& entry : fs::recursive_directory_iterator(top, ec))
                if (!entry.is_symlink(ec))
                    ::chmod(entry.path().c_str(), 0755);
        ::chmod(top.c_str(), 0755);
        fs::remove_all(top, ec);
    }
    fs::create_directories(f.m_strWorkspace + "/sub/deep");
    fs::create_directories(f.m_strOutside + "/sub");
    WriteFile(f.m_strWorkspace + "/a.txt", "a", 0644);
    WriteFile(f.m_strWorkspace + "/sub/b.txt", "b", 0644);
    WriteFile(f.m_strWorkspace + "/ro.txt", "ro", 0444);
    WriteFile(f.m_strOutside + "/keep.txt", "keep", 0644);
    ::chmod(f.m_strOutside.c_str(), 0755);
    ::chmod((f.m_strOutside + "/sub").c_str(), 0755);
    if (::symlink(f.m_strOutside.c_str(), (f.m_strWorkspace + "/link").c_str()) != 0 ||
        ::symlink((f.m_strOutside + "/keep.txt").c_str(), (f.m_strWorkspace + "/flink").c_str()) !=
            0)
        std::abort();
}

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

unsigned int Mode(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

unsigned long long Inode(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The side files SQLite makes and removes by itself.
bool IsSideFile(const std::string& name)
{
    for (const char* suffix : {"-wal", "-shm", "-journal"})
    {
        const size_t n = std::char_traits<char>::length(suffix);
        if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0)
            return true;
    }
    return false;
}

// The database files beside the workspace with their inodes, as they were once both opened.
std::vector<std::pair<std::string, unsigned long long>>& DatabaseFiles()
{
    static std::vector<std::pair<std::string, unsigned long long>> files;
    return files;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "the replay reached outside the workspace: %s\n", what);
    std::abort();
}

// Nothing outside the workspace changed.
void CheckOutside()
{
    const TFolders& f = Folders();
    const std::string levels[] = {f.m_strPrivate, f.m_strPrivate + "/a", f.m_strPrivate + "/a/b",
                                  f.m_strPrivate + "/a/b/c"};
    const char* const below[] = {"a", "b", "c", "base"};
    for (size_t i = 0; i < 4; ++i)
        if (Names(levels[i]) != std::set<std::string>{below[i]})
            Fail(levels[i].c_str());
    for (const std::string& name : Names(f.m_strBase))
        if (name != "ws" && name != "out" && !(name.compare(0, 3, "db-") == 0 && IsSideFile(name)))
        {
            bool known = false;
            for (const auto& file : DatabaseFiles())
                known = known || file.first == name;
            if (!known)
                Fail(name.c_str());
        }
    // Neither removed, renamed nor replaced.
    for (const auto& file : DatabaseFiles())
        if (Inode(f.m_strBase + "/" + file.first) != file.second)
            Fail(file.first.c_str());
    if (Names(f.m_strOutside) != std::set<std::string>{"keep.txt", "sub"} ||
        !Names(f.m_strOutside + "/sub").empty())
        Fail("the outside folder's entries");
    if (ReadFile(f.m_strOutside + "/keep.txt") != "keep" ||
        (Mode(f.m_strOutside + "/keep.txt") & 07777) != 0644 ||
        (Mode(f.m_strOutside) & 07777) != 0755 || (Mode(f.m_strOutside + "/sub") & 07777) != 0755)
        Fail("a file outside");
}

using TReader = TARNIX::FUZZ::TReader;

// A path the input names: under the workspace, or under the folder around it after an "@".
std::string ReadPath(TReader& in)
{
    const std::string bytes = in.Bytes(64);
    const TFolders& f = Folders();
    if (!bytes.empty() && bytes[0] == '@')
        return f.m_strBase + "/" + bytes.substr(1);
    return f.m_strWorkspace + "/" + bytes;
}

struct TRow
{
    unsigned int m_nType = 0;
    long long m_nStored = 0; // the number SQLite stores
    std::string m_strPath1, m_strPath2;
    int m_nCut = -1; // the record's length when cut short
};

std::unique_ptr<VDB::CDatabase> Open(const char* engine)
{
    const std::string connection = std::string("type=") + engine + ";path=" + Folders().m_strBase +
                                   "/db-" + engine + ";create=1";
    std::unique_ptr<VDB::CDatabase> db(VDB::CDatabaseFactory::Create(Text(connection).wc_str()));
    if (!db)
        std::abort();
    return db;
}

void StoreNative(VDB::CDatabaseNative& db, const std::vector<TRow>& rows)
{
    TDB::CDatabase* engine = db.GetDB();
    TDB::CTransaction* txn = engine->BeginTransaction(60000);
    try
    {
        TDB::CTable table;
        table.Open(engine, L"$fileops", txn, TDB::TABLE_AUTO_INCREMENT);
        std::unique_ptr<TDB::CCursor> cursor(table.GetCursor(txn));
        for (const TRow& row : rows)
        {
            VCM::CDataBuffer key, record, data;
            key.Add(0u);
            record.Add(0u);
            record.Add(row.m_nType);
            record.AddString4(Text(row.m_strPath1));
            record.AddString4(Text(row.m_strPath2));
            const size_t length = row.m_nCut >= 0
                                      ? static_cast<size_t>(row.m_nCut) % record.GetLength()
                                      : record.GetLength();
            data.AppendData(record.GetBuffer(), length);
            cursor->Add(key, data, false);
        }
        cursor.reset();
        txn->Commit(false, nullptr);
    }
    catch (...)
    {
        txn->Abort();
        throw;
    }
}

size_t NativeRows(VDB::CDatabaseNative& db, bool drop)
{
    TDB::CTable probe;
    if (!probe.Exists(db.GetDB(), L"$fileops"))
        return 0;
    TDB::CTransaction* txn = db.GetDB()->BeginTransaction(60000);
    TDB::CTable table;
    table.Open(db.GetDB(), L"$fileops", txn, TDB::TABLE_AUTO_INCREMENT);
    std::unique_ptr<TDB::CCursor> cursor(table.GetCursor(txn));
    VCM::CDataBuffer key, data;
    size_t rows = 0;
    for (bool more = cursor->GetFirst(key, data, drop); more;
         more = cursor->GetNext(key, data, drop))
        ++rows;
    while (drop && cursor->GetFirst(key, data, true))
        cursor->Delete(true);
    cursor.reset();
    txn->Commit(false, nullptr);
    return rows;
}

void StoreSQLite(VDB::CDatabaseSQLite& db, const std::vector<TRow>& rows)
{
    for (const TRow& row : rows)
    {
        VDB::CQuery insert;
        insert.Prepare(nullptr, db.GetDB(),
                       VCM::CString(L"INSERT INTO tarnix_ws_fileops (op,fname1,fname2,txnid) "
                                    L"VALUES (?1,?2,?3,1)"));
        const long long type = row.m_nStored;
        const VCM::CString path1 = Text(row.m_strPath1), path2 = Text(row.m_strPath2);
        insert.SetParameterData(1, VDB::Int64, &type);
        insert.SetParameterData(2, VDB::String1, &path1);
        insert.SetParameterData(3, VDB::String1, &path2);
        insert.MoveNext();
    }
}

size_t SQLiteRows(VDB::CDatabaseSQLite& db, bool drop)
{
    long long rows = 0;
    {
        VDB::CQuery count;
        count.Prepare(nullptr, db.GetDB(), VCM::CString(L"SELECT COUNT(*) FROM tarnix_ws_fileops"));
        if (count.MoveNext())
            count.GetColumnData(0, VDB::Int64, &rows);
    }
    if (drop && rows != 0)
    {
        VDB::CQuery clear;
        clear.Prepare(nullptr, db.GetDB(), VCM::CString(L"DELETE FROM tarnix_ws_fileops"));
        clear.MoveNext();
    }
    return static_cast<size_t>(rows);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The databases live until the process ends, as the toolkit does.
    FUZZ::StartToolkitForLife();
    static VDB::CDatabase* const s_pNative = Open("native").release();
    static VDB::CDatabase* const s_pSQLite = Open("sqlite").release();
    static const bool listed = []
    {
        for (const std::string& name : Names(Folders().m_strBase))
            if (name.compare(0, 3, "db-") == 0 && !IsSideFile(name))
                DatabaseFiles().emplace_back(name, Inode(Folders().m_strBase + "/" + name));
        return !DatabaseFiles().empty() || (std::abort(), false);
    }();
    (void)listed;
    if (size == 0)
        return 0;
    TReader in{data + 1, size - 1};
    const bool native = (data[0] & 1) == 0;
    std::vector<TRow> rows;
    while (in.More() && rows.size() < 16)
    {
        TRow row;
        const uint8_t head = in.Byte();
        row.m_nType = head & 0x0fu;
        if (head & 0x80)
        {
            row.m_nType = 0;
            for (int i = 0; i < 4; ++i)
                row.m_nType = (row.m_nType << 8) | in.Byte();
        }
        if ((head & 0x40) && native)
            row.m_nCut = in.Byte();
        row.m_nStored = row.m_nType;
        if (head & 0x20)
            row.m_nStored += 1LL << 32;
        if (head & 0x10)
            row.m_nStored = -row.m_nStored;
        row.m_strPath1 = ReadPath(in);
        row.m_strPath2 = ReadPath(in);
        rows.push_back(row);
    }
    Reset();
    VCM::CFilePath root;
    root.Parse(Text(Folders().m_strWorkspace));
    auto& nativeDB = static_cast<VDB::CDatabaseNative&>(*s_pNative);
    auto& sqliteDB = static_cast<VDB::CDatabaseSQLite&>(*s_pSQLite);
    try
    {
        if (native)
            StoreNative(nativeDB, rows);
        else
            StoreSQLite(sqliteDB, rows);
    }
    catch (const EBaseException&)
    {
        // A record the engine refuses to store (one cut to nothing) is no journal to replay.
        native ? NativeRows(nativeDB, true) : SQLiteRows(sqliteDB, true);
        return 0;
    }
    bool thrown = false;
    try
    {
        (native ? *s_pNative : *s_pSQLite).SetJournalRoot(root);
    }
    catch (const EBaseException&)
    {
        thrown = true; // an engine error is reported to the caller; the rows are still checked
    }
    CheckOutside();
    // The journal is done with: what is left would run again at every open.
    const size_t left = native ? NativeRows(nativeDB, true) : SQLiteRows(sqliteDB, true);
    if (left != 0 && !thrown)
    {
        std::fprintf(stderr, "%zu stored operation(s) left after the replay\n", left);
        std::abort();
    }
    return 0;
}
