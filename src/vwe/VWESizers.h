#pragma once

// The sizer elements: vertical and horizontal boxes and the flexible grid. Each is at once the
// toolkit's sizer that lays out the design and an element of the form's tree.

#include "vwe/VWECtrlBase.h"

#include <wx/sizer.h>

namespace TARNIX::VWE
{

class CBoxSizer : public wxBoxSizer, public CSizerCtrlBase
{
public:
    CBoxSizer(CDisplayPanel* canvas, CCtrlBase* parent, bool vertical);

    VCM::CString GetTreeText() override;
    int GetTreeImage() override { return 86; }
    int GetChildAlignment() const override;
    wxSizer* GetSizer() override { return this; }
};

class CFlexGridSizer : public wxFlexGridSizer, public CSizerCtrlBase
{
public:
    CFlexGridSizer(CDisplayPanel* canvas, CCtrlBase* parent);

    VCM::CString GetTreeText() override { return L"FlexGrid Sizer"; }
    int GetTreeImage() override { return 86; }
    void GetProperties(CProperties& bag) override;
    void UpdateFromProperties(CProperties& bag) override;
    int GetChildAlignment() const override { return 2; }
    wxSizer* GetSizer() override { return this; }

    VCM::CArray<unsigned int> GrowableCols() const { return m_aGrowableCols; }
    VCM::CArray<unsigned int> GrowableRows() const { return m_aGrowableRows; }
    // "0,2": the indices in order, no blanks; empty for none.
    static VCM::CString CreateStringFromArray(const VCM::CArray<unsigned int>& list);
    // Refills the list from such a text: pieces trimmed, empty ones 0, non-numbers skipped.
    static void FillArrayFromString(VCM::CArray<unsigned int>& list, const VCM::CString& text);

private:
    VCM::CArray<unsigned int> m_aGrowableCols; // in the order entered
    VCM::CArray<unsigned int> m_aGrowableRows;
};

} // namespace TARNIX::VWE
