#include "vro/VROReposView.h"

#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueFileEnum.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROIssueViewEnum.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReportTemplateEnum.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROUserIssueEnum.h"
#include "vro/VROXMLGenerator.h"

namespace TARNIX::VRO
{

namespace
{

bool AtLeast(VRM::IConnectionProxyBase* proxy, int major, int minor, int patch = 0)
{
    return proxy && proxy->IsServerVersionAtLeast(major, minor, patch, true);
}

VCM::CProperties CountOf(unsigned int count)
{
    VDB::CFilterSet filter;
    filter.SetCount(count);
    return filter.GetProperties();
}

} // namespace

CIssueEnum* CReposView::GetIssueEnum(const VCM::CString& filter, bool a, bool b)
{
    return GetIssueEnum(filter, a, b, IssueCount());
}

CIssueEnum* CReposView::GetIssueEnum(const VCM::CString& filter, bool a, bool b, unsigned int count)
{
    VCM::CBuffer args;
    args.Add(filter);
    args.Add(CountOf(count));
    args.Add(a);
    args.Add(b);
    return CallForObject<CIssueEnum>(METHOD_GET_ISSUE_ENUM, args, VRM::OBJECT_ISSUE_ENUM);
}

CIssueEnum* CReposView::GetIssueEnum(unsigned int issueID)
{
    VCM::CBuffer args;
    args.Add(issueID);
    return CallForObject<CIssueEnum>(METHOD_GET_ISSUE_ENUM_FROM_ID, args, VRM::OBJECT_ISSUE_ENUM);
}

CIssueHistoryEnum* CReposView::GetIssueHistoryEnum()
{
    return Cached<CIssueHistoryEnum>(METHOD_GET_ISSUE_HISTORY_ENUM, VRM::OBJECT_ISSUE_HISTORY_ENUM);
}

CIssueViewEnum* CReposView::GetIssueViewEnum()
{
    return Cached<CIssueViewEnum>(METHOD_GET_ISSUE_VIEW_ENUM, VRM::OBJECT_ISSUE_VIEW_ENUM);
}

CIssuePermissionEnum* CReposView::GetIssuePermissionEnum()
{
    return Cached<CIssuePermissionEnum>(METHOD_GET_ISSUE_PERMISSION_ENUM,
                                        VRM::OBJECT_ISSUE_PERMISSION_ENUM);
}

CIssueEnum* CReposView::GetIssueSearchEnum(const VCM::CString& text, bool flag,
                                           const VCM::CArray<unsigned int>& ids)
{
    VCM::CBuffer args;
    args.Add(text);
    args.Add(flag);
    args.Add(static_cast<unsigned int>(ids.GetCount()));
    for (int i = 0; i < ids.GetCount(); ++i)
        args.Add(ids[i]);
    return CallForObject<CIssueEnum>(METHOD_GET_ISSUE_SEARCH_ENUM, args, VRM::OBJECT_ISSUE_ENUM);
}

CIssueEnum* CReposView::GetMergedIssueEnum(unsigned int integStreamID, unsigned int id,
                                           VDB::TFilterGetType getType)
{
    VCM::CBuffer args;
    args.Add(id);
    VDB::CFilterSet filter;
    filter.SetGetType(getType);
    filter.SetIntegStreamID(integStreamID);
    args.Add(filter.GetProperties());
    return CallForObject<CIssueEnum>(METHOD_GET_MERGED_ISSUE_ENUM, args, VRM::OBJECT_ISSUE_ENUM);
}

CIssueEnum* CReposView::IssueSelection(const VCM::CString& filter, bool a, bool b, bool c, bool d)
{
    VCM::CBuffer args;
    args.Add(filter);
    args.Add(CountOf(IssueCount()));
    args.Add(a);
    args.Add(b);
    args.Add(c);
    args.Add(d);
    return CallForObject<CIssueEnum>(METHOD_GET_ISSUE_SELECTION, args, VRM::OBJECT_ISSUE_ENUM);
}

CIssueEnum* CReposView::GetIssueEnumEx(const VCM::CString& filter, bool last)
{
    return IssueSelection(filter, false, false, false, last);
}

CIssueEnum* CReposView::GetMyIssuesEnum(bool first, bool last)
{
    return IssueSelection(VCM::CString(), first, true, false, last);
}

CIssueEnum* CReposView::GetAllIssuesEnum(bool last)
{
    if (!AtLeast(Reporter(), 2006, 2))
        return nullptr;
    return IssueSelection(VCM::CString(), false, false, true, last);
}

CIssueFilePendingEnum* CReposView::GetIssueFileEnum(bool pending)
{
    if (pending && !AtLeast(Reporter(), 2011, 2))
        return nullptr;
    VCM::CBuffer args;
    args.Add(pending);
    return CallForObject<CIssueFilePendingEnum>(METHOD_GET_ISSUE_FILE_ENUM, args,
                                                VRM::OBJECT_ISSUE_FILE_PENDING_ENUM);
}

CIssueEnum* CReposView::GetIssueEnumFromRef(const VCM::CString& reference)
{
    VRM::IConnectionProxyBase* proxy = Reporter();
    if (!AtLeast(proxy, 2005, 4))
    {
        if (proxy)
            proxy->ReportMessage(kMsgIssueRefNeedsNewerServer);
        return nullptr;
    }
    VCM::CBuffer args;
    args.Add(reference);
    return CallForObject<CIssueEnum>(METHOD_GET_ISSUE_ENUM_FROM_REF, args, VRM::OBJECT_ISSUE_ENUM);
}

CIssueEnum* CReposView::GetIssueChildEnum(unsigned int issueID, bool flag)
{
    if (!AtLeast(Reporter(), 2007, 1, 0))
        return nullptr;
    VCM::CBuffer args;
    args.Add(issueID);
    args.Add(flag);
    return CallForObject<CIssueEnum>(METHOD_GET_ISSUE_CHILD_ENUM, args, VRM::OBJECT_ISSUE_ENUM);
}

CIssueEnum* CReposView::GetIssueParentEnum(unsigned int issueID)
{
    if (!AtLeast(Reporter(), 2007, 1, 2))
        return nullptr;
    VCM::CBuffer args;
    args.Add(issueID);
    return CallForObject<CIssueEnum>(METHOD_GET_ISSUE_PARENT_ENUM, args, VRM::OBJECT_ISSUE_ENUM);
}

bool CReposView::UpdateUserIssueTbl(const VCM::CString& filter)
{
    CIssueEnum* issues = GetIssueEnum(filter, false, false);
    if (!issues)
        return false;
    // The list lives as long as the server keeps its handle; hold it for the sync.
    VCM::TObjectInvokeRef<CIssueEnum> hold(issues);
    CUserIssueEnum* table = m_pProxy ? m_pProxy->GetUserIssueEnum() : nullptr;
    return table && table->SyncWithIssues(*issues);
}

unsigned int CReposView::AsyncGetIssueEnum(const VCM::CString& filter, bool a, bool b, bool c)
{
    VCM::CBuffer args;
    args.Add(filter);
    args.Add(CountOf(IssueCount()));
    args.Add(a);
    args.Add(b);
    args.Add(false);
    args.Add(c);
    return AsyncMethodCall(METHOD_GET_ISSUE_SELECTION, args);
}

CIssueEnum* CReposView::AsyncGetIssueEnumReply(VCM::CBuffer& reply)
{
    return static_cast<CIssueEnum*>(
        ObjectOfReply(reply, VRM::OBJECT_ISSUE_ENUM, &CIssueEnum::ms_classInfo));
}

// The user issue table of the view proxy ------------------------------------------------------

namespace
{

// A table of the proxy's repository on the process's connection database, read by init.
template <class F>
std::shared_ptr<CUserIssueEnum> OpenTable(VRM::IConnectionProxyBase* connection,
                                          unsigned int reposID,
                                          std::shared_ptr<CConnectionIssueTexts>& texts, F init)
{
    VRM::CConnectDB* db = VRM::CConnectDB::GetDB();
    if (!db)
        return {};
    if (!texts)
        texts = std::make_shared<CConnectionIssueTexts>(connection);
    auto table = std::make_shared<CUserIssueEnum>(connection, reposID, db, texts.get());
    if (!init(*table))
        return {};
    return table;
}

} // namespace

CUserIssueEnum* CReposViewProxy::GetUserIssueEnum()
{
    if (m_pUserIssues && !m_bIssuesForMapping)
        return m_pUserIssues.get();
    m_pUserIssues.reset();
    m_pUserIssues = OpenTable(m_pConnection, GetID(), m_pIssueTexts,
                              [](CUserIssueEnum& table) { return table.Initialise(); });
    m_bIssuesForMapping = false;
    return m_pUserIssues.get();
}

CUserIssueEnum* CReposViewProxy::GetUserIssueEnumForMapping(unsigned int mappingID)
{
    if (m_pUserIssues && m_bIssuesForMapping && m_nIssueMappingID == mappingID)
        return m_pUserIssues.get();
    m_pUserIssues.reset();
    m_pUserIssues = OpenTable(m_pConnection, GetID(), m_pIssueTexts,
                              [mappingID](CUserIssueEnum& table)
                              { return table.InitialiseForMapping(mappingID); });
    m_bIssuesForMapping = m_pUserIssues != nullptr;
    m_nIssueMappingID = mappingID;
    return m_pUserIssues.get();
}

void CReposViewProxy::ActivateIssues(const VCM::CArray<unsigned int>& issueIDs,
                                     unsigned int mappingID)
{
    CUserIssueEnum* table = GetUserIssueEnum();
    if (!table || !table->BeginChanges())
        return;
    for (int i = 0; i < issueIDs.GetCount(); ++i)
    {
        TUserIssue row;
        if (!table->GetByID(issueIDs[i], row))
            continue;
        row.ActiveMappingID = mappingID;
        table->UpdateIssue(row);
    }
    if (table->FinaliseChanges())
        Refresh();
}

// Reports -------------------------------------------------------------------------------------

CReportEnum* CReposView::GetReportEnum()
{
    return Cached<CReportEnum>(METHOD_GET_REPORT_ENUM, VRM::OBJECT_REPORT_ENUM);
}

CXMLGenerator* CReposView::GetXMLGenerator()
{
    return Cached<CXMLGenerator>(METHOD_GET_XML_GENERATOR, VRM::OBJECT_XML_GENERATOR);
}

CReportTemplateEnum* CReposView::GetReportTemplateEnum()
{
    return Cached<CReportTemplateEnum>(METHOD_GET_REPORT_TEMPLATE_ENUM,
                                       VRM::OBJECT_REPORT_TEMPLATE_ENUM);
}

} // namespace TARNIX::VRO
