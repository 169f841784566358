/*
 * Checks how a change proxy reads a file's content: the SHA-1 digest it computes under a given
 * type, the type it falls back to, the keyword rewrite at commit and the stored copy of a head
 * revision. Later suites build on the same fixture and check which files of a changeset are listed
 * as unchanged and what progress is shown meanwhile. Expected digests come from python3 and
 * sha1sum, so the proxy is not measured against its own code. Where a test records changes, it
 * commits the proxy before it reads the tables or the rewritten files.
 */
#include "VRWChangeFixture.h"

#include "vcm/VCMFileUtils.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMProgressHelper.h"

#include <fcntl.h>
#include <unistd.h>
#include <utime.h>

#include <fstream>

namespace TARNIX::TEST
{

namespace
{

using VDB::TFileRevRecord;

class CChangeHashTest : public CChangeFixture
{
protected:
    void SetUp() override
    {
        CChangeFixture::SetUp();
        AddStandardTypes();
    }
    std::string Full(const std::string& name) const { return RootText() + "/" + name; }
    // Writes the bytes unchanged; the temporary stream closes at the end of the statement, so the
    // file is complete for the next reader.
    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(Full(name), std::ios::binary) << bytes;
    }
    // The oracle of a text type: python3 decodes the bytes, normalises CR LF and CR to LF and
    // hashes the UTF-8 form.
    std::string TextDigest(const std::string& name, const char* encoding)
    {
        // CR LF is replaced before a lone CR: a CR LF pair then gives one LF, while the other
        // order would give two.
        return Run(std::string("python3 -c \"import hashlib,sys;t=open(sys.argv[1],'rb').read()"
                               ".decode(sys.argv[2]);t=t.replace('\\r\\n','\\n')"
                               ".replace('\\r','\\n');print(hashlib.sha1(t.encode('utf-8'))"
                               ".hexdigest())\" '") +
                   Full(name) + "' " + encoding);
    }
    // The oracle of raw bytes and link targets: sha1sum.
    std::string RawDigest(const std::string& bytes)
    {
        // The scratch file lives in the workspace root and is removed again, so it is not left for
        // a later check to find.
        Write("oracle.tmp", bytes);
        const std::string out = Run("sha1sum '" + Full("oracle.tmp") + "' | cut -d' ' -f1");
        ::unlink(Full("oracle.tmp").c_str());
        return out;
    }
    int Warnings(const wchar_t* start)
    {
        int n = 0;
        for (const auto& shown : m_pConnection->m_aMessages)
            n += shown.m_strText.compare(0, std::wcslen(start), start) == 0;
        return n;
    }
    // Hashes name as type; the digest, or "failed".
    std::string Hash(const std::string& name, const wchar_t* type, VCM::CString* chosen = nullptr,
                     TFileRevRecord* out = nullptr)
    {
        TChangeProxyRef proxy = Quiet();
        TFileRevRecord rev;
        rev.MIMEType = type;
        VCM::CString mime = type;
        const VCM::CFilePath path = WSPath(VCM::CString("/" + name).wc_str());
        const bool failed =
            proxy->CalculateRevHash(path, VCM::CString(Full(name).c_str(), wxConvUTF8), rev, mime);
        if (chosen)
            *chosen = mime;
        if (out)
            *out = rev;
        return failed ? "failed" : Hex(rev.RevHash);
    }
};

TEST_P(CChangeHashTest, DigestsAsTheTypeReadsTheContent)
{
    // Holds all three line ends. As text it is hashed as one, two, three and four joined by LF; as
    // binary all 19 bytes count.
    const std::string lines = "one\r\ntwo\rthree\nfour";
    Write("crlf.u8", lines);
    Write("crlf.bin", lines);
    // 0xE9 is one byte in Latin-1 but C3 A9 in the hashed UTF-8 form, so with the line end cut to
    // LF the digest covers six bytes.
    Write("cafe.iso", "caf\xe9\r\n");
    // The length is given because the bytes hold NULs. The ten bytes are the mark and four UTF-16
    // units; the digest covers "hi" and one LF, without the mark.
    Write("wide.u16", std::string("\xff\xfeh\0i\0\r\0\n\0", 10));
    Write("plain.txt", "a\nb\n");
    // Nothing here creates the target, so the digest has to come from the link's own text.
    ASSERT_EQ(0, ::symlink("some/target", Full("lnk").c_str()));
    struct
    {
        const char* m_pName;
        const wchar_t* m_pType;
        std::string m_strExpected;
    } cases[] = {
        {"crlf.u8", L"text/utf-8", TextDigest("crlf.u8", "utf-8")},
        {"crlf.bin", L"application/generic", RawDigest(lines)},
        {"cafe.iso", L"text/iso", TextDigest("cafe.iso", "latin-1")},
        {"wide.u16", L"text/utf-16", TextDigest("wide.u16", "utf-16")},
        {"plain.txt", L"text/plain", TextDigest("plain.txt", "utf-8")},
        {"lnk", L"application/symlink", RawDigest("some/target")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.m_strExpected, Hash(c.m_pName, c.m_pType)) << c.m_pName;
    // One text, three line ends: one digest as text, three as binary.
    Write("a.u8", "x\r\ny\r\n");
    Write("b.u8", "x\ry\r");
    Write("c.u8", "x\ny\n");
    EXPECT_EQ(Hash("a.u8", L"text/utf-8"), Hash("b.u8", L"text/utf-8"));
    EXPECT_EQ(Hash("a.u8", L"text/utf-8"), Hash("c.u8", L"text/utf-8"));
    EXPECT_NE(Hash("a.u8", L"application/generic"), Hash("b.u8", L"application/generic"));

    // A link given a text type is hashed over its target and typed as a link.
    TFileRevRecord rev;
    VCM::CString chosen;
    // The opposite of a retry: here the record's type changes and the caller's chosen type stays
    // as asked.
    EXPECT_EQ(RawDigest("some/target"), Hash("lnk", L"text/plain", &chosen, &rev));
    EXPECT_EQ(VCM::CString(L"application/symlink"), rev.MIMEType);
    EXPECT_EQ(VCM::CString(L"text/plain"), chosen);
}

TEST_P(CChangeHashTest, RetriesTypesThatCannotReadTheContent)
{
    // 0xFF cannot occur in UTF-8, so reading this as UTF-8 has to fail partway.
    const std::string bad = "ok \xff\xfe bytes\n";
    Write("bad.u8", bad);
    Write("nul.iso", std::string("a\0b", 3));
    struct
    {
        const char* m_pName;
        const wchar_t* m_pType;
        // One message for each type given up: UTF-8 to system encoding to binary makes two,
        // Latin-1 straight to binary makes one.
        int m_nWarnings;
        const wchar_t* m_pChosen;
    } cases[] = {
        // UTF-8, then the system encoding (UTF-8 here as well), then binary.
        {"bad.u8", L"text/utf-8", 2, L"application/generic"},
        {"nul.iso", L"text/iso", 1, L"application/generic"},
    };
    for (const auto& c : cases)
    {
        ForgetShown();
        VCM::CString chosen;
        TFileRevRecord rev;
        std::string bytes = ReadAll(Full(c.m_pName));
        // After the retries the digest must cover the whole file from its first byte, with nothing
        // left over from a failed attempt.
        EXPECT_EQ(RawDigest(bytes), Hash(c.m_pName, c.m_pType, &chosen, &rev)) << c.m_pName;
        EXPECT_EQ(VCM::CString(c.m_pChosen), chosen) << c.m_pName;
        EXPECT_EQ(c.m_nWarnings, Warnings(L"Retrying add of file")) << c.m_pName;
        // The record keeps the type it was asked about; the caller takes the chosen one.
        EXPECT_EQ(VCM::CString(c.m_pType), rev.MIMEType);
    }
    // Added, the file is recorded with the type that read it.
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"/bad.u8");
        EXPECT_EQ(0u, proxy->AddFile(path, false, nullptr, false, VCM::CString(L"text/utf-8"),
                                     VCM::CString()));
        EXPECT_EQ(0, proxy->Commit());
    }
    ASSERT_EQ(1u, Items().size());
    EXPECT_EQ(VCM::CString(L"application/generic"), Items()[0].MIMEType);
    ::unlink(Full("nul.iso").c_str());
    ExpectClean();
}

// The add opens a new file once and hands the descriptor to the hash: the content read
// through it gives the digest, the type chosen and the time the path gives, for plain, converted
// and retried contents, and the hash closes it whatever the outcome.
TEST_P(CChangeHashTest, DescriptorGivenHashesAsThePath)
{
    Write("crlf.u8", "one\r\ntwo\rthree\nfour");
    Write("cafe.iso", "caf\xe9\r\n");
    Write("wide.u16", std::string("\xff\xfeh\0i\0\r\0\n\0", 10));
    Write("bad.u8", "ok \xff\xfe bytes\n");
    Write("nul.iso", std::string("a\0b", 3));
    Write("large.bin", std::string(100000, 'z'));
    // The last case asks for a regular file as a link. Its outcome is not fixed here; as in the
    // rest, both routes just have to agree.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"crlf.u8", L"text/utf-8"},
        {"crlf.u8", L"application/generic"},
        {"cafe.iso", L"text/iso"},
        {"wide.u16", L"text/utf-16"},
        {"bad.u8", L"text/utf-8"},
        {"nul.iso", L"text/iso"},
        {"large.bin", L"application/generic"},
        {"crlf.u8", L"application/symlink"},
    };
    for (const auto& [name, type] : cases)
    {
        VCM::CString byPath;
        TFileRevRecord pathRev;
        const std::string expected = Hash(name, type, &byPath, &pathRev);

        TChangeProxyRef proxy = Quiet();
        TFileRevRecord rev;
        rev.MIMEType = type;
        VCM::CString chosen = type;
        // O_NOFOLLOW makes the open fail on a link, so a valid handle here means the file itself.
        const int handle = ::open(Full(name).c_str(), O_RDONLY | O_NOFOLLOW);
        ASSERT_GE(handle, 0);
        const bool failed = proxy->CalculateRevHash(
            WSPath(VCM::CString(std::string("/") + name).wc_str()),
            VCM::CString(Full(name).c_str(), wxConvUTF8), rev, chosen, handle);
        EXPECT_EQ(failed ? "failed" : Hex(rev.RevHash), expected) << name;
        EXPECT_EQ(chosen, byPath) << name;
        EXPECT_EQ(rev.Timestamp, pathRev.Timestamp) << name;
        // F_GETFD gives -1 for a closed descriptor. The check has to run before anything opens
        // another file, which could reuse the number.
        EXPECT_EQ(::fcntl(handle, F_GETFD), -1) << name << ": the descriptor is left open";
    }
}

TEST_P(CChangeHashTest, KeywordFileHashedBareAndRewrittenAtCommitKeepingItsTime)
{
    // The two differ just in the keyword's value. Hashing drops the value, so v.kw must give the
    // digest of the bare text.
    Write("v.kw", "rev $Revision: 7 $ end\n");
    Write("bare.kw", "rev $Revision:$ end\n");
    // A fixed past time, so a rewrite that let the clock set the file's time would show.
    struct utimbuf times = {1600000000, 1600000000};
    ASSERT_EQ(0, ::utime(Full("v.kw").c_str(), &times));
    EXPECT_EQ(TextDigest("bare.kw", "utf-8"), Hash("v.kw", L"text/keyword"));
    {
        TChangeProxyRef proxy = Quiet();
        for (const wchar_t* name : {L"/v.kw", L"/bare.kw"})
        {
            VCM::CFilePath path = WSPath(name);
            EXPECT_EQ(0u, proxy->AddFile(path, false, nullptr, false, VCM::CString(L"text/keyword"),
                                         VCM::CString()));
        }
        // Nothing rewritten before the commit.
        EXPECT_EQ("rev $Revision: 7 $ end\n", ReadAll(Full("v.kw")));
        EXPECT_EQ(0, proxy->Commit());
    }
    // The added file gets revision 1, and the old value " 7 " becomes " 1" with no space before
    // the closing sign.
    EXPECT_EQ("rev $Revision: 1$ end\n", ReadAll(Full("v.kw")));
    // A bare keyword is expanded too, so the file holds what a sync would write.
    EXPECT_EQ("rev $Revision: 1$ end\n", ReadAll(Full("bare.kw")));
    struct stat st;
    ASSERT_EQ(0, ::stat(Full("v.kw").c_str(), &st));
    EXPECT_EQ(1600000000, st.st_mtime);
    ExpectClean();
}

// The rewrite changes the keyword values and nothing else of the user's file: no byte-order
// mark it did not have, none taken away, and the line ends of a type that keeps them.
TEST_P(CChangeHashTest, KeywordRewriteKeepsTheFilesMarkAndLineEnds)
{
    // Both types expand keywords; one is read as UTF-16, the other has the extra L flag and must
    // keep its CR LF ends.
    AddTypes({{L"text/keyword-16", L"Uk", L"*.k16"}, {L"text/keyword-kept", L"ukL", L"*.kl"}});
    // Little-endian form of ASCII text: r becomes 72 00. It adds no byte-order mark, so the marked
    // case puts FF FE in front itself.
    const auto utf16 = [](const std::string& text)
    {
        std::string bytes;
        for (const char c : text)
            bytes += std::string(1, c) + '\0';
        return bytes;
    };
    const struct
    {
        const char* m_szName;
        const wchar_t* m_szType;
        std::string m_strBefore, m_strAfter;
    } cases[] = {
        {"marked.kw", L"text/keyword", "\xEF\xBB\xBFrev $Revision: 7 $\n",
         "\xEF\xBB\xBFrev $Revision: 1$\n"},
        {"plain.k16", L"text/keyword-16", utf16("rev $Revision: 7 $\n"),
         utf16("rev $Revision: 1$\n")},
        {"marked.k16", L"text/keyword-16", "\xFF\xFE" + utf16("rev $Revision: 7 $\n"),
         "\xFF\xFE" + utf16("rev $Revision: 1$\n")},
        {"crlf.kl", L"text/keyword-kept", "rev $Revision: 7 $\r\nend\r\n",
         "rev $Revision: 1$\r\nend\r\n"},
    };
    {
        TChangeProxyRef proxy = Quiet();
        for (const auto& c : cases)
        {
            Write(c.m_szName, c.m_strBefore);
            VCM::CFilePath path = WSPath(VCM::CString("/" + std::string(c.m_szName)).wc_str());
            EXPECT_EQ(0u, proxy->AddFile(path, false, nullptr, false, VCM::CString(c.m_szType),
                                         VCM::CString()))
                << c.m_szName;
        }
        EXPECT_EQ(0, proxy->Commit());
    }
    for (const auto& c : cases)
        EXPECT_EQ(c.m_strAfter, ReadAll(Full(c.m_szName))) << c.m_szName;
    ExpectClean();
}

TEST_P(CChangeHashTest, HeadRevisionDataOnlyForAnUnchangedFileAndAtMostFiveTimes)
{
    // Files of the parent stream whose content only the server has (0x20), listed with the
    // disk file's time, some of them edited since.
    CWorkspaceBuilder builder(DB());
    std::vector<unsigned int> ids;
    for (int i = 0; i < 7; ++i)
    {
        const std::string name = "f" + std::to_string(i) + ".bin";
        const std::string text = "content " + std::to_string(i);
        // f1 is changed but gets listed with its present time, so the time alone cannot tell; its
        // digest differs from the revision's.
        Write(name, i == 1 ? "edited, same time" : text);
        const unsigned int id = builder.AddFile(
            VRW::WS_STREAM_PARENT, m_nRoot, VCM::CString(name).wc_str(), L"application/generic");
        builder.AddUserFile(m_nRoot, VCM::CString(name).wc_str(), id, 1, 0,
                            static_cast<long>(VCM::GetFileModificationTime(
                                VCM::CString(Full(name).c_str(), wxConvUTF8))));
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        TFileRevRecord rev;
        rev.ID = id;
        rev.StreamID = VRW::WS_STREAM_PARENT;
        rev.Revision = 1;
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        rev.Options = 0x20;
        // The revision's digest is made from the original text, not from the disk: for f1 the two
        // differ.
        SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), rev.RevHash);
        revs.Update(&rev);
        revs.Close();
        txn.Commit();
        ids.push_back(id);
    }
    {
        TChangeProxyRef proxy = Quiet();
        for (size_t i = 0; i < ids.size(); ++i)
        {
            VDB::TFileRecord file;
            file.ID = ids[i];
            VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0,
                                                   proxy->GetTransaction());
            ASSERT_TRUE(files.GetEqual(&file));
            files.Close();
            VDB::TChangeItemRecord item;
            const std::string name = "/f" + std::to_string(i) + ".bin";
            // A skipped file is no error: the call gives 0 for the edited file and for those past
            // the limit as well.
            EXPECT_EQ(0u, proxy->CreateHeadRevDataIfNecessary(file, item,
                                                              WSPath(VCM::CString(name).wc_str())));
        }
        // The edited f1 counts as one of the five, so f0, f2, f3 and f4 get stored while f5 and f6
        // find the limit reached.
        EXPECT_EQ(5, proxy->GetHeadRevDataCount());
        EXPECT_EQ(0, proxy->Commit());
    }
    for (size_t i = 0; i < ids.size(); ++i)
    {
        TFileRevRecord rev;
        ASSERT_TRUE(DB().GetFileRevRec(VRW::WS_STREAM_PARENT, ids[i], 1, rev));
        // Stored for the first five but the edited one, whose copy is not the revision.
        const bool stored = i < 5 && i != 1;
        // Storing swaps 0x20 for 0x02. Both bits are compared at once, so a file that gained the
        // new bit but kept the old one fails.
        EXPECT_EQ(stored ? 0x02u : 0x20u, rev.Options & 0x22u) << i;
        if (stored)
        {
            std::unique_ptr<VFH::CReadStream> in(
                DB().GetReadFileStream(rev, false, false, nullptr));
            ASSERT_TRUE(in);
            char buffer[64];
            const size_t n = in->Read(buffer, sizeof(buffer));
            EXPECT_EQ("content " + std::to_string(i), std::string(buffer, n));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CChangeHashTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST

namespace TARNIX::TEST
{

namespace
{

using CChangeQueryTest = CChangeHashTest;

TEST_P(CChangeQueryTest, SubmittedItemsRelinkAndUnchangedFilesAreListed)
{
    // A submitted changeset (RefNo 5) with one item, in the tables of the server's changes.
    CWorkspaceBuilder builder(DB());
    const unsigned int file =
        builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, L"s.txt", L"text/plain", false, 5);
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.RefNo = 5;
        change.ChangeID = L"submitted";
        change.StreamID = VRW::WS_STREAM_PARENT;
        changes.Add(&change);
        VDB::CIterator<VDB::TChangeItemRecord> items(&DB().GetChangeItemTable(), 0, &txn);
        VDB::TChangeItemRecord item;
        // Taken after the add above, because the record's ID is not set by hand.
        item.ChangeID = change.ID;
        item.Item = 1;
        item.Type = VRW::CHANGE_ITEM_FILE_EDIT;
        item.FolderID = m_nRoot;
        item.FileID = file;
        item.Path = WSPath(L"/s.txt");
        item.SetNewRevision(1);
        items.Add(&item);
        VDB::CIterator<TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        TFileRevRecord rev;
        rev.ID = file;
        rev.StreamID = VRW::WS_STREAM_PARENT;
        rev.Revision = 1;
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        // Links the revision to item 1 of the changeset, the item the first call below looks for.
        rev.ChangeItem = 1;
        revs.Update(&rev);
        revs.Close();
        changes.Close();
        items.Close();
        txn.Commit();
    }
    {
        TChangeProxyRef proxy = Quiet();
        proxy->UpdateChangeItemLocalNewRevision(5, 1, 1);
        proxy->UpdateChangeItemLocalNewRevision(99, 1, 8); // no such changeset: nothing
        proxy->UpdateChangeItemLocalNewRevision(5, 2, 9);  // no such item: nothing
        EXPECT_EQ(0, proxy->Commit());
    }
    const auto rows = Rows<VDB::TChangeItemRecord>(DB().GetChangeItemTable());
    ASSERT_EQ(1u, rows.size());
    unsigned int revision = 0;
    // Property 4 holds the noted revision. An 8 or 9 here would mean that one of the two calls
    // without a target had written to this row.
    EXPECT_TRUE(rows[0].Props.GetProperty(4, revision));
    EXPECT_EQ(1u, revision);

    // An empty local changeset lists nothing; without any changeset the answer is the same.
    TChangeProxyRef proxy = Quiet();
    VDB::TChangeRecord change;
    ASSERT_TRUE(proxy->GetChangeItemProxy()->GetChange(VCM::CString(), change, false, true));
    VCM::CArray<VCM::CFilePath> files;
    // A leftover entry shows that the call empties the list before filling it.
    files.Add(WSPath(L"/stale"));
    EXPECT_EQ(0u, proxy->GetUnchangedFiles(change.ID, files));
    EXPECT_EQ(0, files.GetCount());

    // An item on a file equal to its server revision is listed; one that reinstates the file
    // (a pending change of its own) or carries a type of its own is not.
    proxy = TChangeProxyRef();
    const std::string text = "server text";
    std::vector<unsigned int> gone;
    for (const wchar_t* name : {L"same.bin", L"typed.bin", L"back.bin"})
    {
        gone.push_back(
            builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, name, L"application/generic", true));
        StoreFullText(gone.back(), VRW::WS_STREAM_PARENT, text);
    }
    // Taken after the builder's writes; the previous proxy was released before them.
    proxy = Quiet();
    const wchar_t* names[] = {L"/same.bin", L"/typed.bin", L"/back.bin"};
    for (int i = 0; i < 3; ++i)
    {
        VCM::CFilePath path = WSPath(names[i]);
        EXPECT_EQ(0u, proxy->ReinstateFile(gone[i], path, nullptr, VCM::CString(), false));
    }
    {
        // The three pending items start out alike, as reinstatements. The flag is taken from
        // same.bin and typed.bin, typed.bin is also given a type, and back.bin stays as it is, so
        // each reason for leaving a file out is met by one file.
        VRW::CChangeItemProxy& items = *proxy->GetChangeItemProxy().GetObject();
        VDB::TChangeItemRecord item;
        ASSERT_TRUE(items.GetItem(gone[0], true, item, true));
        item.SetReinstate(false);
        items.UpdateItem(item);
        ASSERT_TRUE(items.GetItem(gone[1], true, item, true));
        item.SetReinstate(false);
        // This equals the type the file already has, yet an item that names a type is still left
        // out.
        item.MIMEType = L"application/generic";
        items.UpdateItem(item);
    }
    EXPECT_EQ(0, proxy->Commit());
    proxy = Quiet();
    // The ID is still that of the unnamed local changeset, which the reinstatements above went
    // into.
    EXPECT_EQ(0u, proxy->GetUnchangedFiles(change.ID, files));
    ASSERT_EQ(1, files.GetCount());
    EXPECT_EQ(VCM::CString(L"/same.bin"), files[0].GeneratePath());
    proxy = TChangeProxyRef();
}

// Records whether each progress display may be cancelled.
class CProgressRecorder : public CTestConnectionProxy
{
public:
    void OnProgressBegin(const wchar_t* text, int range, bool allowCancel, bool showNow) override
    {
        CTestConnectionProxy::OnProgressBegin(text, range, allowCancel, showNow);
        m_aCancel.push_back(allowCancel);
    }
    std::vector<bool> m_aCancel; // the cancel flag of every begun display, in order
};

// The fixture takes its connection from NewConnection, so the calls under test report to the
// recorder.
class CUnchangedProgressTest : public CChangeHashTest
{
protected:
    CTestConnectionProxy* NewConnection() override { return new CProgressRecorder; }
    CProgressRecorder& Recorder()
    {
        return static_cast<CProgressRecorder&>(*m_pConnection.GetObject());
    }
};

TEST_P(CUnchangedProgressTest, CheckingFilesCountsTheItemsSeen)
{
    CWorkspaceBuilder builder(DB());
    std::vector<unsigned int> gone;
    for (const wchar_t* name : {L"a.bin", L"b.bin", L"c.bin"})
    {
        gone.push_back(
            builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, name, L"application/generic", true));
        StoreFullText(gone.back(), VRW::WS_STREAM_PARENT, "text");
    }
    VDB::TChangeRecord empty, full;
    {
        TChangeProxyRef proxy = Quiet();
        // Made with no items in it, to try the check on a changeset with nothing to go through.
        ASSERT_TRUE(
            proxy->GetChangeItemProxy()->GetChange(VCM::CString(L"empty"), empty, false, true));
        const wchar_t* paths[] = {L"/a.bin", L"/b.bin", L"/c.bin"};
        for (size_t i = 0; i < gone.size(); ++i)
        {
            VCM::CFilePath path = WSPath(paths[i]);
            ASSERT_EQ(0u,
                      proxy->ReinstateFile(gone[i], path, nullptr, VCM::CString(L"full"), false));
        }
        // By now the reinstatements have made this changeset, so it is looked up with false where
        // the empty one was asked for with true.
        ASSERT_TRUE(
            proxy->GetChangeItemProxy()->GetChange(VCM::CString(L"full"), full, false, false));
        EXPECT_EQ(0, proxy->Commit());
    }
    CProgressRecorder& recorder = Recorder();
    const struct
    {
        unsigned int m_nChange;
        bool m_bProgress;
        // Positions reported in order, one per item: three items give 1, 2, 3 although none ends
        // up in the list.
        std::vector<int> m_aPositions;
        int m_nFiles;
    } cases[] = {
        {empty.ID, true, {}, 0},
        // Reinstatements are changes of their own: none is listed, every item is counted.
        {full.ID, true, {1, 2, 3}, 0},
        {full.ID, false, {}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_nChange);
        recorder.m_aPositions.clear();
        recorder.m_aTitles.clear();
        recorder.m_aCancel.clear();
        // -1 is no real range, so the check below sees that the range was set, even to 0 for the
        // empty changeset.
        recorder.m_nRange = -1;
        TChangeProxyRef proxy = Quiet();
        VCM::CArray<VCM::CFilePath> files;
        {
            // Without progress the bar gets no connection and the call gets no bar, so nothing may
            // be shown.
            VRM::CProgressBarAuto bar(c.m_bProgress ? m_pConnection.GetObject() : nullptr);
            EXPECT_EQ(0u,
                      proxy->GetUnchangedFiles(c.m_nChange, files, c.m_bProgress ? &bar : nullptr));
            // Counts the displays open now: the call must leave the one display open while the bar
            // lives.
            EXPECT_EQ(c.m_bProgress ? 1 : 0, recorder.m_nBegun);
        }
        EXPECT_EQ(0, recorder.m_nBegun); // the bar's owner ends it
        EXPECT_EQ(c.m_nFiles, files.GetCount());
        EXPECT_EQ(c.m_aPositions, recorder.m_aPositions);
        if (c.m_bProgress)
        {
            ASSERT_EQ(1u, recorder.m_aTitles.size());
            EXPECT_EQ(L"Checking Files", recorder.m_aTitles[0]);
            EXPECT_EQ(static_cast<int>(c.m_aPositions.size()), recorder.m_nRange);
            EXPECT_EQ(std::vector<bool>{false}, recorder.m_aCancel);
        }
        else
        {
            EXPECT_TRUE(recorder.m_aTitles.empty());
        }
    }
    ExpectClean();
}

// A derived fixture does not inherit the parent's TEST_P cases or instantiation, so it needs its
// own.
INSTANTIATE_TEST_SUITE_P(Engines, CUnchangedProgressTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

// CChangeQueryTest is an alias of CChangeHashTest, yet its suite name is separate and needs its
// own instantiation.
INSTANTIATE_TEST_SUITE_P(Engines, CChangeQueryTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
