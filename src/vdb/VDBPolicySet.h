#pragma once

// Policies: named permissions and settings the server applies to whatever a policy set is
// given to. s_atPolicyTypeInfos is the vocabulary (name, description, value kind, editor
// page, defaults of every policy type); CPolicySet is the value of one set as it travels to
// and from the server inside a policy-set record.
//
// A policy set is one property list; each policy it holds is one entry:
//
//   offset  size  meaning
//   0       2     policy type number (TPolicyType), big-endian
//   2       2     value length n, big-endian
//   4       n     boolean policy: n = 1, the byte 0 or 1;
//                 string policy: the text in UTF-8 followed by one zero byte
//
// A policy absent from the list is not set in this set. Reads and replacements use the first
// entry of a type (Merge may leave later ones behind it).

#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"

namespace TARNIX::VDB
{

// Policy type numbers (the rows of s_atPolicyTypeInfos). 31 names no policy; 57 ends the table.
enum TPolicyType : unsigned int
{
    POLICY_MULTIPLE_CHECKOUT = 0,
    POLICY_AUTOMATIC_MERGE = 1,
    POLICY_CONNECTION_IP_RANGE = 2,
    POLICY_STORED_LOG_BACKUPS = 3,
    POLICY_USER_ADMIN = 4,
    POLICY_POLICY_ADMIN = 5,
    POLICY_REPOSITORY_ADMIN = 6,
    POLICY_EVENT_ADMIN = 7,
    POLICY_ISSUE_ADMIN = 8,
    POLICY_ISSUE_USE = 9,
    POLICY_VIEW_ARCHIVED_CHANGESETS = 10,
    POLICY_VIEW_ARCHIVED_CHANGESETS_2 = 11,
    POLICY_VIEW_ARCHIVED_CHANGESETS_3 = 12,
    POLICY_DEVELOPER_USER = 13,
    POLICY_FILE_TYPE_ADMIN = 14,
    POLICY_CHANGESET_ADMIN = 15,
    POLICY_VIEW_LOCAL_CHANGESETS = 16,
    POLICY_BACKUP_ADMIN = 17,
    POLICY_AUTO_ENROLL_DOMAIN_USERS = 18,
    POLICY_AUTO_ENROLL_CERTIFICATE_USERS = 19,
    POLICY_AUDIT_USER_LOGINS = 20,
    POLICY_ADDRESS_DENY_MASK = 21,
    POLICY_ADDRESS_ALLOW_MASK = 22,
    POLICY_CONNECTION_ADMIN = 23,
    POLICY_SCRIPT_ADMIN = 24,
    POLICY_SCC_STATUS_PATHS = 25,
    POLICY_IGNORE_FILE_PATHS = 26,
    POLICY_RETAINED_SNAPSHOTS = 27,
    POLICY_MAX_PASSWORD_ATTEMPTS = 28,
    POLICY_NONLOCKABLE_ACCOUNT = 29,
    POLICY_PASSWORD_EXPIRY_DAYS = 30,
    POLICY_AUTOMATIC_LOG_TRUNCATION = 32,
    POLICY_TRACK_CHANGES_ON_SERVER = 33,
    POLICY_STREAM_LOCKING = 34,
    POLICY_CUSTOM_ACTION_ADMIN = 35,
    POLICY_CUSTOM_ACTION_USER = 36,
    POLICY_ISSUE_FIELD_VALUE_ADMIN = 37,
    POLICY_LOCK_FILES_ON_DELETE = 38,
    POLICY_FILE_LOCK_ADMIN = 39,
    POLICY_SECURE_CONNECTIONS_ONLY = 40,
    POLICY_PROXY_REFERRAL_CONFIG = 41,
    POLICY_MERGE_RULE_ADMIN = 42,
    POLICY_ENABLE_PYTHON_SCRIPTING = 43,
    POLICY_PROJECTS_USER = 44,
    POLICY_ENABLE_MERGE_RULES = 45,
    POLICY_REPORTS_ADMIN = 46,
    POLICY_TASK_ADMIN = 47,
    POLICY_PROJECTS_ADMIN = 48,
    POLICY_TASK_USER = 49,
    POLICY_SHOW_REPOSITORY_VIEW = 50,
    POLICY_PLUGIN_ADMIN = 51,
    POLICY_TASK_CREATOR = 52,
    POLICY_TASK_REPORTS = 53,
    POLICY_REVIEWS_ENABLED = 54,
    POLICY_STREAM_DELETE_TIME = 55,
    POLICY_SERVER_ROLLBACK = 56,
    POLICY_END = 57 // end row of the table; no policy
};

enum TPolicyValueType : unsigned int
{
    POLICY_VALUE_BOOL = 0,
    POLICY_VALUE_STRING = 1
};

// Editor page a policy is shown on.
enum TPolicyCategory : unsigned int
{
    POLICY_CAT_GENERAL = 0,          // "General"
    POLICY_CAT_ADMINISTRATION = 1,   // "Administration"
    POLICY_CAT_REPOSITORY_ADMIN = 2, // "Repository Admin"
    POLICY_CAT_SETUP = 3,            // "Setup"
    POLICY_CAT_STREAM = 4,           // "Stream"
    POLICY_CAT_EXTENDED = 5,         // Extended
    POLICY_CAT_ISSUE_MANAGEMENT = 6, // "Issue Management"
    POLICY_CAT_TASK_MANAGEMENT = 7,  // "Task Management"
    POLICY_CAT_HIDDEN = 8            // shown on no page
};

// One row of the policy type table.
struct TPolicyTypeInfo
{
    TPolicyType m_eType;             // policy type number; POLICY_END in the end row
    TPolicyValueType m_eValueType;   // which GetPolicy/SetPolicy the policy uses
    const wchar_t* m_pszName;        // shown in the editor and the SDK; never null
    const wchar_t* m_pszDescription; // lines separated by a line feed; never null
    TPolicyCategory m_eCategory;     // editor page
    bool m_bDefault;                 // initial value of a boolean policy added in the editor
    const wchar_t* m_pszDefault;     // initial value of a string policy; never null
    bool m_bFlag;                    // kept as the server's table has it; read by nothing
};

// The policy type table in type order, ended by the row of type POLICY_END. Constant.
extern const TPolicyTypeInfo s_atPolicyTypeInfos[];

// The policies of one policy set.
class CPolicySet
{
public:
    CPolicySet() {}

    void SetPolicy(TPolicyType type, bool value);
    void SetPolicy(TPolicyType type, const VCM::CString& value);
    // True for a 1-byte entry; value is left as it was otherwise.
    bool GetPolicy(TPolicyType type, bool& value) const;
    // True when the type is held; value is emptied otherwise.
    bool GetPolicy(TPolicyType type, VCM::CString& value) const;
    bool RemovePolicy(TPolicyType type);
    // Keeps only the policies of the category's page.
    void FilterForCategory(TPolicyCategory category);
    // Appends other's entries unchanged; types this set already holds keep this set's value.
    void Merge(const CPolicySet& other);

    const VCM::CProperties& GetProperties() const { return m_oProperties; }
    VCM::CProperties& GetProperties() { return m_oProperties; }

    // Lookups in s_atPolicyTypeInfos; a type not in the table (POLICY_END included) is
    // not found and gives false, boolean or empty texts.
    static bool GetTypeInfo(TPolicyType type, TPolicyTypeInfo& info);
    static TPolicyValueType GetPolicyValueType(TPolicyType type);
    static VCM::CString GetPolicyTypeName(TPolicyType type);
    static VCM::CString GetPolicyTypeDescription(TPolicyType type);
    static bool GetBoolDefault(TPolicyType type);
    static VCM::CString GetStringDefault(TPolicyType type);

private:
    static const TPolicyTypeInfo* Find(TPolicyType type);

    VCM::CProperties m_oProperties; // one entry per policy held, tagged by type number
};

} // namespace TARNIX::VDB
