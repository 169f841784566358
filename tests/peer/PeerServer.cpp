#include "peer/PeerServer.h"
#include "peer/PeerReinstate.h"

#include "peer/PeerScript.h"
#include "peer/PeerServerSession.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace TARNIX::TEST
{

namespace
{

constexpr uint16_t kUserListHandle = 1;
constexpr uint16_t kGroupListHandle = 2;

// A list of u32 IDs: the count, then the values.
std::string Ids(const std::vector<uint32_t>& ids)
{
    CPeerWriter out;
    out.U32(static_cast<uint32_t>(ids.size()));
    for (uint32_t id : ids)
        out.U32(id);
    return out.Get();
}

// A stream as the stream list sends it: ID, the folder that holds it (0 at the top), name,
// description, root folder, folder flag, its four permission lists (own and inherited file
// permissions, own and inherited stream permissions); then, for a stream in a
// hierarchy, a locked one, one with merge rules or one a project item owns, the hierarchy lists
// (its ancestors nearest first, and the streams whose hierarchy parent it is), the last parent
// reference (0), no component entries, the lock holder's user ID and the merge-rule word; for
// one a project item owns, the 2011.1 tail after them: a 0 flag, no alternative path, a 0 switch
// and the item's ID.
std::string StreamRecord(const TModelStream& stream, const std::string& permissions,
                         const std::vector<uint32_t>& ancestors,
                         const std::vector<uint32_t>& children, uint32_t lockUserID,
                         uint32_t mergeRules, uint32_t projectItem)
{
    CPeerWriter out;
    out.U32(stream.m_nID)
        .U32(stream.m_nParent)
        .Text(stream.m_strName)
        .Text(stream.m_strDescription);
    out.U32(stream.m_nRootFolder).U8(stream.m_bFolder ? 1 : 0).Bytes(permissions);
    if (lockUserID != 0 || mergeRules != 0 || projectItem != 0 || !ancestors.empty() ||
        !children.empty())
        out.Bytes(Ids(ancestors))
            .Bytes(Ids(children))
            .U32(0)
            .U32(0)
            .U32(lockUserID)
            .U32(mergeRules);
    if (projectItem != 0)
        out.U8(0).Bytes(WirePeerPath("")).U32(0).U32(projectItem);
    return out.Get();
}

// The records of one issue metadata list: the type, state or action list.
std::string IssueFieldRecord(const TModelIssueField& one);

} // namespace

std::vector<std::string> IssueRecords(const CPeerModel& model, uint8_t type, bool typeLists)
{
    std::vector<std::string> records;
    if (type == kTypeIssueTypes)
        for (const TModelIssueType& one : model.GetIssueTypes())
            records.push_back(IssueTypeRecord(one, typeLists));
    else if (type == kTypeIssueStates)
        for (const TModelIssueState& one : model.GetIssueStates())
            records.push_back(CPeerWriter()
                                  .U32(one.m_nID)
                                  .U32(one.m_nType)
                                  .Text(one.m_strName)
                                  .Text(one.m_strLabel.empty() ? one.m_strName : one.m_strLabel)
                                  .U8(one.m_nImage)
                                  .U8(one.m_bActive ? 1 : 0)
                                  .U8(one.m_bChangeAccept ? 1 : 0)
                                  .U32(one.m_nActivation)
                                  .Bytes(Ids(one.m_aEditable))
                                  .Bytes(Ids(one.m_aActions))
                                  .Get());
    else if (type == kTypeIssueFields)
        for (const TModelIssueField& one : model.GetIssueFields())
            records.push_back(IssueFieldRecord(one));
    else
        for (const TModelIssueAction& one : model.GetIssueActions())
            records.push_back(IssueActionRecord(one));
    return records;
}

namespace
{

// A property list as it came: its u16 length and the entries.
std::string ReadProps(CPeerReader& in)
{
    const uint16_t n = in.U16();
    return CPeerWriter().U16(n).Get() + in.Bytes(n);
}

std::string IssueFieldRecord(const TModelIssueField& one)
{
    CPeerWriter out;
    out.U32(one.m_nID).U32(one.m_nType).Text(one.m_strName).Text(one.m_strLabel);
    out.Text(one.m_strDefault).U8(one.m_nValueType).U8(one.m_bMultiLine ? 1 : 0);
    out.U32(one.m_nMaxChars).U32(static_cast<uint32_t>(one.m_nMin));
    out.U32(static_cast<uint32_t>(one.m_nMax)).Text(one.m_strValues);
    return out.Get();
}

// A field as the client writes it, after its ID when it sends one.
TModelIssueField ReadIssueField(CPeerReader& in, bool withID)
{
    TModelIssueField field;
    if (withID)
        field.m_nID = in.U32();
    field.m_nType = in.U32();
    field.m_strName = in.Text();
    field.m_strLabel = in.Text();
    field.m_strDefault = in.Text();
    field.m_nValueType = in.U8();
    field.m_bMultiLine = in.U8() != 0;
    field.m_nMaxChars = in.U32();
    field.m_nMin = static_cast<int32_t>(in.U32());
    field.m_nMax = static_cast<int32_t>(in.U32());
    field.m_strValues = in.Text();
    return field;
}

} // namespace

std::string IssueRecord(const TModelIssue& issue)
{
    CPeerWriter out;
    out.U32(issue.m_nID).Text(issue.m_strRef).U32(issue.m_nType).U32(issue.m_nState);
    out.U32(issue.m_nOwner).U32(issue.m_nReview);
    out.Bytes(issue.m_strProps.empty() ? CPeerWriter().U16(0).Get() : issue.m_strProps);
    out.U8(0).U8(0); // no children, no parent
    return out.Get();
}

// A path as the client writes it (u16 length, then every item with a zero byte) in the
// model's form, "/a/b"; the empty path is the root "/".
std::string ReadPeerPath(CPeerReader& in)
{
    const uint16_t n = in.U16();
    const std::string stored = in.Bytes(n);
    std::string path;
    size_t from = 0;
    while (from < stored.size())
    {
        const size_t end = stored.find('\0', from);
        if (end == std::string::npos)
            throw std::runtime_error("a path item without its zero byte");
        path += "/" + stored.substr(from, end - from);
        from = end + 1;
    }
    return path.empty() ? "/" : path;
}

CPeerServer::CPeerServer(CPeerModel& model) : m_oModel(model) {}

CPeerServer::~CPeerServer()
{
    Stop();
}

void CPeerServer::Start()
{
    Start(0);
}

void CPeerServer::Start(unsigned short port)
{
    m_nListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nListener < 0)
        throw std::runtime_error("socket failed");
    const int on = 1;
    ::setsockopt(m_nListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const auto bound = [&]
    { return ::bind(m_nListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0; };
    bool ok = bound();
    if (!ok && port != 0)
    {
        // Taken by another program: any free port serves as well.
        address.sin_port = 0;
        ok = bound();
    }
    if (!ok || ::listen(m_nListener, 16) != 0)
        throw std::runtime_error("bind or listen failed");
    socklen_t length = sizeof(address);
    ::getsockname(m_nListener, reinterpret_cast<sockaddr*>(&address), &length);
    m_nPort = ntohs(address.sin_port);
    if (::pipe2(m_nWake, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    m_oThread = std::thread([this] { Run(); });
}

void CPeerServer::Stop()
{
    if (m_oThread.joinable())
    {
        const char stop = 's';
        [[maybe_unused]] const ssize_t written = ::write(m_nWake[1], &stop, 1);
        m_oThread.join();
    }
    for (auto& session : m_aSessions)
        ::close(session->m_nSocket);
    m_aSessions.clear();
    m_nConnections = 0;
    for (int* fd : {&m_nListener, &m_nWake[0], &m_nWake[1]})
        if (*fd >= 0)
        {
            ::close(*fd);
            *fd = -1;
        }
}

std::vector<std::string> CPeerServer::GetUnhandled() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aUnhandled;
}

std::vector<std::string> CPeerServer::GetRefusals() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aRefusals;
}

std::vector<std::string> CPeerServer::GetSubmitIssues() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aSubmitIssues;
}

std::vector<std::string> CPeerServer::GetStreamCreates() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aCreates;
}

std::vector<std::string> CPeerServer::GetStreamUpdates() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aUpdates;
}

std::vector<std::string> CPeerServer::GetFileSearches() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aSearches;
}

std::vector<std::string> CPeerServer::GetAnnotations() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aAnnotations;
}

std::vector<std::string> CPeerServer::GetLinkWrites() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aLinkWrites;
}

std::vector<TPeerMergeRequest> CPeerServer::GetMergeRequests() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aMergeRequests;
}

void CPeerServer::SetHostilePath(const std::vector<std::string>& items)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aHostile = items;
    ++m_nHostileSet;
}

void CPeerServer::Note(std::vector<std::string>& list, const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    list.push_back(line);
}

void CPeerServer::Unhandled(TSession& session, const TPeerFrame& frame, const std::string& what)
{
    Note(m_aUnhandled, what + " code " + std::to_string(frame.m_nCode));
    if (frame.m_nField == 0 || frame.m_nField >= 100)
        Reply(session, frame, 1);
}

void CPeerServer::Run()
{
    for (;;)
    {
        std::vector<pollfd> entries;
        entries.push_back({m_nWake[0], POLLIN, 0});
        entries.push_back({m_nListener, POLLIN, 0});
        for (const auto& session : m_aSessions)
            entries.push_back(
                {session->m_nSocket,
                 static_cast<short>(POLLIN | (session->m_strOut.empty() ? 0 : POLLOUT)), 0});
        // While messages are held the thread looks out for their release now and then.
        if (::poll(entries.data(), entries.size(), m_nHeld > 0 ? 10 : -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (entries[0].revents != 0)
            return;
        ServeReleased();
        if (entries[1].revents & POLLIN)
        {
            const int fd = ::accept4(m_nListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
            {
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
                m_aSessions.push_back(std::make_unique<TSession>());
                m_aSessions.back()->m_nSocket = fd;
                m_nConnections = static_cast<int>(m_aSessions.size());
            }
        }
        // Sessions are read in the order of the entries; closed ones go afterwards.
        std::vector<TSession*> closed;
        for (size_t i = 2; i < entries.size(); ++i)
        {
            if (entries[i].revents == 0)
                continue;
            TSession& session = *m_aSessions[i - 2];
            if ((entries[i].revents & POLLIN) == 0)
            {
                // Room to write, or the connection broke.
                if ((entries[i].revents & POLLOUT) == 0 || !session.Flush())
                    closed.push_back(&session);
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::recv(session.m_nSocket, buffer, sizeof(buffer), 0);
            if (got <= 0)
            {
                closed.push_back(&session);
                continue;
            }
            try
            {
                session.m_oDecoder.Feed(buffer, static_cast<size_t>(got));
                TPeerFrame frame;
                while (session.m_oDecoder.Next(frame))
                    Serve(session, frame);
                if (!session.Flush())
                    closed.push_back(&session);
            }
            catch (const std::exception& e)
            {
                Note(m_aUnhandled, std::string("connection dropped: ") + e.what());
                closed.push_back(&session);
            }
        }
        for (TSession* gone : closed)
        {
            m_nHeld -= static_cast<int>(gone->m_aHeld.size());
            WithdrawUnconfirmed(*gone);
            ::close(gone->m_nSocket);
            for (auto it = m_aSessions.begin(); it != m_aSessions.end(); ++it)
                if (it->get() == gone)
                {
                    m_aSessions.erase(it);
                    break;
                }
        }
        m_nConnections = static_cast<int>(m_aSessions.size());
    }
}

void CPeerServer::Reply(TSession& session, const TPeerFrame& call, uint8_t result,
                        const std::string& body)
{
    session.Queue(EncodePeerFrame(call.m_nField, call.m_nHandle,
                                  static_cast<uint16_t>(call.m_nCode | 0x8000),
                                  std::string(1, static_cast<char>(result)) + body));
}

uint16_t CPeerServer::NewObject(TSession& session, uint8_t type, uint32_t repos)
{
    uint16_t handle = session.m_nNextHandle++;
    while (handle == 0 || session.m_mObjects.count(handle) != 0)
        handle = session.m_nNextHandle++;
    TServerObject& object = session.m_mObjects[handle];
    object.m_nType = type;
    object.m_nRepos = repos;
    if (type == kTypeSubmit)
        object.m_pSubmit = std::make_unique<TSubmitObject>();
    if (type == kTypeUpdate)
        object.m_pUpdate = std::make_unique<TUpdateObject>();
    if (type == kTypeChangeItemSync)
        object.m_pShelving = std::make_unique<TShelvingObject>();
    if (type == kTypeMerge)
        object.m_pMerge = std::make_unique<TMergeObject>();
    session.Send(0, 6, CPeerWriter().U16(handle).U8(type).Get());
    return handle;
}

void CPeerServer::Serve(TSession& session, const TPeerFrame& frame)
{
    if (Faulted(session, frame))
        return;
    if (frame.m_nHandle == 0)
    {
        OnConnection(session, frame);
        return;
    }
    const auto it = session.m_mObjects.find(frame.m_nHandle);
    const uint8_t type = it == session.m_mObjects.end() ? 0 : it->second.m_nType;
    if (it != session.m_mObjects.end() &&
        (type == kTypeFileList || type == kTypeFileRevisions || type == kTypeFileHistory))
    {
        OnQueryList(session, frame, type);
        return;
    }
    if (OnIssueAdmin(session, frame, type))
        return;
    if (OnIssueViewsCall(session, frame, type))
        return;
    if (OnIssueFormLists(session, frame, type))
        return;
    if (OnIssueFiles(session, frame, type))
        return;
    switch (type)
    {
    case kTypeReposView:
        OnView(session, frame);
        return;
    case kTypeIssueRequirements:
        OnIssueRequirements(session, frame);
        return;
    case kTypeStreamList:
        OnStreamList(session, frame);
        return;
    case kTypeSubmit:
        OnSubmit(session, frame);
        return;
    case kTypeIssues:
        OnIssues(session, frame);
        return;
    case kTypeIssueFields:
        OnIssueFields(session, frame);
        return;
    case kTypeUpdate:
        OnUpdate(session, frame);
        return;
    case kTypeChangeItemSync:
        OnChangeItemSync(session, frame);
        return;
    case kTypeSyncProxy:
        OnSyncProxy(session, frame);
        return;
    case kTypeUnshelve:
        OnUnshelve(session, frame);
        return;
    case kTypeAnnotate:
        OnAnnotate(session, frame);
        return;
    case kTypeMerge:
        OnMerge(session, frame);
        return;
    case kTypeQuickMerge:
        OnQuickMerge(session, frame);
        return;
    case kTypeSlowMerge:
        OnSlowMerge(session, frame);
        return;
    case kTypeChangeList:
        if (!OnChangeDescription(session, frame))
            OnQueryList(session, frame, type);
        return;
    case kTypeFileHashes:
        OnFileHashes(session, frame);
        return;
    case kTypeSharedFolders:
        OnSharedFolders(session, frame);
        return;
    case kTypeFileSearch:
        OnFileSearch(session, frame);
        return;
    case kTypeCustomActions:
        OnCustomActions(session, frame);
        return;
    case kTypeStreamData:
        OnStreamData(session, frame);
        return;
    case kTypeMergeRules:
        OnMergeRules(session, frame);
        return;
    case kTypeMergeRuleChanges:
        OnMergeRuleChanges(session, frame);
        return;
    case kTypeStreamDataHistory:
        OnItemHistory(session, frame);
        return;
    case kTypeStreamDataStats:
        OnProjectStats(session, frame);
        return;
    case kTypeIssueTypes:
        if (frame.m_nCode == 6 || frame.m_nCode == 7)
        {
            // A type's form layout: read {type, 0, 0} or stored {type, text}.
            CPeerReader in(frame.m_strBody);
            const uint32_t issueType = in.U32();
            if (frame.m_nCode == 6)
            {
                Reply(session, frame, 0,
                      CPeerWriter().Text(m_oModel.GetIssueTypeXRC(issueType)).Get());
                return;
            }
            const std::string text = in.Text();
            Reply(session, frame, m_oModel.SetIssueTypeXRC(issueType, text) ? 0 : 1);
            return;
        }
        break;
    case kTypeFileTypes:
        OnFileTypeList(session, frame);
        return;
    case kTypePolicySets:
        OnPolicySetList(session, frame);
        return;
    case kTypeEvents:
        OnEventList(session, frame);
        return;
    case kTypeScripts:
        OnScriptList(session, frame);
        return;
    case kTypeUserList:
    case kTypeGroupList:
        OnUserList(session, frame, type);
        return;
    case kTypeReportList:
        OnReportList(session, frame);
        return;
    case kTypeXMLGenerator:
        OnXMLGenerator(session, frame);
        return;
    case kTypeReportTemplates:
        OnReportTemplates(session, frame);
        return;
    default:
        break;
    }
    Note(m_aUnhandled,
         "handle " + std::to_string(frame.m_nHandle) + " code " + std::to_string(frame.m_nCode));
    // A call gets an answer, so that the client never waits for one that never comes.
    if (frame.m_nField == 0 || frame.m_nField >= 100)
        Reply(session, frame, 1);
}

void CPeerServer::SendAftermath(TSession& session)
{
    const auto user = m_oModel.FindUser(session.m_strUser);
    session.m_mObjects[kUserListHandle].m_nType = kTypeUserList;
    session.m_mObjects[kGroupListHandle].m_nType = kTypeGroupList;
    session.Send(0, 6, CPeerWriter().U16(kUserListHandle).U8(kTypeUserList).Get());
    session.Send(0, 8, CPeerWriter().U16(kUserListHandle).Get());
    session.Send(0, 6, CPeerWriter().U16(kGroupListHandle).U8(kTypeGroupList).Get());
    session.Send(0, 9, CPeerWriter().U16(kGroupListHandle).Get());
    session.Send(
        0, 10,
        CPeerWriter().U32(user ? user->m_nID : 0).U32(0).U32(m_oModel.GetServerAccess()).Get());
    SendUserRepos(session);
    session.Send(0, 20, GlobalAccessBody(false));
    session.Send(0, 21, GlobalAccessBody(true));
}

void CPeerServer::SendUserRepos(TSession& session)
{
    std::vector<TPeerRepos> repos;
    for (const TModelRepos& one : m_oModel.GetRepositories())
        repos.push_back({one.m_nID, one.m_strName, one.m_nAccess});
    session.Send(0, 11, CPeerScript::ReposBody(repos));
}

void CPeerServer::OnConnection(TSession& session, const TPeerFrame& frame)
{
    if (OnIssueFormLists(session, frame, 0))
        return;
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 7: // hello
        session.Send(0, 0, CPeerScript::DetailsBody(TPeerDetails()));
        return;
    case 9: // challenge login
    {
        session.m_strHost = in.Text(); // not checked: it names the holder of a lock
        session.m_strUser = in.Text();
        session.m_bLoggedIn = false;
        if (!m_oModel.FindUser(session.m_strUser))
        {
            Note(m_aRefusals, "no user " + session.m_strUser);
            session.Send(0, 1, CPeerWriter().U8(9).Get());
            return;
        }
        session.m_strChallenge =
            "challenge " + std::to_string(m_nPort) + "/" + std::to_string(session.m_nSocket);
        session.Send(0, 1, CPeerWriter().U8(0).Block(session.m_strChallenge, false).Get());
        return;
    }
    case 10: // the answer to the challenge
    {
        const auto user = m_oModel.FindUser(session.m_strUser);
        const bool right =
            user && !session.m_strChallenge.empty() &&
            frame.m_strBody ==
                CPeerScript::Sha1(CPeerScript::LoginDigest(user->m_strName, user->m_strPassword) +
                                  session.m_strChallenge);
        session.m_strChallenge.clear();
        if (!right)
        {
            Note(m_aRefusals, "wrong password of " + session.m_strUser);
            session.Send(0, 2, CPeerWriter().U8(13).Get());
            return;
        }
        session.m_bLoggedIn = true;
        session.Send(0, 2, CPeerWriter().U8(0).Get());
        session.Send(0, 14, "");
        SendAftermath(session);
        return;
    }
    case 36: // plain login
    {
        session.m_strHost = in.Text();
        session.m_strUser = in.Text();
        const std::string password = in.Text();
        const auto user = m_oModel.FindUser(session.m_strUser);
        if (!user || user->m_strPassword != password)
        {
            Note(m_aRefusals, "plain login of " + session.m_strUser + " refused");
            session.Send(0, 23, CPeerWriter().U8(4).Get());
            return;
        }
        session.m_bLoggedIn = true;
        session.Send(0, 14, "");
        SendAftermath(session);
        return;
    }
    case 4: // open a repository view
    {
        const uint32_t repos = in.U32();
        if (!session.m_bLoggedIn || !m_oModel.FindRepos(repos))
        {
            Reply(session, frame, 4);
            return;
        }
        const uint16_t handle = NewObject(session, kTypeReposView, repos);
        SendReposViewState(session, handle, repos);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        return;
    }
    case 5:  // a new repository
    case 6:  // a repository deleted
    case 33: // the server-wide file permissions
    case 34: // and stream permissions
        OnReposAdmin(session, frame);
        return;
    case 28: // the issue template list
        SendIssueTemplates(session, frame);
        return;
    case 22: // the issue type list
    case 23: // the issue state list
    case 24: // the issue action list
    case 27: // the issue field list
    {
        if (!session.m_bLoggedIn)
        {
            Reply(session, frame, 4);
            return;
        }
        const uint8_t type = frame.m_nCode == 27
                                 ? kTypeIssueFields
                                 : static_cast<uint8_t>(kTypeIssueTypes + (frame.m_nCode - 22));
        const uint16_t handle = NewObject(session, type, 0);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        session.Send(handle, 0, "");
        for (const std::string& record : IssueRecords(m_oModel, type, SendsTypeLists()))
            session.Send(handle, 1, record);
        session.Send(handle, 2, "");
        return;
    }
    case 1: // the event log
        BeginEventList(session, frame);
        return;
    case 16: // the server's scripts
        BeginScriptList(session, frame);
        return;
    case 32: // a custom action performed
        PerformCustomAction(session, frame);
        return;
    case 3: // the policy-set list
        BeginPolicySetList(session, frame);
        return;
    case 29: // the file-type list of the server
        BeginFileTypeList(session, frame);
        return;
    case 31: // the custom-action list, filtered by its request
    {
        if (!session.m_bLoggedIn)
        {
            Reply(session, frame, 4);
            return;
        }
        const uint16_t handle = NewObject(session, kTypeCustomActions, 0);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        return;
    }
    case 20: // compression acknowledged: the server never asks for it
    case 21: // echo reply
    case 30: // notifications on or off
        return;
    default:
        break;
    }
    Note(m_aUnhandled, "connection code " + std::to_string(frame.m_nCode));
    if (frame.m_nField == 0 || frame.m_nField >= 100)
    {
        // One-way messages of handle 0 are never answered; only the known calls are.
        static const int kCalls[] = {1,  3,  5,  6,  13, 14, 15, 16, 17, 18, 25, 26,
                                     27, 28, 29, 31, 32, 33, 34, 39, 40, 41, 42};
        for (int code : kCalls)
            if (frame.m_nCode == code)
                Reply(session, frame, 1);
    }
}

void CPeerServer::SendStreams(TSession& session, uint16_t handle)
{
    const auto repos = m_oModel.FindRepos(session.m_mObjects[handle].m_nRepos);
    // The list starts afresh each time it is sent, as the client asks for it again after a
    // change.
    session.Send(handle, 0, "");
    if (repos)
        for (uint32_t id : repos->m_aStreams)
            if (const auto stream = m_oModel.FindStream(id))
            {
                const auto holder = stream->m_strLockedBy.empty()
                                        ? std::nullopt
                                        : m_oModel.FindUser(stream->m_strLockedBy);
                const std::vector<TModelProjectItem> owners =
                    m_oModel.Projects().OfStream(stream->m_nID);
                session.Send(handle, 1,
                             StreamRecord(*stream, StreamPermissionLists(repos->m_nID, *stream),
                                          m_oModel.StreamAncestors(id), m_oModel.StreamChildren(id),
                                          holder ? holder->m_nID : 0,
                                          m_oModel.MergeRules().StreamWord(stream->m_nID),
                                          owners.empty() ? 0 : owners.front().m_nID));
            }
    session.Send(handle, 2, "");
}

void CPeerServer::SendFileTypes(TSession& session, uint16_t handle)
{
    session.Send(handle, 0, "");
    for (const TModelFileType& type : m_oModel.GetFileTypes())
    {
        CPeerWriter record;
        record.Text(type.m_strType).Text(type.m_strDescription).Text(type.m_strFilters);
        record.Text(type.m_strFlags).U16(static_cast<uint16_t>(type.m_strProperties.size()));
        record.Bytes(type.m_strProperties);
        session.Send(handle, 1, record.Get());
    }
    session.Send(handle, 2, "");
}

void CPeerServer::OnView(TSession& session, const TPeerFrame& frame)
{
    const uint32_t repos = session.m_mObjects[frame.m_nHandle].m_nRepos;
    switch (frame.m_nCode)
    {
    case 45: // may the user change a stream's file permissions (a fault answers no)
    case 46: // or its stream permissions
        Reply(session, frame, session.m_bLoggedIn ? 1 : 0);
        return;
    case 35: // the repository's scripts (PeerServerEvents.cpp)
        BeginScriptList(session, frame);
        return;
    case 12: // the issue requirements, root permissions, formats, policies, rename
    case 27:
    case 28:
    case 43:
    case 44:
    case 77:
        OnReposAdminView(session, frame);
        return;
    case 47: // the report list
        BeginReportList(session, frame);
        return;
    case 48: // the generator of a report's data
        BeginXMLGenerator(session, frame);
        return;
    case 49: // the report templates
        BeginReportTemplates(session, frame);
        return;
    case 76: // the project items
        BeginStreamData(session, frame);
        return;
    case 74: // the merge rules
    case 75: // the changesets along a merge rule
    {
        const uint16_t handle = NewObject(
            session, frame.m_nCode == 74 ? kTypeMergeRules : kTypeMergeRuleChanges, repos);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        return;
    }
    case 78: // the history of project items
        BeginItemHistory(session, frame);
        return;
    case 82: // the statistics of a project's children
    case 83: // and of a version
        BeginProjectStats(session, frame);
        return;
    case 0: // the stream list
    {
        const uint16_t handle = NewObject(session, kTypeStreamList, repos);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        SendStreams(session, handle);
        return;
    }
    case 86: // a file search object
    {
        if (!session.m_bLoggedIn)
        {
            Reply(session, frame, 4);
            return;
        }
        const uint16_t handle = NewObject(session, kTypeFileSearch, repos);
        session.m_mObjects[handle].m_pSearch = std::make_unique<TSearchObject>();
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        return;
    }
    case 71: // the shared-folder links, filtered by the list's request
    {
        const uint16_t handle = NewObject(session, kTypeSharedFolders, repos);
        Note(m_aLinkQueries, "open");
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        return;
    }
    case 1: // the issues of a filter (PeerServerReviews.cpp)
        SendIssues(session, frame);
        return;
    case 2: // the list of one issue (ID 0: an empty list, for a new issue)
    {
        const uint32_t id = CPeerReader(frame.m_strBody).U32();
        const uint16_t handle = NewObject(session, kTypeIssues, repos);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        if (const auto issue = m_oModel.FindIssue(id))
            session.Send(handle, 1, IssueRecord(*issue));
        session.Send(handle, 2, "");
        return;
    }
    case 24: // one revision of a file, by the server's IDs
        SendRevision(session, frame);
        return;
    case 22: // the listing of one folder of a stream
        SendFolderListing(session, frame);
        return;
    case 68: // the file-hash list object, asked for lists by its message 0
    {
        const uint16_t handle = NewObject(session, kTypeFileHashes, repos);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        return;
    }
    case 69: // the ID of a folder of a stream, by its path
        SendFolderID(session, frame);
        return;
    case 15: // the submitted changesets of a stream, or of every stream (stream 0)
        if (CPeerReader(frame.m_strBody).U32() == 0)
            SendAllSubmittedChanges(session, frame);
        else
            SendSubmittedChanges(session, frame);
        return;
    case 17: // the items of a submitted changeset
        SendChangeItems(session, frame);
        return;
    case 16: // one submitted changeset, by its reference
        SendSubmittedChange(session, frame);
        return;
    case 50: // the issues with changes to merge into a stream
        SendMergedIssues(session, frame);
        return;
    case 52: // the changesets a changeset was merged into
        SendChangeLinks(session, frame);
        return;
    case 18: // the revision list of one file of a stream
        SendFileRevisions(session, frame);
        return;
    case 70: // a file's history in a stream
        SendFileHistory(session, frame);
        return;
    case 72: // a sync's download queue
    {
        const uint16_t handle = NewObject(session, kTypeSyncProxy, repos);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        return;
    }
    case 36: // a merge from a parent stream into the workspace's stream
        BeginMerge(session, frame);
        return;
    case 64: // a quick merge between streams, done on the server
        BeginQuickMerge(session, frame);
        return;
    case 73: // a slow merge between streams, merged by the client
        BeginSlowMerge(session, frame);
        return;
    case 13: // the file-type list, sent at once
    {
        const uint16_t handle = NewObject(session, kTypeFileTypes, repos);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        SendFileTypes(session, handle);
        return;
    }
    case 38: // the reviews of a stream, or of every stream
    case 39: // one review
    case 40: // a review's items
    case 41: // a reviewed file
        OnReviewQuery(session, frame);
        return;
    case 56: // the local changesets a stream's workspaces reported
    case 57: // one's items
        OnCurrentChanges(session, frame);
        return;
    case 58: // the shelvesets of a stream, or of every stream
    case 59: // one shelveset
    case 60: // a shelveset's items
    case 61: // a shelved file
        OnShelvesetQuery(session, frame);
        return;
    case 63: // an annotate request (PeerServerAnnotate.cpp)
    {
        const uint16_t handle = NewObject(session, kTypeAnnotate, repos);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        return;
    }
    case 62: // an unshelve
    {
        const uint16_t handle = NewObject(session, kTypeUnshelve, repos);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        return;
    }
    case 55: // the change-item sync object
    {
        const uint16_t handle = NewObject(session, kTypeChangeItemSync, repos);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        return;
    }
    case 21: // a submit
    {
        const uint16_t handle = NewObject(session, kTypeSubmit, repos);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        return;
    }
    case 20: // an update of a workspace of one of the repository's streams
    {
        CPeerReader in(frame.m_strBody);
        const uint32_t workspace = in.U32();
        const uint32_t stream = in.U32();
        // The workspace database's identity tells apart workspaces of different clients,
        // which may each number theirs from 1.
        const std::string identity = in.Left() >= 20 ? in.Bytes(20) : std::string();
        const auto known = m_oModel.FindRepos(repos);
        bool ours = false;
        for (uint32_t id : known ? known->m_aStreams : std::vector<uint32_t>())
            ours |= id == stream;
        if (!session.m_bLoggedIn || !ours)
        {
            Note(m_aRefusals, "update of stream " + std::to_string(stream) + " refused");
            Reply(session, frame, 4);
            return;
        }
        const uint16_t handle = NewObject(session, kTypeUpdate, repos);
        TUpdateObject& update = *session.m_mObjects[handle].m_pUpdate;
        update.m_nWorkspace = workspace;
        update.m_strIdentity = identity;
        update.m_nStream = stream;
        // The update binds itself to the view and the workspace while the call waits.
        session.Send(handle, 0, CPeerWriter().U16(frame.m_nHandle).U32(workspace).Get());
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        return;
    }
    default:
        break;
    }
    Unhandled(session, frame, "view");
}

void CPeerServer::OnStreamList(TSession& session, const TPeerFrame& frame)
{
    if (frame.m_nCode == 0)
    {
        SendStreams(session, frame.m_nHandle);
        return;
    }
    if (frame.m_nCode == 8) // lock or unlock a stream
    {
        CPeerReader in(frame.m_strBody);
        const uint32_t stream = in.U32();
        const bool lock = in.U8() != 0;
        std::string why;
        if (!session.m_bLoggedIn || !m_oModel.LockStream(stream, session.m_strUser, lock, why))
        {
            Note(m_aRefusals, "lock refused: " + why);
            Reply(session, frame, 4);
            return;
        }
        Reply(session, frame, 0);
        return;
    }
    if (frame.m_nCode == 1) // create a stream or a stream folder
    {
        CPeerReader in(frame.m_strBody);
        const bool folder = in.U8() == 1;
        const uint32_t parentFolder = in.U32();
        const uint32_t parentStream = in.U32();
        in.U32(); // the parent's changeset the stream starts from
        const std::string name = in.Text();
        const std::string description = in.Text();
        for (int list = 0; list < 2; ++list)
            for (uint32_t n = in.U32(); n > 0; --n)
                in.U32(), in.U32();
        const bool removeLinks = !in.AtEnd() && in.U8() != 0;
        std::string why;
        const uint32_t id =
            session.m_bLoggedIn
                ? m_oModel.CreateStream(session.m_mObjects[frame.m_nHandle].m_nRepos, parentFolder,
                                        parentStream, name, description, folder, why)
                : 0;
        Note(m_aCreates, std::string(folder ? "folder " : "stream ") + name + " in " +
                             std::to_string(parentFolder) + " from " +
                             std::to_string(parentStream) + (removeLinks ? " unlinked" : ""));
        if (id == 0)
        {
            Note(m_aRefusals, "create refused: " + why);
            Reply(session, frame, 1);
            return;
        }
        // A child keeps its parent's shared folders unless asked to drop them (servers before
        // 2009.1 are not asked and keep them).
        if (!folder && parentStream && !removeLinks)
            for (const TModelSharedFolder& link : m_oModel.GetSharedFolders(parentStream))
                if (link.m_nStream == parentStream)
                    m_oModel.AddSharedFolder(id, link.m_strPath, link.m_nLinkedStream,
                                             link.m_strLinkedPath);
        Reply(session, frame, 0, CPeerWriter().U32(id).Get());
        return;
    }
    if (frame.m_nCode == 3) // move or rename
    {
        CPeerReader in(frame.m_strBody);
        const uint32_t stream = in.U32();
        const uint32_t parent = in.U32();
        const std::string name = in.Text();
        std::string why;
        if (!session.m_bLoggedIn || !m_oModel.MoveStream(stream, parent, name, why))
        {
            Note(m_aRefusals, "move refused: " + why);
            Reply(session, frame, 1);
            return;
        }
        Reply(session, frame, 0);
        return;
    }
    if (frame.m_nCode == 5) // description, lock holder (and merge rules from 2008.4)
    {
        CPeerReader in(frame.m_strBody);
        const uint32_t stream = in.U32();
        const std::string description = in.Text();
        const uint32_t lockUser = in.U32();
        // The merge-rule word follows from 2008.4 on; older clients leave it as it is.
        const bool hasRules = in.Left() >= 4;
        const uint32_t rules = hasRules ? in.U32() : 0;
        std::string locker;
        for (const TModelUser& user : m_oModel.GetUsers())
            if (user.m_nID == lockUser)
                locker = user.m_strName;
        std::string why;
        Note(m_aUpdates, "stream " + std::to_string(stream) + " \"" + description + "\" lock " +
                             std::to_string(lockUser) +
                             (hasRules ? " rules " + std::to_string(rules) : std::string()));
        if (!session.m_bLoggedIn || (lockUser && locker.empty()) ||
            !m_oModel.UpdateStream(stream, description, locker, why))
        {
            Note(m_aRefusals, "update refused: " + why);
            Reply(session, frame, 1);
            return;
        }
        if (hasRules)
            m_oModel.MergeRules().SetStreamWord(stream, rules);
        Reply(session, frame, 0);
        return;
    }
    if (frame.m_nCode == 2 || frame.m_nCode == 4) // delete a stream, a stream folder
    {
        CPeerReader in(frame.m_strBody);
        const uint32_t stream = in.U32();
        std::string why;
        if (!session.m_bLoggedIn || !m_oModel.DeleteStream(stream, frame.m_nCode == 4, why))
        {
            Note(m_aRefusals, "delete refused: " + why);
            Reply(session, frame, 1);
            return;
        }
        Reply(session, frame, 0);
        return;
    }
    Unhandled(session, frame, "stream list");
}

void CPeerServer::OnIssues(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 3: // the client is done with the list
        session.m_mObjects.erase(frame.m_nHandle);
        return;
    case 2: // create an issue (ID 0) or perform an action on it
    {
        const uint32_t id = in.U32();
        const uint32_t type = in.U32();
        in.U32(); // the state as the client knows it
        uint32_t owner = in.U32();
        const std::string props = ReadProps(in);
        const uint32_t action = in.U32();
        // The action hands the issue to the user or group the client chose among the
        // action's end users; a client that names none leaves a new issue with whoever
        // performs the action.
        if (const uint32_t endUser = in.Left() >= 4 ? in.U32() : 0; endUser != 0)
            owner = endUser;
        else if (id == 0 && owner == 0)
            if (const auto user = m_oModel.FindUser(session.m_strUser))
                owner = user->m_nID;
        TModelIssue issue;
        std::string why;
        if (!session.m_bLoggedIn ||
            !m_oModel.IssueAction(id, type, action, owner, props, issue, why))
        {
            Note(m_aRefusals, "issue action refused: " + why);
            Reply(session, frame, 4);
            return;
        }
        Reply(session, frame, 0,
              CPeerWriter()
                  .U32(issue.m_nID)
                  .Text(issue.m_strRef)
                  .U32(issue.m_nState)
                  .U32(issue.m_nOwner)
                  .Get());
        return;
    }
    default:
        if (OnIssueForms(session, frame))
            return;
        break;
    }
    Unhandled(session, frame, "issue list");
}

void CPeerServer::OnIssueFields(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 2: // add a field
    {
        const uint32_t id = m_oModel.AddIssueField(ReadIssueField(in, false));
        Reply(session, frame, 0, CPeerWriter().U32(id).Get());
        return;
    }
    case 3: // update a field
        if (!m_oModel.UpdateIssueField(ReadIssueField(in, true)))
        {
            Note(m_aRefusals, "issue field update refused: no such field");
            Reply(session, frame, 1);
            return;
        }
        Reply(session, frame, 0);
        return;
    case 4: // the visibility condition
    case 6: // the modification condition
    {
        std::string text;
        if (!m_oModel.GetIssueFieldCondition(in.U32(), frame.m_nCode == 6, text))
        {
            Reply(session, frame, 1);
            return;
        }
        Reply(session, frame, 0, CPeerWriter().Text(text).Get());
        return;
    }
    case 5: // set the visibility condition
    case 7: // set the modification condition
    {
        const uint32_t id = in.U32();
        const std::string text = in.Text();
        Reply(session, frame,
              m_oModel.SetIssueFieldCondition(id, frame.m_nCode == 7, text) ? 0 : 1);
        return;
    }
    default:
        break;
    }
    Unhandled(session, frame, "issue field list");
}

void CPeerServer::OnSubmit(TSession& session, const TPeerFrame& frame)
{
    TSubmitObject& submit = *session.m_mObjects[frame.m_nHandle].m_pSubmit;
    CPeerReader in(frame.m_strBody);
    const auto fault = [&](const std::string& why)
    {
        if (submit.m_strFault.empty())
            submit.m_strFault = why;
    };
    // Items must come inside a started submit, one item's content at a time.
    const auto newItem = [&](TModelItemKind kind) -> TModelSubmitItem*
    {
        if (!submit.m_bStarted || submit.m_bFinished)
        {
            fault("an item outside the submit");
            return nullptr;
        }
        if (submit.m_bStreaming)
            fault("an item before the end of the last one's content");
        submit.m_aItems.emplace_back();
        submit.m_aItems.back().m_eKind = kind;
        return &submit.m_aItems.back();
    };
    const auto streamed = [&]() -> TModelSubmitItem*
    {
        if (!submit.m_bStreaming || submit.m_aItems.empty())
        {
            fault("content outside a file");
            return nullptr;
        }
        return &submit.m_aItems.back();
    };

    switch (frame.m_nCode)
    {
    case 0: // the start
    {
        submit.m_strDescription = in.Text();
        submit.m_nStream = in.U32();
        submit.m_nWorkspace = in.U32();
        in.Text(); // the workspace's name
        // The changeset's client text names who submitted it, as every list shows it.
        submit.m_strClient = session.m_strUser + "@" + session.m_strHost;
        ReadPeerPath(in); // always empty
        // The issues, as a server of the version presented (2016.1) reads them.
        for (uint16_t n = in.U16(); n > 0; --n)
        {
            const uint32_t issue = in.U32();
            const uint32_t action = in.U32();
            const uint32_t endUser = in.U32();
            const std::string text = in.Text();
            const std::string hours = in.Text();
            Note(m_aSubmitIssues, "issue " + std::to_string(issue) + " action " +
                                      std::to_string(action) + " user " + std::to_string(endUser) +
                                      " text \"" + text + "\" hours " + hours);
            in.Text();    // the reference
            in.Bytes(12); // type, state and owner as the client knows them
            ReadProps(in);
            submit.m_aIssues.emplace_back(issue, action);
        }
        // The import time and client, then the workspace's identity (servers from 2006.4.2).
        if (in.Left() >= 14)
        {
            in.Bytes(14);
            // An import's own client text stands instead (empty on other submits).
            const std::string imported = in.Text();
            if (!imported.empty())
                submit.m_strClient = imported;
            if (in.Left() >= 20)
                submit.m_strIdentity = in.Bytes(20);
            ReadSubmitTasks(in, submit);
        }
        const auto stream = m_oModel.FindStream(submit.m_nStream);
        if (!session.m_bLoggedIn || !stream || submit.m_bStarted)
        {
            Reply(session, frame, 1);
            return;
        }
        submit.m_bStarted = true;
        Reply(session, frame, 0);
        if (!stream->m_strLockedBy.empty() && stream->m_strLockedBy != session.m_strUser)
        {
            // The server stops the submit; the client gives up with message 10 {0}.
            Note(m_aRefusals, "submit to a stream locked by " + stream->m_strLockedBy);
            session.Send(frame.m_nHandle, 20,
                         CPeerWriter()
                             .Text("The stream " + stream->m_strName + " is locked by " +
                                   stream->m_strLockedBy)
                             .Get());
        }
        return;
    }
    case 1: // file add
        if (TModelSubmitItem* item = newItem(TModelItemKind::ADD_FILE))
        {
            item->m_nClientID = in.U32();
            item->m_strPath = ReadPeerPath(in);
            in.Bytes(20); // the revision's hash; the end message carries the streamed one
            in.Bytes(14); // its time stamp
            item->m_strType = in.Text();
            submit.m_bStreaming = true;
        }
        return;
    case 5: // file edit
        if (TModelSubmitItem* item = newItem(TModelItemKind::EDIT_FILE))
        {
            item->m_nBase = in.U32();
            item->m_strPath = ReadPeerPath(in);
            item->m_strNewPath = ReadPeerPath(in);
            if (item->m_strNewPath == "/")
                item->m_strNewPath.clear();
            in.Bytes(20);
            in.Bytes(14);
            item->m_strType = in.Text();
            item->m_bReinstate = ReadSubmitReinstate(in);
            submit.m_bStreaming = true;
        }
        return;
    case 2: // content of an add
    case 6: // content of an edit
        if (TModelSubmitItem* item = streamed())
        {
            const bool edit = item->m_eKind == TModelItemKind::EDIT_FILE;
            if (edit != (frame.m_nCode == 6))
                fault("content of the wrong kind for " + item->m_strPath);
            item->m_strContent += in.Block();
        }
        return;
    case 3: // end of an add: the SHA-1 of what was streamed
    case 7: // end of an edit
        if (TModelSubmitItem* item = streamed())
        {
            submit.m_bStreaming = false;
            if (frame.m_nCode == 3 && !in.AtEnd() &&
                in.Bytes(20) != CPeerScript::Sha1(item->m_strContent))
                fault("the content of " + item->m_strPath + " does not match its SHA-1");
        }
        return;
    case 4: // folder add
        if (TModelSubmitItem* item = newItem(TModelItemKind::ADD_FOLDER))
        {
            item->m_nClientID = in.U32();
            item->m_strPath = ReadPeerPath(in);
        }
        return;
    case 8: // file delete
        if (TModelSubmitItem* item = newItem(TModelItemKind::DELETE_FILE))
        {
            item->m_nBase = in.U32();
            item->m_strPath = ReadPeerPath(in);
        }
        return;
    case 9: // folder delete
        if (TModelSubmitItem* item = newItem(TModelItemKind::DELETE_FOLDER))
            item->m_strPath = ReadPeerPath(in);
        return;
    case 10: // the client has sent everything (1) or gives up (0)
    {
        const bool all = in.U8() == 1;
        if (!submit.m_bStarted || submit.m_bFinished)
            return;
        submit.m_bFinished = true;
        if (!all)
            return;
        if (submit.m_bStreaming)
            fault("the submit ended inside a file's content");
        TModelSubmitResult result;
        std::string why = submit.m_strFault;
        if (m_bKeepOnConfirm)
            submit.m_pBefore = m_oModel.Snapshot();
        if (why.empty() &&
            m_oModel.CheckFileLocks(submit.m_nStream, submit.m_aItems, session.m_strUser, why) &&
            m_oModel.Submit(submit.m_nStream, session.m_strUser, submit.m_strDescription,
                            submit.m_aItems, result, why, submit.m_aIssues, submit.m_nWorkspace,
                            submit.m_strClient, submit.m_strIdentity))
        {
            m_oModel.ReleaseFileLocks(result.m_nChange, session.m_strUser);
            LinkSubmittedTasks(result.m_nChange, submit);
            if (submit.m_pBefore)
                submit.m_nUnconfirmed = result.m_nChange;
            for (const auto& ids : result.m_aFileIDs)
                session.Send(frame.m_nHandle, 0,
                             CPeerWriter().U32(ids.first).U32(ids.second).Get());
            for (const auto& ids : result.m_aFolderIDs)
                session.Send(frame.m_nHandle, 1,
                             CPeerWriter().U32(ids.first).U32(ids.second).Get());
            session.Send(
                frame.m_nHandle, 2,
                CPeerWriter().U8(1).U8(1).Text("Change " + std::to_string(result.m_nChange)).Get());
            return;
        }
        Note(m_aRefusals, "submit refused: " + why);
        session.Send(frame.m_nHandle, 2, CPeerWriter().U8(0).U8(0).Text(why).Get());
        return;
    }
    case 12: // a folder clobbered by another (PeerServerClobber.cpp)
        OnClobber(session, frame);
        return;
    case 11: // the client has committed its side
        submit.m_nUnconfirmed = 0;
        submit.m_pBefore.reset();
        if (frame.m_nField == 0 || frame.m_nField >= 100)
            Reply(session, frame, 0);
        return;
    default:
        break;
    }
    Unhandled(session, frame, "submit");
}

void CPeerServer::WithdrawUnconfirmed(TSession& session)
{
    for (auto& [handle, object] : session.m_mObjects)
    {
        TSubmitObject* submit = object.m_pSubmit.get();
        if (!submit || submit->m_nUnconfirmed == 0 || !submit->m_pBefore)
            continue;
        const uint32_t change = submit->m_nUnconfirmed;
        submit->m_nUnconfirmed = 0;
        Note(m_aRefusals,
             m_oModel.Withdraw(*submit->m_pBefore, change, m_bReuseWithdrawn)
                 ? "submit not confirmed: changeset " + std::to_string(change) + " withdrawn"
                 : "submit not confirmed: changeset " + std::to_string(change) +
                       " kept, others came after it");
        submit->m_pBefore.reset();
    }
}

} // namespace TARNIX::TEST
