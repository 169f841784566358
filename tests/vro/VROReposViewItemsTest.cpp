// Project-item paths of the repository view and the downloads named after revisions, against
// the scripted peer.

#include "VROReposViewFixture.h"

#include "common/TestTempDir.h"
#include "vdb/VDBMIMETable.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROFileEnum.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamDataHistory.h"
#include "vro/VROStreamEnum.h"

#include <sys/stat.h>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// An item of message version 4 as the peer writes it, with the list's one trailing flag.
std::string Item(uint32_t id, const std::string& name, uint8_t type, uint32_t streamID,
                 uint8_t state = 0, uint32_t parentID = 0)
{
    CPeerWriter w;
    w.U32(id).U32(streamID).U32(0).U8(0).U32(parentID).Text(name).Text("");
    w.U8(type).U32(0).U32(0).U8(0).U32(0).U8(0).U8(0);
    w.U8(state).U32(0);
    w.Text("").U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U32(0);
    w.U32(0).U32(0).U32(0).U32(0);
    w.Text("");
    w.U8(0);
    return w.Get();
}

std::string Revision(uint32_t revision, const std::string& type)
{
    return CPeerWriter().Text("main/1").U32(revision).Get() + PeerTime(2020, 1, 2) +
           CPeerWriter().Text(type).U32(0).Text("ws").U16(1).Get() + PeerPath({"a.txt"});
}

} // namespace

class VROReposViewItems : public CReposViewTest
{
protected:
    // A list of items made by method 76 under handle, filled with records once it asks.
    void ServeItems(uint16_t handle, const std::vector<std::string>& items)
    {
        ServeObject(76, handle, VRM::OBJECT_STREAM_DATA_ENUM);
        m_oPeer.ExpectOneWay(handle, 0);
        for (const std::string& item : items)
            m_oPeer.Send(handle, 0, item);
        m_oPeer.Send(handle, 1, "");
    }
    void ExpectRelease(uint16_t handle) { m_oPeer.ExpectOneWay(handle, 200); }
};

// Stream paths: names of items without a stream appear only before one with a stream; the
// stream ID is the nearest owner of a stream, or the item itself.
TEST_F(VROReposViewItems, StreamPathCases)
{
    using namespace VDB;
    const std::vector<std::string> parents = {Item(3, "Feature", STREAM_TYPE_FEATURE, 30),
                                              Item(2, "Folder", STREAM_TYPE_FOLDER, 0),
                                              Item(1, "Project", STREAM_TYPE_PROJECT, 10)};
    m_oPeer.ExpectHello("127.0.0.1");
    ServeItems(61, parents);
    ExpectRelease(61);
    ServeItems(62, parents);
    ExpectRelease(62);
    ServeItems(63, {Item(2, "Folder", STREAM_TYPE_FOLDER, 0), Item(1, "Project", 0, 10)});
    ExpectRelease(63);
    ServeItems(64, {});
    ExpectRelease(64);
    ExpectMarker();
    StartView(2016, 1);
    VRO::TStreamData task;
    task.ID = 4;
    task.Name = L"Task";
    task.Type = STREAM_TYPE_TASK;
    unsigned int stream = 99;
    EXPECT_EQ(m_oView->GetStreamDataStreamPath(task, stream), L"Project/Folder/Feature");
    EXPECT_EQ(stream, 3u);
    // The same item owning a stream.
    task.Type = STREAM_TYPE_FEATURE;
    task.StreamID = 40;
    EXPECT_EQ(m_oView->GetStreamDataStreamPath(task, stream), L"Project/Folder/Feature/Task");
    EXPECT_EQ(stream, 4u);
    task.Type = STREAM_TYPE_TASK;
    task.StreamID = 0;
    EXPECT_EQ(m_oView->GetStreamDataStreamPath(task, stream), L"Project");
    EXPECT_EQ(stream, 0u);
    task.Type = STREAM_TYPE_FEATURE;
    task.StreamID = 40;
    EXPECT_EQ(m_oView->GetStreamDataStreamPath(task, stream), L"/Task");
    EXPECT_EQ(stream, 4u);
    SendMarker();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A text path resolves item by item; of two items of one name the active one wins, else the
// first; a missing element is an empty item.
TEST_F(VROReposViewItems, TextPathWithTwins)
{
    using namespace VDB;
    m_oPeer.ExpectHello("127.0.0.1");
    ServeItems(61, {Item(1, "A", STREAM_TYPE_PROJECT, 10)});
    ExpectRelease(61);
    ServeItems(62, {Item(5, "B", STREAM_TYPE_FEATURE, 0, 2), Item(6, "B", STREAM_TYPE_FEATURE, 0)});
    ExpectRelease(62);
    ServeItems(63, {Item(1, "A", STREAM_TYPE_PROJECT, 10)});
    ExpectRelease(63);
    ServeItems(64,
               {Item(5, "B", STREAM_TYPE_FEATURE, 0, 2), Item(6, "B", STREAM_TYPE_FEATURE, 0, 3)});
    ExpectRelease(64);
    ServeItems(65, {});
    ExpectRelease(65);
    ExpectMarker();
    StartView(2016, 1);
    EXPECT_EQ(m_oView->GetStreamDataFromPath(VCM::CString(L"A/B")).ID, 6u);
    EXPECT_EQ(m_oView->GetStreamDataFromPath(VCM::CString(L"A/B")).ID, 5u);
    EXPECT_EQ(m_oView->GetStreamDataFromPath(VCM::CString(L"C")).ID, 0u);
    SendMarker();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Method 84: the item, its children and the folder's listing; a wrong class behind the
// listing's handle is no listing; the file form leaves the file alone without a listing.
TEST_F(VROReposViewItems, PathLookupAndFileForm)
{
    using namespace VDB;
    m_oPeer.ExpectHello("127.0.0.1");
    m_oPeer.ExpectCall(kViewHandle, 84, BodyIs(PeerPath({"P", "src"})))
        .CreateObject(70, VRM::OBJECT_FILE_ENUM)
        .Reply(0, PeerU32(1) + PeerU32(1) + PeerU16(70));
    ServeItems(61, {Item(1, "P", STREAM_TYPE_PROJECT, 10)});
    ServeObject(76, 62, VRM::OBJECT_STREAM_DATA_ENUM);
    ExpectRelease(61);
    ExpectRelease(62);
    // The file form: the listing holds a.c.
    m_oPeer.ExpectCall(kViewHandle, 84, BodyIs(PeerPath({"P", "src"})))
        .CreateObject(71, VRM::OBJECT_FILE_ENUM)
        .Send(71, 3,
              CPeerWriter().U32(9).Text("a.c").U32(2).U32(2).Get() + PeerTime(2020, 1, 1) +
                  CPeerWriter().U16(0).Text("").U32(0).Text("text/plain").Get() + PeerPairs({}))
        .Send(71, 4, "")
        .Reply(0, PeerU32(1) + PeerU32(0) + PeerU16(71));
    ServeItems(63, {Item(1, "P", STREAM_TYPE_PROJECT, 10)});
    ExpectRelease(63);
    m_oPeer.ExpectOneWay(71, 0);
    // No listing: the file record stays.
    m_oPeer.ExpectCall(kViewHandle, 84).Reply(0, PeerU32(1) + PeerU32(0) + PeerU16(0));
    ServeItems(64, {Item(1, "P", STREAM_TYPE_PROJECT, 10)});
    ExpectRelease(64);
    m_oPeer.ExpectCall(kViewHandle, 84).Reply(7);
    ExpectMarker();
    StartView(2016, 1);
    VCM::CFilePath folder, file;
    folder.Parse(L"P/src");
    file.Parse(L"P/src/a.c");
    VRO::TStreamData item;
    VRO::CStreamDataEnumPtr children;
    VRO::CFileEnum* files = nullptr;
    ASSERT_EQ(m_oView->GetStreamDataFromPath(folder, 0x3C0, item, children, files), 0);
    EXPECT_EQ(item.Name, L"P");
    EXPECT_TRUE(children.IsOk());
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->GetHandle(), 70);
    children = VRO::CStreamDataEnumPtr();
    VRO::TFile found;
    EXPECT_EQ(m_oView->GetStreamDataFromPath(file, 0, item, children, found), 0);
    EXPECT_EQ(found.m_nID, 9u);
    VRO::TFile kept;
    kept.m_nID = 77;
    EXPECT_EQ(m_oView->GetStreamDataFromPath(file, 0, item, children, kept), 0);
    EXPECT_EQ(kept.m_nID, 77u);
    EXPECT_EQ(m_oView->GetStreamDataFromPath(file, 0, item, children, kept), 7);
    SendMarker();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

class VROReposViewNamedFiles : public CReposViewTest
{
protected:
    // The revision list, the stream list on first use, the file types refused, the download.
    void ServeNamed(bool firstTime, const std::string& content)
    {
        ServeObject(18, 70, VRM::OBJECT_FILE_REVN_ENUM,
                    BodyIs(PeerU32(6) + PeerU32(40) + CPeerWriter().U8(0).Get()));
        m_oPeer.Send(70, 1, Revision(2, "text/plain"))
            .Send(70, 1, Revision(3, "text/plain"))
            .Send(70, 2, "");
        if (firstTime)
            ServeStreams();
        m_oPeer.ExpectCall(kViewHandle, 13).Reply(1);
        m_oPeer.ExpectCall(kViewHandle, 24)
            .Send(kViewHandle, 0, CPeerWriter().U8(0).U8(0).U16(0).Text("text/plain").U8(0).Get())
            .Send(kViewHandle, 1, CPeerWriter().Block(content, false).Get())
            .Send(kViewHandle, 2, "")
            .Reply(0);
    }
    CTempDir m_oDir;
};

// Named after stream and revision, with a counter on a clash; the file is always made in the
// folder, whatever the server calls the file.
TEST_F(VROReposViewNamedFiles, NamesClashesAndUnsafeNames)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeNamed(true, "one\n");
    ServeNamed(false, "two\n");
    ServeNamed(false, "three\n");
    ServeNamed(false, "four\n");
    StartView(2016, 1);
    m_oDir.WriteFile("main-dev-rev3-a.txt", "mine\n");
    VCM::CFilePath path;
    path.Parse(L"src/a.txt");
    VCM::CString target;
    VDB::TMIMERecord type;
    const VCM::CString folder(m_oDir.Path());
    ASSERT_TRUE(m_oView->GetFileRevisionFile(6, 40, 3, path, target, folder, type, false));
    EXPECT_EQ(target.ToStdString(), m_oDir.Sub("main-dev-rev3-a-1.txt"));
    EXPECT_EQ(ReadAll(m_oDir.Sub("main-dev-rev3-a-1.txt")), "one\n");
    ASSERT_TRUE(m_oView->GetFileRevisionFile(6, 40, 3, path, target, folder, type, false));
    EXPECT_EQ(target.ToStdString(), m_oDir.Sub("main-dev-rev3-a-2.txt"));
    EXPECT_EQ(ReadAll(m_oDir.Sub("main-dev-rev3-a.txt")), "mine\n");
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_WARNING, L"W0027"));

    // A file name item with separators and dots from the server.
    VCM::CFilePath evil;
    const char stored[] = "..\0../../evil\0";
    evil.AssignFromBuffer(stored, sizeof(stored) - 1);
    ASSERT_EQ(evil.GetItemCount(), 2u);
    ASSERT_TRUE(m_oView->GetFileRevisionFile(6, 40, 3, evil, target, folder, type, false));
    EXPECT_EQ(target.ToStdString(), m_oDir.Sub("main-dev-rev3--..-evil"));
    EXPECT_EQ(ReadAll(target.ToStdString()), "three\n");
    VCM::CFilePath dots;
    const char onlyDots[] = "..\0";
    dots.AssignFromBuffer(onlyDots, sizeof(onlyDots) - 1);
    ASSERT_TRUE(m_oView->GetFileRevisionFile(6, 40, 3, dots, target, folder, type, false));
    EXPECT_EQ(target.ToStdString(), m_oDir.Sub("main-dev-rev3-"));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A revision the list does not hold is no download; nothing is made.
TEST_F(VROReposViewNamedFiles, UnlistedRevisionAndDiffRevisions)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(18, 70, VRM::OBJECT_FILE_REVN_ENUM);
    m_oPeer.Send(70, 1, Revision(2, "text/plain")).Send(70, 2, "");
    // Two revisions of one stream: one list.
    ServeObject(18, 71, VRM::OBJECT_FILE_REVN_ENUM);
    m_oPeer.Send(71, 1, Revision(2, "text/plain")).Send(71, 2, "");
    // Two streams, the second without revision 5.
    ServeObject(18, 72, VRM::OBJECT_FILE_REVN_ENUM,
                BodyIs(PeerU32(6) + PeerU32(40) + CPeerWriter().U8(0).Get()));
    m_oPeer.Send(72, 1, Revision(2, "text/plain")).Send(72, 2, "");
    ServeObject(18, 73, VRM::OBJECT_FILE_REVN_ENUM,
                BodyIs(PeerU32(5) + PeerU32(40) + CPeerWriter().U8(0).Get()));
    m_oPeer.Send(73, 1, Revision(3, "text/plain")).Send(73, 2, "");
    ExpectMarker();
    StartView(2016, 1);
    VCM::CFilePath path;
    path.Parse(L"src/a.txt");
    VCM::CString target;
    VDB::TMIMERecord type, type2;
    EXPECT_FALSE(m_oView->GetFileRevisionFile(6, 40, 3, path, target, VCM::CString(m_oDir.Path()),
                                              type, false));
    EXPECT_FALSE(m_oView->GetDiffFileRevs(40, 6, 2, type, 6, 4, type2, path, L"x", L"y"));
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0244"));
    EXPECT_FALSE(m_oView->GetDiffFileRevs(40, 6, 2, type, 5, 5, type2, path, L"x", L"y"));
    SendMarker();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Recommended workspace folders of streams and items, and full paths, through the proxy's
// online view; a server name that cannot be a folder name recommends nothing.
TEST_F(VROReposViewItems, RecommendedAndFullPaths)
{
    using namespace VDB;
    m_oPeer.ExpectHello("127.0.0.1");
    m_oPeer.ExpectCall(0, 4)
        .CreateObject(kViewHandle, VRM::OBJECT_REPOS_VIEW)
        .Reply(0, PeerU16(kViewHandle));
    ServeObject(0, kStreamsHandle, VRM::OBJECT_STREAM_ENUM);
    m_oPeer.Send(kStreamsHandle, 1, PeerStreamRec(5, 0, "main"))
        .Send(kStreamsHandle, 1, PeerStreamRec(6, 5, "dev"))
        .Send(kStreamsHandle, 1, PeerStreamRec(7, 5, ".."))
        .Send(kStreamsHandle, 2, "");
    ServeItems(61, {Item(2, "V1", STREAM_TYPE_VERSION, 0), Item(1, "P", STREAM_TYPE_PROJECT, 10)});
    ExpectRelease(61);
    ServeItems(62, {Item(2, "V1", STREAM_TYPE_VERSION, 0), Item(1, "P", STREAM_TYPE_PROJECT, 10)});
    ExpectRelease(62);
    ExpectMarker();
    StartAt(2016, 1);
    VDB::TUserReposRecord row;
    row.ReposID = 1;
    row.Name = L"Main";
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos(
        new VRO::CReposViewProxy(m_pProxy.GetObject(), row));
    VRO::TStream dev;
    dev.m_nID = 6;
    VCM::CFilePath recommended = dev.GetRecommendedPath(repos.GetObject());
    EXPECT_EQ(recommended.GeneratePath().ToStdString(), m_oHome.m_tHome.Path() + "/Main/main/dev");
    VRO::TStream dots;
    dots.m_nID = 7;
    EXPECT_EQ(dots.GetRecommendedPath(repos.GetObject()).GetItemCount(), 0u);

    VRO::TStreamData task;
    task.ID = 4;
    task.Name = L"T";
    task.Type = STREAM_TYPE_TASK;
    EXPECT_EQ(task.GetFullPath(repos.GetObject()).GeneratePath(), L"/P/V1/T");
    VRO::TStreamData release;
    release.ID = 8;
    release.Name = L"R";
    release.Type = STREAM_TYPE_RELEASE;
    const VCM::CFilePath releasePath = release.GetRecommendedPath(repos.GetObject());
    // A version above a release names the folder of its releases.
    EXPECT_NE(releasePath.GeneratePath().find(L"/V1Releases"), std::wstring::npos)
        << releasePath.GeneratePath().ToStdString();
    // Without a proxy only the own name.
    EXPECT_EQ(task.GetFullPath(nullptr).GeneratePath(), L"/T");
    m_oView = repos->GetReposViewOnline();
    SendMarker();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// History lines: rows that need no lookup, and a creation under a version whose full path
// comes through the view.
TEST_F(VROReposViewItems, HistoryChangeTexts)
{
    using namespace VDB;
    using H = VRO::TStreamDataHistory;
    struct TRow
    {
        unsigned int m_nFlags;
        TStreamType m_eType;
        bool m_bActive;
        unsigned char m_nState;
        const wchar_t* m_szText;
    };
    const TRow rows[] = {
        {0x0200, STREAM_TYPE_TASK, false, 0, L"Stopped Work"},
        {0x0200, STREAM_TYPE_TASK, true, 0, L"Started Work"},
        {0x0200, STREAM_TYPE_FEATURE, false, 0, L"Deactivated"},
        {0x0204, STREAM_TYPE_FEATURE, false, 0, L"Changed name to 'N'"},
        {0x0204, STREAM_TYPE_TASK, false, 0, L"Stopped Work"},
        {0x0080, STREAM_TYPE_TASK, false, 2, L"Closed"},
        {0x0080, STREAM_TYPE_TASK, false, 1, L"Completed"},
        {0x0008, STREAM_TYPE_TASK, false, 0, L"Modified Description"},
        {0x0800, STREAM_TYPE_TASK, false, 0, L"Moved"},
        {0x0400, STREAM_TYPE_TASK, false, 0, L"Created task"},
        {0x2000, STREAM_TYPE_TASK, false, 0, L"Submitted changes to 'Unknown'"},
        {0x0001, STREAM_TYPE_TASK, false, 0, L"Using parent stream"},
        {0, STREAM_TYPE_TASK, false, 0, L"Modified"},
    };
    for (const TRow& row : rows)
    {
        H history;
        history.Name = L"N";
        history.Type = row.m_eType;
        history.ChangeFlags = row.m_nFlags;
        history.IsActiveFlag = row.m_bActive;
        history.State = row.m_nState;
        EXPECT_EQ(history.GetChangeText(nullptr), row.m_szText) << row.m_nFlags;
    }

    m_oPeer.ExpectHello("127.0.0.1");
    m_oPeer.ExpectCall(0, 4)
        .CreateObject(kViewHandle, VRM::OBJECT_REPOS_VIEW)
        .Reply(0, PeerU16(kViewHandle));
    ServeItems(61, {Item(2, "V1", STREAM_TYPE_VERSION, 0)});
    ExpectRelease(61);
    ServeItems(62, {Item(1, "P", STREAM_TYPE_PROJECT, 10)});
    ExpectRelease(62);
    ExpectMarker();
    StartAt(2016, 1);
    VDB::TUserReposRecord rec;
    rec.ReposID = 1;
    rec.Name = L"Main";
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos(
        new VRO::CReposViewProxy(m_pProxy.GetObject(), rec));
    m_oView = repos->GetReposViewOnline();
    ASSERT_TRUE(m_oView.IsOk());
    H created;
    created.Type = STREAM_TYPE_TASK;
    created.ParentID = 2;
    created.ChangeFlags = 0x0404;
    EXPECT_EQ(created.GetChangeText(m_oView.GetObject()), L"Created task in version 'P/V1'");
    SendMarker();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// History lines that name other items or users: each location is one lookup of the item and
// one of its parents, made in the order the text names them; owners come from the user list,
// then the group list, that the connection keeps.
TEST_F(VROReposViewItems, HistoryChangeTextsWithLookups)
{
    using namespace VDB;
    using H = VRO::TStreamDataHistory;
    const std::string project = Item(1, "P", STREAM_TYPE_PROJECT, 10);
    const std::string version = Item(2, "V1", STREAM_TYPE_VERSION, 0, 0, 1);
    const std::string feature = Item(3, "F", STREAM_TYPE_FEATURE, 30, 0, 1);
    // The lookup of a feature's parent holds its list while the parent's own parents are read.
    const std::vector<std::string> kHeld = {"held"};
    struct TRow
    {
        unsigned int m_nFlags;
        unsigned int m_nParent;
        unsigned int m_nCopiedFrom;
        unsigned int m_nOwner;
        unsigned char m_nState;
        // Each lookup's answer, in the order asked; an empty answer marks the lookup before it
        // as held (released after the one that follows it).
        std::vector<std::vector<std::string>> m_vLookups;
        const wchar_t* m_szText;
    };
    const TRow rows[] = {
        {0x0800, 1, 0, 0, 0, {{project}, {}}, L"Moved to back-log of project 'P'"},
        {0x0800,
         3,
         0,
         0,
         0,
         {{feature}, {project}, {project}, kHeld, {}},
         L"Moved to feature 'F' in 'P'"},
        {0x0500,
         1,
         2,
         0,
         0,
         {{version}, {project}, {project}, {}},
         L"Copied task from version 'P/V1' to back-log of project 'P'"},
        {0x0180, 0, 2, 0, 1, {{version}, {project}}, L"Copied active children to version 'P/V1'"},
        {0x0800, 9, 0, 0, 0, {{}}, L"Moved to [UNKNOWN]"},
        {0x1000, 0, 0, 1, 0, {}, L"Assigned to 'ann'"},
        {0x1000, 0, 0, 3, 0, {}, L"Assigned to 'devs'"},
        {0x1000, 0, 0, 9, 0, {}, L"Assigned to '[UNKNOWN]'"},
        {0x1000, 0, 0, 0, 0, {}, L"Unassigned"},
    };

    AnnounceUserAndGroupLists(m_oPeer.ExpectHello("127.0.0.1"));
    m_oPeer.ExpectCall(0, 4)
        .CreateObject(kViewHandle, VRM::OBJECT_REPOS_VIEW)
        .Reply(0, PeerU16(kViewHandle));
    uint16_t handle = 61;
    for (const TRow& row : rows)
    {
        uint16_t held = 0;
        const auto& lookups = row.m_vLookups;
        for (size_t i = 0; i < lookups.size(); ++i)
        {
            if (lookups[i] == kHeld)
                continue;
            ServeItems(handle, lookups[i]);
            if (i + 1 < lookups.size() && lookups[i + 1] == kHeld)
                held = handle;
            else
            {
                ExpectRelease(handle);
                if (held != 0)
                    ExpectRelease(held);
                held = 0;
            }
            ++handle;
        }
    }
    // The connection asks for its user list when a name is first looked up, and for the group
    // list when the user list has no such ID.
    ServeUserAnnAndGroupDevs(m_oPeer);
    ExpectMarker();
    StartAt(2016, 1);
    ASSERT_TRUE(Pump([&] { return Conn()->GetGroupEnum().IsOk(); }));
    VDB::TUserReposRecord rec;
    rec.ReposID = 1;
    rec.Name = L"Main";
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos(
        new VRO::CReposViewProxy(m_pProxy.GetObject(), rec));
    m_oView = repos->GetReposViewOnline();
    ASSERT_TRUE(m_oView.IsOk());
    for (const TRow& row : rows)
    {
        H history;
        history.Type = STREAM_TYPE_TASK;
        history.ChangeFlags = row.m_nFlags;
        history.ParentID = row.m_nParent;
        history.CopiedFromID = row.m_nCopiedFrom;
        history.OwnerID = row.m_nOwner;
        history.State = row.m_nState;
        EXPECT_EQ(history.GetChangeText(m_oView.GetObject()), row.m_szText) << row.m_nFlags;
    }
    SendMarker();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Statistics of an item's children and of a version: the call carries the item, the version
// value and the options; the answer is the list the server made, read when first asked. A
// refusal gives no list.
TEST_F(VROReposViewItems, StatisticsAnswers)
{
    auto stats = [](uint32_t id, uint16_t created, uint32_t base, const std::string& props)
    {
        CPeerWriter w;
        w.U32(id).U8(VDB::STREAM_TYPE_TASK).Text("s" + std::to_string(id));
        w.U16(2021).U16(3).U16(1).U16(0).U16(0).U16(0).U16(0);
        w.U16(created).U16(1).U16(1).U16(0).U16(0).U16(0).U16(0);
        for (uint32_t n = 0; n < 10; ++n)
            w.U32(base + n);
        return w.Get() + props;
    };
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(82, 61, VRM::OBJECT_STREAM_DATA_STATS_ENUM,
                BodyIs(PeerU32(7) + PeerProps({{3, PeerU32(5)}})));
    m_oPeer.ExpectOneWay(61, 0)
        .Send(61, 0, stats(8, 2019, 100, PeerProps({{2, PeerU32(6)}})))
        .Send(61, 0, stats(9, 2015, 200, PeerProps({})))
        .Send(61, 1, "");
    ExpectRelease(61);
    ServeObject(83, 62, VRM::OBJECT_STREAM_DATA_STATS_ENUM,
                BodyIs(PeerU32(2) + std::string(1, '\x04') + PeerProps({})));
    m_oPeer.ExpectOneWay(62, 0).Send(62, 0, stats(2, 2020, 0, PeerProps({}))).Send(62, 1, "");
    ExpectRelease(62);
    m_oPeer.ExpectCall(kViewHandle, 83).Reply(1);
    ExpectMarker();
    StartView(2016, 1);

    VCM::CProperties options;
    options.SetProperty(3, 5u);
    {
        VRO::CStreamDataStatsEnumPtr children = m_oView->GetStreamDataStatsForChildren(7, options);
        ASSERT_TRUE(children.IsOk());
        VRO::TStreamDataStats rec;
        unsigned int pos = 0;
        std::vector<unsigned int> ids;
        for (bool more = children->GetFirst(rec, pos); more; more = children->GetNext(rec, pos))
            ids.push_back(rec.ID);
        EXPECT_EQ(ids, (std::vector<unsigned int>{9, 8})); // oldest first
        ASSERT_TRUE(children->GetByID(8, rec));
        EXPECT_EQ(rec.Name, L"s8");
        EXPECT_EQ(rec.Type, VDB::STREAM_TYPE_TASK);
        EXPECT_EQ(rec.Counters[0], 100u);
        EXPECT_EQ(rec.Counters[9], 109u);
        unsigned int value = 0;
        EXPECT_TRUE(rec.Props.GetProperty(2, value));
        EXPECT_EQ(value, 6u);
    }
    {
        VRO::CStreamDataStatsEnumPtr version =
            m_oView->GetStreamDataStatsForVersion(2, 4, VCM::CProperties());
        ASSERT_TRUE(version.IsOk());
        EXPECT_EQ(version->GetCount(), 1u);
    }
    EXPECT_FALSE(m_oView->GetStreamDataStatsForVersion(2, 4, VCM::CProperties()).IsOk());
    SendMarker();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

namespace
{

// Records the comparison the view hands to the connection proxy.
class CDiffProxy : public CPeerClientProxy
{
public:
    using CPeerClientProxy::CPeerClientProxy;
    using CPeerClientProxy::RunDiff;
    void RunDiff(wxWindow*, VWX::CPerspectivePtr, const VWX::CDiffHeaders&,
                 const VCM::CString& file1, const VCM::CString& file2, const VDB::TMIMERecord&,
                 const VDB::TMIMERecord&, bool useDefault) override
    {
        m_aFiles = {file1.ToStdString(), file2.ToStdString()};
        m_bUseDefault = useDefault;
    }
    std::vector<std::string> m_aFiles; // the two files of the last comparison
    bool m_bUseDefault = false;
};

} // namespace

// Two revisions of one stream from one list, both downloaded whole, then compared through the
// connection proxy's diff hook.
TEST_F(VROReposViewNamedFiles, DiffOfTwoRevisions)
{
    auto* diff = new CDiffProxy(m_oPeer.GetPort());
    m_pProxy = VCM::TObjectInvokeRef<CPeerClientProxy>(diff);
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(18, 70, VRM::OBJECT_FILE_REVN_ENUM);
    m_oPeer.Send(70, 1, Revision(2, "text/plain"))
        .Send(70, 1, Revision(3, "text/plain"))
        .Send(70, 2, "");
    m_oPeer.ExpectCall(kViewHandle, 13).Reply(1);
    ServeStreams();
    for (const char* content : {"two\n", "three\n"})
        m_oPeer.ExpectCall(kViewHandle, 24)
            .Send(kViewHandle, 0, CPeerWriter().U8(0).U8(0).U16(0).Text("text/plain").U8(0).Get())
            .Send(kViewHandle, 1, CPeerWriter().Block(content, false).Get())
            .Send(kViewHandle, 2, "")
            .Reply(0);
    StartView(2016, 1);
    VCM::CFilePath path;
    path.Parse(L"src/a.txt");
    const std::string one = m_oDir.Sub("one"), two = m_oDir.Sub("two");
    m_oView->DiffFileRevs(nullptr, VWX::CPerspectivePtr(), 40, 6, 2, 6, 3, path, VCM::CString(one),
                          VCM::CString(two), true);
    EXPECT_EQ(diff->m_aFiles, (std::vector<std::string>{one, two}));
    EXPECT_TRUE(diff->m_bUseDefault);
    EXPECT_EQ(ReadAll(one), "two\n");
    EXPECT_EQ(ReadAll(two), "three\n");
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_WARNING, L"W0028"));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
