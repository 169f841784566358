// Attachments against the scripted peer: uploads of 0, 1024 and 2500 bytes, binary byte for
// byte and text converted (iconv as the oracle), downloads that replace the target only when
// complete, and pending batches.

#include "VROListFixture.h"

#include "common/TestTempDir.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROIssueFileEnum.h"

#include <cstdio>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// What iconv makes of bytes; empty when it fails.
std::string Iconv(const std::string& bytes, const char* from, const char* to)
{
    CTempDir dir;
    const std::string in = dir.WriteFile("in", bytes);
    const std::string out = dir.Sub("out");
    const std::string command =
        std::string("iconv -f ") + from + " -t " + to + " '" + in + "' > '" + out + "'";
    if (std::system(command.c_str()) != 0)
        return std::string();
    return CTempDir::ReadFile(out);
}

std::string Pattern(size_t n)
{
    std::string bytes;
    for (size_t i = 0; i < n; ++i)
        bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

std::string PeerFile(uint32_t id, uint32_t issue, const std::string& name)
{
    return CPeerWriter().U32(id).U32(issue).Text(name).Text("text/plain").Get();
}

} // namespace

class VROIssueFileEnum : public CListTest
{
protected:
    VRO::CIssueFilePendingEnum* MakeList()
    {
        m_pList = Map(new VRO::CIssueFilePendingEnum(m_pProxy.GetObject(), 36),
                      VRM::OBJECT_ISSUE_FILE_PENDING_ENUM);
        return m_pList.GetObject();
    }
    // Expects message 5, the blocks of sent in 1024-byte steps and call 7.
    void ExpectUpload(uint32_t id, const std::string& sent, uint8_t result = 0)
    {
        m_oPeer.ExpectOneWay(36, 5, BodyIs(PeerU32(id)));
        for (size_t at = 0; at < sent.size(); at += 1024)
            m_oPeer.ExpectOneWay(36, 6,
                                 BodyIs(CPeerWriter().Block(sent.substr(at, 1024), false).Get()));
        m_oPeer.ExpectCall(36, 7, BodyIs("")).Reply(result);
    }
    CTempDir m_oDir;
    VCM::TObjectInvokeRef<VRO::CIssueFilePendingEnum> m_pList;
};

// Binary files go byte for byte in blocks of 1024, 1024 and 452 bytes (none for an empty
// file); text leaves in UTF-8. Once done, a further top-up sends nothing.
TEST_F(VROIssueFileEnum, UploadsInBlocks)
{
    const std::string text16 = Iconv(std::string(300, 'x') + "käse ünd €\n", "UTF-8", "UTF-16LE");
    ASSERT_FALSE(text16.empty());
    const std::string text8 = Iconv(text16, "UTF-16LE", "UTF-8");
    struct TCase
    {
        std::string m_strFile;
        VFH::TEncoding m_eEncoding;
        std::string m_strSent;
    };
    const TCase cases[] = {
        {"", VFH::ENC_BINARY, ""},
        {Pattern(1024), VFH::ENC_BINARY, Pattern(1024)},
        {Pattern(2500), VFH::ENC_BINARY, Pattern(2500)},
        {text16, VFH::ENC_UTF16, text8},
    };
    m_oPeer.ExpectHello("127.0.0.1");
    uint32_t id = 1;
    for (const TCase& c : cases)
        ExpectUpload(id++, c.m_strSent);
    m_oPeer.StaySilent(50);
    StartAndConnect();
    VRO::CIssueFilePendingEnum* list = MakeList();
    id = 1;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(id);
        const std::string path = m_oDir.WriteFile("up" + std::to_string(id), c.m_strFile);
        EXPECT_EQ(list->UpdateFileData(id++, VCM::CString(path), c.m_eEncoding), 0);
        EXPECT_FALSE(list->OnQueueData());
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// An unreadable file and a lost connection answer 1 without call 7.
TEST_F(VROIssueFileEnum, UploadThatCannotRunAnswersOne)
{
    m_oPeer.ExpectHello("127.0.0.1").ExpectOneWay(36, 5, BodyIs(PeerU32(3))).StaySilent(50);
    StartAndConnect();
    VRO::CIssueFilePendingEnum* list = MakeList();
    EXPECT_EQ(list->UpdateFileData(3, VCM::CString(m_oDir.Sub("missing")), VFH::ENC_BINARY), 1);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    m_pProxy->DropConnection();
    EXPECT_EQ(list->UpdateFileData(3, VCM::CString(m_oDir.Sub("missing")), VFH::ENC_BINARY), 1);
}

// Downloads write block by block beside the target and replace it only when complete; text
// comes in UTF-8 and is written in the attachment's encoding.
TEST_F(VROIssueFileEnum, DownloadsReplaceTheTargetOnlyWhenComplete)
{
    const std::string text8 = std::string(1500, 'y') + "käse €\n";
    const std::string text16 = Iconv(text8, "UTF-8", "UTF-16LE");
    ASSERT_FALSE(text16.empty());
    const std::string binary = Pattern(2500);
    m_oPeer.ExpectHello("127.0.0.1").ExpectOneWay(36, 8, BodyIs(PeerU32(1)));
    for (size_t at = 0; at < binary.size(); at += 1024)
        m_oPeer.Send(36, 3, CPeerWriter().Block(binary.substr(at, 1024), true).Get());
    m_oPeer.Send(36, 4, "").ExpectOneWay(36, 8, BodyIs(PeerU32(2)));
    m_oPeer.Send(36, 3, CPeerWriter().Block(text8.substr(0, 1024), false).Get());
    m_oPeer.Send(36, 3, CPeerWriter().Block(text8.substr(1024), false).Get()).Send(36, 4, "");
    m_oPeer.ExpectOneWay(36, 8, BodyIs(PeerU32(3)))
        .Send(36, 3, CPeerWriter().Block("partial", false).Get())
        .Send(36, 5, "")
        .StaySilent(50);
    StartAndConnect();
    VRO::CIssueFilePendingEnum* list = MakeList();
    const std::string target = m_oDir.WriteFile("down", "old contents");
    EXPECT_EQ(list->GetFileData(1, VCM::CString(target), VFH::ENC_BINARY), 0);
    EXPECT_TRUE(CTempDir::ReadFile(target) == binary);
    EXPECT_EQ(list->GetFileData(2, VCM::CString(target), VFH::ENC_UTF16), 0);
    // A UTF-16 text file starts with its byte-order mark.
    const std::string written16 = "\xFF\xFE" + text16;
    EXPECT_TRUE(CTempDir::ReadFile(target) == written16);
    EXPECT_EQ(list->GetFileData(3, VCM::CString(target), VFH::ENC_BINARY), 1);
    EXPECT_TRUE(CTempDir::ReadFile(target) == written16);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Provisional IDs count on from the largest listed; an attachment added and deleted in one
// batch sends nothing; a save sends each entry once, and a second save after a failure sends
// only what failed. Local contents not yet sent are read from their file.
TEST_F(VROIssueFileEnum, PendingBatches)
{
    const std::string added = CPeerWriter().U32(42).U32(9).Text("new.txt").Text("").Get();
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(36, 0)
        .Send(36, 0, PeerFile(41, 9, "a.txt"))
        .Send(36, 0, PeerFile(7, 9, "b.txt"))
        .Send(36, 1, "")
        .ExpectCall(36, 2, BodyIs(PeerU32(7)))
        .Reply(4)
        .ExpectCall(36, 1, BodyIs(added))
        .Reply(0, PeerFile(100, 9, "new.txt"))
        .ExpectOneWay(36, 5, BodyIs(PeerU32(100)))
        .ExpectOneWay(36, 6, BodyIs(CPeerWriter().Block("local", false).Get()))
        .ExpectCall(36, 7)
        .Reply(0)
        .ExpectCall(36, 2, BodyIs(PeerU32(7)))
        .Reply(0)
        .StaySilent(50);
    StartAndConnect();
    VRO::CIssueFilePendingEnum* list = MakeList();
    unsigned int pos = 0;
    VRO::TIssueFile file;
    list->BeginPending();
    ASSERT_TRUE(list->GetFirst(9, file, pos));
    VRO::TIssueFile first;
    first.Name = VCM::CString(L"new.txt");
    list->AddPending(first);
    EXPECT_EQ(first.ID, 42u);
    VRO::TIssueFile second;
    list->AddPending(second);
    EXPECT_EQ(second.ID, 43u);
    list->DeletePending(43);
    list->DeletePending(7);
    const std::string local = m_oDir.WriteFile("local", "local");
    list->UpdateFileDataPending(42, VCM::CString(local), VFH::ENC_BINARY);
    const std::string copy = m_oDir.Sub("copy");
    EXPECT_EQ(list->GetFileData(42, VCM::CString(copy), VFH::ENC_BINARY), 0);
    EXPECT_EQ(CTempDir::ReadFile(copy), "local");

    EXPECT_EQ(list->CommitPending(9), 1);
    EXPECT_TRUE(list->HasPendingChanges());
    EXPECT_EQ(list->CommitPending(9), 0);
    EXPECT_FALSE(list->HasPendingChanges());
    EXPECT_EQ(list->CommitPending(9), 0);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
