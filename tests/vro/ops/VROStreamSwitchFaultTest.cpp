// The failures of a stream switch against the stateful test server over a real socket, on
// both workspace engines, as one table: each row sets a fault (in the server through its fault
// switch, or in what the switch finds on this machine), runs the switch and checks its result,
// the message shown, the workspace database's records, the disk and what the server holds.
// In no row is anything of the user's work lost: it is on disk and in the database, or in a
// shelveset the database names, which the next update restores exactly once.

#include "VROTestServerFixture.h"

#include "vdb/VDBWSFileTables.h"
#include "vrm/VRMObjectTypes.h"
#include "vroops/VROIntegStateBase.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWSwitchRecord.h"
#include "vrw/VRWWSDatabase.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>

namespace TARNIX::TEST
{

namespace
{

// keep.txt as main has it, as the feature stream has it, and as the user edited it: the two
// edits touch different lines, so the carried edit merges cleanly.
constexpr const char* kBase = "one\ntwo\nthree\nfour\nfive\n";
constexpr const char* kOnB = "one\ntwo\nthree\nfour\nfive on B\n";
constexpr const char* kEdited = "one, edited\ntwo\nthree\nfour\nfive\n";
constexpr const char* kMerged = "one, edited\ntwo\nthree\nfour\nfive on B\n";

class CSwitchFaultTest;

// Where a failed switch leaves the workspace.
enum TSwitchEnd
{
    END_UNTOUCHED,    // refused before anything was changed: database and disk as they were
    END_ON_A,         // abandoned: on the old stream, the work restored into its database
    END_ON_A_SHELVED, // abandoned offline: on the old stream, the work in shelvesets it
                      // lists, which a rerun online restores before it switches
    END_ON_B_SHELVED, // switched: on the new stream, the work in shelvesets it lists, which
                      // the next update restores
    END_ON_B_KEPT,    // switched and restored; one shelveset stays on the server, unlisted
};

struct TFaultCase
{
    const char* m_pName;
    std::function<void(CSwitchFaultTest&)> m_fnArrange; // sets the fault
    int m_nResult;                                      // what RebaseToStream gives
    const wchar_t* m_pShown;                            // the id of the message that tells the user
    TSwitchEnd m_eEnd;
};

class CSwitchFaultTest
    : public CTestServerEngineWorkspace,
      public ::testing::WithParamInterface<std::tuple<TWorkspaceEngine, const TFaultCase*>>
{
public:
    TWorkspaceEngine Engine() const override { return std::get<0>(GetParam()); }
    void SetUp() override
    {
        CTestServerEngineWorkspace::SetUp();
        // Without historic revisions the new stream's contents stay on the server until the
        // sync fetches them.
        Server().SetContentOnDemand(true);
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(m_pRepos.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, false));
    }

    void Write(const std::string& name, const std::string& content)
    {
        std::ofstream(DiskPath(name), std::ios::binary | std::ios::trunc) << content;
    }
    std::string Read(const std::string& name) { return ReadAll(DiskPath(name)); }
    bool Exists(const std::string& name) { return ::access(DiskPath(name).c_str(), F_OK) == 0; }
    CPeerServer& Server() { return m_oServed.m_oServer; }
    void Fault(TPeerFault::TAction action, uint8_t type, uint16_t code, int nth = 1,
               bool sent = false, uint8_t result = 1, uint8_t afterType = 0, int afterCode = -1)
    {
        TPeerFault fault;
        fault.m_nAfterType = afterType;
        fault.m_nAfterCode = afterCode;
        fault.m_eAction = action;
        fault.m_nType = type;
        fault.m_nCode = code;
        fault.m_nNth = nth;
        fault.m_bSent = sent;
        fault.m_nResult = result;
        Server().AddFault(fault);
    }
    bool UpdateToLatest()
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        bool conflicts = false;
        return view.IsOk() &&
               view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeNormal, conflicts, true);
    }
    // A new connection, logged in, as the user gets after the server went away.
    void Reconnect()
    {
        m_pProxy->NewConnection();
        LogIn();
    }

    // main holds keep.txt, gone.txt, plain.txt and other.txt; the feature stream (m_nStreamB)
    // is main with keep.txt's last line edited and onlyB.txt added. The user's work: the
    // changeset "work" (keep.txt checked out and edited, new.txt added, gone.txt deleted), the
    // changeset "more" (other.txt checked out and edited), an empty changeset, plain.txt
    // edited without a check-out, loose.txt not versioned.
    void Arrange()
    {
        Prepare();
        TakeServerTypes();
        AddFile("keep.txt", kBase, L"text/plain");
        AddFile("gone.txt", "bye\n", L"text/plain");
        AddFile("plain.txt", "plain\n", L"text/plain");
        AddFile("other.txt", "other\n", L"text/plain");
        LogIn();
        ASSERT_EQ(0, SubmitNow(L"base")) << Lines(Server().GetRefusals()) << ShownText();
        ASSERT_TRUE(UpdateToLatest()) << ShownText();
        {
            // The user may merge automatically.
            VDB::TUserReposRecord record = m_pRepos->GetRecord();
            record.Access |= 0x100;
            m_pRepos->UpdateRec(record);
        }
        m_nStreamB = AddFeatureStream(m_oServed.m_oModel, kOnB);
        ASSERT_NE(0u, m_nStreamB);
        Record(
            [&](VRW::CChangeProxy& proxy)
            {
                VCM::CString work, more, empty;
                ASSERT_EQ(0u, proxy.CreateLocalChangeset(L"work", work, VCM::CIdentity()));
                ASSERT_EQ(0u, proxy.CreateLocalChangeset(L"more", more, VCM::CIdentity()));
                ASSERT_EQ(0u, proxy.CreateLocalChangeset(L"empty", empty, VCM::CIdentity()));
                for (const auto& [name, change] :
                     {std::pair<const char*, VCM::CString>{"keep.txt", work}, {"other.txt", more}})
                {
                    VCM::CFilePath path = WSPath(name);
                    ASSERT_EQ(0u, proxy.EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                                 change, false));
                    ::chmod(DiskPath(name).c_str(), 0644);
                }
                Write("keep.txt", kEdited);
                Write("other.txt", "other, edited\n");
                Write("new.txt", "added\n");
                VCM::CFilePath added = WSPath("new.txt");
                ASSERT_EQ(0u, proxy.AddFile(added, false, nullptr, false, L"text/plain", work));
                VCM::CFilePath gone = WSPath("gone.txt");
                ASSERT_EQ(0u, proxy.DeleteFile(gone, nullptr, work, true));
            });
        ::chmod(DiskPath("plain.txt").c_str(), 0644);
        Write("plain.txt", "plain, edited on disk\n");
        Write("loose.txt", "not versioned\n");
        m_oMainBefore = m_oServed.m_oModel.GetStreamContent(5);
        m_oBBefore = m_oServed.m_oModel.GetStreamContent(m_nStreamB);
        m_strRecords = Records();
        m_oDisk = DiskSnapshot();
        m_oDefinitionBefore = LoadDefinition();
        m_pProxy->m_aMessages.clear();
    }

    VDB::TMappingRecord LoadDefinition()
    {
        VDB::TMappingRecord stored;
        EXPECT_TRUE(ReadDefinition(stored));
        return stored;
    }

    // The records of the workspace database that a switch must keep or carry, as text: the
    // stream it holds, the local changesets that hold items with their items, the pending
    // changesets (submitted, or unshelved and not yet integrated), and the shelvesets the
    // switch record lists.
    std::string Records()
    {
        std::ostringstream out;
        VRW::CWSDatabase& db = DB();
        {
            VDB::CIterator<VDB::TReposConfigRecord> it(&db.GetConfigTable(), 0, nullptr);
            VDB::TReposConfigRecord config;
            unsigned int stream = 0;
            if (it.GetFirst(&config))
                VRW::GetConfigProperty32(config, VRW::WSCONFIG_STREAM_ID, stream);
            out << "stream " << stream << "\n";
        }
        const auto items = [&](VDB::CTable& table, unsigned int change)
        {
            std::vector<std::string> lines;
            for (const VDB::TChangeItemRecord& item : Rows<VDB::TChangeItemRecord>(table))
                if (item.ChangeID == change)
                    lines.push_back("  " + std::to_string(item.Type) + " " +
                                    item.Path.GeneratePath().ToStdString());
            std::sort(lines.begin(), lines.end());
            return Lines(lines);
        };
        std::vector<std::string> changes;
        // A changeset without items holds nothing to lose; the shelving leaves the ones it
        // emptied behind.
        for (const VDB::TChangeRecord& change : Rows<VDB::TChangeRecord>(db.GetLocalChangeTable()))
            if (change.GetItemCount() != 0)
                changes.push_back("local '" + change.Description.ToStdString() + "' " +
                                  std::to_string(change.GetItemCount()) + "\n" +
                                  items(db.GetLocalChangeItemTable(), change.ID));
        for (const VDB::TChangeRecord& change : Rows<VDB::TChangeRecord>(db.GetChangeTable()))
            changes.push_back("pending '" + change.ChangeID.ToStdString() + "'\n" +
                              items(db.GetChangeItemTable(), change.ID));
        std::sort(changes.begin(), changes.end());
        for (const std::string& change : changes)
            out << change;
        VRW::TSwitchRecord record;
        if (VRW::ReadSwitchRecord(db, nullptr, record))
        {
            out << "switch record " << static_cast<int>(record.m_eState) << ":";
            for (const auto& entry : record.m_aEntries)
                out << " " << entry.m_nID << (entry.m_bUnshelved ? "u" : "");
            out << "\n";
        }
        return out.str();
    }

    void RunCase(const TFaultCase& c);
    void ExpectServerStreamsAndDatabaseSound();
    void ExpectWorkOnDisk(bool onB);
    void ExpectWorkShelved(size_t shelvesets);
    void ExpectRestoredOnce(bool onB);
    void ExpectStreamFilesOnDisk(uint32_t stream);
    static std::string WithoutSignature(const std::string& text)
    {
        return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
    }
    using CTestServerEngineWorkspace::DeleteDefinition;

    // The definition rewritten with these path maps (stream folder, root below the temporary
    // folder; "" the workspace root), and a new workspace object on it.
    void Remap(const std::vector<std::pair<std::wstring, std::string>>& maps)
    {
        VDB::TMappingRecord definition = LoadDefinition();
        VCM::CArray<VCM::CFilePath> sources, roots;
        for (const auto& [source, root] : maps)
        {
            VCM::CFilePath from, to;
            from.Parse(VCM::CString(source));
            to.Parse(VCM::CString((root.empty() ? m_tRoots.Sub("ws") : m_tRoots.Sub(root)).c_str(),
                                  wxConvUTF8));
            sources.Add(from);
            roots.Add(to);
        }
        definition.SetMultiPathEntries(sources, roots);
        m_pAttached.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(m_pRepos.GetObject(), definition, VDB::LINE_ENDING_LF, false));
    }
    // A server too old to shelve, connected to anew.
    void OldServer()
    {
        Server().PresentVersion(2010, 1, 3);
        Reconnect();
    }
    // A second open file description takes the workspace's lock as another process would.
    void HoldDatabase()
    {
        m_nLockFd =
            ::open(m_tRoots.Sub("ws/.tarnix/workspace.lck").c_str(), O_RDWR | O_CREAT, 0666);
        ASSERT_GE(m_nLockFd, 0);
        ASSERT_EQ(0, ::flock(m_nLockFd, LOCK_SH));
    }

    uint32_t m_nStreamB = 0;
    std::map<std::string, std::string> m_oMainBefore, m_oBBefore; // the model's streams
    std::string m_strRecords;                                     // before the switch
    std::map<std::string, std::string> m_oDisk;                   // likewise
    VDB::TMappingRecord m_oDefinitionBefore;
    int m_nLockFd = -1; // a lock of another process on the workspace; -1 none
};

// The checks every row makes, whatever its end: nothing the server holds of the streams
// changed, every message of the conversation was one the server knows, and the database is
// sound.
void CSwitchFaultTest::ExpectServerStreamsAndDatabaseSound()
{
    EXPECT_EQ(m_oMainBefore, m_oServed.m_oModel.GetStreamContent(5));
    EXPECT_EQ(m_oBBefore, m_oServed.m_oModel.GetStreamContent(m_nStreamB));
    EXPECT_TRUE(Server().GetUnhandled().empty()) << Lines(Server().GetUnhandled());
    VRW::CWorkspacePtr attached(&Workspace());
    ExpectIntegrityClean(DB());
}

// The user's work as the stream has it merged in, or as it was on main; the edit outside
// changesets and the unversioned file byte for byte (the latter with its mode).
void CSwitchFaultTest::ExpectWorkOnDisk(bool onB)
{
    EXPECT_EQ(onB ? kMerged : kEdited, WithoutSignature(Read("keep.txt"))) << ShownText();
    EXPECT_EQ("other, edited\n", WithoutSignature(Read("other.txt")));
    EXPECT_EQ("added\n", WithoutSignature(Read("new.txt")));
    EXPECT_FALSE(Exists("gone.txt"));
    const auto disk = DiskSnapshot();
    EXPECT_EQ(m_oDisk.at("/loose.txt"), disk.count("/loose.txt") ? disk.at("/loose.txt") : "");
    EXPECT_EQ("plain, edited on disk\n", Read("plain.txt"));
    // Checked out again: the user may write them.
    for (const char* name : {"keep.txt", "other.txt"})
        EXPECT_EQ(0, ::access(DiskPath(name).c_str(), R_OK | W_OK)) << name;
}

// The work is in the shelvesets the database lists, and off the disk: the files are the
// stream's as the shelving reverted them.
void CSwitchFaultTest::ExpectWorkShelved(size_t shelvesets)
{
    EXPECT_EQ(shelvesets, m_oServed.m_oModel.GetShelvesets().size());
    VRW::CWorkspacePtr attached(&Workspace());
    VRW::TSwitchRecord record;
    ASSERT_TRUE(VRW::ReadSwitchRecord(DB(), nullptr, record));
    EXPECT_EQ(shelvesets, record.m_aEntries.size());
    for (const auto& entry : record.m_aEntries)
        EXPECT_TRUE(m_oServed.m_oModel.FindShelveset(entry.m_nID)) << entry.m_nID;
    EXPECT_FALSE(Exists("new.txt"));
    EXPECT_EQ("plain, edited on disk\n", Read("plain.txt"));
    EXPECT_EQ("not versioned\n", Read("loose.txt"));
}

// Restored, and restored once: nothing listed, no shelveset left, and a second update changes
// neither the disk nor the records.
void CSwitchFaultTest::ExpectRestoredOnce(bool onB)
{
    ExpectWorkOnDisk(onB);
    EXPECT_TRUE(m_oServed.m_oModel.GetShelvesets().empty()) << ShownText();
    std::string records;
    {
        VRW::CWorkspacePtr attached(&Workspace());
        VRW::TSwitchRecord record;
        EXPECT_TRUE(!VRW::ReadSwitchRecord(DB(), nullptr, record) || record.m_aEntries.empty());
        records = Records();
    }
    const auto disk = DiskSnapshot();
    EXPECT_TRUE(UpdateToLatest()) << ShownText();
    EXPECT_EQ(disk, DiskSnapshot()) << "restored once";
    VRW::CWorkspacePtr attached(&Workspace());
    EXPECT_EQ(records, Records());
}

// B's files the work leaves alone are the model's, byte for byte.
void CSwitchFaultTest::ExpectStreamFilesOnDisk(uint32_t stream)
{
    std::map<std::string, std::string> disk = DiskContent();
    std::map<std::string, std::string> model = m_oServed.m_oModel.GetStreamContent(stream);
    for (const char* local :
         {"/keep.txt", "/new.txt", "/gone.txt", "/other.txt", "/plain.txt", "/loose.txt"})
    {
        disk.erase(local);
        model.erase(local);
    }
    EXPECT_EQ(model, disk);
}

void CSwitchFaultTest::RunCase(const TFaultCase& c)
{
    Arrange();
    if (HasFatalFailure())
        return;
    c.m_fnArrange(*this);
    if (HasFatalFailure())
        return;
    VDB::TMappingRecord definition;
    const bool defined = ReadDefinition(definition);
    const size_t faults = Server().GetArmedFaults().size();
    const int result = Workspace().RebaseToStream(m_nStreamB, true, false);
    if (m_nLockFd >= 0)
        ::close(m_nLockFd);
    m_nLockFd = -1;

    EXPECT_EQ(c.m_nResult, result) << ShownText();
    if (c.m_pShown)
    {
        EXPECT_TRUE(ShownAnyKind(c.m_pShown)) << c.m_pShown;
    }
    EXPECT_TRUE(Server().GetArmedFaults().empty()) << "the fault did not fire";
    // The server refused nothing but what the fault made it refuse, and the client gave up
    // no update it had begun.
    const std::vector<std::string> refusals = Server().GetRefusals();
    size_t fired = 0;
    for (const std::string& line : refusals)
        fired += line.compare(0, 7, "fault: ") == 0 ? 1 : 0;
    EXPECT_EQ(faults, fired) << Lines(refusals);
    if (c.m_eEnd == END_UNTOUCHED)
    {
        EXPECT_EQ(fired, refusals.size()) << Lines(refusals);
    }
    ExpectServerStreamsAndDatabaseSound();
    VDB::TMappingRecord after;
    EXPECT_EQ(defined, ReadDefinition(after));
    const bool onB = c.m_eEnd == END_ON_B_SHELVED || c.m_eEnd == END_ON_B_KEPT;
    if (defined)
    {
        EXPECT_EQ(onB ? m_nStreamB : 5u, after.StreamID);
        EXPECT_EQ(definition.GetVersion() + (onB ? 1 : 0), after.GetVersion());
        EXPECT_EQ(definition.GetFriendlyName(), after.GetFriendlyName());
    }
    EXPECT_EQ(onB ? m_nStreamB : 5u, Workspace().GetStreamID());

    switch (c.m_eEnd)
    {
    case END_UNTOUCHED:
    {
        EXPECT_EQ(m_oDisk, DiskSnapshot());
        EXPECT_TRUE(m_oServed.m_oModel.GetShelvesets().empty());
        VRW::CWorkspacePtr attached(&Workspace());
        EXPECT_EQ(m_strRecords, Records());
        return;
    }
    case END_ON_A:
    {
        {
            VRW::CWorkspacePtr attached(&Workspace());
            EXPECT_EQ(m_strRecords, Records());
        }
        ExpectRestoredOnce(false);
        return;
    }
    case END_ON_A_SHELVED:
        // Offline the work waits in its shelvesets; a rerun online brings it back and
        // takes it to the other stream.
        ExpectWorkShelved(2);
        EXPECT_EQ("other\n", Read("other.txt"));
        Reconnect();
        Server().ClearFaults();
        ASSERT_EQ(0, Workspace().RebaseToStream(m_nStreamB, true, false)) << ShownText();
        EXPECT_EQ(m_nStreamB, LoadDefinition().StreamID);
        break;
    case END_ON_B_KEPT:
    {
        // Restored, so never unshelved again: the server keeps a copy nobody lists.
        ASSERT_EQ(1u, m_oServed.m_oModel.GetShelvesets().size());
        EXPECT_EQ("added\n", WithoutSignature(Read("new.txt")));
        EXPECT_EQ(kMerged, WithoutSignature(Read("keep.txt")));
        const uint32_t kept = m_oServed.m_oModel.GetShelvesets()[0].m_nID;
        EXPECT_TRUE(m_oServed.m_oModel.DeleteShelveset(kept));
        break;
    }
    case END_ON_B_SHELVED:
        // Switched; the next update brings what the switch could not.
        EXPECT_FALSE(m_oServed.m_oModel.GetShelvesets().empty());
        {
            VRW::CWorkspacePtr attached(&Workspace());
            VRW::TSwitchRecord record;
            ASSERT_TRUE(VRW::ReadSwitchRecord(DB(), nullptr, record));
            EXPECT_EQ(m_oServed.m_oModel.GetShelvesets().size(), record.m_aEntries.size());
        }
        EXPECT_EQ("plain, edited on disk\n", Read("plain.txt"));
        EXPECT_EQ("not versioned\n", Read("loose.txt"));
        Reconnect();
        EXPECT_TRUE(UpdateToLatest()) << ShownText();
        break;
    }
    EXPECT_EQ(m_nStreamB, Workspace().GetStreamID());
    ExpectStreamFilesOnDisk(m_nStreamB);
    ExpectRestoredOnce(true);
    ExpectServerStreamsAndDatabaseSound();
}

const TFaultCase kCases[] = {
    {"not simple: the root maps a folder of the stream",
     [](CSwitchFaultTest& t) {
         t.Remap({{L"/src", ""}});
     },
     1, L"W0236", END_UNTOUCHED},
    {"not simple: two roots",
     [](CSwitchFaultTest& t) {
         t.Remap({{L"", ""}, {L"/sub", "second"}});
     },
     1, L"W0236", END_UNTOUCHED},
    {"old server", [](CSwitchFaultTest& t) { t.OldServer(); }, 1, L"W0237", END_UNTOUCHED},
    {"database held by another process", [](CSwitchFaultTest& t) { t.HoldDatabase(); }, 1, L"W0236",
     END_UNTOUCHED},
    {"mapping row missing", [](CSwitchFaultTest& t) { t.DeleteDefinition(); }, 1, L"E0866",
     END_UNTOUCHED},
    {"shelve refused at the first changeset",
     [](CSwitchFaultTest& t) { t.Fault(TPeerFault::REFUSE, VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM, 9); },
     1, L"E0876", END_UNTOUCHED},
    {"shelve refused at the second changeset",
     [](CSwitchFaultTest& t)
     { t.Fault(TPeerFault::REFUSE, VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM, 9, 2); },
     1, L"E0876", END_ON_A},
    {"update refused",
     [](CSwitchFaultTest& t)
     { t.Fault(TPeerFault::REFUSE, VRM::OBJECT_REPOS_VIEW, 20, 1, false, 4); },
     1, L"W1003", END_ON_A},
    {"connection dropped in the update",
     [](CSwitchFaultTest& t)
     { t.Fault(TPeerFault::DROP_AFTER, VRM::OBJECT_UPDATE_STATE, 9, 2, true); },
     1, L"E0878", END_ON_A_SHELVED},
    {"connection dropped in the sync",
     [](CSwitchFaultTest& t)
     { t.Fault(TPeerFault::DROP_AFTER, VRM::OBJECT_SYNC_PROXY, 1, 1, true); },
     1, L"W0974", END_ON_B_SHELVED},
    {"unshelve refused",
     [](CSwitchFaultTest& t) { t.Fault(TPeerFault::REFUSE, VRM::OBJECT_UNSHELVE_STATE, 0); }, 0,
     L"E0877", END_ON_B_SHELVED},
    {"integration not started",
     [](CSwitchFaultTest& t)
     {
         // The merge of the unshelved edit cannot fetch B's text of the file.
         t.Fault(TPeerFault::REFUSE, VRM::OBJECT_REPOS_VIEW, 24, 1, false, 4,
                 VRM::OBJECT_UNSHELVE_STATE, 2);
     },
     0, L"E0879", END_ON_B_SHELVED},
    {"shelveset deletion refused",
     [](CSwitchFaultTest& t)
     { t.Fault(TPeerFault::REFUSE, VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM, 10); },
     0, L"W1004", END_ON_B_KEPT},
    {"connection dropped in the restore",
     [](CSwitchFaultTest& t)
     { t.Fault(TPeerFault::DROP_AFTER, VRM::OBJECT_UNSHELVE_STATE, 8, 1, true); },
     0, L"E0878", END_ON_B_SHELVED},
};

TEST_P(CSwitchFaultTest, LeavesTheWorkspaceWhollyOnOneStreamWithTheWork)
{
    RunCase(*std::get<1>(GetParam()));
}

// "SQLite_shelve_refused_at_the_second_changeset"
std::string RowName(const ::testing::TestParamInfo<CSwitchFaultTest::ParamType>& info)
{
    std::string name = std::get<0>(info.param) == ENGINE_NATIVE ? "Native_" : "SQLite_";
    for (const char* at = std::get<1>(info.param)->m_pName; *at; ++at)
        name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, CSwitchFaultTest,
                         ::testing::Combine(::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                                            ::testing::ValuesIn(
                                                []
                                                {
                                                    std::vector<const TFaultCase*> rows;
                                                    for (const TFaultCase& c : kCases)
                                                        rows.push_back(&c);
                                                    return rows;
                                                }())),
                         RowName);

} // namespace

} // namespace TARNIX::TEST
