// Change detection by time over a whole folder tree, the folders taken on a few threads.
//
// The walk: every folder is a job of a queue that a bounded pool shares, the caller's thread
// among them. A job reads its folder's user-folder record by its ID (each thread reads
// through a cursor of its own, outside any transaction, as every reader of the workspace
// database may at the same time: the native engine's readers see committed pages without
// waiting, SQLite's share the database's serialised connection), queues its sub-folders and
// judges its files by their disk times (VRWFolderTimes.h). Only the caller's thread talks to
// the connection: it shows progress, asks for a cancel and, once every job has ended, reports
// what failed in the order of the result.
//
// Disk: a sub-folder is opened through its parent's descriptor and never through a symbolic
// link, so a folder replaced by a link, or one whose name is not a plain item, has its files
// counted as missing. Only the starting folder, and a folder the workspace maps from a root
// of its own, is opened by its path. Descriptors are opened for lookups only: a folder the
// user may search but not list is examined as a path through it would be.
//
// What a damaged database cannot do: a folder listed a second time (a cycle) is not walked
// again, and folders deeper than kMaxTreeDepth are not entered; both are reported and listed
// as failed. The tree is built and taken apart without recursion.
//
// Result order: the starting folder, then each sub-folder's part of the tree in its parent's
// listing order (depth first). It does not depend on the threads' timing.

#include "vrw/VRWWorkspace.h"

#include "vcm/VCMInvariant.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIterator.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vrw/VRWFolderTimes.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWWSDatabase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr TMsgID MSG_CHECK_FAILED = 0x80000159;
// Threads at work when the caller names no count: one per processor up to this many. The
// disk's lookups are nearly all of the work; more threads gain little, and on a busy machine
// they lose, as the records are read through one connection that a preempted thread can hold.
constexpr unsigned int kDefaultThreads = 8;
constexpr unsigned int kMaxThreads = 16;      // threads at work at most
constexpr int kTreeShare = 1000;              // progress units of the whole tree
constexpr unsigned long kMaxTreeDepth = 2048; // folder levels below the root a path can hold
// Longest time the caller's thread waits before it shows progress and asks for a cancel.
constexpr std::chrono::milliseconds kProgressInterval{50};

// One folder of the result and the folders below it.
struct TTreeNode
{
    CWorkspace::TFolderChanges m_oFolder;                // what the result lists for it
    std::vector<std::unique_ptr<TTreeNode>> m_aChildren; // its sub-folders in listing order;
                                                         // set by its own job once queued
    std::exception_ptr m_pError; // the database error that ended its reading, or null
    bool m_bNotWalked = false;   // missing record, listed twice or too deep; nothing read
};

// One folder to read.
struct TTreeJob
{
    TTreeNode* m_pNode = nullptr;                 // where its answers go; owned by the tree
    std::shared_ptr<const CDiskFolder> m_pParent; // its parent on disk; null: opened by path
    CString m_strName;                            // its name in the parent's listing
    CString m_strDisk; // its disk path; empty in a workspace of one root below the start
    int m_nShare = 0;  // progress units of the folder with everything below it
};

class CTreeWalk
{
public:
    enum TTake
    {
        TAKE_JOB,  // a job was taken
        TAKE_IDLE, // the caller's wait ran out: time to show progress
        TAKE_END,  // no job is left and none is running, or the walk was stopped
    };

    CTreeWalk(CWorkspace& workspace, CWSDatabase& db)
        : m_rWorkspace(workspace), m_rDB(db), m_nNow(static_cast<long long>(std::time(nullptr))),
          m_bOneRoot(workspace.IsSimpleWorkspace())
    {
    }

    // The file lists of an earlier result, whose entries the folders write over in place, so
    // that a pass after a pass allocates and frees little.
    void KeepSpares(std::vector<CWorkspace::TFolderChanges>& folders)
    {
        for (CWorkspace::TFolderChanges& folder : folders)
            m_aSpares.push_back(std::move(folder.m_aChanges));
        folders.clear();
    }

    // The starting folder, whose ID counts as seen.
    void Start(TTreeJob&& job)
    {
        m_setSeen.insert(job.m_pNode->m_oFolder.m_nFolderID);
        m_aJobs.push_back(std::move(job));
    }

    // A helper waits for a job as long as it takes; the caller's thread waits no longer than
    // the progress interval.
    TTake Take(TTreeJob& job, bool helper)
    {
        std::unique_lock<std::mutex> lock(m_oMutex);
        const auto ready = [this] { return m_bStop || !m_aJobs.empty() || m_nActive == 0; };
        if (helper)
            m_oReady.wait(lock, ready);
        else if (!m_oReady.wait_for(lock, kProgressInterval, ready))
            return TAKE_IDLE;
        if (m_bStop || m_aJobs.empty())
            return TAKE_END;
        // From the back: the walk goes deep first, so few parent folders stay open at once.
        job = std::move(m_aJobs.back());
        m_aJobs.pop_back();
        ++m_nActive;
        return TAKE_JOB;
    }

    // Reads the job's folder; a database error stays with its node.
    void Run(TTreeJob& job, VDB::CIterator<VDB::TUserFolderRecord>& records)
    {
        TTreeNode& node = *job.m_pNode;
        int share = job.m_nShare;
        try
        {
            auto disk = std::make_shared<CDiskFolder>();
            if (job.m_pParent)
                disk->OpenAt(*job.m_pParent, job.m_strName);
            else if (!job.m_strDisk.empty())
                disk->Open(job.m_strDisk);
            VDB::TUserFolderRecord record;
            record.FolderID = node.m_oFolder.m_nFolderID;
            if (!records.GetEqual(&record))
                node.m_bNotWalked = true;
            else
            {
                share = QueueSubFolders(job, record, disk);
                TakeSpare(node.m_oFolder.m_aChanges);
                JudgeListedFiles(record, *disk, m_nNow, node.m_oFolder.m_aChanges, false);
                node.m_oFolder.m_eResult = tnxFileSuccess;
            }
        }
        catch (EBaseException&)
        {
            node.m_pError = std::current_exception();
            node.m_oFolder.m_aChanges.clear();
            node.m_oFolder.m_eResult = tnxFileFailure;
        }
        Done(share);
    }

    // Ends the walk: every thread stops at its next take.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_oMutex);
            m_bStop = true;
        }
        m_oReady.notify_all();
    }
    // An error no node keeps ends the walk and is raised on the caller's thread.
    void Fail(std::exception_ptr error)
    {
        {
            std::lock_guard<std::mutex> lock(m_oMutex);
            if (!m_pFatal)
                m_pFatal = error;
        }
        Stop();
    }
    std::exception_ptr GetFatal()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_pFatal;
    }
    size_t GetWaiting()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_aJobs.size();
    }
    int GetDone() const { return m_nDone.load(); }
    CWSDatabase& GetDB() { return m_rDB; }

private:
    // Queues the record's sub-folders as jobs with their shares of the folder's progress;
    // returns the share left to the folder itself. The nodes join the tree only once every
    // job is queued, so that a failure before leaves none behind that no job fills.
    int QueueSubFolders(const TTreeJob& job, VDB::TUserFolderRecord& record,
                        const std::shared_ptr<CDiskFolder>& disk)
    {
        TTreeNode& node = *job.m_pNode;
        const int count = record.SubFolders.GetItemCount();
        if (count <= 0)
            return job.m_nShare;
        const int each = job.m_nShare / (count + 1);
        std::vector<std::unique_ptr<TTreeNode>> children;
        std::vector<TTreeJob> jobs;
        children.reserve(static_cast<size_t>(count));
        jobs.reserve(static_cast<size_t>(count));
        const bool tooDeep = node.m_oFolder.m_oPath.GetItemCount() >= kMaxTreeDepth;
        CString name;
        unsigned int id = 0;
        for (__POSITION* pos = record.SubFolders.GetStartPosition(); pos;)
        {
            record.SubFolders.GetNextItem(pos, name, id);
            auto child = std::make_unique<TTreeNode>();
            child->m_oFolder.m_oPath = node.m_oFolder.m_oPath;
            child->m_oFolder.m_oPath.Add(name);
            child->m_oFolder.m_nFolderID = id;
            TTreeJob next;
            next.m_pNode = child.get();
            next.m_strName = name;
            next.m_nShare = each;
            if (m_bOneRoot)
                next.m_pParent = disk;
            else
            {
                // A folder mapped elsewhere than below its parent is a root of its own.
                next.m_strDisk = m_rWorkspace.MakeExternalPath(child->m_oFolder.m_oPath);
                if (!job.m_strDisk.empty() && next.m_strDisk == job.m_strDisk + L"/" + name)
                    next.m_pParent = disk;
            }
            child->m_bNotWalked = tooDeep;
            children.push_back(std::move(child));
            jobs.push_back(std::move(next));
        }
        int skipped = 0;
        {
            std::lock_guard<std::mutex> lock(m_oMutex);
            for (TTreeJob& next : jobs)
            {
                TTreeNode& child = *next.m_pNode;
                if (!child.m_bNotWalked && !m_setSeen.insert(child.m_oFolder.m_nFolderID).second)
                    child.m_bNotWalked = true;
                if (child.m_bNotWalked)
                    skipped += next.m_nShare;
                else
                    m_aJobs.push_back(std::move(next));
            }
        }
        m_oReady.notify_all();
        node.m_aChildren = std::move(children);
        return job.m_nShare - count * each + skipped;
    }

    void TakeSpare(std::vector<CWorkspace::TListedChange>& changes)
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        if (m_aSpares.empty())
            return;
        changes = std::move(m_aSpares.back());
        m_aSpares.pop_back();
    }

    void Done(int share)
    {
        m_nDone += share;
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(m_oMutex);
            last = --m_nActive == 0 && m_aJobs.empty();
        }
        if (last)
            m_oReady.notify_all();
    }

    CWorkspace& m_rWorkspace;                   // maps folders to the disk
    CWSDatabase& m_rDB;                         // the records
    const long long m_nNow;                     // the time every disk time is judged at
    const bool m_bOneRoot;                      // every folder lies on disk below its parent
    std::atomic<int> m_nDone{0};                // progress units of the folders done
    std::mutex m_oMutex;                        // guards everything below
    std::condition_variable m_oReady;           // a job was queued, or the walk ended or stopped
    std::vector<TTreeJob> m_aJobs;              // waiting jobs, taken from the back
    std::unordered_set<unsigned int> m_setSeen; // folder IDs queued so far
    int m_nActive = 0;                          // jobs taken and not yet done
    bool m_bStop = false;                       // cancelled, or a thread failed
    std::exception_ptr m_pFatal;                // the first error no node keeps
    std::vector<std::vector<CWorkspace::TListedChange>> m_aSpares; // lists to write over
};

// A helper's life: jobs until the walk ends, through a cursor of its own. The connection the
// thread may have been given under its own key goes with it.
void RunHelper(CTreeWalk& walk)
{
    try
    {
        VDB::CIterator<VDB::TUserFolderRecord> records(&walk.GetDB().GetUserFolderTable(), 0,
                                                       nullptr);
        TTreeJob job;
        while (walk.Take(job, true) == CTreeWalk::TAKE_JOB)
        {
            walk.Run(job, records);
            job = TTreeJob();
        }
    }
    catch (...)
    {
        walk.Fail(std::current_exception());
    }
    VDB::CDatabaseFactory::TerminateInstanceKey(VDB::CDatabaseFactory::LookupInstanceKey());
}

// Reports what a node failed with, on the caller's thread.
void ReportNode(VRM::IConnectionProxyBase* connection, const TTreeNode& node)
{
    if (!connection)
        return;
    const CString path = ReportText(node.m_oFolder.m_oPath);
    if (!node.m_pError)
    {
        connection->ReportMessage(MSG_CHECK_FAILED, path);
        return;
    }
    try
    {
        std::rethrow_exception(node.m_pError);
    }
    catch (EBaseException& e)
    {
        connection->ReportException(e, MSG_CHECK_FAILED, path);
    }
}

// The record ID of the folder the walk starts at; 0 when it has none, a read error reported.
unsigned int FindStartFolder(CWSDatabase& db, VRM::IConnectionProxyBase* connection,
                             const CFilePath& folder)
{
    try
    {
        VDB::CIterator<VDB::TUserFolderRecord> it(&db.GetUserFolderTable(), 0, nullptr);
        VDB::TUserFolderRecord record;
        return db.GetUserFolder(it, record, folder, true, false, false, nullptr, CString());
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_CHECK_FAILED, ReportText(folder));
        return 0;
    }
}

// Threads at work, the caller's among them: the caller's count within the bounds, or one per
// processor up to the default.
unsigned int WalkThreads(unsigned int threads)
{
    return std::max(1u, threads == 0
                            ? std::min(kDefaultThreads, std::thread::hardware_concurrency())
                            : std::min(kMaxThreads, threads));
}

// The caller's part of the walk: jobs, helpers started while work waits for them, and
// progress, until the walk ends; every helper joined before it returns. False when the user
// cancelled; an error no node keeps is left with the walk.
bool DriveWalk(CTreeWalk& walk, CWSDatabase& db, unsigned int wanted,
               VRM::CProgressBarAuto* progress)
{
    std::vector<std::thread> helpers;
    bool cancelled = false;
    int shown = -1;
    try
    {
        VDB::CIterator<VDB::TUserFolderRecord> records(&db.GetUserFolderTable(), 0, nullptr);
        for (CTreeWalk::TTake taken = CTreeWalk::TAKE_IDLE; taken != CTreeWalk::TAKE_END;)
        {
            TTreeJob job;
            taken = walk.Take(job, false);
            if (taken == CTreeWalk::TAKE_JOB)
                walk.Run(job, records);
            // Helpers join while there is work waiting for them; one that cannot be started
            // leaves its part to the others.
            for (size_t waiting = walk.GetWaiting(); helpers.size() + 1 < wanted && waiting > 0;
                 --waiting)
            {
                try
                {
                    helpers.emplace_back(RunHelper, std::ref(walk));
                }
                catch (std::system_error&)
                {
                    break;
                }
            }
            if (progress && walk.GetDone() != shown)
            {
                shown = walk.GetDone();
                progress->UpdateCheck(shown, nullptr);
            }
        }
    }
    catch (VRM::EProgressCancel&)
    {
        // The user's cancel, raised by the progress display.
        cancelled = true;
        walk.Stop();
    }
    catch (...)
    {
        walk.Fail(std::current_exception());
    }
    for (std::thread& helper : helpers)
        helper.join();
    // A walk that ran to its end left no job waiting.
    TARNIX_INVARIANT(cancelled || walk.GetFatal() || walk.GetWaiting() == 0);
    return !cancelled;
}

// The tree taken apart into the result, depth first in listing order, each failed folder
// reported; each node gives its children to the stack before it goes, so no destructor
// recurses down the tree.
TFileResult CollectTree(std::unique_ptr<TTreeNode> root, VRM::IConnectionProxyBase* connection,
                        std::vector<CWorkspace::TFolderChanges>& folders)
{
    TFileResult result = tnxFileSuccess;
    std::vector<std::unique_ptr<TTreeNode>> stack;
    stack.push_back(std::move(root));
    while (!stack.empty())
    {
        std::unique_ptr<TTreeNode> node = std::move(stack.back());
        stack.pop_back();
        if (node->m_oFolder.m_eResult != tnxFileSuccess)
        {
            ReportNode(connection, *node);
            result = tnxFileFailure;
        }
        for (auto child = node->m_aChildren.rbegin(); child != node->m_aChildren.rend(); ++child)
            stack.push_back(std::move(*child));
        folders.push_back(std::move(node->m_oFolder));
    }
    return result;
}

} // namespace

TFileResult CWorkspace::GetTreeChangesByTime(const CFilePath& folder,
                                             std::vector<TFolderChanges>& folders,
                                             unsigned int threads, VRM::CProgressBarAuto* progress)
{
    CWSDatabase* db = GetDB();
    if (!db || !db->GetDB())
    {
        folders.clear();
        return tnxFileFailure;
    }
    VRM::IConnectionProxyBase* const connection = GetConnection();
    auto root = std::make_unique<TTreeNode>();
    root->m_oFolder.m_nFolderID = FindStartFolder(*db, connection, folder);
    if (root->m_oFolder.m_nFolderID == 0)
    {
        folders.clear();
        return tnxFileFailure;
    }
    root->m_oFolder.m_oPath = folder;
    const unsigned int wanted = WalkThreads(threads);
    if (progress)
        progress->Begin(L"Checking Files", kTreeShare, true, false);

    CTreeWalk walk(*this, *db);
    walk.KeepSpares(folders);
    TTreeJob start;
    start.m_pNode = root.get();
    start.m_strDisk = MakeExternalPath(folder);
    start.m_nShare = kTreeShare;
    walk.Start(std::move(start));
    const bool finished = DriveWalk(walk, *db, wanted, progress);
    if (std::exception_ptr fatal = walk.GetFatal())
        std::rethrow_exception(fatal);
    if (!finished)
        return tnxFileFailure;

    const TFileResult result = CollectTree(std::move(root), connection, folders);
    // The starting folder leads the result.
    TARNIX_INVARIANT(!folders.empty() && folders.front().m_oPath == folder);
    return result;
}

} // namespace TARNIX::VRW
