// A user's main road through the library's C functions against the stateful test server: two
// users with a workspace each add binary and text files (random bytes, a NUL in text, CR LF,
// a non-ASCII name), submit, update, edit, delete and check, and read back what was submitted.
// The server's model is the oracle: after a step it says what the stream holds, and the disk
// of each workspace must hold the same bytes.

#include "SDKTestFixture.h"

#include "common/TestTempDir.h"
#include "peer/PeerClock.h"
#include "peer/PeerModel.h"
#include "peer/PeerServer.h"

#include <openssl/sha.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Sha1Hex(const std::string& bytes)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return Hex(std::string(reinterpret_cast<char*>(digest), sizeof digest));
}

std::string RandomBytes(size_t size, unsigned int seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

bool Exists(const std::string& path)
{
    struct stat st = {};
    return ::lstat(path.c_str(), &st) == 0;
}

// One user's side: the connection, the repository and the workspace, and every message the
// connection showed.
struct TSide
{
    std::string m_strUser;
    std::string m_strRoot;
    TNXCONNECTION m_pConnection = nullptr;
    TNXHANDLE m_pRepos = nullptr;
    TNXHANDLE m_pWorkspace = nullptr;
    std::vector<std::string> m_aMessages;
};

void Shown(uint32_t type, char* text, void* user)
{
    auto* side = static_cast<TSide*>(user);
    side->m_aMessages.push_back(std::to_string(type) + " " + (text ? text : ""));
    std::free(text);
}

class SDKRoadServer : public CSDKTest
{
protected:
    // The server knows anna and ben, the repository Main with stream main and, unless a test
    // says otherwise, the file types a server serves.
    void StartServer(bool fileTypes)
    {
        m_oModel.AddUser("anna", "pw-anna");
        m_oModel.AddUser("ben", "pw-ben");
        m_nStream = m_oModel.AddStream(m_oModel.AddRepos("Main"), "main");
        // Both users edit files at once: check-outs take no lock.
        m_oModel.SetReposAccess(1, 0x102 | 0x400);
        if (fileTypes)
        {
            m_oModel.AddFileType({"application/generic", "", "*.bin", "b"});
            m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
            m_oModel.AddFileType({"application/symlink", "", "", "sb"});
        }
        m_pServer = std::make_unique<CPeerServer>(m_oModel);
        m_pServer->Start();
    }
    void TearDown() override
    {
        for (TSide* side : {&m_oAnna, &m_oBen})
        {
            if (side->m_pWorkspace)
                TNX_ReleaseWorkspace(side->m_pWorkspace);
            if (side->m_pConnection)
                TNX_DestroyConnection(side->m_pConnection);
        }
        if (m_pServer)
            m_pServer->Stop();
        CSDKTest::TearDown();
    }

    // Logs the user in, and makes and finds the user's workspace of stream main; the
    // connection options as TNX_CreateConnection takes them.
    void Enter(TSide& side, const std::string& user, const std::string& password,
               uint32_t options = 0)
    {
        side.m_strUser = user;
        side.m_strRoot = m_tRoots.Sub("ws-" + user);
        side.m_pConnection = TNX_CreateConnection("127.0.0.1", m_pServer->GetPort(), 0,
                                                  user.c_str(), password.c_str(), options);
        ASSERT_NE(side.m_pConnection, nullptr);
        ASSERT_EQ(TNX_SetMessageCB(side.m_pConnection, Shown, &side), tnxSuccess);
        ASSERT_EQ(TNX_ConnectToServer(side.m_pConnection, nullptr), tnxSuccess);
        TTNXRepository repos{};
        unsigned int position = 0;
        ASSERT_EQ(TNX_GetFirstRepos(side.m_pConnection, &position, &repos), tnxSuccess);
        EXPECT_EQ(Take(repos.pszReposName), "Main");
        side.m_pRepos = reinterpret_cast<TNXHANDLE>(static_cast<uintptr_t>(repos.tHandle));
        ASSERT_EQ(TNX_CreateClientWorkspace(side.m_pConnection, 1, m_nStream, "",
                                            side.m_strRoot.c_str(), ("ws-" + user).c_str()),
                  tnxSuccess);
        TTNXWorkspace workspace{};
        ASSERT_EQ(TNX_WorkspaceForPath(side.m_pConnection, side.m_pRepos, side.m_strRoot.c_str(),
                                       &workspace),
                  tnxSuccess);
        Take(workspace.pszPath);
        Take(workspace.pszFriendlyName);
        side.m_pWorkspace = reinterpret_cast<TNXHANDLE>(static_cast<uintptr_t>(workspace.tHandle));
    }

    static std::string PathOf(const TSide& side, const std::string& name)
    {
        return side.m_strRoot + "/" + name;
    }
    static void Write(const TSide& side, const std::string& name, const std::string& bytes)
    {
        std::ofstream(PathOf(side, name), std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string Read(const TSide& side, const std::string& name)
    {
        std::ifstream in(PathOf(side, name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    enum TOp
    {
        ADD,
        CHECKOUT,
        DELETE
    };
    // One recorded change in a transaction of its own, committed.
    static uint32_t Record(const TSide& side, TOp op, const std::string& name)
    {
        TNXHANDLE transaction = TNX_CreateWSTransaction(side.m_pWorkspace);
        if (!transaction)
            return tnxFailure;
        const std::string path = PathOf(side, name);
        uint32_t status = op == ADD        ? TNX_AddFile(transaction, path.c_str())
                          : op == CHECKOUT ? TNX_CheckoutFile(transaction, path.c_str())
                                           : TNX_DeleteFile(transaction, path.c_str());
        if (status == tnxSuccess)
            status = TNX_CommitWSTransaction(transaction);
        TNX_DestroyWSTransaction(transaction);
        return status;
    }

    // The SHA-1 the server's model holds for the file of the stream; "" when it has none.
    std::string ModelSha1(const std::string& name)
    {
        const auto content = m_oModel.GetStreamContent(m_nStream);
        const auto found = content.find("/" + name);
        return found == content.end() ? std::string() : found->second;
    }

    CPeerModel m_oModel;
    std::unique_ptr<CPeerServer> m_pServer;
    uint32_t m_nStream = 0;
    CTempDir m_tRoots;
    TSide m_oAnna;
    TSide m_oBen;
};

// The files of the road: binary bytes of several sizes under names of every kind, a NUL in
// text, CR LF text and a non-ASCII name.
// m_strStored is what the server stores of the text (line ends as the workspace's, LF), empty
// for bytes it stores as they are; m_strEdit the file's bytes after the edit, m_strEditStored
// likewise.
struct TRoadFile
{
    const char* m_pszName;
    std::string m_strBytes;
    std::string m_strStored;
    std::string m_strEdit;
    std::string m_strEditStored;
};

std::vector<TRoadFile> RoadContents()
{
    const std::string nul("first line\n\0second line\n", 24);
    return {
        {"blob.bin", RandomBytes(1024, 1), "", RandomBytes(700, 11), ""},
        {"random.txt", RandomBytes(4096, 2), "", RandomBytes(5000, 12), ""},
        {"picture.png", RandomBytes(1 << 20, 3), "", RandomBytes((1 << 19) + 7, 13), ""},
        {"nul.txt", nul, "", nul + std::string("\0tail\r\n", 7), ""},
        {"dos.txt", "one\r\ntwo\r\nthree\r\n", "one\ntwo\nthree\n", "one\r\n2\r\nthree\r\n",
         "one\n2\nthree\n"},
        {"gr\xc3\xbc\xc3\x9f"
         "e.txt",
         "gr\xc3\xbc\xc3\x9f"
         "e\n",
         "",
         "gr\xc3\xbc\xc3\x9f"
         "e\nmehr\n",
         ""},
    };
}

} // namespace

class SDKRoadServerTypes : public SDKRoadServer, public ::testing::WithParamInterface<bool>
{
};

// Binary files are added and edited, and the other user's update brings the same bytes,
// whether or not the server serves a binary file type (a workspace that knows no type then
// takes the generic type as binary).
TEST_P(SDKRoadServerTypes, BinaryAndTextFilesGoToTheServerAndBackAsTheyAre)
{
    StartServer(GetParam());
    ASSERT_NO_FATAL_FAILURE(Enter(m_oAnna, "anna", "pw-anna"));
    ASSERT_NO_FATAL_FAILURE(Enter(m_oBen, "ben", "pw-ben"));
    const auto stored = [](const std::string& bytes, const std::string& text)
    { return Sha1Hex(text.empty() ? bytes : text); };
    for (const TRoadFile& file : RoadContents())
    {
        Write(m_oAnna, file.m_pszName, file.m_strBytes);
        ASSERT_EQ(Record(m_oAnna, ADD, file.m_pszName), tnxSuccess) << file.m_pszName;
    }
    ASSERT_EQ(TNX_SubmitChanges(m_oAnna.m_pWorkspace, "", "the adds"), tnxSuccess)
        << ::testing::PrintToString(m_oAnna.m_aMessages);
    for (const TRoadFile& file : RoadContents())
        EXPECT_EQ(ModelSha1(file.m_pszName), stored(file.m_strBytes, file.m_strStored))
            << file.m_pszName;
    ASSERT_EQ(TNX_WSUpdateToLatest(m_oAnna.m_pWorkspace), tnxSuccess);

    for (const TRoadFile& file : RoadContents())
    {
        ASSERT_EQ(Record(m_oAnna, CHECKOUT, file.m_pszName), tnxSuccess) << file.m_pszName;
        Write(m_oAnna, file.m_pszName, file.m_strEdit);
    }
    ASSERT_EQ(TNX_SubmitChanges(m_oAnna.m_pWorkspace, "", "the edits"), tnxSuccess)
        << ::testing::PrintToString(m_oAnna.m_aMessages);
    ASSERT_EQ(TNX_WSUpdateToLatest(m_oBen.m_pWorkspace), tnxSuccess)
        << ::testing::PrintToString(m_oBen.m_aMessages);
    for (const TRoadFile& file : RoadContents())
    {
        const std::string sha1 = stored(file.m_strEdit, file.m_strEditStored);
        EXPECT_EQ(ModelSha1(file.m_pszName), sha1) << file.m_pszName;
        EXPECT_EQ(Sha1Hex(Read(m_oBen, file.m_pszName)), sha1) << file.m_pszName;
    }
}

INSTANTIATE_TEST_SUITE_P(FileTypes, SDKRoadServerTypes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& served)
                         { return served.param ? "Served" : "NoneServed"; });

// A submit the server refuses says the server's reason in the message and in the error
// record.
TEST_F(SDKRoadServer, ARefusedSubmitCarriesTheServersReason)
{
    StartServer(true);
    ASSERT_NO_FATAL_FAILURE(Enter(m_oAnna, "anna", "pw-anna"));
    Write(m_oAnna, "shared.txt", "one\n");
    ASSERT_EQ(Record(m_oAnna, ADD, "shared.txt"), tnxSuccess);
    ASSERT_EQ(TNX_SubmitChanges(m_oAnna.m_pWorkspace, "", "add"), tnxSuccess);
    ASSERT_EQ(TNX_WSUpdateToLatest(m_oAnna.m_pWorkspace), tnxSuccess);
    // ben holds the file's exclusive lock from a workspace of his own.
    TModelFileLock lock;
    lock.m_nFile = m_oModel.FindFileAt(m_nStream, "/shared.txt")->m_nID;
    lock.m_strUser = "ben";
    lock.m_strClient = std::string(20, 'c');
    lock.m_strWorkspace = std::string(20, 'w');
    ASSERT_TRUE(m_oModel.LockFile(lock, true));
    ASSERT_EQ(Record(m_oAnna, CHECKOUT, "shared.txt"), tnxSuccess);
    Write(m_oAnna, "shared.txt", "two\n");
    m_oAnna.m_aMessages.clear();
    EXPECT_EQ(TNX_SubmitChanges(m_oAnna.m_pWorkspace, "", "edit"), tnxFailure);
    const std::string reason = "the file /shared.txt is locked by ben";
    bool shown = false;
    for (const std::string& message : m_oAnna.m_aMessages)
        shown |= message.rfind("2 ", 0) == 0 && message.find(reason) != std::string::npos;
    EXPECT_TRUE(shown) << ::testing::PrintToString(m_oAnna.m_aMessages);
    const auto error = TakeError(m_oAnna.m_pConnection);
    EXPECT_EQ(error.first, 2u);
    EXPECT_NE(error.second.find(reason), std::string::npos) << error.second;
}

// The delete of a file that is only a pending add drops the add and removes the file at the
// commit: the next consistency check finds nothing to record, and the submit has nothing.
TEST_F(SDKRoadServer, DeletingAPendingAddRemovesTheFile)
{
    StartServer(true);
    ASSERT_NO_FATAL_FAILURE(Enter(m_oAnna, "anna", "pw-anna"));
    Write(m_oAnna, "draft.bin", RandomBytes(2000, 5));
    ASSERT_EQ(Record(m_oAnna, ADD, "draft.bin"), tnxSuccess);
    ASSERT_EQ(Record(m_oAnna, DELETE, "draft.bin"), tnxSuccess);
    EXPECT_FALSE(Exists(PathOf(m_oAnna, "draft.bin")));
    EXPECT_EQ(TNX_CheckConsistency(m_oAnna.m_pWorkspace), tnxSuccess);
    uint32_t status = 0;
    EXPECT_NE(
        TNX_GetWSFileStatus(m_oAnna.m_pWorkspace, PathOf(m_oAnna, "draft.bin").c_str(), &status),
        tnxSuccess);
    // What the check recorded (the workspace's ignore file) goes; the draft does not.
    TNX_SubmitChanges(m_oAnna.m_pWorkspace, "", "what the check found");
    EXPECT_EQ(ModelSha1("draft.bin"), "");
}

// What was submitted reads back: the folder listing of the root, one file by path, and the
// stream's changesets with their descriptions.
TEST_F(SDKRoadServer, WhatWasSubmittedReadsBack)
{
    StartServer(true);
    ASSERT_NO_FATAL_FAILURE(Enter(m_oAnna, "anna", "pw-anna"));
    const std::string bytes = RandomBytes(3000, 9);
    Write(m_oAnna, "blob.bin", bytes);
    ASSERT_EQ(Record(m_oAnna, ADD, "blob.bin"), tnxSuccess);
    ASSERT_EQ(TNX_SubmitChanges(m_oAnna.m_pWorkspace, "", "a blob"), tnxSuccess);

    for (const char* root : {"", "/"})
    {
        TNXHANDLE query =
            TNX_CreateStreamFileQueryHandle(m_oAnna.m_pConnection, 1, m_nStream, root);
        ASSERT_NE(query, nullptr) << root;
        TTNXStreamFile file{};
        ASSERT_EQ(TNX_GetFirstStreamFile(m_oAnna.m_pConnection, query, &file), tnxSuccess);
        bool blob = false;
        for (uint32_t status = tnxSuccess; status == tnxSuccess;
             status = TNX_GetNextStreamFile(m_oAnna.m_pConnection, query, &file))
        {
            blob |= Take(file.pszName) == "blob.bin" && file.nHeadRev == 1;
            Take(file.strLockedBy);
            Take(file.strMIMEType);
        }
        EXPECT_TRUE(blob) << root;
        TNX_DestroyStreamFileQueryHandle(query);
    }
    for (const char* path : {"blob.bin", "/blob.bin"})
    {
        TTNXStreamFile file{};
        ASSERT_EQ(TNX_GetStreamFile(m_oAnna.m_pConnection, 1, m_nStream, path, &file), tnxSuccess)
            << path;
        EXPECT_EQ(Take(file.pszName), "blob.bin");
        EXPECT_EQ(Take(file.strMIMEType), "application/generic");
        Take(file.strLockedBy);
        TNXHANDLE revision =
            TNX_OpenStreamFileRev(m_oAnna.m_pConnection, 1, m_nStream, file.nId, file.nHeadRev);
        ASSERT_NE(revision, nullptr);
        std::string read;
        unsigned char buffer[1000];
        for (unsigned int n = sizeof buffer; n == sizeof buffer;)
        {
            n = TNX_ReadFromStream(revision, buffer, 0, sizeof buffer);
            read.append(reinterpret_cast<char*>(buffer), n);
        }
        TNX_CloseStream(revision);
        EXPECT_EQ(Sha1Hex(read), Sha1Hex(bytes)) << path;
    }

    TNXHANDLE changes = TNX_CreateChangesetsQueryHandle(m_oAnna.m_pConnection, 1, m_nStream);
    ASSERT_NE(changes, nullptr) << TakeError(m_oAnna.m_pConnection).second;
    int32_t count = 0;
    EXPECT_EQ(TNX_GetChangesetCount(m_oAnna.m_pConnection, changes, &count), tnxSuccess);
    EXPECT_EQ(count, 1);
    TTNXChangeset changeset{};
    ASSERT_EQ(TNX_GetFirstChangeset(m_oAnna.m_pConnection, changes, &changeset), tnxSuccess);
    EXPECT_EQ(Take(changeset.pszDescription), "a blob");
    EXPECT_EQ(changeset.nStreamID, m_nStream);
    Take(changeset.pszID);
    Take(changeset.pszBriefDescription);
    Take(changeset.pszClientName);
    EXPECT_EQ(TNX_GetNextChangeset(m_oAnna.m_pConnection, changes, &changeset), tnxNoItem);
    TNX_DestroyChangesetsQueryHandle(changes);
}

// The consistency check learns the server's locks before it records what it found: a file
// another user holds locked and that is gone from the disk is not recorded as deleted.
TEST_F(SDKRoadServer, TheConsistencyCheckSeesTheServersLocks)
{
    StartServer(true);
    ASSERT_NO_FATAL_FAILURE(Enter(m_oAnna, "anna", "pw-anna"));
    Write(m_oAnna, "held.txt", "held\n");
    ASSERT_EQ(Record(m_oAnna, ADD, "held.txt"), tnxSuccess);
    ASSERT_EQ(TNX_SubmitChanges(m_oAnna.m_pWorkspace, "", "add"), tnxSuccess);
    ASSERT_EQ(TNX_WSUpdateToLatest(m_oAnna.m_pWorkspace), tnxSuccess);
    TModelFileLock lock;
    lock.m_nFile = m_oModel.FindFileAt(m_nStream, "/held.txt")->m_nID;
    lock.m_strUser = "ben";
    lock.m_strClient = std::string(20, 'c');
    lock.m_strWorkspace = std::string(20, 'w');
    ASSERT_TRUE(m_oModel.LockFile(lock, true));
    ASSERT_EQ(::unlink(PathOf(m_oAnna, "held.txt").c_str()), 0);
    // Past the five seconds within which the update's pull stands for a new one.
    CPeerClock clock;
    CPeerClock::CInstall installed(clock);
    clock.Advance(6000000);
    TNX_CheckConsistency(m_oAnna.m_pWorkspace);
    uint32_t status = 0;
    ASSERT_EQ(
        TNX_GetWSFileStatus(m_oAnna.m_pWorkspace, PathOf(m_oAnna, "held.txt").c_str(), &status),
        tnxSuccess);
    EXPECT_NE(status & tnxFileLockedByOthers, 0u) << status;
    EXPECT_EQ(status & tnxFileBeingChanged, 0u) << status;
}

// A deleted workspace gives up its work in progress on the server: anna's check-out of f.txt
// holds the file's lock until she deletes her workspace; then ben locks, checks out and
// submits the file, and the server keeps no review of her workspace (another's stays).
TEST_F(SDKRoadServer, ADeletedWorkspaceGivesUpItsLocksAndReviews)
{
    StartServer(true);
    // Check-outs take the file's exclusive lock.
    m_oModel.SetReposAccess(1, 0x102);
    ASSERT_NO_FATAL_FAILURE(Enter(m_oAnna, "anna", "pw-anna"));
    ASSERT_NO_FATAL_FAILURE(Enter(m_oBen, "ben", "pw-ben"));
    Write(m_oAnna, "f.txt", "one\n");
    ASSERT_EQ(Record(m_oAnna, ADD, "f.txt"), tnxSuccess);
    ASSERT_EQ(TNX_SubmitChanges(m_oAnna.m_pWorkspace, "", "add"), tnxSuccess);
    ASSERT_EQ(TNX_WSUpdateToLatest(m_oAnna.m_pWorkspace), tnxSuccess);
    ASSERT_EQ(TNX_WSUpdateToLatest(m_oBen.m_pWorkspace), tnxSuccess);
    ASSERT_EQ(Read(m_oBen, "f.txt"), "one\n");

    ASSERT_EQ(Record(m_oAnna, CHECKOUT, "f.txt"), tnxSuccess);
    const std::vector<TModelFileLock> held = m_oModel.GetFileLocks();
    ASSERT_EQ(held.size(), 1u) << "the check-out took the file's lock";
    EXPECT_EQ(held[0].m_strUser, "anna");
    const std::string workspace = held[0].m_strWorkspace;
    const auto review = [&](const std::string& from, const std::string& description)
    {
        TModelShelveset shelveset;
        shelveset.m_strUser = "anna";
        shelveset.m_strChange = description;
        shelveset.m_strDescription = description;
        shelveset.m_nStream = m_nStream;
        shelveset.m_strClient = "anna@desk";
        shelveset.m_bReview = true;
        shelveset.m_strWorkspace = from;
        return m_oModel.Shelve(shelveset);
    };
    review(workspace, "from the deleted workspace");
    const uint32_t kept = review(std::string(20, 'w'), "from another workspace");

    EXPECT_EQ(TNX_WSDelete(m_oAnna.m_pWorkspace, 1, 0), tnxSuccess);
    EXPECT_FALSE(Exists(m_oAnna.m_strRoot));
    EXPECT_TRUE(m_oModel.GetFileLocks().empty()) << "the deleted workspace's lock is gone";
    // The request is not answered: the server has it once the model shows it.
    const auto reviews = [&]
    {
        std::vector<uint32_t> ids;
        for (const TModelShelveset& one : m_oModel.GetShelvesets())
            if (one.m_bReview)
                ids.push_back(one.m_nID);
        return ids;
    };
    for (int waited = 0; waited < 2000 && reviews().size() > 1; ++waited)
        ::usleep(5000);
    EXPECT_EQ(reviews(), std::vector<uint32_t>{kept});

    // Past the five seconds within which ben's last lock pull stands for a new one.
    CPeerClock clock;
    CPeerClock::CInstall installed(clock);
    clock.Advance(6000000);
    m_oBen.m_aMessages.clear();
    ASSERT_EQ(Record(m_oBen, CHECKOUT, "f.txt"), tnxSuccess)
        << ::testing::PrintToString(m_oBen.m_aMessages);
    const std::vector<TModelFileLock> now = m_oModel.GetFileLocks();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].m_strUser, "ben");
    Write(m_oBen, "f.txt", "two\n");
    EXPECT_EQ(TNX_SubmitChanges(m_oBen.m_pWorkspace, "", "edit"), tnxSuccess)
        << ::testing::PrintToString(m_oBen.m_aMessages);
    EXPECT_EQ(ModelSha1("f.txt"), Sha1Hex("two\n"));
}

// A file another user holds locked is refused to a check-out, which names the holder, and
// the file's status after an update shows the other's lock, though the holder's connection
// keeps no registration, so that the server knows its client by no identity.
TEST_F(SDKRoadServer, ACheckOutOfAFileAnotherUserHoldsLockedIsRefused)
{
    StartServer(true);
    // Check-outs take the file's exclusive lock.
    m_oModel.SetReposAccess(1, 0x102);
    ASSERT_NO_FATAL_FAILURE(Enter(m_oAnna, "anna", "pw-anna"));
    ASSERT_NO_FATAL_FAILURE(Enter(m_oBen, "ben", "pw-ben", TNX_CONNOPT_USE_USERDB));
    Write(m_oAnna, "f.txt", "one\n");
    ASSERT_EQ(Record(m_oAnna, ADD, "f.txt"), tnxSuccess);
    ASSERT_EQ(TNX_SubmitChanges(m_oAnna.m_pWorkspace, "", "add"), tnxSuccess);
    ASSERT_EQ(TNX_WSUpdateToLatest(m_oBen.m_pWorkspace), tnxSuccess);
    ASSERT_EQ(Record(m_oAnna, CHECKOUT, "f.txt"), tnxSuccess);
    ASSERT_EQ(m_oModel.GetFileLocks().size(), 1u);

    CPeerClock clock;
    CPeerClock::CInstall installed(clock);
    clock.Advance(6000000);
    ASSERT_EQ(TNX_WSUpdateToLatest(m_oBen.m_pWorkspace), tnxSuccess);
    uint32_t status = 0;
    ASSERT_EQ(TNX_GetWSFileStatus(m_oBen.m_pWorkspace, PathOf(m_oBen, "f.txt").c_str(), &status),
              tnxSuccess);
    EXPECT_NE(status & tnxFileLockedByOthers, 0u) << status;
    clock.Advance(6000000);
    m_oBen.m_aMessages.clear();
    EXPECT_EQ(Record(m_oBen, CHECKOUT, "f.txt"), 6u);
    EXPECT_NE(::testing::PrintToString(m_oBen.m_aMessages).find("anna"), std::string::npos)
        << ::testing::PrintToString(m_oBen.m_aMessages);
    ASSERT_EQ(TNX_GetWSFileStatus(m_oBen.m_pWorkspace, PathOf(m_oBen, "f.txt").c_str(), &status),
              tnxSuccess);
    EXPECT_EQ(status & (tnxFileCheckedOut | tnxFileLockedByMe), 0u) << status;
    EXPECT_EQ(m_oModel.GetFileLocks()[0].m_strUser, "anna");
}

// Neither connection keeps a registration, so that the server knows neither client by an
// identity: the check-out is still refused, and the holder is not named as the one refused.
TEST_F(SDKRoadServer, ACheckOutBetweenClientsWithoutIdentitiesIsRefused)
{
    StartServer(true);
    m_oModel.SetReposAccess(1, 0x102);
    ASSERT_NO_FATAL_FAILURE(Enter(m_oAnna, "anna", "pw-anna"));
    ASSERT_NO_FATAL_FAILURE(Enter(m_oBen, "ben", "pw-ben"));
    Write(m_oAnna, "f.txt", "one\n");
    ASSERT_EQ(Record(m_oAnna, ADD, "f.txt"), tnxSuccess);
    ASSERT_EQ(TNX_SubmitChanges(m_oAnna.m_pWorkspace, "", "add"), tnxSuccess);
    ASSERT_EQ(TNX_WSUpdateToLatest(m_oBen.m_pWorkspace), tnxSuccess);
    ASSERT_EQ(Record(m_oAnna, CHECKOUT, "f.txt"), tnxSuccess);
    CPeerClock clock;
    CPeerClock::CInstall installed(clock);
    clock.Advance(6000000);
    m_oBen.m_aMessages.clear();
    EXPECT_EQ(Record(m_oBen, CHECKOUT, "f.txt"), 6u);
    const std::string told = ::testing::PrintToString(m_oBen.m_aMessages);
    EXPECT_NE(told.find("locked by Unknown"), std::string::npos) << told;
    EXPECT_EQ(told.find("ben@"), std::string::npos) << told;
}

// A connect that fails says why in the connection's error record, as the first error message
// said it: a server that is down (named with its port), a password the server refuses.
TEST_F(SDKRoadServer, AFailedConnectSaysWhyInTheErrorRecord)
{
    StartServer(true);
    const unsigned short port = m_pServer->GetPort();
    const std::string down =
        "Unable to connect (111): Connection refused (server 127.0.0.1, port " +
        std::to_string(port) + ")";
    struct TCase
    {
        const char* m_pszName;
        const char* m_pszPassword;
        bool m_bServerUp;
        const char* m_pszReason;
    };
    const TCase cases[] = {
        {"wrong password", "wrong", true, ""},
        {"server down", "pw-anna", false, down.c_str()},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        if (!c.m_bServerUp)
            m_pServer->Stop();
        TSide side;
        side.m_pConnection = TNX_CreateConnection("127.0.0.1", port, 0, "anna", c.m_pszPassword, 0);
        ASSERT_NE(side.m_pConnection, nullptr);
        ASSERT_EQ(TNX_SetMessageCB(side.m_pConnection, Shown, &side), tnxSuccess);
        EXPECT_EQ(TNX_ConnectToServer(side.m_pConnection, nullptr), tnxFailure);
        const auto error = TakeError(side.m_pConnection);
        EXPECT_EQ(error.first, 2u);
        EXPECT_FALSE(error.second.empty());
        EXPECT_NE(error.second.find(c.m_pszReason), std::string::npos) << error.second;
        ASSERT_FALSE(side.m_aMessages.empty());
        EXPECT_EQ(side.m_aMessages[0], "2 " + error.second);
        TNX_DestroyConnection(side.m_pConnection);
    }
}

// The server goes away in the middle of the road: the submit fails with a lost connection in
// its error record, the recorded change stays, and nothing crashes.
TEST_F(SDKRoadServer, TheServerGoneMidWay)
{
    StartServer(true);
    ASSERT_NO_FATAL_FAILURE(Enter(m_oAnna, "anna", "pw-anna"));
    Write(m_oAnna, "kept.bin", RandomBytes(5000, 4));
    ASSERT_EQ(Record(m_oAnna, ADD, "kept.bin"), tnxSuccess);
    m_pServer->Stop();
    EXPECT_EQ(TNX_SubmitChanges(m_oAnna.m_pWorkspace, "", "lost"), tnxFailure);
    const auto error = TakeError(m_oAnna.m_pConnection);
    EXPECT_NE(error.first, 0u);
    EXPECT_FALSE(error.second.empty());
    uint32_t status = 0;
    EXPECT_EQ(
        TNX_GetWSFileStatus(m_oAnna.m_pWorkspace, PathOf(m_oAnna, "kept.bin").c_str(), &status),
        tnxSuccess);
    EXPECT_NE(status, 0u);
    EXPECT_EQ(TNX_WSIsOutOfDate(m_oAnna.m_pWorkspace), tnxFailure);
}

} // namespace TARNIX::TEST

namespace TARNIX::TEST
{

// An update tells the caller's message callback what it brought: the transfer summary and
// that the update is complete, each with its text from the shipped table.
TEST_F(SDKRoadServer, AnUpdateReportsItsTransferAndItsEnd)
{
    StartServer(true);
    ASSERT_NO_FATAL_FAILURE(Enter(m_oAnna, "anna", "pw-anna"));
    ASSERT_NO_FATAL_FAILURE(Enter(m_oBen, "ben", "pw-ben"));
    Write(m_oAnna, "big.bin", RandomBytes(300 * 1024, 5));
    ASSERT_EQ(Record(m_oAnna, ADD, "big.bin"), tnxSuccess);
    ASSERT_EQ(TNX_SubmitChanges(m_oAnna.m_pWorkspace, "", "a big file"), tnxSuccess)
        << ::testing::PrintToString(m_oAnna.m_aMessages);
    m_oBen.m_aMessages.clear();
    ASSERT_EQ(TNX_WSUpdateToLatest(m_oBen.m_pWorkspace), tnxSuccess)
        << ::testing::PrintToString(m_oBen.m_aMessages);
    EXPECT_EQ(Read(m_oBen, "big.bin").size(), 300u * 1024);
    const auto shown = [this](const std::string& start)
    {
        for (const std::string& message : m_oBen.m_aMessages)
            if (message.find(start) != std::string::npos)
                return message;
        return std::string();
    };
    // Received some hundred kilobytes, in at least a second.
    const std::string transfer = shown(" I0049 - Received ");
    EXPECT_NE(transfer, "") << ::testing::PrintToString(m_oBen.m_aMessages);
    EXPECT_NE(transfer.find("K in "), std::string::npos) << transfer;
    EXPECT_NE(shown(" I0004 - The update of the workspace is complete."), "")
        << ::testing::PrintToString(m_oBen.m_aMessages);
    for (const std::string& message : m_oBen.m_aMessages)
        EXPECT_EQ(message.find("no text for this message"), std::string::npos) << message;
}

} // namespace TARNIX::TEST
