// The commit's long runs of independent edits and deletes, which are performed on several
// threads: the disk and the failures must be what performing them one by one gives, and a
// kill during the commit must leave a journal that the next open completes.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VDBTestDatabase.h"
#include "common/TestKilledChild.h"
#include "common/TestTempDir.h"
#include "vdb/VDBFileJournal.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using TARNIX::TEST::CTempDir;
using VCM::CString;

namespace
{

// Files a commit of edits works on: "f<i>/n<i>" in eight folders, each replaced by its
// temporary "f<i>/n<i>~t".
std::string Target(int i)
{
    return "f" + std::to_string(i % 8) + "/n" + std::to_string(i);
}

// Writes the old content of `count` targets below prefix and the new one of their
// temporaries; hands each edit to add.
void RecordEdits(const CTempDir& dir, const std::string& prefix, int count,
                 const std::function<void(int, const TFileOp&)>& add)
{
    for (int i = 0; i < count; ++i)
    {
        const std::string target = dir.WriteFile(prefix + Target(i), "old" + std::to_string(i));
        const std::string temp =
            dir.WriteFile(prefix + Target(i) + "~t", "new" + std::to_string(i));
        add(i, {FileOpEdit, W(target), W(temp)});
    }
}

constexpr int kRunEdits = 300;

struct TRunCase
{
    const char* m_pszName;
    // Makes what the case needs before the edits are written.
    std::function<void(const CTempDir&)> m_fnSetUp;
    // Records more operations after edit i (of kRunEdits) was recorded.
    std::function<void(const CTempDir&, CFileJournal&, int)> m_fnAfter;
    // The disk beyond the edits, and the failures reported.
    std::function<void(const CTempDir&, const CString&)> m_fnCheck;
    std::vector<int> m_aOwnTargets; // targets the case checks itself
};

const TRunCase s_atRunCases[] = {
    {"edits only",
     [](const CTempDir&) {},
     [](const CTempDir&, CFileJournal&, int) {},
     [](const CTempDir&, const CString& failures) { EXPECT_EQ(CString(), failures); },
     {}},
    // The same file edited twice: the later content stays.
    {"one file twice",
     [](const CTempDir&) {},
     [](const CTempDir& d, CFileJournal& j, int i)
     {
         if (i == 200)
             j.Record({FileOpEdit, W(d.Sub("f1/n1")), W(d.WriteFile("f1/n1~u", "later"))});
     },
     [](const CTempDir& d, const CString& failures)
     {
         EXPECT_EQ(CString(), failures);
         EXPECT_EQ("later", CTempDir::ReadFile(d.Sub("f1/n1")));
     },
     {1}},
    // The same file edited again right after, in the folder of the edit before; the two
    // would end one thread's slice and start the next one's.
    {"one file twice in a row",
     [](const CTempDir&) {},
     [](const CTempDir& d, CFileJournal& j, int i)
     {
         if (i == 223)
             j.Record({FileOpEdit, W(d.Sub("f7/n223")), W(d.WriteFile("f7/n223~u", "later"))});
     },
     [](const CTempDir& d, const CString& failures)
     {
         EXPECT_EQ(CString(), failures);
         EXPECT_EQ("later", CTempDir::ReadFile(d.Sub("f7/n223")));
     },
     {223}},
    // One file reached by its own path and through a link to its folder: the order holds.
    {"one file through a link",
     [](const CTempDir& d)
     {
         ASSERT_EQ(0, ::mkdir(d.Sub("f0").c_str(), 0775));
         ASSERT_EQ(0, ::symlink(d.Sub("f0").c_str(), d.Sub("alias").c_str()));
     },
     [](const CTempDir& d, CFileJournal& j, int i)
     {
         if (i == 200)
             j.Record({FileOpEdit, W(d.Sub("alias/n0")), W(d.WriteFile("f0/n0~u", "later"))});
     },
     [](const CTempDir& d, const CString& failures)
     {
         EXPECT_EQ(CString(), failures);
         EXPECT_EQ("later", CTempDir::ReadFile(d.Sub("f0/n0")));
     },
     {0}},
    // A file replaced by an earlier edit is the new content of a later one beside it: the
    // later rename takes what the earlier one left. The two would start a thread's slice
    // and end the one before, so the later one would mostly run first.
    {"new content an earlier edit made",
     [](const CTempDir&) {},
     [](const CTempDir& d, CFileJournal& j, int i)
     {
         if (i == 31)
             j.Record({FileOpEdit, W(d.WriteFile("f7/y", "old y")), W(d.Sub("f7/n31"))});
     },
     [](const CTempDir& d, const CString& failures)
     {
         EXPECT_EQ(CString(), failures);
         EXPECT_EQ("new31", CTempDir::ReadFile(d.Sub("f7/y")));
         EXPECT_FALSE(CTempDir::Exists(d.Sub("f7/n31")));
     },
     {31}},
    // Failures come one line each, in recording order, naming their paths.
    {"failures",
     [](const CTempDir&) {},
     [](const CTempDir& d, CFileJournal& j, int i)
     {
         if (i == 20)
             j.Record({FileOpEdit, W(d.Sub("f3/gone1")), W(d.Sub("f3/gone1~t"))});
         if (i == 250)
             j.Record({FileOpEdit, W(d.Sub("f4/gone2")), W(d.Sub("f4/gone2~t"))});
     },
     [](const CTempDir& d, const CString& failures)
     {
         const std::string text = failures.utf8_str().data();
         const size_t first = text.find(d.Sub("f3/gone1"));
         const size_t second = text.find(d.Sub("f4/gone2"));
         EXPECT_NE(std::string::npos, first) << text;
         EXPECT_NE(std::string::npos, second) << text;
         EXPECT_LT(first, second) << text;
         EXPECT_EQ(2, failures.Freq(L'\n')) << text;
     },
     {}},
    // Names beyond ASCII, and names that differ in case only, inside a run.
    {"names beyond ASCII",
     [](const CTempDir&) {},
     [](const CTempDir& d, CFileJournal& j, int i)
     {
         if (i != 150)
             return;
         for (const char* name : {"f2/\xC3\x84rger", "f2/\xC3\xA4rger", "f3/Case", "f3/case"})
         {
             const std::string target = d.WriteFile(name, "old");
             j.Record({FileOpEdit, W(target),
                       W(d.WriteFile(std::string(name) + "~t", std::string("new ") + name))});
         }
     },
     [](const CTempDir& d, const CString& failures)
     {
         EXPECT_EQ(CString(), failures);
         for (const char* name : {"f2/\xC3\x84rger", "f2/\xC3\xA4rger", "f3/Case", "f3/case"})
         {
             EXPECT_EQ(std::string("new ") + name, CTempDir::ReadFile(d.Sub(name))) << name;
         }
     },
     {}},
    // Deletes of other files among the edits run with them; every deleted file is gone.
    {"deletes among the edits",
     [](const CTempDir&) {},
     [](const CTempDir& d, CFileJournal& j, int i)
     {
         if (i % 3 == 0)
             j.Record({FileOpDelete, W(d.WriteFile(Target(i) + "~d", "stale")), CString()});
     },
     [](const CTempDir& d, const CString& failures)
     {
         EXPECT_EQ(CString(), failures);
         for (int i = 0; i < kRunEdits; i += 3)
         {
             EXPECT_FALSE(CTempDir::Exists(d.Sub(Target(i) + "~d"))) << i;
         }
     },
     {}},
    // A file edited and deleted later, and one deleted and then made again by an edit: the
    // order of the two steps holds.
    {"a file edited, then deleted, and one deleted, then edited",
     [](const CTempDir&) {},
     [](const CTempDir& d, CFileJournal& j, int i)
     {
         if (i == 200)
             j.Record({FileOpDelete, W(d.Sub("f1/n1")), CString()});
         if (i == 40)
             j.Record({FileOpDelete, W(d.WriteFile("f2/back", "old back")), CString()});
         if (i == 41)
             j.Record({FileOpEdit, W(d.Sub("f2/back")), W(d.WriteFile("f2/back~t", "back"))});
     },
     [](const CTempDir& d, const CString& failures)
     {
         EXPECT_EQ(CString(), failures);
         EXPECT_FALSE(CTempDir::Exists(d.Sub("f1/n1")));
         EXPECT_EQ("back", CTempDir::ReadFile(d.Sub("f2/back")));
     },
     {1}},
    // Folder steps, renames and mode changes keep their place between the edits.
    {"other steps between",
     [](const CTempDir&) {},
     [](const CTempDir& d, CFileJournal& j, int i)
     {
         if (i != 100)
             return;
         j.Record({FileOpFolderAdd, W(d.Sub("made")), CString()});
         j.Record({FileOpRename, W(d.Sub("f5/n5")), W(d.Sub("made/moved"))});
         j.Record({FileOpMakeReadonly, W(d.Sub("made/moved")), CString()});
     },
     [](const CTempDir& d, const CString& failures)
     {
         EXPECT_EQ(CString(), failures);
         EXPECT_EQ("new5", CTempDir::ReadFile(d.Sub("made/moved")));
         EXPECT_FALSE(CTempDir::Writable(d.Sub("made/moved")));
         EXPECT_FALSE(CTempDir::Exists(d.Sub("f5/n5")));
     },
     {5}},
};

TEST(VDBJournalParallel, LongRunsOfEditsEndAsOneByOne)
{
    for (const TRunCase& c : s_atRunCases)
    {
        SCOPED_TRACE(c.m_pszName);
        CTempDir dir;
        VCM::CFilePath root;
        root.Parse(W(dir.Path()));
        CFileJournal journal(root);
        c.m_fnSetUp(dir);
        RecordEdits(dir, "", kRunEdits,
                    [&](int i, const TFileOp& op)
                    {
                        journal.Record(op);
                        c.m_fnAfter(dir, journal, i);
                    });
        c.m_fnCheck(dir, journal.PerformCommit());
        for (const TFileOp& op : journal.GetOps())
        {
            if (op.m_eType == FileOpEdit)
            {
                EXPECT_FALSE(CTempDir::Exists(op.m_strPath2.utf8_str().data()))
                    << op.m_strPath2.utf8_str().data();
            }
        }
        for (int i = 0; i < kRunEdits; ++i)
        {
            if (std::find(c.m_aOwnTargets.begin(), c.m_aOwnTargets.end(), i) ==
                c.m_aOwnTargets.end())
            {
                EXPECT_EQ("new" + std::to_string(i), CTempDir::ReadFile(dir.Sub(Target(i))))
                    << Target(i);
            }
        }
    }
}

class VDBJournalKill : public ::testing::TestWithParam<const wchar_t*>
{
protected:
    // The workspace folder "ws" of the database's folder as its journal root, and the test
    // table made in it.
    static void MakeRootAndTable(CTestDatabase& db, VCM::CFilePath& root)
    {
        const std::string ws = db.Dir().Sub("ws");
        ASSERT_EQ(0, ::mkdir(ws.c_str(), 0775));
        root.Parse(W(ws));
        db->SetJournalRoot(root);
        CTestTable table;
        CTransaction create(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &create, false);
        create.Commit();
    }
    // In the child: the database opened again on the root, one row of the number added in txn.
    static void AddRowAfterReopen(CTestDatabase& db, const VCM::CFilePath& root, CTestTable& table,
                                  unsigned int id, std::unique_ptr<CTransaction>& txn)
    {
        db.Reopen();
        db->SetJournalRoot(root);
        txn = std::make_unique<CTransaction>(db.Get(), 60000);
        table.Open(db.Get(), nullptr, txn.get(), false);
        CIterator<TTestRow> it(&table, 0, txn.get());
        TTestRow row;
        row.ID = id;
        it.Add(&row);
        it.Close();
    }
};

// A commit of many edits killed at points during its file operations: at the next open the
// records are there and every file holds its new content, or neither.
TEST_P(VDBJournalKill, AKillDuringTheEditsIsCompletedAtTheNextOpen)
{
    constexpr int kEdits = 400;
    for (int killUs : {0, 300, 1000, 3000, 6000, 10000, 20000})
    {
        SCOPED_TRACE("kill after " + std::to_string(killUs) + " us");
        CTestDatabase db(GetParam());
        const std::string ws = db.Dir().Sub("ws");
        VCM::CFilePath root;
        ASSERT_NO_FATAL_FAILURE(MakeRootAndTable(db, root));
        std::vector<TFileOp> ops;
        RecordEdits(db.Dir(), "ws/", kEdits, [&](int, const TFileOp& op) { ops.push_back(op); });
        db.Close();

        const TARNIX::TEST::TChildReport report = TARNIX::TEST::RunChildAndKill(
            [&](int fd)
            {
                CTestTable table;
                std::unique_ptr<CTransaction> owned;
                AddRowAfterReopen(db, root, table, 7, owned);
                CTransaction& txn = *owned;
                for (const TFileOp& op : ops)
                    txn.FileEdit(op.m_strPath1, op.m_strPath2);
                txn.CommitPhase1();
                (void)!::write(fd, "renaming\n", 9);
                txn.CommitPhase2();
                (void)!::write(fd, "done\n", 5);
            },
            "renaming", killUs);
        ASSERT_NE(std::string::npos, report.m_strText.find("renaming")) << report.m_strText;

        int renamed = 0;
        for (const TFileOp& op : ops)
            renamed += !CTempDir::Exists(op.m_strPath2.utf8_str().data());
        RecordProperty("renamed_before_open_" + std::to_string(killUs), renamed);

        db.Reopen();
        db->SetJournalRoot(root);
        CTestTable table;
        table.Open(db.Get(), nullptr, nullptr, false);
        CIterator<TTestRow> it(&table, 0, nullptr);
        TTestRow row;
        row.ID = 7;
        EXPECT_TRUE(it.GetEqual(&row)); // killed only after the records were committed
        it.Close();
        for (int i = 0; i < kEdits; ++i)
        {
            EXPECT_EQ("new" + std::to_string(i), CTempDir::ReadFile(ws + "/" + Target(i)));
            EXPECT_FALSE(CTempDir::Exists(ws + "/" + Target(i) + "~t"));
        }
    }
}

// A commit of many deletions killed at points during them, or right after it returned while
// the blocks of what it deleted are still being freed: at the next open the records are there,
// every deleted file is gone and every other file stays as it was.
TEST_P(VDBJournalKill, AKillDuringOrRightAfterTheDeletionsLeavesThemAllDone)
{
    constexpr int kDeletions = 600;
    for (int killUs : {0, 1000, 5000, 20000, 60000})
    {
        SCOPED_TRACE("kill after " + std::to_string(killUs) + " us");
        CTestDatabase db(GetParam());
        const std::string ws = db.Dir().Sub("ws");
        VCM::CFilePath root;
        ASSERT_NO_FATAL_FAILURE(MakeRootAndTable(db, root));
        for (int i = 0; i < kDeletions; ++i)
        {
            db.Dir().WriteFile("ws/gone" + std::to_string(i), std::string(3000, 'x'));
            db.Dir().WriteFile("ws/kept" + std::to_string(i), "kept" + std::to_string(i));
        }
        db.Close();

        const TARNIX::TEST::TChildReport report = TARNIX::TEST::RunChildAndKill(
            [&](int fd)
            {
                CTestTable table;
                std::unique_ptr<CTransaction> owned;
                AddRowAfterReopen(db, root, table, 9, owned);
                CTransaction& txn = *owned;
                for (int i = 0; i < kDeletions; ++i)
                    txn.FileDelete(W(ws + "/gone" + std::to_string(i)));
                txn.CommitPhase1();
                (void)!::write(fd, "deleting\n", 9);
                txn.CommitPhase2();
                (void)!::write(fd, "done\n", 5);
                // Ends here or is killed: what the commit deleted may still be being freed.
                ::pause();
            },
            "deleting", killUs);
        ASSERT_NE(std::string::npos, report.m_strText.find("deleting")) << report.m_strText;

        db.Reopen();
        db->SetJournalRoot(root);
        CTestTable table;
        table.Open(db.Get(), nullptr, nullptr, false);
        CIterator<TTestRow> it(&table, 0, nullptr);
        TTestRow row;
        row.ID = 9;
        EXPECT_TRUE(it.GetEqual(&row));
        it.Close();
        for (int i = 0; i < kDeletions; ++i)
        {
            EXPECT_FALSE(CTempDir::Exists(ws + "/gone" + std::to_string(i))) << i;
            EXPECT_EQ("kept" + std::to_string(i),
                      CTempDir::ReadFile(ws + "/kept" + std::to_string(i)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, VDBJournalKill,
                         ::testing::Values(L"type=sqlite;path=%s;create=1",
                                           L"type=native;path=%s;create=1"));

} // namespace
