// The times of changesets and the work a server keeps from one run to the next.
//
// The kept state is a file of its own format: the line "tarnix-test-server state 1", then the
// records (numbers little-endian, a text or content as a u32 length and its bytes, a list as a
// u32 count and its entries), then the SHA-1 of everything before it. A file cut short, changed
// on the way or of another version is refused whole. The repositories themselves (the next
// repository ID, then each repository's ID, name and access bits) come last: a file written
// before they were kept ends without them, and its repositories are the model's own.

#include "peer/PeerModel.h"
#include "peer/PeerScript.h"

#include <ctime>
#include <set>
#include <stdexcept>

namespace TARNIX::TEST
{

namespace
{

// The newline belongs to the header: LoadState compares all 27 bytes and starts reading right
// after them.
const std::string kStateHeader = "tarnix-test-server state 1\n";
// The length of a raw SHA-1 digest, the tail that SaveState appends and LoadState cuts off.
constexpr size_t kSumSize = 20;

// Appends to a string it only refers to, so that string must outlive the writer. The output has no
// tags or field names: a value is known by its place alone, and each call here needs its
// counterpart in CStateReader, made in the same order.
class CStateWriter
{
public:
    explicit CStateWriter(std::string& out) : m_strOut(out) {}
    // Shifts give the same bytes on any host: 258 (0x102) becomes 02 01 00 00.
    void U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_strOut.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    void I64(int64_t value)
    {
        // Goes through the unsigned type so that a negative time splits cleanly into two halves,
        // low half first: -1 becomes eight FF bytes.
        const uint64_t bits = static_cast<uint64_t>(value);
        U32(static_cast<uint32_t>(bits & 0xFFFFFFFFu));
        U32(static_cast<uint32_t>(bits >> 32));
    }
    void Flag(bool value) { m_strOut.push_back(value ? '\1' : '\0'); }
    void Text(const std::string& text)
    {
        U32(static_cast<uint32_t>(text.size()));
        m_strOut += text;
    }
    void IDs(const std::vector<uint32_t>& ids)
    {
        U32(static_cast<uint32_t>(ids.size()));
        for (uint32_t id : ids)
            U32(id);
    }
    // Writes the entries in the map's key order, so equal maps give equal bytes.
    void Paths(const std::map<std::string, uint32_t>& paths)
    {
        U32(static_cast<uint32_t>(paths.size()));
        for (const auto& [path, id] : paths)
        {
            Text(path);
            U32(id);
        }
    }

private:
    std::string& m_strOut;
};

// Reads what CStateWriter wrote; anything short or out of range throws std::runtime_error.
class CStateReader
{
public:
    // Keeps a reference to `in`, which must outlive the reader. `end` is exclusive and lies before
    // the check sum; `from` must not exceed it, since the checks subtract the one from the other
    // as unsigned numbers.
    CStateReader(const std::string& in, size_t from, size_t end)
        : m_strIn(in), m_nPos(from), m_nEnd(end)
    {
    }
    uint32_t U32()
    {
        Need(4);
        uint32_t value = 0;
        // The cast to unsigned char matters where char is signed: without it a byte of 0x80 or
        // above would be sign-extended and set the higher bits too.
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(static_cast<unsigned char>(m_strIn[m_nPos + i]))
                     << (8 * i);
        m_nPos += 4;
        return value;
    }
    int64_t I64()
    {
        // Two statements fix the order of the reads; within one expression the compiler could read
        // the high half first.
        const uint64_t low = U32();
        const uint64_t high = U32();
        return static_cast<int64_t>(low | (high << 32));
    }
    bool Flag()
    {
        Need(1);
        const char c = m_strIn[m_nPos++];
        if (c != '\0' && c != '\1')
            throw std::runtime_error("a flag that is neither set nor clear");
        return c == '\1';
    }
    std::string Text()
    {
        const uint32_t size = U32();
        // Checked before the copy, because substr shortens a range that runs past the string
        // instead of failing, and the string goes on beyond m_nEnd with the check sum.
        Need(size);
        std::string text = m_strIn.substr(m_nPos, size);
        m_nPos += size;
        return text;
    }
    // A count of entries, each at least `least` bytes: a count the rest cannot hold is damage.
    uint32_t Count(size_t least)
    {
        const uint32_t count = U32();
        // Divides rather than multiplies, so a huge count cannot overflow the test. With 30 bytes
        // left and entries of at least 8, 30 / 8 gives 3, and a count of 4 is refused.
        if (least > 0 && count > (m_nEnd - m_nPos) / least)
            throw std::runtime_error("a list longer than the file");
        return count;
    }
    std::vector<uint32_t> IDs()
    {
        // Count has already bounded the size by the bytes left, so a damaged count does not lead
        // to a huge allocation.
        std::vector<uint32_t> ids(Count(4));
        for (uint32_t& id : ids)
            id = U32();
        return ids;
    }
    std::map<std::string, uint32_t> Paths()
    {
        std::map<std::string, uint32_t> paths;
        // The smallest entry is 8 bytes: the length of an empty path and the ID.
        for (uint32_t n = Count(8); n > 0; --n)
        {
            // The path needs its own statement: in an assignment the right side is evaluated
            // first, so with Text() inside the brackets the ID would be read before the path.
            std::string path = Text();
            paths[path] = U32();
        }
        return paths;
    }
    TModelItemKind Kind()
    {
        const uint32_t kind = U32();
        // DELETE_FOLDER serves as the upper limit, so a kind numbered above it is refused until
        // this test changes. The numbers are part of the file format as well: renumbering the
        // kinds would change what kept files mean.
        if (kind > static_cast<uint32_t>(TModelItemKind::DELETE_FOLDER))
            throw std::runtime_error("an item of an unknown kind");
        return static_cast<TModelItemKind>(kind);
    }
    bool AtEnd() const { return m_nPos == m_nEnd; }

private:
    void Need(size_t n) const
    {
        // Compares with what is left instead of adding to m_nPos, which could wrap. The
        // subtraction holds because m_nPos moves only after this check and so never passes m_nEnd.
        if (n > m_nEnd - m_nPos)
            throw std::runtime_error("the file ends too soon");
    }

    const std::string& m_strIn;
    size_t m_nPos;
    size_t m_nEnd;
};

} // namespace

// Sets the switch only; changesets already in the model keep their times.
void CPeerModel::StampChangesets(bool stamp)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_bStampChangesets = stamp;
}

bool CPeerModel::SetChangesetTime(uint32_t id, int64_t time)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (TModelChangeset& change : m_aChangesets)
        if (change.m_nID == id)
        {
            change.m_nTime = time;
            return true;
        }
    return false;
}

// An unknown ID gives 0, the same answer as a changeset whose time is 0.
int64_t CPeerModel::GetChangesetTime(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (const TModelChangeset& change : m_aChangesets)
        if (change.m_nID == id)
            return change.m_nTime;
    return 0;
}

// Builds the whole file in memory and returns it; storing it is up to the caller. The lock is held
// throughout so that the records agree with one another. The order of the writes is the format,
// and LoadState repeats it field by field: a field added, dropped or moved here must change there
// too.
std::string CPeerModel::SaveState() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::string out = kStateHeader;
    CStateWriter w(out);
    // Six bare numbers without a count. LoadState reads them by position into counters[0] to
    // counters[5], so another one here would shift everything after it.
    for (uint32_t counter :
         {m_nNextStream, m_nNextFolder, m_nNextFile, m_nNextChange, m_nNextIssue, m_nNextShelveset})
        w.U32(counter);

    // Only the stream lists go here. Names and access bits follow at the end of the file under the
    // same IDs, which keeps this part readable in files that lack them.
    w.U32(static_cast<uint32_t>(m_mRepos.size()));
    for (const auto& [id, repos] : m_mRepos)
    {
        w.U32(id);
        w.IDs(repos.m_aStreams);
    }
    w.U32(static_cast<uint32_t>(m_mStreams.size()));
    for (const auto& [id, stream] : m_mStreams)
    {
        w.U32(stream.m_nID);
        w.U32(stream.m_nParent);
        w.U32(stream.m_nParentStream);
        w.Text(stream.m_strName);
        w.Text(stream.m_strDescription);
        w.U32(stream.m_nRootFolder);
        w.Paths(stream.m_mFiles);
        w.Paths(stream.m_mFolders);
        w.Text(stream.m_strLockedBy);
        w.Flag(stream.m_bFolder);
        w.Paths(stream.m_mDeletedFolders);
        w.U32(static_cast<uint32_t>(stream.m_mRevisions.size()));
        for (const auto& [file, numbers] : stream.m_mRevisions)
        {
            w.U32(file);
            w.IDs(numbers);
        }
    }
    w.U32(static_cast<uint32_t>(m_mFiles.size()));
    for (const auto& [id, file] : m_mFiles)
    {
        w.U32(file.m_nID);
        w.U32(file.m_nStream);
        w.Text(file.m_strPath);
        w.Flag(file.m_bDeleted);
        w.U32(static_cast<uint32_t>(file.m_aRevisions.size()));
        // The SHA-1 of the content is not written; LoadState computes it again from the bytes.
        for (const TModelRevision& revision : file.m_aRevisions)
        {
            w.U32(revision.m_nRevision);
            w.U32(revision.m_nChange);
            w.Text(revision.m_oContent.Get());
            w.Text(revision.m_strType);
        }
    }
    w.U32(static_cast<uint32_t>(m_aChangesets.size()));
    for (const TModelChangeset& change : m_aChangesets)
    {
        w.U32(change.m_nID);
        w.U32(change.m_nStream);
        w.Text(change.m_strUser);
        w.Text(change.m_strDescription);
        w.U32(change.m_nWorkspace);
        w.Text(change.m_strIdentity);
        w.Text(change.m_strClient);
        w.IDs(change.m_aIntegrated);
        w.I64(change.m_nTime);
        w.U32(static_cast<uint32_t>(change.m_aItems.size()));
        for (const TModelItem& item : change.m_aItems)
        {
            w.U32(static_cast<uint32_t>(item.m_eKind));
            w.Text(item.m_strPath);
            w.Text(item.m_strNewPath);
            w.U32(item.m_nID);
            w.U32(item.m_nRevision);
            w.U32(item.m_nBase);
            w.U32(item.m_nFolder);
            w.Flag(item.m_bReinstate);
        }
    }
    w.U32(static_cast<uint32_t>(m_mIssues.size()));
    for (const auto& [id, issue] : m_mIssues)
    {
        w.U32(issue.m_nID);
        w.Text(issue.m_strRef);
        w.U32(issue.m_nType);
        w.U32(issue.m_nState);
        w.U32(issue.m_nOwner);
        w.Text(issue.m_strProps);
        w.IDs(issue.m_aChanges);
        w.U32(issue.m_nReview);
    }
    w.U32(static_cast<uint32_t>(m_mFileLocks.size()));
    for (const auto& [file, held] : m_mFileLocks)
    {
        w.U32(held.m_nFile);
        // The five texts go out without a count, in the order of this list, which the loop in
        // LoadState must match.
        for (const std::string* text : {&held.m_strUser, &held.m_strHost, &held.m_strClient,
                                        &held.m_strWorkspace, &held.m_strChange})
            w.Text(*text);
    }
    w.U32(static_cast<uint32_t>(m_mShelvesets.size()));
    for (const auto& [id, shelved] : m_mShelvesets)
    {
        w.U32(shelved.m_nID);
        w.Text(shelved.m_strUser);
        w.Text(shelved.m_strChange);
        w.Text(shelved.m_strDescription);
        w.U32(shelved.m_nStream);
        w.Text(shelved.m_strClient);
        w.Flag(shelved.m_bReview);
        w.Text(shelved.m_strWorkspace);
        w.U32(static_cast<uint32_t>(shelved.m_aItems.size()));
        for (const TModelShelvedItem& item : shelved.m_aItems)
        {
            w.U32(static_cast<uint32_t>(item.m_eKind));
            w.U32(item.m_nFile);
            w.U32(item.m_nFolder);
            w.U32(item.m_nBase);
            w.Text(item.m_strPath);
            w.Text(item.m_strNewPath);
            w.Text(item.m_strType);
            w.Text(item.m_strContent);
        }
    }
    w.U32(static_cast<uint32_t>(m_mIntegrated.size()));
    for (const auto& [streams, upTo] : m_mIntegrated)
    {
        // The pair is the key: LoadState reads its first number as the child and its second as the
        // parent.
        w.U32(streams.first);
        w.U32(streams.second);
        w.U32(upTo);
    }
    w.U32(static_cast<uint32_t>(m_mHistoryChanges.size()));
    for (const auto& [entry, change] : m_mHistoryChanges)
    {
        w.U32(entry);
        w.U32(change);
    }
    // Written even when there are no repositories: the counter and a zero count still make 8
    // bytes, by which LoadState tells an empty list from a file that has none.
    w.U32(m_nNextRepos);
    w.U32(static_cast<uint32_t>(m_mRepos.size()));
    for (const auto& [id, repos] : m_mRepos)
    {
        w.U32(id);
        w.Text(repos.m_strName);
        w.U32(repos.m_nAccess);
    }
    // The sum is computed before anything is appended, so it covers the header and the records but
    // not itself.
    out += CPeerScript::Sha1(out);
    return out;
}

// Works in three steps: reads the file into local containers, checks them against each other and
// the model, then moves them into the members. Each refusal comes before the third step, so on
// false the model is as it was and `why` holds the reason. `leftOut` may be null; otherwise the
// references of dropped issues are appended to what it already holds.
bool CPeerModel::LoadState(const std::string& bytes, std::string& why,
                           std::vector<std::string>* leftOut)
{
    // The size test comes first because the subtraction for `end` relies on it: 27 bytes of header
    // and 20 of sum make 47 the least that passes.
    if (bytes.size() < kStateHeader.size() + kSumSize ||
        bytes.compare(0, kStateHeader.size(), kStateHeader) != 0)
    {
        why = "it is not a state this server keeps";
        return false;
    }
    const size_t end = bytes.size() - kSumSize;
    if (CPeerScript::Sha1(bytes.substr(0, end)) != bytes.substr(end))
    {
        why = "its check sum does not match what it holds";
        return false;
    }
    // Taken once the sum is verified, which needs only the argument, and held to the end, so the
    // model cannot change between the checks and the replacement.
    std::lock_guard<std::mutex> lock(m_oMutex);
    uint32_t counters[6] = {};
    std::map<uint32_t, std::vector<uint32_t>> reposStreams;
    std::map<uint32_t, TModelStream> streams;
    std::map<uint32_t, TModelFile> files;
    std::vector<TModelChangeset> changesets;
    std::map<uint32_t, TModelIssue> issues;
    std::map<uint32_t, TModelFileLock> locks;
    std::map<uint32_t, TModelShelveset> shelvesets;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> integrated;
    std::map<uint32_t, uint32_t> historyChanges;
    bool keptRepos = false;
    uint32_t nextRepos = 0;
    std::map<uint32_t, TModelRepos> allRepos;
    try
    {
        CStateReader r(bytes, kStateHeader.size(), end);
        for (uint32_t& counter : counters)
            counter = r.U32();
        // The least size of 8 is an ID and the count of an empty list.
        for (uint32_t n = r.Count(8); n > 0; --n)
        {
            const uint32_t id = r.U32();
            reposStreams[id] = r.IDs();
        }
        // The argument of Count need only be a lower bound. An empty stream really takes 45 bytes,
        // eleven numbers and a flag, so 8 merely stops absurd counts; Need catches the rest.
        for (uint32_t n = r.Count(8); n > 0; --n)
        {
            TModelStream stream;
            stream.m_nID = r.U32();
            stream.m_nParent = r.U32();
            stream.m_nParentStream = r.U32();
            stream.m_strName = r.Text();
            stream.m_strDescription = r.Text();
            stream.m_nRootFolder = r.U32();
            stream.m_mFiles = r.Paths();
            stream.m_mFolders = r.Paths();
            stream.m_strLockedBy = r.Text();
            stream.m_bFolder = r.Flag();
            stream.m_mDeletedFolders = r.Paths();
            for (uint32_t k = r.Count(8); k > 0; --k)
            {
                const uint32_t file = r.U32();
                stream.m_mRevisions[file] = r.IDs();
            }
            // A repeated ID overwrites the earlier entry without an error, here and in the other
            // maps filled by brackets.
            streams[stream.m_nID] = std::move(stream);
        }
        for (uint32_t n = r.Count(8); n > 0; --n)
        {
            TModelFile file;
            file.m_nID = r.U32();
            file.m_nStream = r.U32();
            file.m_strPath = r.Text();
            file.m_bDeleted = r.Flag();
            // 16 is a revision with empty texts: two numbers and two lengths.
            for (uint32_t k = r.Count(16); k > 0; --k)
            {
                TModelRevision revision;
                revision.m_nRevision = r.U32();
                revision.m_nChange = r.U32();
                std::string content = r.Text();
                // Must come before the move in the next line, which leaves `content` unspecified.
                revision.m_strSha1 = CPeerScript::Sha1(content);
                revision.m_oContent = CPeerContent(std::move(content));
                revision.m_strType = r.Text();
                file.m_aRevisions.push_back(std::move(revision));
            }
            // Code such as ReinstateAt takes m_aRevisions.back(), which is undefined on an empty
            // list, so a file needs at least one revision.
            if (file.m_aRevisions.empty())
                throw std::runtime_error("a file without revisions");
            files[file.m_nID] = std::move(file);
        }
        for (uint32_t n = r.Count(8); n > 0; --n)
        {
            TModelChangeset change;
            change.m_nID = r.U32();
            change.m_nStream = r.U32();
            change.m_strUser = r.Text();
            change.m_strDescription = r.Text();
            change.m_nWorkspace = r.U32();
            change.m_strIdentity = r.Text();
            change.m_strClient = r.Text();
            change.m_aIntegrated = r.IDs();
            change.m_nTime = r.I64();
            for (uint32_t k = r.Count(8); k > 0; --k)
            {
                TModelItem item;
                item.m_eKind = r.Kind();
                item.m_strPath = r.Text();
                item.m_strNewPath = r.Text();
                item.m_nID = r.U32();
                item.m_nRevision = r.U32();
                item.m_nBase = r.U32();
                item.m_nFolder = r.U32();
                item.m_bReinstate = r.Flag();
                change.m_aItems.push_back(std::move(item));
            }
            // Can be checked at once because the streams stand before the changesets in the file.
            if (!streams.count(change.m_nStream))
                throw std::runtime_error("a changeset of a stream it does not hold");
            changesets.push_back(std::move(change));
        }
        for (uint32_t n = r.Count(8); n > 0; --n)
        {
            TModelIssue issue;
            issue.m_nID = r.U32();
            issue.m_strRef = r.Text();
            issue.m_nType = r.U32();
            issue.m_nState = r.U32();
            issue.m_nOwner = r.U32();
            issue.m_strProps = r.Text();
            issue.m_aChanges = r.IDs();
            issue.m_nReview = r.U32();
            issues[issue.m_nID] = std::move(issue);
        }
        for (uint32_t n = r.Count(8); n > 0; --n)
        {
            TModelFileLock held;
            held.m_nFile = r.U32();
            for (std::string* text : {&held.m_strUser, &held.m_strHost, &held.m_strClient,
                                      &held.m_strWorkspace, &held.m_strChange})
                *text = r.Text();
            locks[held.m_nFile] = std::move(held);
        }
        for (uint32_t n = r.Count(8); n > 0; --n)
        {
            TModelShelveset shelved;
            shelved.m_nID = r.U32();
            shelved.m_strUser = r.Text();
            shelved.m_strChange = r.Text();
            shelved.m_strDescription = r.Text();
            shelved.m_nStream = r.U32();
            shelved.m_strClient = r.Text();
            shelved.m_bReview = r.Flag();
            shelved.m_strWorkspace = r.Text();
            for (uint32_t k = r.Count(8); k > 0; --k)
            {
                TModelShelvedItem item;
                item.m_eKind = r.Kind();
                item.m_nFile = r.U32();
                item.m_nFolder = r.U32();
                item.m_nBase = r.U32();
                item.m_strPath = r.Text();
                item.m_strNewPath = r.Text();
                item.m_strType = r.Text();
                item.m_strContent = r.Text();
                shelved.m_aItems.push_back(std::move(item));
            }
            shelvesets[shelved.m_nID] = std::move(shelved);
        }
        for (uint32_t n = r.Count(12); n > 0; --n)
        {
            // Both halves of the key are read into names first; inside the brackets they would be
            // read after the value on the right.
            const uint32_t child = r.U32();
            const uint32_t parent = r.U32();
            integrated[{child, parent}] = r.U32();
        }
        for (uint32_t n = r.Count(8); n > 0; --n)
        {
            const uint32_t entry = r.U32();
            historyChanges[entry] = r.U32();
        }
        // Bytes left here mean that the file carries its repositories; at the end already,
        // keptRepos stays false and the model's own remain.
        if (!r.AtEnd())
        {
            keptRepos = true;
            nextRepos = r.U32();
            for (uint32_t n = r.Count(12); n > 0; --n)
            {
                TModelRepos repos;
                repos.m_nID = r.U32();
                repos.m_strName = r.Text();
                repos.m_nAccess = r.U32();
                // Each ID must lie below the counter, or a repository made later could get the ID
                // of a kept one. With nextRepos 3, IDs 1 and 2 pass, while 0 and 3 are refused.
                if (repos.m_nID == 0 || repos.m_nID >= nextRepos)
                    throw std::runtime_error("a repository ID out of its range");
                // emplace leaves an existing entry alone and reports it, which lets a repeated ID
                // be refused here.
                if (!allRepos.emplace(repos.m_nID, std::move(repos)).second)
                    throw std::runtime_error("a repository kept twice");
            }
        }
        if (!r.AtEnd())
            throw std::runtime_error("bytes after its last record");
    }
    catch (const std::exception& e)
    {
        why = e.what();
        return false;
    }
    // What it names must be the model's: its repositories, and the issue types and states the
    // maker of the model gave it.
    // Kept repositories are the whole list: one made at a run before comes back under its own
    // ID and name, one deleted stays deleted.
    const std::map<uint32_t, TModelRepos>& knownRepos = keptRepos ? allRepos : m_mRepos;
    // Waits until the whole file is read, because the list of known repositories may come only at
    // its end.
    for (const auto& [id, held] : reposStreams)
    {
        if (!knownRepos.count(id))
        {
            why = "it names repository " + std::to_string(id) + ", which this server lacks";
            return false;
        }
        for (uint32_t stream : held)
            if (!streams.count(stream))
            {
                why = "a repository lists stream " + std::to_string(stream) +
                      ", which it does not hold";
                return false;
            }
    }
    std::set<uint32_t> types, states;
    for (const TModelIssueType& type : m_aIssueTypes)
        types.insert(type.m_nID);
    for (const TModelIssueState& state : m_aIssueStates)
        states.insert(state.m_nID);
    // An issue of a type or state made at a run before is left out alone: the rest stays.
    for (auto it = issues.begin(); it != issues.end();)
        if (!types.count(it->second.m_nType) || !states.count(it->second.m_nState))
        {
            if (leftOut)
                leftOut->push_back(it->second.m_strRef);
            // erase returns the next entry, so the iterator advances only in the other branch.
            it = issues.erase(it);
        }
        else
            ++it;

    // From here on nothing is refused. The indexes follow the order in which SaveState lists the
    // counters.
    m_nNextStream = counters[0];
    m_nNextFolder = counters[1];
    m_nNextFile = counters[2];
    m_nNextChange = counters[3];
    m_nNextIssue = counters[4];
    m_nNextShelveset = counters[5];
    // Has to precede the loop that hands out the stream lists: the entries of allRepos carry none,
    // and moving them in afterwards would wipe the lists just set.
    if (keptRepos)
    {
        m_mRepos = std::move(allRepos);
        m_nNextRepos = nextRepos;
    }
    // The brackets add no repository, as each ID was found above in the map that is now m_mRepos.
    for (auto& [id, held] : reposStreams)
        m_mRepos[id].m_aStreams = std::move(held);
    m_mStreams = std::move(streams);
    m_mFiles = std::move(files);
    m_aChangesets = std::move(changesets);
    m_mIssues = std::move(issues);
    m_mFileLocks = std::move(locks);
    m_mShelvesets = std::move(shelvesets);
    m_mIntegrated = std::move(integrated);
    m_mHistoryChanges = std::move(historyChanges);
    // Merge offers are not kept in the file, so those of the replaced state are dropped with it.
    m_mMergeOffers.clear();
    return true;
}

} // namespace TARNIX::TEST
