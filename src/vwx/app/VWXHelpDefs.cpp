/*
 * Turns a chapter, section and anchor into a help location; the overloads differ only in the book
 * they pass to the one formatter.
 */
#include "vwx/app/VWXHelpDefs.h"

namespace TARNIX
{

VCM::CString CHelpDefsHelper::GetHelpFilePath(TUserGuideChapter chapter, int section,
                                              const VCM::CString& anchor)
{
    return GetRealHelpFilePath(L"tarnix-user-guide", static_cast<int>(chapter), section, anchor);
}

VCM::CString CHelpDefsHelper::GetHelpFilePath(TAdminGuideChapter chapter, int section,
                                              const VCM::CString& anchor)
{
    return GetRealHelpFilePath(L"tarnix-admin-guide", static_cast<int>(chapter), section, anchor);
}

VCM::CString CHelpDefsHelper::GetRealHelpFilePath(const VCM::CString& book, int chapter,
                                                  int section, const VCM::CString& anchor)
{
    VCM::CString chapterText, sectionText, path;
    // Only one zero is put in front, so chapter 4 gives "04" and chapter 14 stays "14".
    chapterText.Format(chapter < 10 ? L"0%d" : L"%d", chapter);
    if (section != 1)
        sectionText.Format(section < 10 ? L"s0%d" : L"s%d", section);
    // User guide, chapter 1, section 2, "#id374762" gives
    // "tarnix-user-guide:ch01s02.html#id374762".
    path.Format(L"%s:ch%s%s.html%s", book.c_str(), chapterText.c_str(), sectionText.c_str(),
                anchor.c_str());
    return path;
}

} // namespace TARNIX
