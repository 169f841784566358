// Change detection of workspace files by time and by digest, of links by their whole target,
// and against the last integrated server revision.

#include "vrw/VRWRevisionFixture.h"

#include <ctime>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VRW::TCheckType;
using TARNIX::VRW::TFileResult;

namespace
{

constexpr long kRecorded = 1600000000; // the time the listing records for the files

class ChangeDetectionTest : public CRevisionFixture
{
protected:
    // A file recorded with its content (revision 1 of the parent stream) and on disk.
    unsigned int Recorded(const std::string& name, const std::string& text,
                          const wchar_t* type = L"text/plain")
    {
        const unsigned int id = NewFile(Wide(name).wc_str(), 1, kRecorded);
        Store(id, 1, {{text, REV_FULL}}, type);
        m_tRoots.WriteFile("ws/" + name, text);
        SetTime(name, kRecorded);
        return id;
    }
    void SetTime(const std::string& name, long seconds)
    {
        struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ::lutimes((RootText() + "/" + name).c_str(), times);
    }
    TFileResult Check(const std::string& name, int type)
    {
        return Workspace().IsFileChanged(PathOf(name), static_cast<TCheckType>(type), nullptr);
    }
};

TEST_P(ChangeDetectionTest, ByTimeAndByDigest)
{
    Recorded("same.txt", "content\n");
    Recorded("edited.txt", "content\n");
    m_tRoots.WriteFile("ws/edited.txt", "content, edited\n");
    SetTime("edited.txt", kRecorded + 5);
    Recorded("older.txt", "content\n");
    SetTime("older.txt", kRecorded - 5);
    // Edited within the recording second: the time says unchanged, the digest does not.
    Recorded("sneaky.txt", "content\n");
    m_tRoots.WriteFile("ws/sneaky.txt", "CONTENT\n");
    SetTime("sneaky.txt", kRecorded);
    Recorded("gone.txt", "content\n");
    ::unlink((RootText() + "/gone.txt").c_str());
    // Just written: too young for its time to tell.
    Recorded("fresh.txt", "content\n");
    SetTime("fresh.txt", static_cast<long>(std::time(nullptr)));
    // Line ends and the encoding are the type's business: CR LF on disk is no change.
    Recorded("crlf.txt", "a\nb\n");
    m_tRoots.WriteFile("ws/crlf.txt", "a\r\nb\r\n");
    SetTime("crlf.txt", kRecorded);
    // A file replaced by a link is changed, and the link is not read.
    Recorded("linked.txt", "content\n");
    const std::string copy = m_tRoots.WriteFile("copy.txt", "content\n");
    ::unlink((RootText() + "/linked.txt").c_str());
    ASSERT_EQ(::symlink(copy.c_str(), (RootText() + "/linked.txt").c_str()), 0);

    struct
    {
        const char* m_pszName;
        TFileResult m_eByTime;
        TFileResult m_eByDigest;
    } cases[] = {
        {"same.txt", VRW::tnxFileUnchanged, VRW::tnxFileUnchanged},
        {"edited.txt", VRW::tnxFileChanged, VRW::tnxFileChanged},
        {"older.txt", VRW::tnxFileChanged, VRW::tnxFileUnchanged},
        {"sneaky.txt", VRW::tnxFileUnchanged, VRW::tnxFileChanged},
        {"gone.txt", VRW::tnxFileChanged, VRW::tnxFileChanged},
        {"fresh.txt", VRW::tnxFileChanged, VRW::tnxFileUnchanged},
        {"crlf.txt", VRW::tnxFileUnchanged, VRW::tnxFileUnchanged},
        {"linked.txt", VRW::tnxFileChanged, VRW::tnxFileChanged},
        {"unlisted.txt", VRW::tnxFileNotControlled, VRW::tnxFileNotControlled},
        {"nofolder/x.txt", VRW::tnxFileFailure, VRW::tnxFileFailure},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Check(c.m_pszName, 1), c.m_eByTime) << c.m_pszName;
        EXPECT_EQ(Check(c.m_pszName, 2), c.m_eByDigest) << c.m_pszName;
        // Time, then the digest of what the time calls changed: "sneaky" stays unchanged.
        EXPECT_EQ(Check(c.m_pszName, 3),
                  c.m_eByTime == VRW::tnxFileChanged ? c.m_eByDigest : c.m_eByTime)
            << c.m_pszName;
    }
    EXPECT_EQ(Check("same.txt", 0), VRW::tnxFileFailure);
    EXPECT_EQ(Check("same.txt", 4), VRW::tnxFileFailure);

    // The whole folder at once answers as each file asked on its own.
    std::vector<VRW::CWorkspace::TListedChange> changes;
    ASSERT_EQ(Workspace().GetFolderChangesByTime(VCM::CFilePath(), changes), VRW::tnxFileSuccess);
    int compared = 0;
    for (size_t i = 0; i < changes.size(); ++i)
        for (const auto& c : cases)
            if (Narrow(changes[i].m_strName) == c.m_pszName)
            {
                EXPECT_EQ(changes[i].m_eResult, c.m_eByTime) << c.m_pszName;
                ++compared;
            }
    EXPECT_EQ(compared, 8);
    EXPECT_EQ(changes.size(), 8u);
    EXPECT_EQ(Workspace().GetFolderChangesByTime(PathOf("nofolder"), changes), VRW::tnxFileFailure);
    EXPECT_TRUE(changes.empty());

    // The digest handed out is that of the storage form.
    unsigned char digest[20] = {};
    EXPECT_EQ(Workspace().IsFileChanged(PathOf("crlf.txt"), VRW::tnxCheckDigest, nullptr, digest),
              VRW::tnxFileUnchanged);
    EXPECT_EQ(VCM::CSHA1HashHexDump(digest).ToStdString(), Sha1Hex("a\nb\n"));
}

TEST_P(ChangeDetectionTest, InvalidTextIsAChange)
{
    // UTF-16 on disk with a lone surrogate: no storage form exists.
    AddTypes({{L"text/x-utf16", L"U", L"*.u16"}});
    Recorded("bad.u16", "fine\n", L"text/x-utf16");
    m_tRoots.WriteFile("ws/bad.u16", std::string("\x41\x00\x00\xd8\x41\x00", 6));
    EXPECT_EQ(Check("bad.u16", 2), VRW::tnxFileChanged);
    EXPECT_TRUE(WasShown(L"E0345"));
}

TEST_P(ChangeDetectionTest, LinksAreComparedByTheirWholeTarget)
{
    const std::string longTarget = std::string(600, 'a');
    const unsigned int id = NewFile(L"l.lnk", 1, kRecorded);
    Store(id, 1, {{longTarget, REV_FULL}}, L"inode/symlink");
    const std::string link = RootText() + "/l.lnk";
    ASSERT_EQ(::symlink(longTarget.c_str(), link.c_str()), 0);
    EXPECT_EQ(Check("l.lnk", 2), VRW::tnxFileUnchanged);
    // Differs only after the first 512 bytes.
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink((std::string(599, 'a') + "b").c_str(), link.c_str()), 0);
    EXPECT_EQ(Check("l.lnk", 2), VRW::tnxFileChanged);
    ::unlink(link.c_str());
    m_tRoots.WriteFile("ws/l.lnk", longTarget);
    EXPECT_EQ(Check("l.lnk", 2), VRW::tnxFileChanged); // not a link any more
}

TEST_P(ChangeDetectionTest, AgainstTheServerRevision)
{
    // Recorded and unchanged; edited on disk; locally added; a local revision of another type.
    Recorded("same.txt", "server\n");
    Recorded("edited.txt", "server\n");
    m_tRoots.WriteFile("ws/edited.txt", "edited\n");
    const unsigned int added = NewFile(L"added.txt", 1, kRecorded);
    Store(added, 2, {{"new\n", REV_FULL}});
    m_tRoots.WriteFile("ws/added.txt", "new\n");
    const unsigned int retyped = NewFile(L"retyped.txt", 1, kRecorded);
    Store(retyped, 1, {{"same\n", REV_FULL}});
    Store(retyped, 2, {{"same\n", REV_FULL}}, L"text/x-keyword");
    EditRecord(retyped, 2, 1, [](VDB::TFileRevRecord& rev) { rev.SetIntegRevision(1); });
    m_tRoots.WriteFile("ws/retyped.txt", "same\n");
    Recorded("missing.txt", "server\n");
    ::unlink((RootText() + "/missing.txt").c_str());

    auto local = [&](const char* name)
    { return Workspace().IsLocalFileChangedFromServer(PathOf(name), nullptr); };
    auto recorded = [&](const char* name)
    { return Workspace().IsFileChangedFromServer(PathOf(name), nullptr); };
    EXPECT_EQ(local("same.txt"), VRW::tnxFileUnchanged);
    EXPECT_EQ(local("edited.txt"), VRW::tnxFileChanged);
    EXPECT_EQ(local("added.txt"), VRW::tnxFileBeingAdded);
    EXPECT_EQ(local("unlisted.txt"), VRW::tnxFileNotControlled);
    EXPECT_EQ(local("missing.txt"), VRW::tnxFileFailure);
    EXPECT_TRUE(WasShown(L"E0652"));
    EXPECT_EQ(recorded("same.txt"), VRW::tnxFileUnchanged);
    EXPECT_EQ(recorded("edited.txt"), VRW::tnxFileUnchanged); // the disk is not read
    EXPECT_EQ(recorded("added.txt"), VRW::tnxFileBeingAdded);
    EXPECT_EQ(recorded("retyped.txt"), VRW::tnxFileChanged);
}

INSTANTIATE_TEST_SUITE_P(Engines, ChangeDetectionTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace
