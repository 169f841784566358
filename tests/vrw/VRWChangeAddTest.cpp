#include "VRWChangeFixture.h"

#include "vcm/VCMIntegration.h"
#include "vfh/VFHWriteStream.h"
#include "vrw/VRWLockProxy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cwchar>
#include <fstream>
#include <map>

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
    Write("new.txt~1", "left by an interrupted write");
    Write(".new.txt.tnx-0123456789ab", "a write stream's");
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
        {L"/new.txt~1", false, 0, L"I0030"},
        {L"/.new.txt.tnx-0123456789ab", false, 0, L"I0030"},
        {L"/.tarnix/inside.txt", false, 0, L"I0055"},
        {L"/_TARNIX/x.txt", false, 0, L"I0055"},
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
    ASSERT_EQ(3u, items.size());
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
    ::unlink(Full("new.txt~1").c_str());
    ::unlink(Full(".new.txt.tnx-0123456789ab").c_str());
    ExpectClean();
}

// Temporaries left beside a file by an interrupted edit or sync are skipped, also in the forms
// cut to fit a long name; a file that only looks like one is added.
TEST_P(CChangeAddTest, TemporariesOfLongNamesAreSkipped)
{
    auto times = [](const std::string& unit, size_t n)
    {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += unit;
        return out;
    };
    const std::string ascii = times("x", 120) + ".txt"; // 124 characters
    const std::string kana = times("\xe3\x81\x82", 82); // 82 characters, 246 bytes
    Write(ascii, "long");
    Write(kana, "long");
    Write("s.txt", "short");
    struct
    {
        std::string m_strName;
        bool m_bSkipped;
    } cases[] = {
        {ascii.substr(0, 116) + "~1", true},      // an edit's, cut to 116 characters
        {ascii.substr(0, 123) + "~7", true},      // the sync's, cut to 123 characters
        {times("\xe3\x81\x82", 81) + "~3", true}, // an edit's, cut to 243 bytes
        {"s.txt~s.txt3", true},                   // the sync's beside a short name
        {"s.txt~s.txt", false},
        {"s.txt~s.txtx3", false},
        {"gone.txt~gone.txt3", false},
        {times("y", 116) + "~1", false},      // no longer name of the folder starts so
        {ascii.substr(0, 115) + "~1", false}, // shorter than any cut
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

INSTANTIATE_TEST_SUITE_P(Engines, CChangeAddTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
