#pragma once

// Help locations of the user guide: "tarnix-user-guide:ch<chapter><section>.html<anchor>".

#include "vcm/VCMString.h"

namespace TARNIX
{

class CHelpDefsHelper
{
public:
    // Chapters of the user guide by number.
    enum TUserGuideChapter : int
    {
        CHAPTER_DIFF = 7,
        CHAPTER_OPTIONS = 14,
    };

    // Chapter "0n" below 10; section empty for 1, else "s0n" below 10 or "sn"; the anchor as
    // given (with its "#").
    static VCM::CString GetHelpFilePath(TUserGuideChapter chapter, int section,
                                        const VCM::CString& anchor);
};

} // namespace TARNIX
