// Revisions held only by the server, fetched through the repository view from the scripted
// peer: a delivered revision is served, an altered or cut one is refused, and nothing is left
// in the core's temporary folder.

#include "vro/VROReposViewFixture.h"

#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include "vdb/VDBConnectTables.h"
#include "vfh/VFHReadStream.h"

#include <openssl/sha.h>

#include <memory>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Opens the delivery of a revision and names its type. The content follows in a block, and an
// empty message closes the delivery.
std::string RevisionStart()
{
    return CPeerWriter().U8(0).U8(0).U16(0).Text("text/plain").U8(0).Get();
}

std::string Block(const std::string& data)
{
    return CPeerWriter().Block(data, false).Get();
}

// The exact body the client must send. The numbers are the server's IDs, so a client that sent its
// local file or stream ID would not match the script.
std::string Request(uint32_t stream, uint32_t file, uint32_t revision)
{
    return PeerU32(stream) + PeerU32(file) + PeerU32(revision) + CPeerWriter().U8(0).Get();
}

} // namespace

// Runs a real workspace against a scripted peer. The Serve methods only add steps to the script,
// in the order in which the client will ask, so they come before the connection is started.
class VRWServerRevisionPeer : public CReposViewTest
{
protected:
    void TearDown() override
    {
        // Released in the reverse order of creation: the handle keeps the workspace's database
        // attached, the workspace was built on the repository view, and the view on the connection
        // that the base class takes down.
        m_pHandle.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        m_oRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        CReposViewTest::TearDown();
    }
    // The view of repository 1 and the stream list the keyword paths come from.
    void ServeView()
    {
        // The reply hands out object 51, which the stream list and all revision requests then
        // address.
        m_oPeer.ExpectCall(0, 4, BodyIs(PeerU32(1) + CPeerWriter().Text("Main").Get()))
            .CreateObject(51, VRM::OBJECT_REPOS_VIEW)
            .Reply(0, PeerU16(51));
    }
    void ServeStreams()
    {
        m_oPeer.ExpectCall(51, 0)
            .CreateObject(kStreamsHandle, VRM::OBJECT_STREAM_ENUM)
            .Reply(0, PeerU16(kStreamsHandle));
        m_oPeer.Send(kStreamsHandle, 1, PeerStreamRec(5, 0, "main"))
            .Send(kStreamsHandle, 1, PeerStreamRec(6, 5, "dev"))
            .Send(kStreamsHandle, 2, "");
    }
    // The request is fixed to stream 6 and file 40, but the text is free, so a test can deliver
    // something other than what the workspace's digest was made from.
    void ServeRevision(uint32_t revision, const std::string& text)
    {
        m_oPeer.ExpectCall(51, 24, BodyIs(Request(6, 40, revision)))
            .Send(51, 0, RevisionStart())
            .Send(51, 1, Block(text))
            .Send(51, 2, "")
            .Reply(0);
    }
    // A workspace of stream 6 whose file 1 (server ID 40) has revisions 1 to 3 on the server
    // only, with the digests of the texts.
    void MakeWorkspace(const std::vector<std::string>& texts)
    {
        // The connection and repository IDs of this row and of the definition below must agree, as
        // both describe the same repository.
        VDB::TUserReposRecord row;
        row.ConnectionID = 3;
        row.ReposID = 1;
        row.Name = L"Main";
        m_oRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pProxy.GetObject(), row));
        VDB::TMappingRecord definition;
        definition.ConnectionID = 3;
        definition.ReposID = 1;
        definition.StreamID = 6;
        definition.Stream = L"dev";
        VCM::CArray<VCM::CFilePath> sources;
        VCM::CArray<VCM::CFilePath> roots;
        // One empty source path paired with one root: the whole stream is mapped to the temporary
        // folder.
        sources.Add(VCM::CFilePath());
        VCM::CFilePath root;
        root.Parse(VCM::CString(m_oRoot.Path().c_str(), wxConvUTF8));
        roots.Add(root);
        definition.SetMultiPathEntries(sources, roots);
        definition.Path = root.GeneratePath();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(m_oRepos.GetObject(), definition, VDB::LINE_ENDING_LF, true));
        // The handle comes before the first use of DB(), since it is what keeps the database
        // attached.
        m_pHandle = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        VRW::CWSDatabase& db = DB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
        VDB::TMIMERecord type;
        type.Type = L"text/plain";
        type.Flags = L"u";
        type.Filters = L"*.txt";
        types.Add(&type);
        VDB::CIterator<VDB::TFileRecord> files(&db.GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        // Added first to obtain the file's ID, then completed and updated; the revision records
        // and m_nFile use that ID.
        files.Add(&file);
        // Links the local record to the server's file: Fetch passes the local ID, while the
        // request on the wire must carry 40.
        file.ParentID = 40;
        // Streams and HeadRevisions are filled in step: local stream 1 has its head at the number
        // of texts, here 3. Stream 1 is the local number for what the server calls stream 6.
        file.Streams.Add(1);
        file.HeadRevisions.Add(static_cast<unsigned int>(texts.size()));
        files.Update(&file);
        VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, &txn);
        for (size_t i = 0; i < texts.size(); ++i)
        {
            VDB::TFileRevRecord rev;
            rev.ID = file.ID;
            rev.StreamID = 1;
            rev.Revision = static_cast<unsigned int>(i + 1);
            // Marks the content as still on the server, so reading the revision has to fetch it.
            rev.Options = 0x20;
            rev.MIMEType = L"text/plain";
            // The digest of the true text goes straight into the record. It is what a delivered
            // revision is measured against.
            SHA1(reinterpret_cast<const unsigned char*>(texts[i].data()), texts[i].size(),
                 rev.RevHash);
            revisions.Add(&rev);
        }
        m_nFile = file.ID;
        // The iterators work on the transaction, so all three are closed before it commits.
        types.Close();
        files.Close();
        revisions.Close();
        txn.Commit();
        db.ClearMIMEEntries();
    }
    VRW::CWSDatabase& DB() { return *m_oWorkspace.GetObject()->GetDB(); }
    // A refused revision gives "<null>", which keeps it apart from a revision that is merely
    // empty. The stream is destroyed on return, so whatever it held is released before the
    // temporary files are counted.
    std::string Fetch(unsigned int revision)
    {
        VRW::CGenFileRevParams p;
        p.SetFileID(m_nFile);
        p.SetStreamID(1);
        p.SetRevision(revision);
        std::unique_ptr<VFH::CReadStream> stream(DB().GenerateFileRev(p));
        if (!stream)
            return "<null>";
        std::string bytes;
        char buffer[1024];
        size_t n = 0;
        while ((n = stream->Read(buffer, sizeof buffer, false)) > 0)
            bytes.append(buffer, n);
        return bytes;
    }
    // Counts the entries of the temporary folder, hidden ones included. If the listing cannot be
    // started, the result is 0.
    size_t TempFiles()
    {
        size_t count = 0;
        const std::string folder(VRW::CWSDatabase::GetCoreTempFolder().utf8_str().data());
        if (FILE* pipe = ::popen(("ls -A '" + folder + "' | wc -l").c_str(), "r"))
        {
            char line[32] = {};
            if (std::fgets(line, sizeof line, pipe))
                count = static_cast<size_t>(std::atoi(line));
            ::pclose(pipe);
        }
        return count;
    }

    CTempDir m_oRoot;                                     // the workspace root
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_oRepos; // online repository 1
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;        // the workspace of stream 6
    std::unique_ptr<VRW::CWorkspacePtr> m_pHandle;        // keeps its database attached
    unsigned int m_nFile = 0;                             // the file's ID in the database
};

TEST_F(VRWServerRevisionPeer, DeliveredServedAlteredOrCutRefused)
{
    const std::string one = "first revision\n";
    const std::string two = "second revision\n";
    const std::string three = "third revision, a longer one\n";
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeStreams();
    ServeRevision(1, one);
    // Same length as the true text and different in one letter, so only the digest can tell them
    // apart.
    ServeRevision(2, "second revisioN\n"); // altered
    // Delivers just "third revi", yet the script still closes the transfer normally, so the
    // shortage does not show as a broken connection.
    ServeRevision(3, three.substr(0, 10)); // cut short
    StartAt(2016, 1);
    MakeWorkspace({one, two, three});
    m_oRepos->GoOnline();
    // Counted before the first fetch because the folder may already hold other files; the test
    // compares with this number and not with zero.
    const size_t before = TempFiles();

    EXPECT_EQ(Fetch(1), one);
    EXPECT_EQ(Fetch(2), "<null>");
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0236"));
    EXPECT_EQ(Fetch(3), "<null>");
    // Covers the served revision as well as both refused ones.
    EXPECT_EQ(TempFiles(), before);
    // Confirms that the script was played to its end; on failure the transcript shows where it
    // stopped.
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
