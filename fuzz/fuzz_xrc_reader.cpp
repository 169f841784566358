// Any bytes as a stored form layout: the XRC reader walks the document over elements that
// open no window (real sizers, stand-ins for the window kinds), and the tree it builds keeps
// one sizer item per child of every sizer; the pieces of text it decodes (flag lists, growable
// lists, sizes, colours, numbers, prefixed names) take any text.

#include "FuzzStart.h"
#include "vwe/VWESizers.h"
#include "vwe/VWEXRCReader.h"

#include <wx/log.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

using TARNIX::VCM::CArray;
using TARNIX::VCM::CString;
using TARNIX::VWE::CCtrlBase;
using TARNIX::VWE::CProperties;
using TARNIX::VWE::CSizerCtrlBase;

int s_nCount = 0; // the stand-ins' name counter

// A window element without its window: the bag of a window, a field choice, a style choice.
class CStandIn : public CCtrlBase
{
public:
    CStandIn(CCtrlBase* parent, TCtrlType kind)
        : CCtrlBase(nullptr, parent, kind,
                    kind == PANEL      ? CHILDREN_ONE_SIZER
                    : kind == NOTEBOOK ? CHILDREN_NOTEBOOK_PAGES
                                       : CHILDREN_NONE)
    {
    }
    CString GetTreeText() override { return L"Stand-in"; }
    int GetTreeImage() override { return 87; }
    wxWindow* GetWindow() override { return nullptr; }
    CString GetTitle() override { return L"Text"; }
    int GetIdCount() override { return s_nCount; }
    int GetNextId() override { return ++s_nCount; }
    void SetIdCount(int count) override { s_nCount = count; }
    void GetProperties(CProperties& bag) override
    {
        CCtrlBase::GetProperties(bag);
        CArray<CString> fields;
        wxArrayInt ids;
        for (const wchar_t* name : {L"", L"Title", L"Owner"})
        {
            fields.Add(name);
            ids.Add(static_cast<int>(ids.size()) - 1);
        }
        bag.AddStringArrayProperty(L"Tarnix", L"Field", L"", fields, 0, ids, CArray<CString>());
        CArray<CString> labels;
        CArray<CString> styles;
        wxArrayInt values;
        for (const wchar_t* name : {L"wxBORDER_DEFAULT", L"wxNO_BORDER", L"wxSIMPLE_BORDER"})
        {
            labels.Add(name);
            styles.Add(name);
            values.Add(static_cast<int>(values.size()));
        }
        bag.AddStringArrayProperty(L"Styles", L"Border", L"", labels, 0, values, styles);
        bag.AddStringProperty(L"Styles", L"Label", L"", m_strLabel);
        bag.AddStringProperty(L"Styles", L"ToolTip", L"", CString());
        bag.AddBoolProperty(L"Styles", L"Background Transparent", L"", CString(), true);
        const wxColour white(255, 255, 255);
        bag.AddColourProperty(L"Styles", L"Background Colour", L"", &white);
        bag.AddNumericProperty(L"Size", L"Width", L"", -1);
        bag.AddNumericProperty(L"Size", L"Height", L"", -1);
        bag.AddBoolProperty(L"Styles", L"Wants Characters", L"", L"wxWANTS_CHARS", false);
        if (GetCtrlType() == PANEL && GetParent() && GetParent()->GetCtrlType() == NOTEBOOK)
            bag.AddStringProperty(L"NotebookPage", L"Tab Label", L"", m_strLabel);
    }
    void UpdateFromProperties(CProperties& bag) override
    {
        TARNIX::VWE::CPropertyNode* node = nullptr;
        if (bag.GetPropertyByName(L"Label", node, true))
            m_strLabel = node->m_strValue;
        if (bag.GetPropertyByName(L"Field", node, true))
            SetField(node->m_strValue);
        // The texts the writer would make of the bag.
        (void)bag.GetStyleFlags();
        (void)bag.GetSizerItemFlags();
        CCtrlBase::UpdateFromProperties(bag);
    }
    void SetPageLabel(int position, const CString& label) override
    {
        if (position < 0 || position >= GetChildCount())
            std::abort();
        m_strLabel = label;
    }

private:
    CString m_strLabel;
};

class CBuilder : public TARNIX::VWE::IXRCFormBuilder
{
public:
    CBuilder() : m_pRoot(std::make_unique<CStandIn>(nullptr, CCtrlBase::PANEL)) {}
    ~CBuilder() override { Destroy(m_pRoot.get(), false); }

    CCtrlBase* GetTopLevelPanel() override { return m_pRoot.get(); }
    CCtrlBase* AppendCtrl(CCtrlBase* parent, CCtrlBase::TCtrlType kind) override
    {
        if (!parent || kind < 0 || kind > CCtrlBase::LAST_CTRL_TYPE)
            return nullptr;
        CCtrlBase* element = nullptr;
        if (kind == CCtrlBase::VERTICAL_BOX_SIZER || kind == CCtrlBase::HORIZONTAL_BOX_SIZER)
            element =
                new TARNIX::VWE::CBoxSizer(nullptr, parent, kind == CCtrlBase::VERTICAL_BOX_SIZER);
        else if (kind == CCtrlBase::FLEX_GRID_SIZER)
            element = new TARNIX::VWE::CFlexGridSizer(nullptr, parent);
        else
            element = new CStandIn(
                parent, kind == CCtrlBase::MULTILINE_TEXT_CTRL ? CCtrlBase::TEXT_CTRL : kind);
        parent->AddChild(element, parent->GetLastChild());
        if (parent->IsSizer())
        {
            wxSizer* sizer = static_cast<CSizerCtrlBase*>(parent)->GetSizer();
            if (element->IsSizer())
                sizer->Add(static_cast<CSizerCtrlBase*>(element)->GetSizer(), 1, wxEXPAND | wxALL,
                           5);
            else
                sizer->Add(10, 10, 0, wxALL, 5);
        }
        return element;
    }
    void RefitPanel(CCtrlBase*) override {}

    // Every sizer holds one item per child, in the same order.
    static void Check(CCtrlBase* element)
    {
        if (element->IsSizer() &&
            static_cast<CSizerCtrlBase*>(element)->GetSizer()->GetItemCount() !=
                static_cast<size_t>(element->GetChildCount()))
            std::abort();
        for (int i = 0; i < element->GetChildCount(); ++i)
        {
            if (element->GetChild(i)->GetParent() != element)
                std::abort();
            Check(element->GetChild(i));
        }
    }

private:
    // Children first, each out of its parent's sizer, so no sizer deletes another twice.
    static void Destroy(CCtrlBase* element, bool owned)
    {
        for (int i = element->GetChildCount() - 1; i >= 0; --i)
        {
            CCtrlBase* child = element->GetChild(i);
            Destroy(child, false);
            if (element->IsSizer())
                static_cast<CSizerCtrlBase*>(element)->GetSizer()->Detach(static_cast<size_t>(i));
            element->DeleteChild(i);
            delete child;
        }
        (void)owned;
    }

    std::unique_ptr<CCtrlBase> m_pRoot;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader needs none of the toolkit's windows, so the toolkit is not started: without
    // a display its start would only fail.
    TARNIX::FUZZ::UseUTF8Locale();
    wxLogNull quiet;
    const CString text(wxString::FromUTF8(reinterpret_cast<const char*>(data), size));

    {
        CBuilder builder;
        TARNIX::VWE::CXRCReader reader(&builder);
        if (!reader.ParseXRC(text) && reader.GetError().IsEmpty())
            std::abort(); // a text refused says why
        CBuilder::Check(builder.GetTopLevelPanel());
    }

    // The pieces of text on their own.
    CArray<unsigned int> list;
    TARNIX::VWE::CFlexGridSizer::FillArrayFromString(list, text);
    const CString joined = TARNIX::VWE::CFlexGridSizer::CreateStringFromArray(list);
    CArray<unsigned int> again;
    TARNIX::VWE::CFlexGridSizer::FillArrayFromString(again, joined);
    if (again != list)
        std::abort(); // a list text read back gives the same list
    int width = 0;
    int height = 0;
    TARNIX::VWE::CXMLTreeWrapper::TextAsSize(text, width, height);
    if (width == 0 || height == 0)
        std::abort(); // sizes are above 0 or -1
    std::unique_ptr<wxColour> colour(TARNIX::VWE::CXMLTreeWrapper::TextAsColour(text));
    if (colour && text.length() != 7)
        std::abort();
    (void)TARNIX::VWE::CXMLTreeWrapper::TextAsInt(text);
    (void)CCtrlBase::PreProcessName(text);
    CStandIn element(nullptr, CCtrlBase::CHECK_BOX);
    CProperties bag;
    element.GetProperties(bag);
    CString flags = text;
    bag.TurnOnPropWithWXId(flags);
    const CString style = bag.GetStyleFlags();
    if (style.StartsWith(L"|") || style.EndsWith(L"|") || style.Find(L"||") >= 0)
        std::abort();
    return 0;
}
