// Repository administration on the test server (PeerRepos.h): new and deleted repositories,
// renames, the
// change ID formats, root, stream and server-wide permissions, issue requirements and the report
// tree's root rights.

#include "peer/PeerFrames.h"
#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <algorithm>
#include <optional>

namespace TARNIX::TEST
{

namespace
{

// Answers the client's administrative calls on repositories and keeps what they set, so that a
// test can read it back. A handler decodes the frame's body, changes a copy of the state held by
// CPeerRepos or calls the model, notes accepted writes as a line of text and then replies.
// Repository names live in the model, while formats, rights and requirements live in CPeerRepos,
// whose accessors each take its mutex for one access. Rights travel as ID and bits pairs behind a
// count, and the stream lists sent out are resolved from stream to folders to root to server.
TPeerRights ReadRights(CPeerReader& in, uint32_t count)
{
    TPeerRights rights;
    for (uint32_t i = 0; i < count && in.Left() >= 8; ++i)
    {
        const uint32_t id = in.U32();
        const uint32_t bits = in.U32();
        rights.emplace_back(id, bits);
    }
    return rights;
}

// The count goes first even for an empty list, because several lists stand one after another in a
// body and only the count tells where the next one starts. Two pairs take 4 + 2 * 8 = 20 bytes.
void WriteRights(CPeerWriter& out, const TPeerRights& rights)
{
    out.U32(static_cast<uint32_t>(rights.size()));
    for (const auto& [id, bits] : rights)
        out.U32(id).U32(bits);
}

// Gives the noted form of a requirement list: ID, types joined by "+", then the merged and fully
// merged flags as two digits. ID 7 with types 2 and 5, merged but not fully merged, becomes
// "7:2+5:10"; without types it is "7::10".
std::string DescribeRequirements(const std::vector<TPeerRequirement>& reqs)
{
    std::string text;
    for (const TPeerRequirement& req : reqs)
    {
        if (!text.empty())
            text += ",";
        text += std::to_string(req.m_nID) + ":";
        for (size_t i = 0; i < req.m_aTypes.size(); ++i)
            text += (i ? "+" : "") + std::to_string(req.m_aTypes[i]);
        text += std::string(":") + (req.m_bMerged ? "1" : "0") + (req.m_bFullyMerged ? "1" : "0");
    }
    return text;
}

} // namespace

// Pairs keep the order of the list, so tests that compare the text depend on the order the client
// sent. {3, 5} and {9, 1} give "3=5,9=1"; an empty list gives an empty text.
std::string DescribeRights(const TPeerRights& rights)
{
    std::string text;
    for (const auto& [id, bits] : rights)
        text += (text.empty() ? "" : ",") + std::to_string(id) + "=" + std::to_string(bits);
    return text;
}

// Hands out a copy, so the caller can go on reading it after the lock is released. An unknown
// repository gives a default record and is not added to the map.
TPeerReposAdmin CPeerRepos::Get(uint32_t repos) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mRepos.find(repos);
    return it == m_mRepos.end() ? TPeerReposAdmin() : it->second;
}

// Replaces the whole record. A caller that changes one field has to start from Get, or the other
// fields are lost.
void CPeerRepos::Set(uint32_t repos, const TPeerReposAdmin& admin)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mRepos[repos] = admin;
}

TPeerRights CPeerRepos::GetGlobal(bool streams) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return streams ? m_aGlobalStreams : m_aGlobalFiles;
}

void CPeerRepos::SetGlobal(bool streams, const TPeerRights& rights)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    (streams ? m_aGlobalStreams : m_aGlobalFiles) = rights;
}

TPeerRights CPeerRepos::GetReportRoot() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aReportRoot;
}

void CPeerRepos::SetReportRoot(const TPeerRights& rights)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aReportRoot = rights;
}

void CPeerRepos::Note(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aCalls.push_back(line);
}

std::vector<std::string> CPeerRepos::GetCalls() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aCalls;
}

void CPeerRepos::ClearCalls()
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aCalls.clear();
}

// False means the ID was not there; OnReposAdmin turns that into result 1.
bool CPeerModel::DeleteRepos(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_mRepos.erase(id) != 0;
}

// An unknown ID changes nothing, and the caller is not told.
void CPeerModel::RenameRepos(uint32_t id, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mRepos.find(id);
    if (it != m_mRepos.end())
        it->second.m_strName = name;
}

std::string CPeerServer::GlobalAccessBody(bool streams) const
{
    CPeerWriter out;
    WriteRights(out, m_oModel.Repos().GetGlobal(streams));
    return out.Get();
}

// Builds four lists in a fixed order: own file rights, inherited file rights, own stream rights,
// inherited stream rights. Lists are never merged: the nearest one that is not empty counts whole.
// An empty own list therefore means the same as none.
std::string CPeerServer::StreamPermissionLists(uint32_t repos, const TModelStream& stream) const
{
    const TPeerReposAdmin admin = m_oModel.Repos().Get(repos);
    CPeerWriter out;
    for (const bool streams : {false, true})
    {
        // Refers into the local copy of the record, which outlives the loop, so no lock is needed
        // while the folders are walked.
        const std::map<uint32_t, TPeerRights>& own =
            streams ? admin.m_mStreamStreams : admin.m_mStreamFiles;
        const auto ownOf = [&own](uint32_t id)
        {
            const auto it = own.find(id);
            return it == own.end() ? TPeerRights() : it->second;
        };
        // What it inherits: the first own list up the folders that hold it, then the root's,
        // then the server-wide one.
        TPeerRights inherited;
        // Starts at the parent, so the stream's own list never shows up as inherited. With stream
        // 12 in folder 7 in folder 3, and a list only on 3, the walk finds nothing at 7 and stops
        // with the list of 3.
        uint32_t holder = stream.m_nParent;
        // The depth limit ends the walk even if parents form a ring. A folder the model does not
        // know ends it too, and the root's list is tried next.
        for (int depth = 0; holder != 0 && inherited.empty() && depth < 64; ++depth)
        {
            inherited = ownOf(holder);
            const std::optional<TModelStream> folder = m_oModel.FindStreamSummary(holder);
            holder = folder ? folder->m_nParent : 0;
        }
        if (inherited.empty())
            inherited = streams ? admin.m_aStreams : admin.m_aFiles;
        if (inherited.empty())
            inherited = m_oModel.Repos().GetGlobal(streams);
        WriteRights(out, ownOf(stream.m_nID));
        WriteRights(out, inherited);
    }
    return out.Get();
}

// Sends the two change ID formats in message 4 and the root's file and stream lists in message 5.
// The lists go out as they were set, without falling back to the server-wide ones when empty.
void CPeerServer::SendReposViewState(TSession& session, uint16_t handle, uint32_t repos)
{
    const TPeerReposAdmin admin = m_oModel.Repos().Get(repos);
    session.Send(handle, 4,
                 CPeerWriter().Text(admin.m_strChangeFormat).Text(admin.m_strVersionFormat).Get());
    CPeerWriter lists;
    WriteRights(lists, admin.m_aFiles);
    WriteRights(lists, admin.m_aStreams);
    session.Send(handle, 5, lists.Get());
}

// Takes codes 5, 6, 33 and 34. Any code but 5, 6 and 34 ends up setting the server-wide file list,
// so the caller must pass on no others.
void CPeerServer::OnReposAdmin(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    if (!session.m_bLoggedIn)
    {
        Reply(session, frame, 4);
        return;
    }
    CPeerRepos& repos = m_oModel.Repos();
    if (frame.m_nCode == 5)
    {
        const std::string name = in.Text();
        const std::string project = in.Text();
        // Declarators are initialised from left to right, so the three bytes are read in wire
        // order. As arguments of one call their order would not be fixed.
        const uint8_t a = in.U8(), b = in.U8(), c = in.U8();
        const std::string format = in.Text();
        const uint32_t n1 = in.U32();
        // The pairs themselves are dropped, but they must be read to bring the reader to the
        // second count. Only the two counts are noted.
        ReadRights(in, n1);
        const uint32_t n2 = in.U32();
        ReadRights(in, n2);
        // Names are compared exactly, so two that differ in case count as different.
        bool taken = false;
        for (const TModelRepos& one : m_oModel.GetRepositories())
            taken |= one.m_strName == name;
        if (taken || name.empty())
        {
            Reply(session, frame, 1);
            return;
        }
        // For a project "main", flags 1, 0, 0, a format "F" and counts 2 and 0, the line reads
        // "add demo|main|100|F|2|0" for the name "demo".
        repos.Note("add " + name + "|" + project + "|" + std::to_string(a) + std::to_string(b) +
                   std::to_string(c) + "|" + format + "|" + std::to_string(n1) + "|" +
                   std::to_string(n2));
        // The repository has to come first, since AddStream needs its ID.
        const uint32_t id = m_oModel.AddRepos(name);
        m_oModel.AddStream(id, project, 0);
        // The user's repository list changed: it goes out again before the answer.
        SendUserRepos(session);
        Reply(session, frame, 0);
        return;
    }
    if (frame.m_nCode == 6)
    {
        // {ID, name}: the repository of that ID and name goes from every user's list.
        const uint32_t id = in.U32();
        const std::string name = in.Text();
        const std::optional<TModelRepos> found = m_oModel.FindRepos(id);
        // The order matters: the delete runs only once the ID was found and its name agrees, so a
        // request with a wrong name leaves the repository in place.
        if (!found || found->m_strName != name || !m_oModel.DeleteRepos(id))
        {
            Reply(session, frame, 1);
            return;
        }
        repos.Note("delete " + name);
        SendUserRepos(session);
        Reply(session, frame, 0);
        return;
    }
    // 33 and 34: the server-wide file or stream permissions.
    const bool streams = frame.m_nCode == 34;
    // The count is read while the arguments are evaluated, before ReadRights takes the first pair
    // from the same reader.
    const TPeerRights rights = ReadRights(in, in.U32());
    repos.SetGlobal(streams, rights);
    repos.Note(std::string(streams ? "global streams " : "global files ") + DescribeRights(rights));
    Reply(session, frame, 0);
}

// Serves calls made on a repository view. The repository is the one the view was made for, not one
// named in the body.
void CPeerServer::OnReposAdminView(TSession& session, const TPeerFrame& frame)
{
    const uint32_t id = session.m_mObjects[frame.m_nHandle].m_nRepos;
    CPeerReader in(frame.m_strBody);
    CPeerRepos& repos = m_oModel.Repos();
    // A working copy: a case that changes it must hand it back with Set, or the change is lost
    // when the call ends.
    TPeerReposAdmin admin = repos.Get(id);
    const std::string which = std::to_string(id);
    switch (frame.m_nCode)
    {
    case 12: // the issue requirements list
    {
        // The new object carries the view's repository ID, which OnIssueRequirements later reads
        // from it.
        const uint16_t handle = NewObject(session, kTypeIssueRequirements, id);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        return;
    }
    case 27: // the file permissions of a stream; 0 the repository's root
    case 43: // its stream permissions
    {
        const uint32_t stream = in.U32();
        const TPeerRights rights = ReadRights(in, in.U32());
        const std::optional<TModelStream> target =
            stream != 0 ? m_oModel.FindStreamSummary(stream) : std::nullopt;
        const auto held = m_oModel.FindRepos(id);
        // A stream must exist and also be listed in this view's repository, so a stream of another
        // repository gets result 1. The checks before std::find keep it from using an empty
        // optional. Stream 0 skips them all, as the root is no stream of the model.
        if (stream != 0 && (!target || !held ||
                            std::find(held->m_aStreams.begin(), held->m_aStreams.end(), stream) ==
                                held->m_aStreams.end()))
        {
            Reply(session, frame, 1);
            return;
        }
        const bool files = frame.m_nCode == 27;
        // An empty list for the root is stored as such, and StreamPermissionLists then falls
        // through to the server-wide list.
        if (stream == 0)
            (files ? admin.m_aFiles : admin.m_aStreams) = rights;
        else if (rights.empty()) // empty lists: the stream inherits again
            (files ? admin.m_mStreamFiles : admin.m_mStreamStreams).erase(stream);
        else
            (files ? admin.m_mStreamFiles : admin.m_mStreamStreams)[stream] = rights;
        repos.Set(id, admin);
        // File rights 5=7 on stream 12 of repository 3 are noted as "files 3/12 5=7", and on the
        // root as "files 3 5=7". An empty list leaves the space at the end.
        repos.Note(std::string(files ? "files " : "streams ") + which +
                   (stream != 0 ? "/" + std::to_string(stream) : std::string()) + " " +
                   DescribeRights(rights));
        Reply(session, frame, 0);
        return;
    }
    case 28: // a change ID format; the flag says which
    {
        const std::string format = in.Text();
        const bool version = in.U8() != 0;
        (version ? admin.m_strVersionFormat : admin.m_strChangeFormat) = format;
        repos.Set(id, admin);
        repos.Note(std::string(version ? "version format " : "format ") + which + " " + format);
        Reply(session, frame, 0);
        return;
    }
    case 44: // is a policy on: only Issue Administration (8) is kept
    {
        const uint16_t policy = in.U16();
        // The result code is the answer here: 1 means the policy is on, not that the call failed.
        // The && binds before the ?:, so any policy but 8 gives 0.
        Reply(session, frame, policy == 8 && admin.m_bIssueAdmin ? 1 : 0);
        return;
    }
    case 77: // rename
    {
        const std::string name = in.Text();
        // The name belongs to the model, so the working copy is left alone and no Set follows.
        m_oModel.RenameRepos(id, name);
        repos.Note("rename " + which + " " + name);
        Reply(session, frame, 0);
        return;
    }
    default:
        Unhandled(session, frame, "repository administration");
    }
}

// Works on the object made by call 12 of the view. Reading is answered with a run of one-way
// messages framed by 0 and 3, writing with an ordinary reply.
void CPeerServer::OnIssueRequirements(TSession& session, const TPeerFrame& frame)
{
    const uint32_t id = session.m_mObjects[frame.m_nHandle].m_nRepos;
    CPeerReader in(frame.m_strBody);
    CPeerRepos& repos = m_oModel.Repos();
    TPeerReposAdmin admin = repos.Get(id);
    // The layout call 1 reads back field by field, so both must change together. A requirement
    // with two types takes 4 + 2 + 8 + 2 = 16 bytes.
    auto record = [](const TPeerRequirement& req)
    {
        CPeerWriter out;
        out.U32(req.m_nID).U16(static_cast<uint16_t>(req.m_aTypes.size()));
        for (uint32_t type : req.m_aTypes)
            out.U32(type);
        out.U8(req.m_bMerged ? 1 : 0).U8(req.m_bFullyMerged ? 1 : 0);
        return out.Get();
    };
    switch (frame.m_nCode)
    {
    case 0: // the requirements of a stream, then those it inherits (the root's)
    {
        const uint32_t stream = in.U32();
        session.Send(frame.m_nHandle, 0, "");
        // Indexing adds an empty entry for an unknown stream, but only to the local copy, which
        // this case never stores.
        for (const TPeerRequirement& req : admin.m_mRequirements[stream])
            session.Send(frame.m_nHandle, 1, record(req));
        // For stream 0 the root's requirements already went out as message 1, and sending them
        // again would list them as inherited too.
        if (stream != 0)
            for (const TPeerRequirement& req : admin.m_mRequirements[0])
                session.Send(frame.m_nHandle, 2, record(req));
        session.Send(frame.m_nHandle, 3, "");
        return;
    }
    case 1: // set a stream's requirements
    {
        const uint32_t stream = in.U32();
        // The vector is sized from the count first and then filled in place; a count of 0 clears
        // the stream's requirements.
        std::vector<TPeerRequirement> reqs(in.U16());
        for (TPeerRequirement& req : reqs)
        {
            req.m_nID = in.U32();
            req.m_aTypes.resize(in.U16());
            for (uint32_t& type : req.m_aTypes)
                type = in.U32();
            req.m_bMerged = in.U8() != 0;
            req.m_bFullyMerged = in.U8() != 0;
        }
        // Replaces the stream's whole list, so a client has to send the requirements it wants to
        // keep as well.
        admin.m_mRequirements[stream] = reqs;
        repos.Set(id, admin);
        repos.Note("requirements " + std::to_string(id) + " " + std::to_string(stream) + " " +
                   DescribeRequirements(reqs));
        Reply(session, frame, 0);
        return;
    }
    default:
        Unhandled(session, frame, "issue requirements");
    }
}

// Code 6 reads the root's rights, and any other code writes them. An ID other than 0 is passed on
// with the untouched frame, so OnReportListWrite can read the body from its start.
void CPeerServer::OnReportRootPermissions(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    CPeerRepos& repos = m_oModel.Repos();
    const uint32_t folder = in.U32();
    if (folder != 0)
    {
        // A report's or a folder's own permissions (PeerServerReportDefs.cpp).
        if (!OnReportListWrite(session, frame))
            Unhandled(session, frame, "report list");
        return;
    }
    // The root's rights as the repository tests set them, else as the report tests set the
    // entry of ID 0 (PeerReportDefs.h); a write keeps both.
    if (frame.m_nCode == 6)
    {
        // An empty list counts as not set, which is what brings in the entries stored for ID 0.
        TPeerRights rights = repos.GetReportRoot();
        if (rights.empty())
            for (const auto& [who, bits] : m_oModel.Reports().Defs().GetPermissions(0).m_aEntries)
                rights.emplace_back(who, bits);
        CPeerWriter out;
        out.U8(0).U16(static_cast<uint16_t>(rights.size()));
        for (const auto& [who, bits] : rights)
            out.U32(who).U32(bits);
        Reply(session, frame, 0, out.Get());
        return;
    }
    // The count has 16 bits here, unlike the 32 bits in front of the repository lists, so it is
    // read on its own.
    TPeerRights rights(in.U16());
    for (auto& [who, bits] : rights)
    {
        who = in.U32();
        bits = in.U32();
    }
    // Both stores take the new list. If only the first were emptied, the next read would fall back
    // to the entries of ID 0 and show the old rights again.
    repos.SetReportRoot(rights);
    TModelPermissions stored;
    stored.m_bInherit = false;
    for (const auto& [who, bits] : rights)
        stored.m_aEntries.emplace_back(who, bits);
    m_oModel.Reports().Defs().SetPermissions(0, stored);
    repos.Note("report root " + DescribeRights(rights));
    Reply(session, frame, 0, CPeerWriter().U32(m_oModel.Reports().GetRootRights()).Get());
}

} // namespace TARNIX::TEST
