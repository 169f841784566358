// The file-system steps shared by the engine's logged file commands and the database layer's
// file journal: each step, run once and then again as a redo after a crash would run it, with
// the disk checked after each run.

#include "tdb/TDBFileOps.h"
#include "common/TestTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

using namespace TARNIX;
using namespace TARNIX::TDB;
using TEST::CTempDir;

namespace
{

VCM::CString W(const std::string& s)
{
    return VCM::CString(wxString::FromUTF8(s.c_str()));
}

struct TStepCase
{
    const char* m_pszName;
    TCommand m_eCommand;
    const char* m_pszFirst;                             // below the root
    const char* m_pszSecond;                            // below the root; "" for none
    std::function<void(const CTempDir&)> m_fnSetUp;     // the disk before the step
    std::function<void(const CTempDir&)> m_fnCheckDone; // the disk after it (and after a redo)
};

const TStepCase s_atSteps[] = {
    {"add", cmdFileAdd, "a", "", [](const CTempDir& d) { d.WriteFile("a", "x"); },
     [](const CTempDir& d) { EXPECT_EQ("x", CTempDir::ReadFile(d.Sub("a"))); }},
    {"edit", cmdFileEdit, "a~1", "a",
     [](const CTempDir& d)
     {
         d.WriteFile("a", "old");
         d.WriteFile("a~1", "new");
     },
     [](const CTempDir& d)
     {
         EXPECT_EQ("new", CTempDir::ReadFile(d.Sub("a")));
         EXPECT_FALSE(TEST::CTempDir::Exists(d.Sub("a~1")));
     }},
    {"rename", cmdFileRename, "from", "to",
     [](const CTempDir& d)
     {
         d.WriteFile("from", "content");
         d.WriteFile("to", "replaced");
     },
     [](const CTempDir& d)
     {
         EXPECT_FALSE(TEST::CTempDir::Exists(d.Sub("from")));
         EXPECT_EQ("content", CTempDir::ReadFile(d.Sub("to")));
     }},
    {"rename by letter case", cmdFileRename, "name", "NAME",
     [](const CTempDir& d) { d.WriteFile("name", "n"); },
     [](const CTempDir& d) { EXPECT_EQ("n", CTempDir::ReadFile(d.Sub("NAME"))); }},
    {"delete file", cmdFileDelete, "f", "", [](const CTempDir& d) { d.WriteFile("f", "x"); },
     [](const CTempDir& d) { EXPECT_FALSE(TEST::CTempDir::Exists(d.Sub("f"))); }},
    {"delete read-only file", cmdFileDelete, "ro", "",
     [](const CTempDir& d) { ::chmod(d.WriteFile("ro", "x").c_str(), 0444); },
     [](const CTempDir& d) { EXPECT_FALSE(TEST::CTempDir::Exists(d.Sub("ro"))); }},
    {"delete folder of folders", cmdFileDelete, "dir", "",
     [](const CTempDir& d)
     {
         ::mkdir(d.Sub("dir").c_str(), 0775);
         ::mkdir(d.Sub("dir/sub").c_str(), 0775);
         ::mkdir(d.Sub("dir/sub/deeper").c_str(), 0775);
     },
     [](const CTempDir& d) { EXPECT_FALSE(TEST::CTempDir::Exists(d.Sub("dir"))); }},
    {"folder delete keeps files", cmdFolderDelete, "dir", "",
     [](const CTempDir& d)
     {
         d.WriteFile("dir/kept", "k");
         d.WriteFile("dir/sub/deep", "d");
         ::mkdir(d.Sub("dir/empty").c_str(), 0775);
         ::mkdir(d.Sub("dir/empty/deeper").c_str(), 0775);
     },
     [](const CTempDir& d)
     {
         EXPECT_EQ("k", CTempDir::ReadFile(d.Sub("dir/kept")));
         EXPECT_EQ("d", CTempDir::ReadFile(d.Sub("dir/sub/deep")));
         EXPECT_FALSE(TEST::CTempDir::Exists(d.Sub("dir/empty")));
     }},
    {"file delete of a folder keeps files", cmdFileDelete, "dir", "",
     [](const CTempDir& d) { d.WriteFile("dir/kept", "k"); },
     [](const CTempDir& d) { EXPECT_EQ("k", CTempDir::ReadFile(d.Sub("dir/kept"))); }},
    {"folder delete of a file", cmdFolderDelete, "f", "",
     [](const CTempDir& d) { d.WriteFile("f", "x"); },
     [](const CTempDir& d) { EXPECT_EQ("x", CTempDir::ReadFile(d.Sub("f"))); }},
    {"read-only", cmdFileReadonly, "f", "", [](const CTempDir& d) { d.WriteFile("f", "x"); },
     [](const CTempDir& d) { EXPECT_FALSE(TEST::CTempDir::Writable(d.Sub("f"))); }},
    {"writable", cmdFileWriteable, "f", "",
     [](const CTempDir& d) { ::chmod(d.WriteFile("f", "x").c_str(), 0444); },
     [](const CTempDir& d) { EXPECT_TRUE(TEST::CTempDir::Writable(d.Sub("f"))); }},
    {"folder add", cmdFolderAdd, "new/deeper", "", [](const CTempDir&) {},
     [](const CTempDir& d) { EXPECT_TRUE(TEST::CTempDir::Exists(d.Sub("new/deeper"))); }},
};

} // namespace

TEST(FileOpsTest, EveryStepHoldsItsRulesAndARedoOfADoneStepCountsAsDone)
{
    for (const TStepCase& c : s_atSteps)
    {
        SCOPED_TRACE(c.m_pszName);
        CTempDir dir;
        VCM::CFilePath root;
        ASSERT_TRUE(root.Parse(W(dir.Path())));
        c.m_fnSetUp(dir);
        VCM::CString first = W(dir.Sub(c.m_pszFirst));
        VCM::CString second = *c.m_pszSecond ? W(dir.Sub(c.m_pszSecond)) : VCM::CString();
        for (int run = 0; run < 2; ++run)
        {
            SCOPED_TRACE(run == 0 ? "first run" : "redo");
            VCM::CString text;
            EXPECT_TRUE(FileOps::CarryOut(root, c.m_eCommand, first, second, &text))
                << text.utf8_str();
            c.m_fnCheckDone(dir);
        }
    }
}

TEST(FileOpsTest, AStepWhoseWorkNeverHappenedAndCannotHappenFails)
{
    CTempDir dir;
    VCM::CFilePath root;
    ASSERT_TRUE(root.Parse(W(dir.Path())));
    VCM::CString text;
    // Neither name exists: this is no redo, the file is gone.
    EXPECT_FALSE(FileOps::CarryOut(root, cmdFileRename, W(dir.Sub("a")), W(dir.Sub("b")), &text));
    EXPECT_NE(text.Find(L"Failed to rename"), wxNOT_FOUND);
    EXPECT_FALSE(FileOps::CarryOut(root, cmdFileEdit, W(dir.Sub("c")), W(dir.Sub("t")), &text));
}

TEST(FileOpsTest, PathsOutsideTheRootOrThroughALinkLeadingOutAreRefused)
{
    CTempDir dir, outside;
    VCM::CFilePath root;
    ASSERT_TRUE(root.Parse(W(dir.Path())));
    std::string victim = outside.WriteFile("v", "keep");
    ASSERT_EQ(0, ::symlink(outside.Path().c_str(), dir.Sub("link").c_str()));
    const std::string inside = dir.WriteFile("in", "x");
    const std::string bad[] = {victim, dir.Path() + "/../" + outside.Path() + "/v",
                               dir.Sub("link/v"), dir.Path()};
    for (const std::string& path : bad)
    {
        SCOPED_TRACE(path);
        VCM::CString text;
        EXPECT_FALSE(FileOps::CarryOut(root, cmdFileDelete, W(path), VCM::CString(), &text));
        EXPECT_FALSE(FileOps::CarryOut(root, cmdFileRename, W(inside), W(path), &text));
        EXPECT_FALSE(FileOps::Undo(root, cmdFileAdd, W(path), &text));
    }
    EXPECT_EQ("keep", CTempDir::ReadFile(victim));
    EXPECT_EQ("x", CTempDir::ReadFile(inside));
}

TEST(FileOpsTest, UndoRemovesWhatTheTransactionPreparedAndNothingElse)
{
    CTempDir dir;
    VCM::CFilePath root;
    ASSERT_TRUE(root.Parse(W(dir.Path())));
    VCM::CString text;
    EXPECT_TRUE(FileOps::Undo(root, cmdFileAdd, W(dir.WriteFile("added", "x")), &text));
    EXPECT_FALSE(TEST::CTempDir::Exists(dir.Sub("added")));
    EXPECT_TRUE(FileOps::Undo(root, cmdFileEdit, W(dir.WriteFile("copy", "x")), &text));
    EXPECT_FALSE(TEST::CTempDir::Exists(dir.Sub("copy")));
    ASSERT_EQ(0, ::mkdir(dir.Sub("empty").c_str(), 0775));
    EXPECT_TRUE(FileOps::Undo(root, cmdFolderAdd, W(dir.Sub("empty")), &text));
    EXPECT_FALSE(TEST::CTempDir::Exists(dir.Sub("empty")));
    // A folder that holds a file stays, and the reason is given.
    dir.WriteFile("full/f", "x");
    EXPECT_FALSE(FileOps::Undo(root, cmdFolderAdd, W(dir.Sub("full")), &text));
    EXPECT_NE(text.Find(L"Failed to delete folder"), wxNOT_FOUND);
    EXPECT_TRUE(TEST::CTempDir::Exists(dir.Sub("full/f")));
    // An add whose path now holds a folder is not the transaction's file.
    EXPECT_TRUE(FileOps::Undo(root, cmdFileAdd, W(dir.Sub("full")), &text));
    EXPECT_TRUE(TEST::CTempDir::Exists(dir.Sub("full/f")));
}
