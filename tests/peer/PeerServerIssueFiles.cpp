// The attachments of issues (PeerIssueFiles.h): view call 53 {task flag} gives a pending
// attachment list (object type 36) of issues' or of project items' attachments, a generic list
// whose request carries the issue ID as filter entry 3; adds (1), deletes (2) and updates (3)
// change the store; message 5 {ID} begins an upload whose blocks (6) are kept until call 7; message
// 8 {ID} asks for the contents, sent in 1024-byte blocks (3) and ended by 4, or refused by 5.

#include "peer/PeerIssueFiles.h"
#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <algorithm>

namespace TARNIX::TEST
{

namespace
{

// Keeps issue and project item attachments in one locked store and answers a client's list, edit,
// upload and download requests on them. A view call makes a list object whose handle remembers
// which of the two kinds it serves, and later calls on that handle look the kind up again. Edits
// are noted in the transcript before a planned refusal is taken, so refused attempts show there
// too. An upload gathers per session and handle and reaches the store when its closing call comes.
// Store methods lock for themselves and hand out copies, so sending runs without the lock.
constexpr uint8_t kTypeIssueFiles = 36;

// The upload under way per handle (the server thread only).
struct TUpload
{
    uint32_t m_nID = 0;
    std::string m_strData;
    int m_nBlocks = 0;
};
// Keyed by session address and then by handle, so equal handles in two sessions keep separate
// uploads.
std::map<const void*, std::map<uint16_t, TUpload>>& Uploads()
{
    static std::map<const void*, std::map<uint16_t, TUpload>> uploads;
    return uploads;
}
// The lists of project items' attachments per session (the server thread only).
std::map<const void*, std::map<uint16_t, bool>>& TaskLists()
{
    static std::map<const void*, std::map<uint16_t, bool>> lists;
    return lists;
}

// Walks the entries {ID u16, size u16, bytes} and returns the first one with ID 3 and size 4;
// entries of other IDs or sizes are stepped over. A filter of length 8 holding ID 3, size 4 and
// value 7 gives 7. Without such an entry the result is 0.
uint32_t IssueOfFilter(CPeerReader& in)
{
    if (in.Left() < 2)
        return 0;
    const uint16_t length = in.U16();
    const std::string blob = in.Bytes(std::min<size_t>(length, in.Left()));
    CPeerReader filter(blob);
    while (filter.Left() >= 4)
    {
        const uint16_t id = filter.U16();
        const uint16_t size = filter.U16();
        // An entry claiming more bytes than remain ends the walk, and the issue counts as 0.
        if (filter.Left() < size)
            break;
        const std::string bytes = filter.Bytes(size);
        CPeerReader value(bytes);
        if (id == 3 && size == 4)
            return value.U32();
    }
    return 0;
}

// Field order must match ReadRecord. Neither the contents nor the item flag travels in a record.
std::string FileRecord(const TModelIssueFile& file)
{
    return CPeerWriter()
        .U32(file.m_nID)
        .U32(file.m_nIssue)
        .Text(file.m_strName)
        .Text(file.m_strType)
        .Get();
}

TModelIssueFile ReadRecord(CPeerReader& in)
{
    TModelIssueFile file;
    file.m_nID = in.U32();
    file.m_nIssue = in.U32();
    file.m_strName = in.Text();
    file.m_strType = in.Text();
    return file;
}

} // namespace

// The ID in the passed record is overwritten. The parameter is a copy, so the caller learns the
// new ID from the return value alone.
uint32_t CPeerIssueFiles::Add(TModelIssueFile file)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    file.m_nID = ++m_nNextID;
    m_aFiles.push_back(file);
    return file.m_nID;
}

// Contents and the item flag stay as stored, so an update cannot move an attachment between the
// issue and item lists.
bool CPeerIssueFiles::Update(const TModelIssueFile& file)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (TModelIssueFile& one : m_aFiles)
        if (one.m_nID == file.m_nID)
        {
            one.m_nIssue = file.m_nIssue;
            one.m_strName = file.m_strName;
            one.m_strType = file.m_strType;
            return true;
        }
    return false;
}

bool CPeerIssueFiles::Delete(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = std::find_if(m_aFiles.begin(), m_aFiles.end(),
                                 [&](const TModelIssueFile& one) { return one.m_nID == id; });
    if (it == m_aFiles.end())
        return false;
    m_aFiles.erase(it);
    return true;
}

bool CPeerIssueFiles::SetContent(uint32_t id, const std::string& content)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (TModelIssueFile& one : m_aFiles)
        if (one.m_nID == id)
        {
            one.m_strContent = content;
            return true;
        }
    return false;
}

// Both keys must match: issue 7 and project item 7 have separate attachments.
std::vector<TModelIssueFile> CPeerIssueFiles::GetFiles(uint32_t issue, bool task) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::vector<TModelIssueFile> out;
    for (const TModelIssueFile& one : m_aFiles)
        if (one.m_nIssue == issue && one.m_bTask == task)
            out.push_back(one);
    return out;
}

// Leaves out untouched when the ID is unknown.
bool CPeerIssueFiles::Find(uint32_t id, TModelIssueFile& out) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (const TModelIssueFile& one : m_aFiles)
        if (one.m_nID == id)
        {
            out = one;
            return true;
        }
    return false;
}

void CPeerIssueFiles::Note(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aTranscript.push_back(line);
}

std::vector<std::string> CPeerIssueFiles::GetTranscript() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aTranscript;
}

// Holds one refusal per kind; a second call before the first is taken replaces it. A result of 0
// reads as no refusal in TakeRefusal.
void CPeerIssueFiles::RefuseNext(const std::string& kind, uint8_t result)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mRefusals[kind] = result;
}

// Removes the refusal it returns, so it hits one request and the next of that kind goes through.
uint8_t CPeerIssueFiles::TakeRefusal(const std::string& kind)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mRefusals.find(kind);
    if (it == m_mRefusals.end())
        return 0;
    const uint8_t result = it->second;
    m_mRefusals.erase(it);
    return result;
}

// Returns false when the object type or call is not handled here; a refused request still returns
// true, since it was answered.
bool CPeerServer::OnIssueFiles(TSession& session, const TPeerFrame& frame, uint8_t type)
{
    CPeerIssueFiles& store = m_oModel.IssueFiles();
    if (type == kTypeReposView)
    {
        if (frame.m_nCode != 53)
            return false;
        if (!session.m_bLoggedIn)
        {
            Reply(session, frame, 4);
            return true;
        }
        const uint32_t repos = session.m_mObjects[frame.m_nHandle].m_nRepos;
        CPeerReader args(frame.m_strBody);
        // An empty body means issue attachments; the length test must come before the read.
        const bool task = args.Left() >= 1 && args.U8() != 0;
        const uint16_t handle = NewObject(session, kTypeIssueFiles, repos);
        // Later requests on this handle do not carry the flag, so it is stored here.
        TaskLists()[&session][handle] = task;
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        return true;
    }
    if (type != kTypeIssueFiles)
        return false;
    CPeerReader in(frame.m_strBody);
    // Creates an empty entry on first use. The reference stays valid until call 200 erases the
    // entry, so nothing may use it after that.
    TUpload& upload = Uploads()[&session][frame.m_nHandle];
    const bool task = TaskLists()[&session][frame.m_nHandle];
    switch (frame.m_nCode)
    {
    case 0:
    {
        const uint32_t issue = IssueOfFilter(in);
        for (const TModelIssueFile& file : store.GetFiles(issue, task))
            session.Send(frame.m_nHandle, 0, FileRecord(file));
        session.Send(frame.m_nHandle, 1, "");
        return true;
    }
    case 1:
    {
        TModelIssueFile file = ReadRecord(in);
        file.m_bTask = task;
        store.Note("add " + file.m_strName + " to " + std::string(task ? "item " : "") +
                   std::to_string(file.m_nIssue));
        if (const uint8_t refused = store.TakeRefusal("add"))
        {
            Reply(session, frame, refused);
            return true;
        }
        // The reply is built after the ID is set, so the client receives the stored ID.
        file.m_nID = store.Add(file);
        Reply(session, frame, 0, FileRecord(file));
        return true;
    }
    case 2:
    {
        const uint32_t id = in.U32();
        store.Note("delete " + std::to_string(id));
        const uint8_t refused = store.TakeRefusal("delete");
        // Delete runs only without a refusal. With refusal 4 set, the first request replies 4 and
        // keeps the file, the second replies 0 and a third, for the now unknown ID, replies 1.
        Reply(session, frame, refused ? refused : (store.Delete(id) ? 0 : 1));
        return true;
    }
    case 3:
    {
        const TModelIssueFile file = ReadRecord(in);
        store.Note("update " + std::to_string(file.m_nID) + " " + file.m_strName);
        const uint8_t refused = store.TakeRefusal("update");
        Reply(session, frame, refused ? refused : (store.Update(file) ? 0 : 1));
        return true;
    }
    // Starting over drops blocks left from an unfinished upload. Calls 5 and 6 send no reply; the
    // result comes with call 7.
    case 5:
        upload = TUpload();
        upload.m_nID = in.U32();
        return true;
    case 6:
        upload.m_strData += in.Block();
        ++upload.m_nBlocks;
        return true;
    case 7:
    {
        // A 2500-byte upload to ID 5 in three blocks is noted as "upload 5 2500 in 3".
        store.Note("upload " + std::to_string(upload.m_nID) + " " +
                   std::to_string(upload.m_strData.size()) + " in " +
                   std::to_string(upload.m_nBlocks));
        Reply(session, frame, store.SetContent(upload.m_nID, upload.m_strData) ? 0 : 1);
        // Cleared whether or not the ID was known, so the next upload starts without these bytes.
        upload = TUpload();
        return true;
    }
    case 8:
    {
        const uint32_t id = in.U32();
        store.Note("download " + std::to_string(id));
        TModelIssueFile file;
        if (!store.Find(id, file))
        {
            session.Send(frame.m_nHandle, 5, "");
            return true;
        }
        // 2500 bytes go out as blocks of 1024, 1024 and 452. Empty contents send no block, just
        // the end message.
        for (size_t at = 0; at < file.m_strContent.size(); at += 1024)
            session.Send(frame.m_nHandle, 3,
                         CPeerWriter().Block(file.m_strContent.substr(at, 1024), false).Get());
        session.Send(frame.m_nHandle, 4, "");
        return true;
    }
    case 200:
        store.Note("release");
        Uploads()[&session].erase(frame.m_nHandle);
        TaskLists()[&session].erase(frame.m_nHandle);
        return true;
    default:
        return false;
    }
}

} // namespace TARNIX::TEST
