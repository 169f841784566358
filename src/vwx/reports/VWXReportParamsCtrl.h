#pragma once

// What every report parameter control offers its two hosts, the report wizard's parameters
// page and the report sheet's XSLT page: the parameter text and report properties of its
// state, its window and a check before the host saves. A control is a window (its first base)
// and this interface (its second); the host keeps only this base.
//
// The chooser is one table, a row per parameter type with the maker of its control; both
// hosts make their control through it, so a report shows the same control in both. A type
// without a row, or whose row has no maker yet, makes no control.

#include "vcm/VCMString.h"
#include "vdb/VDBException.h"
#include "vdb/VDBReportProperties.h"

#include <functional>
#include <map>
#include <vector>

class wxEvtHandler;
class wxWindow;

namespace TARNIX::VRO
{
struct TReport;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CReportParamsCtrlBase
{
public:
    CReportParamsCtrlBase(CReposNodeFactory* factory, bool readOnly)
        : m_pFactory(factory), m_bReadOnly(readOnly)
    {
    }
    virtual ~CReportParamsCtrlBase() = default;
    CReportParamsCtrlBase(const CReportParamsCtrlBase&) = delete;
    CReportParamsCtrlBase& operator=(const CReportParamsCtrlBase&) = delete;

    virtual VCM::CString GetParams() const = 0;
    virtual VDB::CReportProperties GetProperties() const { return VDB::CReportProperties(); }
    // Once, after construction: with isNew the defaults of the type (params ignored), else
    // the stored text and the report's properties. templateID: the template a new report is
    // made from (0: none).
    virtual void CreateControls(VDB::TReportParamType type, const VRO::TReport& report,
                                unsigned int templateID, const VCM::CString& params,
                                bool isNew) = 0;
    virtual wxWindow* GetWindow() = 0;
    // False after telling the user what is missing.
    virtual bool IsOk() const = 0;

    bool IsReadOnly() const { return m_bReadOnly; }
    CReposNodeFactory* GetReposFactory() const { return m_pFactory; }

private:
    CReposNodeFactory* m_pFactory; // not owned
    bool m_bReadOnly;
};

// A group of the program's services (VWXServices.h), filled by the reports' family; the static
// functions read the application's.
struct CReportParamsCtrls
{
    using TMaker = std::function<CReportParamsCtrlBase*(wxWindow* parent,
                                                        CReposNodeFactory* factory, bool readOnly)>;

    struct TRow
    {
        VDB::TReportParamType m_nType;
        const wchar_t* m_pszLabel;
        const char* m_pszClass; // the class that serves the type
    };

    // The parameter types with a control, in the order of their bits.
    static const TRow* GetRows(int& count);
    // The row of the type; null for a type without a control (1, 0, several bits).
    static const TRow* Find(VDB::TReportParamType type);
    // Registers the maker of a type's control (at start-up).
    void SetMaker(VDB::TReportParamType type, TMaker maker);
    static bool HasMaker(VDB::TReportParamType type);
    // The type's control on `parent`; null when the type has none.
    static CReportParamsCtrlBase* Make(VDB::TReportParamType type, wxWindow* parent,
                                       CReposNodeFactory* factory, bool readOnly);

    std::map<VDB::TReportParamType, TMaker> m_aMakers;
};

// The enabling of a row list's "btnDelete" (rows selected) and "btnUp" / "btnDown" (one selected
// row that can move that way), none of them on a read-only control; the rows as `selected` gives
// them, out of `count`.
void BindRowMoveButtons(wxEvtHandler& owner, std::function<bool()> readOnly,
                        std::function<std::vector<long>()> selected, std::function<long()> count);

} // namespace TARNIX::VWX
