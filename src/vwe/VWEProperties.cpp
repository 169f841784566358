#include "vwe/VWEProperties.h"

#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>

#include <algorithm>

namespace TARNIX::VWE
{

using VCM::CArray;
using VCM::CString;

CPropertyNode::CPropertyNode() = default;

CPropertyNode::CPropertyNode(const CPropertyNode& other)
{
    *this = other;
}

CPropertyNode& CPropertyNode::operator=(const CPropertyNode& other)
{
    if (this == &other)
        return *this;
    m_strName = other.m_strName;
    m_strCategory = other.m_strCategory;
    m_strHelp = other.m_strHelp;
    m_nType = other.m_nType;
    m_strValue = other.m_strValue;
    m_bValue = other.m_bValue;
    m_nValue = other.m_nValue;
    m_aLabels = other.m_aLabels;
    m_aValues = other.m_aValues;
    m_aStyleNames = other.m_aStyleNames;
    delete m_pColour;
    m_pColour = other.m_pColour ? new wxColour(*other.m_pColour) : nullptr;
    m_oFont = other.m_oFont;
    m_bActive = other.m_bActive;
    m_bProcessed = other.m_bProcessed;
    m_bSizerItem = other.m_bSizerItem;
    return *this;
}

CPropertyNode::~CPropertyNode()
{
    delete m_pColour;
}

bool CPropertyNode::SetChoice(const CString& label)
{
    for (int i = 0; i < m_aLabels.GetCount(); ++i)
    {
        if (m_aLabels[i] == label)
        {
            m_nValue = i;
            m_strValue = label;
            return true;
        }
    }
    return false;
}

void CPropertyNode::SetColour(const wxColour* colour)
{
    if (!colour)
        return;
    if (m_pColour)
        *m_pColour = *colour;
    else
        m_pColour = new wxColour(*colour);
    m_strValue.Format(L"#%s%s%s", wxString::Format(L"%02X", colour->Red()),
                      wxString::Format(L"%02X", colour->Green()),
                      wxString::Format(L"%02X", colour->Blue()));
}

CProperties::CProperties(const CProperties& other)
{
    *this = other;
}

CProperties& CProperties::operator=(const CProperties& other)
{
    if (this == &other)
        return *this;
    Clear();
    for (int i = 0; i < other.m_aNodes.GetCount(); ++i)
        m_aNodes.Add(new CPropertyNode(*other.m_aNodes[i]));
    m_bInSizerItem = other.m_bInSizerItem;
    m_bSorted = other.m_bSorted;
    return *this;
}

CProperties::~CProperties()
{
    Clear();
}

void CProperties::Clear()
{
    for (int i = 0; i < m_aNodes.GetCount(); ++i)
        delete m_aNodes[i];
    m_aNodes.RemoveAll();
}

CPropertyNode* CProperties::GetNode(const CString& name, bool& isNew)
{
    CPropertyNode* node = nullptr;
    GetPropertyByName(name, node, false);
    isNew = node == nullptr;
    return node ? node : new CPropertyNode;
}

namespace
{

// Names, category and help of a node being added, and its entry into the bag.
class CAdding
{
public:
    CAdding(CProperties& bag, CArray<CPropertyNode*>& nodes, const CString& category,
            const CString& name, const CString& help, int type, bool sizerItem)
        : m_rNodes(nodes)
    {
        m_pNode = bag.GetNode(name, m_bNew);
        m_pNode->m_strName = name;
        m_pNode->m_strCategory = category;
        m_pNode->m_strHelp = help;
        m_pNode->m_nType = type;
        m_pNode->m_bSizerItem = sizerItem;
    }
    ~CAdding()
    {
        if (m_bNew)
            m_rNodes.Add(m_pNode);
    }
    CAdding(const CAdding&) = delete;
    CAdding& operator=(const CAdding&) = delete;
    CPropertyNode* operator->() { return m_pNode; }

private:
    CArray<CPropertyNode*>& m_rNodes;
    CPropertyNode* m_pNode = nullptr;
    bool m_bNew = false;
};

} // namespace

void CProperties::AddStringProperty(const CString& category, const CString& name,
                                    const CString& help, const CString& value)
{
    CAdding node(*this, m_aNodes, category, name, help, CPropertyNode::TYPE_STRING, m_bInSizerItem);
    node->m_strValue = value;
    m_bSorted = false;
}

void CProperties::AddBoolProperty(const CString& category, const CString& name, const CString& help,
                                  const CString& styleName, bool value)
{
    CAdding node(*this, m_aNodes, category, name, help, CPropertyNode::TYPE_BOOL, m_bInSizerItem);
    node->m_bValue = value;
    node->m_strValue = styleName;
    m_bSorted = false;
}

void CProperties::AddNumericProperty(const CString& category, const CString& name,
                                     const CString& help, int value)
{
    CAdding node(*this, m_aNodes, category, name, help, CPropertyNode::TYPE_NUMERIC,
                 m_bInSizerItem);
    node->m_nValue = value;
    m_bSorted = false;
}

void CProperties::AddStringArrayProperty(const CString& category, const CString& name,
                                         const CString& help, const CArray<CString>& labels,
                                         int selection, const wxArrayInt& values,
                                         const CArray<CString>& styleNames)
{
    CAdding node(*this, m_aNodes, category, name, help, CPropertyNode::TYPE_STRING_ARRAY,
                 m_bInSizerItem);
    node->m_aLabels = labels;
    node->m_aValues = values;
    node->m_aStyleNames = styleNames;
    node->m_nValue = selection;
    node->m_strValue = labels[selection];
    m_bSorted = false;
}

void CProperties::AddColourProperty(const CString& category, const CString& name,
                                    const CString& help, const wxColour* colour)
{
    CAdding node(*this, m_aNodes, category, name, help, CPropertyNode::TYPE_COLOUR, m_bInSizerItem);
    node->SetColour(colour);
    m_bSorted = false;
}

void CProperties::AddFontProperty(const CString& category, const CString& name, const CString& help,
                                  const wxFont& font)
{
    CAdding node(*this, m_aNodes, category, name, help, CPropertyNode::TYPE_FONT, m_bInSizerItem);
    node->m_oFont = font;
    m_bSorted = false;
}

CPropertyNode* CProperties::GetFirstProperty(int& cursor) const
{
    cursor = 0;
    return m_aNodes.GetCount() > 0 ? m_aNodes[0] : nullptr;
}

CPropertyNode* CProperties::GetNextProperty(int& cursor) const
{
    if (cursor + 1 >= m_aNodes.GetCount())
    {
        cursor = m_aNodes.GetCount();
        return nullptr;
    }
    return m_aNodes[++cursor];
}

CPropertyNode* CProperties::GetNextProperty(int& cursor, bool& newCategory) const
{
    newCategory = false;
    const int before = cursor;
    CPropertyNode* node = GetNextProperty(cursor);
    if (node && before >= 0 && before < m_aNodes.GetCount())
        newCategory = m_aNodes[before]->m_strCategory != node->m_strCategory;
    return node;
}

bool CProperties::GetPropertyByName(const CString& name, CPropertyNode*& node, bool mark) const
{
    node = nullptr;
    for (int i = 0; i < m_aNodes.GetCount(); ++i)
    {
        if (m_aNodes[i]->m_strName == name)
        {
            node = m_aNodes[i];
            break;
        }
    }
    if (!node)
        return false;
    if (mark)
    {
        if (node->m_bProcessed)
            return false;
        node->m_bProcessed = true;
    }
    return node->m_bActive;
}

void CProperties::DeactivatePropertyByName(const CString& name)
{
    CPropertyNode* node = nullptr;
    GetPropertyByName(name, node, false);
    if (node)
        node->m_bActive = false;
}

void CProperties::ResetProcessing()
{
    for (int i = 0; i < m_aNodes.GetCount(); ++i)
        m_aNodes[i]->m_bProcessed = false;
}

void CProperties::SortByCategory()
{
    if (m_bSorted)
        return;
    std::vector<CPropertyNode*> nodes;
    for (int i = 0; i < m_aNodes.GetCount(); ++i)
        nodes.push_back(m_aNodes[i]);
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const CPropertyNode* a, const CPropertyNode* b)
                     { return a->m_strCategory.compare(b->m_strCategory) > 0; });
    for (int i = 0; i < m_aNodes.GetCount(); ++i)
        m_aNodes[i] = nodes[static_cast<size_t>(i)];
    m_bSorted = true;
}

wxWindow* CProperties::GetPropertyGrid(wxWindow* parent)
{
    SortByCategory();
    auto* grid = new wxPropertyGrid(parent, wxID_ANY, wxDefaultPosition, wxSize(300, 300),
                                    wxPG_BOLD_MODIFIED | wxPG_SPLITTER_AUTO_CENTER |
                                        wxTAB_TRAVERSAL | wxNO_BORDER);
    if (m_aNodes.GetCount() == 0)
    {
        grid->Append(new wxPropertyCategory(L"There are no properties for this control"));
        return grid;
    }
    grid->Append(new wxPropertyCategory(m_aNodes[0]->m_strCategory));
    for (int i = 0; i < m_aNodes.GetCount(); ++i)
    {
        const CPropertyNode& node = *m_aNodes[i];
        if (node.m_bActive)
        {
            wxPGProperty* property = nullptr;
            switch (node.m_nType)
            {
            case CPropertyNode::TYPE_STRING:
                property = new wxStringProperty(node.m_strName, node.m_strName, node.m_strValue);
                break;
            case CPropertyNode::TYPE_BOOL:
                property = new wxBoolProperty(node.m_strName, node.m_strName, node.m_bValue);
                break;
            case CPropertyNode::TYPE_NUMERIC:
                property = new wxIntProperty(node.m_strName, node.m_strName, node.m_nValue);
                break;
            case CPropertyNode::TYPE_STRING_ARRAY:
            {
                wxArrayString labels;
                for (int j = 0; j < node.m_aLabels.GetCount(); ++j)
                    labels.Add(node.m_aLabels[j]);
                const int current = node.m_nValue >= 0 && node.m_nValue < int(node.m_aValues.size())
                                        ? node.m_aValues[size_t(node.m_nValue)]
                                        : 0;
                property = new wxEnumProperty(node.m_strName, node.m_strName, labels,
                                              node.m_aValues, current);
                break;
            }
            case CPropertyNode::TYPE_COLOUR:
                property = new wxColourProperty(node.m_strName, node.m_strName,
                                                node.m_pColour ? *node.m_pColour : *wxWHITE);
                break;
            case CPropertyNode::TYPE_FONT:
                property = new wxFontProperty(node.m_strName, node.m_strName, node.m_oFont);
                break;
            default:
                break;
            }
            if (property)
                grid->Append(property);
        }
        if (i + 1 < m_aNodes.GetCount() && m_aNodes[i + 1]->m_strCategory != node.m_strCategory)
            grid->Append(new wxPropertyCategory(m_aNodes[i + 1]->m_strCategory));
    }
    grid->SetPropertyAttributeAll(wxPG_BOOL_USE_CHECKBOX, true);
    return grid;
}

CProperties CProperties::UpdateFromGrid(wxPropertyGrid* grid)
{
    CProperties before(*this);
    for (int i = 0; i < m_aNodes.GetCount(); ++i)
    {
        CPropertyNode& node = *m_aNodes[i];
        if (!node.m_bActive)
            continue;
        wxPGProperty* property = grid->GetPropertyByName(node.m_strName);
        if (!property)
            continue;
        const wxVariant value = property->GetValue();
        switch (node.m_nType)
        {
        case CPropertyNode::TYPE_STRING:
            node.m_strValue = value.GetString();
            break;
        case CPropertyNode::TYPE_BOOL:
            node.m_bValue = value.GetBool();
            break;
        case CPropertyNode::TYPE_NUMERIC:
            node.m_nValue = static_cast<int>(value.GetLong());
            break;
        case CPropertyNode::TYPE_STRING_ARRAY:
        {
            const int chosen = static_cast<int>(value.GetLong());
            int position = chosen;
            for (size_t j = 0; j < node.m_aValues.size(); ++j)
            {
                if (node.m_aValues[j] == chosen)
                {
                    position = static_cast<int>(j);
                    break;
                }
            }
            node.m_nValue = position;
            if (position >= 0 && position < node.m_aLabels.GetCount())
                node.m_strValue = node.m_aLabels[position];
            break;
        }
        case CPropertyNode::TYPE_COLOUR:
        {
            wxColour colour;
            colour << value;
            if (colour.IsOk())
                node.SetColour(&colour);
            break;
        }
        case CPropertyNode::TYPE_FONT:
        {
            wxFont font;
            font << value;
            if (font.IsOk())
                node.m_oFont = font;
            break;
        }
        default:
            break;
        }
    }
    return before;
}

void CProperties::TurnOffAllFlags()
{
    for (int i = 0; i < m_aNodes.GetCount(); ++i)
    {
        CPropertyNode& node = *m_aNodes[i];
        if (node.m_nType == CPropertyNode::TYPE_BOOL)
            node.m_bValue = node.m_strName == L"Background Transparent";
        else if (node.m_nType == CPropertyNode::TYPE_STRING_ARRAY &&
                 node.m_aStyleNames.GetCount() > 0 && node.m_aLabels.GetCount() > 0)
        {
            node.m_nValue = 0;
            node.m_strValue = node.m_aLabels[0];
        }
    }
}

void CProperties::TurnOnPropWithWXId(CString& text)
{
    if (text.IsEmpty())
        return;
    text.Replace(L"wxALL", L"wxTOP|wxBOTTOM|wxRIGHT|wxLEFT");
    text.Replace(L"wxGROW", L"wxEXPAND");
    wxArrayString pieces = wxSplit(text, L'|', L'\0');
    for (wxString piece : pieces)
    {
        piece.Trim(true).Trim(false);
        // An empty piece ("wxTOP||wxLEFT") names nothing: matching it against the style name
        // of "Background Transparent", which is empty, would drop the element's colour.
        if (piece.IsEmpty())
            continue;
        for (int i = 0; i < m_aNodes.GetCount(); ++i)
        {
            CPropertyNode& node = *m_aNodes[i];
            if (node.m_nType == CPropertyNode::TYPE_BOOL && node.m_strValue == piece)
            {
                node.m_bValue = true;
                break;
            }
            if (node.m_nType == CPropertyNode::TYPE_STRING_ARRAY)
            {
                for (int j = 0; j < node.m_aStyleNames.GetCount(); ++j)
                {
                    if (node.m_aStyleNames[j] == piece && j < node.m_aLabels.GetCount())
                    {
                        node.m_nValue = j;
                        node.m_strValue = node.m_aLabels[j];
                        break;
                    }
                }
            }
        }
    }
}

namespace
{

// The style names the section's properties switch on, each followed by "|".
CString JoinFlags(const CArray<CPropertyNode*>& nodes, bool sizerItem)
{
    CString text;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        const CPropertyNode& node = *nodes[i];
        if (node.m_bSizerItem != sizerItem)
            continue;
        if (node.m_nType == CPropertyNode::TYPE_BOOL)
        {
            if (node.m_bValue && !node.m_strValue.IsEmpty())
                text += node.m_strValue + L"|";
        }
        else if (node.m_nType == CPropertyNode::TYPE_STRING_ARRAY &&
                 node.m_aStyleNames.GetCount() > 0 && node.m_nValue >= 0 &&
                 node.m_nValue < node.m_aStyleNames.GetCount())
        {
            const CString& name = node.m_aStyleNames[node.m_nValue];
            if (name.IsEmpty())
                continue;
            if (!sizerItem && (name == L"wxBORDER_DEFAULT" || name == L"wxNB_TOP"))
                continue;
            text += name + L"|";
        }
    }
    if (!text.IsEmpty())
        text.RemoveLast();
    return text;
}

} // namespace

CString CProperties::GetStyleFlags() const
{
    return JoinFlags(m_aNodes, false);
}

CString CProperties::GetSizerItemFlags() const
{
    CString text = JoinFlags(m_aNodes, true);
    text.Replace(L"wxTOP|wxBOTTOM|wxLEFT|wxRIGHT", L"wxALL");
    text.Replace(L"wxEXPAND", L"wxGROW");
    return text;
}

} // namespace TARNIX::VWE
