#pragma once

// The base of every window element: the properties all windows share (field, border, label,
// tool tip, colours, size, font, common style flags), the design canvas's selection on a left
// press and the selection frame that panels draw.

#include "vwe/VWECtrlBase.h"

class wxDC;
class wxMouseEvent;

namespace TARNIX::VWE
{

// A choice property of a class: labels, style values and XRC names, one per choice.
struct TChoiceTable
{
    const wchar_t* m_pName;
    const wchar_t* m_pCategory;
    const wchar_t* m_pHelp;
    int m_nCount;
    const wchar_t* const* m_pLabels;
    const int* m_pValues;
    const wchar_t* const* m_pStyleNames;
};

class CWindowCtrlBase : public CCtrlBase
{
public:
    CWindowCtrlBase(CDisplayPanel* panel, CCtrlBase* parent, TCtrlType kind, TChildrenType rule);

    void GetProperties(CProperties& bag) override;
    void UpdateFromProperties(CProperties& bag) override;
    // The red frame around the canvas's selected element.
    void PaintSelectionHandles(wxDC& dc);
    bool HasDefaultWidth() const { return m_bDefaultWidth; }
    bool HasDefaultHeight() const { return m_bDefaultHeight; }

protected:
    // The steps of a class with own properties: the common ones, then its choice, then the
    // inherited ones it does not use switched off, then its own flags.
    void GetClassProperties(CProperties& bag, const TChoiceTable* choice,
                            const TPropertyTable* table, const wchar_t* deactivate);
    // Its choice and flags into the window style, then the common ones.
    void UpdateClassProperties(CProperties& bag, const TChoiceTable* choice,
                               const TPropertyTable* table);
    // A left press on the window or any window inside it selects the element.
    void BindSelection();

private:
    void OnLeftDown(wxMouseEvent& event);
    void BindSelectionTo(wxWindow* window);

    bool m_bDefaultWidth = true;  // "Width" -1: the toolkit's best width
    bool m_bDefaultHeight = true; // "Height" -1
};

// Title, tree numbering and name counter of one element class.
#define VWE_NAME_COUNTER(title)                                                                    \
public:                                                                                            \
    VCM::CString GetTitle() override                                                               \
    {                                                                                              \
        return title;                                                                              \
    }                                                                                              \
    int GetIdCount() override                                                                      \
    {                                                                                              \
        return s_nCount;                                                                           \
    }                                                                                              \
    int GetNextId() override                                                                       \
    {                                                                                              \
        return ++s_nCount;                                                                         \
    }                                                                                              \
    void SetIdCount(int count) override                                                            \
    {                                                                                              \
        s_nCount = count;                                                                          \
    }                                                                                              \
    static int s_nCount;                                                                           \
                                                                                                   \
private:

} // namespace TARNIX::VWE
