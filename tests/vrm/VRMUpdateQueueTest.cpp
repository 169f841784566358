#include "vrm/VRMUpdateQueue.h"

#include <gtest/gtest.h>

using TARNIX::VRM::CUpdateQueue;

// Reallocating replaces the instance (the leak checker reports a first one left behind), and
// deleting clears the pointer.
TEST(VRMUpdateQueue, ProcessWideInstance)
{
    ASSERT_EQ(CUpdateQueue::s_poInstance, nullptr);
    EXPECT_EQ(CUpdateQueue::AllocInstance(), 0);
    ASSERT_NE(CUpdateQueue::s_poInstance, nullptr);
    EXPECT_EQ(CUpdateQueue::AllocInstance(), 0);
    EXPECT_NE(CUpdateQueue::s_poInstance, nullptr);
    CUpdateQueue::DeleteInstance();
    EXPECT_EQ(CUpdateQueue::s_poInstance, nullptr);
    CUpdateQueue::DeleteInstance();
    EXPECT_EQ(CUpdateQueue::s_poInstance, nullptr);
}

// Every operation gives the fixed answer of a platform without a monitoring service and
// writes nothing back.
TEST(VRMUpdateQueue, FixedAnswersLeaveArgumentsAlone)
{
    CUpdateQueue queue(1234, L"queue");
    EXPECT_FALSE(queue.Open(true));
    EXPECT_TRUE(queue.WaitForRequestsToComplete(5000));

    unsigned int result = 77;
    EXPECT_FALSE(
        queue.MakeRequest(CUpdateQueue::REQUEST_RELEASE_WORKSPACE, L"/ws", true, result, 5000));
    EXPECT_EQ(result, 77u);

    CUpdateQueue::TUpdateType update = CUpdateQueue::UPDATE_PAUSE;
    wchar_t path[8] = L"keep";
    bool last = true;
    bool more = true;
    EXPECT_FALSE(queue.DequeueUpdate(update, path, last, more));
    EXPECT_EQ(update, CUpdateQueue::UPDATE_PAUSE);
    EXPECT_STREQ(path, L"keep");
    EXPECT_TRUE(last);
    EXPECT_TRUE(more);

    CUpdateQueue::TRequestType request = CUpdateQueue::REQUEST_RELEASE_WORKSPACE;
    EXPECT_FALSE(queue.DequeueRequest(request, path));
    EXPECT_EQ(request, CUpdateQueue::REQUEST_RELEASE_WORKSPACE);
    EXPECT_STREQ(path, L"keep");

    queue.GetResourceName(path, 8);
    EXPECT_STREQ(path, L"keep");

    const CUpdateQueue::TUpdateType notices[] = {
        CUpdateQueue::UPDATE_WORKSPACE_CHANGED, CUpdateQueue::UPDATE_WORKSPACE_ADDED,
        CUpdateQueue::UPDATE_PAUSE, CUpdateQueue::UPDATE_RESUME};
    for (const auto type : notices)
        queue.QueueUpdate(type, L"/ws", false);
    queue.SetRequestStatus(1);
    queue.ClearProcessID();
    queue.AddClient();
    queue.CheckClientIsRegistered();
    queue.RemoveClient();
    queue.Close();
}
