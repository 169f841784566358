/*
 * Keeps one process-wide queue object whose operations are stubs that give a fixed answer at once
 * and store nothing, so the only state here is the instance pointer that AllocInstance and
 * DeleteInstance manage.
 */
#include "vrm/VRMUpdateQueue.h"

namespace TARNIX::VRM
{

CUpdateQueue* CUpdateQueue::s_poInstance = nullptr;

CUpdateQueue::CUpdateQueue(unsigned int, const wchar_t*) {}

CUpdateQueue::~CUpdateQueue() {}

int CUpdateQueue::AllocInstance()
{
    // The pointer is nulled between the delete and the new, so an allocation that throws leaves it
    // null instead of pointing at the deleted object.
    delete s_poInstance;
    s_poInstance = nullptr;
    s_poInstance = new CUpdateQueue(0, nullptr);
    return 0;
}

void CUpdateQueue::DeleteInstance()
{
    delete s_poInstance;
    s_poInstance = nullptr;
}

bool CUpdateQueue::Open(bool)
{
    return false;
}

void CUpdateQueue::Close() {}

void CUpdateQueue::GetResourceName(wchar_t*, size_t) const {}

void CUpdateQueue::QueueUpdate(TUpdateType, const wchar_t*, bool) {}

bool CUpdateQueue::WaitForRequestsToComplete(unsigned int)
{
    return true;
}

bool CUpdateQueue::MakeRequest(TRequestType, const wchar_t*, bool, unsigned int&, unsigned int)
{
    return false;
}

bool CUpdateQueue::DequeueUpdate(TUpdateType&, wchar_t*, bool&, bool&)
{
    return false;
}

bool CUpdateQueue::DequeueRequest(TRequestType&, wchar_t*)
{
    return false;
}

void CUpdateQueue::SetRequestStatus(unsigned int) {}

void CUpdateQueue::ClearProcessID() {}

void CUpdateQueue::AddClient() {}

void CUpdateQueue::RemoveClient() {}

void CUpdateQueue::CheckClientIsRegistered() {}

} // namespace TARNIX::VRM
