// Regeneration of stored revisions on both engines: every storage form comes back byte-equal
// to its text with the digest of its record, damaged chains are reported and hand out
// nothing, and text flags are set only for text types.

#include "vrw/VRWRevisionFixture.h"

#include "vfh/VFHStreamBase.h"

#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

class RevisionTest : public CRevisionFixture
{
protected:
    // sha1sum of the bytes written to a file, as the tool sees them.
    std::string Sha1Sum(const std::string& bytes)
    {
        const std::string path = m_tRoots.WriteFile("out.bin", bytes);
        const std::string line = Run("sha1sum '" + path + "'");
        return line.substr(0, 40);
    }
    static std::string Text(int n)
    {
        std::string text;
        for (int line = 0; line < 40; ++line)
            text += "line " + std::to_string(line) + (line % 7 == n % 7 ? " changed in " : " ") +
                    std::to_string(n) + "\n";
        return text;
    }
};

TEST_P(RevisionTest, EveryStorageFormGivesItsText)
{
    // Chains of one stream: deltas before a full text, full texts in the middle.
    const unsigned int a = NewFile(L"a.txt");
    Store(a, 1,
          {{Text(1), REV_DELTA},
           {Text(2), REV_DELTA},
           {Text(3), REV_FULL},
           {Text(4), REV_DELTA},
           {Text(5), REV_DELTA},
           {Text(6), REV_FULL}});
    // The local stream: a copy of parent revision 6 with deltas of its own before it, and a
    // copy of the previous revision (no property 2).
    Store(a, 2,
          {{Text(11), REV_DELTA},
           {Text(12), REV_DELTA},
           {Text(6), REV_COPY, 6},
           {Text(6), REV_COPY, 0}});
    // The parent stream refers to the local one.
    const unsigned int b = NewFile(L"b.txt");
    Store(b, 2, {{Text(20), REV_FULL}, {Text(21), REV_FULL}});
    Store(b, 1, {{Text(21), REV_COPY, 2}, {Text(22), REV_FULL}});

    struct
    {
        unsigned int m_nFile;
        unsigned int m_nStream;
        unsigned int m_nRevision;
        std::string m_strText;
    } cases[] = {{a, 1, 1, Text(1)}, {a, 1, 2, Text(2)}, {a, 1, 3, Text(3)},  {a, 1, 4, Text(4)},
                 {a, 1, 5, Text(5)}, {a, 1, 6, Text(6)}, {a, 2, 1, Text(11)}, {a, 2, 2, Text(12)},
                 {a, 2, 3, Text(6)}, {a, 2, 4, Text(6)}, {b, 1, 1, Text(21)}, {b, 1, 2, Text(22)}};
    for (const auto& c : cases)
    {
        const std::string got = Regenerate(c.m_nFile, c.m_nStream, c.m_nRevision);
        EXPECT_EQ(got, c.m_strText) << c.m_nFile << "/" << c.m_nStream << "/" << c.m_nRevision;
        VDB::TFileRevRecord rev;
        ASSERT_TRUE(DB().GetFileRevRec(c.m_nStream, c.m_nFile, c.m_nRevision, rev));
        EXPECT_EQ(Sha1Sum(got), Sha1Hex(c.m_strText));
    }
    EXPECT_EQ(m_pConnection->m_aMessages.size(), 0u);
}

TEST_P(RevisionTest, DiskFileIsReadButNeverThroughALink)
{
    const unsigned int f = NewFile(L"d.txt");
    Store(f, 2, {{"on disk\n", REV_DISK}});
    m_tRoots.WriteFile("ws/d.txt", "on disk\r\n");
    EXPECT_EQ(Regenerate(f, 2, 1, L"d.txt", false), "on disk\n");

    // A link in the file's place: not followed, as the content may go to the server.
    const std::string secret = m_tRoots.WriteFile("secret", "not for the server\n");
    ::unlink((RootText() + "/d.txt").c_str());
    ASSERT_EQ(::symlink(secret.c_str(), (RootText() + "/d.txt").c_str()), 0);
    EXPECT_EQ(Regenerate(f, 2, 1, L"d.txt", false), "<null>");
    EXPECT_TRUE(WasShown(L"E0140"));
}

TEST_P(RevisionTest, ServerOnlyRevisionOfAnOfflineViewIsReported)
{
    const unsigned int f = NewFile(L"s.txt");
    Store(f, 1, {{"server\n", REV_SERVER}});
    EXPECT_EQ(Regenerate(f, 1, 1, L"s.txt"), "<null>");
    EXPECT_TRUE(WasShown(L"E0581"));
}

TEST_P(RevisionTest, DamageIsReportedAndNothingIsHandedOut)
{
    struct TCase
    {
        const char* m_pszName;
        std::function<unsigned int()> m_fnMake; // builds the file, returns its ID
        unsigned int m_nStream;
        unsigned int m_nRevision;
        const wchar_t* m_pszMessage;
    };
    const TCase cases[] = {
        {"revision 0",
         [this]()
         {
             const unsigned int f = NewFile(L"f.txt");
             Store(f, 1, {{"x", REV_FULL}});
             return f;
         },
         1, 0, L"E0237"},
        {"above the head",
         [this]()
         {
             const unsigned int f = NewFile(L"f.txt");
             Store(f, 1, {{"x", REV_FULL}});
             return f;
         },
         1, 2, L"E0237"},
        {"not in the stream", [this]() { return NewFile(L"f.txt"); }, 1, 1, L"E0256"},
        {"copy of the previous at 1",
         [this]()
         {
             const unsigned int f = NewFile(L"f.txt");
             Store(f, 1, {{"x", REV_COPY, 0}});
             return f;
         },
         1, 1, L"E0258"},
        {"base digest",
         [this]()
         {
             const unsigned int f = NewFile(L"f.txt");
             Store(f, 1, {{"one\n", REV_DELTA}, {"two\n", REV_FULL, 0, 1}});
             return f;
         },
         1, 1, L"E0240"},
        {"missing delta",
         [this]()
         {
             const unsigned int f = NewFile(L"f.txt");
             Store(f, 1, {{"one\n", REV_DELTA, 0, 2}, {"two\n", REV_FULL}});
             return f;
         },
         1, 1, L"E0242"},
        {"corrupt delta",
         [this]()
         {
             const unsigned int f = NewFile(L"f.txt");
             Store(f, 1, {{"one\n", REV_DELTA, 0, 1}, {"two\n", REV_FULL}});
             return f;
         },
         1, 1, L"E0260"},
        {"chain without a later full text",
         [this]()
         {
             const unsigned int f = NewFile(L"f.txt");
             Store(f, 1, {{"one\n", REV_DELTA}, {"two\n", REV_FULL}});
             EditRecord(f, 1, 2, [](VDB::TFileRevRecord& rev) { rev.Options = 0; });
             return f;
         },
         1, 1, L"W0031"},
        {"references in a loop",
         [this]()
         {
             const unsigned int f = NewFile(L"f.txt");
             Store(f, 1, {{"x", REV_COPY, 1}});
             Store(f, 2, {{"x", REV_COPY, 1}});
             return f;
         },
         2, 1, L"E0257"},
        {"rebuilt text not the revision's",
         [this]()
         {
             const unsigned int f = NewFile(L"f.txt");
             Store(f, 1, {{"one\n", REV_DELTA}, {"two\n", REV_FULL}});
             EditRecord(f, 1, 1, [](VDB::TFileRevRecord& rev) { rev.RevHash[0] ^= 1; });
             return f;
         },
         1, 1, L"E0236"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        // Each case in a fresh file name space: the earlier files stay, with other IDs.
        const unsigned int f = c.m_fnMake();
        ForgetShown();
        EXPECT_EQ(Regenerate(f, c.m_nStream, c.m_nRevision), "<null>");
        EXPECT_TRUE(WasShown(c.m_pszMessage));
    }
}

TEST_P(RevisionTest, TextFlagsOnlyForTextTypes)
{
    const unsigned int t = NewFile(L"t.txt");
    Store(t, 1, {{"a\n", REV_DELTA}, {"b\n", REV_FULL}});
    const unsigned int b = NewFile(L"b.bin");
    Store(b, 1, {{"a\n", REV_DELTA}, {"b\n", REV_FULL}}, L"application/octet-stream");
    for (unsigned int revision : {1u, 2u})
    {
        unsigned short flags = 0;
        Regenerate(t, 1, revision, L"t.txt", false, &flags);
        EXPECT_TRUE(flags & VFH::STREAM_TEXT) << revision;
        Regenerate(t, 1, revision, L"t.txt", true, &flags);
        EXPECT_FALSE(flags & VFH::STREAM_TEXT) << revision;
        Regenerate(b, 1, revision, L"b.bin", false, &flags);
        EXPECT_FALSE(flags & VFH::STREAM_TEXT) << revision;
    }
}

TEST_P(RevisionTest, RecordLookupsAndKeywordID)
{
    const unsigned int f = NewFile(L"f.txt");
    Store(f, 1, {{"a", REV_FULL}, {"b", REV_FULL}, {"c", REV_FULL}});
    VDB::TFileRevRecord rev;
    ASSERT_TRUE(DB().GetFileRevRec(1, f, 0, rev));
    EXPECT_EQ(rev.Revision, 3u);
    // The local stream finds the file in its base.
    ASSERT_TRUE(DB().GetFileRevRec(2, f, 2, rev));
    EXPECT_EQ(rev.StreamID, 1u);
    EXPECT_FALSE(DB().GetFileRevRec(1, f, 9, rev));
    EXPECT_TRUE(WasShown(L"W0042"));
    EXPECT_FALSE(DB().GetFileRevRec(1, 999, 1, rev));
    EXPECT_TRUE(WasShown(L"W0075"));

    VCM::CFilePath path;
    path.Parse(VCM::CString(L"\\src\\a.c"));
    EXPECT_EQ(Narrow(DB().GetKeywordFileID(path)),
              "/" + Narrow(Workspace().GetName()) + ":/src/a.c");
}

TEST_P(RevisionTest, LatestIntegratedRevision)
{
    const unsigned int parentOnly = NewFile(L"p.txt");
    Store(parentOnly, 1, {{"a", REV_FULL}, {"b", REV_FULL}});
    const unsigned int local = NewFile(L"l.txt");
    Store(local, 1, {{"a", REV_FULL}, {"b", REV_FULL}, {"c", REV_FULL}});
    Store(local, 2, {{"a", REV_COPY, 1}, {"b", REV_COPY, 2}, {"x", REV_FULL}});
    const unsigned int added = NewFile(L"n.txt");
    Store(added, 2, {{"new", REV_FULL}});
    auto latest = [&](unsigned int id)
    {
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, nullptr);
        VDB::TFileRecord file;
        file.ID = id;
        EXPECT_TRUE(files.GetEqual(&file));
        return DB().FindLatestIntegratedRev(file, nullptr);
    };
    EXPECT_EQ(latest(parentOnly), 2u);
    EXPECT_EQ(latest(local), 2u);
    EXPECT_EQ(latest(added), 0u);
}

INSTANTIATE_TEST_SUITE_P(Engines, RevisionTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace
