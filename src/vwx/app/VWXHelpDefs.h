#pragma once

// Help locations: "<book>:ch<chapter><section>.html<anchor>", in the user guide
// ("tarnix-user-guide") or the administration guide ("tarnix-admin-guide").

#include "vcm/VCMString.h"

namespace TARNIX
{

class CHelpDefsHelper
{
public:
    // Chapters of the user guide by number.
    enum TUserGuideChapter : int
    {
        CHAPTER_SERVERS = 1,
        CHAPTER_PROJECTS = 2,
        CHAPTER_TASKS = 3,
        CHAPTER_FILES = 4,
        CHAPTER_DIFF = 7,
        CHAPTER_CONSISTENCY = 11,
        CHAPTER_OPTIONS = 14,
        CHAPTER_WORKSPACES = 15,
    };
    // Chapters of the administration guide by number.
    enum TAdminGuideChapter : int
    {
        ADMIN_CHAPTER_REPOSITORIES = 1,
        ADMIN_CHAPTER_PROJECTS = 2,
        ADMIN_CHAPTER_ISSUE_TRACKING = 3,
        ADMIN_CHAPTER_STREAMS = 4,
        ADMIN_CHAPTER_MERGING = 5,
        ADMIN_CHAPTER_SHARED_FOLDERS = 6,
        ADMIN_CHAPTER_USERS_AND_GROUPS = 7,
        ADMIN_CHAPTER_POLICIES = 8,
        ADMIN_CHAPTER_GLOBAL_PROPERTIES = 9,
        ADMIN_CHAPTER_FILE_TYPES = 10,
        ADMIN_CHAPTER_EVENT_LOG = 13,
        ADMIN_CHAPTER_REPORTS = 14,
    };

    // The location in the user guide.
    static VCM::CString GetHelpFilePath(TUserGuideChapter chapter, int section,
                                        const VCM::CString& anchor);
    // The location in the administration guide.
    static VCM::CString GetHelpFilePath(TAdminGuideChapter chapter, int section,
                                        const VCM::CString& anchor);
    // The location in any book: chapter "0n" below 10; section empty for 1, else "s0n" below
    // 10 or "sn"; the anchor as given (with its "#"). Values below 1 keep the same rules
    // (chapter 0 gives "00", -1 gives "0-1").
    static VCM::CString GetRealHelpFilePath(const VCM::CString& book, int chapter, int section,
                                            const VCM::CString& anchor);
};

} // namespace TARNIX
