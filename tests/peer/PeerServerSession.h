#pragma once

// What the stateful test server keeps of one connection and of the objects it made on it;
// shared by the server's source files, never by its users.

#include "peer/PeerMergePlan.h"
#include "peer/PeerServer.h"

#include <sys/socket.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// Object types of message 6, as the client maps them.
inline constexpr uint8_t kTypeReposView = 1;
inline constexpr uint8_t kTypeUserList = 4;
inline constexpr uint8_t kTypeGroupList = 5;
inline constexpr uint8_t kTypeStreamList = 10;
inline constexpr uint8_t kTypeSubmit = 11;
inline constexpr uint8_t kTypeIssues = 13;
inline constexpr uint8_t kTypeIssueTemplates = 14;
inline constexpr uint8_t kTypeIssueTypes = 15;
inline constexpr uint8_t kTypeIssueStates = 16;
inline constexpr uint8_t kTypeIssueActions = 17;
inline constexpr uint8_t kTypeIssueFields = 18;
inline constexpr uint8_t kTypeUpdate = 27;
inline constexpr uint8_t kTypeFileTypes = 28;
inline constexpr uint8_t kTypePolicySets = 26;
inline constexpr uint8_t kTypeEvents = 24;
inline constexpr uint8_t kTypeScripts = 30;
inline constexpr uint8_t kTypeChangeItemSync = 37;
inline constexpr uint8_t kTypeMerge = 31;
inline constexpr uint8_t kTypeUnshelve = 38;
inline constexpr uint8_t kTypeSyncProxy = 45;
inline constexpr uint8_t kTypeQuickMerge = 41;
inline constexpr uint8_t kTypeSlowMerge = 46;
inline constexpr uint8_t kTypeFileHashes = 42; // the file-hash lists of a stream
inline constexpr uint8_t kTypeReportList = 33;
inline constexpr uint8_t kTypeXMLGenerator = 34;      // a report's data (PeerServerReports.cpp)
inline constexpr uint8_t kTypeReportTemplates = 35;   // report templates (PeerServerReportDefs.cpp)
inline constexpr uint8_t kTypeFileList = 0;           // the listing of one folder of a stream
inline constexpr uint8_t kTypeChangeList = 7;         // a stream's submitted changesets
inline constexpr uint8_t kTypeFileRevisions = 9;      // the revision list of one file of a stream
inline constexpr uint8_t kTypeFileHistory = 43;       // a file's history in a stream
inline constexpr uint8_t kTypeCustomActions = 40;     // the custom actions or properties
inline constexpr uint8_t kTypeSharedFolders = 44;     // the shared-folder links of a stream
inline constexpr uint8_t kTypeFileSearch = 55;        // a search of a stream's files
inline constexpr uint8_t kTypeStreamData = 49;        // the project items (PeerServerProjects.cpp)
inline constexpr uint8_t kTypeMergeRules = 47;        // the merge rules (PeerServerMergeRules.cpp)
inline constexpr uint8_t kTypeMergeRuleChanges = 48;  // the changesets along a merge rule
inline constexpr uint8_t kTypeStreamDataHistory = 50; // their history (PeerServerItemHistory.cpp)
inline constexpr uint8_t kTypeStreamDataStats = 53;   // PeerServerProjectStats.cpp
inline constexpr uint8_t kTypeAnnotate = 39; // an annotate request (PeerServerAnnotate.cpp)

// The bodies of the messages that carry a content in blocks of 16 KiB (a block's length has
// 15 bits).
inline std::vector<std::string> ContentBlocks(const std::string& content)
{
    std::vector<std::string> blocks;
    for (size_t at = 0; at < content.size(); at += 16384)
        blocks.push_back(CPeerWriter().Block(content.substr(at, 16384), false).Get());
    return blocks;
}

// A path as the client writes it (u16 length, then every item with a zero byte) in the
// model's form, "/a/b"; the empty path is the root "/".
std::string ReadPeerPath(CPeerReader& in);
// "/a/b" as the wire writes a path; "/" is empty.
std::string WirePeerPath(const std::string& path);
// The time of a changeset as the lists send it (seven u16 fields, UTC): the time it was stored
// when the model stamped it, else the fixed time the tests know (seven fields of its own).
std::string WireChangesetTime(const TModelChangeset& change, const std::string& fixed);
// A path of raw items, as they stand (hostile mode sends whatever a test asks).
std::string WireItems(const std::vector<std::string>& items);
// The content of a revision the model holds; false when it has none.
bool RevisionContent(const CPeerModel& model, uint32_t file, uint32_t number, std::string& out);
// An issue's record as the issue lists send it.
std::string IssueRecord(const TModelIssue& issue);
// The records of the issue type and action lists (PeerServerIssueAdmin.cpp); a type's child
// lists only to servers that have them.
std::string IssueTypeRecord(const TModelIssueType& type, bool lists);
std::string IssueActionRecord(const TModelIssueAction& action);
// The records of one issue metadata list: the type, state, field or action list.
std::vector<std::string> IssueRecords(const CPeerModel& model, uint8_t type, bool typeLists);

// What the server keeps of one submit object.
struct TSubmitObject
{
    bool m_bStarted = false;   // call 0 was answered
    uint32_t m_nStream = 0;    // from the start
    uint32_t m_nWorkspace = 0; // from the start
    std::string m_strIdentity; // the workspace's identity, from the start; empty when not sent
    std::string m_strClient;   // "user@host" of the session, or the import's client text
    std::string m_strDescription;
    std::vector<std::pair<uint32_t, uint32_t>> m_aIssues; // issue and action, from the start
    std::vector<uint32_t> m_aTasks;                       // task IDs, from the start
    std::vector<TModelSubmitItem> m_aItems;               // collected so far
    bool m_bStreaming = false;                            // the last item's content is still coming
    std::string m_strFault;   // the first thing wrong with what came; empty if none
    bool m_bFinished = false; // message 10 came
    // A server that keeps a changeset only on message 11 (CPeerServer::SetKeepOnConfirm): the
    // changeset stored on message 10 and the model as it was before it, until 11 comes; the
    // changeset is withdrawn when the connection ends first.
    uint32_t m_nUnconfirmed = 0;
    std::shared_ptr<const CPeerModel::TSnapshot> m_pBefore;
};

// What the server keeps of one update object.
struct TUpdateObject
{
    uint32_t m_nWorkspace = 0; // named by the view's call 20
    std::string m_strIdentity; // the workspace's identity, likewise
    uint32_t m_nStream = 0;    // likewise; a stream of the view's repository
    bool m_bStarted = false;   // call 0 was answered
    bool m_bFailed = false;    // the client sent 1: its message 2 gets no 18
    bool m_bHeadOnly = false;  // the start asked for head revisions only
};

// What a change-item sync object gathers of the changesets the client shelves, by the
// client's name of each changeset, until call 9 stores one as a shelveset.
struct TShelvingObject
{
    struct TDraft
    {
        std::string m_strDescription;
        std::map<uint32_t, TModelShelvedItem> m_mItems; // by item number
        std::map<uint32_t, bool> m_mDelta;              // items whose content came as a delta
        std::set<uint32_t> m_aShelved;                  // items the shelve sent (content, or 11)
    };
    std::map<std::string, TDraft> m_mDrafts;
    // The identities (20 bytes each) of the connection and the workspace database that
    // began the running push.
    std::string m_strPushClient;
    std::string m_strPushWorkspace;
    // The content being streamed (6, then 7 blocks, then 8); m_pItem is null between them.
    TModelShelvedItem* m_pItem = nullptr;
    bool m_bDelta = false;
    std::string m_strData;
};

// What the server keeps of one stream merge object.
struct TMergeObject
{
    uint32_t m_nWorkspace = 0;    // named by the view's call 36
    uint32_t m_nStream = 0;       // the workspace's stream, which the merge goes into
    uint32_t m_nSource = 0;       // message 3; the stream's parent when the client names none
    uint16_t m_nView = 0;         // the view that made it
    bool m_bStarted = false;      // call 0 was answered
    TPeerMergeRequest m_oRequest; // the set-up as it came
};

// What the server keeps of one quick merge object (PeerServerQuickMerge.cpp).
struct TQuickMergeObject
{
    bool m_bStarted = false;     // call 0 was answered
    uint32_t m_nDestination = 0; // from the start
    uint32_t m_nSource = 0;      // the source changeset
    std::string m_strDescription;
    enum TOutcome
    {
        NONE,    // not started, or refused
        READY,   // merged on the server: the finalise stores m_aItems
        NOTHING, // the changeset is in the destination already
        FAILED,  // a conflict or a problem: nothing is stored
        STORED,  // the finalise stored it
    } m_eOutcome = NONE;
    std::vector<TModelSubmitItem> m_aItems; // the destination's changeset
};

// What the server keeps of one slow merge object (PeerServerSlowMerge.cpp).
struct TSlowMergeObject
{
    std::vector<std::string> m_aChanges; // message 11, in order
    bool m_bStarted = false;             // call 0 was answered
    bool m_bDownloaded = false;          // the download was sent whole
    uint32_t m_nDestination = 0;
    std::vector<uint32_t> m_aSources;            // the source changesets merged
    std::map<uint32_t, TPeerMergeItem> m_mItems; // what was sent, by item number
    bool m_bUploading = false;                   // call 1 was answered
    std::string m_strDescription;                // from call 1
    std::vector<TModelSubmitItem> m_aItems;      // the merged items the client sent
    std::map<uint32_t, bool> m_mTaken;           // item numbers the client sent
    // The merged content of message 4 while its 5 and 6 come; 0 between them.
    uint32_t m_nStreaming = 0;
    std::string m_strData;
    std::string m_strFault; // the first thing wrong with the upload; empty if none
};

// What the server keeps of one file search (PeerServerSearch.cpp): the results found at the
// start, handed out a batch per call 1.
struct TSearchObject
{
    struct TResult
    {
        std::string m_strPath;
        uint32_t m_nFile = 0;
        uint32_t m_nRevision = 0;
        std::vector<std::pair<uint32_t, std::string>> m_aLines; // every matching line
    };
    bool m_bStarted = false;
    std::vector<TResult> m_aResults;
    size_t m_nNext = 0; // the first result not yet sent
};

// A report's stylesheet coming in pieces on a report list.
struct TReportUpload
{
    uint32_t m_nReport = 0;
    bool m_bIntermediary = false;
    std::string m_strText;
    int m_nPieces = 0;
};

struct TServerObject
{
    uint8_t m_nType = 0;
    uint32_t m_nRepos = 0;  // the repository of a view and of what it made
    uint32_t m_nStream = 0; // the stream and file of a file's history
    uint32_t m_nFile = 0;
    std::unique_ptr<TSubmitObject> m_pSubmit;
    std::unique_ptr<TUpdateObject> m_pUpdate;
    std::unique_ptr<TShelvingObject> m_pShelving;
    std::unique_ptr<TMergeObject> m_pMerge;
    std::unique_ptr<TQuickMergeObject> m_pQuickMerge;
    std::unique_ptr<TSlowMergeObject> m_pSlowMerge;
    std::unique_ptr<TSearchObject> m_pSearch;
    std::unique_ptr<TReportUpload> m_pReportUpload; // a stylesheet on its way in
};

struct CPeerServer::TSession
{
    // What the fault switch makes of a message the server sends.
    enum TSendFault
    {
        SEND_AS_ALWAYS,
        SEND_NOT_AND_DROP, // the connection goes instead
        SEND_AND_DROP,     // the connection goes once it is written
        SEND_ALTERED,      // it goes out with the last byte of its body changed
    };
    // Queues a frame; the server's loop writes it as the socket takes it. Nothing is queued
    // once the connection is being dropped. A long answer (a whole tree's contents) goes out
    // while it is being queued, so that the client can work on its start meanwhile.
    void Queue(const std::string& frame)
    {
        if (m_bDropping)
            return;
        m_strOut += frame;
        FlushSome();
    }
    void Send(uint16_t handle, uint16_t code, const std::string& body)
    {
        const TSendFault fault = m_fnSendFault ? m_fnSendFault(handle, code) : SEND_AS_ALWAYS;
        if (fault == SEND_ALTERED)
        {
            std::string altered = body;
            if (!altered.empty())
                altered.back() = static_cast<char>(altered.back() ^ 0x20);
            Queue(EncodePeerOneWay(handle, code, altered, TPeerChecksum::RIGHT));
            return;
        }
        if (fault != SEND_NOT_AND_DROP)
            Queue(EncodePeerOneWay(handle, code, body, TPeerChecksum::RIGHT));
        if (fault != SEND_AS_ALWAYS)
            m_bDropping = true;
    }
    // The content in data messages of 16 KiB blocks (the bodies ContentBlocks makes), each one
    // put to the fault switch when a fault armed there could fire on them.
    void SendBlocks(uint16_t handle, uint16_t code, const std::string& content)
    {
        if (m_fnSendFault && (!m_fnMaySendFault || m_fnMaySendFault(handle, code)))
        {
            for (const std::string& block : ContentBlocks(content))
                Send(handle, code, block);
            return;
        }
        if (m_bDropping)
            return;
        AppendPeerBlockFrames(m_strOut, handle, code, content);
        FlushSome();
    }
    // Writes what the socket takes now each time another 16 KiB is queued, so that the client
    // has the start of a long answer at once and a full socket is not tried at every frame; a
    // broken connection is found by the server's loop at its next flush.
    void FlushSome()
    {
        if (m_strOut.size() < m_nTried + (size_t{1} << 14))
            return;
        Flush();
        m_nTried = m_strOut.size();
    }
    // Writes what the socket takes now; false when the connection is gone, or was dropped
    // and everything queued before is written.
    bool Flush()
    {
        while (m_nOutPos < m_strOut.size())
        {
            const ssize_t sent = ::send(m_nSocket, m_strOut.data() + m_nOutPos,
                                        m_strOut.size() - m_nOutPos, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                break;
            if (sent <= 0)
                return false;
            m_nOutPos += static_cast<size_t>(sent);
        }
        if (m_nOutPos == m_strOut.size())
        {
            m_strOut.clear();
            m_nOutPos = 0;
            m_nTried = 0;
        }
        else if (m_nOutPos >= (size_t{1} << 22) && m_nOutPos * 2 >= m_strOut.size())
        {
            // What was written goes, so that a long answer does not keep it all.
            m_strOut.erase(0, m_nOutPos);
            m_nOutPos = 0;
            m_nTried = m_strOut.size();
        }
        return !m_bDropping || !m_strOut.empty();
    }

    int m_nSocket = -1;
    std::string m_strOut; // frames queued; those before m_nOutPos are written
    size_t m_nOutPos = 0;
    size_t m_nTried = 0; // the size of m_strOut at FlushSome's last write
    CPeerStreamDecoder m_oDecoder;
    std::string m_strUser;      // named by the opening login message
    std::string m_strHost;      // the client's host, likewise
    std::string m_strChallenge; // sent with message 1
    bool m_bLoggedIn = false;
    uint16_t m_nNextHandle = 50;
    std::map<uint16_t, TServerObject> m_mObjects;
    bool m_bDropping = false;        // a fault closes the connection once the queue is written
    std::vector<TPeerFrame> m_aHeld; // client messages a fault holds back until released
    std::function<TSendFault(uint16_t handle, uint16_t code)> m_fnSendFault; // set by it
    // False when no fault armed now could fire on a message of the handle and code; set with it.
    std::function<bool(uint16_t handle, uint16_t code)> m_fnMaySendFault;
};

} // namespace TARNIX::TEST
