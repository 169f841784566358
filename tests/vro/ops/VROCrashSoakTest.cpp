// The crash soak: a child process runs a random road of recording operations, submits and
// updates on a workspace against the stateful test server and is killed with SIGKILL at a
// random moment. The parent reopens the workspace and holds it against three witnesses that
// know nothing of the client's classes: the server's model, the disk, and the child's log (a
// line before and after every step). The workspace must open without a database error, its
// integrity tests and its consistency check must find nothing beyond the step that was under
// way, no file may be half written, every unsubmitted edit must still be on disk, and every
// changeset the workspace no longer holds must be on the server. Then the user goes on: an
// update, the submit of a small change and an update again must finish (in a child of their
// own, as the user's next run), and leave the disk as the server holds the stream.
//
// Beside the road: in two trials of three another user's changeset (an edit, two adds, a
// delete and a move of files the road never touches) is on the server before the road, and
// the road's updates download it, the kill now and then landing while its files are written;
// in half the trials the server keeps a changeset only once the client has confirmed its own
// commit (TARNIX_SOAK_CONFIRM=0 or 1 makes every trial's server of one kind), so that a kill
// in between leaves a submit in doubt; edits under an exclusive lock push the lock to the
// server. A shelve takes the default changeset to the server with revert, and an unshelve
// brings it back (unshelve, integrate, the shelveset deleted) and gathers the work into the
// default changeset, as the user does before submitting everything; the road keeps one
// shelveset at a time and leaves its files alone until it is back. In three trials of four
// another user's changeset on the stream "feed" adds two files, and the road's merge brings it
// in (the merge, its integration, the work gathered) for the next submit. A kill that leaves
// an unshelve or a merge taken in and not integrated is finished by the user before going on.
//
// Every trial starts afresh (a new server, a new workspace holding a first tree as an update
// leaves it) from a seed of its own, so that a failing seed can be run alone: TARNIX_SOAK_SEED
// is the first seed, TARNIX_SOAK_TRIALS the number of trials per engine (default 25; the
// script scripts/soak.sh runs any number). A file the workspace submitted is changed again
// only once an update has brought its change back.

#include "VROSubmitFixture.h"
#include "VROTestServerFixture.h"

#include "peer/PeerServer.h"
#include "tdb/TDBLogFile.h"
#include "vfh/VFHWriteStream.h"
#include "vroops/VROIntegStateBase.h"
#include "vroops/VROIntegStateMerge.h"
#include "vroops/VROMergeState.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWConsistencyCheck.h"
#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWStreamSwitchServer.h"
#include "vrw/VRWWorkspaceFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

namespace TARNIX::TEST
{

namespace
{

using TView = std::map<std::string, std::string>; // path -> what is there

enum TOpKind
{
    OP_ADD_FOLDER,
    OP_ADD,
    OP_EDIT,
    OP_MOVE,
    OP_DELETE,
    OP_REVERT,
    OP_SUBMIT,
    OP_UPDATE,
    OP_EDIT_LOCKED, // an edit under an exclusive lock, which the server holds until the submit
    OP_SHELVE,      // the default changeset shelved on the server and reverted
    OP_UNSHELVE,    // the shelveset brought back, integrated and deleted on the server
    OP_MERGE,       // the other stream's changeset merged in and integrated, for the next submit
};

// One step of a road: what it works on and what the user writes.
struct TStep
{
    TOpKind m_eKind = OP_ADD;
    std::string m_strPath;    // "/a/b.txt"
    std::string m_strTo;      // a move's new path
    std::string m_strContent; // what an add or an edit writes
};

enum TPending
{
    PENDING_NONE,
    PENDING_ADD,
    PENDING_EDIT,
    PENDING_MOVE,
    PENDING_DELETE,
};

struct TMirrorFile
{
    std::string m_strDisk;   // the content on disk
    std::string m_strServer; // the head revision's content, when m_bOnServer
    bool m_bOnServer = false;
    TPending m_ePending = PENDING_NONE;
    std::string m_strFrom; // a moved file's path on the server
    // Submitted by this workspace: the change comes back with the next update, and until then
    // the file is not changed again.
    bool m_bAwaitingUpdate = false;
};

std::string HexSha1(const std::string& bytes)
{
    return HexOf(OpenSslSha1(bytes));
}

// What a shell command prints.
std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// What the road has done so far, as the user and the server see it.
struct TMirror
{
    std::map<std::string, TMirrorFile> m_mFiles; // by path on disk (a delete: its path)
    std::set<std::string> m_aFolders;            // on disk
    std::set<std::string> m_aServerFolders;
    std::set<std::string> m_aPendingFolders;
    uint32_t m_nSubmits = 0;
    // The files of another user's workspace (paths "/bob-..."): what the disk holds of them
    // (path -> content) and what the server holds; an update brings the server's.
    std::map<std::string, std::string> m_mForeignDisk;
    std::map<std::string, std::string> m_mForeignServer;
    // The files a shelve took off the workspace, as they were (by path on disk); the road
    // keeps at most one shelveset, and leaves its files alone until it comes back.
    std::map<std::string, TMirrorFile> m_mShelved;
    bool m_bShelved = false;
    // The files another user added on the stream "feed" (path -> content), while no merge
    // has brought them; and whether merged files wait for a submit.
    std::map<std::string, std::string> m_mFeed;
    bool m_bMerged = false;

    bool InShelveset(const std::string& path) const
    {
        if (!m_bShelved)
            return false;
        if (m_mShelved.count(path))
            return true;
        for (const auto& entry : m_mShelved)
            if (entry.second.m_ePending == PENDING_MOVE && entry.second.m_strFrom == path)
                return true;
        return false;
    }

    void Apply(const TStep& step)
    {
        switch (step.m_eKind)
        {
        case OP_ADD_FOLDER:
            m_aFolders.insert(step.m_strPath);
            m_aPendingFolders.insert(step.m_strPath);
            break;
        case OP_ADD:
            m_mFiles[step.m_strPath] =
                TMirrorFile{step.m_strContent, "", false, PENDING_ADD, "", false};
            break;
        case OP_EDIT:
        case OP_EDIT_LOCKED:
            m_mFiles[step.m_strPath].m_strDisk = step.m_strContent;
            m_mFiles[step.m_strPath].m_ePending = PENDING_EDIT;
            break;
        case OP_MOVE:
        {
            TMirrorFile file = m_mFiles[step.m_strPath];
            m_mFiles.erase(step.m_strPath);
            file.m_ePending = PENDING_MOVE;
            file.m_strFrom = step.m_strPath;
            m_mFiles[step.m_strTo] = file;
            break;
        }
        case OP_DELETE:
            m_mFiles[step.m_strPath].m_ePending = PENDING_DELETE;
            break;
        case OP_REVERT:
        {
            TMirrorFile& file = m_mFiles[step.m_strPath];
            file.m_strDisk = file.m_strServer;
            file.m_ePending = PENDING_NONE;
            break;
        }
        case OP_SUBMIT:
            for (auto it = m_mFiles.begin(); it != m_mFiles.end();)
            {
                TMirrorFile& file = it->second;
                if (file.m_ePending == PENDING_DELETE)
                {
                    it = m_mFiles.erase(it);
                    continue;
                }
                if (file.m_ePending != PENDING_NONE)
                    file.m_bAwaitingUpdate = true;
                file.m_strServer = file.m_strDisk;
                file.m_bOnServer = true;
                file.m_ePending = PENDING_NONE;
                file.m_strFrom.clear();
                ++it;
            }
            m_aServerFolders.insert(m_aPendingFolders.begin(), m_aPendingFolders.end());
            m_aPendingFolders.clear();
            m_bMerged = false;
            ++m_nSubmits;
            break;
        case OP_UPDATE:
            // The workspace's own changesets come back; of its files nothing changes on disk,
            // the other user's come as the server has them.
            for (auto& entry : m_mFiles)
                entry.second.m_bAwaitingUpdate = false;
            m_mForeignDisk = m_mForeignServer;
            break;
        case OP_SHELVE:
        {
            // Every pending file goes to the shelveset as it is; the revert gives the workspace
            // the server's files back and removes the added ones.
            m_mShelved.clear();
            for (const auto& [path, file] : m_mFiles)
                if (file.m_ePending != PENDING_NONE)
                    m_mShelved[path] = file;
            for (const auto& [path, file] : m_mShelved)
            {
                m_mFiles.erase(path);
                if (file.m_ePending == PENDING_ADD)
                    continue;
                TMirrorFile reverted = file;
                reverted.m_strDisk = reverted.m_strServer;
                reverted.m_ePending = PENDING_NONE;
                reverted.m_strFrom.clear();
                m_mFiles[file.m_ePending == PENDING_MOVE ? file.m_strFrom : path] = reverted;
            }
            m_bShelved = true;
            break;
        }
        case OP_MERGE:
            for (const auto& [path, content] : m_mFeed)
                m_mFiles[path] = TMirrorFile{content, "", false, PENDING_ADD, "", false};
            m_mFeed.clear();
            m_bMerged = true;
            break;
        case OP_UNSHELVE:
            for (const auto& [path, file] : m_mShelved)
            {
                if (file.m_ePending == PENDING_MOVE)
                    m_mFiles.erase(file.m_strFrom);
                m_mFiles[path] = file;
            }
            m_mShelved.clear();
            m_bShelved = false;
            break;
        }
    }
    bool AwaitsUpdate() const
    {
        for (const auto& entry : m_mFiles)
            if (entry.second.m_bAwaitingUpdate)
                return true;
        return false;
    }
    bool HasPending() const
    {
        if (!m_aPendingFolders.empty())
            return true;
        for (const auto& entry : m_mFiles)
            if (entry.second.m_ePending != PENDING_NONE)
                return true;
        return false;
    }
    // Below the root: files with the SHA-1 of their content, folders with "/".
    TView Disk() const
    {
        TView view;
        for (const auto& [path, file] : m_mFiles)
            if (file.m_ePending != PENDING_DELETE)
                view[path] = HexSha1(file.m_strDisk);
        for (const std::string& folder : m_aFolders)
            view[folder] = "/";
        for (const auto& [path, content] : m_mForeignDisk)
            view[path] = HexSha1(content);
        return view;
    }
    // The stream as the server's model lists it.
    TView Server() const
    {
        TView view;
        for (const auto& [path, file] : m_mFiles)
            if (file.m_bOnServer)
                view[file.m_ePending == PENDING_MOVE ? file.m_strFrom : path] =
                    HexSha1(file.m_strServer);
        for (const std::string& folder : m_aServerFolders)
            view[folder] = "/";
        for (const auto& [path, content] : m_mForeignServer)
            view[path] = HexSha1(content);
        return view;
    }
    // The pending change items: "A" add, "E" edit, "M<new path>" move, "D" delete, "F" folder.
    TView Pending() const
    {
        TView view;
        for (const auto& [path, file] : m_mFiles)
            switch (file.m_ePending)
            {
            case PENDING_ADD:
                view[path] = "A";
                break;
            case PENDING_EDIT:
                view[path] = "E";
                break;
            case PENDING_MOVE:
                view[file.m_strFrom] = "M" + path;
                break;
            case PENDING_DELETE:
                view[path] = "D";
                break;
            case PENDING_NONE:
                break;
            }
        for (const std::string& folder : m_aPendingFolders)
            view[folder] = "F";
        return view;
    }
};

// What the user writes: text lines, or bytes for a ".bin"; now and then large enough that
// writing it takes a while.
std::string Content(std::mt19937& random, const std::string& path, int serial)
{
    const size_t size = random() % 8 == 0 ? 100000 + random() % 200000 : 50 + random() % 6000;
    std::string bytes;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".bin") == 0)
    {
        uint32_t x = random();
        bytes.resize(size);
        for (char& c : bytes)
        {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        return bytes;
    }
    while (bytes.size() < size)
        bytes += "line " + std::to_string(bytes.size()) + " of step " + std::to_string(serial) +
                 " in " + path + "\n";
    return bytes;
}

// Files of the mirror that fit: pending as given (PENDING_NONE: clean and on the server).
std::vector<std::string> FilesIn(const TMirror& mirror, std::initializer_list<TPending> states)
{
    std::vector<std::string> paths;
    for (const auto& [path, file] : mirror.m_mFiles)
        for (TPending state : states)
            if (file.m_ePending == state && !file.m_bAwaitingUpdate &&
                (state != PENDING_NONE || file.m_bOnServer) && !mirror.InShelveset(path))
                paths.push_back(path);
    return paths;
}

// A new file name in the root or in a folder of the mirror.
std::string NewPath(const TMirror& mirror, std::mt19937& random, const char* stem, int serial,
                    const std::string& extension)
{
    std::vector<std::string> folders(1, "");
    for (const std::string& folder : mirror.m_aFolders)
        folders.push_back(folder);
    return folders[random() % folders.size()] + "/" + stem + std::to_string(serial) + extension;
}

std::string ExtensionOf(const std::string& path)
{
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

// The operations of a road. pick chooses the step's target on the mirror (false: nothing to
// work on); mixed says whether disk and database may show different sides of a step killed
// under way, which holds where the user's write and the client's record are two acts.
struct TOperation
{
    TOpKind m_eKind;
    const char* m_pName;
    unsigned int m_nWeight;
    bool m_bMixed;
    bool (*m_pPick)(const TMirror&, std::mt19937&, int, TStep&);
};

template <typename T>
const T& OneOf(const std::vector<T>& from, std::mt19937& random)
{
    return from[random() % from.size()];
}

const TOperation kOperations[] = {
    {OP_ADD_FOLDER, "add folder", 1, true,
     [](const TMirror& mirror, std::mt19937& random, int serial, TStep& step)
     {
         if (mirror.m_aFolders.size() >= 3)
             return false;
         step.m_strPath = NewPath(mirror, random, "dir", serial, "");
         return true;
     }},
    {OP_ADD, "add", 4, true,
     [](const TMirror& mirror, std::mt19937& random, int serial, TStep& step)
     {
         step.m_strPath = NewPath(mirror, random, "new", serial, random() % 3 ? ".txt" : ".bin");
         step.m_strContent = Content(random, step.m_strPath, serial);
         return true;
     }},
    {OP_EDIT, "edit", 4, true,
     [](const TMirror& mirror, std::mt19937& random, int serial, TStep& step)
     {
         const std::vector<std::string> clean = FilesIn(mirror, {PENDING_NONE});
         if (clean.empty())
             return false;
         step.m_strPath = OneOf(clean, random);
         step.m_strContent = Content(random, step.m_strPath, serial);
         return true;
     }},
    {OP_MOVE, "move", 2, false,
     [](const TMirror& mirror, std::mt19937& random, int serial, TStep& step)
     {
         const std::vector<std::string> clean = FilesIn(mirror, {PENDING_NONE});
         if (clean.empty())
             return false;
         step.m_strPath = OneOf(clean, random);
         step.m_strTo = NewPath(mirror, random, "moved", serial, ExtensionOf(step.m_strPath));
         return true;
     }},
    {OP_DELETE, "delete", 2, false,
     [](const TMirror& mirror, std::mt19937& random, int, TStep& step)
     {
         const std::vector<std::string> clean = FilesIn(mirror, {PENDING_NONE});
         if (clean.size() < 2)
             return false;
         step.m_strPath = OneOf(clean, random);
         return true;
     }},
    {OP_REVERT, "revert", 2, false,
     [](const TMirror& mirror, std::mt19937& random, int, TStep& step)
     {
         const std::vector<std::string> pending = FilesIn(mirror, {PENDING_EDIT, PENDING_DELETE});
         if (pending.empty())
             return false;
         step.m_strPath = OneOf(pending, random);
         return true;
     }},
    {OP_SUBMIT, "submit", 2, false,
     [](const TMirror& mirror, std::mt19937&, int, TStep&) { return mirror.HasPending(); }},
    {OP_UPDATE, "update", 3, false,
     [](const TMirror& mirror, std::mt19937&, int, TStep&)
     { return !mirror.HasPending() && mirror.AwaitsUpdate(); }},
    {OP_SHELVE, "shelve", 2, false,
     [](const TMirror& mirror, std::mt19937&, int, TStep&)
     {
         return mirror.HasPending() && !mirror.m_bShelved && mirror.m_aPendingFolders.empty() &&
                !mirror.m_bMerged;
     }},
    {OP_UNSHELVE, "unshelve", 3, false,
     [](const TMirror& mirror, std::mt19937&, int, TStep&) { return mirror.m_bShelved; }},
    {OP_MERGE, "merge", 2, false,
     [](const TMirror& mirror, std::mt19937&, int, TStep&)
     { return !mirror.m_mFeed.empty() && !mirror.m_bShelved; }},
    {OP_EDIT_LOCKED, "edit locked", 2, true,
     [](const TMirror& mirror, std::mt19937& random, int serial, TStep& step)
     {
         const std::vector<std::string> clean = FilesIn(mirror, {PENDING_NONE});
         if (clean.empty())
             return false;
         step.m_strPath = OneOf(clean, random);
         step.m_strContent = Content(random, step.m_strPath, serial);
         return true;
     }},
};

const TOperation& OperationOf(TOpKind kind)
{
    for (const TOperation& op : kOperations)
        if (op.m_eKind == kind)
            return op;
    return kOperations[0];
}

std::string Describe(const TStep& step)
{
    std::string text = OperationOf(step.m_eKind).m_pName;
    if (!step.m_strPath.empty())
        text += " " + step.m_strPath;
    if (!step.m_strTo.empty())
        text += " to " + step.m_strTo;
    return text;
}

// The tree another user submitted and the workspace's first update brought: the files of the
// root, on the server as the one changeset before the road.
TMirror FirstTree(unsigned int seed)
{
    std::mt19937 random(seed * 7919u);
    TMirror mirror;
    // Serials of their own, so that an edit of the road never writes a text that is there.
    int serial = 1000;
    for (const char* path : {"/a.txt", "/b.bin", "/c.txt", "/\xc3\xa4rger.txt", "/e.bin"})
    {
        TMirrorFile& file = mirror.m_mFiles[path];
        file.m_strDisk = file.m_strServer = Content(random, path, serial++);
        file.m_bOnServer = true;
    }
    mirror.m_nSubmits = 1;
    return mirror;
}

// Another user's work beside the road, in two trials of three: files of the first tree that the
// road never touches ("/bob-..."), and the changeset of that user's workspace that is on the
// server before the road begins, which the road's updates download (now and then a large
// file): an edit, an add of two files, a delete and a move.
struct TForeign
{
    std::map<std::string, std::string> m_mBase;  // path -> content, in the first tree
    std::vector<TModelSubmitItem> m_aChangeset;  // the other user's changeset
    std::map<std::string, std::string> m_mAfter; // the files after it
};

TForeign ForeignWork(unsigned int seed)
{
    TForeign foreign;
    if (seed % 3 == 0)
        return foreign;
    std::mt19937 random(seed * 104729u);
    int serial = 2000;
    for (const char* path : {"/bob-a.txt", "/bob-b.bin", "/bob-c.txt"})
        foreign.m_mBase[path] = Content(random, path, serial++);
    foreign.m_mAfter = foreign.m_mBase;
    const auto item = [&](TModelItemKind kind, const std::string& path, const std::string& to,
                          const std::string& content)
    {
        TModelSubmitItem change;
        change.m_eKind = kind;
        change.m_strPath = path;
        change.m_strNewPath = to;
        change.m_strContent = content;
        change.m_nBase = kind == TModelItemKind::ADD_FILE ? 0 : 1;
        const std::string& named = to.empty() ? path : to;
        change.m_strType =
            named.compare(named.size() - 4, 4, ".bin") == 0 ? "application/generic" : "text/plain";
        foreign.m_aChangeset.push_back(change);
    };
    const std::string edited = Content(random, "/bob-a.txt", serial++);
    item(TModelItemKind::EDIT_FILE, "/bob-a.txt", "", edited);
    foreign.m_mAfter["/bob-a.txt"] = edited;
    for (const char* path : {"/bob-new.txt", "/bob-new.bin"})
    {
        const std::string added = Content(random, path, serial++);
        item(TModelItemKind::ADD_FILE, path, "", added);
        foreign.m_mAfter[path] = added;
    }
    item(TModelItemKind::DELETE_FILE, "/bob-b.bin", "", "");
    foreign.m_mAfter.erase("/bob-b.bin");
    item(TModelItemKind::EDIT_FILE, "/bob-c.txt", "/bob-moved.txt", foreign.m_mBase["/bob-c.txt"]);
    foreign.m_mAfter["/bob-moved.txt"] = foreign.m_mBase["/bob-c.txt"];
    foreign.m_mAfter.erase("/bob-c.txt");
    return foreign;
}

// In three trials of four another user's changeset on the stream "feed" adds two files, which
// the road's merge brings into the workspace's stream (path -> content).
std::map<std::string, std::string> FeedWork(unsigned int seed)
{
    std::map<std::string, std::string> feed;
    if (seed % 4 == 1)
        return feed;
    std::mt19937 random(seed * 7727u);
    int serial = 3000;
    for (const char* path : {"/feed-a.txt", "/feed-b.bin"})
        feed[path] = Content(random, path, serial++);
    return feed;
}

// The road of a seed: random steps from the first tree on, then a submit of what is left.
std::vector<TStep> Road(unsigned int seed, size_t steps)
{
    std::mt19937 random(seed);
    TMirror mirror = FirstTree(seed);
    mirror.m_mFeed = FeedWork(seed);
    std::vector<TStep> road;
    const auto add = [&](const TStep& step)
    {
        road.push_back(step);
        mirror.Apply(step);
    };
    int serial = 0;
    unsigned int total = 0;
    for (const TOperation& op : kOperations)
        total += op.m_nWeight;
    while (road.size() < steps)
    {
        unsigned int pick = random() % total;
        const TOperation* op = kOperations;
        while (pick >= op->m_nWeight)
            pick -= (op++)->m_nWeight;
        TStep step;
        step.m_eKind = op->m_eKind;
        if (op->m_pPick(mirror, random, serial++, step))
            add(step);
    }
    if (mirror.HasPending())
        add({OP_SUBMIT, "", "", ""});
    return road;
}

unsigned int FromEnvironment(const char* name, unsigned int fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? static_cast<unsigned int>(std::strtoul(value, nullptr, 10)) : fallback;
}

// The child's log: "B<i>" before step i, "E<i>" after it, "F<i> <result>" when the client
// refused it.
struct TLog
{
    size_t m_nDone = 0;       // steps ended
    bool m_bUnderWay = false; // step m_nDone began and did not end
    std::string m_strFault;   // the refusal, if any
    size_t m_nLines = 0;
};

TLog ReadLog(const std::string& path)
{
    TLog log;
    const std::string text = CTempDir::ReadFile(path);
    size_t pos = 0;
    for (size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1)
    {
        const std::string line = text.substr(pos, end - pos);
        ++log.m_nLines;
        const size_t step = std::strtoul(line.c_str() + 1, nullptr, 10);
        if (line[0] == 'B')
        {
            log.m_nDone = step;
            log.m_bUnderWay = true;
        }
        else if (line[0] == 'E')
        {
            log.m_nDone = step + 1;
            log.m_bUnderWay = false;
        }
        else
            log.m_strFault = line;
    }
    return log;
}

// The server of one trial: alice, the repository Main (1) with the stream main (5).
struct TTrialServer
{
    TTrialServer()
    {
        m_oModel.AddUser("alice", "secret");
        const uint32_t repos = m_oModel.AddRepos("Main");
        m_oModel.AddStream(repos, "main");
        m_nFeed = m_oModel.AddStream(repos, "feed");
        AddPreparedFileTypes(m_oModel);
        m_oServer.Start();
    }
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nFeed = 0; // the stream the road's merges take from
};

class CCrashSoakTest : public CSubmitPeerTest,
                       public ::testing::WithParamInterface<TWorkspaceEngine>
{
protected:
    void SetUp() override
    {
        CSubmitPeerTest::SetUp();
        m_oDefinition.SetIsMultiUser(GetParam() == ENGINE_NATIVE);
        WriteDefinition(false);
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        ::mkdir(m_tRoots.Sub("user").c_str(), 0777);
    }

    static VCM::CFilePath WSPath(const std::string& text)
    {
        VCM::CFilePath path;
        path.Parse(VCM::CString(text.c_str(), wxConvUTF8));
        return path;
    }

    // A new workspace on a new root holding the first tree as an update leaves it, the
    // server's model holding it as bob's changeset; the database closed for the child to open.
    void FreshWorkspace(CPeerModel& model, const TMirror& tree)
    {
        m_pAttached.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        ASSERT_EQ(0, std::system(("rm -rf '" + m_tRoots.Sub("ws") + "'").c_str()));
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(m_pRepos.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, true));
        Prepare();
        std::vector<TModelSubmitItem> items;
        for (const auto& [path, file] : tree.m_mFiles)
        {
            TModelSubmitItem item;
            item.m_strPath = path;
            item.m_strContent = file.m_strServer;
            item.m_strType = TypeOf(path);
            items.push_back(item);
        }
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(model.Submit(5, "bob", "the first tree", items, result, why)) << why;
        {
            // The update that brought the tree names bob's changeset as the last one the
            // workspace holds, so that the next update asks only for what came after it.
            VDB::CTransaction txn(DB().GetDB(), 60000);
            VDB::CIterator<VDB::TStreamRecord> streams(&DB().GetStreamTable(), 0, &txn);
            VDB::TStreamRecord parent;
            parent.ID = VRW::WS_STREAM_PARENT;
            ASSERT_TRUE(streams.GetEqual(&parent, true));
            parent.LastParentRefNo = result.m_nChange;
            streams.Update(&parent);
            streams.Close();
            txn.Commit();
        }
        CWorkspaceBuilder builder(DB());
        for (const auto& [path, file] : tree.m_mFiles)
        {
            const VCM::CString name(path.substr(1).c_str(), wxConvUTF8);
            const VCM::CString type(TypeOf(path).c_str(), wxConvUTF8);
            // The revision names no changeset of the workspace's (0), as one from before the
            // changesets it keeps.
            const unsigned int id = builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, name.wc_str(),
                                                    type.wc_str(), false, 0);
            const auto stored = model.FindFileAt(5, path);
            ASSERT_TRUE(stored);
            {
                VDB::CTransaction txn(DB().GetDB(), 60000);
                VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
                VDB::TFileRecord record;
                record.ID = id;
                ASSERT_TRUE(files.GetEqual(&record, true));
                record.ParentID = stored->m_nID;
                files.Update(&record);
                VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
                VDB::TFileRevRecord rev;
                rev.ID = id;
                rev.StreamID = VRW::WS_STREAM_PARENT;
                rev.Revision = 1;
                ASSERT_TRUE(revs.GetEqual(&rev, true));
                rev.Options = 0x02;
                std::memcpy(rev.RevHash, OpenSslSha1(file.m_strServer).data(), 20);
                revs.Update(&rev);
                std::unique_ptr<VFH::CWriteStream> out(
                    DB().GetWriteFileStream(rev, false, false, &txn));
                ASSERT_TRUE(out);
                out->Write(file.m_strServer.data(), file.m_strServer.size());
                out->Close();
                files.Close();
                revs.Close();
                txn.Commit();
            }
            const std::string disk = DiskPath(path.substr(1));
            std::ofstream(disk, std::ios::binary) << file.m_strServer;
            struct utimbuf times = {kSyncTime, kSyncTime};
            ::utime(disk.c_str(), &times);
            ::chmod(disk.c_str(), 0444);
            builder.AddUserFile(m_nRoot, name.wc_str(), id, 1, 0, kSyncTime);
        }
        m_pAttached.reset();
        DB().Close();
    }
    static std::string TypeOf(const std::string& path)
    {
        return ExtensionOf(path) == ".bin" ? "application/generic" : "text/plain";
    }
    static constexpr long kSyncTime = 1700000000; // the time the first update gave each file

    // The user writes a file beside the root and renames it into place, so that a kill leaves
    // the old content or the new one.
    bool UserWrite(const std::string& path, const std::string& content)
    {
        const std::string scratch = m_tRoots.Sub("user/next");
        {
            std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
            out << content;
            if (!out.flush())
                return false;
        }
        return ::rename(scratch.c_str(), DiskPath(path.substr(1)).c_str()) == 0;
    }

    // Moves the items of every local changeset but the default one into the default one and
    // deletes the others, as the user does before submitting everything; 0 when done.
    unsigned int GatherIntoDefault()
    {
        const VCM::CString keep = DB().GetClientDefaultChangeID(nullptr);
        std::vector<VCM::CString> others;
        for (const auto& change : Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable()))
            if (change.ChangeID != keep)
                others.push_back(change.ChangeID);
        if (others.empty())
            return 0;
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        if (!proxy.IsOk())
            return 1034;
        for (const VCM::CString& other : others)
            if (proxy->DeleteLocalChangeset(other) != 0)
                return 1035;
        return proxy->Commit() != 0 ? 1036 : 0;
    }

    // Integrates the pending merge changesets; 0 when done without conflicts, or when none is
    // pending.
    unsigned int IntegrateMerges()
    {
        bool pending = false;
        for (const auto& change : Rows<VDB::TChangeRecord>(DB().GetChangeTable()))
        {
            bool merge = false;
            pending |= change.Props.GetProperty(VRO::INTEG_CHANGE_MERGE, merge) && merge;
        }
        if (!pending)
            return 0;
        VRO::CIntegStateMerge integ(m_pProxy.GetObject(), m_oWorkspace, false, VCM::CString());
        if (!integ.Start(VRO::IntegTypeNormal, false, 0))
            return 1044;
        return integ.HasConflicts() ? 1045 : 0;
    }

    // The client's side of a step; 0 when it was recorded (or submitted).
    unsigned int Run(const TStep& step)
    {
        if (step.m_eKind == OP_SUBMIT)
        {
            m_oSubmit = VCM::TObjectInvokeRef<VRO::CSubmitState>();
            VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
            if (!view.IsOk())
                return 1000;
            m_oSubmit = VRO::CSubmitState::Begin(*view.GetObject(), *m_pAttached, VCM::CString());
            if (!m_oSubmit.IsOk())
                return 1001;
            return m_oSubmit->SubmitToServer(L"soak", nullptr, nullptr, nullptr, nullptr,
                                             VCM::CString(), VCM::CString());
        }
        if (step.m_eKind == OP_UPDATE)
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
            bool conflicts = false;
            if (!view.IsOk() ||
                !view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeNormal, conflicts, true))
                return 1010;
            return conflicts ? 1011 : 0;
        }
        if (step.m_eKind == OP_SHELVE)
        {
            VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
                Workspace().GetChangeProxy(nullptr, false);
            if (!proxy.IsOk())
                return 1020;
            m_nShelveset = 0;
            if (const unsigned int result =
                    proxy->ShelveChangeset(VCM::CString(), L"soak", m_nShelveset, true))
                return result;
            return proxy->Commit() != 0 ? 1021 : 0;
        }
        if (step.m_eKind == OP_UNSHELVE)
        {
            VRW::IStreamSwitchServer* const server = VRW::IStreamSwitchServer::Get();
            if (!server || m_nShelveset == 0)
                return 1030;
            if (server->Unshelve(Workspace(), m_nShelveset) != VRW::IStreamSwitchServer::STEP_DONE)
                return 1031;
            if (server->IntegrateUnshelved(Workspace(), m_nShelveset) !=
                VRW::IStreamSwitchServer::STEP_DONE)
                return 1032;
            // The work comes back as a local changeset of its own; the user moves it into the
            // default changeset, where the road's submits take it from.
            if (const unsigned int result = GatherIntoDefault())
                return result;
            if (!server->DeleteShelveset(Workspace(), m_nShelveset))
                return 1033;
            m_nShelveset = 0;
            return 0;
        }
        if (step.m_eKind == OP_MERGE)
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
            if (!view.IsOk())
                return 1040;
            VCM::TObjectInvokeRef<VRO::CMergeState> merge =
                VRO::BeginMerge(*view.GetObject(), m_oWorkspace);
            if (!merge.IsOk())
                return 1041;
            merge->SetSourceStream(m_nFeedStream);
            merge->ProcessAllChanges();
            merge->AddSrcDestPair(VCM::CFilePath(), VCM::CFilePath(), L"from feed");
            if (!merge->Start())
            {
                merge->Cleanup();
                return 1042;
            }
            merge->Finalise();
            if (merge->GetState() != VRO::CMergeState::MERGE_FINALISED)
                return 1043;
            merge = VCM::TObjectInvokeRef<VRO::CMergeState>();
            if (const unsigned int result = IntegrateMerges())
                return result;
            // The merged work is gathered into the default changeset for the road's submits.
            return GatherIntoDefault();
        }
        if (step.m_eKind == OP_ADD || step.m_eKind == OP_EDIT)
        {
            if (step.m_eKind == OP_ADD && !UserWrite(step.m_strPath, step.m_strContent))
                return 1002;
        }
        if (step.m_eKind == OP_ADD_FOLDER &&
            ::mkdir(DiskPath(step.m_strPath.substr(1)).c_str(), 0777))
            return 1003;
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        if (!proxy.IsOk())
            return 1004;
        // A lock reaches the server with the commit, and so does a revert, which may undo an
        // edit the server learnt of with its lock; the other steps stay local.
        proxy->SetSendChanges(step.m_eKind == OP_EDIT_LOCKED || step.m_eKind == OP_REVERT);
        VCM::CFilePath path = WSPath(step.m_strPath);
        unsigned int result = 1005;
        switch (step.m_eKind)
        {
        case OP_ADD_FOLDER:
            result = proxy->AddFolder(path, VCM::CString(), false);
            break;
        case OP_ADD:
            result = proxy->AddFile(path, false, nullptr, false,
                                    VCM::CString(TypeOf(step.m_strPath).c_str()), VCM::CString());
            break;
        case OP_EDIT:
            result = proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr, VCM::CString(),
                                     false);
            break;
        case OP_EDIT_LOCKED:
            result =
                proxy->EditFile(path, VRW::CChangeProxy::EDIT_LOCK, nullptr, VCM::CString(), false);
            break;
        case OP_MOVE:
            result = proxy->MoveFile(path, WSPath(step.m_strTo), VCM::CString(), true, false);
            break;
        case OP_DELETE:
            result = proxy->DeleteFile(path, nullptr, VCM::CString(), true);
            break;
        case OP_REVERT:
            result = proxy->RevertFile(path, 0, false);
            break;
        case OP_SUBMIT:
        case OP_UPDATE:
        case OP_SHELVE:
        case OP_UNSHELVE:
        case OP_MERGE:
            break;
        }
        if (result != 0)
            return result;
        if (proxy->Commit() != 0)
            return 1006;
        proxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
        // The user edits the file once it is checked out.
        if ((step.m_eKind == OP_EDIT || step.m_eKind == OP_EDIT_LOCKED) &&
            !UserWrite(step.m_strPath, step.m_strContent))
            return 1007;
        return 0;
    }

    // The child: logs in, runs the road, logging each step. Never returns.
    [[noreturn]] void Child(const std::vector<TStep>& road, const std::string& logPath)
    {
        const int log = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        const auto note = [log](const std::string& line)
        {
            if (::write(log, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                ::_exit(5);
        };
        if (!m_pProxy->Connect() || !Conn()->Authenticate(L"desk", L"alice", L"secret"))
        {
            note("Flogin\n");
            ::_exit(3);
        }
        m_pRepos->GoOnline();
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        for (size_t i = 0; i < road.size(); ++i)
        {
            note("B" + std::to_string(i) + "\n");
            const unsigned int result = Run(road[i]);
            if (result != 0)
            {
                std::string shown;
                for (const auto& message : m_pProxy->m_aMessages)
                    shown += " | " + VCM::CString(message.m_strText).ToStdString();
                note("F" + std::to_string(i) + " " + std::to_string(result) + shown + "\n");
                ::_exit(4);
            }
            note("E" + std::to_string(i) + "\n");
        }
        ::_exit(0);
    }

    // The files and folders below the root, as TMirror::Disk lists them.
    // A write stream's hidden temporary (".<name>.tnx-" and 12 hexadecimal digits), which a
    // kill inside the write leaves beside its target, is left out and counted (m_nLitter):
    // the client never takes such a name for the user's, and the first attach after the kill
    // removes it, so none may be left once the workspace is open again.
    TView DiskView()
    {
        TView view;
        for (const auto& [path, mode] : DiskSnapshot())
        {
            const std::string leaf = path.substr(path.rfind('/') + 1);
            const size_t at = leaf.rfind(".tnx-");
            if (leaf[0] == '.' && at != std::string::npos && leaf.size() == at + 17 &&
                leaf.find_first_not_of("0123456789abcdef", at + 5) == std::string::npos)
            {
                m_aLitter.insert(path);
                continue;
            }
            view[path] = S_ISDIR(static_cast<mode_t>(std::stoul(mode)))
                             ? "/"
                             : mode.substr(mode.find(':') + 1);
        }
        return view;
    }
    // The pending change items, as TMirror::Pending lists them, with the items of submits in
    // doubt (the next update makes them pending again unless the server kept them).
    TView PendingView()
    {
        TView view;
        std::vector<VDB::TChangeItemRecord> rows =
            Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable());
        for (const auto& item : Rows<VDB::TChangeItemRecord>(DB().GetDoubtChangeItemTable()))
            rows.push_back(item);
        for (const auto& item : rows)
        {
            const std::string path = item.Path.GeneratePath().ToStdString(wxConvUTF8);
            const std::string moved = item.RenamePath.GeneratePath().ToStdString(wxConvUTF8);
            switch (item.Type)
            {
            case VRW::CHANGE_ITEM_FILE_ADD:
                view[path] = "A";
                break;
            case VRW::CHANGE_ITEM_FILE_EDIT:
                view[path] = moved.empty() || moved == "/" || moved == path ? "E" : "M" + moved;
                break;
            case VRW::CHANGE_ITEM_FOLDER_ADD:
                view[path] = "F";
                break;
            case VRW::CHANGE_ITEM_FILE_DELETE:
                view[path] = "D";
                break;
            default:
                view[path] = "?" + std::to_string(item.Type);
                break;
            }
        }
        return view;
    }
    // Every path the consistency check lists, whole workspace, flags new, edited, missing and
    // unchanged.
    std::set<std::string> ConsistencyFindings()
    {
        std::set<std::string> found;
        VRW::CConsistencyCheck check{VRW::CWorkspacePtr(&Workspace())};
        VCM::CArray<VCM::CFilePath> folders;
        folders.Add(VCM::CFilePath());
        const VCM::CArray<VCM::CFilePath> none;
        EXPECT_TRUE(check.Analyse(folders, 0x0f, false, none, none));
        const std::pair<const char*, const VCM::CArray<VCM::CFilePath>*> lists[] = {
            {"new", &check.GetNewFiles()},
            {"new folder", &check.GetNewFolders()},
            {"edited", &check.GetEditedFiles()},
            {"missing", &check.GetMissingFiles()},
            {"missing folder", &check.GetMissingFolders()},
            {"moved from", &check.GetMovedOrigFiles()},
            {"moved to", &check.GetMovedNewFiles()},
            {"unchanged", &check.GetUnchangedFiles()},
        };
        for (const auto& [name, list] : lists)
            for (int i = 0; i < list->GetCount(); ++i)
                found.insert(std::string(name) + " " +
                             (*list)[i].GeneratePath().ToStdString(wxConvUTF8));
        for (int i = 0; i < check.GetUnreadableItems().GetCount(); ++i)
            found.insert("unreadable " + check.GetUnreadableItems()[i].ToStdString(wxConvUTF8));
        return found;
    }

    // Runs the child on the road and kills it after it logged `lines` lines and a pause of
    // pauseUs (lines 0: it runs to its end). The log as read afterwards.
    TLog RunAndKill(const std::vector<TStep>& road, size_t lines, unsigned int pauseUs)
    {
        const std::string logPath = m_tRoots.Sub("soak.log");
        ::unlink(logPath.c_str());
        LetGoOfTheDatabase();
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            // Nothing of the child may reach the test framework.
            try
            {
                Child(road, logPath);
            }
            catch (...)
            {
                const int fd = ::open(logPath.c_str(), O_WRONLY | O_APPEND);
                (void)!::write(fd, "Fexception\n", 11);
                ::_exit(6);
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < deadline)
        {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended && lines > 0 && ReadLog(logPath).m_nLines >= lines)
            {
                ::usleep(pauseUs);
                break;
            }
            if (!ended)
                ::usleep(500);
        }
        if (!ended)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        TLog log = ReadLog(logPath);
        EXPECT_TRUE(lines > 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "the child ended with " << status << ", " << log.m_strFault;
        EXPECT_EQ("", log.m_strFault);
        return log;
    }

    // One trial: the road of the seed, killed (or not) at a moment of the seed, then checked.
    void Trial(unsigned int seed, bool kill)
    {
        const std::vector<TStep> road = Road(seed, 14);
        std::mt19937 random(seed ^ 0x5eedu);
        const size_t lines = kill ? 1 + random() % (2 * road.size()) : 0;
        const unsigned int pauseUs = random() % 20000;
        Trial(seed, road, lines, pauseUs);
    }
    // A trial on the road given, killed after the child logged `lines` lines and a pause of
    // pauseUs (lines 0: the road runs to its end); the seed makes the first tree and the other
    // user's work.
    void Trial(unsigned int seed, const std::vector<TStep>& road, size_t lines,
               unsigned int pauseUs)
    {
        const int partsBefore =
            ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        TTrialServer served;
        // Half the trials run against a server that keeps a changeset only once the client
        // has confirmed its own commit: a kill in between leaves a submit in doubt.
        // TARNIX_SOAK_CONFIRM=0 or 1 makes every trial's server of one kind.
        const unsigned int confirm = FromEnvironment("TARNIX_SOAK_CONFIRM", 2);
        served.m_oServer.SetKeepOnConfirm(confirm == 2 ? seed % 2 == 1 : confirm == 1);
        m_pProxy->GetServerInfo().SetPortNo(served.m_oServer.GetPort());
        // The first tree holds the other user's files too; that user's changeset follows.
        const TForeign foreign = ForeignWork(seed);
        const std::map<std::string, std::string> feed = FeedWork(seed);
        m_nFeedStream = served.m_nFeed;
        TMirror first = FirstTree(seed);
        for (const auto& [path, content] : foreign.m_mBase)
            first.m_mFiles[path] = TMirrorFile{content, content, true, PENDING_NONE, "", false};
        FreshWorkspace(served.m_oModel, first);
        if (HasFatalFailure())
            return;
        if (!foreign.m_aChangeset.empty())
        {
            TModelSubmitResult result;
            std::string why;
            ASSERT_TRUE(served.m_oModel.Submit(5, "bob", "bob's work", foreign.m_aChangeset, result,
                                               why, {}, 77, "bobs-ws", std::string(20, 'b')))
                << why;
        }
        if (!feed.empty())
        {
            std::vector<TModelSubmitItem> items;
            for (const auto& [path, content] : feed)
            {
                TModelSubmitItem item;
                item.m_strPath = path;
                item.m_strContent = content;
                item.m_strType = TypeOf(path);
                items.push_back(item);
            }
            TModelSubmitResult result;
            std::string why;
            ASSERT_TRUE(served.m_oModel.Submit(served.m_nFeed, "bob", "bob's feed", items, result,
                                               why, {}, 78, "bobs-feed", std::string(20, 'f')))
                << why;
        }
        std::string steps;
        for (size_t i = 0; i < road.size(); ++i)
            steps += "\n  " + std::to_string(i) + " " + Describe(road[i]);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", the road:" + steps);
        const TLog log = RunAndKill(road, lines, pauseUs);
        // The server has let go of the killed child's connection (and withdrawn what it did
        // not confirm) before its model is looked at.
        EXPECT_TRUE(WaitForConnectionsClosed(served.m_oServer));

        // The states the workspace may be in: after the steps that ended, or after the one
        // under way too.
        std::vector<TMirror> states(1, FirstTree(seed));
        states[0].m_mForeignDisk = foreign.m_mBase;
        states[0].m_mForeignServer =
            foreign.m_aChangeset.empty() ? foreign.m_mBase : foreign.m_mAfter;
        states[0].m_nSubmits += foreign.m_aChangeset.empty() ? 0 : 1;
        states[0].m_nSubmits += feed.empty() ? 0 : 1;
        states[0].m_mFeed = feed;
        for (size_t i = 0; i < log.m_nDone && i < road.size(); ++i)
            states[0].Apply(road[i]);
        const TStep* underWay =
            log.m_bUnderWay && log.m_nDone < road.size() ? &road[log.m_nDone] : nullptr;
        bool held = false; // a submit under way left its changeset on both sides
        if (underWay)
        {
            states.push_back(states[0]);
            states[1].Apply(*underWay);
        }
        SCOPED_TRACE(std::to_string(log.m_nDone) + " steps ended" +
                     (underWay ? ", under way: " + Describe(*underWay) : ""));

        // The database opens, whole.
        try
        {
            m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        }
        catch (const EBaseException& e)
        {
            ADD_FAILURE() << "the workspace does not open: " << e.GetErrorMessage().ToStdString();
            return;
        }
        ExpectIntegrityClean(DB());

        const auto indexOf = [&states](const TView& seen, TView (TMirror::*view)() const)
        {
            for (size_t k = 0; k < states.size(); ++k)
                if ((states[k].*view)() == seen)
                    return static_cast<int>(k);
            return -1;
        };
        m_aLitter.clear();
        const TView disk = DiskView();
        m_nLitter += static_cast<unsigned int>(m_aLitter.size());
        for (const std::string& path : m_aLitter)
            ADD_FAILURE() << "a write stream's temporary outlived the recovery: " << path;
        const TView pending = PendingView();
        const TView server = served.m_oModel.GetStreamContent(5);
        const uint32_t submits = static_cast<uint32_t>(served.m_oModel.GetChangesets().size());
        int onDisk = indexOf(disk, &TMirror::Disk);
        int recorded = indexOf(pending, &TMirror::Pending);
        // Two sides of a step may look alike in one view (an update's pending items): the
        // database is on the disk's side when that side's view is what it holds.
        if (onDisk >= 0 && states[onDisk].Pending() == pending)
            recorded = onDisk;
        // An unshelve's or a merge's integration cut short before its commit leaves the files
        // it added on disk, unrecorded, with the bytes it brought; the integration run again
        // takes them as the adds
        // (CTestServerShelve.AnAddLeftByAnIntegrationCutShortIsTakenAsTheAdds).
        std::set<std::string> leftAdds;
        if (onDisk != recorded && recorded == 0 && underWay &&
            (underWay->m_eKind == OP_UNSHELVE || underWay->m_eKind == OP_MERGE))
        {
            std::map<std::string, std::string> added = states[0].m_mFeed;
            if (underWay->m_eKind == OP_UNSHELVE)
            {
                added.clear();
                for (const auto& [path, file] : states[0].m_mShelved)
                    if (file.m_ePending == PENDING_ADD)
                        added[path] = file.m_strDisk;
            }
            TView before = states[0].Disk();
            for (const auto& [path, content] : added)
            {
                const auto found = disk.find(path);
                if (found != disk.end() && found->second == HexSha1(content) &&
                    before.emplace(path, found->second).second)
                    leftAdds.insert(path);
            }
            if (before == disk)
                onDisk = 0;
        }
        int onServer = -1;
        for (size_t k = 0; k < states.size(); ++k)
            if (states[k].Server() == server && states[k].m_nSubmits == submits)
                onServer = static_cast<int>(k);
        // No half file and no lost edit: the disk is one side of the step as a whole.
        EXPECT_NE(-1, onDisk) << Dump("disk", disk, states, &TMirror::Disk);
        EXPECT_NE(-1, recorded) << Dump("pending", pending, states, &TMirror::Pending);
        EXPECT_NE(-1, onServer) << Dump("server", server, states, &TMirror::Server);
        if (onDisk < 0 || recorded < 0 || onServer < 0)
            return;
        SCOPED_TRACE("disk, database and server in states " + std::to_string(onDisk) + ", " +
                     std::to_string(recorded) + ", " + std::to_string(onServer));
        if (underWay && !OperationOf(underWay->m_eKind).m_bMixed)
        {
            if (underWay->m_eKind == OP_SUBMIT)
            {
                // The workspace never lets go of a changeset the server did not take. It may
                // still hold one the server took just before the kill.
                EXPECT_LE(recorded, onServer) << "the changeset is gone, the server has not got it";
                // The test server keeps a changeset once the client has sent it all, before the
                // client confirms its own commit: a kill in between leaves it on both sides.
                held = recorded < onServer;
                m_nHeldOnBothSides += held ? 1 : 0;
            }
            else
                EXPECT_EQ(onDisk, recorded) << "the disk and the database disagree";
        }
        if (!underWay || (onDisk == recorded && recorded == onServer))
        {
            // The workspace holds the server's IDs of everything the server has.
            std::set<unsigned int> ids;
            for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
                ids.insert(file.ParentID);
            if (const auto stream = served.m_oModel.FindStream(5))
            {
                // The other user's files only once an update brought them.
                for (const auto& [path, id] : stream->m_mFiles)
                {
                    if (states[onDisk].m_mForeignDisk.count(path) ||
                        !states[onDisk].m_mForeignServer.count(path))
                    {
                        EXPECT_EQ(1u, ids.count(id))
                            << path << " has no record of server ID " << id;
                    }
                }
            }
        }

        // The consistency check finds nothing but what the step under way left.
        std::set<std::string> allowed = leftAdds;
        allowed.insert(m_aLitter.begin(), m_aLitter.end());
        if (underWay)
            for (const std::string& path : {underWay->m_strPath, underWay->m_strTo})
                if (!path.empty())
                    allowed.insert(path);
        for (const std::string& found : ConsistencyFindings())
            EXPECT_EQ(1u, allowed.count(found.substr(found.find(" /") + 1)))
                << "the consistency check lists " << found;
        // The database is let go of first: no thread of its engine may be inside a lock when
        // the child is forked.
        m_pAttached.reset();
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() !=
            partsBefore)
            return;
        m_aShelvesets.clear();
        for (const TModelShelveset& shelveset : served.m_oModel.GetShelvesets())
            m_aShelvesets.push_back(shelveset.m_nID);
        ContinueAfterRecovery(held);
        // Once the user went on, the workspace holds what the server holds, the other user's
        // work with it; but a file the user wrote and the client had not recorded yet when the
        // kill came stays the user's own, on disk only.
        EXPECT_TRUE(WaitForConnectionsClosed(served.m_oServer));
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        TView after = DiskView();
        TView onServerNow = served.m_oModel.GetStreamContent(5);
        if (onDisk != recorded)
            for (const std::string& path : allowed)
            {
                after.erase(path);
                onServerNow.erase(path);
            }
        EXPECT_EQ(onServerNow, after) << "after the recovery";
        m_pAttached.reset();
    }

    // The user goes on after the recovery: an update, the submit of a small change with all
    // that is pending, and an update again must each finish and leave nothing pending but
    // unchanged check-outs. A state that cannot is a failure of the trial. They run in a child
    // of their own, as the next run of the user's program would.
    //
    // A workspace that holds, still pending, a changeset the server took (the kill came between
    // the server's verdict and the workspace's commit) goes on too: the update takes the
    // changeset back as the workspace's own (SubmitLostAfterTheServerKeptItGoesOn). A trial of
    // that kind that still cannot fails like any other; with TARNIX_SOAK_STRICT=0 such trials
    // are only counted (m_nStuckAfterRecovery), for a look at how many there are.
    void ContinueAfterRecovery(bool held, bool strict = false)
    {
        const std::string logPath = m_tRoots.Sub("after.log");
        ::unlink(logPath.c_str());
        LetGoOfTheDatabase();
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            std::string failed;
            try
            {
                failed = StepsAfterRecovery();
            }
            catch (...)
            {
                failed = "an exception";
            }
            if (!failed.empty())
            {
                const int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                (void)!::write(fd, failed.data(), failed.size());
                ::close(fd);
            }
            ::_exit(failed.empty() ? 0 : 1);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < deadline)
        {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended)
                ::usleep(1000);
        }
        std::string stacks;
        if (!ended)
        {
            // Where the child stands, for the report: the stacks of its threads.
            stacks = CommandOutput(
                "gdb -p " + std::to_string(pid) +
                " -batch -ex 'thread apply all bt 30' 2>/dev/null | grep '^#\\|^Thread'");
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        const bool went = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        const std::string why =
            ended ? ReadAll(logPath) : "no end in 120 s; its threads:\n" + stacks;
        m_nAfterRecovery += 1;
        if (!went && held && !strict && FromEnvironment("TARNIX_SOAK_STRICT", 1) == 0)
        {
            ++m_nStuckAfterRecovery;
            std::printf("stuck after the recovery from a changeset held on both "
                        "sides: %s\n",
                        why.substr(0, why.find('\n')).c_str());
            return;
        }
        EXPECT_TRUE(went) << "after the recovery: " << why;
    }
    // The steps of ContinueAfterRecovery; what went wrong, empty when nothing did.
    std::string StepsAfterRecovery()
    {
        if (!m_pProxy->Connect() || !Conn()->Authenticate(L"desk", L"alice", L"secret"))
            return "no login";
        m_pRepos->GoOnline();
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        const auto shown = [this]()
        {
            std::string text;
            for (const auto& message : m_pProxy->m_aMessages)
                text += "\n  " + VCM::CString(message.m_strText).ToStdString();
            m_pProxy->m_aMessages.clear();
            return text;
        };
        m_pProxy->m_aMessages.clear();
        TStep step;
        const std::pair<TOpKind, const char*> steps[] = {
            {OP_UPDATE, "the first update"},
            {OP_ADD, "the add"},
            {OP_SUBMIT, "the submit"},
            {OP_UPDATE, "the second update"},
        };
        // An unshelve the kill cut short after it took the shelveset in is finished first, as
        // the user finishes it: its integration, the work gathered, the shelveset deleted.
        VRW::IStreamSwitchServer* const server = VRW::IStreamSwitchServer::Get();
        for (unsigned int id : m_aShelvesets)
            if (server && server->IsUnshelvePending(Workspace(), id))
            {
                if (server->IntegrateUnshelved(Workspace(), id) !=
                    VRW::IStreamSwitchServer::STEP_DONE)
                    return "the unshelve's integration failed" + shown();
                if (const unsigned int result = GatherIntoDefault())
                    return "gathering the unshelved work gave " + std::to_string(result) + shown();
                if (!server->DeleteShelveset(Workspace(), id))
                    return "the shelveset was not deleted" + shown();
            }
        // So is a merge cut short after it took the changesets in.
        if (const unsigned int result = IntegrateMerges())
            return "the merge's integration gave " + std::to_string(result) + shown();
        step.m_strPath = "/after-recovery.txt";
        step.m_strContent = "written after the recovery\n";
        for (const auto& [kind, name] : steps)
        {
            step.m_eKind = kind;
            // Work an unshelve brought back is gathered into the default changeset first.
            if (kind == OP_SUBMIT)
                if (const unsigned int result = GatherIntoDefault())
                    return "gathering the changesets gave " + std::to_string(result) + shown();
            if (std::getenv("TARNIX_SOAK_SHOW"))
                std::fprintf(stderr, "before %s pending:\n%s", name, Text(PendingView()).c_str());
            if (const unsigned int result = Run(step))
                return std::string(name) + " gave " + std::to_string(result) + shown();
        }
        // TARNIX_SOAK_SHOW=1: what the client showed, for a look at a failing seed.
        if (std::getenv("TARNIX_SOAK_SHOW"))
            std::fprintf(stderr, "shown after the recovery:%s\n", shown().c_str());
        // A check-out whose file the user never changed stays checked out; nothing else.
        for (const auto& [path, what] : PendingView())
            if (what != "E")
                return "still pending:\n" + Text(PendingView());
        return std::string();
    }

    // The database closed, and the native engine's log worker ended with it, before a child is
    // forked: a child forked while the worker lives (it ends a moment after the last log is let
    // go of) inherits the engine's state without the thread, and waits for it for ever.
    void LetGoOfTheDatabase()
    {
        m_pAttached.reset();
        if (m_oWorkspace.GetObject())
            DB().Close();
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (TDB::CLogFile::s_poWorkerThread && std::chrono::steady_clock::now() < end)
            ::usleep(1000);
        EXPECT_EQ(nullptr, TDB::CLogFile::s_poWorkerThread) << "the engine's worker lives on";
    }

    // True once the server has no connection open, false when one stays a minute.
    static bool WaitForConnectionsClosed(const CPeerServer& server)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (server.GetConnectionCount() != 0)
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            ::usleep(1000);
        }
        return true;
    }

    unsigned int m_nShelveset = 0;           // the road's shelveset on the server (the child's)
    std::vector<unsigned int> m_aShelvesets; // the server's shelvesets when the user goes on
    uint32_t m_nFeedStream = 0;              // the stream the merges take from
    std::set<std::string> m_aLitter;         // write temporaries found (DiskView)
    unsigned int m_nLitter = 0;              // of them, the ones kills left
    unsigned int m_nHeldOnBothSides = 0;     // changesets the server took and the workspace kept
    unsigned int m_nAfterRecovery = 0;       // trials that went on after their recovery
    unsigned int m_nStuckAfterRecovery = 0;  // of those held on both sides, the ones stuck

    static std::string Text(const TView& view)
    {
        std::string text;
        for (const auto& [path, what] : view)
            text += "  " + path + " " + what.substr(0, 12) + "\n";
        return text;
    }
    static std::string Dump(const char* what, const TView& seen, const std::vector<TMirror>& states,
                            TView (TMirror::*view)() const)
    {
        std::string text = std::string(what) + " as found:\n" + Text(seen);
        for (size_t k = 0; k < states.size(); ++k)
            text += std::string(what) + " of state " + std::to_string(k) + ":\n" +
                    Text((states[k].*view)());
        return text;
    }
};

TEST_P(CCrashSoakTest, KilledAtRandomMomentsLosesNothing)
{
    const unsigned int trials = FromEnvironment("TARNIX_SOAK_TRIALS", 25);
    const unsigned int first = FromEnvironment("TARNIX_SOAK_SEED", 4100);
    const ::testing::TestResult& result =
        *::testing::UnitTest::GetInstance()->current_test_info()->result();
    unsigned int failures = 0;
    unsigned int firstFailing = 0;
    for (unsigned int t = 0; t < trials; ++t)
    {
        const unsigned int seed = first + t;
        const int before = result.total_part_count();
        // One trial in eight runs its road to the end.
        Trial(seed, seed % 8 != 0);
        if (result.total_part_count() != before)
        {
            if (failures++ == 0)
                firstFailing = seed;
        }
    }
    std::printf("soak %s: %u trials, %u failed, first failing seed %s; %u changesets held on "
                "both sides; %u went on after the recovery, %u of them stuck; %u write "
                "temporaries left by kills\n",
                GetParam() == ENGINE_SQLITE ? "SQLite" : "native", trials, failures,
                failures ? std::to_string(firstFailing).c_str() : "none", m_nHeldOnBothSides,
                m_nAfterRecovery, m_nStuckAfterRecovery, m_nLitter);
}

// The merge step, whole and killed after it took the changeset in: the other stream's adds
// reach the workspace's stream with the road's submit, or with the user's after the recovery.
TEST_P(CCrashSoakTest, AMergeOfTheOtherStreamGoesOutWithTheSubmit)
{
    const std::vector<TStep> road = {{OP_EDIT, "/a.txt", "", "edited beside the merge\n"},
                                     {OP_MERGE, "", "", ""},
                                     {OP_SUBMIT, "", "", ""}};
    ASSERT_FALSE(FeedWork(78).empty());
    for (const size_t lines : {size_t(0), size_t(4)})
    {
        SCOPED_TRACE(lines ? "killed in the merge" : "to the end");
        Trial(78, road, lines, 0);
    }
}

// Roads of the soak that once went wrong, run to their end (or killed where they went wrong)
// on a tree without the other user's work.
TEST_P(CCrashSoakTest, RoadsThatOnceFailed)
{
    const std::string ae = "/\xc3\xa4rger.txt";
    struct TRow
    {
        const char* m_pName;
        std::vector<TStep> m_aRoad;
        size_t m_nLines; // 0: run to the end
    };
    const TRow rows[] = {
        {"a locked edit reverted, then a shelve of other work",
         {{OP_EDIT_LOCKED, ae, "", "edited under a lock\n"},
          {OP_REVERT, ae, "", ""},
          {OP_MOVE, "/c.txt", "/moved.txt", ""},
          {OP_SHELVE, "", "", ""},
          {OP_EDIT, ae, "", "edited while shelved\n"},
          {OP_SUBMIT, "", "", ""},
          {OP_UNSHELVE, "", "", ""},
          {OP_SUBMIT, "", "", ""}},
         0},
    };
    for (const TRow& row : rows)
    {
        SCOPED_TRACE(row.m_pName);
        Trial(78, row.m_aRoad, row.m_nLines, 0);
    }
}

// The changeset on both sides, made on purpose: the test server keeps a changeset once the
// client has sent it all, and here the connection goes instead of its verdict, so that the
// workspace rolls its side back. The user goes on all the same (an update, a submit, an
// update): the update takes the changeset back as the workspace's own.
TEST_P(CCrashSoakTest, SubmitLostAfterTheServerKeptItGoesOn)
{
    const std::vector<TStep> rows[] = {
        {{OP_EDIT, "/a.txt", "", "edited before the verdict was lost\n"}},
        {{OP_ADD, "/new.txt", "", "added before the verdict was lost\n"}},
        {{OP_ADD_FOLDER, "/dir", "", ""}},
        {{OP_DELETE, "/b.bin", "", ""}},
        {{OP_MOVE, "/c.txt", "/moved.txt", ""}},
        // Shelved and back, the moved file is checked out with its content unchanged.
        {{OP_MOVE, "/c.txt", "/moved.txt", ""}, {OP_SHELVE, "", "", ""}, {OP_UNSHELVE, "", "", ""}},
        {{OP_ADD_FOLDER, "/dir", "", ""},
         {OP_ADD, "/dir/in.txt", "", "added in a new folder\n"},
         {OP_EDIT, "/a.txt", "", "edited beside it\n"},
         {OP_DELETE, "/b.bin", "", ""},
         {OP_MOVE, "/c.txt", "/dir/moved.txt", ""}},
    };
    constexpr unsigned int kSeed = 77;
    for (const std::vector<TStep>& row : rows)
    {
        SCOPED_TRACE(Describe(row.back()) + (row.size() > 1 ? " and more" : ""));
        TTrialServer served;
        m_pProxy->GetServerInfo().SetPortNo(served.m_oServer.GetPort());
        FreshWorkspace(served.m_oModel, FirstTree(kSeed));
        if (HasFatalFailure())
            return;
        TPeerFault lost;
        lost.m_eAction = TPeerFault::DROP;
        lost.m_bSent = true;
        lost.m_nType = 11; // the submit
        lost.m_nCode = 2;  // its verdict
        served.m_oServer.AddFault(lost);
        std::vector<TStep> road = row;
        road.push_back({OP_SUBMIT, "", "", ""});
        const std::string logPath = m_tRoots.Sub("soak.log");
        ::unlink(logPath.c_str());
        const pid_t pid = ::fork();
        if (pid == 0)
            Child(road, logPath);
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        EXPECT_NE("", ReadLog(logPath).m_strFault) << "the submit did not fail";
        ASSERT_TRUE(served.m_oServer.GetArmedFaults().empty()) << "the verdict was sent";
        ASSERT_EQ(2u, served.m_oModel.GetChangesets().size()) << "the server did not keep it";
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        ExpectIntegrityClean(DB());
        EXPECT_FALSE(PendingView().empty()) << "the workspace let go of the changeset";
        m_pAttached.reset();
        ContinueAfterRecovery(true, true);
        // What the user has now is what the server has, nothing pending.
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        ExpectIntegrityClean(DB());
        EXPECT_EQ(TView(), PendingView());
        EXPECT_EQ(served.m_oModel.GetStreamContent(5), DiskView());
        std::set<unsigned int> ids;
        for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
            ids.insert(file.ParentID);
        if (const auto stream = served.m_oModel.FindStream(5))
        {
            for (const auto& [path, id] : stream->m_mFiles)
                EXPECT_EQ(1u, ids.count(id)) << path << " has no record of server ID " << id;
        }
        m_pAttached.reset();
    }
}

// The submit in doubt: the server keeps a changeset only once the client confirms its own
// commit (message 11), and here the connection goes instead of the confirmation, so that the
// workspace has recorded the changeset as submitted while the server drops it. Nothing may be
// lost: the update makes the items pending again (the user is told), and the submit that
// follows sends them with the user's new change.
TEST_P(CCrashSoakTest, SubmitInDoubtTheServerDroppedBecomesPendingAgain)
{
    const std::vector<TStep> rows[] = {
        {{OP_EDIT, "/a.txt", "", "edited before the confirmation was lost\n"}},
        {{OP_ADD, "/new.txt", "", "added before the confirmation was lost\n"}},
        {{OP_ADD_FOLDER, "/dir", "", ""}},
        {{OP_DELETE, "/b.bin", "", ""}},
        {{OP_MOVE, "/c.txt", "/moved.txt", ""}},
        {{OP_ADD_FOLDER, "/dir", "", ""},
         {OP_ADD, "/dir/in.txt", "", "added in a new folder\n"},
         {OP_EDIT, "/a.txt", "", "edited beside it\n"},
         {OP_DELETE, "/b.bin", "", ""},
         {OP_MOVE, "/c.txt", "/dir/moved.txt", ""}},
    };
    constexpr unsigned int kSeed = 79;
    for (const std::vector<TStep>& row : rows)
    {
        SCOPED_TRACE(Describe(row.back()) + (row.size() > 1 ? " and more" : ""));
        TTrialServer served;
        served.m_oServer.SetKeepOnConfirm(true);
        m_pProxy->GetServerInfo().SetPortNo(served.m_oServer.GetPort());
        FreshWorkspace(served.m_oModel, FirstTree(kSeed));
        if (HasFatalFailure())
            return;
        TPeerFault lost;
        lost.m_eAction = TPeerFault::DROP;
        lost.m_nType = 11; // the submit
        lost.m_nCode = 11; // the client's confirmation of its commit
        served.m_oServer.AddFault(lost);
        std::vector<TStep> road = row;
        road.push_back({OP_SUBMIT, "", "", ""});
        const TLog log = RunAndKill(road, 0, 0);
        EXPECT_EQ(road.size(), log.m_nDone) << "the submit counts as done once committed";
        ASSERT_TRUE(served.m_oServer.GetArmedFaults().empty()) << "the confirmation went";
        ASSERT_TRUE(WaitForConnectionsClosed(served.m_oServer));
        ASSERT_EQ(1u, served.m_oModel.GetChangesets().size()) << "the server kept it";
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        ExpectIntegrityClean(DB());
        // Recorded as submitted, and every item of it in doubt.
        EXPECT_TRUE(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).empty());
        TMirror sent = FirstTree(kSeed);
        for (const TStep& step : row)
            sent.Apply(step);
        EXPECT_EQ(sent.Pending(), PendingView());
        m_pAttached.reset();
        ContinueAfterRecovery(true, true);
        // The server has all of it now, the workspace nothing pending.
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        ExpectIntegrityClean(DB());
        EXPECT_EQ(TView(), PendingView());
        EXPECT_EQ(served.m_oModel.GetStreamContent(5), DiskView());
        TMirror expected = FirstTree(kSeed);
        for (const TStep& step : road)
            expected.Apply(step);
        TView server = served.m_oModel.GetStreamContent(5);
        server.erase("/after-recovery.txt");
        EXPECT_EQ(expected.Server(), server) << "a change of the submit did not reach the server";
        std::set<unsigned int> ids;
        for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
            ids.insert(file.ParentID);
        if (const auto stream = served.m_oModel.FindStream(5))
        {
            for (const auto& [path, id] : stream->m_mFiles)
                EXPECT_EQ(1u, ids.count(id)) << path << " has no record of server ID " << id;
        }
        m_pAttached.reset();
    }
}

// The other side of the same: after a submit that went through, a new check-out of the file,
// with the content the submit sent, is the user's and stays through the update that brings
// the submit back.
TEST_P(CCrashSoakTest, CheckOutAfterASubmitStaysThroughTheUpdate)
{
    TTrialServer served;
    m_pProxy->GetServerInfo().SetPortNo(served.m_oServer.GetPort());
    FreshWorkspace(served.m_oModel, FirstTree(78));
    if (HasFatalFailure())
        return;
    const TStep edit{OP_EDIT, "/a.txt", "", "submitted, then checked out again\n"};
    RunAndKill({edit, {OP_SUBMIT, "", "", ""}}, 0, 0);
    ASSERT_EQ(2u, served.m_oModel.GetChangesets().size());
    RunAndKill({edit, {OP_UPDATE, "", "", ""}}, 0, 0);
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    ExpectIntegrityClean(DB());
    EXPECT_EQ((TView{{"/a.txt", "E"}}), PendingView());
    m_pAttached.reset();
}

INSTANTIATE_TEST_SUITE_P(Engines, CCrashSoakTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
