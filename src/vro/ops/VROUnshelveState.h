#pragma once

// The client half of the server's unshelve operation (object type 38, a new object for every
// unshelve): the items of one shelveset become one new pending merge changeset of the
// workspace, "unshelve/<n>", with the shelved contents in the merge data, all in one
// transaction of its own that only Finalise commits. Nothing on disk changes here; the merge
// integration applies the changeset later.
//
// Calling order: Start; when it returns true Finalise, otherwise Cleanup.
//
// Sent: call 0 (u32 shelveset, u8 remove ownership before 2006.3; reply u8, u32 item count),
// 1 the client failed or was cancelled, 2 the client committed, call 3 (u32 shelveset: give up
// its ownership, 2006.3 on).
//
// Received (codes above 15 and everything after a failure go to the base):
// | code | fields                                                 | handling                |
// |------|--------------------------------------------------------|-------------------------|
// | 0    | -                                                      | the server failed       |
// | 1    | string description                                     | end of the items        |
// | 2    | -                                                      | finalisation confirmed  |
// | 3    | path, string type                                      | a file add begins       |
// | 4    | SHA-1 of the content                                   | the file add ends       |
// | 5    | path, string type [, u32 base revision, path rename    | a file edit begins; its |
// |      | (2006.3; older: string new name), SHA-1 of the base]   | base text follows       |
// | 6    | -                                                      | the edited content      |
// |      |                                                        | follows                 |
// | 7    | -                                                      | the file edit ends      |
// | 8    | binary block                                           | content                 |
// | 9    | path, string type, u32 base revision, string new name  | a file delete           |
// | 10   | u32 folder, u32 parent, path                           | a folder add            |
// | 11   | u32 folder, u32 parent, path                           | a folder delete         |
// | 12-15| path                                                   | notices 0x400000c1..c4  |
//
// The codes by name: CUnshelveState::TTxCode for the messages sent, CUnshelveState::TRxCode for
// the messages received.
//
// Every path and name the server sends is checked before it is recorded: a path that could
// leave the workspace or reach its database folder fails the unshelve. A content whose SHA-1
// does not match the one the server gives (the add's, the edit's base) fails it as well, and
// so does a message out of order (content without an item, an item begun inside another, a
// second end). A failure is told to the server once (message 1) and nothing is committed.
//
// An edit's merge base is the base text the server sends, not a revision of the workspace's
// own: the revision it names is the server's, made on the stream the shelveset came from,
// which need not be the workspace's stream nor match the numbering of its local revisions.

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"
#include "vrm/VRMMsgTarget.h"
#include "vroops/VROHeldFault.h"
#include "vrw/VRWWorkspacePtr.h"

#include <cstdint>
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
class CPendingChangesProxy;
}

namespace TARNIX::VRO
{

class CReposView;

class CUnshelveState : public VRM::CMsgTarget
{
    wxDECLARE_ABSTRACT_CLASS(CUnshelveState);

public:
    enum TStatus : int
    {
        STATUS_RUNNING = 0,
        STATUS_RECEIVED = 1,
        STATUS_FAILED = 2,
        STATUS_FINALISED = 3,
    };
    // Codes of the messages sent.
    enum TTxCode : unsigned short
    {
        METHOD_START = 0,            // call: u32 shelveset, u8 remove ownership (before 2006.3)
        MSG_FAILED = 1,              // the client failed or was cancelled (once)
        MSG_COMMITTED = 2,           // the client committed
        METHOD_REMOVE_OWNERSHIP = 3, // call (2006.3 on): u32 shelveset
    };
    // Codes of the messages received; higher ones go to the base.
    enum TRxCode : unsigned short
    {
        RX_FAILED = 0,          // the server failed
        RX_END_ITEMS = 1,       // string description: end of the items
        RX_FINALISED = 2,       // finalisation confirmed
        RX_BEGIN_FILE_ADD = 3,  // path, string type
        RX_END_FILE_ADD = 4,    // SHA-1 of the content
        RX_BEGIN_FILE_EDIT = 5, // path, string type, base revision, rename, SHA-1 of the base
        RX_BEGIN_EDIT_DATA = 6, // the edited content follows
        RX_END_FILE_EDIT = 7,   // the file edit ends
        RX_FILE_DATA = 8,       // binary block of content
        RX_DELETE_FILE = 9,     // path, string type, u32 base revision, string new name
        RX_FOLDER_ADD = 10,     // u32 folder, u32 parent, path
        RX_FOLDER_DELETE = 11,  // u32 folder, u32 parent, path
        RX_NOTICE_FIRST = 12,   // 12-15: path, a notice each
        RX_NOTICE_LAST = 15,
        RX_LAST = RX_NOTICE_LAST,
    };

    CUnshelveState(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CUnshelveState() override;

    // A new object of the view; null when the call fails.
    static VCM::TObjectInvokeRef<CUnshelveState> FromView(CReposView& view);
    // The reference number of the pending changeset that an unshelve of the shelveset left in
    // the workspace; 0 when there is none.
    static unsigned int FindUnshelved(VRW::CWorkspace& workspace, unsigned int shelvesetID);

    // True when every item was received.
    bool Start(VRW::CWorkspacePtr workspace, unsigned int shelvesetID, bool removeOwnership);
    // Steps of Start before the server is asked: the transaction and the unshelve changeset
    // (false when the workspace database cannot take it). Replaying received messages needs
    // it apart.
    bool Prepare(VRW::CWorkspacePtr workspace, unsigned int shelvesetID, bool removeOwnership);
    void Finalise();
    void Cleanup();
    unsigned char RemoveOwnership(unsigned int shelvesetID);
    void NotifyFailure();
    void OnRxMsg(VCM::CBuffer& msg) override;

    // The unshelve changeset; its RefNo names the changeset to integrate after Finalise.
    const VDB::TChangeRecord& GetChange() const { return m_oChange; }
    int GetStatus() const { return m_nStatus; }

private:
    // What the item being received is.
    enum TItemKind : int
    {
        ITEM_NONE = 0,
        ITEM_ADD = 1,          // content until message 4
        ITEM_EDIT_BASE = 2,    // an edit: its base text until message 6
        ITEM_EDIT_CONTENT = 3, // an edit: its content until message 7
        ITEM_EDIT_AS_ADD = 4,  // an edit of a file this workspace lacks: base text ignored
        ITEM_ADD_FROM_EDIT = 5 // the same after message 6: recorded as an add
    };

    void Report(unsigned int id, const VCM::CString& a1 = VCM::CString());
    void Fail(unsigned int id, const VCM::CString& a1 = VCM::CString());
    void HandleMsg(VCM::CBuffer& msg);
    void ProgressStep();
    // The server's path as a workspace path; false (reported with id, failing) when unsafe.
    bool CheckedPath(const VCM::CFilePath& from, VCM::CFilePath& to, unsigned int id);
    void OnBeginFileAdd(VCM::CBuffer& msg);
    void OnEndFileAdd(VCM::CBuffer& msg);
    void OnBeginFileEdit(VCM::CBuffer& msg);
    void OnBeginEditData();
    void OnEndFileEdit();
    void OnFileData(VCM::CBuffer& msg);
    void OnDeleteFile(VCM::CBuffer& msg);
    void OnFolder(VCM::CBuffer& msg, bool add);
    void OnEndItems(VCM::CBuffer& msg);
    // Opens a new add of the current path and type; false (reported) when it cannot.
    bool BeginAdd(unsigned int failure);
    bool IsFileInWorkspace(const VCM::CFilePath& path);
    void CloseCursors();
    // Waits while the status stays at most limit; false when the connection went or the
    // server fell silent for too long.
    bool Pump(int limit);

    VRW::CWorkspacePtr m_oWorkspace;
    std::unique_ptr<VDB::CTransaction> m_pTransaction;
    VCM::TObjectInvokeRef<VRW::CPendingChangesProxy> m_oPending;
    int m_nStatus = STATUS_RUNNING;
    VDB::CIterator<VDB::TFolderRevRecord> m_oFolderRevs;
    VDB::CIterator<VDB::TFolderRecord> m_oFolders;
    VDB::CIterator<VDB::TUserFolderRecord> m_oUserFolders;
    VDB::TChangeRecord m_oChange;
    VCM::CBinaryData m_oData;
    VFH::CWriteStream* m_pStream = nullptr; // the pending proxy's, of the open item
    int m_nItem = ITEM_NONE;
    VCM::CFilePath m_oPath;
    VCM::CString m_strType;
    bool m_bHaveBaseHash = false;
    bool m_bFailureShown = false; // the unshelve's failure was reported
    VCM::TSHA1Digest m_oBaseHash;
    VCM::CSHA1Digest m_oDigest; // of the text being received
    unsigned int m_nProgress = 0;
    uint64_t m_nLastReceive = 0;
    CHeldFault m_oHeld; // a cancel or database error met while a message was handled
};

} // namespace TARNIX::VRO
