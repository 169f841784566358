#pragma once

// A repository's stream tree as the client holds it: streams and stream folders, each with its
// parent, walked per parent, resolved from paths such as main/dev/fix and back, and changed
// through create, update, lock, move and delete requests.
//
// One stream on the wire (message 1; integers big-endian; "more" means the message has unread
// bytes; pairs as in VROListTarget.h):
//
// | #  | field                                 | form                       | read when          |
// |----|---------------------------------------|----------------------------|--------------------|
// | 1  | id                                    | u32                        | always             |
// | 2  | parent id, 0 at the top               | u32                        | always             |
// | 3  | name                                  | string                     | always             |
// | 4  | description                           | string                     | always             |
// | 5  | root folder id                        | u32                        | always             |
// | 6  | is a stream folder                    | u8, non-zero = true        | always             |
// | 7  | pair lists 1 to 4                     | four pairs                 | always             |
// | 11 | two further arrays                    | two u32 arrays (u32 count) | more               |
// | 12 | last parent reference number          | u32                        | more               |
// | 13 | component entries, not kept           | u32 n, n times: u32, path, | more               |
// |    |                                       | path, bool, u32, and a u32 |                    |
// |    |                                       | from 2007.3 on             |                    |
// | 14 | lock user id, 0 unlocked              | u32                        | more               |
// | 15 | a number after the lock user          | u32                        | more               |
// | 16 | flag, alternative path, its switch    | bool, path, u32            | more, from 2011.1  |
// | 17 | a last number                         | u32                        | more, from 2011.1  |
//
// Messages from the server: 0 empties the list and both path caches (filling); 1 one stream;
// 2 sorts the list and completes it. To the server: one-way 0 asks for the tree again (Reset);
// method calls 1 create (stream or folder), 2 delete stream (no time limit), 3 move, 4 delete
// folder, 5 update (from 2005.4; a fourth number from 2008.4), 8 lock (from 2006.1). Every
// write that answers 0 asks for the tree again, which the next read waits for.
//
// Order of the list once complete: parent id ascending (compared as unsigned numbers); under
// one parent stream folders before streams; then the name without regard to case. Walks per
// parent rely on it; before the list is complete every walk scans the whole list.
//
// A parent chain from the server may loop: every walk up the tree stops after as many steps
// as the list holds streams.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMMap.h"
#include "vro/VROListTarget.h"

namespace TARNIX::VRO
{

class CReposViewProxy;

struct TStream
{
    // The recommended folder of a workspace on this stream: the repository's and the streams'
    // names down from the outermost; empty without an online view or when a name cannot be a
    // folder name.
    VCM::CFilePath GetRecommendedPath(CReposViewProxy* repos) const;

    unsigned int m_nID = 0;
    unsigned int m_nParentID = 0; // 0 for a top-level entry
    VCM::CString m_strName;
    VCM::CString m_strDescription;
    unsigned int m_nRootFolderID = 0;
    bool m_bIsFolder = false;                         // a stream folder rather than a stream
    VCM::CArray<unsigned int> m_aPairs1a, m_aPairs1b; // pair list 1: first and second members
    VCM::CArray<unsigned int> m_aPairs2a, m_aPairs2b;
    VCM::CArray<unsigned int> m_aPairs3a, m_aPairs3b;
    VCM::CArray<unsigned int> m_aPairs4a, m_aPairs4b;
    VCM::CArray<unsigned int> m_aExtra1, m_aExtra2; // the two further arrays
    unsigned int m_nLastParentRefNo = 0;
    unsigned int m_nLast = 0;          // sent last by servers from 2011.1
    unsigned int m_nLockUserID = 0;    // 0 when not locked
    unsigned int m_nAfterLock = 0;     // sent after the lock user id
    bool m_bFlag = false;              // sent by servers from 2011.1
    VCM::CFilePath m_oAltPath;         // the alternative path
    unsigned int m_nAltPathSwitch = 0; // non-zero: the path shown is the alternative path
};

class CStreamEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CStreamEnum);

public:
    // Codes of the messages sent.
    enum TTxCode : unsigned short
    {
        MSG_RESET = 0,          // send the tree again
        CALL_CREATE = 1,        // call: create a stream or a stream folder
        CALL_DELETE = 2,        // call, no time limit: delete a stream
        CALL_MOVE = 3,          // call: move
        CALL_DELETE_FOLDER = 4, // call: delete a stream folder
        CALL_UPDATE = 5,        // call (2005.4 on): update
        CALL_LOCK = 8,          // call (2006.1 on): lock
    };
    // Codes of the messages received; others go to the base.
    enum TRxCode : unsigned short
    {
        RX_EMPTIED = 0,  // the list and both path caches emptied; filling
        RX_STREAM = 1,   // one stream
        RX_COMPLETE = 2, // sort the list; it is complete
    };

    CStreamEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Waits for the whole tree; false when the wait failed (the reads then work on what is
    // cached).
    bool GetDataFromServer();

    // Children of parentID in list order; 0xFFFFFFFF matches every stream.
    bool GetFirst(POSITION& pos, unsigned int parentID, TStream& rec);
    bool GetNext(POSITION& pos, unsigned int parentID, TStream& rec);
    bool GetByID(unsigned int id, TStream& rec);
    bool IsStreamFolder(unsigned int id);
    // Item by item from the top, names without regard to case; an empty path is true and
    // leaves rec as it was.
    bool GetStreamFromPath(const VCM::CFilePath& path, TStream& rec);
    // "\" counts as "/"; an empty piece (a leading "/", two in a row) matches nothing; a
    // trailing "/" is ignored.
    bool GetByPath(const VCM::CString& path, TStream& rec);
    // GetByPath's stream id; 0 when not found.
    unsigned int GetStreamID(const VCM::CString& path);
    // "main/dev/fix" (or the alternative path, when asked and switched on); cached. The empty
    // text for an unknown id.
    VCM::CString GetPathFromID(unsigned int id, bool alternative);
    // The ancestors of stream, top-level entry first, the stream itself not included.
    bool GetStreamPathRecords(const TStream& stream, VCM::CArray<TStream>& out);
    unsigned int GetCount() const { return static_cast<unsigned int>(m_aStreams.GetCount()); }
    bool IsComplete() const { return m_bComplete; }
    void Empty();
    void ResetCachedNames();

    // One-way 0: the server sends the tree again.
    void Reset();
    // Results: 0 success, 1 not sent (old server, pair lists of unequal length), others the
    // server's or the call's.
    unsigned char CreateStream(unsigned int parentID, unsigned int second, unsigned int third,
                               const VCM::CString& name, const VCM::CString& description,
                               const VCM::CArray<unsigned int>& pairs1a,
                               const VCM::CArray<unsigned int>& pairs1b,
                               const VCM::CArray<unsigned int>& pairs2a,
                               const VCM::CArray<unsigned int>& pairs2b, bool flag,
                               unsigned int* newID);
    unsigned char CreateStreamFolder(unsigned int parentID, const VCM::CString& name,
                                     const VCM::CString& description,
                                     const VCM::CArray<unsigned int>& pairs1a,
                                     const VCM::CArray<unsigned int>& pairs1b,
                                     const VCM::CArray<unsigned int>& pairs2a,
                                     const VCM::CArray<unsigned int>& pairs2b);
    unsigned char DeleteStream(unsigned int streamID);
    unsigned char MoveStream(unsigned int streamID, unsigned int newParentID,
                             const VCM::CString& name);
    unsigned char DeleteStreamFolder(unsigned int folderID);
    unsigned char UpdateStream(unsigned int streamID, const VCM::CString& description,
                               unsigned int lockUserID, unsigned int fourth);
    unsigned char LockStream(unsigned int streamID, bool lock);

    // Orders streams as the list does once complete.
    static int CompareStreams(const TStream* a, const TStream* b);

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    void ReadStream(VCM::CBuffer& msg, TStream& rec);
    // The first stream under parent whose name is item, without regard to case.
    bool FindChild(unsigned int parent, const wchar_t* item, TStream& rec) const;
    int IndexOf(unsigned int id) const;
    unsigned char Create(unsigned char kind, unsigned int parentID, unsigned int second,
                         unsigned int third, const VCM::CString& name,
                         const VCM::CString& description, const VCM::CArray<unsigned int>& p1a,
                         const VCM::CArray<unsigned int>& p1b, const VCM::CArray<unsigned int>& p2a,
                         const VCM::CArray<unsigned int>& p2b, bool flag, unsigned int* newID);
    // The call's result; on 0 the tree is asked for again.
    unsigned char Write(unsigned short code, VCM::CBuffer& msg, bool noTimeLimit = false);

    VCM::CArray<TStream> m_aStreams;                   // sorted once complete
    VCM::CMap<unsigned int, VCM::CString> m_oPaths;    // stream id -> "main/dev/fix"
    VCM::CMap<unsigned int, VCM::CString> m_oAltPaths; // stream id -> alternative path text
    bool m_bComplete = false;                          // message 2 since the last 0 or Reset
};

} // namespace TARNIX::VRO
