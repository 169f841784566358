// File revision downloads of the repository view and the messages that carry them, against
// the scripted peer; files compared with what the peer sent.

#include "VROReposViewFixture.h"

#include "common/TestTempDir.h"
#include "vcm/VCMTimestamp.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMException.h"
#include "vro/VROChangeEnum.h"

#include <cstdio>
#include <sys/stat.h>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Message 0 of a 2016 server: binary, keyword flag, encoding, file type, exact line ends.
std::string RevisionStart(bool binary, uint16_t encoding, const std::string& type,
                          bool keywords = false, bool exact = false)
{
    return CPeerWriter()
        .U8(binary ? 1 : 0)
        .U8(keywords ? 1 : 0)
        .U16(encoding)
        .Text(type)
        .U8(exact ? 1 : 0)
        .Get();
}

std::string Block(const std::string& data)
{
    return CPeerWriter().Block(data, false).Get();
}

std::string RequestByID(uint32_t stream, uint32_t file, uint32_t revision, bool flag)
{
    return PeerU32(stream) + PeerU32(file) + PeerU32(revision) + CPeerWriter().U8(flag).Get();
}

// What iconv makes of UTF-8 text in another encoding.
std::string Iconv(const std::string& utf8, const std::string& to, const CTempDir& dir)
{
    const std::string in = dir.WriteFile("iconv-in", utf8);
    const std::string command = "iconv -f UTF-8 -t " + to + " '" + in + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

} // namespace

class VROReposViewTransfer : public CReposViewTest
{
protected:
    // One download by ID into target with the messages given, answered after them.
    void ServeRevision(uint32_t revision, const std::vector<std::pair<uint16_t, std::string>>& msgs,
                       uint8_t result = 0)
    {
        m_oPeer.ExpectCall(kViewHandle, 24, BodyIs(RequestByID(6, 40, revision, false)));
        for (const auto& msg : msgs)
            m_oPeer.Send(kViewHandle, msg.first, msg.second);
        m_oPeer.Reply(result);
    }
    bool Download(const std::string& target, VFH::TEncoding encoding, long time = 0,
                  uint32_t revision = 3)
    {
        return m_oView->GetFileRevision(6, 40, revision, VCM::CString(target), time, L"src/a.txt",
                                        encoding, false);
    }

    CTempDir m_oDir;
};

// Text and binary revisions, as the server's encoding or the caller's; keyword values of the
// stream path and file; the revision's time on the file.
TEST_F(VROReposViewTransfer, TextBinaryEncodingsKeywordsTimes)
{
    const std::string text = "caf\xC3\xA9 line 1\r\nline 2\n$ID:$\n";
    const std::string binary = std::string("\x00\x01\r\n\xFF\xFE", 6);
    m_oPeer.ExpectHello("127.0.0.1");
    ServeStreams();
    // The server's encoding (7 asked): UTF-8 text with LF line ends, keywords expanded.
    ServeRevision(3, {{0, RevisionStart(false, 0, "text/plain", true)},
                      {1, Block(text.substr(0, 7))},
                      {1, Block(text.substr(7))},
                      {2, ""}});
    // Binary: the bytes as sent.
    ServeRevision(
        3, {{0, RevisionStart(true, 4, "application/octet-stream")}, {1, Block(binary)}, {2, ""}});
    // Text announced with the server's encoding 4 is binary too.
    ServeRevision(3, {{0, RevisionStart(false, 4, "text/plain")}, {1, Block(text)}, {2, ""}});
    // The caller asks for UTF-16: converted, no mark, line ends as sent exactly.
    ServeRevision(
        3, {{0, RevisionStart(false, 0, "text/plain", false, true)}, {1, Block(text)}, {2, ""}});
    StartView(2016, 1);

    const std::string a = m_oDir.Sub("a.txt");
    const long time = 1700000000;
    ASSERT_TRUE(Download(a, VFH::ENC_UNKNOWN, time));
    EXPECT_EQ(ReadAll(a), "caf\xC3\xA9 line 1\nline 2\n$ID: /main/dev:src/a.txt #3$\n");
    EXPECT_EQ(m_oView->GetTransferFileType(), L"text/plain");
    struct stat info;
    ASSERT_EQ(stat(a.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, time);

    const std::string b = m_oDir.Sub("b.bin");
    ASSERT_TRUE(Download(b, VFH::ENC_UNKNOWN));
    EXPECT_EQ(ReadAll(b), binary);
    const std::string c = m_oDir.Sub("c.txt");
    ASSERT_TRUE(Download(c, VFH::ENC_UNKNOWN));
    EXPECT_EQ(ReadAll(c), text);
    // A revision without a time keeps the file's own.
    ASSERT_EQ(stat(c.c_str(), &info), 0);
    EXPECT_NE(info.st_mtime, time);

    const std::string d = m_oDir.Sub("d.txt");
    ASSERT_TRUE(Download(d, VFH::ENC_UTF16));
    EXPECT_EQ(ReadAll(d), Iconv(text, "UTF-16LE", m_oDir));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Revision messages outside a waiting request change nothing: before any request, after a
// request ended, and data before the start or after the end.
TEST_F(VROReposViewTransfer, MessagesOnlyWhileARequestWaits)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeStreams();
    ServeRevision(3, {{1, Block("early")},
                      {0, RevisionStart(false, 0, "text/plain")},
                      {1, Block("good\n")},
                      {2, ""},
                      {1, Block("late")}});
    // Unasked: the last target must stay as it is.
    m_oPeer.Send(kViewHandle, 0, RevisionStart(false, 0, "text/plain"))
        .Send(kViewHandle, 1, Block("rewritten"))
        .Send(kViewHandle, 2, "");
    ExpectMarker();
    StartView(2016, 1);
    const std::string a = m_oDir.Sub("a.txt");
    ASSERT_TRUE(Download(a, VFH::ENC_UNKNOWN));
    SendMarker();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(ReadAll(a), "good\n");
}

// A refused request, a target that cannot be opened and a connection lost before the end are
// failures; the target keeps what it had.
TEST_F(VROReposViewTransfer, FailuresLeaveTheTarget)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeStreams();
    ServeRevision(3, {}, 4);
    ServeRevision(3, {{0, RevisionStart(false, 0, "text/plain")}, {1, Block("x")}, {2, ""}});
    m_oPeer.ExpectCall(kViewHandle, 24)
        .Reply(0)
        .Send(kViewHandle, 0, RevisionStart(false, 0, "text/plain"))
        .Send(kViewHandle, 1, Block("partial"))
        .Drop(false);
    StartView(2016, 1);
    const std::string fresh = m_oDir.Sub("fresh.txt");
    EXPECT_FALSE(Download(fresh, VFH::ENC_UNKNOWN));
    EXPECT_FALSE(Exists(fresh));
    const std::string a = m_oDir.WriteFile("a.txt", "old\n");
    EXPECT_FALSE(Download(m_oDir.Sub("no/such/folder/a.txt"), VFH::ENC_UNKNOWN));
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0248"));
    EXPECT_FALSE(Download(a, VFH::ENC_UNKNOWN));
    EXPECT_EQ(ReadAll(a), "old\n");
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0928"));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Review and shelved files: item and number with the flag; the shelved file reports the type
// it was announced with; the target is the caller's prefix and the item's extension, made
// safe when the server's extension holds separators.
TEST_F(VROReposViewTransfer, ReviewAndShelvedFiles)
{
    const std::string item = PeerU32(30) + PeerU32(2) + CPeerWriter().U8(1).Get();
    m_oPeer.ExpectHello("127.0.0.1");
    // The review file asks for the file types first (refused here: the encoding stays).
    m_oPeer.ExpectCall(kViewHandle, 13).Reply(1);
    m_oPeer.ExpectCall(kViewHandle, 41, BodyIs(item))
        .Send(kViewHandle, 0, RevisionStart(false, 0, "text/x-c"))
        .Send(kViewHandle, 1, Block("int a;\n"))
        .Send(kViewHandle, 2, "")
        .Reply(0);
    m_oPeer.ExpectCall(kViewHandle, 61, BodyIs(item))
        .Send(kViewHandle, 0, RevisionStart(true, 4, "image/png"))
        .Send(kViewHandle, 1, Block("PNG"))
        .Send(kViewHandle, 2, "")
        .Reply(0);
    m_oPeer.ExpectCall(kViewHandle, 13).Reply(1);
    StartView(2016, 1);
    VRO::TChangeItem change;
    change.m_nChangeID = 30;
    change.m_nItemNo = 2;
    change.m_nServerNewRevision = 4;
    change.m_strMIMEType = L"text/x-c";
    change.m_oPath.Parse(L"src/a.c");
    VCM::CString target;
    VFH::TEncoding encoding = VFH::ENC_UTF8;
    const VCM::CString prefix(m_oDir.Sub("review."));
    ASSERT_TRUE(m_oView->GetReviewFile(6, change, target, prefix, encoding, true));
    EXPECT_EQ(target.ToStdString(), m_oDir.Sub("review.c"));
    EXPECT_EQ(ReadAll(m_oDir.Sub("review.c")), "int a;\n");
    // An extension from the server with separators stays in the prefix's folder.
    const char stored[] = "a./../../evil\0";
    change.m_oPath.AssignFromBuffer(stored, sizeof(stored) - 1);
    VCM::CString fileType;
    ASSERT_TRUE(m_oView->GetShelveFile(6, change, target, VCM::CString(m_oDir.Sub("shelf.")),
                                       encoding, fileType, true));
    EXPECT_EQ(target.ToStdString(), m_oDir.Sub("shelf.-evil"));
    EXPECT_EQ(ReadAll(target.ToStdString()), "PNG");
    EXPECT_EQ(fileType, L"image/png");
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A download the server stops sending: the user's cancel ends the wait at once, a fresh target
// is not left behind and an old one keeps what it had; what the server still sends of it is
// dropped, and the next download is the server's own.
TEST_F(VROReposViewTransfer, ACancelledDownloadLeavesTheTarget)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeStreams();
    m_oPeer.ExpectCall(kViewHandle, 24)
        .Reply(0)
        .Send(kViewHandle, 0, RevisionStart(false, 0, "text/plain"))
        .Send(kViewHandle, 1, Block("partial"))
        .WaitForTest(1)
        .Send(kViewHandle, 1, Block(" and the rest"))
        .Send(kViewHandle, 2, "");
    ServeRevision(3, {{0, RevisionStart(false, 0, "text/plain")}, {1, Block("whole\n")}, {2, ""}});
    StartView(2016, 1);
    const std::string a = m_oDir.WriteFile("a.txt", "old\n");
    int polls = 0;
    {
        VRM::CCancellableWait wait([&polls] { return ++polls == 20; });
        EXPECT_THROW(Download(a, VFH::ENC_UNKNOWN), VRM::EProgressCancel);
    }
    EXPECT_EQ(polls, 20);
    EXPECT_EQ(ReadAll(a), "old\n");
    m_oPeer.Release(1);
    ASSERT_TRUE(Download(a, VFH::ENC_UNKNOWN));
    EXPECT_EQ(ReadAll(a), "whole\n");
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
