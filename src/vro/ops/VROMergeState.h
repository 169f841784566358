#pragma once

// The client side of a merge between streams that the server works out: the client names what
// to merge, the server sends the result item by item, and the client records it in the
// workspace database as one pending merge changeset ("merge/<n>", change property 5) with the
// items' contents in the merge table, for the merge integration to apply. Nothing of it is
// kept unless Finalise commits.
//
// Every path or new name the server sends is checked on receipt: one that could lead out of
// the workspace, or into its database folder, fails the merge. Items the workspace cannot
// take (an add over an existing file, an edit or delete of a file it does not hold) are
// reported one by one; contents that do not match their digests fail the merge.
//
// Codes by name: CMergeState::TTxCode for what the client sends (calls 0 and 15, the rest
// one-way), CMergeState::TRxCode for what the server sends; codes 13-19 and 22-26 are reports
// for the user (kReports in VROMergeState.cpp), codes above 27 go to the method-call machinery.

#include "vcm/VCMMessageTable.h"
#include "vcm/VCMString.h"
#include "vdb/VDBChangeIntegrations.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrm/VRMMsgTarget.h"
#include "vroops/VROHeldFault.h"
#include "vrw/VRWWorkspacePtr.h"

#include <memory>

namespace TARNIX::VDB
{
class CTransaction;
}

namespace TARNIX::VFH
{
class CWriteStream;
}

namespace TARNIX::VRW
{
class CWSDatabase;
}

namespace TARNIX::VRO
{

class CReposView;

class CMergeState : public VRM::CMsgTarget
{
    wxDECLARE_CLASS(CMergeState);

public:
    enum TState : unsigned int
    {
        MERGE_RUNNING = 0,
        MERGE_RECEIVED = 1,
        MERGE_FAILED = 2,
        MERGE_FINALISED = 3,
    };

    // Codes of the messages sent.
    enum TTxCode : unsigned short
    {
        TX_START = 0,              // call: the merge runs
        TX_FAILURE = 1,            // the merge failed or was cancelled (once)
        TX_FINALISED = 2,          // the merge was committed
        TX_SOURCE_STREAM = 3,      // u32 stream merged from
        TX_PATH_PAIR = 4,          // path source, path destination, u32 parent ref, u8 missing
        TX_ALL_CHANGES = 7,        // merge every change
        TX_UP_TO_CHANGE = 8,       // string: merge the changes up to this one
        TX_SELECTED_CHANGES = 9,   // merge the changes named by TX_SELECTED_CHANGE
        TX_SELECTED_CHANGE = 10,   // string: one change of the selection
        TX_OPTIONS = 11,           // u32 options
        TX_PARTIAL_INTEGS = 12,    // u32 parent folder ID, the partial integrations of an item
        TX_ISSUES = 13,            // merge the issues named by TX_ISSUE
        TX_ISSUE = 14,             // u32 issue of the selection
        TX_MERGE_DESCRIPTION = 15, // call (2008.2+): u32 change; reply u8 result, string
    };

    // Codes of the messages received; the reports for the user are not named here.
    enum TRxCode : unsigned short
    {
        RX_BIND = 0,                // u16 view handle, u32 unused
        RX_FAILED = 1,              // the server gave up
        RX_COMPLETE = 2,            // the whole merge was sent
        RX_FINALISED = 3,           // the server confirmed the end
        RX_PROGRESS = 4,            // u32 items still to come
        RX_BEGIN_FILE_ADD = 5,      // a file add; its content follows
        RX_END_FILE_ADD = 6,        // the digest of the content added
        RX_BEGIN_FILE_EDIT = 7,     // a file edit; its base follows
        RX_BEGIN_EDIT_DATA = 8,     // the second stream of an edit
        RX_END_FILE_EDIT = 9,       // the end of an edit
        RX_FILE_DATA = 10,          // a data block of the stream open
        RX_DELETE_FILE = 11,        // a file delete
        RX_FOLDER_ADD = 12,         // a folder add (item type 2)
        RX_CHANGE_INTEG = 20,       // for the merge changeset
        RX_ISSUE_INTEG = 21,        // for the merge changeset
        RX_FOLDER_DELETE = 27,      // a folder delete (item type 4)
        RX_LAST = RX_FOLDER_DELETE, // higher codes go to the method-call machinery
    };

    CMergeState(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CMergeState() override;

    void SetWorkspace(VCM::TObjectRef<VRW::CWorkspace> workspace);

    // Setup, before Start.
    void SetSourceStream(unsigned int stream);
    void ProcessAllChanges();
    void ProcessSelectedChanges();
    void AddSelectedChange(const VCM::CString& change);
    void ProcessIssues(const VCM::CArray<unsigned int>& issues);
    // Asks the server for the description of a change (2008.2 and later); always false.
    bool GetMergeDescription(VCM::CString& text, const unsigned int& change);
    void AddSrcDestPair(const VCM::CFilePath& source, const VCM::CFilePath& destination,
                        const VCM::CString& description);
    void SetOptions(unsigned int options);

    // True when the server delivered the whole merge.
    bool Start();
    // Commits what was recorded and ends the merge with the server.
    void Finalise();
    // Drops whatever was recorded (the transaction is rolled back).
    void Cleanup();

    TState GetState() const { return m_eState; }
    const VCM::CString& GetDescription() const { return m_strDescription; }
    void OnRxMsg(VCM::CBuffer& msg) override;

protected:
    // The database recorded into, without a workspace object (a workspace sets it).
    void SetDatabase(VRW::CWSDatabase* db);
    // The transaction, its cursors and the new merge changeset (Start's own first steps).
    void OpenRecording();

private:
    void HandleMsg(VCM::CBuffer& msg);
    // What HandleMsg does with a message of its own: the bind to the repository view (taken
    // only as one), the count of items sent and remaining shown as progress, and the
    // server's text reports passed to the user (kReports; other codes are passed over).
    void OnBind(VCM::CBuffer& msg);
    void OnProgress(VCM::CBuffer& msg);
    void OnServerReport(unsigned short code, VCM::CBuffer& msg);
    void SendEmpty(unsigned short code);
    void Pump(bool finalising);
    void RaisePending();
    // Finalise failed before the commit (a cancel when error is null): reported, the server
    // told, the state failed.
    void FailFinalise(EBaseException* error);
    void SendPartialIntegrations();
    // Fails the merge: reported, the server told, everything recorded dropped.
    void Fail(TMsgID id, const VCM::CString& text);
    // A path from the server as an item path; false (the merge failed) when it is refused.
    bool CheckPath(VCM::CFilePath& path);
    bool CheckName(const VCM::CString& name);
    void Report(TMsgID id, const VCM::CString& text = VCM::CString());
    void CloseIterators();
    void DropStream();
    bool OpenStream(bool second);
    // The stream just closed holds bytes whose digest is expected.
    bool StreamDigestIs(const unsigned char* expected);
    // Fills FileID and the revisions of an edit or delete; false when the file is not found.
    bool FindLocalFile(unsigned int serverRevision, bool withDeleted);
    void UseItemNumber();
    bool HasOpenTransaction() const { return m_pTransaction != nullptr; }

    void OnBeginFileAdd(VCM::CBuffer& msg);
    void OnEndFileAdd(VCM::CBuffer& msg);
    void OnBeginFileEdit(VCM::CBuffer& msg);
    void OnBeginEditData();
    void OnEndFileEdit();
    void OnFileData(VCM::CBuffer& msg);
    void OnDeleteFile(VCM::CBuffer& msg);
    void OnFolderItem(VCM::CBuffer& msg, unsigned short type);
    void CompleteChangeset();

    VCM::TObjectInvokeRef<VRM::CMsgTarget> m_oView; // the repository view (message 0)
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    VRW::CWorkspacePtr m_oAttached;    // keeps the workspace database attached
    VRW::CWSDatabase* m_pDB = nullptr; // the workspace's database; not owned
    TState m_eState = MERGE_RUNNING;
    std::unique_ptr<VDB::CTransaction> m_pTransaction;
    VDB::CIterator<VDB::TChangeRecord> m_oChangeIt;
    VDB::CIterator<VDB::TChangeItemRecord> m_oItemIt;
    VDB::CIterator<VDB::TReposConfigRecord> m_oConfigIt;
    VDB::CIterator<VDB::TFolderRecord> m_oFolderIt;
    VDB::CIterator<VDB::TFolderRevRecord> m_oFolderRevIt;
    VDB::TChangeRecord m_oChange;
    VDB::TChangeItemRecord m_oItem;
    bool m_bItemActive = false; // the current item is being recorded
    VDB::TReposConfigRecord m_oConfig;
    VDB::TStreamRecord m_oParent;
    VDB::TStreamRecord m_oLocal;
    unsigned int m_nReceived = 0;
    std::unique_ptr<VFH::CWriteStream> m_pStream;
    unsigned char m_aExpected[20] = {}; // digest of the content the open stream receives
    bool m_bExpected = false;
    VCM::CString m_strDescription;
    unsigned int m_nSourceStream = 0;
    VDB::CChangeIntegrations m_oIntegrations;
    unsigned int m_nDropped = 0; // items the workspace could not take
    CHeldFault m_oHeld;          // a cancel or database error met while a message was handled
};

// Asks the view for a merge into the workspace (method call 36) and hands the merge object the
// workspace; empty when the server refuses. The reference keeps the object while the caller
// uses it, also after the server released its handle.
VCM::TObjectInvokeRef<CMergeState> BeginMerge(CReposView& view,
                                              VCM::TObjectRef<VRW::CWorkspace> workspace);

} // namespace TARNIX::VRO
