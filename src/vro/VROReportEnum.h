#pragma once

// The client half of a repository's report list (object type 33, made by the server when the
// repository view asks for it): the generic record list over TReport (vro/VROEnumBase.h; the
// record's wire form is in vro/VROReport.h), sorted by name, with folder-wise walks, lookup by
// path, the permissions of entries and the transfer of their stylesheets.
//
// Messages beyond the generic list's (codes of this object's handle):
//
// | direction        | code           | body                                                |
// |------------------|----------------|-----------------------------------------------------|
// | client to server | method call 5  | empty; reply: u32 the user's rights at the top      |
// | client to server | method call 6  | u32 entry id; reply: u8 result, on 0 u8 inherit, u16|
// |                  |                | n, n times (u32 user or group id, u32 rights)       |
// | client to server | method call 7  | u32 entry id, u16 n, n times (u32 id, u32 rights);  |
// |                  |                | reply: u8 result, on 0 u32 the user's new rights    |
// | client to server | 8              | u32 report id, u8 generation, u8 use name and       |
// |                  |                | parameters, string name, string parameters, u8      |
// |                  |                | intermediary, time stamp start, time stamp end, u16 |
// |                  |                | interval, u32 stream-data id                        |
// | server to client | 3              | u32 length of the stylesheet in characters          |
// | server to client | 4              | string: the next piece                              |
// | server to client | 5              | empty: the stylesheet is complete                   |
// | server to client | 6              | empty: producing it failed                          |
// | server to client | 7              | empty: the user may not read it                     |
// | client to server | 9              | u32 report id, u32 length in characters, u8         |
// |                  |                | intermediary                                        |
// | client to server | 10             | string: the next piece, at most 1024 characters     |
// | client to server | method call 11 | empty; reply u8 result                              |
//
// Id 0 in calls 6 and 7 is the top of the report tree. Bounds: the announced length only
// reserves up to 1 Mi characters and a stylesheet longer than 16 Mi characters fails the
// download; a text or list too long for its 16-bit length field is refused unsent (message
// 0x400003df).

#include "vcm/VCMTimestamp.h"
#include "vro/VROEnumBase.h"
#include "vro/VROReport.h"
#include "vro/VROReportGeneration.h"

#include <functional>
#include <unordered_map>
#include <vector>

namespace TARNIX::VCM
{
class CFilePath;
}

namespace TARNIX::VRO
{

class CReportEnum : public CEnumBase<TReport>, public IReportStylesheetSource
{
    wxDECLARE_CLASS(CReportEnum);

public:
    // Output kind of a standard report.
    using TExportType = TReportOutput;

    // Stylesheet transfer states.
    enum TTransfer : int
    {
        TRANSFER_WAITING = 0,
        TRANSFER_COMPLETE = 1,
        TRANSFER_FAILED = 2,
        TRANSFER_DENIED = 3,
    };

    // Codes of the messages sent beyond the generic list's (the table above).
    enum TTxCode : unsigned short
    {
        CALL_ROOT_PERMISSIONS = 5, // call: the user's rights at the top
        CALL_GET_PERMISSIONS = 6,  // call: u32 entry id
        CALL_SET_PERMISSIONS = 7,  // call: u32 entry id, u16 n, n (id, rights)
        MSG_GET_XSLT = 8,          // a stylesheet download starts
        MSG_SET_XSLT = 9,          // a stylesheet upload starts
        MSG_XSLT_PIECE = 10,       // string: the next piece of an upload
        CALL_SET_XSLT_DONE = 11,   // call: the upload is complete
    };
    // Codes of the messages received beyond the generic list's (the table above).
    enum TRxCode : unsigned short
    {
        RX_XSLT_LENGTH = 3, // u32 length of the stylesheet in characters
        RX_XSLT_PIECE = 4,  // string: the next piece
        RX_XSLT_DONE = 5,   // the stylesheet is complete
        RX_XSLT_FAILED = 6, // producing it failed
        RX_XSLT_DENIED = 7, // the user may not read it
    };

    CReportEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CReportEnum() override;

    using CEnumBase<TReport>::GetFirst;
    using CEnumBase<TReport>::GetNext;
    // The records of one folder, in the cache's order (by name).
    bool GetFirst(TReport& report, unsigned int folder, unsigned int& pos);
    bool GetNext(TReport& report, unsigned int folder, unsigned int& pos);
    // The entry a slash-separated path of names leads to, from the top or from a folder at
    // a path level; names compare exactly.
    bool GetFromPath(TReport& report, const VCM::CFilePath& path);
    bool GetFromPath(TReport& report, const VCM::CFilePath& path, unsigned int folder,
                     unsigned int level);

    bool PopulateMsgFromType(VCM::CBuffer& msg, const TReport& report) override;
    bool PopulateTypeFromMsg(TReport& report, VCM::CBuffer& msg) override;
    unsigned int GetTypeID(const TReport& report) override { return report.ID; }
    void Sort(VCM::CArray<TReport>& reports) override;
    void OnNotifyAdd(const TReport& report, unsigned char result) override;
    void OnNotifyUpdate(const TReport& report, unsigned char result) override;
    void OnNotifyDelete(unsigned int id, unsigned char result) override;

    // The user's rights at the top of the tree; 0 when the call failed.
    unsigned int GetRootUserPermissions();
    // The same call sent before meanwhile runs and read after it: what needs no answer (the
    // walk of the list, its request when it is still to come) runs while the server answers,
    // and the requests leave in the order asked. When meanwhile throws, the answer is dropped.
    unsigned int GetRootUserPermissions(const std::function<void()>& meanwhile);
    unsigned char GetPermissions(unsigned int id, VCM::CArray<unsigned int>& ids,
                                 VCM::CArray<unsigned int>& rights, bool& inherit);
    unsigned char SetPermissions(unsigned int id, const VCM::CArray<unsigned int>& ids,
                                 const VCM::CArray<unsigned int>& rights,
                                 unsigned int& userPermissions);

    // 0 with the text; 4 access denied; 1 any other failure.
    unsigned char GetReportXSLT(unsigned int id, bool generation, bool useGiven,
                                const VCM::CString& name, const VCM::CString& params,
                                bool intermediary, VCM::CString& text, unsigned int streamDataID,
                                const VCM::CTimestamp& start, const VCM::CTimestamp& end,
                                VDB::TReportInterval interval);
    unsigned char GetReportXSLT(unsigned int id, bool generation, bool intermediary,
                                VCM::CString& text, unsigned int streamDataID,
                                const VCM::CTimestamp& start, const VCM::CTimestamp& end,
                                VDB::TReportInterval interval);
    unsigned char GetReportXSLT(unsigned int id, const VCM::CString& name,
                                const VCM::CString& params, bool intermediary, VCM::CString& text,
                                unsigned int streamDataID, const VCM::CTimestamp& start,
                                const VCM::CTimestamp& end, VDB::TReportInterval interval);
    unsigned char SetReportXSLT(unsigned int id, bool intermediary, const VCM::CString& text);

    // IReportStylesheetSource: the eight-argument download.
    unsigned char DownloadReportXSLT(unsigned int id, bool generation, bool intermediary,
                                     VCM::CString& text, unsigned int streamDataID,
                                     const VCM::CTimestamp& start, const VCM::CTimestamp& end,
                                     VDB::TReportInterval interval) override;

    TTransfer GetTransferState() const { return m_eTransfer; }

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    // The name of a cached entry, "[Unknown]" when none has the id.
    VCM::CString NameOf(unsigned int id);
    void Notify(unsigned char result, unsigned int ok, unsigned int denied, unsigned int failed,
                const VCM::CString& name);
    void RefuseTooLong(const VCM::CString& what);

    TTransfer m_eTransfer = TRANSFER_FAILED; // of the last download
    VCM::CString m_strXSLT;                  // the stylesheet being received
    VCM::CString m_strChunk;                 // the piece last received
    bool m_bOverLimit = false;               // this download passed the length limit
    // Each folder's records by their place in the cache, in the cache's order, made again when
    // the cache has changed since (a tree lists every folder: each listing a walk of the whole
    // list read every record once for every folder).
    std::unordered_map<unsigned int, std::vector<unsigned int>> m_mFolderRows;
    unsigned long long m_nFolderRowsAt = ~0ull; // the cache's change count they were made at
};

} // namespace TARNIX::VRO
