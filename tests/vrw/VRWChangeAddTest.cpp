#include "VRWChangeFixture.h"

#include "vcm/VCMIntegration.h"
#include "vfh/VFHWriteStream.h"
#include "vrw/VRWLockProxy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

namespace TARNIX::TEST
{

namespace
{

using VDB::TChangeItemRecord;
using VDB::TFileRevRecord;
using VDB::TFolderRevRecord;

class CChangeAddTest : public CChangeFixture
{
protected:
    void SetUp() override
    {
        CChangeFixture::SetUp();
        AddStandardTypes();
    }
    void Write(const std::string& relative, const std::string& bytes)
    {
        const std::string full = RootText() + "/" + relative;
        Run("mkdir -p \"$(dirname '" + full + "')\"");
        std::ofstream(full, std::ios::binary) << bytes;
    }
    std::string Full(const std::string& relative) const { return RootText() + "/" + relative; }
    bool Writeable(const std::string& relative)
    {
        struct stat st;
        return ::lstat(Full(relative).c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
    }
    std::vector<TFolderRevRecord> FolderRevs(unsigned int folder)
    {
        std::vector<TFolderRevRecord> out;
        for (const auto& rev : Rows<TFolderRevRecord>(DB().GetFolderRevTable()))
            if (rev.ID == folder)
                out.push_back(rev);
        return out;
    }
    std::unique_ptr<TFileRevRecord> FileRev(unsigned int file, unsigned int stream,
                                            unsigned int revision)
    {
        for (const auto& rev : Rows<TFileRevRecord>(DB().GetFileRevTable()))
            if (rev.ID == file && rev.StreamID == stream && rev.Revision == revision)
                return std::make_unique<TFileRevRecord>(rev);
        return nullptr;
    }
    // A deleted file of the parent stream in the root with its full text stored.
    unsigned int DeletedFile(const wchar_t* name, const std::string& text)
    {
        CWorkspaceBuilder builder(DB());
        const unsigned int id =
            builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, name, L"application/generic", true);
        StoreFullText(id, VRW::WS_STREAM_PARENT, text);
        return id;
    }
};

TEST_P(CChangeAddTest, AddResultsAsATable)
{
    Write(".tnxignore", "*.o\n");
    Write("new.txt", "a\nb\n");
    Write("junk.o", "x");
    Write("new.txt.tnx~1", "left by an interrupted write");
    Write("new.txt~1", "a user's");
    Write(".new.txt.tnx-0123456789ab", "a write stream's");
    // The write stream's mark only at the end of the name's last item, hexadecimal digits and a
    // number after it, the last mark of several; anything else is a file to add.
    const char* const temporaries[] = {".a.tnx-0123456789ab-7", ".b.tnx-.tnx-0123456789AB",
                                       ".c.tnx-x.tnx-0123456789ab-12"};
    const char* const files[] = {".d.tnx-0123456789abc", ".e.tnx-0123456789ab-", "f.tnx-01234567",
                                 "g.tnx-0123456789ab/h.txt", ".i.tnx-0123456789ab-7.c"};
    for (const char* name : temporaries)
        Write(name, "a write stream's");
    for (const char* name : files)
        Write(name, "a file");
    ::mkdir(Full(".tarnix").c_str(), 0777);
    Write(".tarnix/inside.txt", "db");
    ASSERT_EQ(0, ::symlink("nowhere", Full("dangling").c_str()));

    struct
    {
        const wchar_t* m_pPath;
        bool m_bReport;
        unsigned int m_nResult;
        const wchar_t* m_pShown; // message id or warning text start; null: nothing
    } cases[] = {
        {L"/.tnxignore", false, 0, nullptr},
        {L"/new.txt", false, 0, nullptr},
        {L"/new.txt", false, 2, nullptr},
        {L"/new.txt", true, 2, L"W0033"},
        {L"/missing.txt", false, 4, L"Unable to add missing file"},
        {L"/dangling", false, 0, nullptr},
        {L"/junk.o", false, 0, L"I0030"},
        {L"/new.txt.tnx~1", false, 0, L"I0030"},
        {L"/new.txt~1", false, 0, nullptr},
        {L"/.new.txt.tnx-0123456789ab", false, 0, L"I0030"},
        {L"/.tarnix/inside.txt", false, 0, L"I0055"},
        {L"/_TARNIX/x.txt", false, 0, L"I0055"},
        {L"/.a.tnx-0123456789ab-7", false, 0, L"I0030"},
        {L"/.b.tnx-.tnx-0123456789AB", false, 0, L"I0030"},
        {L"/.c.tnx-x.tnx-0123456789ab-12", false, 0, L"I0030"},
        {L"/.d.tnx-0123456789abc", false, 0, nullptr},
        {L"/.e.tnx-0123456789ab-", false, 0, nullptr},
        {L"/f.tnx-01234567", false, 0, nullptr},
        {L"/g.tnx-0123456789ab/h.txt", false, 0, nullptr},
        {L"/.i.tnx-0123456789ab-7.c", false, 0, nullptr},
    };
    TChangeProxyRef proxy = Quiet();
    for (const auto& c : cases)
    {
        ForgetShown();
        VCM::CFilePath path = WSPath(c.m_pPath);
        EXPECT_EQ(c.m_nResult,
                  proxy->AddFile(path, false, nullptr, c.m_bReport, VCM::CString(), VCM::CString()))
            << Narrow(c.m_pPath);
        if (c.m_pShown)
        {
            EXPECT_TRUE(WasShown(c.m_pShown)) << Narrow(c.m_pPath);
        }
        else if (!m_pConnection->m_aMessages.empty())
            ADD_FAILURE() << Narrow(c.m_pPath) << ": "
                          << Narrow(VCM::CString(m_pConnection->m_aMessages[0].m_strText));
    }
    // Read-only only once committed; a link never.
    EXPECT_TRUE(Writeable("new.txt"));
    EXPECT_EQ(0, proxy->Commit());
    proxy = TChangeProxyRef();
    EXPECT_FALSE(Writeable("new.txt"));

    const auto items = Items();
    // The ignore file, the file and the link, the user's new.txt~1, then the five files with
    // the mark elsewhere and the folder add of the one in a folder.
    ASSERT_EQ(10u, items.size());
    EXPECT_EQ(VCM::CString(L"/new.txt"), items[1].Path.GeneratePath());
    const TChangeItemRecord& link = items[2];
    EXPECT_EQ(VCM::CString(L"application/symlink"), link.MIMEType);
    const auto rev = FileRev(items[1].FileID, VRW::WS_STREAM_LOCAL, 1);
    ASSERT_TRUE(rev);
    EXPECT_EQ(0x40u, rev->Options);
    EXPECT_EQ(items[1].Item, rev->ChangeItem);
    EXPECT_EQ(VCM::CString(L"text/plain"), rev->MIMEType);
    // The test connection knows no server version: the hash is made at once.
    EXPECT_EQ(Sha1Hex("a\nb\n"), Hex(rev->RevHash));
    const auto linkRev = FileRev(link.FileID, VRW::WS_STREAM_LOCAL, 1);
    ASSERT_TRUE(linkRev);
    EXPECT_EQ(Sha1Hex("nowhere"), Hex(linkRev->RevHash));

    ::unlink(Full("junk.o").c_str());
    ::unlink(Full("new.txt.tnx~1").c_str());
    ::unlink(Full(".new.txt.tnx-0123456789ab").c_str());
    for (const char* name : temporaries)
        ::unlink(Full(name).c_str());
    ExpectClean();
}

// The database folder's check judges a file's disk folder once and keeps the verdict for the
// files after it: in any order of files of many folders, with the verdict carried from file to
// file, every answer is the one a parse of the whole disk path gives.
TEST(CAddDatabaseFolderTest, FolderVerdictsAnswerAsTheWholePath)
{
    const wchar_t* const databases[] = {L"/home/u/db", L"/w/Root/.tarnix", L"/top", L""};
    const wchar_t* const externals[] = {L"/home/u/db",
                                        L"/home/u/DB",
                                        L"/home/u/db/x",
                                        L"/home/u/db/x/y",
                                        L"/home/u/dbx",
                                        L"/home/u/d",
                                        L"/home/u/x",
                                        L"/home/x",
                                        L"/home/u\\db",
                                        L"/home/u/db\\z",
                                        L"/home//u/db/q",
                                        L"/home/u/db/",
                                        L"/x",
                                        L"/top",
                                        L"/top/a",
                                        L"/topx/a",
                                        L"/w/Root/.tarnix",
                                        L"/w/Root/.tarnix/ws",
                                        L"/w/Root/a.c",
                                        L"/w/Root/.TARNIX",
                                        L"",
                                        L"relative/db",
                                        L"/home/u/db/\xe9",
                                        L"/home/u/\xe9/db"};
    auto parsed = [](const wchar_t* text)
    {
        VCM::CFilePath path;
        EXPECT_TRUE(path.Parse(VCM::CString(text)));
        return path;
    };
    const VCM::CFilePath plain = parsed(L"/a/f.c");
    std::mt19937 random(129);
    for (const wchar_t* text : databases)
    {
        VCM::CFilePath database;
        if (*text != L'\0')
        {
            ASSERT_TRUE(database.Parse(VCM::CString(text)));
        }
        auto whole = [&database](const VCM::CString& external)
        {
            VCM::CFilePath local;
            return !external.empty() && database.GetItemCount() > 0 && local.Parse(external) &&
                   local.IsSupersetOf(database, nullptr, true);
        };
        std::vector<VCM::CString> order(std::begin(externals), std::end(externals));
        for (int round = 0; round < 6; ++round)
        {
            // In the listed order, backwards, then shuffled with repeats side by side.
            if (round == 1)
                std::reverse(order.begin(), order.end());
            if (round >= 2)
            {
                std::shuffle(order.begin(), order.end(), random);
                order.insert(order.begin() + 3, order[2]);
            }
            VRW::TDatabaseFolderVerdict carried;
            for (const VCM::CString& external : order)
            {
                VRW::TDatabaseFolderVerdict fresh;
                const bool expected = whole(external);
                EXPECT_EQ(expected, VRW::LiesInDatabaseFolder(database, plain, external, carried))
                    << VCM::CString(text).utf8_str().data() << " / " << external.utf8_str().data()
                    << " round " << round;
                EXPECT_EQ(expected, VRW::LiesInDatabaseFolder(database, plain, external, fresh))
                    << VCM::CString(text).utf8_str().data() << " / " << external.utf8_str().data();
            }
        }
        // A workspace path with an item named as a database folder lies there, whatever the disk
        // path says.
        VRW::TDatabaseFolderVerdict verdict;
        EXPECT_TRUE(VRW::LiesInDatabaseFolder(database, parsed(L"/_Tarnix/f.c"),
                                              VCM::CString(L"/elsewhere/f.c"), verdict));
    }
}

// An item of the workspace path named as a database folder puts the file there: the names are
// matched without regard to case as a comparison of the whole texts does, and nothing else of
// seven characters or of a similar name matches.
TEST(CAddDatabaseFolderTest, ItemsNamedAsTheDatabaseFolderAsTheTextsCompare)
{
    const wchar_t* const items[] = {L".tarnix",
                                    L"_tarnix",
                                    L".TARNIX",
                                    L"_TarNix",
                                    L".tarni",
                                    L".tarnixx",
                                    L"tarnix",
                                    L"x.tarnix",
                                    L"-tarnix",
                                    L"..tarnix",
                                    L".tarnix ",
                                    L"_tarnix.c",
                                    L"f0000.c",
                                    L"dir0001",
                                    L".tarn\x130x",
                                    L".tarn\x131x",
                                    (L".\x163"
                                     L"arnix"),
                                    L"_TARNI",
                                    L".",
                                    L"_"};
    // The answer of a comparison of the whole texts, each character lowered.
    auto named = [](const wchar_t* item)
    {
        return VCM::CString(item).CmpNoCase(L".tarnix") == 0 ||
               VCM::CString(item).CmpNoCase(L"_tarnix") == 0;
    };
    VCM::CFilePath database;
    ASSERT_TRUE(database.Parse(VCM::CString(L"/w/Root/db")));
    const VCM::CString elsewhere(L"/elsewhere/f.c");
    for (const wchar_t* item : items)
    {
        const std::wstring name(item);
        for (const std::wstring& text : {L"/a/" + name + L"/f.c", L"/a/" + name, L"/" + name})
        {
            VCM::CFilePath path;
            ASSERT_TRUE(path.Parse(VCM::CString(text.c_str()))) << VCM::CString(item).utf8_str();
            VRW::TDatabaseFolderVerdict verdict;
            EXPECT_EQ(named(item), VRW::LiesInDatabaseFolder(database, path, elsewhere, verdict))
                << VCM::CString(text.c_str()).utf8_str().data();
        }
    }
    // The table holds names of both answers.
    const auto matching = std::count_if(std::begin(items), std::end(items), named);
    EXPECT_GE(matching, 4);
    EXPECT_LT(matching, static_cast<long>(std::size(items)) - 10);
}

// Temporaries left beside a file by an interrupted edit or sync carry the temporaries' mark,
// also in the forms cut to fit a long name, and are skipped; every other name is a user's file
// and is added, also one that ends in "~" and a number beside a file of the stem's name.
TEST_P(CChangeAddTest, OnlyNamesWithTheTemporariesMarkAreSkipped)
{
    auto times = [](const std::string& unit, size_t n)
    {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += unit;
        return out;
    };
    const std::string ascii = times("x", 120) + ".txt"; // 124 characters
    Write(ascii, "long");
    Write("notes", "the user's");
    Write("s.txt", "short");
    struct
    {
        std::string m_strName;
        bool m_bSkipped;
    } cases[] = {
        {ascii.substr(0, 112) + ".tnx~1", true},      // an edit's, cut
        {ascii.substr(0, 119) + ".tnx~7", true},      // the sync's, cut
        {times("\xe3\x81\x82", 80) + ".tnx~3", true}, // cut to fit the bytes
        {"s.txt.tnx~3", true},
        {"s.txt.tnx~3l0", true}, // the link made beside a sync's temporary
        {"notes~2", false},
        {"s.txt~1", false},
        {"s.txt~s.txt3", false},
        {".tnx~1", false},
        {"s.txt.tnx~", false},
        {"s.tnx", false},
    };
    TChangeProxyRef proxy = Quiet();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_strName);
        Write(c.m_strName, "content");
        ForgetShown();
        VCM::CFilePath path =
            WSPath(VCM::CString(("/" + c.m_strName).c_str(), wxConvUTF8).wc_str());
        EXPECT_EQ(0u, proxy->AddFile(path, false, nullptr, false, VCM::CString(), VCM::CString()));
        EXPECT_EQ(c.m_bSkipped, WasShown(L"I0030"));
    }
    EXPECT_EQ(0, proxy->Commit());
    proxy = TChangeProxyRef();
    size_t added = 0;
    for (const auto& c : cases)
        added += c.m_bSkipped ? 0 : 1;
    EXPECT_EQ(added, Items().size());
}

TEST_P(CChangeAddTest, CheckedOutStaysWriteableAndIsLocked)
{
    Write("f.bin", std::string("\0\1\2", 3));
    VCM::TIntegrations integrations;
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"/f.bin");
        EXPECT_EQ(0u, proxy->AddFile(path, true, &integrations, false, VCM::CString(),
                                     VCM::CString(L"mine")));
        EXPECT_EQ(0, proxy->Commit());
    }
    EXPECT_TRUE(Writeable("f.bin"));
    const auto locks = Locks();
    ASSERT_EQ(1u, locks.size());
    EXPECT_EQ(0x06u, locks[0].LockType & 0x06u);
    ASSERT_EQ(1u, Changes().size());
    EXPECT_EQ(VCM::CString(L"mine"), Changes()[0].ChangeID);
    ExpectClean();
}

TEST_P(CChangeAddTest, MissingParentsBecomeFolderAddsBeforeTheFile)
{
    Write("a/b/f.txt", "text\n");
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"/a/b/f.txt");
        EXPECT_EQ(0u, proxy->AddFile(path, false, nullptr, false, VCM::CString(), VCM::CString()));
        EXPECT_EQ(0, proxy->Commit());
    }
    const auto items = Items();
    ASSERT_EQ(3u, items.size());
    const wchar_t* expected[] = {L"/a", L"/a/b", L"/a/b/f.txt"};
    const unsigned short types[] = {VRW::CHANGE_ITEM_FOLDER_ADD, VRW::CHANGE_ITEM_FOLDER_ADD,
                                    VRW::CHANGE_ITEM_FILE_ADD};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(VCM::CString(expected[i]), items[i].Path.GeneratePath());
        EXPECT_EQ(types[i], items[i].Type);
    }
    EXPECT_EQ(items[1].FileID, items[2].FolderID);
    ExpectClean();
}

TEST_P(CChangeAddTest, FolderRevisionPerChangeset)
{
    Write("1.txt", "1");
    Write("2.txt", "2");
    Write("3.txt", "3");
    // The root so far has only its parent-stream revision: the local stream gets the copy
    // (1) and the changeset's own (2); a second add of that changeset reuses 2, another
    // changeset makes 3.
    const struct
    {
        const wchar_t* m_pPath;
        const wchar_t* m_pChange;
        size_t m_nLocalRevs;
    } steps[] = {{L"/1.txt", L"one", 2}, {L"/2.txt", L"one", 2}, {L"/3.txt", L"two", 3}};
    for (const auto& step : steps)
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(step.m_pPath);
        EXPECT_EQ(0u, proxy->AddFile(path, false, nullptr, false, VCM::CString(),
                                     VCM::CString(step.m_pChange)));
        EXPECT_EQ(0, proxy->Commit());
        size_t local = 0;
        for (const auto& rev : FolderRevs(m_nRoot))
            local += rev.Stream == VRW::WS_STREAM_LOCAL;
        EXPECT_EQ(step.m_nLocalRevs, local) << Narrow(step.m_pPath);
    }
    // The parent stream's revision never takes a local file.
    auto revs = FolderRevs(m_nRoot);
    for (auto& rev : revs)
    {
        if (rev.Stream == VRW::WS_STREAM_PARENT)
        {
            EXPECT_EQ(nullptr, rev.Files.GetStartPosition());
        }
    }
    unsigned int id = 0;
    EXPECT_FALSE(revs[1].Files.FindItem(L"1.txt", id)); // the copy of the base revision
    EXPECT_TRUE(revs[2].Files.FindItem(L"2.txt", id));
    EXPECT_TRUE(revs[3].Files.FindItem(L"3.txt", id));
    ExpectClean();
}

TEST_P(CChangeAddTest, DeletedNameComesBackWithItsOldID)
{
    const unsigned int old = DeletedFile(L"old.bin", "old content");
    Write("old.bin", "old content");
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"/old.bin");
        EXPECT_EQ(0u, proxy->AddFile(path, false, nullptr, false, VCM::CString(), VCM::CString()));
        EXPECT_EQ(0, proxy->Commit());
    }
    const auto items = Items();
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(old, items[0].FileID);
    EXPECT_EQ(VRW::CHANGE_ITEM_FILE_EDIT, items[0].Type);
    bool reinstate = false;
    EXPECT_TRUE(items[0].Props.GetProperty(0, reinstate));
    EXPECT_TRUE(reinstate);
    ExpectClean();
}

TEST_P(CChangeAddTest, ReinstatedFileAppearsWithTheCommitOnly)
{
    const unsigned int old = DeletedFile(L"gone.bin", std::string("bytes\0here", 10));
    for (bool commit : {false, true})
    {
        {
            TChangeProxyRef proxy = Quiet();
            VCM::CFilePath path = WSPath(L"/gone.bin");
            EXPECT_EQ(0u, proxy->ReinstateFile(old, path, nullptr, VCM::CString(), false));
            // Nothing at the file's place before the commit.
            struct stat st;
            EXPECT_NE(0, ::lstat(Full("gone.bin").c_str(), &st));
            if (commit)
            {
                EXPECT_EQ(0, proxy->Commit());
            }
        }
        if (!commit)
        {
            EXPECT_TRUE(Items().empty());
            // An abandoned reinstate leaves nothing on disk, not even its temporary.
            EXPECT_TRUE(DiskSnapshot().empty());
        }
    }
    EXPECT_EQ(std::string("bytes\0here", 10), ReadAll(Full("gone.bin")));
    EXPECT_FALSE(Writeable("gone.bin"));
    ExpectClean();
}

TEST_P(CChangeAddTest, RefusedAddLeavesNoFileRecord)
{
    Write("f.txt", "f");
    // The file ID the next add would take is being changed by another client.
    const size_t filesBefore = Rows<VDB::TFileRecord>(DB().GetFileTable()).size();
    {
        TChangeProxyRef proxy = Quiet();
        const unsigned int next = proxy->AllocateNewFile() + 1;
        VCM::CIdentity other;
        other.Generate();
        ASSERT_TRUE(proxy->GetChangeItemProxy()->GetLockProxy()->CreateOrUpdateLockRecWithFlags(
            next, other, 0x01, true, 1, 1));
        VCM::CFilePath path = WSPath(L"/f.txt");
        EXPECT_EQ(1u, proxy->AddFile(path, false, nullptr, false, VCM::CString(), VCM::CString()));
        EXPECT_TRUE(WasShown(L"E0675"));
        size_t files = 0;
        VDB::CIterator<VDB::TFileRecord> it(&DB().GetFileTable(), 0, proxy->GetTransaction());
        VDB::TFileRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            files += row.ID == next;
        EXPECT_EQ(0u, files);
        unsigned int id = 0, revision = 0, syncLevel = 0;
        long modTime = 0;
        VCM::CFilePath again = WSPath(L"/f.txt");
        ASSERT_TRUE(proxy->GetParentFolderID(again, false, false, false, VCM::CString()));
        EXPECT_FALSE(
            proxy->GetUserFolder().Files.FindItem(L"f.txt", id, revision, syncLevel, modTime));
    }
    EXPECT_EQ(filesBefore, Rows<VDB::TFileRecord>(DB().GetFileTable()).size());
}

// Many files added to one folder in one proxy, as the add of a folder's new files runs: the
// folder revision's listing takes every name at its end while a copy of it read part way
// keeps what it held then, and it reads back whole with each file under its own ID, in the
// transaction, after the commit and from a workspace opened again on the stored database. An
// add refused after the listing had grown leaves it as it was, and the abandoned proxy leaves
// no record of any add.
TEST_P(CChangeAddTest, ManyFilesInOneFolderListedWhole)
{
    constexpr int kFiles = 1500; // a listing past the size edited in place without a limit
    auto name = [](int i)
    {
        wchar_t text[32];
        std::swprintf(text, 32, L"f%05d.txt", i);
        return VCM::CString(text);
    };
    for (int i = 0; i < kFiles; ++i)
        Write(Narrow(name(i)), "x\n");
    auto listed = [](TFolderRevRecord& rev)
    {
        std::map<std::wstring, unsigned int> out;
        VCM::CString text;
        unsigned int id = 0;
        for (__POSITION* at = rev.Files.GetStartPosition(); at;)
        {
            rev.Files.GetNextItem(at, text, id);
            out[text.ToStdWstring()] = id;
        }
        return out;
    };
    auto localRev = [&](VDB::CTransaction* txn)
    {
        VDB::CIterator<TFolderRevRecord> it(&DB().GetFolderRevTable(), 0, txn);
        TFolderRevRecord rev;
        TFolderRevRecord found;
        for (bool more = it.GetFirst(&rev); more; more = it.GetNext(&rev))
            if (rev.ID == m_nRoot && rev.Stream == VRW::WS_STREAM_LOCAL &&
                rev.Revision > found.Revision)
                found = rev;
        return found;
    };
    const std::vector<TFolderRevRecord> before = FolderRevs(m_nRoot);

    for (bool commit : {false, true})
    {
        SCOPED_TRACE(commit ? "committed" : "abandoned");
        TChangeProxyRef proxy = Quiet();
        TFolderRevRecord partWay; // read in the transaction after half of the adds
        for (int i = 0; i < kFiles; ++i)
        {
            VCM::CFilePath path = WSPath((L"/" + name(i)).wc_str());
            ASSERT_EQ(0u,
                      proxy->AddFile(path, false, nullptr, false, VCM::CString(), VCM::CString()))
                << i;
            if (i == kFiles / 2 - 1)
                partWay = localRev(proxy->GetTransaction());
        }
        // Refused part way through the next add: the listing stays as the adds left it.
        if (!commit)
        {
            Write("refused.txt", "r");
            const unsigned int next = proxy->AllocateNewFile() + 1;
            VCM::CIdentity other;
            other.Generate();
            ASSERT_TRUE(proxy->GetChangeItemProxy()->GetLockProxy()->CreateOrUpdateLockRecWithFlags(
                next, other, 0x01, true, 1, 1));
            VCM::CFilePath path = WSPath(L"/refused.txt");
            EXPECT_EQ(1u,
                      proxy->AddFile(path, false, nullptr, false, VCM::CString(), VCM::CString()));
        }
        TFolderRevRecord whole = localRev(proxy->GetTransaction());
        const std::map<std::wstring, unsigned int> names = listed(whole);
        EXPECT_EQ(static_cast<size_t>(kFiles), names.size());
        EXPECT_EQ(0u, names.count(L"refused.txt"));
        const std::map<std::wstring, unsigned int> half = listed(partWay);
        ASSERT_EQ(static_cast<size_t>(kFiles / 2), half.size());
        for (const auto& [text, id] : half)
            EXPECT_EQ(names.at(text), id) << Narrow(VCM::CString(text.c_str()));
        if (!commit)
        {
            proxy = TChangeProxyRef(); // abandoned: its records go with its transaction
            EXPECT_EQ(before.size(), FolderRevs(m_nRoot).size());
            EXPECT_TRUE(Items().empty());
            continue;
        }
        EXPECT_EQ(0, proxy->Commit());
        proxy = TChangeProxyRef();

        // Each item's file is listed under its ID, in the stored listing and after a reopen.
        const auto items = Items();
        ASSERT_EQ(static_cast<size_t>(kFiles), items.size());
        std::map<std::wstring, unsigned int> expected;
        for (const auto& item : items)
            expected[item.Path.GetLastItemText()] = item.FileID;
        TFolderRevRecord stored = localRev(nullptr);
        EXPECT_EQ(expected, listed(stored));
        m_pAttached.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
            m_pReposView.GetObject(), LoadDefinition(m_oDefinition.ID), VDB::LINE_ENDING_LF, true));
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        TFolderRevRecord reopened = localRev(nullptr);
        EXPECT_EQ(expected, listed(reopened));
    }
    ::unlink(Full("refused.txt").c_str());
    ExpectClean();
}

// The add types a file by its content and its owner's execute bit, both read through the one
// descriptor it opens: an executable file and a plain one of the same content and kind of name
// get the executable and the plain type.
TEST_P(CChangeAddTest, TypedByTheModeOfTheFileOpened)
{
    const std::string binary("\x7f"
                             "ELF\x01\x00\x00\x02",
                             8);
    const struct
    {
        const char* m_pName;
        std::string m_strBytes;
        mode_t m_nMode;
        const char* m_pType;
    } cases[] = {
        {"tool", binary, 0755, "application/generic-exec"},
        {"data", binary, 0644, "application/generic"},
        {"run", "#!/bin/sh\necho\n", 0755, "text/plain-exec"},
        {"notes", "#!/bin/sh\necho\n", 0644, "text/plain"},
    };
    TChangeProxyRef proxy = Quiet();
    for (const auto& c : cases)
    {
        Write(c.m_pName, c.m_strBytes);
        ASSERT_EQ(0, ::chmod(Full(c.m_pName).c_str(), c.m_nMode));
        VCM::CFilePath path = WSPath((L"/" + VCM::CString(c.m_pName)).wc_str());
        EXPECT_EQ(0u, proxy->AddFile(path, true, nullptr, false, VCM::CString(), VCM::CString()))
            << c.m_pName;
    }
    EXPECT_EQ(0, proxy->Commit());
    proxy = TChangeProxyRef();
    std::map<std::string, std::string> types;
    for (const auto& item : Items())
        types[Narrow(VCM::CString(item.Path.GetLastItemText()))] = Narrow(item.MIMEType);
    for (const auto& c : cases)
        EXPECT_EQ(c.m_pType, types[c.m_pName]) << c.m_pName;
    ExpectClean();
}

// One file of a mixed tree, under a name made of a tag and the case's name ("%" stands for
// the tag), as it is on disk before the add.
struct TMixedFile
{
    const char* m_pName;  // the path below the root; "%" is the tag
    const char* m_pBytes; // its content; null: nothing written (missing)
    size_t m_nSize;       // bytes of m_pBytes (0: up to its NUL)
    int m_nMode;          // 0: as written; else chmod'ed to it
    const char* m_pLink;  // not null: a symbolic link to this target ("%": the tag) instead
};

// What the add of one path told and answered, with the tag taken out of its texts.
struct TAddAnswer
{
    unsigned int m_nResult = 0;
    std::vector<std::wstring> m_aTexts;
    bool operator==(const TAddAnswer& other) const
    {
        return m_nResult == other.m_nResult && m_aTexts == other.m_aTexts;
    }
};

class CChangeAddAheadTest : public CChangeAddTest
{
protected:
    static std::string Tagged(const char* name, const std::string& tag)
    {
        std::string out(name);
        for (size_t at; (at = out.find('%')) != std::string::npos;)
            out.replace(at, 1, tag);
        return out;
    }
    // The mixed tree: new files of every kind the add types, and the names it passes over.
    static std::vector<TMixedFile> Tree()
    {
        static const char binary[] = "\x01\x02\x00\xff\xfe binary";
        static const char controls[] = "text \x01\x02\x03\x04\x05\x06\x07 of\x00 bytes";
        std::vector<TMixedFile> tree;
        const char* const plain[] = {"%_new0.txt",  "%_new1.txt",  "%_new2.txt",  "%_new3.txt",
                                     "%_new4.txt",  "%_new5.txt",  "%_new6.txt",  "%_new7.txt",
                                     "%_new8.txt",  "%_new9.txt",  "%_new10.txt", "%_new11.txt",
                                     "%_new12.txt", "%_new13.txt", "%_new14.txt", "%_new15.txt",
                                     "%_new16.txt", "%_new17.txt", "%_new18.txt", "%_new19.txt"};
        // Texts around the read stream's chunks, with line ends to convert.
        static const std::vector<std::string> texts = []
        {
            std::vector<std::string> made;
            for (size_t i = 0; i < 20; ++i)
                made.push_back(std::string(i * 700, 'x') + "\r\nline " + std::to_string(i) + "\n");
            return made;
        }();
        for (size_t i = 0; i < sizeof(plain) / sizeof(plain[0]); ++i)
            tree.push_back({plain[i], texts[i].c_str(), texts[i].size(), 0, nullptr});
        tree.push_back({"%_data.bin", binary, sizeof(binary) - 1, 0, nullptr});
        tree.push_back({"%_text.u8", "gr\xc3\xbc\xc3\x9f\n", 0, 0, nullptr});
        tree.push_back({"%_bad.u8", "not \xff\xfe utf-8\n", 0, 0, nullptr});
        tree.push_back({"%_bad.txt", controls, sizeof(controls) - 1, 0, nullptr});
        tree.push_back({"%_kw.kw", "$Revision$ gr\xc3\xbc\xc3\x9f\n", 0, 0, nullptr});
        tree.push_back({"%_run.sh", "#!/bin/sh\necho\n", 0, 0755, nullptr});
        tree.push_back({"%_junk.o", "ignored", 0, 0, nullptr});
        tree.push_back({"%_new0.txt.tnx~1", "left by an interrupted write", 0, 0, nullptr});
        tree.push_back({".tarnix/%_inside.txt", "database folder", 0, 0, nullptr});
        tree.push_back({"%_gone.txt", nullptr, 0, 0, nullptr});
        tree.push_back({"%_link", nullptr, 0, 0, "new.txt"});
        tree.push_back({"%_dangling", nullptr, 0, 0, "nowhere"});
        tree.push_back({"%_closed.txt", "no reading\n", 0, 0000, nullptr});
        tree.push_back({"%_old.bin", "old content", 0, 0, nullptr});
        return tree;
    }
    // The files of the tree under the tag, all of one modification time; the deleted file's
    // name listed as deleted in the root.
    void WriteTree(const std::string& tag)
    {
        DeletedFile(VCM::CString(Tagged("%_old.bin", tag).c_str(), wxConvUTF8).wc_str(),
                    "old content");
        for (const TMixedFile& file : Tree())
        {
            const std::string name = Tagged(file.m_pName, tag);
            if (file.m_pLink)
            {
                ASSERT_EQ(0, ::symlink(Tagged(file.m_pLink, tag).c_str(), Full(name).c_str()));
                continue;
            }
            if (!file.m_pBytes)
                continue;
            Write(name, std::string(file.m_pBytes,
                                    file.m_nSize ? file.m_nSize : std::strlen(file.m_pBytes)));
            const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
            ASSERT_EQ(0, ::utimensat(AT_FDCWD, Full(name).c_str(), times, 0));
            if (file.m_nMode || std::strcmp(file.m_pName, "%_closed.txt") == 0)
            {
                ASSERT_EQ(0, ::chmod(Full(name).c_str(), static_cast<mode_t>(file.m_nMode)));
            }
        }
    }
    // The order of the adds: every name of the tree, then one already listed.
    static std::vector<std::string> Order(const std::string& tag)
    {
        std::vector<std::string> order;
        for (const TMixedFile& file : Tree())
            order.push_back(Tagged(file.m_pName, tag));
        order.push_back(Tagged("%_new1.txt", tag));
        return order;
    }
    // Adds the first count names of the order, looked at ahead or not, and commits.
    std::vector<TAddAnswer> AddAll(const std::string& tag, bool ahead, size_t count)
    {
        int looked = 0;
        int digests = 0;
        return AddAll(tag, ahead, count, looked, digests);
    }
    // The same, with the adds that took a look and a digest made ahead.
    std::vector<TAddAnswer> AddAll(const std::string& tag, bool ahead, size_t count, int& looked,
                                   int& digests)
    {
        std::vector<VCM::CFilePath> paths;
        for (const std::string& name : Order(tag))
            paths.push_back(WSPath(VCM::CString(("/" + name).c_str(), wxConvUTF8).wc_str()));
        std::vector<TAddAnswer> answers;
        TChangeProxyRef proxy = Quiet();
        if (ahead)
            proxy->ExpectAdds(paths);
        for (size_t i = 0; i < count && i < paths.size(); ++i)
        {
            ForgetShown();
            VCM::CFilePath path = paths[i];
            TAddAnswer answer;
            answer.m_nResult =
                proxy->AddFile(path, false, nullptr, true, VCM::CString(), VCM::CString());
            for (const auto& message : m_pConnection->m_aMessages)
            {
                std::wstring text = message.m_strText;
                const std::wstring from =
                    VCM::CString((tag + "_").c_str(), wxConvUTF8).ToStdWstring();
                for (size_t at; (at = text.find(from)) != std::wstring::npos;)
                    text.replace(at, from.size(), L"TAG_");
                answer.m_aTexts.push_back(text);
            }
            answers.push_back(answer);
        }
        proxy->EndExpectedAdds();
        looked = proxy->GetAddsLookedAhead();
        digests = proxy->GetDigestsTakenAhead();
        EXPECT_EQ(0, proxy->Commit());
        return answers;
    }
    // What was recorded for the tag's names: item type, type, digest, time, listed time.
    std::map<std::string, std::string> Recorded(const std::string& tag)
    {
        std::map<std::string, std::string> recorded;
        for (const auto& item : Items())
        {
            std::string name = Narrow(VCM::CString(item.Path.GetLastItemText()));
            if (name.compare(0, tag.size(), tag) != 0)
                continue;
            name = "TAG" + name.substr(tag.size());
            std::string line = std::to_string(item.Type) + " " + Narrow(item.MIMEType);
            if (const auto rev = FileRev(item.FileID, VRW::WS_STREAM_LOCAL, 1))
                line += " " + Narrow(rev->MIMEType) + " " + Hex(rev->RevHash) + " " +
                        std::to_string(rev->Timestamp.GetUTC());
            recorded[name] = line;
        }
        return recorded;
    }
    // The descriptors of this process open on files whose path begins with prefix: the
    // database's and the engine's own files open and close on threads of their own, so only
    // the added files' descriptors say whether an add left one open.
    static int OpenDescriptorsOf(const std::string& prefix)
    {
        int count = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        {
            std::error_code unreadable;
            const std::string target = std::filesystem::read_symlink(entry.path(), unreadable);
            if (!unreadable && target.compare(0, prefix.size(), prefix) == 0)
                ++count;
        }
        return count;
    }
};

TEST_P(CChangeAddAheadTest, FilesLookedAtAheadAreRecordedAsOneAtATime)
{
    Write(".tnxignore", "*.o\n");
    ::mkdir(Full(".tarnix").c_str(), 0777);
    WriteTree("one");
    WriteTree("two");
    WriteTree("three");
    const size_t all = Order("one").size();
    const std::vector<TAddAnswer> alone = AddAll("one", false, all);
    int looked = 0;
    int digests = 0;
    const std::vector<TAddAnswer> ahead = AddAll("two", true, all, looked, digests);
    // Every file after the first one typed is looked at ahead: the new texts and the binary
    // file also hashed there; the links, the missing file, the deleted name and the file of a
    // keyword type not.
    EXPECT_GE(looked, 25);
    EXPECT_GE(digests, 20);
    ASSERT_EQ(alone.size(), ahead.size());
    for (size_t i = 0; i < alone.size(); ++i)
    {
        EXPECT_EQ(alone[i].m_nResult, ahead[i].m_nResult) << Order("one")[i];
        EXPECT_EQ(alone[i].m_aTexts, ahead[i].m_aTexts) << Order("one")[i];
    }
    // The answers are the add's own: each kind of name met its answer.
    const std::vector<std::string> order = Order("one");
    std::map<std::string, unsigned int> results;
    for (size_t i = 0; i < order.size(); ++i)
        results[order[i]] = alone[i].m_nResult;
    EXPECT_EQ(4u, results["one_gone.txt"]);
    EXPECT_EQ(2u, alone.back().m_nResult);
    EXPECT_EQ(0u, results["one_junk.o"]);
    EXPECT_EQ(0u, results["one_new19.txt"]);
    EXPECT_EQ(0u, results["one_old.bin"]);

    // Cancelled half-way: the adds made are those made alone, and nothing stays open.
    const std::vector<TAddAnswer> half = AddAll("three", true, all / 2);
    EXPECT_EQ(0, OpenDescriptorsOf(Full("three_")));
    ASSERT_EQ(all / 2, half.size());
    for (size_t i = 0; i < half.size(); ++i)
        EXPECT_TRUE(alone[i] == half[i]) << order[i];

    const auto one = Recorded("one");
    const auto two = Recorded("two");
    auto three = Recorded("three");
    EXPECT_EQ(one, two);
    EXPECT_GE(one.size(), 25u);
    for (const auto& [name, line] : three)
    {
        const auto found = one.find(name);
        ASSERT_NE(one.end(), found) << name;
        EXPECT_EQ(found->second, line) << name;
    }
    for (const char* tag : {"one", "two", "three"})
        ::chmod(Full(std::string(tag) + "_closed.txt").c_str(), 0644);
    ::unlink(Full("one_new0.txt.tnx~1").c_str());
    ::unlink(Full("two_new0.txt.tnx~1").c_str());
    ::unlink(Full("three_new0.txt.tnx~1").c_str());
    ::unlink(Full("one_junk.o").c_str());
    ::unlink(Full("two_junk.o").c_str());
    ::unlink(Full("three_junk.o").c_str());
    m_bCheckIntegrity = false;
}

// The folder one add found is kept for the next add beside it while adds are expected: across
// new folders made by the first file, a folder added between the files, sub-folders added to a
// folder being filled (one of them giving it a new revision between two files of the second
// changeset), files going into a second changeset (a new revision of their folder) and back,
// and a name added twice, the adds looked at ahead answer and record what adds one at a
// time do.
TEST_P(CChangeAddAheadTest, FoldersKeptBetweenAddsStayInStepWithTheirRecords)
{
    enum TOp
    {
        OP_FILE,  // AddFile in the default changeset
        OP_OTHER, // AddFile in the second changeset
        OP_FOLDER // AddFolder
    };
    std::vector<std::pair<TOp, std::string>> ops;
    auto files = [&ops](TOp op, const std::string& stem, int from, int to)
    {
        for (int i = from; i < to; ++i)
            ops.push_back({op, stem + std::to_string(i) + ".txt"});
    };
    files(OP_FILE, "/a/f", 0, 10);
    files(OP_OTHER, "/a/f", 10, 15);
    // A sub-folder added in the default changeset gives the folder a revision of that changeset
    // again, past the one the files before went into.
    ops.push_back({OP_FOLDER, "/a/d"});
    files(OP_OTHER, "/a/f", 15, 18);
    files(OP_FILE, "/a/f", 18, 20);
    ops.push_back({OP_FOLDER, "/b"});
    files(OP_FILE, "/b/g", 0, 5);
    ops.push_back({OP_FOLDER, "/a/c"});
    files(OP_FILE, "/a/f", 20, 25);
    files(OP_OTHER, "/b/g", 5, 8);
    files(OP_FILE, "/h", 0, 5);
    ops.push_back({OP_FILE, "/a/f3.txt"});
    ops.push_back({OP_FILE, "/a/c/k0.txt"});
    for (const char* tag : {"one", "two"})
        for (const auto& [op, name] : ops)
        {
            if (op == OP_FOLDER)
                ASSERT_EQ(0, ::mkdir(Full(tag + name).c_str(), 0777));
            else
                Write(tag + name, "text of " + name + "\n");
        }
    // The default changeset is there before either run makes its second one.
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CString first;
        ASSERT_EQ(0u, proxy->CreateLocalChangeset(L"default", first, m_oMe));
        ASSERT_EQ(0, proxy->Commit());
    }
    // Each operation's answer and messages, in order.
    auto run = [&](const std::string& tag, bool ahead)
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CString other;
        EXPECT_EQ(0u, proxy->CreateLocalChangeset(L"other", other, m_oMe));
        std::vector<VCM::CFilePath> expected;
        for (const auto& [op, name] : ops)
            if (op != OP_FOLDER)
                expected.push_back(WSPath(VCM::CString(("/" + tag + name).c_str()).wc_str()));
        if (ahead)
            proxy->ExpectAdds(expected);
        std::vector<std::string> answers;
        for (const auto& [op, name] : ops)
        {
            ForgetShown();
            VCM::CFilePath path = WSPath(VCM::CString(("/" + tag + name).c_str()).wc_str());
            const unsigned int result =
                op == OP_FOLDER ? proxy->AddFolder(path, VCM::CString(), false)
                                : proxy->AddFile(path, false, nullptr, true, VCM::CString(),
                                                 op == OP_OTHER ? other : VCM::CString());
            std::string answer = name + " " + std::to_string(result);
            for (const auto& message : m_pConnection->m_aMessages)
            {
                std::string text = Narrow(VCM::CString(message.m_strText));
                for (size_t at; (at = text.find("/" + tag + "/")) != std::string::npos;)
                    text.replace(at, tag.size() + 2, "/TAG/");
                answer += " " + text;
            }
            answers.push_back(answer);
        }
        proxy->EndExpectedAdds();
        EXPECT_EQ(0, proxy->Commit());
        return answers;
    };
    const std::vector<std::string> alone = run("one", false);
    const std::vector<std::string> ahead = run("two", true);
    ASSERT_EQ(alone.size(), ahead.size());
    for (size_t i = 0; i < alone.size(); ++i)
        EXPECT_EQ(alone[i], ahead[i]);
    EXPECT_EQ(0u, alone[alone.size() - 2].find("/a/f3.txt 2 W0033")) << alone[alone.size() - 2];

    // Every folder of the tag's tree in the local stream: each revision's number, changeset and
    // listings, by the folder's path below the tag.
    auto revisions = Rows<TFolderRevRecord>(DB().GetFolderRevTable());
    auto names = [](VCM::CDirectoryData listing)
    {
        std::vector<std::string> out;
        VCM::CString name;
        unsigned int id = 0;
        for (__POSITION* pos = listing.GetStartPosition(); pos;)
        {
            listing.GetNextItem(pos, name, id);
            out.push_back(Narrow(name));
        }
        std::sort(out.begin(), out.end());
        std::string joined;
        for (const std::string& n : out)
            joined += n + ",";
        return joined;
    };
    std::map<unsigned int, std::string> changesets; // RefNo: which changeset, by order made
    std::function<void(unsigned int, const std::string&, std::map<std::string, std::string>&)>
        shape =
            [&](unsigned int folder, const std::string& at, std::map<std::string, std::string>& out)
    {
        TFolderRevRecord* head = nullptr;
        for (auto& rev : revisions)
            if (rev.ID == folder && rev.Stream == VRW::WS_STREAM_LOCAL)
            {
                if (!head || rev.Revision > head->Revision)
                    head = &rev;
                if (!changesets.count(rev.ChangeRef))
                    changesets[rev.ChangeRef] = "c" + std::to_string(changesets.size());
                out[at] += std::to_string(rev.Revision) + ":" + changesets[rev.ChangeRef] + ":" +
                           names(rev.Files) + "/" + names(rev.SubFolders) + " ";
            }
        if (!head)
            return;
        VCM::CString name;
        unsigned int id = 0;
        for (__POSITION* pos = head->SubFolders.GetStartPosition(); pos;)
        {
            head->SubFolders.GetNextItem(pos, name, id);
            shape(id, at + "/" + Narrow(name), out);
        }
    };
    std::map<std::string, std::map<std::string, std::string>> trees;
    TFolderRevRecord* root = nullptr;
    for (auto& rev : revisions)
        if (rev.ID == m_nRoot && rev.Stream == VRW::WS_STREAM_LOCAL &&
            (!root || rev.Revision > root->Revision))
            root = &rev;
    ASSERT_NE(nullptr, root);
    VCM::CString name;
    unsigned int id = 0;
    for (__POSITION* pos = root->SubFolders.GetStartPosition(); pos;)
    {
        root->SubFolders.GetNextItem(pos, name, id);
        changesets.clear();
        shape(id, "", trees[Narrow(name)]);
    }
    ASSERT_EQ(2u, trees.size());
    EXPECT_EQ(trees["one"], trees["two"]);
    // The second changeset's files gave their folders revisions of their own.
    EXPECT_NE(std::string::npos, trees["one"]["/a"].find(":c1:")) << trees["one"]["/a"];
    EXPECT_EQ(5u, trees["one"].size());
    ExpectClean();
}

// The lock row and the changeset record of every add, the adds looked at ahead (where a new
// file's lock row is added without a lookup while its ID lies above every file ID with a row)
// and one at a time: a table of cases, each run once each way in a tree of its own. Rows left
// by an earlier life of a file ID ("stale", of this client or of another) stand at IDs the adds
// will allot; each changeset's item count and next item number must agree with its items,
// committed or abandoned.
TEST_P(CChangeAddAheadTest, LockRowsAndChangesetCountsStayInStepWithTheItems)
{
    struct TCase
    {
        const char* m_pName;
        std::vector<std::string> m_aFiles; // below the case's folder; "=" first: the second
                                           // changeset; "!" first: not written (missing)
        std::vector<std::pair<unsigned int, bool>> m_aRows; // a row at the first new ID plus
                                                            // this; true: another client's
        bool m_bCheckOut;
        bool m_bCommit;
    };
    auto many = [](const std::string& stem, int count, const char* mark = "")
    {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.push_back(mark + stem + std::to_string(i) + ".txt");
        return out;
    };
    auto join = [](std::vector<std::vector<std::string>> parts)
    {
        std::vector<std::string> out;
        for (const auto& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    const std::vector<TCase> cases = {
        {"one", {"f.txt"}, {}, false, true},
        {"onekept", {"f.txt"}, {}, true, true},
        {"folder", many("d/f", 30), {}, true, true},
        {"folders",
         join({many("a/f", 8), many("b/c/g", 8, "="), many("h", 8), many("a/k", 4, "=")}),
         {},
         false,
         true},
        {"missing", join({many("f", 5), {"!gone.txt"}, many("g", 5)}), {}, true, true},
        {"stale", many("f", 12), {{2, false}, {7, false}}, true, true},
        {"staleabove", many("f", 12), {{3, false}, {40, false}}, false, true},
        {"refused", many("f", 10), {{4, true}}, true, true},
        {"abandoned", join({many("f", 6), many("g", 4, "=")}), {{3, false}}, true, false},
    };
    // Each run allots a file record to learn the IDs its adds will get: that record stays an
    // orphan, which the checker at the end would report.
    m_bCheckIntegrity = false;
    VCM::CIdentity other;
    other.Generate();
    // The second changeset, there before any run.
    VCM::CString second;
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CString first;
        ASSERT_EQ(0u, proxy->CreateLocalChangeset(L"default", first, m_oMe));
        ASSERT_EQ(0u, proxy->CreateLocalChangeset(L"second", second, m_oMe));
        ASSERT_EQ(0, proxy->Commit());
    }
    auto label = [&](unsigned int changeID)
    {
        for (const auto& change : Changes())
            if (change.ID == changeID)
                return change.ChangeID == second ? std::string("second") : std::string("default");
        return std::string("none");
    };
    // Every changeset's count and next item number against its items.
    auto expectInStep = [&](const std::string& when)
    {
        const auto items = Items();
        for (const auto& change : Changes())
        {
            unsigned int count = 0;
            unsigned int highest = 0;
            for (const auto& item : items)
                if (item.ChangeID == change.ID)
                {
                    ++count;
                    highest = std::max(highest, item.Item);
                }
            EXPECT_EQ(count, change.GetItemCount()) << when << " " << Narrow(change.ChangeID);
            EXPECT_GT(change.NextItem, highest) << when << " " << Narrow(change.ChangeID);
        }
    };
    for (const TCase& c : cases)
    {
        std::map<std::string, std::string> recorded[2];
        std::vector<std::string> answers[2];
        size_t files[2] = {0, 0};
        for (int ahead = 0; ahead < 2; ++ahead)
        {
            const std::string tag = std::string(c.m_pName) + (ahead ? "_ahead" : "_alone");
            std::vector<VCM::CFilePath> expected;
            for (const std::string& file : c.m_aFiles)
            {
                const std::string name = file[0] == '=' || file[0] == '!' ? file.substr(1) : file;
                if (file[0] != '!')
                    Write(tag + "/" + name, "text of " + name + "\n");
                expected.push_back(
                    WSPath(VCM::CString(("/" + tag + "/" + name).c_str(), wxConvUTF8).wc_str()));
            }
            // Enough expected names for the look-ahead, past the ones added.
            for (int i = 0; i < 20; ++i)
                expected.push_back(
                    WSPath(VCM::CString(("/" + tag + "/zz" + std::to_string(i)).c_str()).wc_str()));
            TChangeProxyRef proxy = Quiet();
            VCM::TObjectInvokeRef<VRW::CLockProxy> locks =
                proxy->GetChangeItemProxy()->GetLockProxy();
            const unsigned int base = proxy->AllocateNewFile();
            for (const auto& [offset, others] : c.m_aRows)
                ASSERT_TRUE(locks->CreateOrUpdateLockRecWithFlags(
                    base + offset, others ? other : m_oMe, others ? 0x01u : 0x04u, true, 0, 0));
            if (ahead)
                proxy->ExpectAdds(expected);
            for (size_t i = 0; i < c.m_aFiles.size(); ++i)
            {
                ForgetShown();
                VCM::CFilePath path = expected[i];
                const unsigned int result =
                    proxy->AddFile(path, c.m_bCheckOut, nullptr, true, VCM::CString(),
                                   c.m_aFiles[i][0] == '=' ? second : VCM::CString());
                std::string answer = c.m_aFiles[i] + " " + std::to_string(result);
                for (const auto& message : m_pConnection->m_aMessages)
                {
                    std::string text = Narrow(VCM::CString(message.m_strText));
                    for (size_t at; (at = text.find(tag)) != std::string::npos;)
                        text.replace(at, tag.size(), "TAG");
                    answer += " " + text;
                }
                answers[ahead].push_back(answer);
            }
            proxy->EndExpectedAdds();
            if (c.m_bCommit)
            {
                EXPECT_EQ(0, proxy->Commit());
            }
            locks = VCM::TObjectInvokeRef<VRW::CLockProxy>();
            proxy = TChangeProxyRef();
            expectInStep(tag);
            // Each added file's item and lock row, and the rows set up beforehand, by offset.
            // Item numbers count from the run's first item in each changeset.
            const auto rows = Locks();
            std::vector<TChangeItemRecord> mine;
            std::map<unsigned int, unsigned int> first;
            for (const auto& item : Items())
            {
                const std::string path = Narrow(VCM::CString(item.Path.GeneratePath()));
                if (path.compare(0, tag.size() + 2, "/" + tag + "/") != 0)
                    continue;
                mine.push_back(item);
                if (!first.count(item.ChangeID) || item.Item < first[item.ChangeID])
                    first[item.ChangeID] = item.Item;
            }
            std::map<unsigned int, std::string> named;
            for (const auto& item : mine)
            {
                const std::string name =
                    Narrow(VCM::CString(item.Path.GeneratePath())).substr(tag.size() + 2);
                std::string line = std::to_string(item.Type) + " " + label(item.ChangeID) +
                                   " item +" + std::to_string(item.Item - first[item.ChangeID]);
                if (!item.IsFileItemType())
                {
                    recorded[ahead]["folder " + name] = line;
                    continue;
                }
                named[item.FileID] = name;
                line += " id +" + std::to_string(item.FileID - base);
                int found = 0;
                for (const auto& row : rows)
                    if (row.FileID == item.FileID)
                    {
                        ++found;
                        line +=
                            " lock " + std::to_string(row.LockType) +
                            (row.ClientIdentity == m_oMe ? " mine" : " other's") +
                            (row.ChangeID == item.ChangeID && row.Item == item.Item ? " of the item"
                                                                                    : " elsewhere");
                    }
                EXPECT_EQ(1, found) << tag << " " << name;
                recorded[ahead][name] = line;
            }
            for (const auto& [offset, others] : c.m_aRows)
                for (const auto& row : rows)
                    if (row.FileID == base + offset)
                        recorded[ahead]["row +" + std::to_string(offset)] +=
                            std::to_string(row.LockType) + (others ? " other's" : " mine") +
                            (named.count(row.FileID) ? " of " + named[row.FileID] : " alone") +
                            " change " + label(row.ChangeID) + " ";
            files[ahead] = named.size();
        }
        EXPECT_EQ(answers[0], answers[1]) << c.m_pName;
        EXPECT_EQ(recorded[0], recorded[1]) << c.m_pName;
        // Every add answered 0 has its item (committed) and none has one abandoned.
        size_t added = 0;
        for (size_t i = 0; i < c.m_aFiles.size(); ++i)
            added += answers[0][i].compare(c.m_aFiles[i].size(), 3, " 0") == 0 &&
                     answers[0][i].size() == c.m_aFiles[i].size() + 2;
        EXPECT_EQ(c.m_bCommit ? added : 0u, files[0]) << c.m_pName;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CChangeAddAheadTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

INSTANTIATE_TEST_SUITE_P(Engines, CChangeAddTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
