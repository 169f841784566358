#pragma once

#include <cstddef>

namespace TARNIX::VRM
{

// The queue through which client operations tell a workspace-monitoring service about
// workspace changes and ask it for work. No such service exists on this platform: every
// operation does nothing and gives a fixed answer, so callers behave as if the service were
// absent. Callers read s_poInstance first and make no call while it is null.
class CUpdateQueue
{
public:
    // Kinds of notice; the values are those callers pass.
    enum TUpdateType
    {
        UPDATE_WORKSPACE_CHANGED = 2, // a changeset submitted or a sync finished, per root
        UPDATE_WORKSPACE_ADDED = 4,   // a workspace added or rebased
        UPDATE_PAUSE = 5,             // monitoring pauses for a long workspace operation
        UPDATE_RESUME = 6,            // that pause ends
    };

    // Kinds of request; the values are those callers pass.
    enum TRequestType
    {
        REQUEST_RELEASE_WORKSPACE = 1, // a workspace is about to be moved, rebased or deleted
    };

    CUpdateQueue(unsigned int processID, const wchar_t* name);
    ~CUpdateQueue();
    CUpdateQueue(const CUpdateQueue&) = delete;
    CUpdateQueue& operator=(const CUpdateQueue&) = delete;

    // Replaces any previous process-wide instance with a new one; 0.
    static int AllocInstance();
    // Deletes the process-wide instance; s_poInstance is null afterwards.
    static void DeleteInstance();

    // False: there is no service to open.
    bool Open(bool create);
    void Close();
    // Leaves the buffer as it is.
    void GetResourceName(wchar_t* buffer, size_t size) const;

    void QueueUpdate(TUpdateType type, const wchar_t* path, bool last);
    // True: nothing is pending.
    bool WaitForRequestsToComplete(unsigned int waitMs);
    // False, leaving result as it was.
    bool MakeRequest(TRequestType type, const wchar_t* path, bool last, unsigned int& result,
                     unsigned int waitMs);
    // False, leaving every argument as it was.
    bool DequeueUpdate(TUpdateType& type, wchar_t* path, bool& last, bool& more);
    // False, leaving every argument as it was.
    bool DequeueRequest(TRequestType& type, wchar_t* path);

    void SetRequestStatus(unsigned int status);
    void ClearProcessID();
    void AddClient();
    void RemoveClient();
    void CheckClientIsRegistered();

    static CUpdateQueue* s_poInstance; // the process-wide instance, owned; null until allocated
};

} // namespace TARNIX::VRM
