// The stateful test server's changesets under review: shelvesets the test marked as reviews
// (TModelShelveset::m_bReview), listed by the view's review calls, and a failing delete of a
// shelveset on the change-item sync object.
//
// | call                           | the server                                            |
// |--------------------------------|-------------------------------------------------------|
// | view 38 {stream, filter}       | a changeset list (message 1 each) of the stream's      |
// |                                | reviews, of every stream for stream 0                  |
// | view 39 {ID}                   | a changeset list of that review alone                  |
// | view 40 {ID, filter}           | the review's items, as call 60 lists a shelveset's     |
// | view 41 {ID, item, base}       | a reviewed file, as call 61 sends a shelved one        |
// | view 1 {filter, count, a, b}   | an issue list of the model's issues, at most count of  |
// |                                | them, the filter unread unless the test asks           |
// |                                | (CPeerIssueFilters); an issue carries its review       |
// | sync 10 {ID}                   | the failure the test set (SetDeleteShelvesetResult),  |
// |                                | else the shelving calls delete the shelveset           |
// | sync 16 {stream, client,       | nothing; the reviews that came from the workspace go   |
// |    workspace}                  | (PeerServerSync.cpp)                                   |
//
// A review's record is a shelveset's: its ID, ID text, client 0, reference 0, stream,
// mapping 0, time, description, "user@host" of its client, state 0, not a merge.

#include "peer/PeerModel.h"
#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

bool CPeerServer::OnReviewQuery(TSession& session, const TPeerFrame& frame)
{
    if (frame.m_nCode < 38 || frame.m_nCode > 41)
        return false;
    if (!session.m_bLoggedIn)
    {
        Reply(session, frame, 4);
        return true;
    }
    if (frame.m_nCode >= 40)
    {
        // Items and files are those of the shelveset behind the review.
        return OnShelvesetQuery(session, frame);
    }
    const uint32_t id = CPeerReader(frame.m_strBody).U32();
    const uint16_t handle =
        NewObject(session, kTypeChangeList, session.m_mObjects[frame.m_nHandle].m_nRepos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    session.Send(handle, 0, "");
    for (const TModelShelveset& review : m_oModel.GetShelvesets())
    {
        if (!review.m_bReview)
            continue;
        const bool wanted =
            frame.m_nCode == 39 ? review.m_nID == id : id == 0 || review.m_nStream == id;
        if (!wanted)
            continue;
        CPeerWriter record;
        record.U32(review.m_nID).Text(std::to_string(review.m_nID)).U32(0).U32(review.m_nID);
        record.U32(review.m_nStream).U32(0);
        record.U16(2026).U16(1).U16(2).U16(3).U16(4).U16(5).U16(0);
        record.Text(review.m_strDescription).Text(review.m_strClient).U8(0).U8(0);
        session.Send(handle, 1, record.Get());
    }
    session.Send(handle, 2, "");
    return true;
}

void CPeerModel::DeleteWorkspaceReviews(const std::string& workspace)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (auto review = m_mShelvesets.begin(); review != m_mShelvesets.end();)
        if (review->second.m_bReview && review->second.m_strWorkspace == workspace)
            review = m_mShelvesets.erase(review);
        else
            ++review;
}

bool CPeerModel::SetIssueReview(uint32_t id, uint32_t change)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto found = m_mIssues.find(id);
    if (found == m_mIssues.end())
        return false;
    found->second.m_nReview = change;
    return true;
}

namespace
{

// The fetch count of the request's filter set (entry 0, four bytes); 0: no limit.
uint32_t RequestedIssueCount(const std::string& body)
{
    CPeerReader in(body);
    in.Text(); // the filter: unread
    const uint16_t n = in.U16();
    const std::string props = CPeerWriter().U16(n).Get() + in.Bytes(n);
    for (size_t at = 2; at + 4 <= props.size();)
    {
        const uint16_t id =
            static_cast<uint16_t>((uint8_t(props[at]) << 8) | uint8_t(props[at + 1]));
        const size_t size = (uint8_t(props[at + 2]) << 8) | uint8_t(props[at + 3]);
        if (id == 0 && size == 4 && at + 8 <= props.size())
            return (uint32_t(uint8_t(props[at + 4])) << 24) |
                   (uint32_t(uint8_t(props[at + 5])) << 16) |
                   (uint32_t(uint8_t(props[at + 6])) << 8) | uint32_t(uint8_t(props[at + 7]));
        at += 4 + size;
    }
    return 0;
}

} // namespace

void CPeerServer::SendIssues(TSession& session, const TPeerFrame& frame)
{
    if (!session.m_bLoggedIn)
    {
        Reply(session, frame, 4);
        return;
    }
    const uint16_t handle =
        NewObject(session, kTypeIssues, session.m_mObjects[frame.m_nHandle].m_nRepos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    std::string filter;
    try
    {
        filter = CPeerReader(frame.m_strBody).Text();
    }
    catch (const std::exception&)
    {
        filter.clear(); // a request without a filter lists every issue
    }
    m_oModel.IssueFilters().Note(filter);
    const bool apply = m_oModel.IssueFilters().GetApply();
    // At most the fetch count of the request, the model's oldest issues first.
    const uint32_t count = RequestedIssueCount(frame.m_strBody);
    uint32_t sent = 0;
    for (const TModelIssue& issue : m_oModel.GetIssues())
        if ((!apply || PeerConditionHolds(filter, issue)) && (count == 0 || sent++ < count))
            session.Send(handle, 1, IssueRecord(issue));
    session.Send(handle, 2, "");
}

bool CPeerServer::OnShelvesetDelete(TSession& session, const TPeerFrame& frame)
{
    // A failure the test set; else the shelving calls delete (PeerServerShelve.cpp).
    const uint8_t result = m_nDeleteShelvesetResult;
    if (frame.m_nCode != 10 || result == 0)
        return false;
    Reply(session, frame, result);
    return true;
}

} // namespace TARNIX::TEST
