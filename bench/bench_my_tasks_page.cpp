// The My Tasks page of 2,000 entries: the text of the page built from templates shaped like
// the archive's, every value escaped, each of the six sections sorted and cut to 5 rows (the
// default), and once with every row shown. The page is built on the GUI thread at every
// change of My Work, so it must stay well below a frame's worth of time.

#include "vwxprojects/VWXMyTasksPage.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using namespace TARNIX;
using namespace TARNIX::VWX;

// Measures the making of the page's text alone, with no window and no server. Entries() makes the
// input before the timed loop starts; in each pass BuildMyTasksPage gets Template as its means of
// finding a template by file name and composes the page anew. The template table is shared by the
// passes and stays as first built. The benchmark's argument is the row limit given to the
// sections.
constexpr int kEntries = 2000;

const std::map<std::wstring, std::wstring>& Templates()
{
    // Built at the first call and kept, so later passes pay only for the lookup. The slash-star
    // marks stand inside string literals, so they are text for the page builder and not C++
    // comments.
    static const std::map<std::wstring, std::wstring> templates = {
        {L"MyTasks.html",
         L"<html><body><b>/*repository_name*/</b> on /*repository_server*/ /*In Progress*/ "
         L"/*Assigned*/ /*Group*/ /*Pending Merge*/ /*Conflict Merge*/ /*Completed Features*/"
         L"</body></html>"},
        {L"MyTasks_Task_Table.html",
         L"<table><tr><td><b>/*Title*/</b></td><td><a href=\"/*Table*/#Close\">Close</a></td>"
         L"</tr>/*Rows*/</table>"},
        {L"MyTasks_Merge_Table.html",
         L"<table><tr><td><b>/*Title*/</b></td><td><a href=\"/*Table*/#Close\">Close</a></td>"
         L"</tr>/*Rows*/</table>"},
        {L"MyTasks_PendingMerge_Table.html", L"<table>/*Rows*/</table>"},
        {L"MyTasks_InProgress_Row.html",
         L"<tr><td>/*ID*/ <a href=\"InProgress#Properties:/*NodeID*/\">/*Name*/</a> /*Path*/ "
         L"/*Priority*/ /*Workspace*/</td><td><a href=\"InProgress#Start:/*NodeID*/\">Open</a>"
         L"</td></tr>"},
        {L"MyTasks_Assigned_Row.html",
         L"<tr><td>/*ID*/ <a href=\"Assigned#Properties:/*NodeID*/\">/*Name*/</a> /*Path*/ "
         L"/*Priority*/</td><td><a href=\"Assigned#Start:/*NodeID*/\">Start</a></td></tr>"},
        {L"MyTasks_Group_Row.html", L"<tr><td>/*ID*/ /*Name*/ /*Path*/ /*Priority*/</td></tr>"},
        {L"MyTasks_PendingMerge_Row.html", L"<tr><td>/*Name*/ /*Path*/ /*Count*/</td></tr>"},
        {L"MyTasks_ConflictMerge_Row.html", L"<tr><td>/*Name*/ /*Path*/</td></tr>"},
        {L"MyTasks_CompletedFeatures_Row.html",
         L"<tr><td>/*ID*/ /*Name*/ /*Path*/ /*Priority*/</td></tr>"},
        {L"MyTasks_Empty.html", L"<p>Nothing to work on.</p>"},
    };
    return templates;
}

VCM::CString Template(const wchar_t* name)
{
    const auto found = Templates().find(name);
    // An unknown name gives an empty string, not an error or an exception.
    return found == Templates().end() ? VCM::CString() : VCM::CString(found->second.c_str());
}

std::vector<TMyTasksPageEntry> Entries()
{
    std::vector<TMyTasksPageEntry> entries;
    for (int i = 0; i < kEntries; ++i)
    {
        TMyTasksPageEntry entry;
        // Deals the entries out in turn: with six sections, 2,000 entries give the first two 334
        // and the others 333.
        entry.m_eSection = static_cast<EMyTasksSection>(i % MY_TASKS_SECTIONS);
        entry.m_nNodeID = 1000u + static_cast<unsigned int>(i);
        // Gives 1, 3, 5, 2, 4 for i = 0 to 4 and then repeats. Within one section, where i steps
        // by 6, the order is the same, so priorities arrive unsorted.
        entry.m_nPriority = static_cast<unsigned int>(1 + (i * 7) % 5);
        entry.m_strID = VCM::CString(wxString::Format(L"Web/%d", i));
        // The angle brackets, quotes and ampersand have a meaning in HTML, so each name gives the
        // escaping real work.
        entry.m_strName = VCM::CString(wxString::Format(L"Fix <the> \"login\" & form %d", i));
        entry.m_strPriority = VCM::CString(wxString::Format(L"%u", entry.m_nPriority));
        entry.m_strWorkspace = L"my-workspace";
        entry.m_strPath = L"Web/Version 2.1/Login";
        entry.m_strCount = L"3";
        entries.push_back(entry);
    }
    return entries;
}

void BM_MyTasksPage(benchmark::State& state)
{
    const std::vector<TMyTasksPageEntry> entries = Entries();
    TMyTasksPageLimits limits;
    for (int& limit : limits.m_aLimit)
        limit = static_cast<int>(state.range(0));
    size_t bytes = 0;
    for (auto _ : state)
    {
        const VCM::CString page = BuildMyTasksPage(Template, L"Main", L"host", entries, limits);
        bytes = page.length();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["entries"] = kEntries;
    state.counters["page_chars"] = static_cast<double>(bytes);
}
// A limit of 5 cuts the sections; kEntries is above the 334 rows a section can hold, so nothing is
// cut.
BENCHMARK(BM_MyTasksPage)->Arg(5)->Arg(kEntries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
