#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VDBTestDatabase.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMException.h"
#include "vcm/VCMProperties.h"
#include "vdb/VDBChangeIntegrations.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBRecordProps.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using TARNIX::VCM::CIdentity;
using TARNIX::VCM::CProperties;
using TARNIX::VCM::CString;

namespace
{

const unsigned short BASE = 1000; // where changesets keep their integrations

TChangeInteg Change(unsigned int id, unsigned int parent, unsigned int stream, const wchar_t* ref,
                    bool full, const wchar_t* path = L"")
{
    TChangeInteg c;
    c.ID = id;
    c.ParentID = parent;
    c.StreamID = stream;
    c.ChangeRef = ref;
    c.IsFull = full;
    c.StreamPath = path;
    return c;
}

TIssueInteg Issue(unsigned int id, unsigned int parent, const wchar_t* ref, bool full)
{
    TIssueInteg i;
    i.ID = id;
    i.ParentID = parent;
    i.IssueRef = ref;
    i.IsFull = full;
    return i;
}

// Entry k of the generated lists: every field differs from its neighbours'; the first change
// and issue carry texts outside ASCII and numbers above 2^31.
TChangeInteg MadeChange(unsigned int k)
{
    if (k == 0)
        return Change(0x80000001u, 0xFFFFFFFFu, 0x90000000u, L"\u00E9t\u00E9", true,
                      L"main/\u672C");
    CString ref;
    ref.Printf(L"CS-%u", k);
    CString path;
    path.Printf(L"main/dev%u", k % 3);
    return Change(k + 1, k / 2, k % 3, ref.wc_str(), k % 2 == 0, path.wc_str());
}

TIssueInteg MadeIssue(unsigned int j)
{
    if (j == 0)
        return Issue(0xFFFFFFFEu, 0x80000000u, L"\u03A9-1", true);
    CString ref;
    ref.Printf(L"ISS-%u", j);
    return Issue(j + 500, j % 4, ref.wc_str(), j % 2 == 1);
}

CChangeIntegrations Make(unsigned int changes, unsigned int issues)
{
    CChangeIntegrations list;
    for (unsigned int k = 0; k < changes; ++k)
        list.AddInteg(MadeChange(k));
    for (unsigned int j = 0; j < issues; ++j)
        list.AddInteg(MadeIssue(j));
    return list;
}

// n copies of c, then m copies of i.
CChangeIntegrations Repeat(unsigned int n, const TChangeInteg& c, unsigned int m,
                           const TIssueInteg& i)
{
    CChangeIntegrations list;
    for (unsigned int k = 0; k < n; ++k)
        list.AddInteg(c);
    for (unsigned int j = 0; j < m; ++j)
        list.AddInteg(i);
    return list;
}

unsigned int Count16(const CProperties& props, unsigned int id)
{
    unsigned short n = 0xFFFF;
    EXPECT_TRUE(props.GetProperty(static_cast<unsigned short>(id), n)) << "no count at " << id;
    return n;
}

} // namespace

TEST(VDBChangeIntegrations, RoundTripThroughProperties)
{
    struct
    {
        const char* name;
        unsigned short base;
        unsigned int changes, issues; // entries in the list written
        unsigned int storedChanges, storedIssues;
        unsigned int issueCountID;
    } cases[] = {
        {"none", BASE, 0, 0, 0, 0, BASE + 1},
        {"issues only", BASE, 0, 5, 0, 5, BASE + 1},
        {"one of each", BASE, 1, 1, 1, 1, BASE + 7},
        {"the most stored", BASE, 100, 3, 100, 3, BASE + 601},
        {"150 store 100", BASE, 150, 2, 100, 2, BASE + 601},
        {"base 0", 0, 4, 4, 4, 4, 25},
        // Ids end at 65535: 89 change integrations leave the issue count the last id.
        {"changes cut at the last id", 65000, 100, 3, 89, 0, 65535},
        {"issues cut at the last id", 65000, 0, 200, 0, 133, 65001},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CChangeIntegrations written = Make(c.changes, c.issues);
        CProperties props;
        written.SerialiseToProperties(props, c.base);
        EXPECT_EQ(Count16(props, c.base), c.storedChanges);
        EXPECT_EQ(Count16(props, c.issueCountID), c.storedIssues);

        CChangeIntegrations read = Make(3, 3);
        read.SerialiseFromProperties(props, c.base);
        // The stored entries are the written list's first ones.
        EXPECT_TRUE(read == Make(c.storedChanges, c.storedIssues));

        // Writing the read list again gives the same bytes.
        CProperties again;
        read.SerialiseToProperties(again, c.base);
        EXPECT_FALSE(again != props);
    }
}

TEST(VDBChangeIntegrations, ReadingPartialAndDamagedLists)
{
    using TBuild = std::function<void(CProperties&)>;
    const auto u16 = [](CProperties& p, unsigned int id, unsigned short v)
    { SetPropUInt16(p, static_cast<unsigned short>(id), v); };
    const auto u32 = [](CProperties& p, unsigned int id, unsigned int v)
    { p.SetProperty(static_cast<unsigned short>(id), v); };
    const auto text = [](CProperties& p, unsigned int id, const wchar_t* v)
    { p.SetProperty(static_cast<unsigned short>(id), v); };
    const auto flag = [](CProperties& p, unsigned int id, bool v)
    { p.SetProperty(static_cast<unsigned short>(id), v); };
    // Read over Make(2, 2): an untouched issue list still holds its two entries.
    struct
    {
        const char* name;
        unsigned short base;
        TBuild build;
        CChangeIntegrations expected;
    } cases[] = {
        {"no count at b, none at b + 1", BASE, [&](CProperties& p) { u32(p, 4, 12); }, Make(0, 2)},
        {"no count at b, another width at b + 1", BASE,
         [&](CProperties& p) { u32(p, BASE + 1, 1); }, Make(0, 2)},
        {"no count at b, a count at b + 1", BASE,
         [&](CProperties& p)
         {
             u16(p, BASE + 1, 1);
             u32(p, BASE + 2, 7);
             u32(p, BASE + 3, 0);
             text(p, BASE + 4, L"I-7");
             flag(p, BASE + 5, true);
         },
         []
         {
             CChangeIntegrations l;
             l.AddInteg(Issue(7, 0, L"I-7", true));
             return l;
         }()},
        {"missing fields reuse the previous entry's", BASE,
         [&](CProperties& p)
         {
             u16(p, BASE, 3);
             u32(p, BASE + 1, 1);
             u32(p, BASE + 2, 10);
             text(p, BASE + 3, L"main");
             u32(p, BASE + 4, 4);
             text(p, BASE + 5, L"r0");
             flag(p, BASE + 6, true);
             text(p, BASE + 11, L"r1"); // entry 1: its ChangeRef only
             u16(p, BASE + 13, 3);      // entry 2: an ID of the wrong width,
             u32(p, BASE + 14, 11);     // a ParentID
             flag(p, BASE + 18, false); // and IsFull
             u16(p, BASE + 19, 2);      // two issues
             text(p, BASE + 22, L"i0"); // issue 0: its IssueRef only
             u32(p, BASE + 24, 9);      // issue 1: its ID
             flag(p, BASE + 27, true);  // and IsFull
         },
         []
         {
             CChangeIntegrations l;
             l.AddInteg(Change(1, 10, 4, L"r0", true, L"main"));
             l.AddInteg(Change(1, 10, 4, L"r1", true));
             l.AddInteg(Change(1, 11, 4, L"", false));
             l.AddInteg(Issue(0, 0, L"i0", false));
             l.AddInteg(Issue(9, 0, L"", true));
             return l;
         }()},
        // A count above 100 was never written; the issue count is looked for after all of them.
        {"150 at b", BASE,
         [&](CProperties& p)
         {
             u16(p, BASE, 150);
             u32(p, BASE + 1, 5);
             u16(p, BASE + 901, 1);
             u32(p, BASE + 902, 8);
         },
         Repeat(100, Change(5, 0, 0, L"", false), 1, Issue(8, 0, L"", false))},
        {"65535 at b: the issue count would lie beyond the last id", BASE,
         [&](CProperties& p) { u16(p, BASE, 0xFFFF); },
         []
         {
             CChangeIntegrations l = Repeat(100, TChangeInteg(), 0, TIssueInteg());
             l.AddInteg(MadeIssue(0));
             l.AddInteg(MadeIssue(1));
             return l;
         }()},
        {"65535 issues: no more than a quarter of the list's bytes", BASE,
         [&](CProperties& p) { u16(p, BASE + 1, 0xFFFF); },
         Repeat(0, TChangeInteg(), 1, TIssueInteg())},
        {"65535 issues: only those below the last id", 65000,
         [&](CProperties& p)
         {
             u16(p, 65001, 0xFFFF);
             text(p, 4, CString(L'x', 4000).wc_str());
         },
         Repeat(0, TChangeInteg(), 133, TIssueInteg())},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CProperties props;
        c.build(props);
        CChangeIntegrations read = Make(2, 2);
        read.SerialiseFromProperties(props, c.base);
        EXPECT_TRUE(read == c.expected);
    }
}

// What cannot be read or stored throws and changes nothing, neither the lists nor the
// property list.
TEST(VDBChangeIntegrations, FailuresChangeNothing)
{
    const unsigned char notUtf8[] = {'a', 0xC3, 0x28, 0};
    struct
    {
        const char* name;
        unsigned int id; // where the bad text goes: a ChangeRef or an IssueRef
    } texts[] = {{"ChangeRef", BASE + 5}, {"IssueRef", BASE + 10}};
    for (const auto& t : texts)
    {
        SCOPED_TRACE(t.name);
        CProperties props;
        Make(1, 1).SerialiseToProperties(props, BASE);
        SetPropBytes(props, static_cast<unsigned short>(t.id), notUtf8, sizeof notUtf8);
        CChangeIntegrations read = Make(3, 3);
        EXPECT_THROW(read.SerialiseFromProperties(props, BASE), VCM::EBufferEncodingError);
        EXPECT_TRUE(read == Make(3, 3));
    }
    {
        // An entry that runs past the end of the list, after the change count.
        CProperties props;
        SetPropUInt16(props, BASE, 1);
        const size_t good = props.GetSize();
        unsigned char* blob = props.GetBufferForWrite(good + 3);
        blob[good] = 0x03;
        blob[good + 1] = 0xE9;
        blob[good + 2] = 0x00;
        CChangeIntegrations read = Make(3, 3);
        EXPECT_THROW(read.SerialiseFromProperties(props, BASE), VCM::EPropertiesFormatError);
        EXPECT_TRUE(read == Make(3, 3));
    }

    struct
    {
        const char* name;
        TChangeInteg bad;
    } values[] = {
        {"a text over 65534 bytes", Change(1, 0, 1, CString(L'x', 65535).wc_str(), true)},
        {"a text with no UTF-8 form", Change(1, 0, 1, L"ok", true, L"\x110000")},
    };
    for (const auto& v : values)
    {
        SCOPED_TRACE(v.name);
        CProperties props;
        props.SetProperty(static_cast<unsigned short>(4), 12u);
        Make(2, 2).SerialiseToProperties(props, BASE);
        const CProperties before = props;
        CChangeIntegrations list = Make(1, 0);
        list.AddInteg(v.bad);
        EXPECT_ANY_THROW(list.SerialiseToProperties(props, BASE));
        EXPECT_FALSE(props != before);
    }
}

TEST(VDBChangeIntegrations, ChildrenWalkInListOrder)
{
    const unsigned int parents[] = {0, 5, 0, 7, 5, 0};
    CChangeIntegrations list;
    for (unsigned int k = 0; k < 6; ++k)
    {
        list.AddInteg(Change(k + 1, parents[k], 1, L"c", false));
        list.AddInteg(Issue(k + 1, parents[k], L"i", false));
    }
    struct
    {
        unsigned int parent;
        std::vector<unsigned int> ids;
    } cases[] = {{0, {1, 3, 6}}, {5, {2, 5}}, {7, {4}}, {9, {}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parent);
        std::vector<unsigned int> changes, issues;
        __POSITION* pos = nullptr;
        TChangeInteg change;
        while (list.GetNextChildOf(pos, c.parent, change))
            changes.push_back(change.ID);
        __POSITION* const end = pos;
        EXPECT_FALSE(list.GetNextChildOf(pos, c.parent, change)) << "after the last";
        EXPECT_EQ(pos, end);
        pos = nullptr;
        TIssueInteg issue;
        while (list.GetNextChildOf(pos, c.parent, issue))
            issues.push_back(issue.ID);
        EXPECT_EQ(changes, c.ids);
        EXPECT_EQ(issues, c.ids);
    }
}

TEST(VDBChangeIntegrations, MergeAddsOnlyNewIDs)
{
    CChangeIntegrations list = Make(3, 3);
    list.MergeWith(list);
    EXPECT_TRUE(list == Make(3, 3)) << "merging a list with itself adds nothing";

    CChangeIntegrations mine;
    mine.AddInteg(Change(1, 0, 1, L"a", true));
    mine.AddInteg(Change(2, 0, 1, L"b", true));
    mine.AddInteg(Issue(10, 1, L"I-10", true));
    CChangeIntegrations theirs;
    theirs.AddInteg(Change(4, 0, 2, L"d", false));
    theirs.AddInteg(Change(2, 0, 2, L"other b", false));
    theirs.AddInteg(Change(3, 0, 2, L"c", false));
    theirs.AddInteg(Change(4, 0, 2, L"second d", false));
    theirs.AddInteg(Issue(10, 2, L"other", false));
    theirs.AddInteg(Issue(11, 2, L"I-11", false));
    mine.MergeWith(theirs);

    CChangeIntegrations expected;
    expected.AddInteg(Change(1, 0, 1, L"a", true));
    expected.AddInteg(Change(2, 0, 1, L"b", true));
    expected.AddInteg(Change(4, 0, 2, L"d", false));
    expected.AddInteg(Change(3, 0, 2, L"c", false));
    expected.AddInteg(Issue(10, 1, L"I-10", true));
    expected.AddInteg(Issue(11, 2, L"I-11", false));
    EXPECT_TRUE(mine == expected);
}

namespace
{

// Stands in for the repository's stream list: the paths of a few streams, and the questions
// asked of it.
struct TStreamPaths
{
    std::vector<unsigned int> asked;

    CString GetPathFromID(unsigned int id, bool alternative)
    {
        asked.push_back(id);
        EXPECT_FALSE(alternative);
        switch (id)
        {
        case 4:
            return CString(L"main/dev");
        case 9:
            return CString(L"main/\u00E9t\u00E9");
        default:
            return CString();
        }
    }
};

} // namespace

TEST(VDBChangeIntegrations, StreamNamesResolveOncePerRun)
{
    CChangeIntegrations list;
    list.AddInteg(Change(1, 0, 0, L"a", true));          // stream 0: never asked
    list.AddInteg(Change(2, 0, 4, L"b", true));          // asked
    list.AddInteg(Change(3, 0, 4, L"c", true));          // same stream: remembered
    list.AddInteg(Change(4, 0, 9, L"d", true, L"kept")); // already set: skipped
    list.AddInteg(Change(5, 0, 4, L"e", true));          // still remembered
    list.AddInteg(Change(6, 0, 9, L"f", true));          // asked
    list.AddInteg(Change(7, 0, 6, L"g", true));          // unknown stream: asked, empty

    CChangeIntegrations untouched = list;
    untouched.ResolveStreamNames(static_cast<TStreamPaths*>(nullptr));
    EXPECT_TRUE(untouched == list);

    TStreamPaths streams;
    list.ResolveStreamNames(&streams);
    EXPECT_EQ(streams.asked, (std::vector<unsigned int>{4, 9, 6}));
    const wchar_t* paths[] = {L"",         L"main/dev",           L"main/dev", L"kept",
                              L"main/dev", L"main/\u00E9t\u00E9", L""};
    __POSITION* pos = nullptr;
    TChangeInteg integ;
    for (const wchar_t* path : paths)
    {
        ASSERT_TRUE(list.GetNextChildOf(pos, 0, integ));
        EXPECT_EQ(integ.GetStreamName(), CString(path)) << integ.ID;
    }
}

TEST(VDBChangeIntegrations, ValuesCompareEveryMember)
{
    const TChangeInteg change = MadeChange(1);
    const std::function<void(TChangeInteg&)> changeEdits[] = {
        [](TChangeInteg& c) { ++c.ID; },
        [](TChangeInteg& c) { ++c.ParentID; },
        [](TChangeInteg& c) { ++c.StreamID; },
        [](TChangeInteg& c) { c.ChangeRef = L"cs-1"; },
        [](TChangeInteg& c) { c.IsFull = !c.IsFull; },
        [](TChangeInteg& c) { c.StreamPath = L"Main/dev1"; },
    };
    for (const auto& edit : changeEdits)
    {
        TChangeInteg other = change;
        EXPECT_TRUE(other == change);
        edit(other);
        EXPECT_TRUE(other != change);
    }
    const TIssueInteg issue = MadeIssue(1);
    const std::function<void(TIssueInteg&)> issueEdits[] = {
        [](TIssueInteg& i) { ++i.ID; },
        [](TIssueInteg& i) { ++i.ParentID; },
        [](TIssueInteg& i) { i.IssueRef = L"iss-1"; },
        [](TIssueInteg& i) { i.IsFull = !i.IsFull; },
    };
    for (const auto& edit : issueEdits)
    {
        TIssueInteg other = issue;
        EXPECT_TRUE(other == issue);
        edit(other);
        EXPECT_TRUE(other != issue);
    }
    EXPECT_TRUE(TChangeInteg() == Change(0, 0, 0, L"", false));
    EXPECT_TRUE(TIssueInteg() == Issue(0, 0, L"", false));
    // The lists compare in order, each on its own.
    CChangeIntegrations ab, ba;
    ab.AddInteg(MadeChange(1));
    ab.AddInteg(MadeChange(2));
    ba.AddInteg(MadeChange(2));
    ba.AddInteg(MadeChange(1));
    EXPECT_TRUE(ab != ba);
    EXPECT_TRUE(Make(1, 0) != Make(1, 1));
}

// A changeset record keeps its integrations through the SQLite change table, beside its other
// properties, and a shorter list written over them reads back as itself.
TEST(VDBChangeIntegrations, ChangesetRecordKeepsThemInTheChangeTable)
{
    CTestDatabase db;
    CChangeTable table;
    CIdentity identity;
    identity.Generate();
    const auto open = [&]
    {
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        txn.Commit();
        ASSERT_TRUE(table.IsOpen());
    };
    const auto check = [&](const CChangeIntegrations& expected)
    {
        CIterator<TChangeRecord> it(&table, 0, nullptr);
        TChangeRecord stored;
        ASSERT_TRUE(it.GetFirst(&stored));
        CChangeIntegrations read;
        read.SerialiseFromProperties(stored.Props, BASE);
        EXPECT_TRUE(read == expected);
        EXPECT_EQ(stored.GetItemCount(), 12u);
        EXPECT_EQ(stored.GetClientIdentity(), identity);
    };

    open();
    {
        TChangeRecord record;
        record.ChangeID = L"merge/1";
        record.Props.SetProperty(static_cast<unsigned short>(4), 12u);
        record.SetClientIdentity(identity);
        Make(100, 4).SerialiseToProperties(record.Props, BASE);
        CTransaction txn(db.Get(), 60000);
        CIterator<TChangeRecord> it(&table, 0, &txn);
        it.Add(&record);
        txn.Commit();
    }
    check(Make(100, 4));
    {
        CTransaction txn(db.Get(), 60000);
        CIterator<TChangeRecord> it(&table, 0, &txn);
        TChangeRecord record;
        ASSERT_TRUE(it.GetFirst(&record, true));
        Make(2, 1).SerialiseToProperties(record.Props, BASE);
        it.Update(&record);
        txn.Commit();
    }
    table.Close();
    db.Reopen();
    open();
    check(Make(2, 1));
}
