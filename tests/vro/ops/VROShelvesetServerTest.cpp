// Shelvesets against the stateful test server, on both workspace engines: a named changeset
// with a checked-out edit, an add and a delete is shelved with revert, comes back by the
// switch's unshelve and integration, and its shelveset is deleted.

#include "VROTestServerFixture.h"

#include "vroops/VROIntegStateBase.h"
#include "vrw/VRWDatabaseFiles.h"
#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWStreamSwitchServer.h"
#include "vrw/VRWSwitchRecord.h"
#include "vrw/VRWWorkspaceFixture.h"
#include "vrw/VRWWorkspacePtr.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <set>
#include <sys/time.h>
#include <sys/wait.h>

namespace TARNIX::TEST
{

namespace
{

// keep.txt as main has it.
constexpr const char* kBase = "one\ntwo\nthree\nfour\nfive\n";

// What `diff3 -m` makes of the user's text, the common base and the other side's.
std::string Diff3Merge(const std::string& dir, const std::string& mine, const std::string& base,
                       const std::string& theirs)
{
    const std::string m = dir + "/mine", b = dir + "/base", t = dir + "/theirs";
    std::ofstream(m, std::ios::binary) << mine;
    std::ofstream(b, std::ios::binary) << base;
    std::ofstream(t, std::ios::binary) << theirs;
    std::string out;
    if (FILE* pipe = ::popen(("diff3 -m '" + m + "' '" + b + "' '" + t + "'").c_str(), "r"))
    {
        char buffer[256];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

class CTestServerShelve : public CTestServerWorkspace
{
protected:
    void Write(const std::string& name, const std::string& content)
    {
        std::ofstream(DiskPath(name), std::ios::binary | std::ios::trunc) << content;
    }
    bool UpdateToLatest()
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        bool conflicts = false;
        return view.IsOk() &&
               view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeNormal, conflicts, true);
    }
    // The user may merge automatically.
    void AllowAutoMerge()
    {
        VDB::TUserReposRecord record = m_pRepos->GetRecord();
        record.Access |= 0x100;
        m_pRepos->UpdateRec(record);
    }
    // Another user's edit of main's keep.txt (five by bob), then an update that merges it into
    // the user's checked-out edit of the first line; the text both make.
    std::string MergeBobsLine()
    {
        TModelSubmitItem item;
        item.m_eKind = TModelItemKind::EDIT_FILE;
        item.m_strPath = "/keep.txt";
        item.m_nBase = 1;
        item.m_strContent = "one\ntwo\nthree\nfour\nfive by bob\n";
        item.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        EXPECT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "bob's line", {item}, result, why)) << why;
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        bool conflicts = false;
        EXPECT_TRUE(view.IsOk() &&
                    view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeAutoMerge, conflicts, true))
            << ShownText();
        EXPECT_FALSE(conflicts);
        return Diff3Merge(m_tRoots.Sub("."), kMine, kBase, item.m_strContent);
    }
    static constexpr const char* kMine = "one, edited\ntwo\nthree\nfour\nfive\n";
    // keep.txt checked out (into the changeset "work" when named, else the default one) and
    // edited to kMine; the changeset's ID.
    VCM::CString EditKeep(bool named)
    {
        VCM::CString change;
        Record(
            [&](VRW::CChangeProxy& proxy)
            {
                if (named)
                {
                    ASSERT_EQ(0u, proxy.CreateLocalChangeset(L"work", change, VCM::CIdentity()));
                }
                VCM::CFilePath keep = WSPath("keep.txt");
                ASSERT_EQ(0u, proxy.EditFile(keep, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr, change,
                                             false));
            });
        ::chmod(DiskPath("keep.txt").c_str(), 0644);
        Write("keep.txt", kMine);
        return change;
    }
    // keep.txt and gone.txt submitted and updated; logged in.
    void SubmitBase()
    {
        Prepare();
        TakeServerTypes();
        AddFile("keep.txt", kBase, L"text/plain");
        AddFile("gone.txt", "bye\n", L"text/plain");
        AddFile("plain.txt", "plain\n", L"text/plain");
        LogIn();
        ASSERT_EQ(0, SubmitNow(L"base")) << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
        ASSERT_TRUE(UpdateToLatest()) << ShownText();
    }
    // The changeset "work" (keep.txt edited to the text, new.txt added, gone.txt deleted)
    // shelved with revert; the shelveset's ID.
    unsigned int ShelveWork(const std::string& edited)
    {
        VCM::CString change;
        Record(
            [&](VRW::CChangeProxy& proxy)
            {
                ASSERT_EQ(0u, proxy.CreateLocalChangeset(L"work", change, VCM::CIdentity()));
                VCM::CFilePath keep = WSPath("keep.txt");
                ASSERT_EQ(0u, proxy.EditFile(keep, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr, change,
                                             false));
                ::chmod(DiskPath("keep.txt").c_str(), 0644);
                Write("keep.txt", edited);
                Write("new.txt", "added\n");
                VCM::CFilePath added = WSPath("new.txt");
                ASSERT_EQ(0u, proxy.AddFile(added, false, nullptr, false, L"text/plain", change));
                VCM::CFilePath gone = WSPath("gone.txt");
                ASSERT_EQ(0u, proxy.DeleteFile(gone, nullptr, change, true));
            });
        unsigned int id = 0;
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        EXPECT_TRUE(proxy.IsOk());
        if (!proxy.IsOk())
            return 0;
        EXPECT_EQ(0u, proxy->ShelveChangeset(change, L"work", id, true)) << ShownText();
        EXPECT_EQ(0, proxy->Commit());
        return id;
    }
    void ExpectWorkOnDisk(const std::string& edited)
    {
        // The integration writes the texts byte for byte as they were shelved.
        EXPECT_EQ(edited, ReadAll(DiskPath("keep.txt"))) << ShownText();
        EXPECT_EQ("added\n", ReadAll(DiskPath("new.txt")));
        EXPECT_FALSE(Exists("gone.txt"));
    }
    // A switch record listing the work's shelveset, unshelved or not, then two updates.
    void RestoredOnceByTheNextUpdate(bool unshelved);
    // An unshelve while the config record holds a switch's record (below).
    void UnshelveBesideASwitchRecord(bool earlierPlace);
    // The set-up of a switch with work to carry (below); m_nStreamB is the other stream.
    void SwitchWithWork(const std::string& onB, const std::string& edited);
    // The switch there and back with plain.txt's time shifted from the recorded one (below).
    void EditWithoutCheckOutComesBack(long shift);
    // A switch with that work run by a child killed at the point (below).
    void KilledSwitch(const char* point, bool onStreamB);
    uint32_t m_nStreamB = 0;
    // The files of the stream that the work leaves alone are the model's, byte for byte.
    void ExpectStreamFilesOnDisk(uint32_t stream)
    {
        std::map<std::string, std::string> disk = DiskContent();
        std::map<std::string, std::string> model = m_oServed.m_oModel.GetStreamContent(stream);
        for (const char* local : {"/keep.txt", "/new.txt", "/gone.txt", "/plain.txt", "/loose.txt"})
        {
            disk.erase(local);
            model.erase(local);
        }
        EXPECT_EQ(model, disk);
    }
    VDB::TMappingRecord LoadDefinition(unsigned int id)
    {
        VDB::TMappingRecord stored;
        EXPECT_EQ(m_oDefinition.ID, id);
        EXPECT_TRUE(ReadDefinition(stored));
        return stored;
    }
    // The definition names the stream, keeps its ID and name, and has the version given.
    void ExpectDefinition(uint32_t stream, unsigned short version, const VCM::CString& name)
    {
        const VDB::TMappingRecord stored = LoadDefinition(m_oDefinition.ID);
        EXPECT_EQ(stream, stored.StreamID);
        EXPECT_EQ(version, stored.GetVersion());
        EXPECT_EQ(name, stored.GetFriendlyName());
    }
    static std::string WithoutSignature(const std::string& text)
    {
        return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
    }
    bool Exists(const std::string& name) { return ::access(DiskPath(name).c_str(), F_OK) == 0; }
};

TEST_P(CTestServerShelve, AShelvedChangesetComesBackByUnshelveAndItsShelvesetIsDeleted)
{
    SubmitBase();
    const std::string edited = "one\ntwo, edited\nthree\n";
    const unsigned int id = ShelveWork(edited);
    // The server holds the changeset's items with the edit's and the add's whole contents.
    const auto shelveset = m_oServed.m_oModel.FindShelveset(id);
    ASSERT_TRUE(shelveset) << Lines(m_oServed.m_oServer.GetRefusals());
    std::map<std::string, std::string> shelved;
    for (const TModelShelvedItem& item : shelveset->m_aItems)
        shelved[item.m_strPath] =
            std::to_string(static_cast<int>(item.m_eKind)) + ":" + item.m_strContent;
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"/gone.txt", "3:"}, {"/keep.txt", "1:" + edited}, {"/new.txt", "0:added\n"}}),
              shelved)
        << Lines(m_oServed.m_oServer.GetRefusals());
    // Reverted: the disk is the stream's again.
    EXPECT_EQ(kBase, ReadAll(DiskPath("keep.txt")));
    EXPECT_TRUE(Exists("gone.txt"));

    VRW::IStreamSwitchServer* const server = VRW::IStreamSwitchServer::Get();
    ASSERT_NE(nullptr, server);
    VRW::CWorkspacePtr attached(&Workspace());
    ASSERT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server->Unshelve(Workspace(), id))
        << ShownText();
    EXPECT_TRUE(server->IsUnshelvePending(Workspace(), id));
    ASSERT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server->IntegrateUnshelved(Workspace(), id))
        << ShownText();
    ExpectWorkOnDisk(edited);
    ExpectIntegrityClean(DB());

    EXPECT_TRUE(server->DeleteShelveset(Workspace(), id));
    EXPECT_TRUE(m_oServed.m_oModel.GetShelvesets().empty());
    EXPECT_FALSE(server->DeleteShelveset(Workspace(), id)) << "gone already";
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// Another user's change an update merged into a checked-out edit stays through a shelve with
// revert and the shelveset's restore: the shelve names the revision the merge brought as the
// base, the revert goes back to that revision, and the restore brings the merged text back.
TEST_P(CTestServerShelve, AnUpdatesMergeIntoACheckedOutEditSurvivesAShelveAndItsRestore)
{
    SubmitBase();
    AllowAutoMerge();
    const VCM::CString change = EditKeep(true);
    const std::string both = MergeBobsLine();
    ASSERT_EQ("one, edited\ntwo\nthree\nfour\nfive by bob\n", both) << "diff3 -m";
    ASSERT_EQ(both, WithoutSignature(ReadAll(DiskPath("keep.txt")))) << ShownText();

    unsigned int id = 0;
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        ASSERT_EQ(0u, proxy->ShelveChangeset(change, L"work", id, true)) << ShownText();
        ASSERT_EQ(0, proxy->Commit());
    }
    const auto shelveset = m_oServed.m_oModel.FindShelveset(id);
    ASSERT_TRUE(shelveset) << Lines(m_oServed.m_oServer.GetRefusals());
    ASSERT_EQ(1u, shelveset->m_aItems.size());
    EXPECT_EQ(2u, shelveset->m_aItems[0].m_nBase) << "the revision the merge brought";
    EXPECT_EQ(both, shelveset->m_aItems[0].m_strContent);
    EXPECT_EQ("one\ntwo\nthree\nfour\nfive by bob\n",
              WithoutSignature(ReadAll(DiskPath("keep.txt"))))
        << "reverted to bob's revision" << ShownText();

    VRW::IStreamSwitchServer* const server = VRW::IStreamSwitchServer::Get();
    ASSERT_NE(nullptr, server);
    VRW::CWorkspacePtr attached(&Workspace());
    ASSERT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server->Unshelve(Workspace(), id))
        << ShownText();
    ASSERT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server->IntegrateUnshelved(Workspace(), id))
        << ShownText();
    EXPECT_EQ(both, WithoutSignature(ReadAll(DiskPath("keep.txt")))) << ShownText();
    ExpectIntegrityClean(DB());
    EXPECT_TRUE(m_oServed.m_oServer.GetRefusals().empty())
        << Lines(m_oServed.m_oServer.GetRefusals());
}

// The same merge checked in: the submit names the revision the merge brought as its base, and
// the server's head holds both users' changes.
TEST_P(CTestServerShelve, AnUpdatesMergeIntoACheckedOutEditIsSubmittedWithTheOtherUsersChange)
{
    SubmitBase();
    AllowAutoMerge();
    EditKeep(false);
    const std::string both = MergeBobsLine();
    ASSERT_EQ(both, WithoutSignature(ReadAll(DiskPath("keep.txt")))) << ShownText();
    ASSERT_EQ(0, SubmitNow(L"mine")) << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
    const auto head = m_oServed.m_oModel.FindFileAt(5, "/keep.txt");
    ASSERT_TRUE(head);
    ASSERT_EQ(3u, head->m_aRevisions.size());
    EXPECT_EQ(both, WithoutSignature(head->m_aRevisions.back().m_oContent));
    const TModelChangeset last = m_oServed.m_oModel.GetChangesets().back();
    ASSERT_EQ(1u, last.m_aItems.size());
    EXPECT_EQ(2u, last.m_aItems[0].m_nBase) << "bob's revision";
}

// A second update merged into the same checked-out edit keeps the user's line and both of
// bob's, and the submit after it carries all three.
TEST_P(CTestServerShelve, TwoUpdatesMergedIntoOneCheckedOutEditKeepEveryChange)
{
    SubmitBase();
    AllowAutoMerge();
    EditKeep(false);
    const std::string both = MergeBobsLine();
    ASSERT_EQ(both, WithoutSignature(ReadAll(DiskPath("keep.txt")))) << ShownText();
    TModelSubmitItem item;
    item.m_eKind = TModelItemKind::EDIT_FILE;
    item.m_strPath = "/keep.txt";
    item.m_nBase = 2;
    item.m_strContent = "one\ntwo\nthree\nfour\nfive by bob\nsix by bob\n";
    item.m_strType = "text/plain";
    TModelSubmitResult result;
    std::string why;
    ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "bob again", {item}, result, why)) << why;
    const std::string all = "one, edited\ntwo\nthree\nfour\nfive by bob\nsix by bob\n";
    ASSERT_EQ(all, Diff3Merge(m_tRoots.Sub("."), both, "one\ntwo\nthree\nfour\nfive by bob\n",
                              item.m_strContent));
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        ASSERT_TRUE(view.IsOk());
        bool conflicts = false;
        ASSERT_TRUE(view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeAutoMerge, conflicts, true))
            << ShownText();
        EXPECT_FALSE(conflicts);
    }
    EXPECT_EQ(all, WithoutSignature(ReadAll(DiskPath("keep.txt")))) << ShownText();
    // The pending edit's local base revision is a revision of the local stream: the one that
    // integrates the merge's base, bob's first revision. The local stream numbers otherwise
    // than the server once the user's edit was checked in locally for the first merge.
    const unsigned int keep = FileIDOf("keep.txt");
    unsigned int localBase = 0;
    for (const auto& pending : Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()))
        if (pending.FileID == keep)
            pending.Props.GetProperty(3, localBase);
    VDB::TFileRevRecord base;
    ASSERT_TRUE(DB().GetFileRevRec(VRW::WS_STREAM_LOCAL, keep, localBase, base)) << localBase;
    EXPECT_EQ(2u, base.GetIntegRevision()) << "local revision " << localBase;
    ASSERT_EQ(0, SubmitNow(L"mine")) << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
    const auto head = m_oServed.m_oModel.FindFileAt(5, "/keep.txt");
    ASSERT_TRUE(head);
    EXPECT_EQ(all, WithoutSignature(head->m_aRevisions.back().m_oContent));
    EXPECT_EQ(3u, m_oServed.m_oModel.GetChangesets().back().m_aItems[0].m_nBase);
    ExpectIntegrityClean(DB());
}

// A shelveset a switch left listed in the database comes back by the next update, once: the
// update after it changes nothing. Left shelved (a switch killed after the shelve, or before
// the restore), or unshelved and not integrated (killed between the unshelve and the
// integration, or before the shelveset's deletion).
void CTestServerShelve::RestoredOnceByTheNextUpdate(bool unshelved)
{
    SubmitBase();
    const std::string edited = "one\ntwo, edited\nthree\n";
    const unsigned int id = ShelveWork(edited);
    ASSERT_NE(0u, id);
    VRW::IStreamSwitchServer* const server = VRW::IStreamSwitchServer::Get();
    ASSERT_NE(nullptr, server);
    VRW::TSwitchRecord record;
    record.m_eState = VRW::TSwitchRecord::STATE_COMMITTED;
    record.m_nOldStreamID = record.m_nNewStreamID = 5;
    record.m_aEntries.push_back({id, unshelved});
    {
        VRW::CWorkspacePtr attached(&Workspace());
        if (unshelved)
        {
            ASSERT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server->Unshelve(Workspace(), id));
        }
        VDB::CTransaction txn(DB().GetDB(), 60000);
        ASSERT_TRUE(VRW::WriteSwitchRecord(DB(), txn, &record));
        txn.Commit();
    }

    EXPECT_TRUE(UpdateToLatest()) << ShownText();
    ExpectWorkOnDisk(edited);
    EXPECT_TRUE(m_oServed.m_oModel.GetShelvesets().empty());
    VRW::TSwitchRecord after;
    EXPECT_TRUE(!VRW::ReadSwitchRecord(DB(), nullptr, after) || after.m_aEntries.empty());
    {
        VRW::CWorkspacePtr attached(&Workspace());
        EXPECT_FALSE(server->IsUnshelvePending(Workspace(), id));
    }

    const auto restored = DiskContent();
    EXPECT_TRUE(UpdateToLatest()) << ShownText();
    EXPECT_EQ(restored, DiskContent()) << "restored once";
    ExpectWorkOnDisk(edited);
    ExpectIntegrityClean(DB());
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// A switch's record and the count of unshelves live side by side in the workspace's config
// record: an unshelve while a record is kept (as the restore of a switch does) leaves the
// record whole, and the unshelves are numbered on. A record where earlier builds kept it, in
// the count's place, is read there and moved out by the unshelve.
void CTestServerShelve::UnshelveBesideASwitchRecord(bool earlierPlace)
{
    SubmitBase();
    const unsigned int id = ShelveWork("one\ntwo, edited\nthree\n");
    ASSERT_NE(0u, id);
    VRW::IStreamSwitchServer* const server = VRW::IStreamSwitchServer::Get();
    ASSERT_NE(nullptr, server);
    VRW::TSwitchRecord record;
    record.m_eState = VRW::TSwitchRecord::STATE_COMMITTED;
    record.m_nOldStreamID = record.m_nNewStreamID = 5;
    record.m_aEntries.push_back({id, false});
    VRW::CWorkspacePtr attached(&Workspace());
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        if (earlierPlace)
        {
            VDB::CIterator<VDB::TReposConfigRecord> configs(&DB().GetConfigTable(), 0, &txn);
            VDB::TReposConfigRecord config;
            ASSERT_TRUE(configs.GetFirst(&config, true));
            const std::vector<unsigned char> bytes = record.Encode();
            config.Props.AddProperty(14, bytes.data(), bytes.size());
            configs.Update(&config);
        }
        else
        {
            ASSERT_TRUE(VRW::WriteSwitchRecord(DB(), txn, &record));
        }
        txn.Commit();
    }
    VRW::TSwitchRecord before;
    ASSERT_TRUE(VRW::ReadSwitchRecord(DB(), nullptr, before));
    EXPECT_EQ(before.Encode(), record.Encode());
    ASSERT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server->Unshelve(Workspace(), id))
        << ShownText();
    VRW::TSwitchRecord after;
    ASSERT_TRUE(VRW::ReadSwitchRecord(DB(), nullptr, after)) << "the unshelve took its place";
    EXPECT_EQ(after.Encode(), record.Encode());
    std::vector<std::string> unshelves;
    for (const auto& change : Rows<VDB::TChangeRecord>(DB().GetChangeTable()))
        if (change.ChangeID.StartsWith(L"unshelve/"))
            unshelves.push_back(change.ChangeID.ToStdString());
    EXPECT_EQ(unshelves, std::vector<std::string>{"unshelve/1"});
    VDB::CIterator<VDB::TReposConfigRecord> configs(&DB().GetConfigTable(), 0, nullptr);
    VDB::TReposConfigRecord config;
    ASSERT_TRUE(configs.GetFirst(&config));
    unsigned int next = 0;
    EXPECT_TRUE(config.Props.GetProperty(14, next));
    EXPECT_EQ(next, 2u);
}

TEST_P(CTestServerShelve, AnUnshelveKeepsTheSwitchRecordAndCountsOn)
{
    UnshelveBesideASwitchRecord(false);
}

TEST_P(CTestServerShelve, ASwitchRecordInItsEarlierPlaceIsReadAndMovedOut)
{
    UnshelveBesideASwitchRecord(true);
}

// A moved file shelved with revert comes back moved by the unshelve: the revert that put it back
// at its old place leaves nothing the unshelve cannot find.
TEST_P(CTestServerShelve, AShelvedMoveComesBackMoved)
{
    SubmitBase();
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath from = WSPath("keep.txt");
            ASSERT_EQ(0u, proxy.MoveFile(from, WSPath("moved.txt"), VCM::CString(), true, false));
        });
    ASSERT_TRUE(Exists("moved.txt"));
    unsigned int id = 0;
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        ASSERT_EQ(0u, proxy->ShelveChangeset(VCM::CString(), L"moved", id, true)) << ShownText();
        ASSERT_EQ(0, proxy->Commit());
    }
    EXPECT_TRUE(Exists("keep.txt"));
    EXPECT_FALSE(Exists("moved.txt"));
    VRW::IStreamSwitchServer* const server = VRW::IStreamSwitchServer::Get();
    ASSERT_NE(nullptr, server);
    VRW::CWorkspacePtr attached(&Workspace());
    ASSERT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server->Unshelve(Workspace(), id))
        << ShownText();
    ASSERT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server->IntegrateUnshelved(Workspace(), id))
        << ShownText();
    EXPECT_FALSE(Exists("keep.txt"));
    EXPECT_EQ(kBase, ReadAll(DiskPath("moved.txt")));
    ExpectIntegrityClean(DB());
}

// The server learnt of an edit with its lock, and the edit was reverted without telling it:
// a shelve of other work afterwards keeps that work alone, and the untouched file never comes
// back emptied by the unshelve.
TEST_P(CTestServerShelve, AnEditTheServerLearntOfAndNoLongerPendingIsNotShelved)
{
    SubmitBase();
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        VCM::CFilePath plain = WSPath("plain.txt");
        ASSERT_EQ(0u, proxy->EditFile(plain, VRW::CChangeProxy::EDIT_LOCK, nullptr, VCM::CString(),
                                      false));
        ASSERT_EQ(0, proxy->Commit()) << ShownText();
    }
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath plain = WSPath("plain.txt");
            ASSERT_EQ(0u, proxy.RevertFile(plain, 0, false));
        });
    EditKeep(false);
    unsigned int id = 0;
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        ASSERT_EQ(0u, proxy->ShelveChangeset(VCM::CString(), L"keep", id, true)) << ShownText();
        ASSERT_EQ(0, proxy->Commit());
    }
    const auto shelveset = m_oServed.m_oModel.FindShelveset(id);
    ASSERT_TRUE(shelveset) << Lines(m_oServed.m_oServer.GetRefusals());
    std::set<std::string> shelved;
    for (const TModelShelvedItem& item : shelveset->m_aItems)
        shelved.insert(item.m_strPath);
    EXPECT_EQ((std::set<std::string>{"/keep.txt"}), shelved);
    VRW::IStreamSwitchServer* const server = VRW::IStreamSwitchServer::Get();
    ASSERT_NE(nullptr, server);
    VRW::CWorkspacePtr attached(&Workspace());
    ASSERT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server->Unshelve(Workspace(), id))
        << ShownText();
    ASSERT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server->IntegrateUnshelved(Workspace(), id))
        << ShownText();
    EXPECT_EQ("plain\n", ReadAll(DiskPath("plain.txt")));
    EXPECT_EQ(kMine, ReadAll(DiskPath("keep.txt")));
}

// An unshelve's integration cut short by the end of the program, before its commit, leaves
// the file it added on disk unrecorded. The integration run again takes a file holding the
// add's bytes as the add's; one the user wrote otherwise is in the way, a conflict.
TEST_P(CTestServerShelve, AnAddLeftByAnIntegrationCutShortIsTakenAsTheAdds)
{
    SubmitBase();
    const std::string edited = "one\ntwo, edited\nthree\n";
    const unsigned int id = ShelveWork(edited);
    ASSERT_NE(0u, id);
    VRW::IStreamSwitchServer* const server = VRW::IStreamSwitchServer::Get();
    ASSERT_NE(nullptr, server);
    VRW::CWorkspacePtr attached(&Workspace());
    ASSERT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server->Unshelve(Workspace(), id))
        << ShownText();
    Write("new.txt", "the user's own\n");
    EXPECT_EQ(VRW::IStreamSwitchServer::STEP_CONFLICTS, server->IntegrateUnshelved(Workspace(), id))
        << ShownText();
    EXPECT_EQ("the user's own\n", ReadAll(DiskPath("new.txt")));
    Write("new.txt", "added\n");
    ASSERT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server->IntegrateUnshelved(Workspace(), id))
        << ShownText();
    ExpectWorkOnDisk(edited);
    EXPECT_NE(0u, FileIDOf("new.txt")) << "the add is in the database";
    ExpectIntegrityClean(DB());
}

// A shelved edit of a file the user edited again and submitted since: before the update has
// brought that submit back, the file's head revision is the workspace's own, made by a
// changeset the workspace no longer holds. The unshelve takes the shelved work all the same,
// and its integration meets the newer text as a conflict to resolve, as it does after the
// update.
TEST_P(CTestServerShelve, AShelvedEditOfAFileSubmittedSinceComesBackBeforeTheUpdate)
{
    SubmitBase();
    const std::string edited = "one\ntwo, edited\nthree\n";
    const unsigned int id = ShelveWork(edited);
    ASSERT_NE(0u, id);
    EditKeep(false);
    ASSERT_EQ(0, SubmitNow(L"again")) << ShownText();
    VRW::IStreamSwitchServer* const server = VRW::IStreamSwitchServer::Get();
    ASSERT_NE(nullptr, server);
    VRW::CWorkspacePtr attached(&Workspace());
    ASSERT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server->Unshelve(Workspace(), id))
        << ShownText();
    EXPECT_TRUE(server->IsUnshelvePending(Workspace(), id));
    EXPECT_EQ(VRW::IStreamSwitchServer::STEP_CONFLICTS, server->IntegrateUnshelved(Workspace(), id))
        << ShownText();
    // The shelved work waits, whole, for the user to resolve the conflict; the submitted text
    // stays on disk meanwhile.
    EXPECT_TRUE(server->IsUnshelvePending(Workspace(), id));
    EXPECT_EQ(kMine, ReadAll(DiskPath("keep.txt")));
    EXPECT_TRUE(Exists("gone.txt"));
    ExpectIntegrityClean(DB());
}

// An unshelve whose pending changeset was committed and not yet integrated (the program ended
// in between), then a submit of other work and an update: the shelved edit and delete are
// pending afterwards, never carried out on disk as if the server had made them.
TEST_P(CTestServerShelve, AnUnshelveLeftPendingKeepsItsWorkPendingThroughAnUpdate)
{
    SubmitBase();
    const std::string edited = "one\ntwo, edited\nthree\n";
    const unsigned int id = ShelveWork(edited);
    ASSERT_NE(0u, id);
    VRW::IStreamSwitchServer* const server = VRW::IStreamSwitchServer::Get();
    ASSERT_NE(nullptr, server);
    {
        VRW::CWorkspacePtr attached(&Workspace());
        ASSERT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server->Unshelve(Workspace(), id))
            << ShownText();
    }
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            Write("other.txt", "other\n");
            VCM::CFilePath other = WSPath("other.txt");
            ASSERT_EQ(0u, proxy.AddFile(other, false, nullptr, false, L"text/plain", L""));
        });
    ASSERT_EQ(0, SubmitNow(L"other")) << ShownText();
    EXPECT_TRUE(UpdateToLatest()) << ShownText();
    std::vector<std::string> pending;
    for (const auto& item : Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()))
        pending.push_back(std::to_string(item.Type) + " " +
                          item.Path.GeneratePath().ToStdString(wxConvUTF8));
    std::sort(pending.begin(), pending.end());
    const bool goneOnDisk = !Exists("gone.txt");
    const std::string keep = ReadAll(DiskPath("keep.txt"));
    // Either still waiting to be integrated (nothing changed) or integrated as the user's work.
    if (pending.empty())
    {
        EXPECT_FALSE(goneOnDisk) << "a shelved delete carried out with nothing pending";
        EXPECT_EQ(kBase, keep) << "a shelved edit written with nothing pending";
    }
    else
        EXPECT_EQ(pending, (std::vector<std::string>{"0 /new.txt", "1 /keep.txt", "3 /gone.txt"}));
}

TEST_P(CTestServerShelve, TheNextUpdateRestoresAShelvesetLeftShelvedExactlyOnce)
{
    RestoredOnceByTheNextUpdate(false);
}

TEST_P(CTestServerShelve, TheNextUpdateIntegratesAShelvesetLeftUnshelvedExactlyOnce)
{
    RestoredOnceByTheNextUpdate(true);
}

// The switch through the program's server operations. B starts as main's copy and edits a
// line of keep.txt; the user's changeset edits keep.txt, adds new.txt and deletes gone.txt,
// plain.txt is edited without a check-out and loose.txt is not versioned. The work goes to B
// with the switch, the edit merged as `diff3 -m` merges it, and back to main the same.
// Edits of one line on both sides stay a conflict: one warning, and the shelveset is kept.
void CTestServerShelve::SwitchWithWork(const std::string& onB, const std::string& edited)
{
    SubmitBase();
    AllowAutoMerge();
    m_nStreamB = AddFeatureStream(m_oServed.m_oModel, onB);
    ASSERT_NE(0u, m_nStreamB);
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CString change;
            ASSERT_EQ(0u, proxy.CreateLocalChangeset(L"work", change, VCM::CIdentity()));
            VCM::CFilePath keep = WSPath("keep.txt");
            ASSERT_EQ(
                0u, proxy.EditFile(keep, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr, change, false));
            ::chmod(DiskPath("keep.txt").c_str(), 0644);
            Write("keep.txt", edited);
            Write("new.txt", "added\n");
            VCM::CFilePath added = WSPath("new.txt");
            ASSERT_EQ(0u, proxy.AddFile(added, false, nullptr, false, L"text/plain", change));
            VCM::CFilePath gone = WSPath("gone.txt");
            ASSERT_EQ(0u, proxy.DeleteFile(gone, nullptr, change, true));
        });
    ::chmod(DiskPath("plain.txt").c_str(), 0644);
    Write("plain.txt", "plain, edited on disk\n");
    Write("loose.txt", "not versioned\n");
}

TEST_P(CTestServerShelve, TheSwitchCarriesTheWorkToAnotherStreamAndBack)
{
    const std::string onB = "one\ntwo\nthree\nfour\nfive on B\n";
    const std::string edited = "one, edited\ntwo\nthree\nfour\nfive\n";
    SwitchWithWork(onB, edited);
    const std::string merged = Diff3Merge(m_tRoots.Sub("."), edited, kBase, onB);
    ASSERT_EQ("one, edited\ntwo\nthree\nfour\nfive on B\n", merged) << "diff3 -m";
    const std::string backOnMain = Diff3Merge(m_tRoots.Sub("."), merged, onB, kBase);
    ASSERT_EQ(edited, backOnMain) << "diff3 -m";

    const VDB::TMappingRecord before = LoadDefinition(m_oDefinition.ID);
    unsigned short version = before.GetVersion();
    for (const uint32_t stream : {m_nStreamB, 5u})
    {
        SCOPED_TRACE(stream == 5 ? "back to main" : "to B");
        ASSERT_EQ(0, Workspace().RebaseToStream(stream, true, false)) << ShownText();
        EXPECT_EQ(stream, Workspace().GetStreamID());
        ExpectDefinition(stream, ++version, before.GetFriendlyName());
        ExpectStreamFilesOnDisk(stream);
        EXPECT_EQ(stream != 5, Exists("onlyB.txt"));
        // The new database took the server's file types.
        EXPECT_EQ(2u, Rows<VDB::TMIMERecord>(DB().GetMIMETable()).size());
        ExpectIntegrityClean(DB());
        EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
            << Lines(m_oServed.m_oServer.GetUnhandled());
        // Back on main the edit as it stood on B is merged against B's text, its base: B's
        // own line stays on B, and the user's edit on main's text is what comes back.
        EXPECT_EQ(stream != 5 ? merged : backOnMain, ReadAll(DiskPath("keep.txt"))) << ShownText();
        EXPECT_EQ("added\n", ReadAll(DiskPath("new.txt")));
        EXPECT_FALSE(Exists("gone.txt"));
        EXPECT_EQ("plain, edited on disk\n", ReadAll(DiskPath("plain.txt"))) << ShownText();
        EXPECT_EQ("not versioned\n", ReadAll(DiskPath("loose.txt")));
        EXPECT_TRUE(m_oServed.m_oModel.GetShelvesets().empty()) << ShownText();
        EXPECT_TRUE(m_oServed.m_oServer.GetRefusals().empty())
            << Lines(m_oServed.m_oServer.GetRefusals());
    }
}

// plain.txt, edited without a check-out, whose time equals the one main's database recorded
// (an edit within the second of the update) or differs from it by the shift. The same time
// keeps the file as it stands both ways; another time has its content compared: kept as the
// user's work, it is checked out on B and carried back to main by the shelve and the restore.
// Either way the user's bytes come back exactly, without a byte-order mark the file never had.
void CTestServerShelve::EditWithoutCheckOutComesBack(long shift)
{
    SwitchWithWork("one\ntwo\nthree\nfour\nfive on B\n", "one, edited\ntwo\nthree\nfour\nfive\n");
    long recorded = 0;
    {
        VDB::CIterator<VDB::TUserFolderRecord> it(&DB().GetUserFolderTable(), 0, nullptr);
        VDB::TUserFolderRecord root;
        ASSERT_NE(0u, DB().GetUserFolder(it, root, VCM::CFilePath(), true, false, false, nullptr,
                                         VCM::CString()));
        unsigned int id = 0, revision = 0, sync = 0;
        ASSERT_TRUE(root.Files.FindItem(L"plain.txt", id, revision, sync, recorded));
    }
    const struct timeval times[2] = {{recorded + shift, 0}, {recorded + shift, 0}};
    ASSERT_EQ(0, ::utimes(DiskPath("plain.txt").c_str(), times));
    const std::string plain = "plain, edited on disk\n";
    ASSERT_EQ(0, Workspace().RebaseToStream(m_nStreamB, true, false)) << ShownText();
    EXPECT_EQ(plain, ReadAll(DiskPath("plain.txt")));
    EXPECT_EQ(shift != 0, FileIDOf("plain.txt") != 0) << "checked out on B";
    ASSERT_EQ(0, Workspace().RebaseToStream(5, true, false)) << ShownText();
    EXPECT_EQ(plain, ReadAll(DiskPath("plain.txt"))) << ShownText();
    EXPECT_EQ("added\n", ReadAll(DiskPath("new.txt")));
    EXPECT_EQ("not versioned\n", ReadAll(DiskPath("loose.txt")));
    ExpectIntegrityClean(DB());
    EXPECT_TRUE(m_oServed.m_oModel.GetShelvesets().empty()) << ShownText();
}

TEST_P(CTestServerShelve, AnEditWithoutCheckOutInTheSecondOfTheUpdateComesBackByteForByte)
{
    EditWithoutCheckOutComesBack(0);
}

TEST_P(CTestServerShelve, AnEditWithoutCheckOutAtAnotherTimeComesBackByteForByte)
{
    EditWithoutCheckOutComesBack(-10);
}

TEST_P(CTestServerShelve, EditsOfOneLineOnBothStreamsKeepTheShelveset)
{
    SwitchWithWork("one on B\ntwo\nthree\nfour\nfive\n", "one, edited\ntwo\nthree\nfour\nfive\n");
    ASSERT_EQ(0, Workspace().RebaseToStream(m_nStreamB, true, false)) << ShownText();
    EXPECT_EQ(m_nStreamB, Workspace().GetStreamID());
    const std::string shown = ShownText();
    size_t warnings = 0;
    for (size_t at = shown.find("W0975"); at != std::string::npos; at = shown.find("W0975", at + 1))
        ++warnings;
    EXPECT_EQ(1u, warnings) << shown;
    EXPECT_EQ(1u, m_oServed.m_oModel.GetShelvesets().size());
    ExpectIntegrityClean(DB());
    EXPECT_EQ("plain, edited on disk\n", ReadAll(DiskPath("plain.txt")));
    EXPECT_EQ("not versioned\n", ReadAll(DiskPath("loose.txt")));
}

const char* s_pKillAt = nullptr;

void KillAtPoint(const char* point)
{
    if (s_pKillAt && std::strcmp(point, s_pKillAt) == 0)
        ::kill(::getpid(), SIGKILL);
}

// A switch killed where the server holds the work: after the shelve (the revert not yet
// committed) and before the restored shelveset's deletion. The server lives on in this
// process. The workspace opens wholly on one stream with the work on disk and in its
// database, or named by the switch record and restored once by the next update; a rerun
// takes it to B.
void CTestServerShelve::KilledSwitch(const char* point, bool onStreamB)
{
    const std::string onB = "one\ntwo\nthree\nfour\nfive on B\n";
    const std::string edited = "one, edited\ntwo\nthree\nfour\nfive\n";
    const std::string merged = "one, edited\ntwo\nthree\nfour\nfive on B\n";
    {
        SwitchWithWork(onB, edited);
        const unsigned short version = LoadDefinition(m_oDefinition.ID).GetVersion();
        // The child opens the workspace as another process does.
        m_pAttached.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            s_pKillAt = point;
            VRW::SetSwitchPointHook(&KillAtPoint);
            VCM::TObjectRef<VRW::CWorkspace> child(new VRW::CWorkspace(
                m_pRepos.GetObject(), LoadDefinition(m_oDefinition.ID), VDB::LINE_ENDING_LF, true));
            child.GetObject()->RebaseToStream(m_nStreamB, true, false);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ran past " << point;

        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
            m_pRepos.GetObject(), LoadDefinition(m_oDefinition.ID), VDB::LINE_ENDING_LF, true));
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        const uint32_t expected = onStreamB ? m_nStreamB : 5u;
        EXPECT_EQ(expected, Workspace().GetStreamID());
        EXPECT_EQ(expected, LoadDefinition(m_oDefinition.ID).StreamID);
        EXPECT_EQ(onStreamB ? version + 1 : version, LoadDefinition(m_oDefinition.ID).GetVersion());
        ExpectIntegrityClean(DB());
        VRW::TSwitchRecord record;
        const bool listed =
            VRW::ReadSwitchRecord(DB(), nullptr, record) && !record.m_aEntries.empty();
        if (!onStreamB)
        {
            // The revert went with the process: the work is here, and no record names the
            // shelveset the server holds.
            EXPECT_FALSE(listed);
            EXPECT_EQ(edited, WithoutSignature(ReadAll(DiskPath("keep.txt"))));
            EXPECT_EQ("added\n", WithoutSignature(ReadAll(DiskPath("new.txt"))));
            EXPECT_FALSE(Exists("gone.txt"));
            EXPECT_NE(0u, FileIDOf("new.txt")) << "the add is in the database";
        }
        else
        {
            // Integrated, not yet deleted: the record still names it.
            ASSERT_TRUE(listed);
            ASSERT_EQ(1u, record.m_aEntries.size());
            EXPECT_EQ(merged, WithoutSignature(ReadAll(DiskPath("keep.txt"))));
        }
        EXPECT_EQ("plain, edited on disk\n", ReadAll(DiskPath("plain.txt")));
        EXPECT_EQ("not versioned\n", ReadAll(DiskPath("loose.txt")));

        // The next online switch or update finishes the work once.
        m_pProxy->NewConnection();
        LogIn();
        if (onStreamB)
        {
            const unsigned int id = record.m_aEntries[0].m_nID;
            EXPECT_TRUE(UpdateToLatest()) << ShownText();
            EXPECT_FALSE(m_oServed.m_oModel.FindShelveset(id)) << "deleted";
            const auto restored = DiskContent();
            EXPECT_TRUE(UpdateToLatest()) << ShownText();
            EXPECT_EQ(restored, DiskContent()) << "restored once";
        }
        else
        {
            ASSERT_EQ(0, Workspace().RebaseToStream(m_nStreamB, true, false)) << ShownText();
        }
        EXPECT_EQ(m_nStreamB, Workspace().GetStreamID());
        EXPECT_EQ(merged, WithoutSignature(ReadAll(DiskPath("keep.txt")))) << ShownText();
        EXPECT_EQ("added\n", WithoutSignature(ReadAll(DiskPath("new.txt"))));
        EXPECT_FALSE(Exists("gone.txt"));
        EXPECT_EQ("plain, edited on disk\n", ReadAll(DiskPath("plain.txt")));
        EXPECT_EQ("not versioned\n", ReadAll(DiskPath("loose.txt")));
        ExpectStreamFilesOnDisk(m_nStreamB);
        ExpectIntegrityClean(DB());
        VRW::TSwitchRecord after;
        EXPECT_TRUE(!VRW::ReadSwitchRecord(DB(), nullptr, after) || after.m_aEntries.empty());
    }
}

// A submit whose confirmation was lost (the connection goes instead of the server's answer,
// and the server, keeping a changeset only once confirmed, drops it), then a switch before any
// update: the submit is settled on its own stream first, so that its edit and add are shelved
// and carried like any other work, not left behind in the old database while the switch takes
// their files for the server's.
TEST_P(CTestServerShelve, ASubmitInDoubtIsSettledOnItsStreamBeforeTheSwitchCarriesIt)
{
    SubmitBase();
    AllowAutoMerge();
    const std::string onB = "one\ntwo\nthree\nfour\nfive on B\n";
    m_nStreamB = AddFeatureStream(m_oServed.m_oModel, onB);
    ASSERT_NE(0u, m_nStreamB);
    const size_t before = m_oServed.m_oModel.GetChangesets().size();
    m_oServed.m_oServer.SetKeepOnConfirm(true);
    TPeerFault lost;
    lost.m_eAction = TPeerFault::DROP;
    lost.m_nType = 11; // the submit
    lost.m_nCode = 11; // the client's confirmation of its commit
    m_oServed.m_oServer.AddFault(lost);
    EditKeep(false);
    Write("new.txt", "added\n");
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath added = WSPath("new.txt");
            ASSERT_EQ(0u,
                      proxy.AddFile(added, false, nullptr, false, L"text/plain", VCM::CString()));
        });
    SubmitNow(L"in doubt");
    ASSERT_TRUE(m_oServed.m_oServer.GetArmedFaults().empty()) << "the confirmation went";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (m_oServed.m_oModel.GetChangesets().size() != before &&
           std::chrono::steady_clock::now() < deadline)
        ::usleep(1000);
    ASSERT_EQ(before, m_oServed.m_oModel.GetChangesets().size()) << "the server kept it";
    ASSERT_FALSE(Rows<VDB::TChangeRecord>(DB().GetDoubtChangeTable()).empty());
    LogIn();

    ASSERT_EQ(0, Workspace().RebaseToStream(m_nStreamB, true, false)) << ShownText();
    EXPECT_EQ(m_nStreamB, Workspace().GetStreamID());
    EXPECT_NE(std::string::npos, ShownText().find("did not keep the changeset")) << ShownText();
    ExpectIntegrityClean(DB());
    EXPECT_EQ(Diff3Merge(m_tRoots.Sub("."), kMine, kBase, onB), ReadAll(DiskPath("keep.txt")))
        << ShownText();
    EXPECT_EQ("added\n", ReadAll(DiskPath("new.txt")));
    EXPECT_NE(0u, FileIDOf("keep.txt")) << "the edit is not pending on B";
    EXPECT_NE(0u, FileIDOf("new.txt")) << "the add is not pending on B";
    EXPECT_TRUE(Rows<VDB::TChangeRecord>(DB().GetDoubtChangeTable()).empty());
    EXPECT_TRUE(m_oServed.m_oModel.GetShelvesets().empty()) << ShownText();
    // And they reach B with the next submit.
    ASSERT_EQ(0, SubmitNow(L"on B")) << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
    const std::map<std::string, std::string> onServer =
        m_oServed.m_oModel.GetStreamContent(m_nStreamB);
    EXPECT_EQ(1u, onServer.count("/new.txt"));
    EXPECT_EQ(Sha1Sum(DiskPath("keep.txt")), onServer.at("/keep.txt"));
}

TEST_P(CTestServerShelve, ASwitchKilledAfterAShelveLeavesTheWorkOnTheOldStream)
{
    KilledSwitch("shelved", false);
}

TEST_P(CTestServerShelve, ASwitchKilledBeforeTheShelvesetsDeletionIsFinishedByTheNextUpdate)
{
    KilledSwitch("integrated", true);
}

INSTANTIATE_TEST_SUITE_P(Engines, CTestServerShelve,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
