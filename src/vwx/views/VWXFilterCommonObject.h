#pragma once

#include "vwx/views/VWXFilterObject.h"

namespace TARNIX::VWX
{

// The text filter over one list column or all of them. The text matches anywhere in a cell,
// ignoring case; a text holding '*' or '?' is a pattern that must cover the whole cell ('*'
// any run, '?' one character, '\' makes the next character literal). Every other character,
// '.', '[' and '{' included, stands for itself, and a cell starting with '.' matches like any
// other.
class CFilterCommonObject : public CFilterObject
{
public:
    CFilterCommonObject(CPerspectivePtr psp, CNodePtr node) : CFilterObject(psp, node) {}

    wxMenu* GetMenu() override;
    void SetFilterString(const VCM::CString& text) override;
    bool IncludeChild(CNodePtr child) override;
    void Initialise() override;
    // Radio entries: one per column (at most 19), then All.
    virtual wxMenu* ConstructMenu(int columns);

    // Whether the text matches the filter string (both as typed).
    static bool MatchFilter(const VCM::CString& filter, const VCM::CString& text);

protected:
    // Whether the text matches the current filter string.
    bool CompareToWildFilter(const VCM::CString& text);
    // Checks the menu's entry of the current selection.
    void CheckSelection(wxMenu* menu);
};

} // namespace TARNIX::VWX
