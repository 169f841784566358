#include "sdk/SDKInternal.h"

namespace TARNIX::SDK
{

namespace
{

void FreeOne(char*& text)
{
    std::free(text);
    text = nullptr;
}

void NullOne(char*& text)
{
    text = nullptr;
}

} // namespace

// The string fields of each record, in field order.
// clang-format off
#define TNX_STRINGS_TTNXExceptionInfo(X) X(pszMessage)
#define TNX_STRINGS_TTNXConnection(X) X(pszServer) X(pszUsername)
#define TNX_STRINGS_TTNXClientConnection(X) X(pszConnName) X(pszConnClient) X(pszConnIPAddress)
#define TNX_STRINGS_TTNXClientMessage(X) X(pszMessage)
#define TNX_STRINGS_TTNXSysEvent(X) X(pszRepos) X(pszStream) X(pszUser) X(pszClient) X(pszAddress) X(pszChangeID) X(pszPreChangeID) X(pszIssueRef) X(pszIssueType) X(pszIssueAction) X(pszCustomAction) X(pszMergeStream)
#define TNX_STRINGS_TTNXUser(X) X(pszUserName) X(pszUserDesc) X(pszUserEmail) X(pszUserAuth) X(pszUserCertCommonName) X(pszUserNTCredentials)
#define TNX_STRINGS_TTNXGroup(X) X(pszGroupName) X(pszGroupDesc)
#define TNX_STRINGS_TTNXPolicySet(X) X(pszPath) X(pszName) X(pszDescription)
#define TNX_STRINGS_TTNXPolicy(X) X(pszName) X(pszDescription) X(pszDefault)
#define TNX_STRINGS_TTNXEvent(X) X(pszEventId) X(pszEventUser) X(pszEventTitle) X(pszEventType) X(pszEventClient) X(pszEventDescription) X(pszEventRepos)
#define TNX_STRINGS_TTNXFileType(X) X(pszType) X(pszDescription) X(pszFilters) X(pszFlags)
#define TNX_STRINGS_TTNXCustomProperty(X) X(pszName) X(pszValue)
#define TNX_STRINGS_TTNXRepository(X) X(pszReposName)
#define TNX_STRINGS_TTNXChangeItem(X) X(pszChangeID) X(pszPath) X(pszRenamePath) X(pszMIMEType)
#define TNX_STRINGS_TTNXChangeset(X) X(pszID) X(pszDescription) X(pszBriefDescription) X(pszClientName)
#define TNX_STRINGS_TTNXStream(X) X(pszName) X(pszDescription) X(pszStreamPath)
#define TNX_STRINGS_TTNXWorkspace(X) X(pszPath) X(pszFriendlyName)
#define TNX_STRINGS_TTNXIssue(X) X(pszRef)
#define TNX_STRINGS_TTNXIssueType(X) X(pszName) X(pszIssueRefFormat)
#define TNX_STRINGS_TTNXIssueXRC(X) X(pszXRC)
#define TNX_STRINGS_TTNXIssueField(X) X(pszName) X(pszLabel) X(pszDefault) X(pszValues)
#define TNX_STRINGS_TTNXIssueState(X) X(pszName) X(pszLabel)
#define TNX_STRINGS_TTNXIssueAction(X) X(pszName) X(pszLabel)
#define TNX_STRINGS_TTNXIssueView(X) X(pszName)
#define TNX_STRINGS_TTNXIssueValue(X) X(pszFieldValue)
#define TNX_STRINGS_TTNXStreamFolder(X) X(pszName)
#define TNX_STRINGS_TTNXStreamFile(X) X(pszName) X(strLockedBy) X(strMIMEType)
#define TNX_STRINGS_TTNXStreamFileRev(X) X(pszChangeID) X(pszFileType) X(pszClient)
#define TNX_STRINGS_TTNXStreamType(X) X(pszName) X(pszDescription) X(pszUrl)
// clang-format on

#define TNX_FREE_FIELD(field) FreeOne(r.field);
#define TNX_NULL_FIELD(field) NullOne(r.field);
#define TNX_RECORD(T)                                                                              \
    void FreeStrings(T& r)                                                                         \
    {                                                                                              \
        TNX_STRINGS_##T(TNX_FREE_FIELD)                                                            \
    }                                                                                              \
    void NullStrings(T& r)                                                                         \
    {                                                                                              \
        TNX_STRINGS_##T(TNX_NULL_FIELD)                                                            \
    }

TNX_RECORD(TTNXExceptionInfo)
TNX_RECORD(TTNXConnection)
TNX_RECORD(TTNXClientConnection)
TNX_RECORD(TTNXClientMessage)
TNX_RECORD(TTNXSysEvent)
TNX_RECORD(TTNXUser)
TNX_RECORD(TTNXGroup)
TNX_RECORD(TTNXPolicySet)
TNX_RECORD(TTNXPolicy)
TNX_RECORD(TTNXEvent)
TNX_RECORD(TTNXFileType)
TNX_RECORD(TTNXCustomProperty)
TNX_RECORD(TTNXRepository)
TNX_RECORD(TTNXChangeItem)
TNX_RECORD(TTNXChangeset)
TNX_RECORD(TTNXWorkspace)
TNX_RECORD(TTNXStream)
TNX_RECORD(TTNXIssue)
TNX_RECORD(TTNXIssueType)
TNX_RECORD(TTNXIssueXRC)
TNX_RECORD(TTNXIssueField)
TNX_RECORD(TTNXIssueState)
TNX_RECORD(TTNXIssueAction)
TNX_RECORD(TTNXIssueView)
TNX_RECORD(TTNXIssueValue)

TNX_RECORD(TTNXStreamFolder)
TNX_RECORD(TTNXStreamFile)
TNX_RECORD(TTNXStreamFileRev)

TNX_RECORD(TTNXStreamType)

} // namespace TARNIX::SDK
