/*
 * Holds a version control server's data in memory: users, repositories, streams, files,
 * changesets, shelvesets, locks and issues. Files are shared between streams: a stream maps paths
 * to file IDs and lists which revisions of a file it holds. Methods take m_oMutex themselves and
 * return copies, while Stream, CheckAction and SubmitLocked expect the caller to hold it; the
 * mutex is not recursive, so code holding it must not call a method that locks. A submit works on
 * copies and writes them back once nothing can be refused any more.
 */
#include "peer/PeerModel.h"

#include "peer/PeerScript.h"

#include <algorithm>
#include <ctime>
#include <ostream>
#include <set>

namespace TARNIX::TEST
{

namespace
{

// The folder part of a path: /a/b gives /a, while /a and a name without a slash give the root.
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Stream names compare without regard to ASCII case.
std::string Lower(std::string text)
{
    // Bytes outside A to Z stay as they are, so the result does not depend on the locale.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

// Returned by reference, so the string has to outlive the call; the static one lasts as long as
// the program runs.
const std::string& CPeerContent::Empty()
{
    static const std::string empty;
    return empty;
}

std::ostream& operator<<(std::ostream& out, const CPeerContent& content)
{
    return out << content.Get();
}

// Names are not compared here; of two users with the same name FindUser returns the one added
// first.
uint32_t CPeerModel::AddUser(const std::string& name, const std::string& password)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    TModelUser user;
    user.m_nID = m_nNextUser;
    user.m_strName = name;
    user.m_strPassword = password;
    m_aUsers.push_back(user);
    return m_nNextUser++;
}

uint32_t CPeerModel::AddRepos(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    TModelRepos& repos = m_mRepos[m_nNextRepos];
    repos.m_nID = m_nNextRepos;
    repos.m_strName = name;
    return m_nNextRepos++;
}

void CPeerModel::SetReposAccess(uint32_t id, uint32_t access)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto found = m_mRepos.find(id);
    if (found != m_mRepos.end())
        found->second.m_nAccess = access;
}

// The parent may be a folder or a stream. Below a stream, the new one is put in the folder that
// holds the parent and becomes its child: with stream 5 in folder 2, parent 5 gives folder 2 and
// parent stream 5.
uint32_t CPeerModel::AddStream(uint32_t repos, const std::string& name, uint32_t parent)
{
    uint32_t folder = parent;
    uint32_t parentStream = 0;
    {
        // The lock ends with this block because AddChildStream takes the same mutex; holding it
        // across the call would deadlock.
        std::lock_guard<std::mutex> lock(m_oMutex);
        if (const TModelStream* holder = Stream(parent); holder && !holder->m_bFolder)
        {
            folder = holder->m_nParent;
            parentStream = parent;
        }
    }
    return AddChildStream(repos, name, folder, parentStream);
}

// Returns 0 for an unknown repository. A parentStream of 0 makes a stream without content.
uint32_t CPeerModel::AddChildStream(uint32_t repos, const std::string& name, uint32_t folder,
                                    uint32_t parentStream)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mRepos.find(repos);
    if (it == m_mRepos.end())
        return 0;
    TModelStream& stream = m_mStreams[m_nNextStream];
    stream.m_nID = m_nNextStream;
    stream.m_nParent = folder;
    stream.m_nParentStream = parentStream;
    stream.m_strName = name;
    // Root folders draw on the same counter as the folders inside streams, so no two share an ID.
    stream.m_nRootFolder = m_nNextFolder++;
    if (parentStream != 0)
    {
        // A child starts with its parent's content.
        const auto from = m_mStreams.find(parentStream);
        if (from != m_mStreams.end())
        {
            // The maps are copied, the files are not: parent and child refer to the same file IDs.
            // Later submits append to the revision list of the stream they go to, which is how the
            // two histories part.
            stream.m_mFiles = from->second.m_mFiles;
            stream.m_mFolders = from->second.m_mFolders;
            stream.m_mRevisions = from->second.m_mRevisions;
        }
        // What it started with is merged already: a merge from the parent offers what comes
        // after.
        uint32_t last = 0;
        for (const TModelChangeset& change : m_aChangesets)
            if (change.m_nStream == parentStream)
                last = std::max(last, change.m_nID);
        // With parent changesets 3 and 7 the mark is 7, and a merge offers what has a higher
        // number. A parent without changesets gets no mark, which GetIntegrated reports as 0.
        if (last != 0)
            m_mIntegrated[{stream.m_nID, parentStream}] = last;
    }
    it->second.m_aStreams.push_back(stream.m_nID);
    return m_nNextStream++;
}

// Nearest parent first, the stream itself left out. Follows the parent streams, not the folders
// that hold them.
std::vector<uint32_t> CPeerModel::StreamAncestors(uint32_t streamID) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::vector<uint32_t> ancestors;
    // A count bounds the walk against a loop in the data.
    const auto found = m_mStreams.find(streamID);
    for (uint32_t up = found != m_mStreams.end() ? found->second.m_nParentStream : 0;
         up != 0 && ancestors.size() <= m_mStreams.size();)
    {
        const auto next = m_mStreams.find(up);
        // A parent that has been deleted ends the chain.
        if (next == m_mStreams.end())
            break;
        ancestors.push_back(up);
        up = next->second.m_nParentStream;
    }
    return ancestors;
}

std::vector<uint32_t> CPeerModel::StreamChildren(uint32_t streamID) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::vector<uint32_t> children;
    // Direct children only, in ascending ID. 0 means "no parent stream", so asking for the
    // children of 0 would otherwise return every stream without a parent.
    for (const auto& [id, other] : m_mStreams)
        if (other.m_nParentStream == streamID && streamID != 0)
            children.push_back(id);
    return children;
}

// Folders live in the same map as streams and take their IDs from the same counter; m_bFolder
// tells them apart. The parent is taken as given, since CreateStream checks it beforehand.
uint32_t CPeerModel::AddStreamFolder(uint32_t repos, const std::string& name, uint32_t parent)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mRepos.find(repos);
    if (it == m_mRepos.end())
        return 0;
    TModelStream& folder = m_mStreams[m_nNextStream];
    folder.m_nID = m_nNextStream;
    folder.m_nParent = parent;
    folder.m_strName = name;
    folder.m_bFolder = true;
    it->second.m_aStreams.push_back(folder.m_nID);
    return m_nNextStream++;
}

std::optional<TModelUser> CPeerModel::FindUser(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (const TModelUser& user : m_aUsers)
        if (user.m_strName == name)
            return user;
    return std::nullopt;
}

std::vector<TModelRepos> CPeerModel::GetRepositories() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::vector<TModelRepos> all;
    for (const auto& entry : m_mRepos)
        all.push_back(entry.second);
    return all;
}

std::optional<TModelRepos> CPeerModel::FindRepos(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mRepos.find(id);
    if (it == m_mRepos.end())
        return std::nullopt;
    return it->second;
}

std::optional<TModelStream> CPeerModel::FindStream(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mStreams.find(id);
    if (it == m_mStreams.end())
        return std::nullopt;
    return it->second;
}

// The stream without its file, folder and revision maps, which spares copying them. Empty maps in
// the result therefore do not mean an empty stream.
std::optional<TModelStream> CPeerModel::FindStreamSummary(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mStreams.find(id);
    if (it == m_mStreams.end())
        return std::nullopt;
    const TModelStream& held = it->second;
    TModelStream summary;
    summary.m_nID = held.m_nID;
    summary.m_nParent = held.m_nParent;
    summary.m_nParentStream = held.m_nParentStream;
    summary.m_strName = held.m_strName;
    summary.m_strDescription = held.m_strDescription;
    summary.m_nRootFolder = held.m_nRootFolder;
    summary.m_strLockedBy = held.m_strLockedBy;
    summary.m_bFolder = held.m_bFolder;
    return summary;
}

// The file with the revisions of all streams. Its last revision may belong to another stream;
// FindFileIn gives the view of one.
std::optional<TModelFile> CPeerModel::FindFile(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mFiles.find(id);
    if (it == m_mFiles.end())
        return std::nullopt;
    return it->second;
}

// Makes the recorded digest disagree with the content, which stays as it is. The exclusive or
// changes the last byte by a fixed pattern, so a second call restores it. False when the file or
// revision is unknown or has no digest.
bool CPeerModel::AlterRecordedSha1(uint32_t id, uint32_t revision)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mFiles.find(id);
    if (it == m_mFiles.end())
        return false;
    for (TModelRevision& one : it->second.m_aRevisions)
        if (one.m_nRevision == revision && !one.m_strSha1.empty())
        {
            one.m_strSha1.back() = static_cast<char>(one.m_strSha1.back() ^ 0x5A);
            return true;
        }
    return false;
}

std::optional<TModelFile> CPeerModel::FindFileAt(uint32_t stream, const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto s = m_mStreams.find(stream);
    if (s == m_mStreams.end())
        return std::nullopt;
    const auto f = s->second.m_mFiles.find(path);
    if (f == s->second.m_mFiles.end())
        return std::nullopt;
    // Relies on every file ID a stream lists being present in m_mFiles; at() throws otherwise.
    return AsHeldBy(s->second, m_mFiles.at(f->second));
}

// Goes by ID and does not ask for a path in the stream, so it also answers for a file deleted
// there, whose revision list is kept.
std::optional<TModelFile> CPeerModel::FindFileIn(uint32_t stream, uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto s = m_mStreams.find(stream);
    const auto f = m_mFiles.find(id);
    if (s == m_mStreams.end() || f == m_mFiles.end())
        return std::nullopt;
    return AsHeldBy(s->second, f->second);
}

// Narrows a shared file to the revisions one stream holds. With revisions 1 to 4 in the file and
// {1, 3} listed, the result has 1 and 3, and its last element is the stream's head. A file the
// stream has no list for comes back with all its revisions. The other fields remain those of the
// shared record.
TModelFile CPeerModel::AsHeldBy(const TModelStream& stream, const TModelFile& file)
{
    TModelFile held = file;
    const auto listed = stream.m_mRevisions.find(file.m_nID);
    if (listed == stream.m_mRevisions.end())
        return held;
    held.m_aRevisions.clear();
    for (const uint32_t number : listed->second)
        for (const TModelRevision& revision : file.m_aRevisions)
            if (revision.m_nRevision == number)
                held.m_aRevisions.push_back(revision);
    return held;
}

// Maps each file path to the hex SHA-1 of the stream's head revision and each folder path to "/",
// a value no digest can take. An unknown stream gives an empty map.
std::map<std::string, std::string> CPeerModel::GetStreamContent(uint32_t streamID) const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    std::map<std::string, std::string> content;
    const auto stream = m_mStreams.find(streamID);
    if (stream == m_mStreams.end())
        return content;
    static const char* const kHex = "0123456789abcdef";
    for (const auto& [path, id] : stream->second.m_mFiles)
    {
        std::string hex;
        const TModelFile held = AsHeldBy(stream->second, m_mFiles.at(id));
        // Unsigned, so that a byte of 0x80 or more does not give a negative index; 0xAF becomes
        // "af".
        for (unsigned char c : held.m_aRevisions.back().m_strSha1)
            hex += {kHex[c >> 4], kHex[c & 15]};
        content[path] = hex;
    }
    for (const auto& entry : stream->second.m_mFolders)
        content[entry.first] = "/";
    return content;
}

std::vector<TModelChangeset> CPeerModel::GetChangesets() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aChangesets;
}

// The bound is exclusive: after 7 the first one returned can be 8.
std::vector<TModelChangeset> CPeerModel::GetChangesetsAfter(uint32_t stream, uint32_t after) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::vector<TModelChangeset> found;
    for (const TModelChangeset& change : m_aChangesets)
        if (change.m_nStream == stream && change.m_nID > after)
            found.push_back(change);
    return found;
}

uint32_t CPeerModel::GetLastChange(uint32_t stream) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    uint32_t last = 0;
    // Changesets are stored in ascending number, so the last match is the newest; 0 when the
    // stream has none.
    for (const TModelChangeset& change : m_aChangesets)
        if (change.m_nStream == stream)
            last = change.m_nID;
    return last;
}

// A user has one shelveset per change: shelving the same change again replaces the contents and
// keeps the ID.
uint32_t CPeerModel::Shelve(const TModelShelveset& shelveset)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    TModelShelveset stored = shelveset;
    stored.m_nID = m_nNextShelveset;
    for (const auto& [id, one] : m_mShelvesets)
        if (one.m_strUser == shelveset.m_strUser && one.m_strChange == shelveset.m_strChange)
            stored.m_nID = id;
    // The counter moves on only if its number was used, so replacing a shelveset leaves no gap.
    if (stored.m_nID == m_nNextShelveset)
        ++m_nNextShelveset;
    m_mShelvesets[stored.m_nID] = stored;
    return stored.m_nID;
}

std::optional<TModelShelveset> CPeerModel::FindShelveset(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mShelvesets.find(id);
    if (it == m_mShelvesets.end())
        return std::nullopt;
    return it->second;
}

std::vector<TModelShelveset> CPeerModel::GetShelvesets() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::vector<TModelShelveset> all;
    for (const auto& entry : m_mShelvesets)
        all.push_back(entry.second);
    return all;
}

bool CPeerModel::DeleteShelveset(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_mShelvesets.erase(id) != 0;
}

// Locks or unlocks depending on the flag. The holder may do either again, anyone else is refused
// both; an empty m_strLockedBy means unlocked.
bool CPeerModel::LockStream(uint32_t streamID, const std::string& user, bool lock, std::string& why)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    TModelStream* stream = Stream(streamID);
    if (!stream)
    {
        why = "no stream " + std::to_string(streamID);
        return false;
    }
    if (!stream->m_strLockedBy.empty() && stream->m_strLockedBy != user)
    {
        why = "the stream " + stream->m_strName + " is locked by " + stream->m_strLockedBy;
        return false;
    }
    stream->m_strLockedBy = lock ? user : std::string();
    return true;
}

// The ID must be of the kind asked for: a folder's ID with folder false is refused, and the other
// way round.
bool CPeerModel::DeleteStream(uint32_t streamID, bool folder, std::string& why)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    TModelStream* stream = Stream(streamID);
    if (!stream || stream->m_bFolder != folder)
    {
        why = "no stream " + std::string(folder ? "folder " : "") + std::to_string(streamID);
        return false;
    }
    // The IDs to go: the stream, and below a folder everything it holds (each ID once).
    std::set<uint32_t> gone{streamID};
    // Repeats until a pass adds nothing, because a holder can have a higher ID than what it holds.
    // With stream 2 in folder 3 and folder 3 in folder 5, the first pass finds 3 and the second
    // finds 2.
    for (bool more = folder; more;)
    {
        more = false;
        for (const auto& [id, other] : m_mStreams)
            if (gone.count(other.m_nParent) && gone.insert(id).second)
                more = true;
    }
    // Child streams hold back the deletion of a single stream; deleting a folder does not go
    // through this check.
    if (!folder && gone.size() == 1)
        for (const auto& [id, other] : m_mStreams)
            if (other.m_nParentStream == streamID)
            {
                why = "the stream " + stream->m_strName + " has child streams";
                return false;
            }
    // The pointer taken above refers into this map, so it must not be used from here on. Files and
    // changesets of the streams stay in the model.
    for (uint32_t id : gone)
        m_mStreams.erase(id);
    for (auto& [id, repos] : m_mRepos)
        repos.m_aStreams.erase(std::remove_if(repos.m_aStreams.begin(), repos.m_aStreams.end(),
                                              [&](uint32_t s) { return gone.count(s) != 0; }),
                               repos.m_aStreams.end());
    return true;
}

// A parent of 0 means none: no folder puts the stream at the top, no parent stream leaves it
// empty. Returns the new ID, or 0 when refused.
uint32_t CPeerModel::CreateStream(uint32_t repos, uint32_t parentFolder, uint32_t parentStream,
                                  const std::string& name, const std::string& description,
                                  bool folder, std::string& why)
{
    {
        // Checks under a lock of its own, released before the add methods below take the same
        // mutex.
        std::lock_guard<std::mutex> guard(m_oMutex);
        TModelStream* parent = parentStream ? Stream(parentStream) : nullptr;
        TModelStream* holder = parentFolder ? Stream(parentFolder) : nullptr;
        // The two parents are of different kinds: content can come only from a real stream, and
        // only a folder can hold the new entry.
        if ((parentStream && (!parent || parent->m_bFolder)) ||
            (parentFolder && (!holder || !holder->m_bFolder)))
        {
            why = "no such parent";
            return 0;
        }
        // Names are unique within the folder that holds the new entry.
        for (const auto& [id, other] : m_mStreams)
            if (other.m_nParent == parentFolder && Lower(other.m_strName) == Lower(name))
            {
                why = "the name " + name + " is taken";
                return 0;
            }
    }
    const uint32_t id = folder ? AddStreamFolder(repos, name, parentFolder)
                               : AddChildStream(repos, name, parentFolder, parentStream);
    std::lock_guard<std::mutex> guard(m_oMutex);
    // An unknown repository makes the add return 0, an ID Stream does not find, and the 0 is
    // passed on.
    if (TModelStream* made = Stream(id))
        made->m_strDescription = description;
    return id;
}

// Moves and renames in one step; a plain rename passes the present parent. Both fields are written
// after the last check, so a refusal changes nothing. The parent stream stays the same, since only
// the holding folder changes.
bool CPeerModel::MoveStream(uint32_t streamID, uint32_t newParent, const std::string& name,
                            std::string& why)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    TModelStream* stream = Stream(streamID);
    TModelStream* parent = newParent ? Stream(newParent) : nullptr;
    if (!stream || (newParent && (!parent || !parent->m_bFolder)))
    {
        why = "no stream or no destination folder";
        return false;
    }
    // The walk up ends at the top; a count bounds it against a loop in the data.
    uint32_t up = newParent;
    // With folder 4 inside folder 2, moving 2 into 4 walks from 4 to 2 and is refused; otherwise
    // the two would hold each other and hang loose from the tree.
    for (size_t steps = 0; up != 0 && steps <= m_mStreams.size(); ++steps)
    {
        if (up == streamID)
        {
            why = "a folder cannot move below itself";
            return false;
        }
        TModelStream* next = Stream(up);
        up = next ? next->m_nParent : 0;
    }
    // The entry itself is left out, so it can keep its name or change only the case of it.
    for (const auto& [id, other] : m_mStreams)
        if (id != streamID && other.m_nParent == newParent && Lower(other.m_strName) == Lower(name))
        {
            why = "the name " + name + " is taken";
            return false;
        }
    stream->m_nParent = newParent;
    stream->m_strName = name;
    return true;
}

// Sets the lock holder without asking who holds the lock now, unlike LockStream; an empty locker
// unlocks.
bool CPeerModel::UpdateStream(uint32_t streamID, const std::string& description,
                              const std::string& locker, std::string& why)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    TModelStream* stream = Stream(streamID);
    if (!stream)
    {
        why = "no stream " + std::to_string(streamID);
        return false;
    }
    stream->m_strDescription = description;
    stream->m_strLockedBy = locker;
    return true;
}

// Takes or releases a lock, one per file ID. It belongs to a workspace: the same workspace may
// take it again, which replaces the record, while another can neither take nor release it.
// Releasing a lock nobody holds succeeds.
bool CPeerModel::LockFile(const TModelFileLock& lock, bool take)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    const auto held = m_mFileLocks.find(lock.m_nFile);
    if (held != m_mFileLocks.end() && held->second.m_strWorkspace != lock.m_strWorkspace)
        return false;
    if (take)
        m_mFileLocks[lock.m_nFile] = lock;
    else if (held != m_mFileLocks.end())
        m_mFileLocks.erase(held);
    return true;
}

// Goes by user, where LockFile goes by workspace, so a user may submit a file locked from another
// workspace of theirs. SubmitLocked does not look at file locks; a caller that wants them
// respected has to ask here first.
bool CPeerModel::CheckFileLocks(uint32_t stream, const std::vector<TModelSubmitItem>& items,
                                const std::string& user, std::string& why) const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    const auto found = m_mStreams.find(stream);
    if (found == m_mStreams.end())
        return true;
    for (const TModelSubmitItem& item : items)
    {
        const auto file = found->second.m_mFiles.find(item.m_strPath);
        // A path the stream does not have, such as that of an add, cannot be locked. An unknown
        // stream passes as well and is refused by the submit itself.
        if (file == found->second.m_mFiles.end())
            continue;
        const auto held = m_mFileLocks.find(file->second);
        if (held != m_mFileLocks.end() && held->second.m_strUser != user)
        {
            why = "the file " + item.m_strPath + " is locked by " + held->second.m_strUser;
            return false;
        }
    }
    return true;
}

// Reads the stored changeset, so it takes effect only after the submit. Locks of other users on
// the same files stay.
void CPeerModel::ReleaseFileLocks(uint32_t change, const std::string& user)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (const TModelChangeset& changeset : m_aChangesets)
        if (changeset.m_nID == change)
            for (const TModelItem& item : changeset.m_aItems)
            {
                const auto held = m_mFileLocks.find(item.m_nID);
                if (held != m_mFileLocks.end() && held->second.m_strUser == user)
                    m_mFileLocks.erase(held);
            }
}

void CPeerModel::ReleaseChangesetLocks(const std::string& workspace, const std::string& change)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    // erase returns the next entry; advancing the erased iterator would be undefined.
    for (auto held = m_mFileLocks.begin(); held != m_mFileLocks.end();)
        if (held->second.m_strWorkspace == workspace && held->second.m_strChange == change)
            held = m_mFileLocks.erase(held);
        else
            ++held;
}

std::vector<TModelFileLock> CPeerModel::GetFileLocks() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    std::vector<TModelFileLock> locks;
    for (const auto& entry : m_mFileLocks)
        locks.push_back(entry.second);
    return locks;
}

// Types, states and actions share one counter, so an ID is unique across the three. The format
// later gives an issue its reference, see IssueAction.
uint32_t CPeerModel::AddIssueType(const std::string& name, const std::string& format)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    TModelIssueType type;
    type.m_nID = m_nNextIssueMeta;
    type.m_strName = name;
    type.m_strFormat = format;
    m_aIssueTypes.push_back(type);
    return m_nNextIssueMeta++;
}

uint32_t CPeerModel::AddIssueState(uint32_t type, const std::string& name, bool active)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    TModelIssueState state;
    state.m_nID = m_nNextIssueMeta;
    state.m_nType = type;
    state.m_strName = name;
    state.m_bActive = active;
    m_aIssueStates.push_back(state);
    return m_nNextIssueMeta++;
}

// A from of 0 makes an action that creates issues, any other value is the state the action starts
// in. Add the type and the state beforehand: the action is stored either way, but without them
// nothing points to it.
uint32_t CPeerModel::AddIssueAction(uint32_t type, const std::string& name, uint32_t from,
                                    uint32_t to)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    const uint32_t id = m_nNextIssueMeta++;
    TModelIssueAction action;
    action.m_nID = id;
    action.m_nType = type;
    action.m_strName = name;
    action.m_nEndState = to;
    action.m_strLabel = name;
    m_aIssueActions.push_back(action);
    if (from == 0)
    {
        // The first creating action stays the type's creation action; one added later is stored
        // without replacing it.
        for (TModelIssueType& one : m_aIssueTypes)
            if (one.m_nID == type && one.m_nCreation == 0)
                one.m_nCreation = id;
    }
    else
        for (TModelIssueState& state : m_aIssueStates)
            if (state.m_nID == from)
                state.m_aActions.push_back(id);
    return id;
}

void CPeerModel::AddFileType(const TModelFileType& type)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    m_aFileTypes.push_back(type);
}

std::vector<TModelFileType> CPeerModel::GetFileTypes() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_aFileTypes;
}

uint32_t CPeerModel::AddSharedFolder(uint32_t stream, const std::string& path, uint32_t linked,
                                     const std::string& linkedPath)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    // The members are filled in the order of their declaration: ID, stream, path, linked stream,
    // linked path.
    m_aSharedFolders.push_back({m_nNextLink, stream, path, linked, linkedPath});
    return m_nNextLink++;
}

// Finds a link from either end. DeleteStream leaves links in place, so those with an end that no
// longer exists are filtered out here.
std::vector<TModelSharedFolder> CPeerModel::GetSharedFolders(uint32_t stream) const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    std::vector<TModelSharedFolder> links;
    for (const TModelSharedFolder& link : m_aSharedFolders)
        if ((link.m_nStream == stream || link.m_nLinkedStream == stream) &&
            m_mStreams.count(link.m_nStream) && m_mStreams.count(link.m_nLinkedStream))
            links.push_back(link);
    return links;
}

bool CPeerModel::DeleteSharedFolder(uint32_t id)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    const auto it = std::find_if(m_aSharedFolders.begin(), m_aSharedFolders.end(),
                                 [id](const TModelSharedFolder& link) { return link.m_nID == id; });
    if (it == m_aSharedFolders.end())
        return false;
    m_aSharedFolders.erase(it);
    return true;
}

// Changes the far end only; the stream and path that hold the link stay.
bool CPeerModel::UpdateSharedFolder(uint32_t id, uint32_t linked, const std::string& linkedPath)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (TModelSharedFolder& link : m_aSharedFolders)
        if (link.m_nID == id)
        {
            link.m_nLinkedStream = linked;
            link.m_strLinkedPath = linkedPath;
            return true;
        }
    return false;
}

uint32_t CPeerModel::AddCustomAction(const TModelCustomAction& action)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    m_aCustomActions.push_back(action);
    // Numbered from the same counter as the shared folders; an ID the caller filled in is
    // overwritten.
    m_aCustomActions.back().m_nID = m_nNextLink;
    return m_nNextLink++;
}

// An entry whose stream is 0 applies to the whole repository and is returned for any stream in it.
std::vector<TModelCustomAction> CPeerModel::GetCustomActions(uint32_t repos, uint32_t stream,
                                                             bool action) const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    std::vector<TModelCustomAction> found;
    for (const TModelCustomAction& one : m_aCustomActions)
        if (one.m_nRepos == repos && one.m_bAction == action &&
            (one.m_nStream == 0 || one.m_nStream == stream))
            found.push_back(one);
    return found;
}

// Builds the record with the name as label and takes no lock, because the overload it calls does.
uint32_t CPeerModel::AddIssueField(uint32_t type, const std::string& name, uint8_t valueType)
{
    TModelIssueField field;
    field.m_nType = type;
    field.m_strName = name;
    field.m_strLabel = name;
    field.m_nValueType = valueType;
    return AddIssueField(field);
}

bool CPeerModel::SetIssueTypeXRC(uint32_t type, const std::string& xrc)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (TModelIssueType& one : m_aIssueTypes)
        if (one.m_nID == type)
        {
            one.m_strXRC = xrc;
            return true;
        }
    return false;
}

std::string CPeerModel::GetIssueTypeXRC(uint32_t type) const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (const TModelIssueType& one : m_aIssueTypes)
        if (one.m_nID == type)
            return one.m_strXRC;
    return std::string();
}

std::vector<TModelIssueType> CPeerModel::GetIssueTypes() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_aIssueTypes;
}

std::vector<TModelIssueState> CPeerModel::GetIssueStates() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_aIssueStates;
}

std::vector<TModelIssueAction> CPeerModel::GetIssueActions() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_aIssueActions;
}

std::optional<TModelChangeset> CPeerModel::FindChangeset(uint32_t id) const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (const TModelChangeset& change : m_aChangesets)
        if (change.m_nID == id)
            return change;
    return std::nullopt;
}

std::vector<TModelIssue> CPeerModel::GetIssues() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    std::vector<TModelIssue> issues;
    for (const auto& entry : m_mIssues)
        issues.push_back(entry.second);
    return issues;
}

std::vector<TModelIssueField> CPeerModel::GetIssueFields() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_aIssueFields;
}

// The ID in the given record is ignored; the stored copy gets the next number.
uint32_t CPeerModel::AddIssueField(const TModelIssueField& field)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    TModelIssueField added = field;
    added.m_nID = m_nNextIssueField++;
    m_aIssueFields.push_back(added);
    return added.m_nID;
}

bool CPeerModel::UpdateIssueField(const TModelIssueField& field)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (TModelIssueField& one : m_aIssueFields)
        if (one.m_nID == field.m_nID)
        {
            // The two conditions are kept across the assignment, so whatever the incoming record
            // has in them is ignored; SetIssueFieldCondition changes them.
            const std::string visibility = one.m_strVisibility;
            const std::string modify = one.m_strModify;
            one = field;
            one.m_strVisibility = visibility;
            one.m_strModify = modify;
            return true;
        }
    return false;
}

// The flag selects the modify condition, otherwise the visibility one. For an unknown field text
// is left as it was.
bool CPeerModel::GetIssueFieldCondition(uint32_t id, bool modify, std::string& text) const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (const TModelIssueField& one : m_aIssueFields)
        if (one.m_nID == id)
        {
            text = modify ? one.m_strModify : one.m_strVisibility;
            return true;
        }
    return false;
}

bool CPeerModel::SetIssueFieldCondition(uint32_t id, bool modify, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (TModelIssueField& one : m_aIssueFields)
        if (one.m_nID == id)
        {
            (modify ? one.m_strModify : one.m_strVisibility) = text;
            return true;
        }
    return false;
}

std::optional<TModelIssue> CPeerModel::FindIssue(uint32_t id) const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    const auto it = m_mIssues.find(id);
    if (it == m_mIssues.end())
        return std::nullopt;
    return it->second;
}

// Decides whether an action may be taken on an issue and gives the issue as it would be
// afterwards; storing it is up to the caller. Expects m_oMutex to be held, as IssueAction and
// SubmitLocked do.
bool CPeerModel::CheckAction(const TModelIssue& issue, uint32_t action, TModelIssue& after,
                             std::string& why) const
{
    const TModelIssueAction* found = nullptr;
    // The action must belong to the issue's own type, so one of another type is reported as
    // missing.
    for (const TModelIssueAction& one : m_aIssueActions)
        if (one.m_nID == action && one.m_nType == issue.m_nType)
            found = &one;
    if (!found)
    {
        why = "no action " + std::to_string(action) + " of issue type " +
              std::to_string(issue.m_nType);
        return false;
    }
    bool valid = false;
    // An issue without an ID does not exist yet, and the only action open to it is its type's
    // creation action. An existing one can take the actions listed with its state.
    if (issue.m_nID == 0)
    {
        for (const TModelIssueType& type : m_aIssueTypes)
            valid = valid || (type.m_nID == issue.m_nType && type.m_nCreation == action);
    }
    else
        for (const TModelIssueState& state : m_aIssueStates)
            if (state.m_nID == issue.m_nState)
                for (uint32_t one : state.m_aActions)
                    valid = valid || one == action;
    if (!valid)
    {
        why = "the action " + found->m_strName + " is not valid " +
              (issue.m_nID == 0 ? std::string("for a new issue")
                                : "for " + issue.m_strRef + " in its state");
        return false;
    }
    // SubmitLocked passes the same object as issue and after, so this may be written only when
    // nothing more is read from issue.
    after = issue;
    after.m_nState = found->m_nEndState;
    return true;
}

// An ID of 0 creates an issue of the given type; for an existing one the type argument is not
// used. The stored issue changes only if the action is valid.
bool CPeerModel::IssueAction(uint32_t id, uint32_t type, uint32_t action, uint32_t owner,
                             const std::string& props, TModelIssue& out, std::string& why)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    TModelIssue issue;
    if (id != 0)
    {
        const auto it = m_mIssues.find(id);
        if (it == m_mIssues.end())
        {
            why = "no issue " + std::to_string(id);
            return false;
        }
        issue = it->second;
    }
    else
        issue.m_nType = type;
    TModelIssue after;
    if (!CheckAction(issue, action, after, why))
        return false;
    if (id == 0)
    {
        // The number is drawn after the check, so a refused creation uses none up.
        after.m_nID = m_nNextIssue++;
        std::string format;
        for (const TModelIssueType& one : m_aIssueTypes)
            if (one.m_nID == type)
                format = one.m_strFormat;
        // The format "BUG-%d" gives "BUG-7" for issue 7. A format without "%d" gets the number at
        // its end.
        const size_t at = format.find("%d");
        after.m_strRef = at == std::string::npos
                             ? format + std::to_string(after.m_nID)
                             : format.replace(at, 2, std::to_string(after.m_nID));
    }
    // An owner of 0 and empty properties mean "not given" and keep what the issue has.
    if (owner != 0)
        after.m_nOwner = owner;
    if (!props.empty())
        after.m_strProps = props;
    m_mIssues[after.m_nID] = after;
    out = after;
    return true;
}

// Null for an unknown ID. The pointer refers into m_mStreams: use it only while the mutex is held.
// Adding streams leaves it valid, erasing its own does not.
TModelStream* CPeerModel::Stream(uint32_t id)
{
    const auto it = m_mStreams.find(id);
    return it == m_mStreams.end() ? nullptr : &it->second;
}

// Takes the lock and leaves the work to SubmitLocked, which SubmitMerge shares because it has more
// to do under the same lock.
bool CPeerModel::Submit(uint32_t streamID, const std::string& user, const std::string& description,
                        const std::vector<TModelSubmitItem>& items, TModelSubmitResult& result,
                        std::string& why, const std::vector<std::pair<uint32_t, uint32_t>>& issues,
                        uint32_t workspace, const std::string& client, const std::string& identity)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return SubmitLocked(streamID, user, description, items, result, why, issues, workspace, client,
                        identity);
}

// The parts of the model a submit changes, along with the file locks. If a submit comes to change
// another member, it belongs here, in Snapshot and in Withdraw, or a withdrawn submit leaves it
// behind.
struct CPeerModel::TSnapshot
{
    std::map<uint32_t, TModelStream> m_mStreams;
    std::map<uint32_t, TModelFile> m_mFiles;
    std::vector<TModelChangeset> m_aChangesets;
    std::map<uint32_t, TModelIssue> m_mIssues;
    std::map<uint32_t, TModelFileLock> m_mFileLocks;
    std::map<uint32_t, TMergeOffer> m_mMergeOffers;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_mIntegrated;
    uint32_t m_nNextFile = 0;
    uint32_t m_nNextFolder = 0;
    uint32_t m_nNextChange = 0;
};

// Copied under a single lock, so the parts fit together. Take it before the submit that may be
// withdrawn.
std::shared_ptr<const CPeerModel::TSnapshot> CPeerModel::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    auto snapshot = std::make_shared<TSnapshot>();
    snapshot->m_mStreams = m_mStreams;
    snapshot->m_mFiles = m_mFiles;
    snapshot->m_aChangesets = m_aChangesets;
    snapshot->m_mIssues = m_mIssues;
    snapshot->m_mFileLocks = m_mFileLocks;
    snapshot->m_mMergeOffers = m_mMergeOffers;
    snapshot->m_mIntegrated = m_mIntegrated;
    snapshot->m_nNextFile = m_nNextFile;
    snapshot->m_nNextFolder = m_nNextFolder;
    snapshot->m_nNextChange = m_nNextChange;
    return snapshot;
}

// Undoes one submit by putting the snapshot's state back. Other changes made to these members
// since the snapshot, such as an issue's new state or a file lock, are undone with it.
bool CPeerModel::Withdraw(const TSnapshot& before, uint32_t change, bool reuse)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    // Exactly one changeset may have been added since, and it must be the one named. With 4 in the
    // snapshot there must now be 5; with 6, going back would also drop somebody else's, so nothing
    // is touched.
    if (m_aChangesets.size() != before.m_aChangesets.size() + 1 ||
        m_aChangesets.back().m_nID != change)
        return false;
    m_mStreams = before.m_mStreams;
    m_mFiles = before.m_mFiles;
    m_aChangesets = before.m_aChangesets;
    m_mIssues = before.m_mIssues;
    m_mFileLocks = before.m_mFileLocks;
    m_mMergeOffers = before.m_mMergeOffers;
    m_mIntegrated = before.m_mIntegrated;
    // With the counters set back, the next submit gets the withdrawn numbers again. Without that
    // they stay used up and the sequence shows a gap.
    if (reuse)
    {
        m_nNextFile = before.m_nNextFile;
        m_nNextFolder = before.m_nNextFolder;
        m_nNextChange = before.m_nNextChange;
    }
    return true;
}

// A submit that also records which source changesets it brings in, for IsMergedInto to find. It
// passes workspace 0, so no pending merge offer is used up by it.
bool CPeerModel::SubmitMerge(uint32_t destination, const std::string& user,
                             const std::string& description,
                             const std::vector<TModelSubmitItem>& items,
                             const std::vector<uint32_t>& sources, TModelSubmitResult& result,
                             std::string& why)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    if (!SubmitLocked(destination, user, description, items, result, why, {}, 0, std::string()))
        return false;
    // The lock is still held, so the last changeset is the one just stored.
    m_aChangesets.back().m_aIntegrated = sources;
    return true;
}

// A merge leaves its trace in one of two places: the list of sources in a changeset of the
// destination, or the mark up to which a parent's changesets are in the child.
bool CPeerModel::IsMergedInto(uint32_t stream, uint32_t change) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (const TModelChangeset& one : m_aChangesets)
    {
        if (one.m_nStream == stream)
            for (uint32_t id : one.m_aIntegrated)
                if (id == change)
                    return true;
        // Brought by a merge from the parent stream, up to its mark.
        if (one.m_nID == change)
        {
            // The mark is kept per pair of streams, so the changeset's own stream is needed to
            // find it. With a mark of 7, changeset 5 of that stream counts as merged and 9 does
            // not.
            const auto mark = m_mIntegrated.find({stream, one.m_nStream});
            if (mark != m_mIntegrated.end() && change <= mark->second)
                return true;
        }
    }
    return false;
}

// Checks and applies the items in order on a copy of the stream, then the issue links, and commits
// at the end. On failure why holds the reason, and the model, its counters included, is as before.
// Expects m_oMutex to be held.
bool CPeerModel::SubmitLocked(uint32_t streamID, const std::string& user,
                              const std::string& description,
                              const std::vector<TModelSubmitItem>& items,
                              TModelSubmitResult& result, std::string& why,
                              const std::vector<std::pair<uint32_t, uint32_t>>& issues,
                              uint32_t workspace, const std::string& client,
                              const std::string& identity)
{
    TModelStream* original = Stream(streamID);
    if (!original)
    {
        why = "no stream " + std::to_string(streamID);
        return false;
    }
    // The holder of a stream lock may go on submitting; it keeps out the others.
    if (!original->m_strLockedBy.empty() && original->m_strLockedBy != user)
    {
        why = "the stream " + original->m_strName + " is locked by " + original->m_strLockedBy;
        return false;
    }
    // Everything is applied to copies first, so that a refused item leaves the model whole.
    TModelStream stream = *original;
    // Holds just the files this submit touches or adds. They replace or join those in m_mFiles at
    // the commit.
    std::map<uint32_t, TModelFile> files;
    uint32_t nextFile = m_nNextFile;
    uint32_t nextFolder = m_nNextFolder;
    const uint32_t change = m_nNextChange;
    TModelChangeset changeset;
    changeset.m_nID = change;
    changeset.m_nStream = streamID;
    changeset.m_strUser = user;
    changeset.m_strDescription = description;
    changeset.m_nWorkspace = workspace;
    changeset.m_strIdentity = identity;
    changeset.m_strClient = client;
    // Without the switch the time keeps its default, so it does not vary from run to run.
    if (m_bStampChangesets)
        changeset.m_nTime = static_cast<int64_t>(std::time(nullptr));
    TModelSubmitResult assigned;
    assigned.m_nChange = change;

    // Copies a file on first use and returns that copy afterwards, so a later item sees what an
    // earlier one did to it. References into a std::map survive further inserts, so the result can
    // be held while others are added.
    const auto fileOf = [&](uint32_t id) -> TModelFile&
    {
        auto it = files.find(id);
        if (it == files.end())
            it = files.emplace(id, m_mFiles.at(id)).first;
        return it->second;
    };
    // Looks at the working copy, so a folder added by an earlier item counts. For the same reason
    // /a has to come before /a/b in the list.
    const auto parentExists = [&](const std::string& path)
    {
        const std::string parent = ParentOf(path);
        return parent == "/" || stream.m_mFolders.count(parent) != 0;
    };
    // Files and folders share one set of names: a file cannot take the path of a folder.
    const auto taken = [&](const std::string& path)
    { return stream.m_mFiles.count(path) != 0 || stream.m_mFolders.count(path) != 0; };

    for (const TModelSubmitItem& item : items)
    {
        TModelItem done;
        done.m_eKind = item.m_eKind;
        done.m_strPath = item.m_strPath;
        const auto folder = stream.m_mFolders.find(ParentOf(item.m_strPath));
        // The root has no entry in m_mFolders, so an item directly below it gets the stream's root
        // folder ID.
        done.m_nFolder = folder == stream.m_mFolders.end() ? stream.m_nRootFolder : folder->second;
        switch (item.m_eKind)
        {
        case TModelItemKind::ADD_FOLDER:
            if (taken(item.m_strPath) || !parentExists(item.m_strPath))
            {
                why = "cannot add the folder " + item.m_strPath;
                return false;
            }
            done.m_nID = nextFolder++;
            stream.m_mFolders[item.m_strPath] = done.m_nID;
            // Pairs the ID the client used with the one given here, so the client can match the
            // two.
            assigned.m_aFolderIDs.emplace_back(item.m_nClientID, done.m_nID);
            break;
        case TModelItemKind::ADD_FILE:
        {
            if (taken(item.m_strPath) || !parentExists(item.m_strPath))
            {
                why = "cannot add the file " + item.m_strPath;
                return false;
            }
            TModelFile file;
            file.m_nID = nextFile++;
            file.m_nStream = streamID;
            file.m_strPath = item.m_strPath;
            file.m_aRevisions.push_back({1, change, item.m_strContent,
                                         CPeerScript::Sha1(item.m_strContent), item.m_strType});
            files[file.m_nID] = file;
            stream.m_mFiles[item.m_strPath] = file.m_nID;
            // Starts the stream's own list for the new file. Other streams do not get the file
            // from this.
            stream.m_mRevisions[file.m_nID] = {1};
            done.m_nID = file.m_nID;
            done.m_nRevision = 1;
            assigned.m_aFileIDs.emplace_back(item.m_nClientID, file.m_nID);
            break;
        }
        case TModelItemKind::EDIT_FILE:
        {
            const auto at = item.m_bReinstate ? ReinstateAt(stream, files, item.m_strPath)
                                              : stream.m_mFiles.find(item.m_strPath);
            if (at == stream.m_mFiles.end())
            {
                why = "no file " + item.m_strPath + " to edit";
                return false;
            }
            TModelFile& file = fileOf(at->second);
            std::vector<uint32_t>& history = stream.m_mRevisions[file.m_nID];
            // A file without a list in this stream starts from its latest revision, the same head
            // AsHeldBy gives for it.
            if (history.empty())
                history.push_back(file.m_aRevisions.back().m_nRevision);
            const uint32_t head = history.back();
            // An edit must start from this stream's head. Based on 2 while the head is 3, it would
            // silently drop what revision 3 changed, so it is refused.
            if (item.m_nBase != head)
            {
                why = "the edit of " + item.m_strPath + " is based on revision " +
                      std::to_string(item.m_nBase) + ", the head is " + std::to_string(head);
                return false;
            }
            if (!item.m_strNewPath.empty() && item.m_strNewPath != item.m_strPath)
            {
                // Tested while the old path is still listed. A new path equal to the old one does
                // not get here and counts as a plain edit.
                if (taken(item.m_strNewPath) || !parentExists(item.m_strNewPath))
                {
                    why = "cannot move " + item.m_strPath + " to " + item.m_strNewPath;
                    return false;
                }
                stream.m_mFiles.erase(item.m_strPath);
                stream.m_mFiles[item.m_strNewPath] = file.m_nID;
                file.m_strPath = item.m_strNewPath;
                done.m_strNewPath = item.m_strNewPath;
            }
            // The next number of the file, whichever stream made the last one.
            const uint32_t next = file.m_aRevisions.back().m_nRevision + 1;
            file.m_aRevisions.push_back({next, change, item.m_strContent,
                                         CPeerScript::Sha1(item.m_strContent), item.m_strType});
            // If this stream holds {1, 2} and another one made revision 3, the edit becomes 4 and
            // the list {1, 2, 4}. The base recorded below is then 2, not 3.
            history.push_back(next);
            done.m_nID = file.m_nID;
            done.m_nBase = head;
            done.m_nRevision = next;
            done.m_bReinstate = item.m_bReinstate;
            break;
        }
        case TModelItemKind::DELETE_FILE:
        {
            const auto at = stream.m_mFiles.find(item.m_strPath);
            if (at == stream.m_mFiles.end())
            {
                why = "no file " + item.m_strPath + " to delete";
                return false;
            }
            TModelFile& file = fileOf(at->second);
            file.m_bDeleted = true;
            done.m_nID = file.m_nID;
            // The revision deleted is this stream's head, or the file's latest where the stream
            // has no list. The list itself stays, so FindFileIn still answers for the file.
            const auto history = stream.m_mRevisions.find(file.m_nID);
            done.m_nBase = history != stream.m_mRevisions.end() && !history->second.empty()
                               ? history->second.back()
                               : file.m_aRevisions.back().m_nRevision;
            stream.m_mFiles.erase(at);
            break;
        }
        case TModelItemKind::DELETE_FOLDER:
        {
            const auto at = stream.m_mFolders.find(item.m_strPath);
            if (at == stream.m_mFolders.end())
            {
                why = "no folder " + item.m_strPath + " to delete";
                return false;
            }
            // Whatever is left below the folder goes with it.
            const std::string prefix = item.m_strPath + "/";
            // The slash at the end of the prefix keeps neighbours out: deleting /a takes /a/x but
            // not /ab/x. The changeset records the folder alone, not what went with it.
            for (auto f = stream.m_mFiles.begin(); f != stream.m_mFiles.end();)
                if (f->first.compare(0, prefix.size(), prefix) == 0)
                {
                    fileOf(f->second).m_bDeleted = true;
                    f = stream.m_mFiles.erase(f);
                }
                else
                    ++f;
            for (auto d = stream.m_mFolders.begin(); d != stream.m_mFolders.end();)
                if (d->first.compare(0, prefix.size(), prefix) == 0)
                {
                    // Removed folders keep their IDs in a map of their own, by path.
                    stream.m_mDeletedFolders[d->first] = d->second;
                    d = stream.m_mFolders.erase(d);
                }
                else
                    ++d;
            // The folder's own path does not start with the prefix, so the loop above did not
            // erase it and the iterator is still valid. Its ID must be read before the erase
            // below.
            stream.m_mDeletedFolders[item.m_strPath] = at->second;
            done.m_nID = at->second;
            stream.m_mFolders.erase(item.m_strPath);
            break;
        }
        }
        changeset.m_aItems.push_back(done);
    }
    if (changeset.m_aItems.empty())
    {
        why = "a changeset without items";
        return false;
    }
    // Issues are changed as copies too, because a later link may still be refused.
    std::map<uint32_t, TModelIssue> linked;
    for (const auto& [id, action] : issues)
    {
        const auto it = m_mIssues.find(id);
        if (it == m_mIssues.end())
        {
            why = "no issue " + std::to_string(id) + " to link";
            return false;
        }
        // An issue listed twice goes on from the result of its first link, so the second action is
        // checked against the new state. Action 0 links the changeset and leaves the state alone.
        TModelIssue after = linked.count(id) ? linked[id] : it->second;
        if (action != 0 && !CheckAction(after, action, after, why))
            return false;
        after.m_aChanges.push_back(change);
        linked[id] = after;
    }
    // Nothing is refused from here on; this is where the model starts to change.
    for (const auto& entry : linked)
        m_mIssues[entry.first] = entry.second;
    *original = stream;
    for (auto& entry : files)
        m_mFiles[entry.first] = entry.second;
    m_nNextFile = nextFile;
    m_nNextFolder = nextFolder;
    // Moves on only with a stored changeset, so refused submits leave no gaps in the numbers.
    ++m_nNextChange;
    m_aChangesets.push_back(changeset);
    result = assigned;
    const auto offer = m_mMergeOffers.find(workspace);
    // The submit completes a merge if its workspace was offered one into this very stream. The
    // parent's changesets up to the offered number then count as integrated, and the offer is used
    // up. Workspace 0 stands for none.
    if (workspace != 0 && offer != m_mMergeOffers.end() && offer->second.m_nChild == streamID)
    {
        m_mIntegrated[{streamID, offer->second.m_nParent}] = offer->second.m_nUpTo;
        m_mMergeOffers.erase(offer);
    }
    return true;
}

// The parent's changesets that are not yet in the child: those above the mark, less the ones a
// server-side merge recorded. With a mark of 7, parent changesets 8 and 9, and 8 already merged,
// the offer is 9. Takes no lock itself, since the methods it calls do.
std::vector<TModelChangeset> CPeerModel::GetMergeOffer(uint32_t child, uint32_t parent) const
{
    const uint32_t after = GetIntegrated(child, parent);
    std::vector<TModelChangeset> offer;
    // A changeset a merge done on the server brought in already is not offered again.
    for (const TModelChangeset& change : GetChangesetsAfter(parent, after))
        if (!IsMergedInto(child, change.m_nID))
            offer.push_back(change);
    return offer;
}

uint32_t CPeerModel::GetIntegrated(uint32_t child, uint32_t parent) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = m_mIntegrated.find({child, parent});
    return it == m_mIntegrated.end() ? 0 : it->second;
}

// Remembers what a workspace was offered, one offer each, so a new one replaces the last. The mark
// moves only when that workspace submits to the child; an offer not followed up changes nothing.
void CPeerModel::OfferMerge(uint32_t workspace, uint32_t child, uint32_t parent, uint32_t upTo)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mMergeOffers[workspace] = TMergeOffer{child, parent, upTo};
}

} // namespace TARNIX::TEST
