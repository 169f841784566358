#include "vwxprojects/VWXMyTasksPage.h"

#include "vwx/frame/VWXHTMLWindow.h"

#include <wx/string.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{

struct TSectionInfo
{
    const wchar_t* m_pszPagePlaceholder;
    const wchar_t* m_pszLink;
    const wchar_t* m_pszTitle; // null: the table has no title
    const wchar_t* m_pszTable;
    const wchar_t* m_pszRow;
};

// In the order of EMyTasksSection.
const TSectionInfo kSections[MY_TASKS_SECTIONS] = {
    {L"/*In Progress*/", L"InProgress", L"WORKING TASKS", L"MyTasks_Task_Table.html",
     L"MyTasks_InProgress_Row.html"},
    {L"/*Assigned*/", L"Assigned", L"ASSIGNED TASKS", L"MyTasks_Task_Table.html",
     L"MyTasks_Assigned_Row.html"},
    {L"/*Group*/", L"Group", L"GROUP TASKS", L"MyTasks_Task_Table.html", L"MyTasks_Group_Row.html"},
    {L"/*Pending Merge*/", L"PendingMerge", nullptr, L"MyTasks_PendingMerge_Table.html",
     L"MyTasks_PendingMerge_Row.html"},
    {L"/*Conflict Merge*/", L"ConflictMerge", L"UPDATE CONFLICTS", L"MyTasks_Merge_Table.html",
     L"MyTasks_ConflictMerge_Row.html"},
    {L"/*Completed Features*/", L"CompletedFeatures", L"PENDING FEATURES",
     L"MyTasks_Merge_Table.html", L"MyTasks_CompletedFeatures_Row.html"},
};

void ReplaceAll(VCM::CString& text, const wchar_t* placeholder, const VCM::CString& value)
{
    text.Replace(placeholder, value, true);
}

void ReplaceFirst(VCM::CString& text, const wchar_t* placeholder, const VCM::CString& value)
{
    text.Replace(placeholder, value, false);
}

VCM::CString Row(const VCM::CString& rowTemplate, const TMyTasksPageEntry& entry)
{
    VCM::CString row = rowTemplate;
    ReplaceAll(row, L"/*NodeID*/", VCM::CString(wxString::Format(L"%u", entry.m_nNodeID)));
    const VCM::CString name = CHTMLWindow::EscapeText(entry.m_strName);
    const VCM::CString path = CHTMLWindow::EscapeText(entry.m_strPath);
    switch (entry.m_eSection)
    {
    case EMyTasksSection::PENDING_MERGE:
        ReplaceAll(row, L"/*Name*/", name);
        ReplaceAll(row, L"/*Count*/", CHTMLWindow::EscapeText(entry.m_strCount));
        break;
    case EMyTasksSection::CONFLICT_MERGE:
        ReplaceAll(row, L"/*Name*/", name);
        break;
    case EMyTasksSection::WORKING:
        ReplaceAll(row, L"/*Workspace*/", CHTMLWindow::EscapeText(entry.m_strWorkspace));
        [[fallthrough]];
    default:
        ReplaceAll(row, L"/*ID*/", CHTMLWindow::EscapeText(entry.m_strID));
        ReplaceAll(row, L"/*Name*/", name);
        ReplaceAll(row, L"/*Priority*/", CHTMLWindow::EscapeText(entry.m_strPriority));
        break;
    }
    ReplaceFirst(row, L"/*Path*/", path);
    return row;
}

} // namespace

const wchar_t* MyTasksSectionLink(EMyTasksSection section)
{
    return kSections[static_cast<int>(section)].m_pszLink;
}

int CompareMyTasksEntries(const TMyTasksPageEntry& a, const TMyTasksPageEntry& b)
{
    if (a.m_nPriority != b.m_nPriority)
        return a.m_nPriority < b.m_nPriority ? -1 : 1;
    const int names = a.m_strName.CompareNoCase(b.m_strName.wc_str());
    if (names != 0)
        return names < 0 ? -1 : 1;
    if (a.m_nNodeID != b.m_nNodeID)
        return a.m_nNodeID < b.m_nNodeID ? -1 : 1;
    return 0;
}

VCM::CString BuildMyTasksPage(const TMyTasksTemplates& templates, const VCM::CString& reposName,
                              const VCM::CString& serverName,
                              std::vector<TMyTasksPageEntry> entries,
                              const TMyTasksPageLimits& limits, const TMyTasksEntryTexts& texts)
{
    std::vector<TMyTasksPageEntry> bySection[MY_TASKS_SECTIONS];
    for (TMyTasksPageEntry& entry : entries)
        bySection[static_cast<int>(entry.m_eSection)].push_back(std::move(entry));

    VCM::CString page = templates(L"MyTasks.html");
    ReplaceAll(page, L"/*repository_name*/", CHTMLWindow::EscapeText(reposName));
    ReplaceAll(page, L"/*repository_server*/", CHTMLWindow::EscapeText(serverName));

    VCM::CString tables[MY_TASKS_SECTIONS];
    for (int i = 0; i < MY_TASKS_SECTIONS; ++i)
    {
        std::vector<TMyTasksPageEntry>& rows = bySection[i];
        const int limit = limits.m_aLimit[i];
        if (rows.empty() || limit < 1)
            continue;
        // Only the rows shown need their places: the first ones in order, the rest left as
        // they fall (a section of 2,000 tasks shows 5 by default).
        const size_t shown = std::min(rows.size(), static_cast<size_t>(limit));
        std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(shown),
                          rows.end(),
                          [](const TMyTasksPageEntry& a, const TMyTasksPageEntry& b)
                          { return CompareMyTasksEntries(a, b) < 0; });
        const TSectionInfo& info = kSections[i];
        const VCM::CString rowTemplate = templates(info.m_pszRow);
        VCM::CString table = templates(info.m_pszTable);
        if (info.m_pszTitle)
        {
            ReplaceFirst(table, L"/*Title*/", info.m_pszTitle);
            ReplaceAll(table, L"/*Table*/", info.m_pszLink);
        }
        VCM::CString rowsText;
        for (size_t row = 0; row < shown; ++row)
        {
            if (texts)
                texts(rows[row]);
            rowsText += Row(rowTemplate, rows[row]);
        }
        ReplaceAll(table, L"/*Rows*/", rowsText);
        tables[i] = table;
    }

    bool nothingElse = true;
    for (int i = 0; i < MY_TASKS_SECTIONS; ++i)
        if (i != static_cast<int>(EMyTasksSection::ASSIGNED) && !bySection[i].empty())
            nothingElse = false;
    VCM::CString& assigned = tables[static_cast<int>(EMyTasksSection::ASSIGNED)];
    if (assigned.IsEmpty() && nothingElse)
        assigned = templates(L"MyTasks_Empty.html");
    for (int i = 0; i < MY_TASKS_SECTIONS; ++i)
        ReplaceAll(page, kSections[i].m_pszPagePlaceholder, tables[i]);
    return page;
}

} // namespace TARNIX::VWX
