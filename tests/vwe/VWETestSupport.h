/*
 * Gives the tests an editor without a server and a way to prove that its parallel structures hold
 * the same design. MakeEditor builds the window and frame and runs Initialise; a test then adds
 * fields, edits through the display panel and calls CheckInStep. That check starts at the root
 * panel and descends through the element model, comparing it at each level with the tree items and
 * with the sizer items, notebook pages or window sizer. It changes nothing and returns text, so a
 * test can expect an empty string and print the fault otherwise.
 */
#pragma once

// The form editor's test windows: an editor frame in a top-level window of its own, with the
// issue type's fields given by the test, and one check that the element model, the toolkit's
// sizers and notebook pages and the element tree agree.

#include "vwe/VWEDisplayPanel.h"
#include "vwe/VWEDisplayTree.h"
#include "vwe/VWEFrame.h"
#include "vwe/VWESizers.h"
#include "vwe/VWEWindowCtrls.h"

#include <wx/frame.h>
#include <wx/notebook.h>

#include <string>

namespace TARNIX::TEST
{

// An editor frame whose issue type has the fields the test gives.
class CFieldFrame : public VWE::CFrame
{
public:
    CFieldFrame(wxWindow* parent, unsigned int type, const VCM::CString& name)
        : VWE::CFrame(parent, type, nullptr, name)
    {
    }
    // Fields are kept in call order and a repeated name or id is not filtered out. The first call
    // also turns LoadFields from false to true.
    void AddField(const VCM::CString& name, unsigned int id, VDB::TIssueValueType type)
    {
        TField field;
        field.m_strName = name;
        field.m_nId = id;
        field.m_eType = type;
        m_aFields.Add(field);
        m_bGiven = true;
    }

protected:
    // Stands in for the base's loading: the fields are already in m_aFields, so there is nothing
    // to fetch, and the result just tells whether AddField has run.
    bool LoadFields() override { return m_bGiven; }

private:
    bool m_bGiven = false; // fields were given
};

// The window the editor lives in; destroyed with the test's windows.
inline CFieldFrame* MakeEditor(unsigned int type = 7, const VCM::CString& name = L"Request")
{
    auto* top = new wxFrame(nullptr, wxID_ANY, L"Form editor", wxDefaultPosition, wxSize(900, 640));
    // A child of the top window, which destroys it; the caller gets a plain pointer and must not
    // delete it.
    auto* frame = new CFieldFrame(top, type, name);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(frame, 1, wxEXPAND);
    top->SetSizer(sizer);
    top->Show();
    // Gives the frame its share of the 900 by 640 window before Initialise runs.
    top->Layout();
    frame->Initialise();
    return frame;
}

// The usual fields of a test issue type, one or two per value type.
inline void AddUsualFields(CFieldFrame* frame)
{
    // Tests bind to these by name. Urgent is the one yes/no field and Owner the one users field,
    // while text has two.
    frame->AddField(L"Title", 1, VDB::kIssueValueText);
    frame->AddField(L"Description", 2, VDB::kIssueValueText);
    frame->AddField(L"Count", 3, VDB::kIssueValueNumber);
    frame->AddField(L"Urgent", 4, VDB::kIssueValueBool);
    frame->AddField(L"Severity", 5, VDB::kIssueValueCustom);
    frame->AddField(L"Due", 6, VDB::kIssueValueDate);
    frame->AddField(L"Owner", 7, VDB::kIssueValueUsers);
}

// Empty when the model, the layout and the tree agree below element; else the first fault.
inline std::string CheckInStep(VWE::CDisplayPanel* canvas, VWE::CDisplayTree* tree,
                               VWE::CCtrlBase* element)
{
    using VWE::CCtrlBase;
    // The recursion hands a fault up unchanged, so the id in the message is that of the element
    // where the mismatch was found, not of the one the check began with.
    const std::string at = "element " + std::to_string(element->GetId()) + ": ";
    const wxTreeItemId item = element->GetTreeItemId();
    if (!item.IsOk())
        return at + "no tree item";
    auto* data = static_cast<VWE::CDisplayTreeData*>(tree->GetItemData(item));
    if (!data || data->GetCtrlBase() != element)
        return at + "tree item of another element";
    // With false the tree counts direct children only, like GetChildCount; deeper levels are
    // counted when the recursion reaches them.
    if (tree->GetChildrenCount(item, false) != static_cast<size_t>(element->GetChildCount()))
        return at + "tree children differ";
    wxTreeItemIdValue cookie;
    wxTreeItemId child = tree->GetFirstChild(item, cookie);
    // Model and tree advance together. The counts were found equal above, so the tree has an item
    // for every i.
    for (int i = 0; i < element->GetChildCount(); ++i, child = tree->GetNextChild(item, cookie))
    {
        CCtrlBase* c = element->GetChild(i);
        if (c->GetParent() != element)
            return at + "child with another parent";
        if (child != c->GetTreeItemId())
            return at + "tree order differs at " + std::to_string(i);
    }
    if (element->IsSizer())
    {
        // The cast relies on IsSizer having been true.
        wxSizer* sizer = static_cast<VWE::CSizerCtrlBase*>(element)->GetSizer();
        if (sizer->GetItemCount() != static_cast<size_t>(element->GetChildCount()))
            return at + "sizer items differ";
        for (int i = 0; i < element->GetChildCount(); ++i)
        {
            CCtrlBase* c = element->GetChild(i);
            wxSizerItem* s = sizer->GetItem(static_cast<size_t>(i));
            // A sizer item holds either a nested sizer or a window, so the kind of the child
            // decides which pointer is compared.
            const bool same =
                c->IsSizer() ? s->GetSizer() == static_cast<VWE::CSizerCtrlBase*>(c)->GetSizer()
                             : s->GetWindow() == c->GetWindow();
            if (!same)
                return at + "sizer item " + std::to_string(i) + " differs";
            // Sizers only position windows; a control's real parent is the window the sizer works
            // in.
            if (!c->IsSizer() && c->GetWindow()->GetParent() != element->GetWindow())
                return at + "window of child under another window";
        }
    }
    else if (element->GetCtrlType() == CCtrlBase::NOTEBOOK)
    {
        auto* notebook = static_cast<wxNotebook*>(element->GetWindow());
        if (notebook->GetPageCount() != static_cast<size_t>(element->GetChildCount()))
            return at + "pages differ";
        for (int i = 0; i < element->GetChildCount(); ++i)
            if (notebook->GetPage(static_cast<size_t>(i)) != element->GetChild(i)->GetWindow())
                return at + "page " + std::to_string(i) + " differs";
    }
    else
    {
        for (int i = 0; i < element->GetChildCount(); ++i)
        {
            CCtrlBase* c = element->GetChild(i);
            // A window has one sizer at most, so a second sizer child would fail here. Children
            // that are not sizers are not checked against the layout in this branch.
            if (c->IsSizer() && element->GetWindow()->GetSizer() !=
                                    static_cast<VWE::CSizerCtrlBase*>(c)->GetSizer())
                return at + "sizer is not the window's";
        }
    }
    // Children come after the element's own checks, so an outer fault is reported before the
    // faults it causes further down.
    for (int i = 0; i < element->GetChildCount(); ++i)
    {
        const std::string fault = CheckInStep(canvas, tree, element->GetChild(i));
        if (!fault.empty())
            return fault;
    }
    return std::string();
}

inline std::string CheckInStep(VWE::CFrame* frame)
{
    VWE::CDisplayPanel* canvas = frame->GetDisplayPanel();
    VWE::CDisplayTree* tree = frame->GetDisplayTree();
    // The element check proves that the root panel has a tree item, but not that this item is the
    // tree's root.
    if (tree->GetRootItem() != canvas->GetTopLevelPanel()->GetTreeItemId())
        return "the tree's root is not the root panel";
    return CheckInStep(canvas, tree, canvas->GetTopLevelPanel());
}

inline std::string Utf8(const wxString& text)
{
    // The string copies the converted bytes before the temporary buffer goes away.
    return std::string(text.utf8_str());
}

} // namespace TARNIX::TEST
