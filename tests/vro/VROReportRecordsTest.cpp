// Report records and templates in both forms against the peer's own encoder, the report list
// (folders, paths, permissions, stylesheet transfer, the write notifications) and the
// template list, each made by the server through its object type.

#include "VROReportTestUtil.h"

#include "vcm/VCMFilePath.h"
#include "vro/VROObjectTypes.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReportTemplateEnum.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

constexpr uint16_t kReportHandle = 41;
constexpr uint16_t kTemplateHandle = 42;

struct TVersion
{
    unsigned short m_nMajor;
    unsigned char m_nMinor;
    bool AtLeast(unsigned short major, unsigned char minor) const
    {
        return m_nMajor > major || (m_nMajor == major && m_nMinor >= minor);
    }
};

// Report properties with the stream-data id 5, as the peer packs a property list.
std::string PeerProps()
{
    return CPeerWriter().U16(8).U16(106).U16(4).U32(5).Get();
}

VRO::TReport SampleReport(unsigned int id, unsigned int parent, const char* name, bool folder)
{
    VRO::TReport report;
    report.ID = id;
    report.ParentID = parent;
    report.IsFolder = folder;
    report.Name = FromUTF8(name);
    report.Description = L"d\u00e9sc";
    report.IssueViewID = 6;
    report.Flags = 0x30;
    report.FileExtension = L"HTML Files (*.html)|*.html";
    report.Params = L"p=1";
    report.ParamType = 0x4000;
    report.ParamFlags = 0x11;
    report.UserPermissions = 0x34;
    report.ExportType = VDB::TReportRecord::EXPORT_CUSTOM_INTERMEDIARY;
    report.Props.SetStreamDataID(5);
    return report;
}

// The report as the server sends it (toClient) or the client sends it, encoded by the peer.
std::string PeerReport(const VRO::TReport& report, TVersion version, bool toClient)
{
    CPeerWriter writer;
    writer.U32(report.ID).U8(report.IsFolder ? 1 : 0).U32(report.ParentID);
    writer.Text(ToUTF8(report.Name)).Text(ToUTF8(report.Description));
    if (!version.AtLeast(2005, 4))
        writer.U32(toClient ? 77 : 0);
    writer.U32(report.IssueViewID).U32(report.Flags);
    writer.Text(ToUTF8(report.FileExtension)).Text(ToUTF8(report.Params));
    writer.U16(static_cast<uint16_t>(report.ParamType)).U32(report.ParamFlags);
    if (toClient)
        writer.U32(report.UserPermissions);
    if (!toClient || version.AtLeast(2005, 1))
        writer.U8(static_cast<uint8_t>(report.ExportType));
    if (!toClient || version.AtLeast(2005, 4))
        writer.Bytes(PeerProps());
    return writer.Get();
}

std::string PeerTemplate(uint32_t id, const char* name, TVersion version)
{
    CPeerWriter writer;
    writer.U32(id).U8(3).Text(name).Text("about").U32(0x9);
    if (version.AtLeast(2005, 1))
        writer.U32(0x2000);
    else
        writer.U8(0x20);
    writer.U32(0x7).Text("CSV Files (*.csv)|*.csv");
    if (version.AtLeast(2005, 1))
        writer.U8(1);
    return writer.Get();
}

void ExpectSame(const VRO::TReport& got, const VRO::TReport& want)
{
    EXPECT_EQ(got.ID, want.ID);
    EXPECT_EQ(got.IsFolder, want.IsFolder);
    EXPECT_EQ(got.ParentID, want.ParentID);
    EXPECT_EQ(got.Name, want.Name);
    EXPECT_EQ(got.Description, want.Description);
    EXPECT_EQ(got.IssueViewID, want.IssueViewID);
    EXPECT_EQ(got.Flags, want.Flags);
    EXPECT_EQ(got.FileExtension, want.FileExtension);
    EXPECT_EQ(got.Params, want.Params);
    EXPECT_EQ(got.ParamType, want.ParamType);
    EXPECT_EQ(got.ParamFlags, want.ParamFlags);
    EXPECT_EQ(got.UserPermissions, want.UserPermissions);
    EXPECT_EQ(got.ExportType, want.ExportType);
    EXPECT_EQ(got.Props.GetStreamDataID(), want.Props.GetStreamDataID());
}

VCM::CFilePath Path(const wchar_t* text)
{
    VCM::CFilePath path;
    path.Parse(text);
    return path;
}

class VROReportRecords : public CReportPeerTest
{
protected:
    // The object the connection builds for a create-object message of the type: the class
    // registered for it, mapped under the handle with its type.
    template <class T>
    T* MakeByType(unsigned char type, unsigned short handle)
    {
        VRO::RegisterObjectTypes();
        VRM::TObjectTypeEntry entry;
        EXPECT_TRUE(VRM::FindObjectType(type, entry));
        EXPECT_EQ(entry.m_pClass, wxCLASSINFO(T));
        if (!entry.m_pfnCreate)
            return nullptr;
        VRM::CMsgTarget* target = entry.m_pfnCreate(m_pProxy.GetObject(), handle);
        Conn()->SetObjectHandleMap(handle, target, type);
        return dynamic_cast<T*>(Conn()->ObjectFromHandle(handle, type).GetObject());
    }
};

} // namespace

// Both forms of the record, byte for byte as the peer encodes them, before and after the
// 2005.1 and 2005.4 gates: old servers send an extra u32 and no export type or properties.
TEST_F(VROReportRecords, ReportRecordInBothFormsAtEveryGate)
{
    const TVersion versions[] = {{2004, 2}, {2005, 1}, {2005, 4}, {2016, 1}};
    for (const TVersion& version : versions)
    {
        SCOPED_TRACE(std::to_string(version.m_nMajor) + "." + std::to_string(version.m_nMinor));
        CPeerScript peer;
        peer.ExpectHello("127.0.0.1");
        peer.Start();
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), version.m_nMajor, version.m_nMinor, 0, 0);
        const VRO::TReport sent = SampleReport(9, 2,
                                               "Wochen\xC3\xBC"
                                               "bersicht",
                                               false);
        VRO::TReport want = sent;
        if (!version.AtLeast(2005, 1))
            want.ExportType = VDB::TReportRecord::EXPORT_CUSTOM;
        if (!version.AtLeast(2005, 4))
            want.Props = VDB::CReportProperties();
        VCM::CBuffer msg = MakeMsg(PeerReport(sent, version, true));
        msg.Rewind();
        VRO::TReport got;
        VRO::ReadReport(got, msg, proxy.GetObject());
        ExpectSame(got, want);
        EXPECT_TRUE(msg.IsEndOfBuffer());

        VCM::CBuffer out;
        VRO::WriteReport(out, sent, proxy.GetObject());
        EXPECT_EQ(BodyOf(out), PeerReport(sent, version, false));

        VCM::CBuffer templateMsg = MakeMsg(PeerTemplate(7, "Trend", version));
        templateMsg.Rewind();
        VRO::TReportTemplate report;
        VRO::ReadReportTemplate(report, templateMsg, proxy.GetObject());
        EXPECT_EQ(report.ID, 7u);
        EXPECT_EQ(report.Type, VDB::REPORT_TYPE_ISSUE_TREND);
        EXPECT_EQ(report.ParamType, version.AtLeast(2005, 1) ? 0x2000u : 0x20u);
        EXPECT_EQ(report.ExportType, version.AtLeast(2005, 1)
                                         ? VDB::TReportRecord::EXPORT_CUSTOM_INTERMEDIARY
                                         : VDB::TReportRecord::EXPORT_CUSTOM);
        EXPECT_TRUE(templateMsg.IsEndOfBuffer());
        proxy->PumpUntil([&] { return !peer.IsRunning(); });
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }

    // A record shorter than its fields is corrupt, not a record.
    VCM::CBuffer shortMsg = MakeMsg(CPeerWriter().U32(1).U8(0).Get());
    shortMsg.Rewind();
    VRO::TReport report;
    EXPECT_THROW(VRO::ReadReport(report, shortMsg, nullptr), VCM::EBufferCorruption);
}

// Sorting: reports by name (case-sensitive character codes), templates by ID also when the
// IDs are far apart (a subtraction would overflow).
TEST_F(VROReportRecords, ComparatorsOrderByNameAndID)
{
    VRO::TReport a;
    VRO::TReport b;
    a.Name = L"Zeta";
    b.Name = L"alpha";
    EXPECT_LT(VRO::CompareRecs(&a, &b), 0); // 'Z' sorts before 'a'
    b.Name = L"Zeta";
    EXPECT_EQ(VRO::CompareRecs(&a, &b), 0);
    VRO::TReportTemplate low;
    VRO::TReportTemplate high;
    low.ID = 1;
    high.ID = 0x90000000u;
    EXPECT_LT(VRO::CompareTemplates(&low, &high), 0);
    EXPECT_GT(VRO::CompareTemplates(&high, &low), 0);
    EXPECT_EQ(VRO::CompareTemplates(&low, &low), 0);
}

// The report list as the server makes it: records in any order, walked by folder and found
// by path; stylesheet download and upload; permissions; the write notifications.
TEST_F(VROReportRecords, ReportListFoldersPathsTransfersAndPermissions)
{
    const TVersion now{2016, 1};
    m_oPeer.ExpectOneWay(kReportHandle, 0);
    for (const VRO::TReport& report :
         {SampleReport(4, 0, "Zeta", false), SampleReport(1, 0, "Weekly", true),
          SampleReport(3, 0, "open", false), SampleReport(2, 1, "Open", false)})
        m_oPeer.Send(kReportHandle, 0, PeerReport(report, now, true));
    m_oPeer.Send(kReportHandle, 1, std::string());
    // Download answered in pieces (the announced length is absurd and only bounds a
    // reservation), then one refused.
    m_oPeer
        .ExpectOneWay(kReportHandle, 8,
                      [](const std::string& body, std::string& why)
                      {
                          CPeerReader reader(body);
                          if (reader.U32() != 2 || reader.U8() != 1 || reader.U8() != 0 ||
                              reader.Text() != "" || reader.Text() != "" || reader.U8() != 0)
                              why = "leading fields";
                          return why.empty();
                      })
        .Send(kReportHandle, 3, CPeerWriter().U32(0xFFFFFFFF).Get())
        .Send(kReportHandle, 4, CPeerWriter().Text("<xsl:").Get())
        .Send(kReportHandle, 4, CPeerWriter().Text("stylesheet/>").Get())
        .Send(kReportHandle, 5, std::string())
        .ExpectOneWay(kReportHandle, 8)
        .Send(kReportHandle, 7, std::string());
    // Uploads of 1025 characters (two pieces) and of none.
    auto length = [](uint32_t want)
    {
        return [want](const std::string& body, std::string& why)
        {
            CPeerReader reader(body);
            if (reader.U32() != 2 || reader.U32() != want || reader.U8() != 1)
                why = "upload header";
            return why.empty();
        };
    };
    auto piece = [](size_t want)
    {
        return [want](const std::string& body, std::string& why)
        {
            if (CPeerReader(body).Text().size() != 2 * want) // two bytes per character
                why = "piece length";
            return why.empty();
        };
    };
    m_oPeer.ExpectOneWay(kReportHandle, 9, length(1025))
        .ExpectOneWay(kReportHandle, 10, piece(1024))
        .ExpectOneWay(kReportHandle, 10, piece(1))
        .ExpectCall(kReportHandle, 11)
        .Reply(0)
        .ExpectOneWay(kReportHandle, 9, length(0))
        .ExpectCall(kReportHandle, 11)
        .Reply(0);
    // Permissions: the root rights as a bare u32, and a failed call that leaves one byte.
    m_oPeer.ExpectCall(kReportHandle, 5)
        .Reply(0, std::string("\0\0\x25", 3))
        .ExpectCall(kReportHandle, 5)
        .Reply(2)
        .ExpectCall(kReportHandle, 6)
        .Reply(0, CPeerWriter().U8(1).U16(2).U32(7).U32(0x4).U32(9).U32(0x30).Get())
        .ExpectCall(kReportHandle, 6)
        .Reply(0, CPeerWriter().U8(0).U16(0).Get())
        .ExpectCall(kReportHandle, 7,
                    [](const std::string& body, std::string& why)
                    {
                        if (body != CPeerWriter().U32(0).U16(1).U32(7).U32(0x14).Get())
                            why = "permission list";
                        return why.empty();
                    })
        .Reply(0, CPeerWriter().U32(0x34).Get());
    // Writes: a delete of an unknown id refused, an add that the server stores, an update
    // that fails.
    VRO::TReport added = SampleReport(0, 0, "Added", false);
    VRO::TReport stored = added;
    stored.ID = 50;
    m_oPeer.ExpectCall(kReportHandle, 2)
        .Reply(4)
        .ExpectCall(kReportHandle, 1,
                    [added, now](const std::string& body, std::string& why)
                    {
                        if (body != PeerReport(added, now, false))
                            why = "client form";
                        return why.empty();
                    })
        .Reply(0, PeerReport(stored, now, true))
        .ExpectCall(kReportHandle, 3)
        .Reply(9);
    Begin();
    VRO::CReportEnum* reports =
        MakeByType<VRO::CReportEnum>(VRM::OBJECT_REPORT_ENUM, kReportHandle);
    ASSERT_NE(reports, nullptr);
    EXPECT_NE(MakeByType<VRO::CXMLGenerator>(VRM::OBJECT_XML_GENERATOR, 43), nullptr);
    EXPECT_NE(MakeByType<VRO::CReportTemplateEnum>(VRM::OBJECT_REPORT_TEMPLATE_ENUM, 44), nullptr);

    // The top folder in name order; the folder's own entries; paths.
    VRO::TReport report;
    unsigned int pos = 0;
    std::vector<std::wstring> top;
    for (bool ok = reports->GetFirst(report, 0, pos); ok; ok = reports->GetNext(report, 0, pos))
        top.push_back(report.Name.ToStdWstring());
    EXPECT_EQ(top, (std::vector<std::wstring>{L"Weekly", L"Zeta", L"open"}));
    EXPECT_TRUE(reports->GetFromPath(report, Path(L"Weekly/Open")));
    EXPECT_EQ(report.ID, 2u);
    EXPECT_TRUE(reports->GetFromPath(report, Path(L"open")));
    EXPECT_EQ(report.ID, 3u);
    EXPECT_FALSE(reports->GetFromPath(report, Path(L"OPEN")));
    EXPECT_FALSE(reports->GetFromPath(report, Path(L"Weekly/open")));
    EXPECT_FALSE(reports->GetFromPath(report, Path(L"Zeta/Open")));

    VCM::CString text = L"unchanged";
    EXPECT_EQ(reports->GetReportXSLT(2, true, false, text, 0, VCM::CTimestamp(), VCM::CTimestamp(),
                                     VDB::REPORT_INTERVAL_DAY),
              0);
    EXPECT_EQ(text, L"<xsl:stylesheet/>");
    text = L"unchanged";
    EXPECT_EQ(reports->GetReportXSLT(2, true, false, text, 0, VCM::CTimestamp(), VCM::CTimestamp(),
                                     VDB::REPORT_INTERVAL_DAY),
              4);
    EXPECT_EQ(text, L"unchanged");
    EXPECT_EQ(ShownIDs().back(), "W0134");
    EXPECT_EQ(reports->SetReportXSLT(2, true, VCM::CString(L'\u00e9', 1025)), 0);
    EXPECT_EQ(reports->SetReportXSLT(2, true, VCM::CString()), 0);

    EXPECT_EQ(reports->GetRootUserPermissions(), 0x25u);
    EXPECT_EQ(reports->GetRootUserPermissions(), 0u);
    VCM::CArray<unsigned int> ids;
    VCM::CArray<unsigned int> rights;
    bool inherit = false;
    ASSERT_EQ(reports->GetPermissions(1, ids, rights, inherit), 0);
    EXPECT_TRUE(inherit);
    ASSERT_EQ(ids.GetCount(), 2);
    EXPECT_EQ(ids[1], 9u);
    EXPECT_EQ(rights[1], 0x30u);
    EXPECT_EQ(reports->GetPermissions(1, ids, rights, inherit), 0);
    EXPECT_FALSE(inherit);
    EXPECT_EQ(ids.GetCount(), 0);
    ids.Add(7);
    rights.Add(0x14);
    unsigned int mine = 0;
    EXPECT_EQ(reports->SetPermissions(0, ids, rights, mine), 0);
    EXPECT_EQ(mine, 0x34u);
    for (unsigned int i = 0; i < 70000; ++i)
    {
        ids.Add(i);
        rights.Add(0);
    }
    EXPECT_EQ(reports->SetPermissions(0, ids, rights, mine), 1); // refused, nothing sent
    EXPECT_EQ(ShownIDs().back(), "W0991");

    m_pProxy->m_aMessages.clear();
    EXPECT_EQ(reports->Delete(99), 4);
    EXPECT_EQ(reports->Add(added), 0);
    EXPECT_EQ(added.ID, 50u);
    EXPECT_EQ(reports->Update(added), 9);
    EXPECT_EQ(ShownIDs(), (std::vector<std::string>{"W0102", "I0043", "W0107"}));
    EXPECT_NE(m_pProxy->m_aMessages[0].m_strText.find(L"[Unknown]"), std::wstring::npos);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The root rights asked ahead of the list's walk: the rights call leaves first and the list's
// own request after it before any answer (the first walk), the rights are read once the walk
// is done; a walk of the kept list asks nothing more; a failed call reads 0; a walk that
// throws leaves the answer owed, and the next call gets its own.
TEST_F(VROReportRecords, RootRightsAskedAheadOfTheWalkLeaveFirstAndAreReadAfterIt)
{
    const TVersion now{2016, 1};
    m_oPeer.ExpectCall(kReportHandle, 5)
        .ExpectOneWay(kReportHandle, 0)
        .ReplyTo(0, 0, std::string("\0\0\x25", 3));
    for (const VRO::TReport& report :
         {SampleReport(2, 1, "Open", false), SampleReport(1, 0, "Weekly", true),
          SampleReport(3, 0, "open", false)})
        m_oPeer.Send(kReportHandle, 0, PeerReport(report, now, true));
    m_oPeer.Send(kReportHandle, 1, std::string())
        .ExpectCall(kReportHandle, 5)
        .Reply(0, std::string("\0\0\x48", 3))
        .ExpectCall(kReportHandle, 5)
        .Reply(2)
        .ExpectCall(kReportHandle, 5)
        .ExpectCall(kReportHandle, 5)
        .ReplyTo(3, 0, std::string("\0\0\x11", 3))
        .ReplyTo(4, 0, std::string("\0\0\x22", 3));
    Begin();
    VRO::CReportEnum* reports =
        MakeByType<VRO::CReportEnum>(VRM::OBJECT_REPORT_ENUM, kReportHandle);
    ASSERT_NE(reports, nullptr);
    auto walk = [reports]
    {
        std::vector<std::wstring> names;
        VRO::TReport report;
        unsigned int pos = 0;
        for (bool ok = reports->GetFirst(report, 0, pos); ok; ok = reports->GetNext(report, 0, pos))
            names.push_back(report.Name.ToStdWstring());
        return names;
    };
    const std::vector<std::wstring> top{L"Weekly", L"open"};
    std::vector<std::wstring> walked;
    EXPECT_EQ(reports->GetRootUserPermissions([&] { walked = walk(); }), 0x25u);
    EXPECT_EQ(walked, top);
    walked.clear();
    EXPECT_EQ(reports->GetRootUserPermissions([&] { walked = walk(); }), 0x48u);
    EXPECT_EQ(walked, top);
    EXPECT_EQ(reports->GetRootUserPermissions([] {}), 0u);
    EXPECT_THROW(reports->GetRootUserPermissions([] { throw VRM::EProgressCancel(); }),
                 VRM::EProgressCancel);
    EXPECT_EQ(reports->GetMethodCallCount(), 0);
    EXPECT_EQ(reports->GetRootUserPermissions(), 0x22u);
    EXPECT_EQ(m_pProxy->MethodCallCount(), 0u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Templates arrive unasked and in any order; the list is delivered sorted by ID, fetched
// again after a template was added; an unknown id is not found.
TEST_F(VROReportRecords, TemplateListSortedAndReloadedAfterAdd)
{
    const TVersion now{2016, 1};
    m_oPeer.WaitForTest(1).Send(kTemplateHandle, 0, std::string());
    for (uint32_t id : {30u, 10u, 20u})
        m_oPeer.Send(kTemplateHandle, 1, PeerTemplate(id, "T", now));
    m_oPeer.Send(kTemplateHandle, 2, std::string())
        .ExpectCall(kTemplateHandle, 1,
                    [](const std::string& body, std::string& why)
                    {
                        const std::string want = CPeerWriter()
                                                     .U8(4)
                                                     .Text("New")
                                                     .Text("")
                                                     .U32(0x3)
                                                     .U32(0x4000)
                                                     .U32(0)
                                                     .Text("")
                                                     .Text("<main/>")
                                                     .Text("")
                                                     .U8(2)
                                                     .Get();
                        if (body != want)
                            why = "template call";
                        return why.empty();
                    })
        .Reply(0)
        .ExpectOneWay(kTemplateHandle, 0)
        .Send(kTemplateHandle, 0, std::string());
    for (uint32_t id : {30u, 15u, 10u, 20u})
        m_oPeer.Send(kTemplateHandle, 1, PeerTemplate(id, "T", now));
    m_oPeer.Send(kTemplateHandle, 2, std::string())
        .ExpectCall(kTemplateHandle, 2)
        .Reply(0, CPeerWriter().Text("<xsl/>").Get());
    Begin();
    VRO::CReportTemplateEnum* templates =
        MakeByType<VRO::CReportTemplateEnum>(VRM::OBJECT_REPORT_TEMPLATE_ENUM, kTemplateHandle);
    ASSERT_NE(templates, nullptr);
    m_oPeer.Release(1); // the server delivers the list once the object exists
    auto ids = [templates]
    {
        std::vector<unsigned int> seen;
        VRO::TReportTemplate report;
        for (bool ok = templates->GetFirst(report); ok; ok = templates->GetNext(report))
            seen.push_back(report.ID);
        return seen;
    };
    EXPECT_EQ(ids(), (std::vector<unsigned int>{10, 20, 30}));
    VRO::TReportTemplate report;
    EXPECT_FALSE(templates->GetByID(99, report));
    EXPECT_TRUE(templates->GetByID(20, report));
    report = VRO::TReportTemplate();
    report.Type = VDB::REPORT_TYPE_TASK;
    report.Name = L"New";
    report.Flags = 0x3;
    report.ParamType = 0x4000;
    EXPECT_EQ(templates->AddTemplate(report, L"<main/>", VCM::CString()), 0);
    EXPECT_EQ(ids(), (std::vector<unsigned int>{10, 15, 20, 30}));
    VCM::CString text;
    EXPECT_EQ(templates->GetReportXSLT(15, L"n", L"p", false, text), 0);
    EXPECT_EQ(text, L"<xsl/>");
    // A stylesheet past the 16-bit string length is refused before anything is sent.
    EXPECT_EQ(templates->AddTemplate(report, VCM::CString(L'x', 70000), VCM::CString()), 1);
    EXPECT_EQ(ShownIDs().back(), "W0991");
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// An old server: template records with a one-byte parameter kind and no export type, and an
// added template sent with a one-byte parameter kind.
TEST_F(VROReportRecords, TemplateListOfAnOldServer)
{
    const TVersion old{2004, 3};
    m_oPeer.WaitForTest(1)
        .Send(kTemplateHandle, 1, PeerTemplate(5, "Old", old))
        .Send(kTemplateHandle, 2, std::string())
        .ExpectCall(kTemplateHandle, 1,
                    [](const std::string& body, std::string& why)
                    {
                        CPeerReader reader(body);
                        reader.U8();
                        reader.Text();
                        reader.Text();
                        reader.U32();
                        if (reader.U8() != 0x20 || reader.U32() != 0x7)
                            why = "one-byte parameter kind";
                        return why.empty();
                    })
        .Reply(6);
    Begin(2004, 3);
    VRO::CReportTemplateEnum* templates =
        MakeByType<VRO::CReportTemplateEnum>(VRM::OBJECT_REPORT_TEMPLATE_ENUM, kTemplateHandle);
    ASSERT_NE(templates, nullptr);
    m_oPeer.Release(1); // the server delivers the list once the object exists
    VRO::TReportTemplate report;
    ASSERT_TRUE(templates->GetFirst(report));
    EXPECT_EQ(report.ExportType, VDB::TReportRecord::EXPORT_CUSTOM);
    EXPECT_EQ(report.ParamType, 0x20u);
    EXPECT_EQ(templates->AddTemplate(report, VCM::CString(), VCM::CString()), 6);
    EXPECT_TRUE(templates->IsLoaded()); // a failed add does not ask again
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A folder's listing after every kind of change of the kept list: each folder lists what a
// walk of the whole list finds under it, in the list's order, and a listing begun before a
// change goes on from its place.
TEST_F(VROReportRecords, FolderListingsFollowEveryChangeOfTheList)
{
    const TVersion now{2016, 1};
    m_oPeer.ExpectOneWay(kReportHandle, 0);
    for (const VRO::TReport& report :
         {SampleReport(1, 0, "Weekly", true), SampleReport(2, 1, "Open", false),
          SampleReport(3, 0, "open", false), SampleReport(4, 0, "Daily", true),
          SampleReport(5, 4, "Bugs", false), SampleReport(6, 1, "Closed", false)})
        m_oPeer.Send(kReportHandle, 0, PeerReport(report, now, true));
    m_oPeer.Send(kReportHandle, 1, std::string());
    Begin();
    VRO::CReportEnum* reports =
        MakeByType<VRO::CReportEnum>(VRM::OBJECT_REPORT_ENUM, kReportHandle);
    ASSERT_NE(reports, nullptr);
    auto listed = [reports](unsigned int folder)
    {
        std::vector<unsigned int> ids;
        VRO::TReport report;
        unsigned int pos = 0;
        for (bool ok = reports->GetFirst(report, folder, pos); ok;
             ok = reports->GetNext(report, folder, pos))
            ids.push_back(report.ID);
        return ids;
    };
    auto walked = [reports](unsigned int folder)
    {
        std::vector<unsigned int> ids;
        VRO::TReport report;
        unsigned int pos = 0;
        for (bool ok = reports->GetFirst(report, pos); ok; ok = reports->GetNext(report, pos))
            if (report.ParentID == folder)
                ids.push_back(report.ID);
        return ids;
    };
    struct TChange
    {
        const char* m_pName;
        std::function<void()> m_fDo;
    };
    const std::vector<TChange> changes = {
        {"as fetched", [] {}},
        {"a report added to a folder",
         [&] { reports->AddRec(SampleReport(7, 4, "Alpha", false)); }},
        {"a folder added at the top", [&] { reports->AddRec(SampleReport(8, 0, "Aaa", true)); }},
        {"a report moved to another folder",
         [&] { reports->UpdateRec(SampleReport(2, 4, "Open", false)); }},
        {"a report renamed so that it sorts first",
         [&] { reports->UpdateRec(SampleReport(6, 1, "A", false)); }},
        {"a report removed", [&] { reports->DeleteRec(5); }},
        {"the folder's last report removed", [&] { reports->DeleteRec(6); }},
        {"a report under a folder that is not there",
         [&] { reports->AddRec(SampleReport(9, 77, "Stray", false)); }},
    };
    for (const TChange& change : changes)
    {
        change.m_fDo();
        for (unsigned int folder : {0u, 1u, 4u, 8u, 77u, 99u})
            EXPECT_EQ(listed(folder), walked(folder)) << change.m_pName << ", folder " << folder;
    }
    EXPECT_EQ(listed(4), (std::vector<unsigned int>{7, 2}));
    EXPECT_TRUE(listed(1).empty());
    EXPECT_EQ(listed(77), (std::vector<unsigned int>{9}));

    // A listing begun before a record is added to its folder goes on from its place in the
    // list as it now stands.
    VRO::TReport report;
    unsigned int pos = 0;
    ASSERT_TRUE(reports->GetFirst(report, 4, pos));
    EXPECT_EQ(report.ID, 7u);
    reports->AddRec(SampleReport(10, 4, "Zed", false));
    std::vector<unsigned int> rest;
    while (reports->GetNext(report, 4, pos))
        rest.push_back(report.ID);
    EXPECT_EQ(rest, (std::vector<unsigned int>{2, 10}));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
