// The annotation of a workspace file against the scripted peer: the comparison list made from
// the pending edits, the local revisions and the server's records (each case of the revision
// walk, failures that ask the server nothing, revisions stored in a detected encoding, no
// online view), the annotation it gives against the one the local revision comparison
// generator gives for the same history, and the change details of the workspace and
// repository providers.

#include "vrw/VRWWorkspaceFixture.h"
#include "vrw/VRWWorkspacePeerFixture.h"
#include "vwa/VWATestUtil.h"

#include "vdb/VDBFileRevRecord.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROStreamEnum.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwa/VWARevLCSGenerator.h"
#include "vwagui/VWAAnnotateChangeset.h"
#include "vwagui/VWAAnnotateHistoryNode.h"
#include "vwagui/VWAFileDataHelpers.h"
#include "vwagui/VWAWSAnnotateLCSGenerator.h"
#include "vwagui/VWAWSAnnotateRequest.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"

#include <sys/stat.h>
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

constexpr uint16_t kAnnotateHandle = 80;
constexpr uint16_t kChangesHandle = 81;

// Revisions 1.. of one file, for the local comparison generator (change ref 100 + revision).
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
        return ANNOTATE::NewTextStream(m_aTexts[*revision - 1]);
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

private:
    std::vector<std::string> m_aTexts;
};

// The records of revisions 1..top of the texts, newest first, as the local generator makes
// them (and the peer sends them).
VCM::CArray<VWA::TRevLCS> LocalRecords(const std::vector<std::string>& texts, unsigned top)
{
    CMadeHistory history(texts);
    VWA::CRevLCSGenerator generator;
    generator.Begin(9, 5, top, true, false, false);
    VCM::CArray<VWA::TRevLCS> records;
    while (generator.Continue(history, records))
    {
    }
    return records;
}

// Lines the runs of a record carry over.
unsigned Covered(const VWA::TRevLCS& record)
{
    unsigned lines = 0;
    for (int i = 0; i < record.m_aRuns.GetCount(); ++i)
        lines += record.m_aRuns[i].m_nLength;
    return lines;
}

std::string Utf16(const std::string& ascii)
{
    std::string bytes = "\xff\xfe";
    for (char c : ascii)
    {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The program's progress dialog up with Cancel, as the desktop proxy shows it for the request,
// and ended as the proxy ends it. Once `when` holds (asked on a timer, which runs only while
// something lets the events run) the user clicks its Cancel.
class CDesktopProgress : public wxTimer
{
public:
    explicit CDesktopProgress(std::function<bool()> when) : m_fnWhen(std::move(when))
    {
        VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindow();
        dialog->SetMaxProgress(1);
        dialog->SetMessage(L"Annotate");
        dialog->ShowIfApplicable();
        dialog->NextProgress(L"Generating annotation data...", 0, true);
        Start(10);
    }
    ~CDesktopProgress() override
    {
        Stop();
        if (VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw())
        {
            dialog->EndProgress();
            wxGetApp().ProgressWindowDestroy();
            dialog->Destroy();
        }
        Pump();
    }
    void Notify() override
    {
        VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
        if (m_bClicked || !dialog || !m_fnWhen())
            return;
        m_bClicked = true;
        m_tClicked = std::chrono::steady_clock::now();
        const wxRect rect = dialog->GetCancelButton()->GetScreenRect();
        wxUIActionSimulator simulator;
        simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
        simulator.MouseClick();
    }

    std::function<bool()> m_fnWhen;                   // the moment to click
    bool m_bClicked = false;                          // Cancel was clicked
    std::chrono::steady_clock::time_point m_tClicked; // when
};

// The stream browser's changeset-dialog node, as the launch sees it: made for a changeset and
// an action, it opens a plain view.
class CChangesetDlgTestNode : public VWX::CNode
{
public:
    CChangesetDlgTestNode(VWX::CNodeFactory* factory, const VRO::TChange& change, int action)
        : VWX::CNode(VWX::NODE_STREAM_CHANGESET_DLG, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE,
                     L"Changeset", VWX::NODE_PROP_CAN_OPEN),
          m_oChange(change), m_nAction(action)
    {
    }
    VWX::IWndDetail* GetDisplayWnd(VWX::CPerspectivePtr perspective, VWX::IWndDetail*,
                                   unsigned int) override
    {
        m_pView = new CTestView(perspective->GetContainingWnd(), perspective);
        return m_pView;
    }

    VRO::TChange m_oChange;       // the changeset it was made for
    int m_nAction;                // the dialog action
    CTestView* m_pView = nullptr; // the view it opened
};

// A stream node factory of the test's own. Its stream node stands for the stream browser's,
// which the launch only tests for being there.
class CTestStreamFactory : public VWX::CStreamNodeFactory
{
public:
    using VWX::CStreamNodeFactory::CStreamNodeFactory;
    ~CTestStreamFactory() override { delete m_pStreamNode; }
    VWX::CStreamNodePtr GetStreamNode() override
    {
        if (!m_pStreamNode)
            m_pStreamNode = new CChangesetDlgTestNode(this, VRO::TChange(), 0);
        return VWX::CStreamNodePtr(reinterpret_cast<VWX::CStreamNode*>(m_pStreamNode));
    }
    VWX::CStreamPendingMergesNodePtr GetStreamPendingMergesNode() override { return {}; }
    VWX::CSlowMergeChangesetNodePtr
    GetSlowMergeChangesetNode(const unsigned int&, const VCM::CArray<VCM::CString>&) override
    {
        return {};
    }
    void ResetCustomActions() override {}

private:
    VWX::CNode* m_pStreamNode = nullptr; // made on first ask
};

// The stream windows registered for the length of a scope: the stream factories above and
// their changeset-dialog nodes (the last one made is kept here).
struct TStreamWindows
{
    TStreamWindows()
    {
        VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory =
            [](VWX::CReposNodeFactory& owner, const VRO::TStream& stream)
        { return new CTestStreamFactory(&owner, stream); };
        VWX::Services().Get<VWX::CStreamNodeMakers>().SetNodeMaker<VRO::TChange, int>(
            VWX::NODE_STREAM_CHANGESET_DLG,
            [this](VWX::CStreamNodeFactory& factory, const VRO::TChange& change, const int& action)
            {
                m_pMade = new CChangesetDlgTestNode(&factory, change, action);
                return VWX::MadeNode(m_pMade);
            });
    }
    ~TStreamWindows()
    {
        VWX::Services().Get<VWX::CStreamNodeMakers>().SetNodeMaker<VRO::TChange, int>(
            VWX::NODE_STREAM_CHANGESET_DLG, {});
    }
    CChangesetDlgTestNode* m_pMade = nullptr;
};

class WSAnnotateTest : public CWorkspacePeerTest
{
protected:
    void SetUp() override
    {
        CWorkspacePeerTest::SetUp();
        ::mkdir(m_tRoots.Sub("ws").c_str(), 0777);
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        CWorkspaceBuilder builder(DB());
        m_nRoot = builder.AddFolder(VRW::WS_STREAM_PARENT, 0, L"");
        builder.SetStreamRoot(VRW::WS_STREAM_PARENT, m_nRoot);
        builder.SetStreamRoot(VRW::WS_STREAM_LOCAL, m_nRoot);
        builder.AddUserFolder(0, L"", m_nRoot);
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TMIMERecord> types(&DB().GetMIMETable(), 0, &txn);
        const wchar_t* const kinds[][2] = {
            {L"text/plain", L"u"}, {L"application/octet-stream", L"b"}, {L"text/x-detected", L"A"}};
        for (const auto& kind : kinds)
        {
            VDB::TMIMERecord mime;
            mime.Type = kind[0];
            mime.Flags = kind[1];
            types.Add(&mime);
        }
        types.Close();
        txn.Commit();
        DB().ClearMIMEEntries();
        VRM::CServerInfo& info = m_pProxy->GetServerInfo();
        info.SetUsername(L"ann&%s");
        info.SetHostname(L"box");
    }
    void TearDown() override
    {
        m_pAttached.reset();
        CWorkspacePeerTest::TearDown();
    }
    VRW::CWSDatabase& DB() { return *Workspace().GetDB(); }

    // A file of the workspace's own stream with the stored revisions (full texts; integ[i]
    // not 0 makes revision i + 1 an integration of that revision), on disk as the newest.
    unsigned File(const wchar_t* name, const std::vector<std::string>& texts,
                  const std::vector<unsigned>& integ, const wchar_t* type = L"text/plain")
    {
        unsigned id = 0;
        VDB::CTransaction txn(DB().GetDB(), 60000);
        {
            VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
            VDB::TFileRecord file;
            files.Add(&file);
            file.ParentID = file.ID + 5000;
            file.Streams.Add(VRW::WS_STREAM_LOCAL);
            file.HeadRevisions.Add(static_cast<unsigned>(texts.size()));
            files.Update(&file);
            id = file.ID;
            files.Close();
        }
        VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, &txn);
        for (size_t i = 0; i < texts.size(); ++i)
        {
            VDB::TFileRevRecord rev;
            rev.ID = id;
            rev.StreamID = VRW::WS_STREAM_LOCAL;
            rev.Revision = static_cast<unsigned>(i + 1);
            rev.MIMEType = type;
            rev.Options = 0x02;
            rev.Timestamp = VCM::CTimestamp(1700000000 + static_cast<long>(i) * 60, 0);
            if (i < integ.size() && integ[i])
                rev.SetIntegRevision(integ[i]);
            revisions.Add(&rev);
            std::unique_ptr<VFH::CWriteStream> out(
                DB().GetWriteFileStream(rev, false, false, &txn));
            EXPECT_TRUE(out);
            out->Write(texts[i].data(), texts[i].size());
            out->Close();
        }
        revisions.Close();
        txn.Commit();
        m_tRoots.WriteFile("ws/" + std::string(VCM::CString(name).utf8_str()), texts.back());
        CWorkspaceBuilder(DB()).AddUserFile(m_nRoot, name, id);
        return id;
    }
    void CheckOut(unsigned file)
    {
        CWorkspaceBuilder(DB()).AddClientLock(file, *DB().GetClientIdentity(nullptr),
                                              DB().GetWorkspaceIdentity(),
                                              VRW::LOCK_BEING_CHANGED | VRW::LOCK_CHECKED_OUT);
    }
    void RemoveRevision(unsigned file, unsigned revision)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = file;
        rev.StreamID = VRW::WS_STREAM_LOCAL;
        rev.Revision = revision;
        ASSERT_TRUE(revisions.GetEqual(&rev, true));
        revisions.Delete(&rev);
        revisions.Close();
        txn.Commit();
    }
    static VCM::CFilePath Path(const wchar_t* name)
    {
        VCM::CFilePath path;
        path.Add(VCM::CString(name));
        return path;
    }
    // The peer takes the request of the server's ID of the file from the revision and sends
    // the records.
    void ServeAnnotation(unsigned serverFile, unsigned revision,
                         const VCM::CArray<VWA::TRevLCS>& records)
    {
        m_oPeer.ExpectOneWay(kAnnotateHandle, 0,
                             [=](const std::string& body, std::string& why)
                             {
                                 CPeerReader in(body);
                                 const uint32_t file = in.U32();
                                 const uint32_t stream = in.U32();
                                 const uint32_t from = in.U32();
                                 why = "file " + std::to_string(file) + " stream " +
                                       std::to_string(stream) + " from " + std::to_string(from);
                                 return file == serverFile && stream == 5 && from == revision;
                             });
        SendAnnotation(records);
    }
    // The records of one answer, then its end.
    void SendAnnotation(const VCM::CArray<VWA::TRevLCS>& records)
    {
        for (int i = 0; i < records.GetCount(); ++i)
        {
            const VWA::TRevLCS& record = records[i];
            m_oPeer.Send(kAnnotateHandle, 0,
                         CPeerWriter()
                             .U32(record.m_nStreamID)
                             .U32(record.m_nRevision)
                             .U32(record.m_nChangeRef)
                             .Get());
            for (int r = 0; r < record.m_aRuns.GetCount(); ++r)
                m_oPeer.Send(kAnnotateHandle, 1,
                             CPeerWriter()
                                 .U16(static_cast<uint16_t>(record.m_aRuns[r].m_nStart1))
                                 .U16(static_cast<uint16_t>(record.m_aRuns[r].m_nStart2))
                                 .U16(static_cast<uint16_t>(record.m_aRuns[r].m_nLength))
                                 .Get());
            m_oPeer.Send(kAnnotateHandle, 2, "");
        }
        m_oPeer.Send(kAnnotateHandle, 4, "");
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached; // keeps the workspace database open
    unsigned m_nRoot = 0;                            // root folder of both streams
};

// The texts of revisions 1..n: each adds a line.
std::vector<std::string> Texts(int n)
{
    std::vector<std::string> texts;
    std::string text;
    for (int i = 1; i <= n; ++i)
    {
        text += "line " + std::to_string(i) + "\n";
        texts.push_back(text);
    }
    return texts;
}

// Each shape of the revision walk, in one conversation: the local entries made, where the
// server is asked from (0: not asked), and the annotation against the local generator's.
TEST_F(WSAnnotateTest, LocalEntriesAndTheServersPart)
{
    struct TCase
    {
        const char* m_pName;
        int m_nRevisions;               // stored revisions 1..n, each adding a line
        std::vector<unsigned> m_aInteg; // integration revision of revisions 1.. (0: none)
        bool m_bCheckedOut;             // the file is checked out, disk as the newest
        std::vector<unsigned> m_aLocal; // revisions of the entries made before the server's
        unsigned m_nServerFrom;         // the server is asked from this revision
        unsigned m_nServerTop;          // the peer sends the records of revisions 1..this
    };
    const TCase cases[] = {
        {"revision 1 alone", 1, {}, false, {}, 1, 1},
        {"revision 1 an integration", 1, {7}, false, {}, 7, 1},
        {"checked out, disk unchanged", 2, {}, true, {0, 2}, 1, 1},
        {"integrations 1-3, 4 not, current 5", 5, {11, 12, 13, 0, 0}, false, {5, 4}, 13, 3},
        {"revision 1 not an integration", 4, {0, 9, 9, 9}, false, {4, 3, 2}, 1, 1},
    };
    std::vector<unsigned> ids;
    int n = 0;
    for (const TCase& c : cases)
    {
        const std::wstring name = L"f" + std::to_wstring(n++) + L".txt";
        ids.push_back(File(name.c_str(), Texts(c.m_nRevisions), c.m_aInteg));
        if (c.m_bCheckedOut)
            CheckOut(ids.back());
    }
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeObject(63, kAnnotateHandle, VRM::OBJECT_ANNOTATE_STATE);
    for (size_t i = 0; i < std::size(cases); ++i)
        ServeAnnotation(ids[i] + 5000, cases[i].m_nServerFrom,
                        LocalRecords(Texts(cases[i].m_nServerTop), cases[i].m_nServerTop));
    Online(2016, 1);

    n = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        const std::wstring name = L"f" + std::to_wstring(n) + L".txt";
        VWX::CWSAnnotateLCSGenerator generator;
        VDB::TMIMERecord type;
        ASSERT_FALSE(generator.Generate(m_oWorkspace, ids[n], Path(name.c_str()), true, false,
                                        false, false, type));
        EXPECT_EQ(L"text/plain", type.Type);
        const VCM::CArray<VWA::TRevLCS>& list = generator.GetLCSList();
        ASSERT_EQ(c.m_aLocal.size() + c.m_nServerTop, static_cast<size_t>(list.GetCount()));
        for (size_t i = 0; i < c.m_aLocal.size(); ++i)
        {
            EXPECT_EQ(c.m_aLocal[i], list[i].m_nRevision);
            EXPECT_EQ(0u, list[i].m_nChangeRef);
            EXPECT_EQ(0u, list[i].m_nStreamID);
        }
        if (c.m_bCheckedOut)
        {
            // Disk text equal to the revision: one run over every line (and the empty text
            // after the last line end).
            ASSERT_EQ(1, list[0].m_aRuns.GetCount());
            EXPECT_EQ(static_cast<unsigned>(c.m_nRevisions) + 1, list[0].m_aRuns[0].m_nLength);
        }
        // Where every local revision is in the list, the annotation is the local generator's.
        if (c.m_nServerTop == 1 && !c.m_bCheckedOut)
        {
            const std::vector<std::string> texts = Texts(c.m_nRevisions);
            const VCM::CArray<VWA::TRevLCS> oracle = LocalRecords(texts, c.m_nRevisions);
            ANNOTATE::CNamingHelper names;
            std::unique_ptr<VFH::CReadStream> a(ANNOTATE::NewTextStream(texts.back()));
            std::unique_ptr<VFH::CReadStream> b(ANNOTATE::NewTextStream(texts.back()));
            VWA::CFileData fromGenerator(a.get(), list, names, 4);
            VWA::CFileData fromOracle(b.get(), oracle, names, 4);
            ASSERT_EQ(c.m_nRevisions, fromGenerator.GetLines().GetCount());
            for (int line = 0; line < c.m_nRevisions; ++line)
                EXPECT_EQ(fromOracle.GetLines()[line].m_nChange,
                          fromGenerator.GetLines()[line].m_nChange)
                    << line;
        }
        ++n;
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Failures before the server: a binary type, a gap in the revisions; revisions stored in a
// detected encoding (UTF-16 here) match the disk text line by line; without an online view
// the request fails after the local part.
TEST_F(WSAnnotateTest, FailuresAndDetectedEncodings)
{
    const unsigned binary =
        File(L"b.bin", {"\x01\x02", "\x01\x03"}, {}, L"application/octet-stream");
    const unsigned gap = File(L"gap.txt", Texts(3), {});
    RemoveRevision(gap, 2);
    const std::vector<std::string> wide = {Utf16("one\ntwo\n"), Utf16("one\ntwo\nthree\n")};
    const unsigned detected = File(L"w.txt", wide, {}, L"text/x-detected");
    CheckOut(detected);
    const unsigned latin =
        File(L"l.txt", {"caf\xe9\n", "caf\xe9\nna\xefve\n"}, {}, L"text/x-detected");
    CheckOut(latin);

    VWX::CWSAnnotateLCSGenerator generator;
    VDB::TMIMERecord type;
    EXPECT_TRUE(
        generator.Generate(m_oWorkspace, binary, Path(L"b.bin"), true, false, false, false, type));
    EXPECT_EQ(0, generator.GetLCSList().GetCount());
    EXPECT_TRUE(
        generator.Generate(m_oWorkspace, gap, Path(L"gap.txt"), true, false, false, false, type));
    EXPECT_EQ(0, generator.GetLCSList().GetCount());
    EXPECT_TRUE(
        generator.Generate(m_oWorkspace, 999, Path(L"none.txt"), true, false, false, false, type));

    // Offline: the local part is made, then the request fails.
    EXPECT_TRUE(generator.Generate(m_oWorkspace, detected, Path(L"w.txt"), true, false, false,
                                   false, type));
    const VCM::CArray<VWA::TRevLCS>& list = generator.GetLCSList();
    ASSERT_EQ(2, list.GetCount());
    EXPECT_EQ(L"text/x-detected", type.Type);
    // Pending edits against revision 2: every line carried over (with the empty text after
    // the last line end); revision 2 against 1 as the diff compares the decoded texts.
    EXPECT_EQ(4u, Covered(list[0]));
    const ANNOTATE::TLines two = {L"one", L"two"};
    EXPECT_TRUE(ANNOTATE::Record({L"one", L"two", L"three"}, &two, 0).m_aRuns == list[1].m_aRuns);
    // Latin-1 revisions too: the disk text and the revision agree line by line.
    EXPECT_TRUE(
        generator.Generate(m_oWorkspace, latin, Path(L"l.txt"), true, false, false, false, type));
    ASSERT_EQ(2, generator.GetLCSList().GetCount());
    EXPECT_EQ(3u, Covered(generator.GetLCSList()[0]));
    // Local only: no server asked, no failure.
    EXPECT_FALSE(
        generator.Generate(m_oWorkspace, detected, Path(L"w.txt"), true, true, false, false, type));
    EXPECT_EQ(2, generator.GetLCSList().GetCount());
}

// The providers: local revisions and pending edits from the workspace, submitted changes from
// the server with their stream's name, "Unknown" for a stream the list lacks; offline every
// submitted change is empty.
TEST_F(WSAnnotateTest, ChangeProviders)
{
    const unsigned file = File(L"p.txt", Texts(2), {});
    auto change = [](uint32_t ref, uint32_t stream, const std::string& name)
    {
        return CPeerWriter().U32(1).Text(name).U32(3).U32(ref).U32(stream).U32(0).Get() +
               PeerTime(2020, 5, 6, 7, 8, 9) +
               CPeerWriter().Text("fix 100% & more").Text("R&D %s").U8(2).U8(0).Get();
    };
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    m_oPeer.ExpectCall(kViewHandle, 16, BodyIs(CPeerWriter().U32(42).U32(0).Text("").Get()))
        .CreateObject(kChangesHandle, VRM::OBJECT_CHANGE_ENUM)
        .Reply(0, PeerU16(kChangesHandle));
    m_oPeer.Send(kChangesHandle, 1, change(42, 6, "CS&42")).Send(kChangesHandle, 2, "");
    ServeStreams();
    m_oPeer.ExpectCall(kViewHandle, 16)
        .CreateObject(kChangesHandle + 1, VRM::OBJECT_CHANGE_ENUM)
        .Reply(0, PeerU16(kChangesHandle + 1));
    m_oPeer.Send(kChangesHandle + 1, 1, change(43, 77, "CS43")).Send(kChangesHandle + 1, 2, "");
    Online(2016, 1);

    VWA::CFileDataGeneratorHelperWS helper(m_oWorkspace, file);
    VCM::CStringPool pool;
    VWA::TChange local = helper.GetChangeInfo(0, 2, pool);
    EXPECT_EQ(0u, local.m_nNumber);
    EXPECT_EQ(L"local/2", VCM::CString(local.m_strName));
    EXPECT_EQ(L"Local revision 2", VCM::CString(local.m_strDescription));
    EXPECT_EQ(L"ann&%s@box", VCM::CString(local.m_strClient));
    EXPECT_EQ(Workspace().GetName(), VCM::CString(local.m_strStream));
    EXPECT_EQ(1700000060L, local.m_oTime.GetUTC());
    VCM::CTimestamp before;
    before.Now();
    VWA::TChange edits = helper.GetChangeInfo(0, 0, pool);
    EXPECT_EQ(L"New", VCM::CString(edits.m_strName));
    EXPECT_EQ(L"New edits which have not been checked in", VCM::CString(edits.m_strDescription));
    EXPECT_GE(edits.m_oTime.GetUTC(), before.GetUTC());
    EXPECT_EQ(L"", VCM::CString(helper.GetChangeInfo(0, 9, pool).m_strName));

    VWA::TChange submitted = helper.GetChangeInfo(42, 1, pool);
    EXPECT_EQ(42u, submitted.m_nNumber);
    EXPECT_EQ(L"CS&42", VCM::CString(submitted.m_strName));
    EXPECT_EQ(L"R&D %s", VCM::CString(submitted.m_strClient));
    EXPECT_EQ(L"fix 100% & more", VCM::CString(submitted.m_strDescription));
    EXPECT_EQ(L"dev", VCM::CString(submitted.m_strStream));
    VWA::TChange unknown = helper.GetChangeInfo(43, 1, pool);
    EXPECT_EQ(L"CS43", VCM::CString(unknown.m_strName));
    EXPECT_EQ(L"Unknown", VCM::CString(unknown.m_strStream));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    VWA::CFileDataGeneratorHelperRepos offline(nullptr);
    EXPECT_EQ(VWA::TChange(), offline.GetChangeInfo(42, 1, pool));
}

// Cancel while the server holds its answer, at each wait of the request (the annotation, a
// change's details): the wait ends at once, with the failure message and no node, and nothing
// is left of the progress. What the server still sends of a held answer is dropped: the next
// request gets its own.
TEST_F(WSAnnotateTest, CancelEndsAWaitOnASilentServer)
{
    VWX::InstallAnnotateWindows(VWX::Services());
    const unsigned file = File(L"c.txt", Texts(1), {});
    const VCM::CArray<VWA::TRevLCS> answer = LocalRecords(Texts(1), 1);
    const std::string asked101 = CPeerWriter().U32(101).U32(0).Text("").Get();
    std::atomic<int> held{0}; // the held requests that reached the peer
    auto hold = [&](const std::string& expected)
    {
        return [&held, expected](const std::string& body, std::string& why)
        {
            ++held;
            why = "another body";
            return expected.empty() || body == expected;
        };
    };
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();                                                  // call 0
    ServeObject(63, kAnnotateHandle, VRM::OBJECT_ANNOTATE_STATE); // call 1
    // First request: the annotation is held.
    m_oPeer.ExpectOneWay(kAnnotateHandle, 0, hold(""));
    // Second: the held answer (another file's records) comes before this one's; then the
    // details of its change 101 are held.
    m_oPeer.ExpectOneWay(kAnnotateHandle, 0);
    VWA::TRevLCS stale;
    stale.m_nStreamID = 9;
    stale.m_nRevision = 77;
    stale.m_nChangeRef = 777;
    VCM::CArray<VWA::TRevLCS> staleAnswer;
    staleAnswer.Add(stale);
    SendAnnotation(staleAnswer);
    SendAnnotation(answer);
    m_oPeer.ExpectCall(kViewHandle, 16, hold(asked101)); // call 2
    // Third: answered whole; the held call's reply comes first.
    ServeAnnotation(file + 5000, 1, answer);
    m_oPeer.ExpectCall(kViewHandle, 16, BodyIs(asked101)); // call 3
    m_oPeer.ReplyTo(2, 1);
    m_oPeer.CreateObject(kChangesHandle, VRM::OBJECT_CHANGE_ENUM).Reply(0, PeerU16(kChangesHandle));
    m_oPeer
        .Send(kChangesHandle, 1,
              CPeerWriter().U32(1).Text("CS101").U32(3).U32(101).U32(5).U32(0).Get() +
                  PeerTime(2020, 5, 6, 7, 8, 9) +
                  CPeerWriter().Text("first").Text("someone").U8(2).U8(0).Get())
        .Send(kChangesHandle, 2, "");
    ServeStreams();
    Online(2016, 1);

    VWX::CReposNodeFactory factory;
    auto request = [&]
    {
        return VWX::ShowWorkspaceAnnotation(m_oWorkspace, file, Path(L"c.txt"), false, false,
                                            &factory, VWX::CPerspectivePtr(), nullptr);
    };
    struct TCase
    {
        const char* m_pName;
        int m_nHeld; // Cancel once this many held requests reached the peer
    };
    const TCase cases[] = {{"annotation held", 1}, {"change details held", 2}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        CModalHook boxes;
        boxes.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
        VWX::CAnnotateHistoryNode* node = nullptr;
        std::chrono::steady_clock::duration waited{};
        {
            CDesktopProgress progress([&] { return held.load() >= c.m_nHeld; });
            node = request();
            ASSERT_TRUE(progress.m_bClicked);
            waited = std::chrono::steady_clock::now() - progress.m_tClicked;
        }
        EXPECT_FALSE(node);
        // Well inside the method-call limit of two minutes.
        EXPECT_LT(waited, std::chrono::seconds(20));
        // The failure message alone.
        EXPECT_EQ(1u, boxes.m_aShown.size());
        EXPECT_FALSE(wxGetApp().IsProgressDlgActive());
        EXPECT_EQ(0, wxGetApp().GetWaitCount());
    }
    CModalHook boxes;
    VWX::CAnnotateHistoryNode* node = request();
    ASSERT_TRUE(node);
    EXPECT_TRUE(boxes.m_aShown.empty());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The changeset dialog of a line's change: the changeset and its stream asked of the server,
// then the stream windows' changeset-dialog node (action 0, view) in a floating frame. With no
// stream windows registered a message says so; a changeset the server does not have opens
// nothing silently; a cancel while the server holds the changeset opens nothing either; a
// connection lost meanwhile is said.
TEST_F(WSAnnotateTest, LaunchChangesetDialogOfAChange)
{
    const std::string asked101 = CPeerWriter().U32(101).U32(0).Text("").Get();
    auto serveChange = [&](uint16_t handle, uint32_t number)
    {
        m_oPeer.ExpectCall(kViewHandle, 16, BodyIs(CPeerWriter().U32(number).U32(0).Text("").Get()))
            .CreateObject(handle, VRM::OBJECT_CHANGE_ENUM)
            .Reply(0, PeerU16(handle));
        if (number == 101)
            m_oPeer.Send(handle, 1,
                         CPeerWriter().U32(1).Text("CS101").U32(3).U32(101).U32(5).U32(0).Get() +
                             PeerTime(2020, 5, 6, 7, 8, 9) +
                             CPeerWriter().Text("first").Text("someone").U8(2).U8(0).Get());
        m_oPeer.Send(handle, 2, "");
    };
    std::atomic<int> held{0};
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    serveChange(kChangesHandle, 101);
    ServeStreams();
    serveChange(kChangesHandle + 1, 101);
    serveChange(kChangesHandle + 2, 102);
    m_oPeer.ExpectCall(kViewHandle, 16,
                       [&](const std::string& body, std::string&)
                       {
                           ++held;
                           return body == asked101;
                       });
    // Last, the connection drops while the changeset is asked for.
    m_oPeer.ExpectCall(kViewHandle, 16).Drop(true);
    Online(2016, 1);
    VWX::CReposNodeFactory factory(nullptr, m_pRepos.GetObject());

    {
        CModalHook boxes;
        boxes.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
        EXPECT_FALSE(VWA::LaunchChangesetDlg(&factory, 101, nullptr));
        EXPECT_EQ(1u, boxes.m_aShown.size());
    }

    TStreamWindows windows;
    CModalHook boxes;
    VWX::CFloatingFrame* frame = VWA::LaunchChangesetDlg(&factory, 101, nullptr);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(windows.m_pMade);
    EXPECT_EQ(101u, windows.m_pMade->m_oChange.m_nRefNo);
    EXPECT_EQ(L"CS101", windows.m_pMade->m_oChange.m_strChangeID);
    EXPECT_EQ(0, windows.m_pMade->m_nAction);
    ASSERT_TRUE(windows.m_pMade->m_pView);
    EXPECT_EQ(frame, wxGetTopLevelParent(windows.m_pMade->m_pView));
    EXPECT_TRUE(frame->IsShown());
    VWX::CStreamNodeFactory* streams = factory.FindStreamFactory(5);
    ASSERT_TRUE(streams);
    frame->Close(true);
    TEST::Pump();
    streams->RemoveNode(windows.m_pMade);
    windows.m_pMade = nullptr;

    // No such changeset; then a cancel while the server holds it.
    EXPECT_FALSE(VWA::LaunchChangesetDlg(&factory, 102, nullptr));
    {
        CDesktopProgress progress([&] { return held.load() > 0; });
        EXPECT_FALSE(VWA::LaunchChangesetDlg(&factory, 101, nullptr));
        EXPECT_TRUE(progress.m_bClicked);
    }
    EXPECT_FALSE(windows.m_pMade);
    EXPECT_TRUE(boxes.m_aShown.empty());
    EXPECT_EQ(0, wxGetApp().GetWaitCount());
    boxes.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
    EXPECT_FALSE(VWA::LaunchChangesetDlg(&factory, 101, nullptr));
    EXPECT_EQ(1u, boxes.m_aShown.size());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The request: a file that cannot be annotated shows the failure and makes no node; one that
// can gives a node holding the annotation of the disk text with the workspace's changes.
TEST_F(WSAnnotateTest, TheRequestMakesTheNodeOrSaysWhy)
{
    VWX::InstallAnnotateWindows(VWX::Services());
    const unsigned binary = File(L"b.bin", {"\x01"}, {}, L"application/octet-stream");
    const unsigned text = File(L"t.txt", Texts(2), {});
    m_tRoots.WriteFile("ws/t.txt", Texts(3).back());
    CheckOut(text);
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeObject(63, kAnnotateHandle, VRM::OBJECT_ANNOTATE_STATE);
    ServeAnnotation(text + 5000, 1, LocalRecords(Texts(1), 1));
    // The details of the server's change 101 while the annotation is built.
    m_oPeer.ExpectCall(kViewHandle, 16, BodyIs(CPeerWriter().U32(101).U32(0).Text("").Get()))
        .CreateObject(kChangesHandle, VRM::OBJECT_CHANGE_ENUM)
        .Reply(0, PeerU16(kChangesHandle));
    m_oPeer
        .Send(kChangesHandle, 1,
              CPeerWriter().U32(1).Text("CS101").U32(3).U32(101).U32(5).U32(0).Get() +
                  PeerTime(2020, 5, 6, 7, 8, 9) +
                  CPeerWriter().Text("first").Text("someone").U8(2).U8(0).Get())
        .Send(kChangesHandle, 2, "");
    ServeStreams();
    Online(2016, 1);

    VWX::CReposNodeFactory factory;
    CModalHook boxes;
    boxes.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
    EXPECT_FALSE(VWX::ShowWorkspaceAnnotation(m_oWorkspace, binary, Path(L"b.bin"), false, false,
                                              &factory, VWX::CPerspectivePtr(), nullptr));
    // One error box, and no node.
    EXPECT_EQ(1u, boxes.m_aShown.size());

    VWX::CAnnotateHistoryNode* node =
        VWX::ShowWorkspaceAnnotation(m_oWorkspace, text, Path(L"t.txt"), false, false, &factory,
                                     VWX::CPerspectivePtr(), nullptr);
    ASSERT_TRUE(node);
    EXPECT_EQ(1u, boxes.m_aShown.size());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace
} // namespace TARNIX::TEST
