// Round trips of every declared table through each storage engine.
//
// One generic routine runs over a table of tables. For each table it creates the database
// with the table, adds rows whose every field is set (an all-empty row, ordinary rows that
// share leading key fields in pairs, and one row of extreme values: unsigned numbers at and
// above 2^31, the longest texts the fields hold, text outside ASCII), reopens the database,
// and then checks every index against a model kept here: full walks both ways, a lookup of
// every row, leading-field and range filters, the table's stored queries, updates of every
// field outside the primary key, and deletes.
//
// Range filters and walk order are only checked while the rows hold small numbers and ASCII
// texts, on which both engines order alike (SQLite compares unsigned 32-bit numbers from
// 2^31 up as negative, the native engine bytewise).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "VDBSchemaCheck.h"
#include "VDBTestDatabase.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBBinPeer.h"
#include "vdb/VDBBinaryTable.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBServerTables.h"
#include "vdb/VDBTaskTable.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using namespace TARNIX::VCM;

namespace
{

// ---- engines ------------------------------------------------------------------------------

struct TEngine
{
    const char* m_pszName;    // test-name part
    const wchar_t* m_pszOpen; // connection string; "%s" stands for the database's base path
    size_t m_nKeyBytes;       // most bytes of one stored key; 0 for no limit
    bool m_bStoredQueries;    // the engine runs stored queries (SQL engines only)
};

// Every engine the suite runs on.
const TEngine s_aoEngines[] = {
    {"SQLite", L"type=sqlite;path=%s;create=1", 0, true},
    // Native keys are at most 255 bytes, a duplicates index's four of them the sequence number.
    {"Native", L"type=native;path=%s;create=1", 255, false},
};

void PrintTo(const TEngine& engine, std::ostream* out)
{
    *out << engine.m_pszName;
}

// ---- rows ---------------------------------------------------------------------------------

// Row numbers: 0 all empty; 1 to 99 ordinary (FillRecord's values; even rows share leading key
// fields with the row before); the two extreme rows.
const int ROW_EXTREME = 100;
const int ROW_EXTREME_UPDATED = 101;
// An ordinary row k becomes row k + ROW_UPDATE_OFFSET when updated.
const int ROW_UPDATE_OFFSET = 50;
const int ORDINARY_ROWS = 6;

bool IsExtreme(int k)
{
    return k >= ROW_EXTREME;
}

// All bits set but the last byte's lowest, which holds the variant.
void SetDigest(unsigned char* bytes, int variant)
{
    std::memset(bytes, 0xFF, 20);
    bytes[19] = static_cast<unsigned char>(0xFF - variant);
}

// Field i of an extreme row (variant 0 or 1): the largest numbers, the longest texts.
void SetExtreme(const TFieldDef& def, void* p, int variant, int i)
{
    const unsigned int top = 0xFFFFFFFFu - static_cast<unsigned int>(variant * 64 + i);
    // 85 characters of three UTF-8 bytes each: the 255 bytes a 1-byte length allows.
    const CString wide(variant ? L'\u672C' : L'\u65E5', 85);
    switch (def.m_eType)
    {
    case Int8:
        *static_cast<signed char*>(p) = static_cast<signed char>(-128 + variant);
        break;
    case UInt8:
        *static_cast<unsigned char*>(p) = static_cast<unsigned char>(255 - variant);
        break;
    case UInt16:
        *static_cast<unsigned short*>(p) = static_cast<unsigned short>(65535 - variant);
        break;
    case UInt32:
        *static_cast<unsigned int*>(p) = top;
        break;
    case String1:
        *static_cast<CString*>(p) = wide;
        break;
    case String2:
        // Above 2^15 bytes of UTF-8.
        *static_cast<CString*>(p) = CString(L'\u00E9', 20000 + variant) + L"\u03A9";
        break;
    case String4:
        // Above the 65535 bytes a 2-byte length allows.
        *static_cast<CString*>(p) = CString(L'\u03A9', 40000 + variant) + L"\u00FC";
        break;
    case UInt32Array:
    {
        auto* a = static_cast<CArray<unsigned int>*>(p);
        a->RemoveAll();
        a->Add(top);
        a->Add(0x80000000u);
        a->Add(0);
        break;
    }
    case Binary:
    {
        std::vector<unsigned char> bytes(5000);
        for (size_t n = 0; n < bytes.size(); ++n)
            bytes[n] = static_cast<unsigned char>(n * 7 + variant);
        static_cast<CBinaryData*>(p)->SetData(bytes.data(), bytes.size());
        break;
    }
    case SHA1:
        SetDigest(static_cast<unsigned char*>(p), variant);
        break;
    case Identity:
    {
        unsigned char bytes[20];
        SetDigest(bytes, variant);
        *static_cast<CIdentity*>(p) = CIdentity(bytes);
        break;
    }
    case Directory:
    {
        auto* d = static_cast<CDirectoryData*>(p);
        d->RemoveAll();
        d->AddItem(CString(L"\u00E9t\u00E9"), top);
        d->AddItem(wide, 0x80000000u);
        break;
    }
    case Directory2:
    {
        auto* d = static_cast<CDirectoryData2*>(p);
        d->RemoveAll();
        d->AddItem(wide, top, 0x80000000u, top, 4102444800L);
        break;
    }
    case Timestamp:
        // 2100-01-01, beyond 32-bit seconds.
        *static_cast<CTimestamp*>(p) = CTimestamp(4102444800L + variant, 0);
        break;
    case FilePath:
        static_cast<CFilePath*>(p)->Parse(
            CString(CString(L"\u00E9t\u00E9/") + wide + L"/\u03A9.txt"));
        break;
    case Properties:
    {
        CProperties props;
        props.SetProperty(static_cast<unsigned short>(0), top);
        props.SetProperty(static_cast<unsigned short>(65535), wide);
        *static_cast<CProperties*>(p) = props;
        break;
    }
    case Integrations:
    {
        auto* list = static_cast<TIntegrations*>(p);
        list->RemoveAll();
        list->Add(TIntegration(top, 0x80000000u, top - 1));
        list->Add(TIntegration(1, 2, 3));
        break;
    }
    default:
        break;
    }
}

// ---- what the suite knows of a table --------------------------------------------------------

using TRecordPtr = std::unique_ptr<TRecordBase>;
// Row k as the suite writes it (before it is stored).
using TRowMaker = std::function<TRecordPtr(int k)>;

// A stored query and the rows it must give.
struct TQueryCase
{
    int m_nIndex; // position in the index definitions
    // Sets the parameter fields.
    std::function<void(TRecordBase& params, const TRowMaker& row)> m_fnParameters;
    // True for a model row the query selects; params holds the parameters.
    std::function<bool(const TRecordBase& row, const TRecordBase& params)> m_fnSelects;
    bool m_bDeletes;    // the query deletes what it selects and returns no row
    int m_nOrderField;  // the rows come in this field's order; -1: any order
    bool m_bDescending; // the order is descending
};

struct TTableCase
{
    const char* m_pszName;                 // test-name part
    std::function<CTable*()> m_fnTable;    // a new table object
    std::function<TRecordBase*()> m_fnRow; // a new record of the table's class
    const wchar_t* m_pszOpenName;          // null: the definition's name
    std::vector<TQueryCase> m_aoQueries;   // the table's stored queries
    // Changes row k to values a query case needs.
    std::function<void(TRecordBase&, int, const TRowMaker&)> m_fnAdjust;
    // The stored queries also delete from the revision tables of the workspace database.
    bool m_bRevisionTables = false;
};

template <typename TTable, typename TRow>
TTableCase Table(const char* name, std::vector<TQueryCase> queries = {},
                 std::function<void(TRow&, int, const TRowMaker&)> adjust = nullptr,
                 const wchar_t* openName = nullptr)
{
    TTableCase c;
    c.m_pszName = name;
    c.m_fnTable = [] { return new TTable; };
    c.m_fnRow = [] { return new TRow; };
    c.m_pszOpenName = openName;
    c.m_aoQueries = std::move(queries);
    if (adjust)
        c.m_fnAdjust = [adjust](TRecordBase& r, int k, const TRowMaker& row)
        { adjust(static_cast<TRow&>(r), k, row); };
    return c;
}

// The binary tables of a workspace database that the stream-revision query of "filerev"
// empties along with the stream's revision rows.
const wchar_t* const s_apszRevisionTables[] = {L"revision", L"fwddelta", L"revdelta"};

// The table "script" has no record class of its own: its users declare one like this.
struct TScriptRow : TRecord<TScriptRow>
{
    unsigned short ScriptID = 0; // script number
    unsigned short Version = 0;  // version distributed
    CString Script;              // the script text

    void* GetFieldAddress(int field) override
    {
        switch (field)
        {
        case 0:
            return &ScriptID;
        case 1:
            return &Version;
        case 2:
            return &Script;
        default:
            return nullptr;
        }
    }
};

template <typename T>
const T& As(const TRecordBase& r)
{
    return static_cast<const T&>(r);
}
template <typename T>
T& As(TRecordBase& r)
{
    return static_cast<T&>(r);
}

bool StartsWith(const CString& text, const CString& prefix)
{
    return text.Left(prefix.Length()) == prefix;
}

// Order of two key values as both engines sort small numbers and ASCII texts; 0 for types that
// never form keys.
int CompareKeyField(TFieldType type, const void* a, const void* b)
{
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (type)
    {
    case Int8:
        return cmp(*static_cast<const signed char*>(a), *static_cast<const signed char*>(b));
    case UInt8:
        return cmp(*static_cast<const unsigned char*>(a), *static_cast<const unsigned char*>(b));
    case UInt16:
        return cmp(*static_cast<const unsigned short*>(a), *static_cast<const unsigned short*>(b));
    case UInt32:
        return cmp(*static_cast<const unsigned int*>(a), *static_cast<const unsigned int*>(b));
    case String1:
    case String2:
    case String4:
        return cmp(static_cast<const CString*>(a)->Cmp(*static_cast<const CString*>(b)), 0);
    case SHA1:
        return cmp(std::memcmp(a, b, 20), 0);
    case Identity:
        return cmp(std::memcmp(static_cast<const CIdentity*>(a)->GetData(),
                               static_cast<const CIdentity*>(b)->GetData(), 20),
                   0);
    case Timestamp:
        // The XML form orders as time does for four-digit years, also beyond 32-bit seconds.
        return cmp(static_cast<const CTimestamp*>(a)->FormatForXMLDateTime(false).Cmp(
                       static_cast<const CTimestamp*>(b)->FormatForXMLDateTime(false)),
                   0);
    default:
        return 0;
    }
}

std::vector<TTableCase> TableCases()
{
    std::vector<TTableCase> cases;
    // Connection database.
    cases.push_back(Table<CConnectionTable, TConnectionRecord>("connection"));
    cases.push_back(Table<CMappingTable, TMappingRecord>("mapping"));
    cases.push_back(Table<CUserReposTable, TUserReposRecord>("user_repos"));
    cases.push_back(Table<CUserIssueTypeTable, TUserIssueTypeRecord>("user_issue_type"));
    cases.push_back(Table<CUserIssueTable, TUserIssueRecord>("user_issue"));
    cases.push_back(Table<CTaskTable, TTaskRecord>("myprojectitems"));
    cases.push_back(Table<CClientConfigTable, TClientConfigRecord>("clientconfig"));

    // Workspace database: changes.
    cases.push_back(Table<CChangeTable, TChangeRecord>(
        "change",
        {{5, [](TRecordBase& p, const TRowMaker&) { As<TChangeRecord>(p).Description.clear(); },
          [](const TRecordBase&, const TRecordBase&) { return true; }, false, 0, true},
         // Row 3's texts, and no other row's.
         {5, [](TRecordBase& p, const TRowMaker&) { As<TChangeRecord>(p).Description = L"v3_%"; },
          [](const TRecordBase& r, const TRecordBase&)
          {
              const TChangeRecord& c = As<TChangeRecord>(r);
              return StartsWith(c.Client, L"v3_") || StartsWith(c.Description, L"v3_") ||
                     StartsWith(c.ChangeID, L"v3_");
          },
          false, 0, true}}));
    cases.push_back(Table<CChangeTable, TChangeRecord>("lchanges", {}, nullptr, L"lchanges"));
    cases.push_back(Table<CChangeItemTable, TChangeItemRecord>("citems"));
    cases.push_back(Table<CChangeItemTable, TChangeItemRecord>("lcitems", {}, nullptr, L"lcitems"));
    cases.push_back(Table<CChangeItemActionTable, TChangeItemActionRecord>("citem_action"));

    // Workspace database: files, folders and revisions.
    cases.push_back(Table<CFileTable, TFileRecord>("file"));
    cases.push_back(Table<CFolderTable, TFolderRecord>("folder"));
    // Revisions of file p.ID outside stream p.StreamID that hold an integration.
    auto integratedElsewhere = [](const TRecordBase& r, const TRecordBase& p)
    {
        const TFileRevRecord& f = As<TFileRevRecord>(r);
        return f.ID == As<TFileRevRecord>(p).ID && f.StreamID != As<TFileRevRecord>(p).StreamID &&
               f.Integrations.GetSize() > 0;
    };
    cases.push_back(Table<CFileRevTable, TFileRevRecord>(
        "filerev",
        {{1, [](TRecordBase&, const TRowMaker&) {},
          [](const TRecordBase& r, const TRecordBase&)
          { return (As<TFileRevRecord>(r).Options & FILEREV_OPTION_COPY_OF_INTEG) != 0; },
          false, -1, false},
         // Row 2 shares its file with row 1 in another stream and holds an integration.
         {2,
          [](TRecordBase& p, const TRowMaker& row)
          {
              const TRecordPtr first = row(1);
              As<TFileRevRecord>(p).ID = As<TFileRevRecord>(*first).ID;
              As<TFileRevRecord>(p).StreamID = As<TFileRevRecord>(*first).StreamID;
          },
          integratedElsewhere, false, -1, false},
         // The empty row holds no integration, so this query does not find it.
         {2, [](TRecordBase& p, const TRowMaker&) { As<TFileRevRecord>(p).StreamID = 12345; },
          integratedElsewhere, false, -1, false},
         // Row 1 outlives the deletes.
         {3,
          [](TRecordBase& p, const TRowMaker& row)
          { As<TFileRevRecord>(p).StreamID = As<TFileRevRecord>(*row(1)).StreamID; },
          [](const TRecordBase& r, const TRecordBase& p)
          { return As<TFileRevRecord>(r).StreamID == As<TFileRevRecord>(p).StreamID; },
          true, -1, false}}));
    cases.back().m_bRevisionTables = true;
    cases.push_back(Table<CFolderRevTable, TFolderRevRecord>("folder_rev"));
    cases.push_back(Table<CUserFolderTable, TUserFolderRecord>("ufolder"));
    cases.push_back(Table<CMissingTable, TMissingRecord>("missing"));

    // Workspace database: streams, clients, client locks, scripts, file types, counters.
    cases.push_back(Table<CStreamTable, TStreamRecord>(
        "stream",
        {{2, [](TRecordBase&, const TRowMaker&) {},
          [](const TRecordBase& r, const TRecordBase&)
          {
              const TStreamRecord& s = As<TStreamRecord>(r);
              return s.IsFolder == 0 && StartsWith(s.Name, STREAM_PENDING_DELETE_MARKER);
          },
          false, -1, false}},
        [](TStreamRecord& s, int k, const TRowMaker&)
        {
            // A stream and a stream folder left behind by a deletion.
            if (k == 3 || k == 5)
            {
                s.Name = CString(STREAM_PENDING_DELETE_MARKER) + s.Name;
                s.IsFolder = k == 3 ? 1 : 0;
            }
        }));
    cases.push_back(Table<CWSClientTable, TWSClientRecord>("wsclient"));
    cases.push_back(Table<CClientLocksTable, TClientLocksRecord>("clientlocks"));
    cases.push_back(Table<CScriptTable, TScriptRow>("script"));
    cases.push_back(Table<CMIMETable, TMIMERecord>("MIME"));
    cases.push_back(Table<CReposConfigTable, TReposConfigRecord>("config"));
    cases.push_back(Table<CIssueTypeReposTable, TIssueTypeReposRecord>("issue_type_repos"));

    // Server record tables used as values.
    cases.push_back(Table<CRepositoryTable, TRepositoryRecord>("repos"));
    cases.push_back(Table<CReportTable, TReportRecord>("reports"));
    cases.push_back(Table<CIssueTypeTable, TIssueTypeRecord>("issue_type"));
    cases.push_back(Table<CIssueFieldTable, TIssueFieldRecord>("issue_field"));
    cases.push_back(Table<CLockTable, TLockRecord>("locks2"));
    cases.push_back(Table<CLockTable_2005_3, TLockRecord>("locks"));
    cases.push_back(Table<CClientIdentityTable, TClientIdentityRecord>("clientidentity"));
    cases.push_back(Table<CStreamDataTable, TStreamDataRecord>(
        "streamdata",
        {// Row 1's parent and its name in other letter case.
         {4,
          [](TRecordBase& p, const TRowMaker& row)
          {
              const TRecordPtr first = row(1);
              As<TStreamDataRecord>(p).ParentID = As<TStreamDataRecord>(*first).ParentID;
              As<TStreamDataRecord>(p).Name = As<TStreamDataRecord>(*first).Name.Upper();
          },
          [](const TRecordBase& r, const TRecordBase& p)
          {
              const TStreamDataRecord& s = As<TStreamDataRecord>(r);
              const TStreamDataRecord& q = As<TStreamDataRecord>(p);
              return s.ParentID == q.ParentID && s.Name.Lower() == q.Name.Lower();
          },
          false, -1, false},
         {5,
          [](TRecordBase& p, const TRowMaker& row)
          { As<TStreamDataRecord>(p).StreamID = As<TStreamDataRecord>(*row(1)).StreamID; },
          [](const TRecordBase& r, const TRecordBase& p)
          {
              const TStreamDataRecord& s = As<TStreamDataRecord>(r);
              return s.StreamID == As<TStreamDataRecord>(p).StreamID && s.Type != 3;
          },
          false, -1, false}},
        [](TStreamDataRecord& s, int k, const TRowMaker& row)
        {
            // A task and a feature in row 1's stream.
            if (k == 2 || k == 3)
            {
                s.StreamID = As<TStreamDataRecord>(*row(1)).StreamID;
                s.Type = k == 2 ? 3 : 2;
            }
        }));
    cases.push_back(Table<CStreamDataHistoryTable, TStreamDataHistoryRecord>(
        "streamdatahistory", {{3,
                               [](TRecordBase& p, const TRowMaker& row) {
                                   As<TStreamDataHistoryRecord>(p).Timestamp =
                                       As<TStreamDataHistoryRecord>(*row(3)).Timestamp;
                               },
                               [](const TRecordBase& r, const TRecordBase& p)
                               {
                                   return CompareKeyField(
                                              Timestamp, &As<TStreamDataHistoryRecord>(r).Timestamp,
                                              &As<TStreamDataHistoryRecord>(p).Timestamp) >= 0;
                               },
                               false, 2, false}}));
    cases.push_back(Table<CStreamXRefTable, TStreamXRefRecord>("streamxref"));
    cases.push_back(Table<CStreamComponentTable, TStreamComponentRecord>("streamcomponents"));
    cases.push_back(Table<CWSChangeTable, TWSChangeRecord>("workspace_change"));
    cases.push_back(Table<CWSChangeItemTable, TWSChangeItemRecord>("workspace_changeitem2"));
    cases.push_back(Table<CWSChangeItemActionTable, TWSChangeItemActionRecord>(
        "workspace_changeitemaction",
        {// Row 2's stream, which no other row shares.
         {1,
          [](TRecordBase& p, const TRowMaker& row) {
              As<TWSChangeItemActionRecord>(p).Stream =
                  As<TWSChangeItemActionRecord>(*row(2)).Stream;
          },
          [](const TRecordBase& r, const TRecordBase& p) {
              return As<TWSChangeItemActionRecord>(r).Stream ==
                     As<TWSChangeItemActionRecord>(p).Stream;
          },
          false, -1, false},
         {2, [](TRecordBase&, const TRowMaker&) {},
          [](const TRecordBase&, const TRecordBase&) { return true; }, true, -1, false}}));
    return cases;
}

const std::vector<TTableCase>& AllTables()
{
    static const std::vector<TTableCase> cases = TableCases();
    return cases;
}

// ---- comparing rows ---------------------------------------------------------------------------

// Types a key filter may be built from on every engine.
bool IsFilterType(TFieldType type)
{
    return (type >= UInt8 && type <= String4) || type == Timestamp || type == Identity;
}

// The rows a table should hold, and how its keys compare.
class CTableModel
{
public:
    CTableModel(const TTableCase& c, const CTable& table, size_t keyBytes)
        : m_oCase(c), m_pDefs(table.GetFieldDefs()), m_pIndexes(table.GetIndexDefs()),
          m_bAutoInc(table.GetFileDef()->m_bAutoIncrement)
    {
        ChooseSharedFields();
        if (keyBytes)
            ChooseKeyTextLimits(keyBytes);
    }

    const TFieldDef* Defs() const { return m_pDefs; }
    const TIndexDef& Index(int j) const { return m_pIndexes[j]; }
    int IndexCount() const { return CTable::CountIndexes(m_pIndexes); }
    bool AutoIncrement() const { return m_bAutoInc; }

    TRecordPtr Cleared() const
    {
        TRecordPtr r(m_oCase.m_fnRow());
        CTable::ClearRecord(m_pDefs, r.get());
        return r;
    }

    // Row k as the test writes it.
    TRecordPtr MakeRow(int k) const
    {
        TRecordPtr r = Cleared();
        if (IsExtreme(k))
            for (int i = 0; m_pDefs[i].m_pszName; ++i)
            {
                SetExtreme(m_pDefs[i], r->GetFieldAddress(i), k - ROW_EXTREME, i);
                if (i < static_cast<int>(m_anKeyTextChars.size()) && m_anKeyTextChars[i] >= 0)
                    *static_cast<CString*>(r->GetFieldAddress(i)) =
                        static_cast<CString*>(r->GetFieldAddress(i))->Left(m_anKeyTextChars[i]);
            }
        else if (k != 0)
        {
            FillRecord(m_pDefs, *r, static_cast<unsigned int>(k));
            if (k % 2 == 0)
            {
                TRecordPtr before = Cleared();
                FillRecord(m_pDefs, *before, static_cast<unsigned int>(k - 1));
                for (size_t i = 0; i < m_abShared.size(); ++i)
                    if (m_abShared[i])
                        CopyField(m_pDefs, static_cast<int>(i), *before, *r);
            }
        }
        if (m_oCase.m_fnAdjust)
            m_oCase.m_fnAdjust(*r, k, [this](int other) { return MakeRow(other); });
        return r;
    }

    // Order of the first n key fields of index j (all of them for n < 0).
    int CompareKeys(int j, const TRecordBase& a, const TRecordBase& b, int n = -1) const
    {
        const TIndexDef& idx = m_pIndexes[j];
        const int count = n < 0 ? idx.m_nFieldCount : n;
        for (int f = 0; f < count; ++f)
        {
            const int field = idx.m_anFields[f];
            const int c = CompareKeyField(m_pDefs[field].m_eType, a.GetFieldAddress(field),
                                          b.GetFieldAddress(field));
            if (c != 0)
                return c;
        }
        return 0;
    }

    // Key fields of index j equal, compared value by value (also for extreme rows).
    bool SameKey(int j, const TRecordBase& a, const TRecordBase& b, int n = -1) const
    {
        return SameRow(*KeyOf(j, a, n), *KeyOf(j, b, n));
    }

    // Every field equal; zero times (unset, or at or before the epoch) compare equal here.
    bool SameRow(const TRecordBase& a, const TRecordBase& b) const
    {
        return FirstDifference(m_pDefs, *ZeroTimesUnset(a), *ZeroTimesUnset(b)) == -1;
    }

    TRecordPtr ZeroTimesUnset(const TRecordBase& row) const
    {
        TRecordPtr r(row.Clone());
        for (int i = 0; m_pDefs[i].m_pszName; ++i)
        {
            auto* stamp = static_cast<CTimestamp*>(r->GetFieldAddress(i));
            if (m_pDefs[i].m_eType == Timestamp && stamp->IsZero())
                stamp->SetZero();
        }
        return r;
    }

    // A row whose sparse key field holds no value has no entry in a secondary index on the
    // native engine, while SQLite indexes it all the same: such a row may or may not be walked.
    bool MayBeLeftOut(int j, const TRecordBase& row) const
    {
        if (j == 0)
            return false;
        TRecordPtr empty = Cleared();
        const TIndexDef& idx = m_pIndexes[j];
        for (int f = 0; f < idx.m_nFieldCount; ++f)
        {
            const int field = idx.m_anFields[f];
            if ((m_pDefs[field].m_nOptions & FIELD_SPARSE) &&
                CompareKeyField(m_pDefs[field].m_eType, row.GetFieldAddress(field),
                                empty->GetFieldAddress(field)) == 0)
                return true;
        }
        return false;
    }

    // A cleared record holding the first n key fields of index j from row (all for n < 0).
    TRecordPtr KeyOf(int j, const TRecordBase& row, int n = -1) const
    {
        TRecordPtr key = Cleared();
        const TIndexDef& idx = m_pIndexes[j];
        const int count = n < 0 ? idx.m_nFieldCount : n;
        for (int f = 0; f < count; ++f)
            CopyField(m_pDefs, idx.m_anFields[f], row, *key);
        return key;
    }

    // Row k's update: every field outside the primary key takes the values of row k2.
    TRecordPtr Updated(const TRecordBase& row, int k2) const
    {
        TRecordPtr r = MakeRow(k2);
        const TIndexDef& primary = m_pIndexes[0];
        for (int f = 0; f < primary.m_nFieldCount; ++f)
            CopyField(m_pDefs, primary.m_anFields[f], row, *r);
        if (m_bAutoInc)
            CopyField(m_pDefs, 0, row, *r);
        return r;
    }

    // Some field lies outside the primary key (an UPDATE has something to set).
    bool HasNonKeyField() const
    {
        const TIndexDef& primary = m_pIndexes[0];
        for (int i = 0; m_pDefs[i].m_pszName; ++i)
            if (std::find(primary.m_anFields, primary.m_anFields + primary.m_nFieldCount, i) ==
                primary.m_anFields + primary.m_nFieldCount)
                return true;
        return false;
    }

    std::vector<std::pair<int, TRecordPtr>> m_aoRows; // row number and the row as stored

private:
    // Fields that even rows copy from the row before: first fields of multi-field indexes, as
    // long as every unique index keeps a field in which the two rows differ.
    void ChooseSharedFields()
    {
        m_abShared.assign(static_cast<size_t>(CTable::CountFields(m_pDefs)), false);
        const int indexes = IndexCount();
        auto ownField = [this](const TIndexDef& idx)
        {
            for (int f = 0; f < idx.m_nFieldCount; ++f)
                if (!m_abShared[idx.m_anFields[f]])
                    return true;
            return false;
        };
        for (int j = 0; j < indexes; ++j)
        {
            const int candidate = m_pIndexes[j].m_anFields[0];
            if (m_pIndexes[j].m_nFieldCount < 2 || (m_bAutoInc && candidate == 0))
                continue;
            m_abShared[candidate] = true;
            for (int u = 0; u < indexes; ++u)
                if ((u == 0 || !m_pIndexes[u].m_bDuplicates) && !ownField(m_pIndexes[u]))
                    m_abShared[candidate] = false;
        }
    }

    const TTableCase& m_oCase;   // what the suite knows of the table
    const TFieldDef* m_pDefs;    // its field definitions
    const TIndexDef* m_pIndexes; // its index definitions
    // Longest extreme texts of String1 key fields (three UTF-8 bytes a character) such that
    // every key of the extreme rows fits keyBytes, with each text's terminating zero byte.
    void ChooseKeyTextLimits(size_t keyBytes)
    {
        m_anKeyTextChars.assign(static_cast<size_t>(CTable::CountFields(m_pDefs)), -1);
        for (int j = 0; j < IndexCount(); ++j)
        {
            const TIndexDef& idx = m_pIndexes[j];
            long budget = static_cast<long>(keyBytes) - (idx.m_bDuplicates ? 4 : 0);
            int texts = 0;
            for (int f = 0; f < idx.m_nFieldCount; ++f)
            {
                const TFieldDef& def = m_pDefs[idx.m_anFields[f]];
                if (def.m_eType == String1)
                    ++texts;
                else
                    budget -= def.m_eType == Timestamp                         ? 14
                              : def.m_eType == SHA1 || def.m_eType == Identity ? 20
                                                                               : 4;
            }
            if (texts == 0)
                continue;
            const int chars = static_cast<int>((budget / texts - 1) / 3);
            for (int f = 0; f < idx.m_nFieldCount; ++f)
            {
                int& limit = m_anKeyTextChars[static_cast<size_t>(idx.m_anFields[f])];
                if (m_pDefs[idx.m_anFields[f]].m_eType == String1 && (limit < 0 || chars < limit))
                    limit = chars;
            }
        }
    }

    bool m_bAutoInc;                   // field 0 is assigned on insert
    std::vector<bool> m_abShared;      // per field: even rows copy it from the row before
    std::vector<int> m_anKeyTextChars; // per field: most characters of an extreme key text; -1
                                       // for no limit (empty when the engine has none)
};

// ---- the suite ------------------------------------------------------------------------------

class VDBTableRoundTrip : public ::testing::TestWithParam<std::tuple<TEngine, size_t>>
{
protected:
    void SetUp() override
    {
        m_pDB = std::make_unique<CTestDatabase>(std::get<0>(GetParam()).m_pszOpen);
        ASSERT_NE(m_pDB->Get(), nullptr);
        m_pTable.reset(Case().m_fnTable());
        OpenTable();
        ASSERT_TRUE(m_pTable->IsOpen());
        m_pModel =
            std::make_unique<CTableModel>(Case(), *m_pTable, std::get<0>(GetParam()).m_nKeyBytes);
        if (Case().m_bRevisionTables)
            AddRevisionKeys();
    }

    // The streams of rows 1 and 3, which the revision tables hold a revision of.
    unsigned int RevisionStream(int k) const
    {
        return As<TFileRevRecord>(*m_pModel->MakeRow(k)).StreamID;
    }

    // One revision of file 7 in each binary table for the streams of rows 1 and 3.
    void AddRevisionKeys()
    {
        CTransaction txn(m_pDB->Get(), 60000);
        for (const wchar_t* name : s_apszRevisionTables)
        {
            m_apRevisionTables.push_back(std::make_unique<CBinaryTable>());
            m_apRevisionTables.back()->OpenBinary(m_pDB->Get(), name, &txn);
            ASSERT_TRUE(m_apRevisionTables.back()->IsOpen());
            for (int k : {1, 3})
            {
                std::unique_ptr<CBinWritePeer> w(
                    m_apRevisionTables.back()->WriteFile(&txn, 7, RevisionStream(k), 1));
                const unsigned char bytes[] = {'r', 'e', 'v'};
                w->Write(bytes, sizeof bytes);
                w->Close();
            }
        }
        txn.Commit();
    }

    // After the stream of row 1 was dropped, each binary table keeps only row 3's revision.
    void CheckRevisionKeys()
    {
        for (const auto& table : m_apRevisionTables)
        {
            SCOPED_TRACE(table->GetName());
            for (int k : {1, 3})
            {
                CBinReadPeer* r = table->ReadFile(nullptr, 7, RevisionStream(k), 1);
                EXPECT_EQ(r != nullptr, k == 3) << "revision of row " << k << "'s stream";
                if (r)
                    r->Release();
            }
        }
    }

    void TearDown() override
    {
        m_apRevisionTables.clear();
        m_pTable.reset();
        m_pDB.reset();
    }

    const TTableCase& Case() const { return AllTables()[std::get<1>(GetParam())]; }

    // Creates the table, or opens it when it exists.
    void OpenTable()
    {
        CTransaction txn(m_pDB->Get(), 60000);
        m_pTable->Open(m_pDB->Get(), Case().m_pszOpenName, &txn, false);
        txn.Commit();
    }

    // Closes and opens the database again, and the table on it.
    void Reopen()
    {
        m_pTable->Close();
        for (const auto& table : m_apRevisionTables)
            table->Close();
        m_pDB->Reopen();
        OpenTable();
        for (size_t i = 0; i < m_apRevisionTables.size(); ++i)
            m_apRevisionTables[i]->OpenBinary(m_pDB->Get(), s_apszRevisionTables[i], nullptr);
    }

    void AddRows(const std::vector<int>& numbers)
    {
        CTransaction txn(m_pDB->Get(), 60000);
        CIteratorBase it(m_pTable.get(), 0, &txn);
        for (int k : numbers)
        {
            TRecordPtr row = m_pModel->MakeRow(k);
            it.DB_Add(row.get(), false);
            if (m_pModel->AutoIncrement())
            {
                const unsigned int id = *static_cast<unsigned int*>(row->GetFieldAddress(0));
                EXPECT_NE(id, 0u) << "row " << k;
                for (const auto& stored : m_pModel->m_aoRows)
                    EXPECT_NE(*static_cast<unsigned int*>(stored.second->GetFieldAddress(0)), id);
            }
            m_pModel->m_aoRows.emplace_back(k, std::move(row));
        }
        txn.Commit();
    }

    // Every read through every index agrees with the model. ordered: the rows hold small
    // numbers and ASCII texts only, so walk order and range filters are checked too.
    void CheckIndexes(bool ordered)
    {
        for (int j = 0; j < m_pModel->IndexCount(); ++j)
        {
            SCOPED_TRACE(testing::Message() << "index " << j);
            CheckWalks(j, ordered);
            for (const auto& row : m_pModel->m_aoRows)
            {
                SCOPED_TRACE(testing::Message() << "row " << row.first);
                if (m_pModel->MayBeLeftOut(j, *row.second))
                    continue;
                CheckLookup(j, *row.second);
                const int n = m_pModel->Index(j).m_nFieldCount;
                for (int lead = 1; lead <= n; ++lead)
                    CheckFilter(j, *row.second, lead, KeyFilterEqual);
                if (ordered)
                {
                    CheckFilter(j, *row.second, 1, KeyFilterGTE);
                    CheckFilter(j, *row.second, 1, KeyFilterLTE);
                }
            }
        }
    }

    // The whole index forward and backward: every row once, the same keys in reverse.
    void CheckWalks(int j, bool ordered)
    {
        const CTableModel& m = *m_pModel;
        CIteratorBase it(m_pTable.get(), j, nullptr);
        std::vector<TRecordPtr> forward;
        for (TRecordPtr r = m.Cleared();
             forward.size() <= m.m_aoRows.size() + 1 &&
             (forward.empty() ? it.DB_GetFirst(r.get(), false) : it.DB_GetNext(r.get(), false));
             r = m.Cleared())
            forward.push_back(std::move(r));
        std::vector<bool> seen(m.m_aoRows.size(), false);
        for (const TRecordPtr& r : forward)
        {
            size_t match = 0;
            while (match < m.m_aoRows.size() &&
                   (seen[match] || !m.SameRow(*r, *m.m_aoRows[match].second)))
                ++match;
            ASSERT_LT(match, m.m_aoRows.size())
                << "a walked row is none of the rows written, or comes twice; field "
                << FirstDifference(m.Defs(), *r, *m.m_aoRows[0].second) << " of the first";
            seen[match] = true;
        }
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_TRUE(seen[i] || m.MayBeLeftOut(j, *m.m_aoRows[i].second))
                << "row " << m.m_aoRows[i].first << " is missing from the walk";
        for (size_t i = 1; ordered && i < forward.size(); ++i)
            EXPECT_LE(m.CompareKeys(j, *forward[i - 1], *forward[i]), 0) << "position " << i;

        std::vector<TRecordPtr> backward;
        for (TRecordPtr r = m.Cleared();
             backward.size() <= forward.size() &&
             (backward.empty() ? it.DB_GetLast(r.get(), false) : it.DB_GetPrevious(r.get(), false));
             r = m.Cleared())
            backward.push_back(std::move(r));
        ASSERT_EQ(backward.size(), forward.size());
        for (size_t i = 0; i < forward.size(); ++i)
            EXPECT_TRUE(m.SameKey(j, *forward[i], *backward[backward.size() - 1 - i]))
                << "position " << i << " walked backwards";
    }

    // Finding the row by its key, exactly and at-or-after. A read by the primary key into a
    // record that holds another row's values leaves none of them, in and outside a
    // transaction (a locked read there), before and after the row was read once.
    void CheckLookup(int j, const TRecordBase& row)
    {
        const CTableModel& m = *m_pModel;
        auto readOver = [&](CTransaction* txn, const char* what)
        {
            CIteratorBase over(m_pTable.get(), 0, txn);
            TRecordPtr r = m.Updated(row, ROW_EXTREME_UPDATED);
            ASSERT_TRUE(over.DB_GetByKey(r.get(), txn != nullptr, false)) << what;
            EXPECT_TRUE(m.SameRow(*r, row))
                << what << ": field " << FirstDifference(m.Defs(), *r, row) << " kept";
        };
        if (j == 0)
        {
            readOver(nullptr, "first read");
            CTransaction txn(m_pDB->Get(), 60000);
            readOver(&txn, "locked read");
        }
        CIteratorBase it(m_pTable.get(), j, nullptr);
        TRecordPtr found = m.KeyOf(j, row);
        ASSERT_TRUE(it.DB_GetByKey(found.get(), false, false));
        EXPECT_TRUE(m.SameKey(j, *found, row));
        if (!m.Index(j).m_bDuplicates || j == 0)
        {
            EXPECT_TRUE(m.SameRow(*found, row))
                << "field " << FirstDifference(m.Defs(), *found, row) << " differs";
        }
        TRecordPtr after = m.KeyOf(j, row);
        ASSERT_TRUE(it.DB_GetByKey(after.get(), false, true));
        EXPECT_TRUE(m.SameKey(j, *after, row));
        if (j == 0)
            readOver(nullptr, "read again");
    }

    // A filter on the first n key fields of row: exactly the model rows it lets pass.
    void CheckFilter(int j, const TRecordBase& row, int n, TKeyFilterType type)
    {
        const CTableModel& m = *m_pModel;
        const TIndexDef& idx = m.Index(j);
        for (int f = 0; f < n; ++f)
            if (!IsFilterType(m.Defs()[idx.m_anFields[f]].m_eType))
                return;
        SCOPED_TRACE(testing::Message() << n << " key fields, filter " << type);
        size_t expected = 0;
        for (const auto& other : m.m_aoRows)
        {
            if (m.MayBeLeftOut(j, *other.second))
                continue;
            const bool passes = type == KeyFilterEqual ? m.SameKey(j, *other.second, row, n)
                                                       : m.CompareKeys(j, *other.second, row, n) *
                                                                 (type == KeyFilterLTE ? -1 : 1) >=
                                                             0;
            expected += passes ? 1 : 0;
        }
        CIteratorBase it(m_pTable.get(), j, nullptr);
        TRecordPtr filter = m.KeyOf(j, row, n);
        it.DB_KeyFilter(filter.get(), n, type);
        size_t walked = 0;
        TRecordPtr previous;
        for (TRecordPtr r = m.Cleared();
             walked <= m.m_aoRows.size() &&
             (walked == 0 ? it.DB_GetFirst(r.get(), false) : it.DB_GetNext(r.get(), false));
             r = m.Cleared())
        {
            walked += m.MayBeLeftOut(j, *r) ? 0 : 1;
            const int direction = type == KeyFilterLTE ? -1 : 1;
            if (type == KeyFilterEqual)
            {
                EXPECT_TRUE(m.SameKey(j, *r, row, n));
            }
            else
            {
                EXPECT_GE(m.CompareKeys(j, *r, row, n) * direction, 0);
            }
            if (previous && type != KeyFilterEqual)
            {
                EXPECT_GE(m.CompareKeys(j, *r, *previous) * direction, 0) << "out of order";
            }
            previous = std::move(r);
        }
        EXPECT_EQ(walked, expected);
    }

    // Runs a stored query and compares its rows with the model's selection.
    void CheckQuery(const TQueryCase& q)
    {
        CTableModel& m = *m_pModel;
        SCOPED_TRACE(testing::Message() << "stored query at " << q.m_nIndex);
        TRecordPtr params = m.Cleared();
        q.m_fnParameters(*params, [&m](int k) { return m.MakeRow(k); });
        std::vector<const TRecordBase*> want;
        for (const auto& row : m.m_aoRows)
            if (q.m_fnSelects(*row.second, *params))
                want.push_back(row.second.get());
        if (q.m_nOrderField >= 0)
            std::stable_sort(want.begin(), want.end(),
                             [&](const TRecordBase* a, const TRecordBase* b)
                             {
                                 const int f = q.m_nOrderField;
                                 const int c =
                                     CompareKeyField(m.Defs()[f].m_eType, a->GetFieldAddress(f),
                                                     b->GetFieldAddress(f));
                                 return q.m_bDescending ? c > 0 : c < 0;
                             });

        CTransaction txn(m_pDB->Get(), 60000);
        std::vector<TRecordPtr> got;
        {
            CIteratorBase it(m_pTable.get(), q.m_nIndex, &txn);
            TRecordPtr r(params->Clone());
            for (bool more = it.DB_ExecSP(r.get(), 0); more && got.size() <= m.m_aoRows.size();
                 more = it.DB_GetNext(r.get(), false))
            {
                got.push_back(std::move(r));
                r = m.Cleared();
            }
        }
        txn.Commit();

        if (q.m_bDeletes)
        {
            EXPECT_TRUE(got.empty());
            auto& rows = m.m_aoRows;
            rows.erase(std::remove_if(rows.begin(), rows.end(),
                                      [&](const std::pair<int, TRecordPtr>& row)
                                      { return q.m_fnSelects(*row.second, *params); }),
                       rows.end());
            CheckWalks(0, false);
            if (Case().m_bRevisionTables)
                CheckRevisionKeys();
            return;
        }
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            if (q.m_nOrderField >= 0)
            {
                EXPECT_TRUE(m.SameRow(*got[i], *want[i])) << "position " << i;
                continue;
            }
            EXPECT_TRUE(std::any_of(want.begin(), want.end(),
                                    [&](const TRecordBase* w) { return m.SameRow(*got[i], *w); }))
                << "position " << i << " is not selected";
        }
    }

    // Rewrites every field outside the primary key of each row (row k takes row k2's values).
    void UpdateRows()
    {
        CTableModel& m = *m_pModel;
        CTransaction txn(m_pDB->Get(), 60000);
        CIteratorBase it(m_pTable.get(), 0, &txn);
        for (auto& row : m.m_aoRows)
        {
            const int k2 =
                IsExtreme(row.first) ? ROW_EXTREME_UPDATED : row.first + ROW_UPDATE_OFFSET;
            TRecordPtr r = m.KeyOf(0, *row.second);
            ASSERT_TRUE(it.DB_GetByKey(r.get(), true, false)) << "row " << row.first;
            TRecordPtr updated = m.Updated(*row.second, k2);
            it.DB_Update(updated.get(), true);
            row = std::make_pair(k2, std::move(updated));
        }
        txn.Commit();
    }

    // Deletes the rows at even positions of the model (all of them when all is set).
    void DeleteRows(bool all)
    {
        CTableModel& m = *m_pModel;
        CTransaction txn(m_pDB->Get(), 60000);
        CIteratorBase it(m_pTable.get(), 0, &txn);
        std::vector<std::pair<int, TRecordPtr>> kept;
        for (size_t i = 0; i < m.m_aoRows.size(); ++i)
        {
            if (!all && i % 2 == 1)
            {
                kept.push_back(std::move(m.m_aoRows[i]));
                continue;
            }
            TRecordPtr r = m.KeyOf(0, *m.m_aoRows[i].second);
            ASSERT_TRUE(it.DB_GetByKey(r.get(), true, false)) << "row " << m.m_aoRows[i].first;
            it.DB_Delete(r.get());
        }
        txn.Commit();
        m.m_aoRows = std::move(kept);
    }

    void RoundTrip();

    std::unique_ptr<CTestDatabase> m_pDB; // on the engine of the parameter
    std::unique_ptr<CTable> m_pTable;     // the table under test
    // Revision tables the table's queries delete from (m_bRevisionTables).
    std::vector<std::unique_ptr<CBinaryTable>> m_apRevisionTables;
    std::unique_ptr<CTableModel> m_pModel; // what it should hold
};

TEST_P(VDBTableRoundTrip, AddFindUpdateDelete)
{
    try
    {
        RoundTrip();
    }
    catch (const EBaseException& e)
    {
        FAIL() << e.GetErrorMessage().utf8_str().data();
    }
}

void VDBTableRoundTrip::RoundTrip()
{
    const TTableCase& c = Case();
    std::vector<int> rows = {0};
    for (int k = 1; k <= ORDINARY_ROWS; ++k)
        rows.push_back(k);
    // The write count moves with every write and close, never with a read: readers that keep
    // records rely on it to see what was written since.
    unsigned long writes = m_pTable->GetWriteCount();
    AddRows(rows);
    EXPECT_GE(m_pTable->GetWriteCount(), writes + rows.size());
    writes = m_pTable->GetWriteCount();
    // What was written is read back from the files.
    Reopen();
    ASSERT_TRUE(m_pTable->IsOpen());
    EXPECT_GT(m_pTable->GetWriteCount(), writes);
    writes = m_pTable->GetWriteCount();
    CheckIndexes(true);
    EXPECT_EQ(writes, m_pTable->GetWriteCount());

    AddRows({ROW_EXTREME});
    CheckIndexes(false);
    const bool queries = std::get<0>(GetParam()).m_bStoredQueries;
    for (const TQueryCase& q : c.m_aoQueries)
        if (queries && !q.m_bDeletes)
            CheckQuery(q);

    // A table whose fields all form its primary key has nothing an update could set.
    if (m_pModel->HasNonKeyField())
    {
        writes = m_pTable->GetWriteCount();
        UpdateRows();
        EXPECT_GT(m_pTable->GetWriteCount(), writes);
        CheckIndexes(false);
    }

    writes = m_pTable->GetWriteCount();
    DeleteRows(false);
    EXPECT_GT(m_pTable->GetWriteCount(), writes);
    CheckIndexes(false);
    for (const TQueryCase& q : c.m_aoQueries)
        if (queries && q.m_bDeletes)
            CheckQuery(q);
    DeleteRows(true);
    CheckIndexes(false);
}

std::string CaseName(const testing::TestParamInfo<VDBTableRoundTrip::ParamType>& oInfo)
{
    return std::string(std::get<0>(oInfo.param).m_pszName) + "_" +
           AllTables()[std::get<1>(oInfo.param)].m_pszName;
}

INSTANTIATE_TEST_SUITE_P(Tables, VDBTableRoundTrip,
                         testing::Combine(testing::ValuesIn(s_aoEngines),
                                          testing::Range(size_t(0), AllTables().size())),
                         CaseName);

// The changeset search stops at the 1000 newest changesets.
class VDBChangeSearch : public ::testing::TestWithParam<TEngine>
{
};

TEST_P(VDBChangeSearch, EmptyPatternGivesTheThousandNewest)
{
    if (!GetParam().m_bStoredQueries)
        GTEST_SKIP() << "the engine runs no stored queries";
    CTestDatabase db(GetParam().m_pszOpen);
    CChangeTable table;
    const unsigned int total = 1001;
    {
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        ASSERT_TRUE(table.IsOpen());
        CIterator<TChangeRecord> it(&table, 0, &txn);
        for (unsigned int n = 1; n <= total; ++n)
        {
            TChangeRecord change;
            change.ChangeID.Printf(L"change %u", n);
            change.RefNo = n;
            change.StreamID = 1;
            it.Add(&change);
        }
        txn.Commit();
    }
    CIterator<TChangeRecord> search(&table, 5, nullptr);
    TChangeRecord found;
    unsigned int count = 0;
    unsigned int previous = total + 1;
    for (bool more = search.ExecSP(&found); more && count <= total; more = search.GetNext(&found))
    {
        EXPECT_LT(found.ID, previous);
        previous = found.ID;
        ++count;
    }
    EXPECT_EQ(count, 1000u);
    EXPECT_EQ(previous, total - 999);
}

INSTANTIATE_TEST_SUITE_P(Engines, VDBChangeSearch, testing::ValuesIn(s_aoEngines),
                         [](const testing::TestParamInfo<TEngine>& oInfo)
                         { return std::string(oInfo.param.m_pszName); });

// The write count a reader of rows keeps to know that nothing wrote them since: every kind of
// write moves it, and so does the end of a transaction that
// wrote the table without its commit (its writes are gone again); reads, and transactions that
// only read or that commit, leave it.
class VDBWriteCount : public ::testing::TestWithParam<TEngine>
{
protected:
    void CheckWriteCounts();
};

TEST_P(VDBWriteCount, MovesWithEachWriteAndRollbackNeverWithAReadOrCommit)
{
    try
    {
        CheckWriteCounts();
    }
    catch (const EBaseException& e)
    {
        FAIL() << e.GetErrorMessage().utf8_str().data();
    }
}

void VDBWriteCount::CheckWriteCounts()
{
    CTestDatabase db(GetParam().m_pszOpen);
    CTestTable table;
    {
        CTransaction create(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &create, false);
        ASSERT_TRUE(table.IsOpen());
        create.Commit();
    }
    const auto row = [](unsigned int id, unsigned int value)
    {
        TTestRow r;
        r.ID = id;
        r.Parent = 1;
        r.Name = L"row";
        r.Value = value;
        return r;
    };
    // Each step runs in the transaction given, which commits it.
    const std::vector<std::pair<const char*, std::function<void(CTransaction*)>>> writes = {
        {"add",
         [&](CTransaction* txn)
         {
             CIterator<TTestRow> it(&table, 0, txn);
             for (unsigned int id = 1; id <= 3; ++id)
             {
                 TTestRow r = row(id, 1);
                 it.Add(&r);
             }
         }},
        {"update",
         [&](CTransaction* txn)
         {
             CIterator<TTestRow> it(&table, 0, txn);
             TTestRow r = row(2, 0);
             ASSERT_TRUE(it.GetEqual(&r, true));
             r.Value = 7;
             it.Update(&r);
         }},
        {"delete",
         [&](CTransaction* txn)
         {
             CIterator<TTestRow> it(&table, 0, txn);
             TTestRow r = row(3, 0);
             ASSERT_TRUE(it.GetEqual(&r, true));
             it.Delete(&r);
         }},
    };
    for (const auto& [name, write] : writes)
    {
        SCOPED_TRACE(name);
        const unsigned long before = table.GetWriteCount();
        CTransaction txn(db.Get(), 60000);
        write(&txn);
        EXPECT_GT(table.GetWriteCount(), before);
        const unsigned long written = table.GetWriteCount();
        txn.Commit();
        EXPECT_EQ(written, table.GetWriteCount());
    }

    // Reads, in a transaction that then aborts or outside one, leave the count.
    unsigned long count = table.GetWriteCount();
    {
        CTransaction txn(db.Get(), 60000);
        CIterator<TTestRow> it(&table, 0, &txn);
        TTestRow r;
        for (bool found = it.GetFirst(&r); found; found = it.GetNext(&r))
        {
        }
        r = row(1, 0);
        EXPECT_TRUE(it.GetEqual(&r, true));
        it.Close();
        txn.Abort();
    }
    {
        CIterator<TTestRow> it(&table, 1, nullptr);
        TTestRow r;
        EXPECT_TRUE(it.GetFirst(&r));
    }
    EXPECT_EQ(count, table.GetWriteCount());

    // A transaction that wrote the table and then aborts, or is dropped, moves it again at
    // its end: a reader that saw its rows in between must not keep them. Another table it
    // did not write keeps its count.
    CAutoTestTable other;
    {
        CTransaction create(db.Get(), 60000);
        other.Open(db.Get(), nullptr, &create, false);
        ASSERT_TRUE(other.IsOpen());
        create.Commit();
    }
    const std::vector<std::pair<const char*, std::function<void(CTransaction*)>>> undone = {
        {"add",
         [&](CTransaction* txn)
         {
             CIterator<TTestRow> it(&table, 0, txn);
             TTestRow r = row(30, 1);
             it.Add(&r);
         }},
        {"update",
         [&](CTransaction* txn)
         {
             CIterator<TTestRow> it(&table, 0, txn);
             TTestRow r = row(1, 0);
             ASSERT_TRUE(it.GetEqual(&r, true));
             r.Value = 9;
             it.Update(&r);
         }},
        {"delete",
         [&](CTransaction* txn)
         {
             CIterator<TTestRow> it(&table, 0, txn);
             TTestRow r = row(2, 0);
             ASSERT_TRUE(it.GetEqual(&r, true));
             it.Delete(&r);
         }},
    };
    for (const auto& [name, write] : undone)
        for (const bool dropped : {false, true})
        {
            SCOPED_TRACE(std::string(name) + (dropped ? ", dropped" : ", aborted"));
            const unsigned long otherCount = other.GetWriteCount();
            unsigned long written = 0;
            {
                CTransaction txn(db.Get(), 60000);
                write(&txn);
                written = table.GetWriteCount();
                if (!dropped)
                    txn.Abort();
            }
            EXPECT_GT(table.GetWriteCount(), written);
            EXPECT_EQ(otherCount, other.GetWriteCount());
        }
    // The rolled back writes are gone: the rows are those committed.
    CIterator<TTestRow> it(&table, 0, nullptr);
    std::vector<std::pair<unsigned int, unsigned int>> rows;
    TTestRow r;
    for (bool found = it.GetFirst(&r); found; found = it.GetNext(&r))
        rows.emplace_back(r.ID, r.Value);
    EXPECT_EQ((std::vector<std::pair<unsigned int, unsigned int>>{{1, 1}, {2, 7}}), rows);
}

INSTANTIATE_TEST_SUITE_P(Engines, VDBWriteCount, testing::ValuesIn(s_aoEngines),
                         [](const testing::TestParamInfo<TEngine>& oInfo)
                         { return std::string(oInfo.param.m_pszName); });

} // namespace
