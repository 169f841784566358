// Checking files in on a real workspace, both engines: the chain of local revisions, each
// rebuilt through the workspace and hashed to its digest, the reverse deltas and their size
// rules, local copies, the change item and the disk file after commit.

#include "VRWChangeOpsFixture.h"
#include "VRWIntegrityCheck.h"

#include "vro/VROOptionsConfig.h"
#include "vrw/VRWCheckinParams.h"

#include <cwchar>

namespace TARNIX::TEST
{

namespace
{

using VRW::CChangeProxy;
using VRW::CCheckinParams;

class CCheckInTest : public CChangeOpsFixture
{
protected:
    unsigned int CheckIn(const wchar_t* name, const CCheckinParams& params = CCheckinParams(),
                         bool commit = true)
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(name);
        const unsigned int result = proxy->CheckinFile(path, params);
        if (commit && result == 0)
        {
            EXPECT_EQ(0, proxy->Commit());
        }
        return result;
    }
    // Each stored local revision rebuilds to the content its digest names.
    void ExpectChainSound(unsigned int file, const std::vector<std::string>& texts)
    {
        for (size_t i = 0; i < texts.size(); ++i)
        {
            SCOPED_TRACE(i + 1);
            VDB::TFileRevRecord rev;
            ASSERT_TRUE(Rev(file, VRW::WS_STREAM_LOCAL, static_cast<unsigned int>(i + 1), rev));
            const std::string rebuilt = Rebuilt(file, rev.Revision);
            EXPECT_EQ(Sha(texts[i]), Sha(rebuilt));
            EXPECT_EQ(Hash(rev.RevHash), Sha(rebuilt));
        }
    }
    static std::string Lines(size_t size, char mark)
    {
        std::string text(size, 'a');
        for (size_t i = 0; i < size; i += 50)
            text[i] = '\n';
        text[size / 2] = mark;
        return text;
    }
};

TEST_P(CCheckInTest, FirstAndSecondCheckInMakeAChainOfReverseDeltas)
{
    const std::string v1 = Lines(4000, '1'), v2 = Lines(4000, '2'), v3 = Lines(4000, '3');
    const unsigned int id = File(L"a.txt", v1);
    CheckOut(L"a.txt");
    Rewrite(L"a.txt", v2, kSyncTime + 10);

    EXPECT_EQ(0u, CheckIn(L"a.txt", CCheckinParams(), false));
    EXPECT_EQ(v2, Content(L"a.txt"));
    EXPECT_TRUE(Writable(L"a.txt"));
    VDB::TFileRevRecord rev;
    EXPECT_FALSE(Rev(id, VRW::WS_STREAM_LOCAL, 1, rev));

    EXPECT_EQ(0u, CheckIn(L"a.txt"));
    EXPECT_FALSE(Writable(L"a.txt"));
    EXPECT_EQ(0, MyFlags(id) & VRW::LOCK_CHECKED_OUT);
    ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 1, rev));
    EXPECT_EQ(0x10u, rev.Options);
    EXPECT_EQ(1u, rev.GetIntegRevision());
    ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, rev));
    EXPECT_EQ(0x02u, rev.Options);
    EXPECT_EQ(0u, rev.GetIntegRevision());
    ASSERT_TRUE(ItemOf(id));
    EXPECT_EQ(2u, Prop(*ItemOf(id), 4));
    bool delta = true;
    ItemOf(id)->Props.GetProperty(7, delta);
    EXPECT_FALSE(delta);
    unsigned int listed = 0;
    ASSERT_TRUE(Listed(L"a.txt", &listed));
    EXPECT_EQ(2u, listed);

    CheckOut(L"a.txt");
    Rewrite(L"a.txt", v3, kSyncTime + 20);
    EXPECT_EQ(0u, CheckIn(L"a.txt", CCheckinParams().LinkWithServerRev(7)));
    ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, rev));
    EXPECT_EQ(0x04u, rev.Options);
    ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 3, rev));
    EXPECT_EQ(0x02u, rev.Options);
    EXPECT_EQ(7u, rev.GetIntegRevision());
    delta = false;
    ItemOf(id)->Props.GetProperty(7, delta);
    EXPECT_TRUE(delta);
    ExpectChainSound(id, {v1, v2, v3});
    ExpectIntegrityClean(DB());
}

TEST_P(CCheckInTest, DeltaSizeRules)
{
    struct TCase
    {
        const wchar_t* name;
        std::string first, second;
        bool delta;
    };
    // A delta is kept only when it saves a quarter of the content; none for 500000 bytes
    // and more while "SendDeltasForBigFiles" is off.
    std::string random(3000, ' ');
    unsigned int seed = 7;
    for (char& c : random)
        c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    std::string other = random;
    for (char& c : other)
        c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    const TCase cases[] = {
        {L"below.txt", Lines(499999, 'x'), Lines(499999, 'y'), true},
        {L"big.txt", Lines(500000, 'x'), Lines(500000, 'y'), false},
        {L"unlike.bin", random, other, false},
    };
    VRO::COptionsConfig().SetSendDeltasForBigFiles(false);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(Narrow(c.name));
        const unsigned int id = File(c.name, "seed\n",
                                     std::wstring(c.name).find(L".bin") != std::wstring::npos
                                         ? L"application/octet-stream"
                                         : L"text/plain");
        CheckOut(c.name);
        Rewrite(c.name, c.first, kSyncTime + 10);
        ASSERT_EQ(0u, CheckIn(c.name));
        CheckOut(c.name);
        Rewrite(c.name, c.second, kSyncTime + 20);
        ASSERT_EQ(0u, CheckIn(c.name));
        VDB::TFileRevRecord rev;
        ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, rev));
        EXPECT_EQ(c.delta ? 0x04u : 0x02u, rev.Options);
        bool delta = !c.delta;
        ItemOf(id)->Props.GetProperty(7, delta);
        EXPECT_EQ(c.delta, delta);
        ExpectChainSound(id, {"seed\n", c.first, c.second});
    }
}

TEST_P(CCheckInTest, UnchangedEditIsUndoneUnlessKeptCheckedOut)
{
    const unsigned int id = File(L"a.txt", "same\n");
    CheckOut(L"a.txt");
    EXPECT_EQ(0u, CheckIn(L"a.txt", CCheckinParams().KeepCheckedOut(true)));
    ASSERT_TRUE(ItemOf(id));
    EXPECT_NE(0, MyFlags(id) & VRW::LOCK_CHECKED_OUT);
    EXPECT_EQ(0u, CheckIn(L"a.txt"));
    EXPECT_FALSE(ItemOf(id));
    EXPECT_EQ(-1, MyFlags(id));
    EXPECT_FALSE(Writable(L"a.txt"));
    EXPECT_EQ(7u, CheckIn(L"a.txt"));
}

TEST_P(CCheckInTest, LocalCopyIsOverwrittenInPlace)
{
    const unsigned int id = File(L"a.txt", "one\n");
    CheckOut(L"a.txt");
    Rewrite(L"a.txt", "two\n", kSyncTime + 10);
    const CCheckinParams local = CCheckinParams().UseLocalCopy().KeepCheckedOut(true);
    ASSERT_EQ(0u, CheckIn(L"a.txt", local));
    VDB::TFileRevRecord rev;
    ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, rev));
    EXPECT_EQ(0x40u, rev.Options);
    EXPECT_EQ(Sha("two\n"), Hash(rev.RevHash));
    Rewrite(L"a.txt", "three\n", kSyncTime + 20);
    ASSERT_EQ(0u, CheckIn(L"a.txt", local));
    EXPECT_FALSE(Rev(id, VRW::WS_STREAM_LOCAL, 3, rev));
    ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, rev));
    EXPECT_EQ(0x40u, rev.Options);
    EXPECT_EQ(Sha("three\n"), Hash(rev.RevHash));
    EXPECT_EQ(2u, Prop(*ItemOf(id), 4));
}

TEST_P(CCheckInTest, Refusals)
{
    File(L"a.txt", "x");
    EXPECT_EQ(3u, CheckIn(L"b.txt"));
    EXPECT_TRUE(WasShown(L"E0290"));
    EXPECT_EQ(7u, CheckIn(L"a.txt"));
    EXPECT_TRUE(WasShown(L"E0293"));
}

// A UTF-8 file's byte-order mark is no part of its revision: the stored text and its digest
// are the text's alone, as other clients store them, and the user's file keeps its mark. A
// revision written out takes the mark its type gives (none with "no byte-order mark").
TEST_P(CCheckInTest, AMarkIsNotStoredAndTheTypeDecidesItOnDisk)
{
    AddTypes({{L"text/x-marked", L"u", L"*.mk"}});
    const std::string mark = "\xEF\xBB\xBF", text = "caf\xC3\xA9\n";
    const struct
    {
        const wchar_t* m_pName;
        const wchar_t* m_pType;
        std::string m_strDisk;
        std::string m_strWritten; // the revision written out again
    } cases[] = {
        {L"marked.mk", L"text/x-marked", mark + text, mark + text},
        {L"plain.mk", L"text/x-marked", text, mark + text},
        {L"marked.txt", L"text/plain", mark + text, text},
        {L"plain.txt", L"text/plain", text, text},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.m_pName));
        const unsigned int id = File(c.m_pName, "seed\n", c.m_pType);
        CheckOut(c.m_pName);
        Rewrite(c.m_pName, c.m_strDisk, kSyncTime + 10);
        ASSERT_EQ(0u, CheckIn(c.m_pName));
        EXPECT_EQ(c.m_strDisk, Content(c.m_pName));
        EXPECT_EQ(text, Rebuilt(id, 2));
        VDB::TFileRevRecord rev;
        ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, rev));
        EXPECT_EQ(Sha(text), Hash(rev.RevHash));
        // The file with its mark is the revision: unchanged.
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(c.m_pName);
        EXPECT_EQ(VRW::tnxFileUnchanged, proxy->IsFileChanged(path, VRW::tnxCheckDigest, nullptr));
        const std::string out = RootText() + "/out";
        ASSERT_TRUE(Workspace().GenerateFileRevision(rev, WSPath(c.m_pName),
                                                     VCM::CString(out.c_str(), wxConvUTF8)));
        EXPECT_EQ(c.m_strWritten, CTempDir::ReadFile(out));
        ::unlink(out.c_str());
    }
    ExpectIntegrityClean(DB());
}

TEST_P(CCheckInTest, EncodingCheckConvertsTheWorkspaceFileAtCommit)
{
    AddTypes({{L"text/latin", L"i", L"*.lat"}});
    // The same text as UTF-16 with its mark, as UTF-8, and as ISO-8859-1.
    const std::string plain(200, 'x');
    const std::string utf8 = plain + "caf\xc3\xa9\n", latin = plain + "caf\xe9\n";
    std::string utf16 = "\xff\xfe";
    for (char ch : plain + "caf")
        utf16 += std::string{ch, '\0'};
    utf16 += std::string("\xe9\0\n\0", 4);
    const struct
    {
        const wchar_t* m_pName;
        const wchar_t* m_pType;
        std::string m_strDisk;
        bool m_bCheck;
        std::string m_strStored, m_strAfter;
    } cases[] = {
        // Read as what the bytes are, stored in the type's storage form, and the workspace
        // file becomes the type's encoding.
        {L"utf16.txt", L"text/plain", utf16, true, utf8, utf8},
        {L"utf8.lat", L"text/latin", utf8, true, utf8, latin},
        // Without the check the bytes are taken as the type reads them: each byte a letter.
        {L"unchecked.lat", L"text/latin", utf8, false, plain + "caf\xc3\x83\xc2\xa9\n", utf8},
        // Already in the type's encoding: nothing to convert.
        {L"utf8.txt", L"text/plain", utf8, true, utf8, utf8},
        // Binary content is never converted.
        {L"data.bin", L"application/octet-stream", std::string("\x00\xe9\x01", 3), true,
         std::string("\x00\xe9\x01", 3), std::string("\x00\xe9\x01", 3)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.m_pName));
        const unsigned int id = File(c.m_pName, "seed\n", c.m_pType);
        CheckOut(c.m_pName);
        Rewrite(c.m_pName, c.m_strDisk, kSyncTime + 10);
        CCheckinParams params;
        if (c.m_bCheck)
            params.CheckEncoding();
        {
            TChangeProxyRef proxy = Quiet();
            VCM::CFilePath path = WSPath(c.m_pName);
            ASSERT_EQ(0u, proxy->CheckinFile(path, params));
            // The user's file changes with the commit only.
            EXPECT_EQ(c.m_strDisk, Content(c.m_pName));
            ASSERT_EQ(0, proxy->Commit());
        }
        EXPECT_EQ(c.m_strAfter, Content(c.m_pName));
        EXPECT_EQ(c.m_strStored, Rebuilt(id, 2));
        VDB::TFileRevRecord rev;
        ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, rev));
        EXPECT_EQ(Sha(c.m_strStored), Hash(rev.RevHash));
        EXPECT_FALSE(Writable(c.m_pName));
    }
    ExpectIntegrityClean(DB());
}

TEST_P(CCheckInTest, KeywordFileIsRewrittenForTheNewRevisionAtCommit)
{
    AddTypes({{L"text/keyword", L"uk", L"*.kw"}, {L"text/keyword-16", L"Uk", L"*.k16"}});
    const auto utf16 = [](const std::string& text)
    {
        std::string bytes;
        for (const char c : text)
            bytes += std::string(1, c) + '\0';
        return bytes;
    };
    const struct
    {
        const wchar_t* m_pName;
        std::string m_strDisk, m_strStored, m_strAfter;
    } cases[] = {
        {L"expanded.kw", "rev $Revision: 1$ end\nnew line\n", "rev $Revision:$ end\nnew line\n",
         "rev $Revision: 2$ end\nnew line\n"},
        // Bare keywords are left alone: nothing was folded, nothing is rewritten.
        {L"bare.kw", "rev $Revision$ end\n", "rev $Revision$ end\n", "rev $Revision$ end\n"},
        // Only the values change: a byte-order mark stays as the user's file has it or not.
        {L"plain.k16", utf16("rev $Revision: 1$ end\n"), "rev $Revision:$ end\n",
         utf16("rev $Revision: 2$ end\n")},
        {L"marked.k16", "\xFF\xFE" + utf16("rev $Revision: 1$ end\n"), "rev $Revision:$ end\n",
         "\xFF\xFE" + utf16("rev $Revision: 2$ end\n")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.m_pName));
        const unsigned int id =
            File(c.m_pName, "seed\n",
                 std::wcsstr(c.m_pName, L".k16") ? L"text/keyword-16" : L"text/keyword");
        CheckOut(c.m_pName);
        Rewrite(c.m_pName, c.m_strDisk, kSyncTime + 30);
        {
            TChangeProxyRef proxy = Quiet();
            VCM::CFilePath path = WSPath(c.m_pName);
            ASSERT_EQ(0u, proxy->CheckinFile(path, CCheckinParams()));
            EXPECT_EQ(c.m_strDisk, Content(c.m_pName));
            ASSERT_EQ(0, proxy->Commit());
        }
        EXPECT_EQ(c.m_strAfter, Content(c.m_pName));
        EXPECT_EQ(c.m_strStored, Rebuilt(id, 2));
        // The rewritten file keeps the time the revision and the listing recorded.
        struct stat st = {};
        ASSERT_EQ(0, ::stat(Disk(c.m_pName).c_str(), &st));
        EXPECT_EQ(kSyncTime + 30, st.st_mtime);
        long listed = 0;
        ASSERT_TRUE(Listed(c.m_pName, nullptr, &listed));
        EXPECT_EQ(kSyncTime + 30, listed);
        EXPECT_FALSE(Writable(c.m_pName));
    }
    ExpectIntegrityClean(DB());
}

// A link is checked in as its target's text in a revision of its own, and stays a link; a link
// where a text type was recorded is stored under the link type when the workspace knows it.
TEST_P(CCheckInTest, ALinkIsCheckedInAsItsTarget)
{
    AddTypes({{L"inode/symlink", L"su", L"*.lnk"}, {L"application/symlink", L"su", L"*.sym"}});
    const struct
    {
        const wchar_t* m_pName;
        const wchar_t* m_pType;   // the type recorded for the file
        const wchar_t* m_pStored; // the type of the checked-in revision
    } cases[] = {
        {L"link.lnk", L"inode/symlink", L"inode/symlink"},
        {L"was.txt", L"text/plain", L"application/symlink"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.m_pName));
        const unsigned int id = File(c.m_pName, "old-target", c.m_pType);
        ::unlink(Disk(c.m_pName).c_str());
        ASSERT_EQ(0, ::symlink("old-target", Disk(c.m_pName).c_str()));
        CheckOut(c.m_pName);
        ::unlink(Disk(c.m_pName).c_str());
        ASSERT_EQ(0, ::symlink("new-target", Disk(c.m_pName).c_str()));

        EXPECT_EQ(0u, CheckIn(c.m_pName));
        VDB::TFileRevRecord rev;
        ASSERT_TRUE(Rev(id, VRW::WS_STREAM_LOCAL, 2, rev));
        EXPECT_EQ(VCM::CString(c.m_pStored), rev.MIMEType);
        EXPECT_EQ("new-target", Rebuilt(id, 2));
        unsigned int listed = 0;
        ASSERT_TRUE(Listed(c.m_pName, &listed));
        EXPECT_EQ(2u, listed);
        struct stat st;
        ASSERT_EQ(0, ::lstat(Disk(c.m_pName).c_str(), &st));
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    ExpectIntegrityClean(DB());
}

INSTANTIATE_TEST_SUITE_P(Engines, CCheckInTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
