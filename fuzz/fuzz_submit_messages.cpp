// The submit's incoming messages, any code and body, in every state of a submit, with its
// workspace transaction open on a real workspace database (SQLite) that holds a changeset, a
// file and a folder for the ID fixes and the verdict to work on.
//
// Input: byte 0 picks the server version, byte 1 the state (0 to 4) and whether the review
// flag is set first; the rest is split at every "\n\n" into messages, each its code (first
// byte, any value, so codes above 25 reach the base's reply routing) and body. A message may
// only be reported or fail the submit; nothing may crash or leak, and the transaction is
// aborted at the end, so the database stays as it was for the next input.

#include "FuzzMessages.h"
#include "FuzzStart.h"
#include "FuzzTempFolder.h"
#include "common/TestConnectionProxy.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMUtils.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"
#include "vro/ops/VROSubmitWorkspace.h"
#include "vroops/VROSubmitState.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace TARNIX;

namespace
{

struct TVersion
{
    unsigned short major;
    unsigned char minor, letter;
};
const TVersion s_aVersions[] = {{2005, 0, 0}, {2006, 1, 0}, {2008, 1, 0},
                                {2009, 2, 3}, {2012, 2, 0}, {2016, 1, 0}};

class CVersionProxy : public TEST::CTestConnectionProxy
{
public:
    void SetVersion(const TVersion& version) { m_tVersion = version; }
    bool IsServerVersionAtLeast(int major, int minor, VRM::TConnectFlag) override
    {
        return IsServerVersionAtLeast(major, minor, 0, false);
    }
    bool IsServerVersionAtLeast(int major, int minor, int letter, VRM::TConnectFlag) override
    {
        return VCM::IsVersionAtLeast(static_cast<unsigned>(major), static_cast<unsigned>(minor),
                                     static_cast<unsigned>(letter), m_tVersion.major,
                                     m_tVersion.minor, m_tVersion.letter);
    }

private:
    TVersion m_tVersion{2016, 1, 0};
};

class CFuzzSubmit : public VRO::CSubmitState
{
public:
    using VRO::CSubmitState::Abandon;
    using VRO::CSubmitState::CSubmitState;
    using VRO::CSubmitState::OpenTransaction;
    using VRO::CSubmitState::ReadStreamRecords;
    using VRO::CSubmitState::SetState;
};

// One workspace for the whole run: a root folder in both streams, a file and a folder, and
// the default changeset with an item.
struct TWorkspace
{
    TWorkspace()
    {
        m_strFolder = FUZZ::MakeTempFolder("tarnix-fuzz-submit-messages");
        const VDB::TMappingRecord definition = TEST::SubmitWorkspaceDefinition(m_strFolder);
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(nullptr, definition, VDB::LINE_ENDING_LF, false));
        m_pHold = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        Fill();
    }
    ~TWorkspace()
    {
        m_pHold.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        const std::string command = "rm -rf '" + m_strFolder + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
    void Fill()
    {
        VRW::CWSDatabase& db = *m_oWorkspace.GetObject()->GetDB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRecord> folders(&db.GetFolderTable(), 0, &txn);
        VDB::TFolderRecord folder;
        for (int i = 0; i < 2; ++i)
        {
            folder = VDB::TFolderRecord();
            folders.Add(&folder);
            folder.Streams.Add(1);
            folder.HeadRevisions.Add(1);
            folders.Update(&folder);
        }
        VDB::CIterator<VDB::TStreamRecord> streams(&db.GetStreamTable(), 0, &txn);
        TEST::SetStreamRoots(streams, 1);
        VDB::CIterator<VDB::TFileRecord> files(&db.GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        files.Add(&file);
        file.Streams.Add(2);
        file.HeadRevisions.Add(1);
        files.Update(&file);
        VDB::CIterator<VDB::TChangeRecord> changes(&db.GetLocalChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID = L"default";
        change.Description = L"fuzzed";
        change.Props.SetProperty(4, 1u);
        changes.Add(&change);
        VDB::CIterator<VDB::TChangeItemRecord> items(&db.GetLocalChangeItemTable(), 0, &txn);
        VDB::TChangeItemRecord item;
        item.ChangeID = change.ID;
        item.Item = 1;
        item.FileID = file.ID;
        item.Path.Parse(L"/f.txt");
        items.Add(&item);
        folders.Close();
        streams.Close();
        files.Close();
        changes.Close();
        items.Close();
        txn.Commit();
        db.FlushStreamCache();
    }

    std::string m_strFolder;
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    std::unique_ptr<VRW::CWorkspacePtr> m_pHold;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    static TWorkspace s_oWorkspace;
    static VCM::TObjectInvokeRef<CVersionProxy> s_oProxy(new CVersionProxy());
    if (size < 2)
        return 0;
    s_oProxy->SetVersion(s_aVersions[data[0] % (sizeof(s_aVersions) / sizeof(s_aVersions[0]))]);
    s_oProxy->m_aMessages.clear();
    const int state = data[1] % 5;
    const bool review = (data[1] & 0x80) != 0;
    const std::string body(reinterpret_cast<const char*>(data + 2), size - 2);

    VCM::TObjectInvokeRef<CFuzzSubmit> submit(new CFuzzSubmit(s_oProxy.GetObject(), 7));
    submit->SetDetails(*s_oWorkspace.m_pHold, VCM::CString());
    if (!submit->OpenTransaction() || submit->ReadStreamRecords() != 0)
        std::abort();
    if (review)
    {
        VCM::CBuffer msg;
        msg.SetHandle(7);
        msg.SetMsgCode(22);
        msg.Rewind();
        submit->OnRxMsg(msg);
    }
    submit->SetState(state);
    FUZZ::ForEachMessage(reinterpret_cast<const uint8_t*>(body.data()), body.size(), 256, 7,
                         [&](VCM::CBuffer& msg)
                         {
                             try
                             {
                                 submit->OnRxMsg(msg);
                             }
                             catch (EBaseException&)
                             {
                                 // A cancel of the progress is the only exception a handler
                                 // lets out.
                             }
                         });
    submit->Abandon();
    return 0;
}
