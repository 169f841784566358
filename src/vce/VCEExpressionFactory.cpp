#include "vce/VCEExpressionFactory.h"

#include <memory>
#include <string>
#include <string_view>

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

        // Skip the element, balancing nested elements of the same name. Each search runs
        // again only when the scan has passed its last find, so one skip reads the text once.
        std::wstring open = L"<" + std::wstring(name) + L">";
        std::wstring close = L"</" + std::wstring(name) + L">";
        size_t nextOpen = s.find(open, pos);
        size_t nextClose = s.find(close, pos);
        size_t lastClose = npos;
        int depth = 1;
        while (depth > 0 && nextClose != npos)
        {
            if (nextOpen != npos && nextOpen < nextClose)
            {
                ++depth;
                pos = nextOpen + open.size();
                nextOpen = s.find(open, pos);
                if (nextClose < pos)
                    nextClose = s.find(close, pos);
            }
            else
            {
                --depth;
                lastClose = nextClose;
                pos = nextClose + close.size();
                nextClose = s.find(close, pos);
                if (nextOpen != npos && nextOpen < pos)
                    nextOpen = s.find(open, pos);
            }
        }
        if (found >= 0)
        {
            size_t end = lastClose == npos ? s.size() : lastClose;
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
