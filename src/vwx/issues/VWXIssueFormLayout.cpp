/*
 * Decides whether a form layout may be handed to the XRC loader by holding it to lists of allowed
 * classes and properties; whatever is not listed is refused. CheckIssueFormLayout tests the raw
 * bytes first, then runs ScanText, and builds a tree only from text that passed both. CheckObject
 * walks each panel of that tree, with one TWalk carrying the limits, the object count and the
 * refusal text through the recursion. The first refusal ends the check and leaves its reason in
 * why.
 */
#include "vwxissues/VWXIssueFormLayout.h"

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <cstdlib>
#include <cstring>
#include <set>

namespace TARNIX::VWX
{

namespace
{

// The objects the form editor writes, and which of them hold objects.
const std::set<wxString>& LayoutClasses()
{
    // Has to stay in step with the handlers in LayoutLoader: a class listed here without a handler
    // there would pass the check and then could not be built.
    static const std::set<wxString> classes = {
        L"wxPanel",    L"wxNotebook",      L"notebookpage",    L"sizeritem",
        L"wxBoxSizer", L"wxFlexGridSizer", L"wxStaticText",    L"wxTextCtrl",
        L"wxCheckBox", L"unknown",         L"wxComboBox",      L"wxListCtrl",
        L"wxButton",   L"wxRichTextCtrl",  L"wxHyperlinkCtrl", L"wxDatePickerCtrl"};
    return classes;
}

// A listed class that is missing here is a leaf: it may have properties, but an object inside it
// is refused.
bool HoldsObjects(const wxString& cls)
{
    return cls == L"wxPanel" || cls == L"wxNotebook" || cls == L"notebookpage" ||
           cls == L"sizeritem" || cls == L"wxBoxSizer" || cls == L"wxFlexGridSizer";
}

enum TPropKind
{
    PROP_TEXT,   // any text of bounded length
    PROP_FLAGS,  // style names joined by "|"
    PROP_NUMBER, // an unsigned number
    PROP_LIST,   // unsigned numbers joined by ","
    PROP_SIZE,   // "w,h"
    PROP_COLOUR, // "#RRGGBB"
    PROP_BOOL,   // "0" or "1"
};

// Looks a property up by its exact, case-sensitive name. An unlisted one returns false and leaves
// kind unset, so the caller must not go on to read it.
bool PropKind(const wxString& name, TPropKind& kind)
{
    static const std::pair<const wchar_t*, TPropKind> props[] = {
        {L"label", PROP_TEXT},        {L"tooltip", PROP_TEXT},      {L"value", PROP_TEXT},
        {L"style", PROP_FLAGS},       {L"flag", PROP_FLAGS},        {L"orient", PROP_FLAGS},
        {L"border", PROP_NUMBER},     {L"option", PROP_NUMBER},     {L"cols", PROP_NUMBER},
        {L"growablecols", PROP_LIST}, {L"growablerows", PROP_LIST}, {L"size", PROP_SIZE},
        {L"bg", PROP_COLOUR},         {L"checked", PROP_BOOL},
    };
    for (const auto& [one, k] : props)
        if (name == one)
        {
            kind = k;
            return true;
        }
    return false;
}

// The length test comes before the conversion, so atoi sees at most six digits and cannot
// overflow. "0040" passes as 40; an empty text, a sign or a space does not.
bool IsUnsigned(const wxString& text, int max)
{
    if (text.empty() || text.length() > 6)
        return false;
    for (wxUniChar c : text)
        if (c < '0' || c > '9')
            return false;
    return std::atoi(text.utf8_str()) <= max;
}

// -1 is the toolkit's mark for a default width or height; no other negative number is let through.
bool IsExtent(const wxString& text, int max)
{
    return text == L"-1" || IsUnsigned(text, max);
}

bool ValueAllowed(TPropKind kind, const wxString& text, const TIssueFormLayoutLimits& limits)
{
    switch (kind)
    {
    case PROP_TEXT:
        return text.length() <= limits.maxText;
    case PROP_FLAGS:
        if (text.length() > 1024)
            return false;
        for (wxUniChar c : text)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '|' || c == ' '))
                return false;
        return true;
    case PROP_NUMBER:
        return IsUnsigned(text.Strip(wxString::both), limits.maxNumber);
    case PROP_LIST:
    {
        if (text.empty())
            return true;
        // "0, 2" passes, since each part is stripped of spaces. "0,,2" fails, because the empty
        // part between the commas is not a number.
        const wxArrayString parts = wxSplit(text, ',', 0);
        if (parts.size() > 100)
            return false;
        for (const wxString& part : parts)
            if (!IsUnsigned(part.Strip(wxString::both), limits.maxNumber))
                return false;
        return true;
    }
    case PROP_SIZE:
    {
        // With the default limits "120,-1" passes, while "120", "120,5000" and "120,50d" are
        // refused: a single part, a height above 4000, and a letter.
        const wxArrayString parts = wxSplit(text, ',', 0);
        return parts.size() == 2 && IsExtent(parts[0].Strip(wxString::both), limits.maxExtent) &&
               IsExtent(parts[1].Strip(wxString::both), limits.maxExtent);
    }
    case PROP_COLOUR:
    {
        if (text.length() != 7 || text[0] != '#')
            return false;
        for (size_t i = 1; i < 7; ++i)
            if (!wxIsxdigit(text[i]))
                return false;
        return true;
    }
    case PROP_BOOL:
        return text == L"0" || text == L"1";
    }
    return false;
}

// A cheap walk of the raw text before any tree is built: refuses document types and entity
// declarations, and nesting deeper than the limit, so that neither the parser nor the tree's
// recursive destruction meets a pathological text.
bool ScanText(const std::string& text, int maxDepth, VCM::CString& why)
{
    // Counts the elements open at this point. With a limit of 2, an element a holding b holding a
    // self-closed c passes, since c adds no level; an opening tag for c would make 3 and be
    // refused.
    int depth = 0;
    size_t at = 0;
    const size_t n = text.size();
    while ((at = text.find('<', at)) != std::string::npos)
    {
        // Comments and CDATA may contain angle brackets that are no tags, so they are jumped over
        // whole. Both also begin with an exclamation mark and have to be recognised before the
        // test that refuses declarations.
        if (text.compare(at, 4, "<!--") == 0)
        {
            const size_t end = text.find("-->", at + 4);
            // Text that ends inside a construct stops the scan without a refusal; the XML parser
            // is left to reject it.
            if (end == std::string::npos)
                break;
            at = end + 3;
            continue;
        }
        if (text.compare(at, 9, "<![CDATA[") == 0)
        {
            const size_t end = text.find("]]>", at + 9);
            if (end == std::string::npos)
                break;
            at = end + 3;
            continue;
        }
        if (at + 1 < n && text[at + 1] == '!')
        {
            why = L"the layout declares a document type or entities";
            return false;
        }
        if (at + 1 < n && text[at + 1] == '?')
        {
            const size_t end = text.find("?>", at + 2);
            if (end == std::string::npos)
                break;
            at = end + 2;
            continue;
        }
        const bool closing = at + 1 < n && text[at + 1] == '/';
        // The end of the tag, outside quoted attribute values.
        size_t end = at + 1;
        // The quote character of the attribute value being read, or 0 outside one. A closing
        // bracket inside quotes does not end the tag, and the other kind of quote inside a value
        // is plain text.
        char quote = 0;
        for (; end < n; ++end)
        {
            const char c = text[end];
            if (quote)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        if (end >= n)
            break;
        if (closing)
            --depth;
        else if (text[end - 1] != '/' && ++depth > maxDepth)
        {
            why = L"the layout nests too deeply";
            return false;
        }
        at = end + 1;
    }
    return true;
}

// One walk serves all the panels of a layout, so objects counts them together against maxObjects.
// Both references point at arguments of CheckIssueFormLayout and are valid only during that call.
struct TWalk
{
    const TIssueFormLayoutLimits& limits;
    VCM::CString& why;
    int objects = 0;
};

bool CheckObject(const wxXmlNode* node, int depth, TWalk& walk)
{
    // A missing class attribute reads as an empty string, which is not in the set, so such an
    // object is refused too.
    const wxString cls = node->GetAttribute(L"class");
    if (!LayoutClasses().count(cls))
    {
        walk.why.Format(L"the layout holds an object of class '%s'", cls);
        return false;
    }
    if (++walk.objects > walk.limits.maxObjects)
    {
        walk.why = L"the layout holds too many objects";
        return false;
    }
    if (depth > walk.limits.maxDepth)
    {
        walk.why = L"the layout nests too deeply";
        return false;
    }
    // This also shuts out subclass, the XRC attribute that names another C++ class to create.
    for (const wxXmlAttribute* attr = node->GetAttributes(); attr; attr = attr->GetNext())
        if (attr->GetName() != L"class" && attr->GetName() != L"name")
        {
            walk.why.Format(L"the layout gives an object the attribute '%s'", attr->GetName());
            return false;
        }
    if (node->GetAttribute(L"name").length() > 256)
    {
        walk.why = L"the layout holds a name that is too long";
        return false;
    }
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
    {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        if (child->GetName() == L"object")
        {
            if (!HoldsObjects(cls))
            {
                walk.why.Format(L"the layout puts an object inside a '%s'", cls);
                return false;
            }
            if (!CheckObject(child, depth + 1, walk))
                return false;
            continue;
        }
        TPropKind kind;
        if (!PropKind(child->GetName(), kind))
        {
            walk.why.Format(L"the layout gives a '%s' the property '%s'", cls, child->GetName());
            return false;
        }
        for (const wxXmlNode* inner = child->GetChildren(); inner; inner = inner->GetNext())
            if (inner->GetType() == wxXML_ELEMENT_NODE)
            {
                walk.why.Format(L"the layout's property '%s' holds elements", child->GetName());
                return false;
            }
        if (child->GetAttributes())
        {
            walk.why.Format(L"the layout's property '%s' has attributes", child->GetName());
            return false;
        }
        if (!ValueAllowed(kind, child->GetNodeContent(), walk.limits))
        {
            walk.why.Format(L"the layout's property '%s' holds '%s'", child->GetName(),
                            child->GetNodeContent().Left(40));
            return false;
        }
    }
    return true;
}

} // namespace

bool CheckIssueFormLayout(const std::string& utf8, const VCM::CString& panelName, VCM::CString& why,
                          const TIssueFormLayoutLimits& limits)
{
    why.clear();
    if (utf8.empty())
    {
        why = L"the layout is empty";
        return false;
    }
    if (utf8.size() > limits.maxBytes)
    {
        why = L"the layout is too large";
        return false;
    }
    if (std::memchr(utf8.data(), '\0', utf8.size()))
    {
        why = L"the layout is not text";
        return false;
    }
    // The two extra levels are the resource element around the panels and a property element
    // inside the innermost object: 40 nested objects can make 42 nested elements.
    if (!ScanText(utf8, limits.maxDepth + 2, why))
        return false;
    wxXmlDocument doc;
    {
        // Silences the parser's own log messages within this block; why carries the reason
        // instead.
        wxLogNull quiet;
        wxMemoryInputStream stream(utf8.data(), utf8.size());
        if (!doc.Load(stream, L"UTF-8") || !doc.GetRoot())
        {
            why = L"the layout is not well-formed XML";
            return false;
        }
    }
    const wxXmlNode* root = doc.GetRoot();
    if (root->GetName() != L"resource")
    {
        why = L"the layout's root is not a resource";
        return false;
    }
    TWalk walk{limits, why};
    bool found = false;
    for (const wxXmlNode* child = root->GetChildren(); child; child = child->GetNext())
    {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        if (child->GetName() != L"object" || child->GetAttribute(L"class") != L"wxPanel")
        {
            why = L"the layout holds something other than panels";
            return false;
        }
        if (!CheckObject(child, 1, walk))
            return false;
        // Further panels are allowed beside the one sought, and each is checked just as strictly.
        found = found || child->GetAttribute(L"name") == panelName;
    }
    if (!found)
    {
        why.Format(L"the layout has no panel '%s'", panelName);
        return false;
    }
    return true;
}

} // namespace TARNIX::VWX
