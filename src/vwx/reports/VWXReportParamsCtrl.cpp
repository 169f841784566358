/*
 * Chooses the control that edits a report's parameters. A fixed table lists the supported types,
 * and a map kept in the application's services holds the function that builds each control. Makers
 * have to be registered before a host asks for a control, and every request is checked against
 * both the table and the map. The closing function stands apart: it ties the state of three row
 * buttons to callbacks.
 */
#include "vwxreports/VWXReportParamsCtrl.h"
#include "vwx/services/VWXServices.h"

#include <wx/event.h>
#include <wx/xrc/xmlres.h>

#include <iterator>
#include <map>

namespace TARNIX::VWX
{

namespace
{

const CReportParamsCtrls::TRow kParamTypes[] = {
    {2, L"Issue", "CReportStateParamsCtrl"},
    {4, L"Issue Action", "CReportStateParamsCtrl"},
    {8, L"Issue Details", "CReportStateParamsCtrl"},
    {16, L"Issue by Custom Field", "CReportStateParamsCtrl"},
    {32, L"Issue Action Trend", "CReportActionTrendParamsCtrl"},
    {64, L"Issue User Action Trend", "CReportUserActionTrendParamsCtrl"},
    {128, L"Issue State Distribution", "CReportStateDistributionParamsCtrl"},
    {256, L"Changeset", "CReportChangesetParamsCtrl"},
    {512, L"Changeset Items", "CReportChangesetParamsCtrl"},
    {1024, L"Changeset by User", "CReportUserChangesetParamsCtrl"},
    {2048, L"Changeset Items by User", "CReportUserChangesetParamsCtrl"},
    {4096, L"Changeset Release Notes", "CReportRlsNoteChangesetParamsCtrl"},
    {8192, L"Changeset Items Release Notes", "CReportRlsNoteChangesetParamsCtrl"},
    {0x4000, L"Issue Release Notes", "CReportRlsNoteIssueParamsCtrl"},
};

std::map<VDB::TReportParamType, CReportParamsCtrls::TMaker>& Makers()
{
    return Services().Get<CReportParamsCtrls>().m_aMakers;
}

} // namespace

const CReportParamsCtrls::TRow* CReportParamsCtrls::GetRows(int& count)
{
    count = static_cast<int>(std::size(kParamTypes));
    return kParamTypes;
}

const CReportParamsCtrls::TRow* CReportParamsCtrls::Find(VDB::TReportParamType type)
{
    // Compares whole values, not bits: 4 finds "Issue Action", while 6 (2 | 4) matches no row.
    for (const TRow& row : kParamTypes)
        if (row.m_nType == type)
            return &row;
    return nullptr;
}

void CReportParamsCtrls::SetMaker(VDB::TReportParamType type, TMaker maker)
{
    // A type without a row is ignored silently; a second call for the same type replaces the
    // earlier maker.
    if (Find(type))
        m_aMakers[type] = std::move(maker);
}

bool CReportParamsCtrls::HasMaker(VDB::TReportParamType type)
{
    auto found = Makers().find(type);
    // An empty function counts as no maker, since calling one would throw.
    return found != Makers().end() && found->second;
}

CReportParamsCtrlBase* CReportParamsCtrls::Make(VDB::TReportParamType type, wxWindow* parent,
                                                CReposNodeFactory* factory, bool readOnly)
{
    if (!Find(type) || !HasMaker(type))
        return nullptr;
    // operator[] would insert an empty maker for a missing type; the HasMaker test above rules
    // that out.
    return Makers()[type](parent, factory, readOnly);
}

void BindRowMoveButtons(wxEvtHandler& owner, std::function<bool()> readOnly,
                        std::function<std::vector<long>()> selected, std::function<long()> count)
{
    // The lambdas hold copies of the callbacks, so whatever those refer to must live as long as
    // the bindings on owner.
    owner.Bind(
        wxEVT_UPDATE_UI,
        [readOnly, selected](wxUpdateUIEvent& event)
        { event.Enable(!readOnly() && !selected().empty()); },
        XRCID("btnDelete"));
    auto moveRule = [readOnly, selected, count](wxUpdateUIEvent& event, bool up)
    {
        const std::vector<long> rows = selected();
        const bool one = !readOnly() && rows.size() == 1;
        // With 3 rows, selected row 2 can go up (2 > 0) but not down (2 + 1 < 3 is false). Testing
        // `one` first keeps rows[0] from being read on an empty selection.
        event.Enable(one && (up ? rows[0] > 0 : rows[0] + 1 < count()));
    };
    owner.Bind(
        wxEVT_UPDATE_UI, [moveRule](wxUpdateUIEvent& event) { moveRule(event, true); },
        XRCID("btnUp"));
    owner.Bind(
        wxEVT_UPDATE_UI, [moveRule](wxUpdateUIEvent& event) { moveRule(event, false); },
        XRCID("btnDown"));
}

} // namespace TARNIX::VWX
