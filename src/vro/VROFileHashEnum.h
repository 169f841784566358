#pragma once

// Questions about files across a stream: the digests of every file below a folder (for the
// stream compare tool), the history of one file across revisions and related streams (a
// generic list, VROEnumBase.h), and a find-in-files run on the server. The hash and search
// lists write their results only into an array the caller lends them for one request; what
// arrives while none is lent, or after the run's end message, is dropped.
//
// Hashes (integers big-endian). To the server: one-way 0 (u32 stream id, u32 folder id,
// string naming the point of the stream's history) starts; one-way 1 releases. From the
// server: 0 empties the lent array; 1 one entry: bool is folder, u32 id, u32 parent id, u32
// third number, string name, then for a file only its 20-byte SHA-1 digest; 2 failed; 3
// finished.
//
// History record: u8 kind, string change name, string second text, u32 revision, time stamp,
// string file type, string client name, u16 change item type, path, integrations, u32 second
// number, and from 2008.1 on u32 file id (always written).
//
// Search. Method calls 0 start (u32 stream id, path folder, string find text, string file
// filter, u32 flags: 1 match case, 2 regular expression) and 1 asks for the next results; one-
// way 2 releases. From the server: 0 empties the lent array; 1 one result: path, u32 file id,
// u32 revision, u32 match count, then min(count, 3) strings and min(count, 3) u32 line numbers;
// 2 failed; 3 finished. Without the regular-expression flag the find text is sent with every
// backslash doubled and a backslash before each of . * ? [ ] ( ) + ^ $ | { }, so that it
// matches only itself.
//
// States of both: 0 idle, 1 running, 2 failed, 3 finished. A run that loses its connection, or
// whose server stays silent for the call limit, fails.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMTimestamp.h"
#include "vro/VROEnumBase.h"

namespace TARNIX::VRO
{

enum TListRunState : int
{
    LIST_RUN_IDLE = 0,
    LIST_RUN_RUNNING = 1,
    LIST_RUN_FAILED = 2,
    LIST_RUN_FINISHED = 3,
};

// Codes of the messages of a hash or search run; others go to the base.
enum TListRunRxCode : unsigned short
{
    LIST_RUN_RX_EMPTIED = 0,  // the lent array is emptied
    LIST_RUN_RX_RECORD = 1,   // one entry, or one result
    LIST_RUN_RX_FAILED = 2,   // the run failed
    LIST_RUN_RX_FINISHED = 3, // the run finished
};

struct TFileHashInfo
{
    bool m_bIsFolder = false;
    unsigned int m_nID = 0;
    unsigned int m_nParentID = 0; // the folder entry the entry belongs to
    unsigned int m_nThird = 0;
    VCM::CString m_strName;
    unsigned char m_aDigest[20] = {}; // SHA-1; all zero for folders
};

class CFileHashEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CFileHashEnum);

public:
    // Codes of the messages sent.
    enum TTxCode : unsigned short
    {
        MSG_START = 0,   // u32 stream id, u32 folder id, string naming the point of history
        MSG_RELEASE = 1, // the server may drop its object
    };

    CFileHashEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Lends out (may be null) for the run; true when the server finished it.
    bool GenerateFileHashes(unsigned int streamID, unsigned int folderID, VCM::CString text,
                            VCM::CArray<TFileHashInfo>* out);
    void Empty();
    void Release();
    int GetState() const { return m_nState; }

    // Appends to the lent array.
    virtual void OnAddFileHashInfo(const TFileHashInfo& info);

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    int m_nState = LIST_RUN_IDLE;
    VCM::CArray<TFileHashInfo>* m_pOut = nullptr; // lent by the caller for one run only
};

struct THistoryItem
{
    int m_nKind = 0; // 1 a revision of the file, 2 a parent stream's entry, 4 a child's
    unsigned int m_nSecond = 0;
    unsigned int m_nFileID = 0; // from 2008.1 on
    unsigned int m_nRevision = 0;
    VCM::CString m_strChangeID;
    VCM::CString m_strSecond;
    VCM::CTimestamp m_tTime;
    VCM::CString m_strMIMEType;
    VCM::CString m_strClientName;
    unsigned short m_nItemType = 0;
    VCM::CFilePath m_oPath;
    VCM::TIntegrations m_aIntegrations;

    bool operator==(const THistoryItem& other) const;
    bool operator!=(const THistoryItem& other) const { return !operator==(other); }
};

class CFileHistoryEnum : public CEnumBase<THistoryItem>
{
    wxDECLARE_ABSTRACT_CLASS(CFileHistoryEnum);

public:
    CFileHistoryEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    bool PopulateMsgFromType(VCM::CBuffer& msg, const THistoryItem& rec) override;
    bool PopulateTypeFromMsg(THistoryItem& rec, VCM::CBuffer& msg) override;
    // 0 for every record: lookups by id see the first record only.
    unsigned int GetTypeID(const THistoryItem&) override { return 0; }
};

struct TFileSearchInfo
{
    TFileSearchInfo() {}
    // Copies the path, ids, the match count and the lines it makes meaningful.
    TFileSearchInfo(const TFileSearchInfo& other) { *this = other; }
    TFileSearchInfo& operator=(const TFileSearchInfo& other);

    VCM::CFilePath m_oPath;
    unsigned int m_nFileID = 0;
    unsigned int m_nRevision = 0;
    unsigned int m_nMatches = 0;
    VCM::CString m_astrLines[3];    // the first min(m_nMatches, 3) are meaningful
    unsigned int m_anLines[3] = {}; // their line numbers
};

class CFileSearchEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CFileSearchEnum);

public:
    // Codes of the messages sent.
    enum TTxCode : unsigned short
    {
        CALL_START = 0,  // call: u32 stream id, path folder, find text, file filter, u32 flags
        CALL_NEXT = 1,   // call: the next results
        MSG_RELEASE = 2, // the server may drop its object
    };
    // The flags of CALL_START.
    enum TSearchFlag : unsigned int
    {
        SEARCH_IGNORE_CASE = 1, // the find text matches letters of either case
        SEARCH_REGEX = 2,       // the find text is a regular expression, sent as it is
    };

    CFileSearchEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Starts the search; the call's result.
    unsigned char GenerateFileSearches(unsigned int streamID, const VCM::CFilePath& folder,
                                       const VCM::CString& findText, const VCM::CString& fileFilter,
                                       unsigned int flags);
    // Lends out while asking for results until the search ends; a call that fails ends it as
    // failed. True unless it failed.
    bool GetAllResults(VCM::CArray<TFileSearchInfo>* out);
    // Lends out until CompleteAsyncGetNextResult; the request id of the call.
    unsigned int BeginAsyncGetNextResult(VCM::CArray<TFileSearchInfo>* out);
    unsigned char CompleteAsyncGetNextResult(VCM::CBuffer& reply);
    void OnAddResult(const TFileSearchInfo& info);
    void Empty();
    int GetState() const { return m_nState; }
    void Release();

    // The find text as it is sent for the flags.
    static VCM::CString EscapeFindText(const VCM::CString& text, unsigned int flags);

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    int m_nState = LIST_RUN_IDLE;
    VCM::CArray<TFileSearchInfo>* m_pOut = nullptr; // lent by the caller; null otherwise
};

} // namespace TARNIX::VRO
