#include "vce/VCEExpressionFactory.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace TARNIX::VCE
{

const wchar_t* const CExpressionFactory::s_pszExpressionConditionTag = L"COND";
const wchar_t* const CExpressionFactory::s_pszExpressionBoolTag = L"BOOL";
const wchar_t* const CExpressionFactory::s_pszExpressionIntegerTag = L"INT";
const wchar_t* const CExpressionFactory::s_pszExpressionStringTag = L"STR";
const wchar_t* const CExpressionFactory::s_pszExpressionDBFieldTag = L"DB";

namespace
{

constexpr size_t npos = std::wstring_view::npos;

// Imports under way on this thread, outermost first; bounds the nesting a text is read with.
thread_local int t_nImportDepth = 0;
// Conditions the outermost import on this thread may still make: as many as its text has
// condition tags. Elements left open are not skipped, so the operands of a condition may read
// overlapping parts of the text; without the bound each level of such a text would double
// the tree.
thread_local size_t t_nConditionsLeft = 0;

size_t CountTags(std::wstring_view s, std::wstring_view name)
{
    const std::wstring open = L"<" + std::wstring(name) + L">";
    size_t n = 0;
    for (size_t at = s.find(open); at != npos; at = s.find(open, at + 1))
        ++n;
    return n;
}

class CImportDepth
{
public:
    CImportDepth() { ++t_nImportDepth; }
    ~CImportDepth() { --t_nImportDepth; }
    CImportDepth(const CImportDepth&) = delete;
    CImportDepth& operator=(const CImportDepth&) = delete;
};

VCM::CString Copy(std::wstring_view s)
{
    return VCM::CString(wxString(s.data(), s.size()));
}

} // namespace

VCM::CString CExpressionFactory::ExtractTag(const wchar_t* tag, const VCM::CString& text)
{
    return Copy(ExtractTagView(tag ? tag : L"", std::wstring_view(text.wc_str(), text.length())));
}

std::wstring_view CExpressionFactory::ExtractTagView(std::wstring_view tag, std::wstring_view text)
{
    std::wstring_view content;
    ExtractTagsView(text, &tag, &content, 1);
    return content;
}

void CExpressionFactory::ExtractTagsView(std::wstring_view s, const std::wstring_view* tags,
                                         std::wstring_view* contents, int count)
{
    bool done[4] = {false, false, false, false};
    int left = count;
    size_t pos = 0;
    // Where each close tag occurs last, made on the first close that is missing: an element
    // left open then costs no search of the rest of the text, however often it comes.
    std::unordered_map<std::wstring_view, size_t> lastClose;
    bool lastCloseKnown = false;
    std::wstring open, close; // of the element being skipped
    const auto findClose = [&](const std::wstring_view name, size_t from)
    {
        if (lastCloseKnown)
        {
            const auto it = lastClose.find(name);
            if (it == lastClose.end() || it->second < from)
                return npos;
        }
        const size_t at = s.find(close, from);
        if (at == npos && !lastCloseKnown)
        {
            lastCloseKnown = true;
            size_t gt = 0;
            for (size_t at2 = s.find(L"</"); at2 != npos; at2 = s.find(L"</", at2 + 2))
            {
                if (gt != npos && gt < at2 + 2)
                    gt = s.find(L'>', at2 + 2);
                if (gt == npos)
                    break;
                lastClose[s.substr(at2 + 2, gt - at2 - 2)] = at2;
            }
        }
        return at;
    };
    while (left > 0)
    {
        size_t lt = s.find(L'<', pos);
        if (lt == npos)
            return;
        size_t gt = s.find(L'>', lt + 1);
        if (gt == npos)
            return;
        std::wstring_view name = s.substr(lt + 1, gt - lt - 1);
        pos = gt + 1;
        if (!name.empty() && name[0] == L'/')
            continue;
        int found = -1;
        for (int i = 0; i < count && found < 0; ++i)
            if (!done[i] && name == tags[i])
                found = i;
        size_t contentStart = pos;

        // Skip the element, balancing nested elements of the same name; one skip reads the
        // element once.
        close.assign(L"</").append(name).append(L">");
        // An open tag counts only before the close it would have to precede, so no search
        // runs past the element's end; an element left open is not skipped.
        size_t nextClose = findClose(name, pos);
        if (nextClose != npos)
            open.assign(L"<").append(name).append(L">");
        size_t nextOpen = nextClose == npos ? npos : s.substr(0, nextClose).find(open, pos);
        size_t elementClose = npos;
        int depth = 1;
        while (depth > 0 && nextClose != npos)
        {
            if (nextOpen != npos && nextOpen < nextClose)
            {
                ++depth;
                pos = nextOpen + open.size();
                if (nextClose < pos)
                    nextClose = findClose(name, pos);
            }
            else
            {
                --depth;
                elementClose = nextClose;
                pos = nextClose + close.size();
                if (depth > 0)
                    nextClose = findClose(name, pos);
            }
            nextOpen =
                depth > 0 && nextClose != npos ? s.substr(0, nextClose).find(open, pos) : npos;
        }
        if (found >= 0)
        {
            size_t end = elementClose == npos ? s.size() : elementClose;
            contents[found] = s.substr(contentStart, end - contentStart);
            done[found] = true;
            --left;
        }
    }
}

TOperatorType CExpressionFactory::ImportOperator(const VCM::CString& text)
{
    std::wstring_view s(text.wc_str(), text.length());
    size_t lt = s.find(L'<');
    size_t gt = s.find(L'>');
    if (lt == npos || gt == npos || gt < lt)
        return kOperatorNone;
    return IOperator::GetTypeFromTag(Copy(s.substr(lt + 1, gt - lt - 1)));
}

IExpression* CExpressionFactory::ImportExpression(const VCM::CString& text, IExpressionPropBag* bag,
                                                  const TIDMap* typeMap, const TIDMap* fieldMap,
                                                  const TIDMap* stateMap, bool remapAsType,
                                                  bool remapAsState)
{
    return ImportView(std::wstring_view(text.wc_str(), text.length()), bag, typeMap, fieldMap,
                      stateMap, remapAsType, remapAsState);
}

IExpression* CExpressionFactory::ImportView(std::wstring_view s, IExpressionPropBag* bag,
                                            const TIDMap* typeMap, const TIDMap* fieldMap,
                                            const TIDMap* stateMap, bool remapAsType,
                                            bool remapAsState)
{
    size_t lt = s.find(L'<');
    size_t gt = s.find(L'>');
    if (lt == npos || gt == npos || gt < lt)
        return nullptr;
    std::wstring_view name = s.substr(lt + 1, gt - lt - 1);
    if (name == s_pszExpressionConditionTag)
    {
        // Every condition level imports its operands through here once.
        if (t_nImportDepth >= kMaxNesting)
            return nullptr;
        if (t_nImportDepth == 0)
            t_nConditionsLeft = CountTags(s, name);
        if (t_nConditionsLeft == 0)
            return nullptr;
        --t_nConditionsLeft;
        CImportDepth depth;
        return new CExpressionCondition(CExpressionCondition::TFromView(), ExtractTagView(name, s),
                                        this, bag, typeMap, fieldMap, stateMap);
    }
    if (name == s_pszExpressionBoolTag)
        return new CExpressionBool(Copy(ExtractTagView(name, s)), this);
    if (name == s_pszExpressionIntegerTag)
        return new CExpressionInteger(Copy(ExtractTagView(name, s)), this, typeMap, stateMap,
                                      remapAsType, remapAsState);
    if (name == s_pszExpressionStringTag)
        return new CExpressionString(Copy(ExtractTagView(name, s)), this, typeMap, stateMap,
                                     remapAsType, remapAsState);
    if (name == s_pszExpressionDBFieldTag)
        return new CExpressionDBField(Copy(ExtractTagView(name, s)), this, bag, fieldMap);
    return nullptr;
}

} // namespace TARNIX::VCE
