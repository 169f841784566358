/*
 * Holds the constant table of policy types and implements the policy set on top of a property
 * list. The setters, getters and RemovePolicy work on the entries of one set, while the static
 * lookups go through Find to the table and know nothing of a set. Neither side falls back on the
 * other: a policy that is not held yields no default here, and the caller fetches one with
 * GetBoolDefault or GetStringDefault. Both meet in FilterForCategory, which takes the pages from
 * the table and removes entries from the list. Merge copies entries from list to list without
 * consulting the table.
 */
#include "vdb/VDBPolicySet.h"

namespace TARNIX::VDB
{

namespace
{

// The value kind of a row has to match the SetPolicy and GetPolicy overload used for that type,
// because the setters do not compare the two.
constexpr TPolicyValueType kBool = POLICY_VALUE_BOOL;
constexpr TPolicyValueType kText = POLICY_VALUE_STRING;

// Shared by the rows of types 10, 11 and 12, of which only 12 is on a visible page; the other two
// are POLICY_CAT_HIDDEN. A name therefore does not identify a policy type, and the number has to
// serve as the key.
const wchar_t s_szViewArchived[] = L"View Archived Changesets";
const wchar_t s_szViewArchivedText[] =
    L"Users with this policy are able to view all previously submitted changesets.";

} // namespace

// Columns: type, value kind, name, description, category, boolean default, string default,
// unread flag.
const TPolicyTypeInfo s_atPolicyTypeInfos[] = {
    {POLICY_MULTIPLE_CHECKOUT, kBool, L"Multiple Checkout",
     L"Users with this policy are able to check files out which are already checked\nout to "
     L"one or more users.",
     POLICY_CAT_GENERAL, true, L"", true},
    {POLICY_AUTOMATIC_MERGE, kBool, L"Automatic Merge",
     L"With this policy enabled Tarnix will try and automatically merge when synchronising\nor "
     L"submitting a changeset.  A conflict will only be recorded if the merge cannot\ntake "
     L"place, e.g. the same line was changed. With this policy disabled a conflict\nwill "
     L"always be recorded.",
     POLICY_CAT_GENERAL, true, L"", true},
    {POLICY_CONNECTION_IP_RANGE, kText, L"Connection IP range",
     L"Using this policy you can specify an IP range from which a connection can be "
     L"made.\nAttempting to connect outside this range will fail.",
     POLICY_CAT_SETUP, true, L"", true},
    {POLICY_STORED_LOG_BACKUPS, kText, L"Stored Log Backups",
     L"Using this policy you can specify how many log backups will be kept until they "
     L"are\nautomatically deleted.",
     POLICY_CAT_HIDDEN, true, L"", true},
    {POLICY_USER_ADMIN, kBool, L"User Administration",
     L"Users with this policy are able to create, modify and delete users and groups.",
     POLICY_CAT_ADMINISTRATION, false, L"", false},
    {POLICY_POLICY_ADMIN, kBool, L"Policy Administration",
     L"Users with this policy are able to create, modify and delete policysets.",
     POLICY_CAT_ADMINISTRATION, false, L"", false},
    {POLICY_REPOSITORY_ADMIN, kBool, L"Repository Administration",
     L"Users with this policy are able to create, modify and delete repositories.",
     POLICY_CAT_ADMINISTRATION, false, L"", false},
    {POLICY_EVENT_ADMIN, kBool, L"Event Administration",
     L"Users with this policy are able to view the event log.", POLICY_CAT_ADMINISTRATION, false,
     L"", true},
    {POLICY_ISSUE_ADMIN, kBool, L"Issue Administration",
     L"Users with this policy are able to create, modify and delete issue states, "
     L"fields,\nactions, and forms.",
     POLICY_CAT_ISSUE_MANAGEMENT, false, L"", false},
    {POLICY_ISSUE_USE, kBool, L"Issue Use",
     L"Users with this policy are able to create, modify and delete issues (if they are\n"
     L"specified as valid users within the issue environment).",
     POLICY_CAT_ISSUE_MANAGEMENT, false, L"", false},
    {POLICY_VIEW_ARCHIVED_CHANGESETS, kBool, s_szViewArchived, s_szViewArchivedText,
     POLICY_CAT_HIDDEN, true, L"", false},
    {POLICY_VIEW_ARCHIVED_CHANGESETS_2, kBool, s_szViewArchived, s_szViewArchivedText,
     POLICY_CAT_HIDDEN, true, L"", false},
    {POLICY_VIEW_ARCHIVED_CHANGESETS_3, kBool, s_szViewArchived, s_szViewArchivedText,
     POLICY_CAT_GENERAL, true, L"", false},
    {POLICY_DEVELOPER_USER, kBool, L"Developer User",
     L"Users with this policy can submit changesets.", POLICY_CAT_GENERAL, true, L"", false},
    {POLICY_FILE_TYPE_ADMIN, kBool, L"File Type Administration",
     L"Users with this policy are able to create, update and delete the default file types.",
     POLICY_CAT_REPOSITORY_ADMIN, false, L"", false},
    {POLICY_CHANGESET_ADMIN, kBool, L"Changeset Administration",
     L"Users with this policy are able to edit & delete submitted changesets, local "
     L"changesets, shelvesets and reviews.",
     POLICY_CAT_REPOSITORY_ADMIN, false, L"", false},
    {POLICY_VIEW_LOCAL_CHANGESETS, kBool, L"View Local Changesets",
     L"Users with this policy are able to see shelvesets and the local changesets on the "
     L"server.",
     POLICY_CAT_GENERAL, true, L"", false},
    {POLICY_BACKUP_ADMIN, kBool, L"Backup Administration",
     L"Users with this policy are able to start and end backups, and truncate logs.",
     POLICY_CAT_ADMINISTRATION, false, L"", false},
    {POLICY_AUTO_ENROLL_DOMAIN_USERS, kBool, L"Auto-Enroll Windows Domain Users",
     L"When enabled, Windows users will be automatically added as users.", POLICY_CAT_SETUP, true,
     L"", false},
    {POLICY_AUTO_ENROLL_CERTIFICATE_USERS, kBool, L"Auto-Enroll Certificate Users",
     L"When enabled, Certificate authenticated users will be automatically added as users.",
     POLICY_CAT_SETUP, true, L"", false},
    {POLICY_AUDIT_USER_LOGINS, kBool, L"Audit User Logins",
     L"When enabled, audit messages are written for every login.", POLICY_CAT_SETUP, false, L"",
     true},
    {POLICY_ADDRESS_DENY_MASK, kText, L"Address Deny Mask",
     L"Specify IP address ranges to deny access to (e.g. 192.0.0.0/8;10.1.0.0/16)",
     POLICY_CAT_SETUP, true, L"", true},
    {POLICY_ADDRESS_ALLOW_MASK, kText, L"Address Allow Mask",
     L"Specify IP address ranges to allow access to (e.g. 192.0.0.0/8;10.1.0.0/16)",
     POLICY_CAT_SETUP, true, L"", true},
    {POLICY_CONNECTION_ADMIN, kBool, L"Connection Administration",
     L"Users with this policy are able to view the Connections list.", POLICY_CAT_ADMINISTRATION,
     false, L"", true},
    {POLICY_SCRIPT_ADMIN, kBool, L"Script Administration",
     L"Users with this policy are able to modify scripts.", POLICY_CAT_REPOSITORY_ADMIN, false, L"",
     false},
    {POLICY_SCC_STATUS_PATHS, kText, L"SCC Status Paths",
     L"Generate mssccprj.scc file for files matching these paths (e.g. *.vcproj).",
     POLICY_CAT_STREAM, false,
     L"*.dsw,*.dsp,*.sln,*.vcproj,*.vspscc,*.vssscc,*.csproj,*.vbproj,*.vbp,*.mak", true},
    {POLICY_IGNORE_FILE_PATHS, kText, L"Ignore File Paths",
     L"Do not add files matching these wildcards.", POLICY_CAT_STREAM, false,
     L"*CVS/*;*.cvsignore;*.vsscc;*.scc", true},
    {POLICY_RETAINED_SNAPSHOTS, kText, L"Retained Snapshots",
     L"Specify how many database snapshots will be retained.", POLICY_CAT_HIDDEN, true, L"10",
     true},
    {POLICY_MAX_PASSWORD_ATTEMPTS, kText, L"Maximum Password Attempts",
     L"Specify how many Password attempts are allowed before the user account is locked.",
     POLICY_CAT_SETUP, true, L"3", true},
    {POLICY_NONLOCKABLE_ACCOUNT, kBool, L"Nonlockable Account",
     L"Users with this policy cannot be locked", POLICY_CAT_GENERAL, false, L"", true},
    {POLICY_PASSWORD_EXPIRY_DAYS, kText, L"Password Expiry Days",
     L"Specify the number of days until passwords expire (0 indicates no expiry)", POLICY_CAT_SETUP,
     true, L"56", true},
    {POLICY_AUTOMATIC_LOG_TRUNCATION, kBool, L"Automatic Log Truncation",
     L"Should database logfiles be automatically truncated at regular intervals.",
     POLICY_CAT_HIDDEN, true, L"", true},
    {POLICY_TRACK_CHANGES_ON_SERVER, kBool, L"Track Changes On Server",
     L"Should all change items be sent to the server so others can see which files are being "
     L"edited.",
     POLICY_CAT_STREAM, true, L"", true},
    {POLICY_STREAM_LOCKING, kBool, L"Stream Locking",
     L"Users with this policy are able to lock/unlock a stream from the workspace.",
     POLICY_CAT_GENERAL, true, L"", true},
    {POLICY_CUSTOM_ACTION_ADMIN, kBool, L"Custom Action Administration",
     L"Users with this policy are able to add, update and delete custom actions.",
     POLICY_CAT_REPOSITORY_ADMIN, false, L"", false},
    {POLICY_CUSTOM_ACTION_USER, kBool, L"Custom Action User",
     L"Users with this policy are able to perform custom actions.", POLICY_CAT_GENERAL, false, L"",
     false},
    {POLICY_ISSUE_FIELD_VALUE_ADMIN, kBool, L"Issue Field Value Administration",
     L"Users with this policy are able to modify custom issue field values.",
     POLICY_CAT_ISSUE_MANAGEMENT, true, L"", false},
    {POLICY_LOCK_FILES_ON_DELETE, kBool, L"Lock Files On Delete",
     L"Automatically lock a file when deleted.", POLICY_CAT_GENERAL, true, L"", true},
    {POLICY_FILE_LOCK_ADMIN, kBool, L"File Lock Administration",
     L"Users with this policy are able to delete stream file locks.", POLICY_CAT_REPOSITORY_ADMIN,
     false, L"", false},
    {POLICY_SECURE_CONNECTIONS_ONLY, kBool, L"SSL/TLS Connections only",
     L"Only SSL/TLS connections are permitted when this policy is set.", POLICY_CAT_SETUP, false,
     L"", true},
    // The default is a comment line showing the form; it refers no client anywhere.
    {POLICY_PROXY_REFERRAL_CONFIG, kText, L"Proxy Referral Configuration",
     L"Specify how to refer clients to proxies local to them", POLICY_CAT_EXTENDED, true,
     L"#Example: 10.0.1.0/24:proxy.example.net:2010;", false},
    {POLICY_MERGE_RULE_ADMIN, kBool, L"Merge Rule Administration",
     L"Users with this policy can use the Merging view.", POLICY_CAT_EXTENDED, false, L"", false},
    {POLICY_ENABLE_PYTHON_SCRIPTING, kBool, L"Enable Python Scripting",
     L"This policy must be enabled in the default policyset to enable the Python triggers.",
     POLICY_CAT_SETUP, false, L"", false},
    {POLICY_PROJECTS_USER, kBool, L"Projects User",
     L"Users with this policy can use the Projects view.", POLICY_CAT_REPOSITORY_ADMIN, false, L"",
     false},
    {POLICY_ENABLE_MERGE_RULES, kBool, L"Enable Merge Rules",
     L"Disable this policy to disable all merge rules.", POLICY_CAT_EXTENDED, true, L"", false},
    {POLICY_REPORTS_ADMIN, kBool, L"Reports Administration",
     L"Users with this policy can use the Reports view.", POLICY_CAT_EXTENDED, true, L"", false},
    {POLICY_TASK_ADMIN, kBool, L"Task Administrator",
     L"Users with this policy can administer tasks assigned to others.", POLICY_CAT_TASK_MANAGEMENT,
     false, L"", false},
    {POLICY_PROJECTS_ADMIN, kBool, L"Projects Administrator",
     L"Users with this policy can manage all Projects, Versions, and Releases.",
     POLICY_CAT_REPOSITORY_ADMIN, false, L"", false},
    {POLICY_TASK_USER, kBool, L"Task User", L"Users with this policy can use tasks.",
     POLICY_CAT_TASK_MANAGEMENT, false, L"", false},
    {POLICY_SHOW_REPOSITORY_VIEW, kBool, L"Show Repository View",
     L"Users with this policy have the Repository View Enabled.", POLICY_CAT_GENERAL, false, L"",
     false},
    {POLICY_PLUGIN_ADMIN, kBool, L"Plugin Administration",
     L"Users with this policy are able to view Server plugin and start/stop them.",
     POLICY_CAT_ADMINISTRATION, true, L"", false},
    {POLICY_TASK_CREATOR, kBool, L"Task Creator", L"Users with this policy can create tasks.",
     POLICY_CAT_TASK_MANAGEMENT, true, L"", false},
    {POLICY_TASK_REPORTS, kBool, L"Task Reports",
     L"Enable this policy to generate task reports in the Projects view.",
     POLICY_CAT_TASK_MANAGEMENT, true, L"", false},
    {POLICY_REVIEWS_ENABLED, kBool, L"Reviews Enabled",
     L"Enable this policy to enable the background changeset approval thread.",
     POLICY_CAT_ISSUE_MANAGEMENT, false, L"", false},
    {POLICY_STREAM_DELETE_TIME, kText, L"Stream Delete Time",
     L"Specify when deleted stream data is removed from the database.", POLICY_CAT_REPOSITORY_ADMIN,
     false, L"4 1", false},
    {POLICY_SERVER_ROLLBACK, kBool, L"Server Rollback",
     L"Specify whether the user can rollback a changeset directly on the server without "
     L"submitting via a workspace.",
     POLICY_CAT_STREAM, true, L"", false},
    {POLICY_END, kBool, L"", L"", POLICY_CAT_GENERAL, false, L"", true},
};

// Compares numbers row by row because a type number is not an index: 31 has no row, so type 32
// stands at index 31. The end row must stay last, as nothing else stops the walk. The result
// points into the constant table and stays valid; nullptr means there is no such row, and the
// callers have to test for it.
const TPolicyTypeInfo* CPolicySet::Find(TPolicyType type)
{
    // The end row is tested before its type is compared, so asking for POLICY_END leaves the loop
    // and gives nullptr, not the end row.
    for (const TPolicyTypeInfo* row = s_atPolicyTypeInfos; row->m_eType != POLICY_END; ++row)
        if (row->m_eType == type)
            return row;
    return nullptr;
}

// After a Merge a type may have several entries; the first is the one replaced, and it is also the
// one the getters read.
void CPolicySet::SetPolicy(TPolicyType type, bool value)
{
    // The list tags its entries with 16-bit numbers, so the cast would drop the upper bits of a
    // larger type. The numbers of the enumeration, 0 to 57, fit.
    m_oProperties.SetProperty(static_cast<unsigned short>(type), value);
}

// Pass a VCM::CString, not a bare wide literal: a pointer converts to bool by a standard
// conversion, which C++ prefers to building a string object, so the literal would select the
// boolean overload.
void CPolicySet::SetPolicy(TPolicyType type, const VCM::CString& value)
{
    // The entry's length field has two bytes, so the UTF-8 text and its zero byte together have to
    // fit into 65535 bytes.
    m_oProperties.SetProperty(static_cast<unsigned short>(type), value);
}

// The result says whether the policy is set, value says how: a policy set to false gives true with
// value false. The check is the width of the entry and not the kind in the table, so a text entry
// of one byte would pass as well; ask GetPolicyValueType first when the kind is not known.
bool CPolicySet::GetPolicy(TPolicyType type, bool& value) const
{
    return m_oProperties.GetProperty(static_cast<unsigned short>(type), value);
}

// A fallback put into value before the call is lost when the type is not held, unlike with the
// boolean overload. Test the result and assign the fallback afterwards.
bool CPolicySet::GetPolicy(TPolicyType type, VCM::CString& value) const
{
    return m_oProperties.GetProperty(static_cast<unsigned short>(type), value);
}

// Takes away one entry per call and gives false when there was none. In a merged set a later entry
// of the same type may remain and is then the one that is read.
bool CPolicySet::RemovePolicy(TPolicyType type)
{
    return m_oProperties.RemoveProperty(static_cast<unsigned short>(type));
}

// Changes this set itself, so filter a copy if the other pages are still needed. Example for
// POLICY_CAT_STREAM: of a set holding type 13 twice and type 33 once, the row of 13 is on another
// page, so two removals succeed and the third ends the inner loop; the row of 33 matches and its
// entry stays.
void CPolicySet::FilterForCategory(TPolicyCategory category)
{
    for (const TPolicyTypeInfo* row = s_atPolicyTypeInfos; row->m_eType != POLICY_END; ++row)
        if (row->m_eCategory != category)
            while (m_oProperties.RemoveProperty(static_cast<unsigned short>(row->m_eType)))
            {
                // a merged set may hold a type more than once: none may stay on this page
            }
}

// Appending is what gives this set precedence, since reads stop at the first entry of a type.
// Example: this set holds type 13 as false, other holds 13 as true and 34 as true. Afterwards the
// list has two entries for 13, of which GetPolicy reads the false one, and 34 reads as true
// because only other supplied it.
void CPolicySet::Merge(const CPolicySet& other)
{
    if (&other == this)
        return; // would only repeat every entry behind itself
    unsigned short id = 0;
    void* value = nullptr;
    size_t n = 0;
    // pos is a position in other's list, not a type number or a count of entries; each turn copies
    // one entry and moves on to the position the list returns.
    for (int pos = 0;;)
    {
        // Tested before the first read, so an empty other adds nothing, and again on each turn, so
        // that no read starts at or behind the end.
        if (static_cast<size_t>(pos) >= other.m_oProperties.GetSize())
            break;
        // Fills id, value and n for the entry at pos and returns where the next one starts.
        const int next = other.m_oProperties.FindPropertyPos(pos, id, value, n);
        // The value goes over as raw bytes with its length, whatever its kind, so texts keep their
        // zero byte and types without a table row are carried along too.
        m_oProperties.AddProperty(id, value, n);
        // Checked only after the entry is added, so the last entry is copied before the loop ends.
        // Zero or less must not become pos: zero would start the walk over again.
        if (next <= 0)
            break;
        pos = next;
    }
}

// The one lookup that tells a missing type from a row with plain values; info is left untouched
// when the result is false.
bool CPolicySet::GetTypeInfo(TPolicyType type, TPolicyTypeInfo& info)
{
    const TPolicyTypeInfo* row = Find(type);
    if (!row)
        return false;
    // Copies the row, but its texts remain pointers to the table's literals, which live as long as
    // the program, so the caller must not free them.
    info = *row;
    return true;
}

// An unknown type is reported as boolean, the same answer as for a real boolean policy. Use
// GetTypeInfo where the difference matters.
TPolicyValueType CPolicySet::GetPolicyValueType(TPolicyType type)
{
    const TPolicyTypeInfo* row = Find(type);
    return row ? row->m_eValueType : POLICY_VALUE_BOOL;
}

VCM::CString CPolicySet::GetPolicyTypeName(TPolicyType type)
{
    const TPolicyTypeInfo* row = Find(type);
    return VCM::CString(row ? row->m_pszName : L"");
}

// The line feeds of the table stay in the text: the description of POLICY_MULTIPLE_CHECKOUT breaks
// after "already checked", so a caller that shows a single line has to replace them.
VCM::CString CPolicySet::GetPolicyTypeDescription(TPolicyType type)
{
    const TPolicyTypeInfo* row = Find(type);
    return VCM::CString(row ? row->m_pszDescription : L"");
}

// Meaningful for boolean policies only. Text rows fill the column too: POLICY_CONNECTION_IP_RANGE
// gives true here although its value is a text.
bool CPolicySet::GetBoolDefault(TPolicyType type)
{
    const TPolicyTypeInfo* row = Find(type);
    return row && row->m_bDefault;
}

// Numeric settings are texts as well: POLICY_MAX_PASSWORD_ATTEMPTS gives "3", which the caller has
// to convert.
VCM::CString CPolicySet::GetStringDefault(TPolicyType type)
{
    const TPolicyTypeInfo* row = Find(type);
    return VCM::CString(row ? row->m_pszDefault : L"");
}

} // namespace TARNIX::VDB
