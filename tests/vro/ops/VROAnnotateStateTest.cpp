// The annotate request against the scripted peer: for revisions the test makes, the records
// the peer sends are those the local revision comparison generator computes, and both give the
// same annotation; a request the server fails, answers out of order, with runs that 16 bits
// cannot hold, or not at all, yields no records; the late rest of an answer given up on is
// dropped.

#include "vro/VROReposViewFixture.h"
#include "vwa/VWATestUtil.h"

#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMException.h"
#include "vroops/VROAnnotateState.h"
#include "vwa/VWARevLCSGenerator.h"

#include <map>

namespace TARNIX::TEST
{

namespace
{

using ANNOTATE::NewTextStream;
using VRO::CAnnotateState;
constexpr uint16_t kAnnotateHandle = 80;
constexpr unsigned kStream = 5;

// Revisions 1.. of one file of one stream, made by the test.
class CMadeHistory : public VWA::IRevLCSHelper
{
public:
    explicit CMadeHistory(std::vector<std::string> texts) : m_aTexts(std::move(texts)) {}
    VFH::CReadStream* GetRevisionText(unsigned, unsigned*, unsigned* revision,
                                      unsigned& changeRef) override
    {
        if (*revision == 0 || *revision > m_aTexts.size())
            return nullptr;
        changeRef = 100 + *revision;
        return NewTextStream(m_aTexts[*revision - 1]);
    }
    bool GetPriorRevision(unsigned, unsigned* stream, unsigned* revision, unsigned& previousStream,
                          unsigned& previousRevision, bool) override
    {
        if (*revision <= 1)
            return false;
        previousStream = *stream;
        previousRevision = *revision - 1;
        return true;
    }
    unsigned GetRevisionChangeRef(unsigned, unsigned*, unsigned* revision) override
    {
        return 100 + *revision;
    }
    bool LookupRevLCS(unsigned, unsigned*, unsigned*, bool, bool, VWA::TRevLCS&) override
    {
        return false;
    }
    void SaveRevLCS(unsigned, bool, bool, const VWA::TRevLCS&) override {}

    std::vector<std::string> m_aTexts;
};

// The peer's encoding of one record.
void SendRecord(CPeerScript& peer, const VWA::TRevLCS& record)
{
    peer.Send(kAnnotateHandle, 0,
              CPeerWriter()
                  .U32(record.m_nStreamID)
                  .U32(record.m_nRevision)
                  .U32(record.m_nChangeRef)
                  .Get());
    for (int i = 0; i < record.m_aRuns.GetCount(); ++i)
    {
        const VCM::TLCSSequence& run = record.m_aRuns[i];
        peer.Send(kAnnotateHandle, 1,
                  CPeerWriter()
                      .U16(static_cast<uint16_t>(run.m_nStart1))
                      .U16(static_cast<uint16_t>(run.m_nStart2))
                      .U16(static_cast<uint16_t>(run.m_nLength))
                      .Get());
    }
    peer.Send(kAnnotateHandle, 2, "");
}

std::string Runs(uint16_t a, uint16_t b, uint16_t n)
{
    return CPeerWriter().U16(a).U16(b).U16(n).Get();
}

std::string RecordStart(uint32_t revision)
{
    return CPeerWriter().U32(kStream).U32(revision).U32(100 + revision).Get();
}

class CAnnotateStateTest : public CReposViewTest
{
protected:
    // The request of the file's revision with the three flags, as the peer checks it.
    void ExpectRequest(uint32_t revision)
    {
        m_oPeer.ExpectOneWay(kAnnotateHandle, 0,
                             [revision](const std::string& body, std::string& why)
                             {
                                 CPeerReader in(body);
                                 const bool ok = in.U32() == 9 && in.U32() == kStream &&
                                                 in.U32() == revision && in.U8() == 1 &&
                                                 in.U8() == 0 && in.U8() == 1 && in.AtEnd();
                                 if (!ok)
                                     why = "not the request asked for";
                                 return ok;
                             });
    }
    CAnnotateState* Request()
    {
        CAnnotateState* state = CAnnotateState::FromView(*m_oView.GetObject());
        EXPECT_TRUE(state);
        return state;
    }
};

TEST_F(CAnnotateStateTest, ThePeersRecordsAreTheLocalOnesAndGiveTheSameAnnotation)
{
    const std::vector<std::string> texts = {
        "alpha\nbeta\ngamma\n",
        "alpha\nbeta\ninserted\ngamma\n",
        "start\nalpha\ninserted\ngamma\nend\n",
        "start\nalpha\nchanged\ninserted\ngamma\nend\nmore\n",
    };
    CMadeHistory history(texts);
    VWA::CRevLCSGenerator generator;
    generator.Begin(9, kStream, 4, true, false, true);
    VCM::CArray<VWA::TRevLCS> local;
    while (generator.Continue(history, local))
    {
    }
    ASSERT_EQ(4, local.GetCount());

    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(63, kAnnotateHandle, VRM::OBJECT_ANNOTATE_STATE);
    ExpectRequest(4);
    for (int i = 0; i < local.GetCount(); ++i)
        SendRecord(m_oPeer, local[i]);
    m_oPeer.Send(kAnnotateHandle, 4, "");
    StartView(2016, 1);

    CAnnotateState* state = Request();
    ASSERT_TRUE(state);
    ASSERT_FALSE(state->Initialise(9, kStream, 4, true, false, true));
    const VCM::CArray<VWA::TRevLCS>& remote = state->GetLCSList();
    ASSERT_EQ(local.GetCount(), remote.GetCount());
    for (int i = 0; i < local.GetCount(); ++i)
        EXPECT_TRUE(local[i] == remote[i]) << i;

    ANNOTATE::CNamingHelper names;
    std::unique_ptr<VFH::CReadStream> a(NewTextStream(texts.back()));
    std::unique_ptr<VFH::CReadStream> b(NewTextStream(texts.back()));
    VWA::CFileData fromLocal(a.get(), local, names, 4);
    VWA::CFileData fromRemote(b.get(), remote, names, 4);
    ASSERT_EQ(7, fromLocal.GetLines().GetCount());
    EXPECT_TRUE(fromLocal.GetLines() == fromRemote.GetLines());
    EXPECT_TRUE(fromLocal.GetChanges() == fromRemote.GetChanges());
    // The view keeps the request: a second call asks the server nothing.
    EXPECT_EQ(state, Request());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// One request per case, on the one object the view keeps. Failing cases end with the message
// that fails them, so that nothing of one case reaches the next.
TEST_F(CAnnotateStateTest, FailedOrMalformedAnswersYieldNoRecords)
{
    struct TCase
    {
        const char* name;
        std::vector<std::pair<uint16_t, std::string>> messages;
        bool failed;
        int records;
    };
    const TCase cases[] = {
        {"nothing to annotate", {{4, ""}}, false, 0},
        {"two records",
         {{0, RecordStart(2)},
          {1, Runs(0, 0, 2)},
          {1, Runs(3, 2, 1)},
          {2, ""},
          {0, RecordStart(1)},
          {2, ""},
          {4, ""}},
         false,
         2},
        {"a run before any record", {{1, Runs(0, 0, 1)}}, true, 0},
        {"a record end outside a record", {{2, ""}}, true, 0},
        {"the server fails", {{0, RecordStart(1)}, {3, ""}}, true, 0},
        {"all sent inside a record", {{0, RecordStart(1)}, {4, ""}}, true, 0},
        {"a record inside a record", {{0, RecordStart(2)}, {0, RecordStart(1)}}, true, 0},
        {"runs out of order",
         {{0, RecordStart(2)}, {1, Runs(5, 5, 2)}, {1, Runs(3, 9, 1)}},
         true,
         0},
        {"runs overlapping",
         {{0, RecordStart(2)}, {1, Runs(0, 0, 4)}, {1, Runs(3, 4, 1)}},
         true,
         0},
        {"a run beyond 16 bits", {{0, RecordStart(2)}, {1, Runs(65000, 65000, 600)}}, true, 0},
        {"a run cut short", {{0, RecordStart(2)}, {1, CPeerWriter().U16(1).Get()}}, true, 0},
    };
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(63, kAnnotateHandle, VRM::OBJECT_ANNOTATE_STATE);
    for (const TCase& c : cases)
    {
        ExpectRequest(3);
        for (const auto& message : c.messages)
            m_oPeer.Send(kAnnotateHandle, message.first, message.second);
    }
    // Silence: the wait ends once the limit has passed on the client's clock.
    ExpectRequest(3);
    m_oPeer.AdvanceClock(VRM::kMethodCallLimitMicroseconds + 1000000);
    StartView(2016, 1);

    CAnnotateState* state = Request();
    ASSERT_TRUE(state);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.failed, state->Initialise(9, kStream, 3, true, false, true));
        EXPECT_EQ(c.records, state->GetLCSList().GetCount());
    }
    EXPECT_TRUE(state->Initialise(9, kStream, 3, true, false, true));
    EXPECT_EQ(0, state->GetLCSList().GetCount());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// An answer given up on, after the time limit or at the user's cancel, that still comes is
// dropped up to its end (3 or 4): the next request gets its own answer, not the late one.
TEST_F(CAnnotateStateTest, AnAnswerGivenUpOnNeverMixesIntoTheNext)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(63, kAnnotateHandle, VRM::OBJECT_ANNOTATE_STATE);
    ExpectRequest(3);
    m_oPeer.AdvanceClock(VRM::kMethodCallLimitMicroseconds + 1000000);
    ExpectRequest(3);
    ExpectRequest(3);
    // The two late answers (a whole one, a failed one), then the third request's.
    m_oPeer.Send(kAnnotateHandle, 0, RecordStart(7))
        .Send(kAnnotateHandle, 2, "")
        .Send(kAnnotateHandle, 4, "")
        .Send(kAnnotateHandle, 0, RecordStart(8))
        .Send(kAnnotateHandle, 3, "")
        .Send(kAnnotateHandle, 0, RecordStart(2))
        .Send(kAnnotateHandle, 1, Runs(0, 0, 2))
        .Send(kAnnotateHandle, 2, "")
        .Send(kAnnotateHandle, 4, "");
    StartView(2016, 1);

    CAnnotateState* state = Request();
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->Initialise(9, kStream, 3, true, false, true));
    {
        int polls = 0;
        VRM::CCancellableWait wait([&polls] { return ++polls == 2; });
        EXPECT_THROW(state->Initialise(9, kStream, 3, true, false, true), VRM::EProgressCancel);
        EXPECT_EQ(0, state->GetLCSList().GetCount());
    }
    EXPECT_FALSE(state->Initialise(9, kStream, 3, true, false, true));
    ASSERT_EQ(1, state->GetLCSList().GetCount());
    EXPECT_EQ(2u, state->GetLCSList()[0].m_nRevision);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace

} // namespace TARNIX::TEST
