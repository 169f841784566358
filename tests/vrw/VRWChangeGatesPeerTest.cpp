// The gates of check-out and delete over a real connection to the scripted peer: the lock a
// check-out takes by the repository access word and the file type, and whether a delete takes
// a lock and refuses files that other workspaces are changing, by server version and access
// bit 0x40000. Other workspaces' rows are seeded in "clientlocks" as the server's lock pull
// leaves them.

#include "VRWWorkspaceFixture.h"
#include "VRWWorkspacePeerFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

#include <sys/stat.h>

namespace TARNIX::TEST
{

namespace
{

using VRW::CChangeProxy;
using TProxy = VCM::TObjectInvokeRef<CChangeProxy>;

// Fixture that seeds one workspace database and then lets a test vary the access word, the file
// type and another client's lock rows, the inputs of the lock decision.
class CChangeGatesPeerTest : public CWorkspacePeerTest
{
protected:
    void SetUp() override
    {
        CWorkspacePeerTest::SetUp();
        ::mkdir(m_tRoots.Sub("ws").c_str(), 0777);
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        CWorkspaceBuilder builder(DB());
        // One folder serves as root of both streams and as the listed top folder; File() puts its
        // rows beneath it.
        m_nRoot = builder.AddFolder(VRW::WS_STREAM_PARENT, 0, L"");
        builder.SetStreamRoot(VRW::WS_STREAM_PARENT, m_nRoot);
        builder.SetStreamRoot(VRW::WS_STREAM_LOCAL, m_nRoot);
        builder.AddUserFolder(0, L"", m_nRoot);
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> config(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord record;
        // Read with true because the row is written back through this iterator by Update.
        ASSERT_TRUE(config.GetFirst(&record, true));
        record.Props.SetProperty(0, true);
        record.NextChangeRef = 10;
        config.Update(&record);
        config.Close();
        VDB::CIterator<VDB::TMIMERecord> types(&DB().GetMIMETable(), 0, &txn);
        // The two types differ in one flag, l; the check-out cases below rely on it to get a lock
        // under 0x400.
        for (const auto& type :
             {std::make_pair(L"text/plain", L"u"), std::make_pair(L"text/x-locked", L"ul")})
        {
            VDB::TMIMERecord mime;
            mime.Type = type.first;
            mime.Flags = type.second;
            types.Add(&mime);
        }
        types.Close();
        txn.Commit();
        // Done after the commit, so that types loaded earlier do not hide the rows just added.
        DB().ClearMIMEEntries();
        m_oOther.Generate();
    }
    // Undoes SetAccess in order: the workspace gets its first view proxy back, then the
    // replacement is closed, and m_pRepos holds the first one again when the base class tears
    // down.
    void TearDown() override
    {
        m_pAttached.reset();
        if (m_oCounted.IsOk())
        {
            Workspace().SetReposViewProxy(m_oCounted.GetObject());
            m_pRepos->Closedown();
            m_pRepos = m_oCounted;
        }
        CWorkspacePeerTest::TearDown();
    }
    VRW::CWSDatabase& DB() { return *Workspace().GetDB(); }
    // Makes the file known in three places, the parent stream, the workspace's own listing and the
    // disk, so that a check-out or delete finds it in each.
    unsigned int File(const wchar_t* name, const wchar_t* type = L"text/plain")
    {
        CWorkspaceBuilder builder(DB());
        const unsigned int id = builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, name, type);
        builder.AddUserFile(m_nRoot, name, id);
        m_tRoots.WriteFile("ws/" + std::string(VCM::CString(name).utf8_str()), "x");
        return id;
    }
    // The access word is part of the view's record, so a change needs a new view proxy over the
    // same server proxy. The first call sets the fixture's own view proxy aside, unclosed, for
    // TearDown; a later call closes the replacement made before it. With three calls, two
    // replacements are closed here and the third in TearDown.
    void SetAccess(unsigned int access)
    {
        VDB::TUserReposRecord row = m_pRepos->GetRecord();
        row.Access = access;
        if (!m_oCounted.IsOk())
            m_oCounted = m_pRepos;
        else
            m_pRepos->Closedown();
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pProxy.GetObject(), row));
        Workspace().SetReposViewProxy(m_pRepos.GetObject());
    }
    void SeedOtherWorkspace(unsigned int file, unsigned int flags)
    {
        CWorkspaceBuilder(DB()).AddClientLock(file, m_oOther, m_oOther, flags);
    }
    // This client's flags in the proxy's transaction (-1: no row).
    int MyFlags(CChangeProxy& proxy, unsigned int file)
    {
        // Read through the proxy's transaction because the tests look at the lock without having
        // committed it.
        VDB::CIterator<VDB::TClientLocksRecord> it(&DB().GetClientLocksTable(), 0,
                                                   proxy.GetTransaction());
        VDB::TClientLocksRecord row;
        const VCM::CIdentity me = *DB().GetClientIdentity(proxy.GetTransaction());
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            if (row.FileID == file && row.ClientIdentity == me)
                return row.LockType;
        return -1;
    }
    // Matches the start of the message text, where the message id stands.
    bool Shown(const wchar_t* id)
    {
        for (const auto& message : m_pProxy->m_aMessages)
            if (message.m_strText.compare(0, std::wcslen(id), id) == 0)
                return true;
        return false;
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_oCounted; // the one the workspace counts
    unsigned int m_nRoot = 0;
    VCM::CIdentity m_oOther; // another workspace's client
};

TEST_F(CChangeGatesPeerTest, CheckOutLocksByAccessWordAndFileType)
{
    m_oPeer.ExpectHello("127.0.0.1");
    StartAt(2016, 1);
    struct TCase
    {
        unsigned int access;
        const wchar_t* name;
        const wchar_t* type;
        bool locked;
    };
    // Access 0 locks a plain file. 0x400 turns that off, as for nolock.txt, but a type with the l
    // flag is locked all the same, as auto.lck shows.
    const TCase cases[] = {
        {0, L"default.txt", L"text/plain", true},
        {0x400, L"nolock.txt", L"text/plain", false},
        {0x400, L"auto.lck", L"text/x-locked", true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(VCM::CString(c.name).utf8_str().data());
        SetAccess(c.access);
        const unsigned int id = File(c.name, c.type);
        TProxy proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        VCM::CFilePath path;
        path.Parse(c.name);
        EXPECT_EQ(0u, proxy->EditFile(path, 0, nullptr, VCM::CString(), false));
        EXPECT_EQ(c.locked, (MyFlags(*proxy.GetObject(), id) & VRW::LOCK_EXCLUSIVE) != 0);
    }
    // Another workspace changing a file: a check-out that wants a lock is refused.
    SetAccess(0);
    const unsigned int busy = File(L"busy.txt");
    SeedOtherWorkspace(busy, VRW::LOCK_BEING_CHANGED);
    {
        TProxy proxy = Workspace().GetChangeProxy(nullptr, false);
        VCM::CFilePath path;
        path.Parse(L"busy.txt");
        EXPECT_EQ(6u, proxy->EditFile(path, 0, nullptr, VCM::CString(), false));
        EXPECT_TRUE(Shown(L"W0185"));
        // Same file and same proxy: giving up the lock is enough to pass, so the other client's
        // change blocks the lock and not the check-out itself.
        EXPECT_EQ(
            0u, proxy->EditFile(path, CChangeProxy::EDIT_NO_LOCK, nullptr, VCM::CString(), false));
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CChangeGatesPeerTest, DeleteGateByServerVersionAndAccessBit)
{
    struct TCase
    {
        unsigned short major;
        unsigned char minor;
        unsigned int access;
        bool lockOnDelete;
    };
    // Version 2007.2 takes the lock with no access bit; at 2007.3 the bit 0x40000 decides, so that
    // version appears with both results.
    const TCase cases[] = {
        {2007, 2, 0, true},
        {2007, 3, 0, false},
        {2007, 3, 0x40000, true},
    };
    m_oPeer.ExpectHello("127.0.0.1");
    StartAt(2007, 2);
    int n = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(n);
        // Changes the version held by the connection; the peer is not greeted again.
        Conn()->SetServerVersion(VRM::TPlatform(), c.major, c.minor, 0, 0);
        SetAccess(c.access);
        const std::wstring name = L"f" + std::to_wstring(n++) + L".txt";
        const unsigned int id = File(name.c_str());
        SeedOtherWorkspace(id, VRW::LOCK_BEING_CHANGED);
        TProxy proxy = Workspace().GetChangeProxy(nullptr, false);
        VCM::CFilePath path;
        path.Parse(name.c_str());
        const unsigned int result = proxy->DeleteFile(path, nullptr, VCM::CString(), true);
        if (c.lockOnDelete)
        {
            EXPECT_EQ(6u, result);
            EXPECT_TRUE(Shown(L"W0187"));
        }
        else
        {
            EXPECT_EQ(0u, result);
            // Asks for a row of this client with the exclusive bit clear; the -1 of a missing row
            // has all bits set and would fail here.
            EXPECT_EQ(0, MyFlags(*proxy.GetObject(), id) & VRW::LOCK_EXCLUSIVE);
        }
        // Without this the W0187 of the first case would satisfy the check in the third.
        m_pProxy->m_aMessages.clear();
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace

} // namespace TARNIX::TEST
