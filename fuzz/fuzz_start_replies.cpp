// The replies that start an update and a submit, and the reply that settles a submit's phase 1,
// over a real loopback connection to a scripted server, with real workspaces (SQLite, in
// temporary folders) brought online against it. The server answers the call under test with
// the input's bytes and plays the rest of the conversation as a server that agrees: after a
// submit's "all sent" it gives its verdict of success; an update is ended as failed once its
// start has been read. Whatever the reply holds (nothing, a result alone, a name cut short, a
// string longer than the reply), the operation must end in a result or a failure, never in a
// crash or a read past the reply, and leave its workspace as it found it or as the submit's
// commit leaves it:
// - an update never commits from its start: the folders stay as they were, and the workspace
//   gives the next update proxy;
// - a submit that failed keeps its changeset and item; one that reached the server's verdict
//   of success has committed whatever the reply to phase 1 says, and adds at most one record
//   of a submit in doubt; either way the workspace database takes the next transaction, and
//   after a commit the next add.
// - an unshelve or a merge that did not receive its items records nothing: the workspace keeps
//   the changesets it had.
// The target stops (abort) when one of these does not hold.
//
// Input: byte 0 picks the reply (0 the update's start, 1 the submit's start, 2 the submit's
// phase 1, 3 the unshelve's start, 4 the merge's start, modulo 5), byte 1 the server version;
// the rest is the reply (result byte, then body).

#include "FuzzOpsWorkspace.h"
#include "FuzzReplyPeer.h"
#include "FuzzTempFolder.h"
#include "peer/PeerClientProxy.h"
#include "peer/PeerFrames.h"
#include "peer/PeerScript.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/ops/VROSubmitWorkspace.h"
#include "vroops/VROMergeState.h"
#include "vroops/VROSubmitState.h"
#include "vroops/VROUnshelveState.h"
#include "vroops/VROUpdateState.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWUpdateProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

using namespace TARNIX;

namespace TARNIX::VRO
{

// Binds an update to the workspace as BeginUpdate does while its call waits.
class CUpdateStateReplay
{
public:
    static void Bind(CUpdateState& state, VRW::CWorkspace& workspace)
    {
        state.m_bBound = true;
        state.m_pExpectedWorkspace = &workspace;
        state.m_workspace = VRW::CWorkspacePtr(&workspace);
    }
};

} // namespace TARNIX::VRO

namespace
{

struct TVersion
{
    unsigned short major;
    unsigned char minor, letter;
};
// The versions at which the replies grow; the last four make phase 1 a call.
const TVersion s_aVersions[] = {{2005, 4, 0}, {2006, 1, 0}, {2006, 2, 0}, {2009, 2, 3},
                                {2010, 1, 4}, {2012, 2, 0}, {2016, 1, 1}};
constexpr size_t kVersionCount = sizeof s_aVersions / sizeof *s_aVersions;

enum TReply : uint8_t
{
    UPDATE_START = 0,
    SUBMIT_START = 1,
    SUBMIT_COMMITTED = 2,
    UNSHELVE_START = 3,
    MERGE_START = 4,
    REPLY_KINDS = 5,
};

constexpr uint16_t kUpdateHandle = 61;
constexpr uint16_t kSubmitHandle = 70;
constexpr uint16_t kUnshelveHandle = 72;
constexpr uint16_t kMergeHandle = 73;

// What the client showed, for the report of a failed check.
std::wstring& Shown()
{
    static std::wstring shown;
    return shown;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s; the client showed:\n%ls", what, Shown().c_str());
    std::abort();
}

// A workspace to submit from: the root folder in both streams, a file added on disk and in the
// default changeset; once a submit has committed it, the next file is added (and the workspace
// made anew when the submits in doubt pile up).
class CSubmitWorkspace
{
public:
    CSubmitWorkspace() { Make(); }
    ~CSubmitWorkspace() { Drop(); }
    VRW::CWorkspacePtr& Attached() { return *m_pAttached; }
    VRW::CWSDatabase& DB() { return *m_oWorkspace.GetObject()->GetDB(); }
    void Renew()
    {
        Drop();
        Make();
    }
    // Writes the next file and records its add in the default changeset, as the user records
    // one: the ordinary next step after a submit.
    void AddNext()
    {
        const std::string name = "f" + std::to_string(++m_nFiles) + ".txt";
        std::ofstream(m_strFolder + "/" + name, std::ios::binary) << "a line\n";
        VCM::TObjectInvokeRef<VRW::CChangeProxy> change =
            m_oWorkspace.GetObject()->GetChangeProxy(nullptr, false);
        if (!change.IsOk())
            Fail("the workspace gives no change proxy");
        change->SetSendChanges(false);
        VCM::CFilePath path;
        path.Parse(VCM::CString(("/" + name).c_str(), wxConvUTF8));
        if (change->AddFile(path, false, nullptr, false, VCM::CString(L"text/plain"),
                            VCM::CString()) != 0 ||
            change->Commit() != 0)
            Fail("the workspace takes no add");
    }

private:
    void Make()
    {
        m_strFolder = FUZZ::MakeTempFolder("tarnix-fuzz-start-replies");
        m_nFiles = 0;
        const VDB::TMappingRecord definition = TEST::SubmitWorkspaceDefinition(m_strFolder);
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(nullptr, definition, VDB::LINE_ENDING_LF, false));
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        if (!m_pAttached->IsOk())
            std::abort();
        VRW::CWSDatabase& db = DB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        const unsigned int root = TEST::AddUpdatedRoot(db, txn, 900);
        if (root == 0)
            std::abort();
        // The initial update done, and the file type of the file added.
        VDB::CIterator<VDB::TReposConfigRecord> config(&db.GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord record;
        if (!config.GetFirst(&record, true))
            std::abort();
        record.Props.SetProperty(0, true);
        record.NextChangeRef = 10;
        config.Update(&record);
        VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
        VDB::TMIMERecord type;
        type.Type = L"text/plain";
        type.Flags = L"u";
        type.Filters = L"*.txt";
        types.Add(&type);
        config.Close();
        types.Close();
        txn.Commit();
        db.FlushStreamCache();
        db.ClearMIMEEntries();
        AddNext();
    }
    void Drop()
    {
        m_pAttached.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        std::error_code ec;
        if (!m_strFolder.empty())
            std::filesystem::remove_all(m_strFolder, ec);
    }

    std::string m_strFolder;
    unsigned int m_nFiles = 0; // files added so far
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached;
};

CSubmitWorkspace& SubmitWorkspace()
{
    static CSubmitWorkspace* s_pWorkspace = new CSubmitWorkspace; // open to the end
    return *s_pWorkspace;
}

// The server's side: the call under test answered with the input's reply, the other calls of
// the conversation with result 0, a verdict of success once
// a submit has sent everything. Nothing else is answered.
std::string Answer(TReply reply, const std::string& bytes, const TEST::TPeerFrame& frame)
{
    const auto answer = [&](const std::string& body)
    {
        return TEST::EncodePeerFrame(0, frame.m_nHandle,
                                     static_cast<uint16_t>(frame.m_nCode | 0x8000), body);
    };
    const auto oneWay = [](uint16_t handle, uint16_t code, const std::string& body)
    { return TEST::EncodePeerOneWay(handle, code, body, TEST::TPeerChecksum::RIGHT); };
    if (frame.m_nHandle == kUpdateHandle && frame.m_nCode == VRO::CUpdateState::TX_START)
        return answer(reply == UPDATE_START ? bytes : std::string(1, '\0'));
    if (frame.m_nHandle == kUnshelveHandle && frame.m_nCode == VRO::CUnshelveState::METHOD_START)
        return answer(bytes);
    if (frame.m_nHandle == kMergeHandle && frame.m_nCode == VRO::CMergeState::TX_START)
        return answer(bytes);
    if (frame.m_nHandle != kSubmitHandle)
        return std::string();
    switch (frame.m_nCode)
    {
    case VRO::CSubmitState::MSG_START:
        return answer(reply == SUBMIT_START ? bytes : std::string(1, '\0'));
    case VRO::CSubmitState::MSG_COMMITTED:
        return answer(reply == SUBMIT_COMMITTED ? bytes : std::string(1, '\0'));
    case VRO::CSubmitState::MSG_FINISHED:
        if (frame.m_strBody == std::string(1, '\1'))
            return oneWay(kSubmitHandle, VRO::CSubmitState::RX_VERDICT,
                          TEST::CPeerWriter().U8(1).U8(1).Text("done").Get());
        return std::string();
    default:
        return std::string();
    }
}

template <typename TRow>
int Rows(VDB::CTable& table)
{
    return FUZZ::CountRows<TRow>(table);
}

// The workspace database takes a transaction of its own.
void ExpectFreeDatabase(VRW::CWSDatabase& db)
{
    try
    {
        VDB::CTransaction txn(db.GetDB(), 2000);
        VDB::CIterator<VDB::TChangeRecord> changes(&db.GetLocalChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        changes.GetFirst(&change, true);
        changes.Close();
        txn.Commit();
    }
    catch (EBaseException&)
    {
        Fail("the workspace database is held");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartClientOnce();
    if (size < 2)
        return 0;
    const auto reply = static_cast<TReply>(data[0] % REPLY_KINDS);
    // Phase 1 is a call from 2009.2.3 on only.
    const TVersion& version = reply == SUBMIT_COMMITTED ? s_aVersions[3 + data[1] % 4]
                                                        : s_aVersions[data[1] % kVersionCount];
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    Shown().clear();

    FUZZ::TOpsWorkspace& updated = FUZZ::OpsWorkspace();
    CSubmitWorkspace& submitted = SubmitWorkspace();
    // Both workspaces stay open: their checkpoints end with the input.
    struct TSettle
    {
        ~TSettle()
        {
            FUZZ::SettleDatabase(FUZZ::OpsWorkspace().DB().GetDB());
            FUZZ::SettleDatabase(SubmitWorkspace().DB().GetDB());
        }
    } settle;
    const int foldersBefore = Rows<VDB::TFolderRecord>(updated.DB().GetFolderTable());
    const int changesBefore = Rows<VDB::TChangeRecord>(updated.DB().GetChangeTable());
    bool received = false; // the unshelve or the merge had all its items
    const int doubtsBefore = Rows<VDB::TChangeRecord>(submitted.DB().GetDoubtChangeTable());
    unsigned char result = VRO::CSubmitState::RESULT_FAILED;
    bool replied = false; // the submit came back from its call
    {
        TEST::CPeerScript peer;
        peer.PresentVersion(version.major, version.minor, version.letter).ExpectHello("127.0.0.1");
        peer.AdvanceClockWhenSilent(50, VRM::kMethodCallLimitMicroseconds);
        peer.AnswerFramesWith([&](const TEST::TPeerFrame& frame)
                              { return Answer(reply, bytes, frame); });
        peer.Start();
        {
            VCM::TObjectInvokeRef<TEST::CPeerClientProxy> proxy(
                new TEST::CPeerClientProxy(peer.GetPort()));
            FUZZ::THolds holds;
            if (proxy->Connect())
            {
                VRM::CConnectionImpl* connection = proxy->Impl();
                connection->SetServerVersion(VRM::TPlatform(), version.major, version.minor,
                                             version.letter, 0);
                VRM::IConnectionProxyBase* base = proxy.GetObject();
                try
                {
                    if (reply == UNSHELVE_START)
                    {
                        VRO::CUnshelveState* unshelve = FUZZ::MapObject(
                            connection, new VRO::CUnshelveState(base, kUnshelveHandle),
                            VRM::OBJECT_UNSHELVE_STATE, holds);
                        received = unshelve->Start(*updated.m_pAttached, 9, false);
                        if (received)
                            unshelve->Finalise();
                        else
                            unshelve->Cleanup();
                    }
                    else if (reply == MERGE_START)
                    {
                        VRO::CMergeState* merge =
                            FUZZ::MapObject(connection, new VRO::CMergeState(base, kMergeHandle),
                                            VRM::OBJECT_MERGE_STATE, holds);
                        merge->SetWorkspace(updated.m_oWorkspace);
                        merge->SetSourceStream(2);
                        merge->ProcessAllChanges();
                        // A merge waits for its items as long as the server works on them; the
                        // user's cancel ends it once the server has been silent past the call
                        // limit (the peer moves the clock on when it is silent).
                        const uint64_t since = VRM::ClockNowMicroseconds();
                        VRM::CCancellableWait cancel(
                            [since] {
                                return VRM::ClockNowMicroseconds() - since >=
                                       VRM::kMethodCallLimitMicroseconds;
                            });
                        received = merge->Start();
                        if (received)
                            merge->Finalise();
                        else
                            merge->Cleanup();
                    }
                    else if (reply == UPDATE_START)
                    {
                        // The start alone (Start's first step), then the end of an update
                        // that failed, as the repository view ends one.
                        VRO::CUpdateState* update =
                            FUZZ::MapObject(connection, new VRO::CUpdateState(base, kUpdateHandle),
                                            VRM::OBJECT_UPDATE_STATE, holds);
                        VRO::CUpdateStateReplay::Bind(*update, *updated.m_oWorkspace.GetObject());
                        if (update->BeginProcessing())
                            update->NotifyFailure();
                        update->Cleanup(false);
                    }
                    else
                    {
                        VRO::CSubmitState* submit =
                            FUZZ::MapObject(connection, new VRO::CSubmitState(base, kSubmitHandle),
                                            VRM::OBJECT_SUBMIT_STATE, holds);
                        submit->SetDetails(submitted.Attached(), VCM::CString());
                        result = submit->SubmitToServer(VCM::CString(L"fuzzed"), nullptr, nullptr,
                                                        nullptr, nullptr, VCM::CString(),
                                                        VCM::CString());
                        replied = true;
                    }
                }
                catch (const EBaseException&)
                {
                    // A reply cut short ends the connection; the caller hears of it.
                }
            }
            for (const auto& message : proxy->m_aMessages)
                Shown() += message.m_strText + L"\n";
            proxy->DropConnection();
            holds.clear();
        }
        peer.Finish();
    }

    if (reply == UNSHELVE_START || reply == MERGE_START)
    {
        // No items came: nothing was recorded.
        if (!received && Rows<VDB::TChangeRecord>(updated.DB().GetChangeTable()) != changesBefore)
            Fail("an unshelve or merge without its items recorded a changeset");
        return 0;
    }
    if (reply == UPDATE_START)
    {
        // Nothing committed, and the next update can begin.
        if (Rows<VDB::TFolderRecord>(updated.DB().GetFolderTable()) != foldersBefore)
            Fail("the start of an update committed folders");
        VCM::TObjectInvokeRef<VRW::CUpdateProxy> next =
            updated.m_oWorkspace.GetObject()->GetUpdateProxy();
        if (!next.IsOk())
            Fail("no update can begin after the start");
        next->InitialUpdateDone();
        return 0;
    }
    VRW::CWSDatabase& db = submitted.DB();
    ExpectFreeDatabase(db);
    const int items = Rows<VDB::TChangeItemRecord>(db.GetLocalChangeItemTable());
    const int doubts = Rows<VDB::TChangeRecord>(db.GetDoubtChangeTable());
    // The submit answers; a server that gave its verdict of success after a start of 0 has the
    // changeset committed, whatever phase 1's reply holds.
    if (!replied)
        Fail("the submit did not answer");
    if (reply == SUBMIT_COMMITTED && result != VRO::CSubmitState::RESULT_DONE)
        Fail("a submit the server accepted was not committed");
    if (result == VRO::CSubmitState::RESULT_DONE)
    {
        if (items != 0 || doubts > doubtsBefore + 1)
            Fail("a committed submit left its item or more than one new submit in doubt");
        if (doubts > 20)
            submitted.Renew();
        else
            submitted.AddNext();
    }
    else if (items != 1 || doubts != doubtsBefore)
        Fail("a failed submit did not keep its changeset as it was");
    return 0;
}
