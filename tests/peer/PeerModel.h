#pragma once

// The repository that the stateful test server keeps in memory: users with passwords,
// repositories with their streams, files with every revision's content and SHA-1, and the
// changesets that submits stored. It is the oracle of the end-to-end tests: what a workspace
// holds after a step is compared with what this model says the stream holds.
//
// Paths are stream-relative and written "/a/b.txt"; the stream root is "/". IDs are the
// server's own, handed out from one counter per kind, starting well away from the small IDs
// a workspace database gives its records, so that a client that mixes the two is seen at once.
//
// Every member function locks the model, so a test may read it while the server thread serves.

#include "peer/PeerIssueFiles.h"
#include "peer/PeerIssueFilters.h"
#include "peer/PeerIssueForms.h"
#include "peer/PeerIssueViews.h"
#include "peer/PeerItemHistory.h"
#include "peer/PeerMergeRules.h"
#include "peer/PeerProjectStats.h"
#include "peer/PeerProjects.h"
#include "peer/PeerReports.h"
#include "peer/PeerRepos.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// Stored bytes shared by every copy of the record that holds them: the model hands out copies
// of its files, and copying a revision must not copy its content. The bytes never change once
// stored; assigning a new value replaces them for this copy alone.
class CPeerContent
{
public:
    CPeerContent() = default;
    CPeerContent(std::string bytes)
        : m_pBytes(std::make_shared<const std::string>(std::move(bytes)))
    {
    }
    CPeerContent(const char* text) : CPeerContent(std::string(text)) {}

    const std::string& Get() const { return m_pBytes ? *m_pBytes : Empty(); }
    operator const std::string&() const { return Get(); }
    size_t size() const { return Get().size(); }
    bool empty() const { return Get().empty(); }

    friend bool operator==(const CPeerContent& a, const CPeerContent& b)
    {
        return a.Get() == b.Get();
    }
    friend bool operator==(const CPeerContent& a, const std::string& b) { return a.Get() == b; }
    friend bool operator==(const std::string& a, const CPeerContent& b) { return a == b.Get(); }
    friend bool operator!=(const CPeerContent& a, const std::string& b) { return a.Get() != b; }
    friend bool operator!=(const std::string& a, const CPeerContent& b) { return a != b.Get(); }
    friend std::ostream& operator<<(std::ostream& out, const CPeerContent& content);

private:
    static const std::string& Empty();

    std::shared_ptr<const std::string> m_pBytes; // null: no bytes
};

// One stored revision of a file.
struct TModelRevision
{
    uint32_t m_nRevision = 0; // 1 for the first, one more for each edit
    uint32_t m_nChange = 0;   // the changeset that made it
    CPeerContent m_oContent;  // the bytes as the client streamed them
    std::string m_strSha1;    // SHA-1 of m_oContent, 20 raw bytes, computed by the server
    std::string m_strType;    // the file type name the client sent
};

struct TModelFile
{
    uint32_t m_nID = 0;     // the server's file ID
    uint32_t m_nStream = 0; // the stream the file was added in
    std::string m_strPath;  // its current path; unchanged when deleted
    bool m_bDeleted = false;
    std::vector<TModelRevision> m_aRevisions; // in order; never empty
};

// What one change item did, as the server recorded it.
enum class TModelItemKind
{
    ADD_FILE,
    EDIT_FILE,
    ADD_FOLDER,
    DELETE_FILE,
    DELETE_FOLDER,
};

struct TModelItem
{
    TModelItemKind m_eKind = TModelItemKind::ADD_FILE;
    std::string m_strPath;    // the item's path when the submit began
    std::string m_strNewPath; // an edit's new path when it moved; empty otherwise
    uint32_t m_nID = 0;       // the server's file or folder ID
    uint32_t m_nRevision = 0; // the file revision the item made; 0 for the other kinds
    uint32_t m_nBase = 0;     // an edit's or a file delete's head revision before the item
    uint32_t m_nFolder = 0;   // the server's ID of the folder that held m_strPath
    // An edit that brought a deleted file back.
    bool m_bReinstate = false;
};

struct TModelChangeset
{
    uint32_t m_nID = 0;     // the server's changeset number
    uint32_t m_nStream = 0; // the stream submitted to
    std::string m_strUser;
    std::string m_strDescription;
    uint32_t m_nWorkspace = 0;        // the ID of the workspace it came from; 0 when none was named
    std::string m_strIdentity;        // that workspace's identity (20 bytes); empty when not sent
    std::string m_strClient;          // who submitted it: "user@host", or an import's text
    std::vector<TModelItem> m_aItems; // in the order the client sent them
    // Changesets of other streams a merge done on the server brought in; empty otherwise.
    std::vector<uint32_t> m_aIntegrated;
    // When it was stored, in seconds since 1970 UTC; 0 when the model stamps no times, the
    // lists then send the fixed times the tests know.
    int64_t m_nTime = 0;
};

struct TModelStream
{
    uint32_t m_nID = 0;
    uint32_t m_nParent = 0;       // the stream folder that holds it; 0 at the top
    uint32_t m_nParentStream = 0; // the stream it was made from (its hierarchy parent); 0: none
    std::string m_strName;
    std::string m_strDescription;
    uint32_t m_nRootFolder = 0;                 // the server's ID of the stream's root folder
    std::map<std::string, uint32_t> m_mFiles;   // path -> file ID, live files only
    std::map<std::string, uint32_t> m_mFolders; // path -> folder ID, the root left out
    std::string m_strLockedBy; // the user holding the stream's lock; empty when free
    bool m_bFolder = false;    // a stream folder: it holds streams, no files
    std::map<std::string, uint32_t> m_mDeletedFolders; // path -> folder ID, deleted folders
    // file ID -> the numbers of the file's revisions this stream holds, oldest first; the last
    // is the stream's head of the file. A child starts with its parent's lists; an edit in one
    // stream adds to that stream's list only. Numbers are the file's own, unique across streams.
    std::map<uint32_t, std::vector<uint32_t>> m_mRevisions;
};

struct TModelRepos
{
    uint32_t m_nID = 0;
    std::string m_strName;
    uint32_t m_nAccess = 0x102; // the user's access bits as message 11 of the login sends them
    std::vector<uint32_t> m_aStreams; // IDs, in the order the stream list sends them
};

struct TModelUser
{
    uint32_t m_nID = 0;
    std::string m_strName;
    std::string m_strPassword;
    std::string m_strDescription;
    std::string m_strEmail;
    std::string m_strDomain;      // "domain\\user"; empty: no domain login
    std::string m_strCertificate; // the certificate's common name; empty: none
    bool m_bPasswordAuth = true;
    bool m_bUnixAuth = false;
    bool m_bLocked = false;
    std::vector<uint32_t> m_aGroups; // the memberships, in the order they were made
};

// A group of users; its members are the users whose memberships name it.
struct TModelGroup
{
    uint32_t m_nID = 0;
    std::string m_strName;
    std::string m_strDescription;
};

// Issue tracking's metadata, shared by every repository of the server.
// A file type of the server's list: the name, its description, its file-name patterns and its
// flags ("b" binary, "u" text), as the client's table stores them.
struct TModelFileType
{
    std::string m_strType;
    std::string m_strDescription;
    std::string m_strFilters;
    std::string m_strFlags;
    std::string m_strProperties = std::string(); // the property list, without its length
};

// A policy set: the IDs it applies to (0: any), its texts and its policies as the client's
// property list carries them (PeerModelPolicies.cpp).
struct TModelPolicySet
{
    uint32_t m_nID = 0;
    uint32_t m_nRepos = 0;
    uint32_t m_nStream = 0;
    uint32_t m_nUser = 0;
    std::string m_strPath;
    std::string m_strName;
    std::string m_strDescription;
    std::string m_strPolicies; // the property list, length and all
};

// An event of the server's log; the time as its seven UTC fields (year, month, day, hour,
// minute, second, millisecond) (PeerModelEvents.cpp).
struct TModelEvent
{
    uint32_t m_nID = 0;
    uint8_t m_nType = 0;
    std::string m_strMessageID;
    std::string m_strUser;
    uint32_t m_nReposID = 0;
    uint16_t m_aTime[7] = {2026, 1, 2, 3, 4, 5, 0};
    std::string m_strDescription;
};

struct TModelIssueType
{
    uint32_t m_nID = 0;
    std::string m_strName;
    std::string m_strFormat;  // of the issue references, e.g. "BUG-%d"
    uint32_t m_nCreation = 0; // the action that creates issues of the type; 0 none yet
    std::string m_strXRC;     // the type's form layout as the client stored it (UTF-8)
    // Its administration settings (PeerModelIssueAdmin.cpp): 0 none.
    uint32_t m_nDisplayField = 0;
    uint32_t m_nSubmitAction = 0;
    std::vector<uint32_t> m_aChildCreators;
    std::vector<uint32_t> m_aChildTypes;
};

struct TModelIssueState
{
    uint32_t m_nID = 0;
    uint32_t m_nType = 0;
    std::string m_strName;
    bool m_bActive = true;            // an issue here may be a user's active issue
    std::vector<uint32_t> m_aActions; // the actions valid in the state, in order
    // As the state wizard writes them (PeerModelIssueAdmin.cpp).
    std::string m_strLabel; // empty: the name is sent as the label
    uint8_t m_nImage = 0;
    bool m_bChangeAccept = false;
    uint32_t m_nActivation = 0;
    std::vector<uint32_t> m_aEditable; // fields users may edit in the state
};

struct TModelIssueAction
{
    uint32_t m_nID = 0;
    uint32_t m_nType = 0;
    std::string m_strName;
    uint32_t m_nEndState = 0; // where an issue goes by the action
    // What the administration wizard sets (PeerModelIssueAdmin.cpp); an action made by
    // AddIssueAction may go to anyone and asks for nothing.
    std::string m_strLabel;
    uint8_t m_nEndUserType = 0;
    std::vector<uint32_t> m_aEndUsers{0};
    std::vector<uint32_t> m_aOperators;
    std::vector<uint32_t> m_aMandatory;
    std::vector<uint32_t> m_aNotified;
    bool m_bNeedsDescription = false;
    bool m_bRejectChanges = false;
    bool m_bRequiresChange = false;
    bool m_bRequiresTime = false;
};

// An issue type template of the server: its groups and custom fields as the client is told
// them, and the states and actions a type made from it gets (an action's operators name
// template groups, which the request maps onto server groups). A template the client had made
// of a type names that type; one the test gave the model names none.
struct TModelIssueTemplate
{
    struct TGroup
    {
        uint32_t m_nID = 0;
        std::string m_strName;
        std::string m_strDescription;
    };
    struct TField
    {
        uint32_t m_nID = 0;
        std::string m_strName;
        std::string m_strDescription;
        std::string m_strValues;
    };
    struct TAction
    {
        std::string m_strName;
        int m_nEndState = 0; // index into m_aStates
        std::vector<uint32_t> m_aOperatorGroups;
    };
    std::string m_strName;
    uint32_t m_nSourceType = 0; // the type it was made of; 0 none
    std::vector<TGroup> m_aGroups;
    std::vector<TField> m_aFields;
    std::vector<std::string> m_aStates;
    std::vector<TAction> m_aActions;
};

// A new issue type as the client asked for it: from scratch (call 2), a copy (5) or a template
// (4, with its group pairs and field values in the order sent).
struct TModelIssueTypeRequest
{
    int m_nCall = 0;
    std::string m_strName;
    std::string m_strFormat;
    uint32_t m_nSource = 0;
    std::string m_strTemplate;
    std::vector<std::pair<uint32_t, uint32_t>> m_aGroups;
    std::vector<std::pair<uint32_t, std::string>> m_aValues;
};

// An issue field of a type, with its two conditions (empty: none).
struct TModelIssueField
{
    uint32_t m_nID = 0;
    uint32_t m_nType = 0;
    std::string m_strName;
    std::string m_strLabel;
    std::string m_strDefault;
    uint8_t m_nValueType = 0; // 0 text, 1 number, 2 boolean, 3 custom values, 4 date, 5 users
    bool m_bMultiLine = false;
    uint32_t m_nMaxChars = 0;
    int32_t m_nMin = 0;
    int32_t m_nMax = 0;
    std::string m_strValues; // custom values joined with ";"
    std::string m_strVisibility;
    std::string m_strModify;
};

struct TModelIssue
{
    uint32_t m_nID = 0;
    std::string m_strRef; // the type's reference format with the ID put in
    uint32_t m_nType = 0;
    uint32_t m_nState = 0;
    uint32_t m_nOwner = 0;
    std::string m_strProps;           // the field values: a property list as the client sent it
    std::vector<uint32_t> m_aChanges; // changesets the issue was submitted with, in order
    uint32_t m_nReview = 0; // the changeset under review it reviews (PeerServerReviews.cpp)
};

// A file's exclusive lock, taken by a workspace's check-out with lock: who holds it, the
// identities (20 bytes each) of the holder's connection and workspace database, and the
// holder's name of the changeset whose item took it.
struct TModelFileLock
{
    uint32_t m_nFile = 0; // the server's file ID
    std::string m_strUser;
    std::string m_strHost;
    std::string m_strClient;
    std::string m_strWorkspace;
    std::string m_strChange;
};

// One item of a submit in flight, as the client's messages described it.
struct TModelSubmitItem
{
    TModelItemKind m_eKind = TModelItemKind::ADD_FILE;
    uint32_t m_nClientID = 0; // the client's ID of an added file or folder; 0 otherwise
    uint32_t m_nBase = 0;     // an edit's base revision, a delete's head revision
    std::string m_strPath;
    std::string m_strNewPath;
    std::string m_strType;
    std::string m_strContent; // added or edited content
    // An edit that brings the file deleted at m_strPath back.
    bool m_bReinstate = false;
};

// What the model assigned when a submit was accepted: the server's IDs of what the client
// added, for the ID corrections the server sends back.
struct TModelSubmitResult
{
    uint32_t m_nChange = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_aFileIDs;   // client file ID -> server ID
    std::vector<std::pair<uint32_t, uint32_t>> m_aFolderIDs; // client folder ID -> server ID
};

// One item of a shelveset as the server keeps it: an added or edited file with its whole
// content, a deleted file with the revision it was deleted at, or a folder.
struct TModelShelvedItem
{
    TModelItemKind m_eKind = TModelItemKind::ADD_FILE;
    uint32_t m_nFile = 0;   // the file's ID (the server's for an edit or a delete)
    uint32_t m_nFolder = 0; // the folder's ID
    uint32_t m_nBase = 0;   // the revision an edit was made against, a delete's revision
    std::string m_strPath;
    std::string m_strNewPath; // a moved file's new path; empty when it stays
    std::string m_strType;
    std::string m_strContent;
};

// A changeset the user shelved on the server.
struct TModelShelveset
{
    uint32_t m_nID = 0;
    std::string m_strUser;
    std::string m_strChange; // the client's name of the changeset
    std::string m_strDescription;
    std::vector<TModelShelvedItem> m_aItems; // in item order
    uint32_t m_nStream = 0;  // the stream it was shelved from (0: found from its items)
    std::string m_strClient; // "user@host" of the client that shelved it; empty: released
    bool m_bReview = false;  // shelved for review (PeerServerReviews.cpp)
    // The identity (20 bytes) of the workspace database a review came from; empty: unknown.
    std::string m_strWorkspace;
};

// A shared folder: a folder of one stream linked into a folder of another.
struct TModelSharedFolder
{
    uint32_t m_nID = 0;
    uint32_t m_nStream = 0;
    std::string m_strPath; // "/a/b"
    uint32_t m_nLinkedStream = 0;
    std::string m_strLinkedPath;
};

// A custom action (or property) of a repository, offered where its availability bits say.
struct TModelCustomAction
{
    uint32_t m_nID = 0;
    uint32_t m_nRepos = 0;
    uint32_t m_nStream = 0; // 0: every stream of the repository
    std::string m_strName;
    std::string m_strValue;
    uint32_t m_nAvailability = 0;
    bool m_bAction = true;
};

class CPeerModel
{
public:
    CPeerModel() = default;
    CPeerModel(const CPeerModel&) = delete;
    CPeerModel& operator=(const CPeerModel&) = delete;

    // Set-up. Each returns the new object's ID.
    uint32_t AddUser(const std::string& name, const std::string& password);
    uint32_t AddRepos(const std::string& name);
    // The access bits every user's login gets for the repository.
    void SetReposAccess(uint32_t id, uint32_t access);
    // The server-wide access word every login gets (0xff unless set).
    void SetServerAccess(uint32_t access) { m_nServerAccess = access; }
    uint32_t GetServerAccess() const { return m_nServerAccess; }
    // The project items of the repositories (PeerProjects.h).
    CPeerProjects& Projects() { return m_oProjects; }
    const CPeerProjects& Projects() const { return m_oProjects; }
    // The merge rules and the changesets' states along them (PeerMergeRules.h).
    CPeerMergeRules& MergeRules() { return m_oMergeRules; }
    const CPeerMergeRules& MergeRules() const { return m_oMergeRules; }
    CPeerItemHistory& ItemHistory() { return m_oItemHistory; }
    CPeerProjectStats& ProjectStats() { return m_oProjectStats; }
    // A stream of the repository: parent 0 or a stream folder holds a new empty stream; a
    // stream parent makes it that stream's child, with its content, placed in the folder that
    // holds the parent.
    uint32_t AddStream(uint32_t repos, const std::string& name, uint32_t parent = 0);
    // A stream in the stream folder folder (0: at the top), the child of parentStream (its
    // content copied) or, for 0, empty; its ID, 0 for an unknown repository.
    uint32_t AddChildStream(uint32_t repos, const std::string& name, uint32_t folder,
                            uint32_t parentStream);
    // The stream's hierarchy lists as the stream list sends them: its ancestors, nearest first,
    // and the streams whose hierarchy parent it is.
    std::vector<uint32_t> StreamAncestors(uint32_t stream) const;
    std::vector<uint32_t> StreamChildren(uint32_t stream) const;
    // A stream folder of the repository inside the folder parent (0: at the top); its ID.
    uint32_t AddStreamFolder(uint32_t repos, const std::string& name, uint32_t parent = 0);

    // An issue type; its states; an action valid in from (0: the creation action, valid in no
    // state) that takes an issue to the state to.
    uint32_t AddIssueType(const std::string& name, const std::string& format);
    uint32_t AddIssueState(uint32_t type, const std::string& name, bool active = true);
    uint32_t AddIssueAction(uint32_t type, const std::string& name, uint32_t from, uint32_t to);
    // A field of the issue type, of a value type (TModelIssueField).
    uint32_t AddIssueField(uint32_t type, const std::string& name, uint8_t valueType);
    // Stores the form layout of the type; false for a type the model does not have.
    bool SetIssueTypeXRC(uint32_t type, const std::string& xrc);
    // An issue field (its m_nID ignored); its new ID. Update: false when no field has its ID.
    uint32_t AddIssueField(const TModelIssueField& field);
    bool UpdateIssueField(const TModelIssueField& field);
    // A field's condition: the modification condition when modify, else the visibility one;
    // false when there is no such field.
    bool GetIssueFieldCondition(uint32_t id, bool modify, std::string& text) const;
    bool SetIssueFieldCondition(uint32_t id, bool modify, const std::string& text);

    // Issue administration (PeerModelIssueAdmin.cpp). An action or a state added gets the next
    // ID; an update, a modify, a delete or a change of an unknown ID answers false (a state
    // stored: 0). A modified type takes the record whole but keeps its form layout. The new
    // type calls answer the new type's ID, 0 when refused (a name taken, an unknown source or
    // template); a copy takes the source's fields, states and actions, a template makes its
    // own with the groups as mapped (0xFFFFFFFD: none). Every request is recorded, refused or
    // not. A template made of a type takes its name, custom values fields, states and actions.
    uint32_t AddIssueActionRecord(const TModelIssueAction& action);
    bool UpdateIssueActionRecord(const TModelIssueAction& action);
    bool DeleteIssueAction(uint32_t action);
    bool SetMandatoryField(uint32_t action, uint32_t field, bool member);
    bool ModifyIssueType(const TModelIssueType& type);
    bool DeleteIssueType(uint32_t type);
    // The type is listed before the others from now on (PeerModelIssueViewTypes.cpp).
    bool ListIssueTypeFirst(uint32_t type);
    uint32_t AddIssueTypeRequest(const TModelIssueTypeRequest& request);
    // A state of ID 0 is added (its new ID returned); another replaces the stored one.
    uint32_t StoreIssueState(const TModelIssueState& state);
    bool DeleteIssueState(uint32_t state);
    bool SetValidActions(uint32_t state, const std::vector<uint32_t>& actions);
    bool DeleteIssueField(uint32_t field);
    void AddIssueTemplate(const TModelIssueTemplate& issueTemplate);
    bool MakeIssueTemplate(uint32_t type);
    std::vector<TModelIssueTemplate> GetIssueTemplates() const;
    std::vector<TModelIssueTypeRequest> GetIssueTypeRequests() const;

    // Creates an issue of the type by its creation action (id 0), or performs an action valid
    // in the issue's state. The issue then belongs to owner (0: it keeps its owner). props,
    // when not empty, become the issue's field values. out is the issue afterwards; false,
    // with why, when refused, and nothing changes.
    bool IssueAction(uint32_t id, uint32_t type, uint32_t action, uint32_t owner,
                     const std::string& props, TModelIssue& out, std::string& why);

    // Users and groups as the administration lists change them. A user's password stays as it
    // was when the record brings none. Adds assign the ID (users and groups count apart, so a
    // user and a group may share a number) and refuse a name already taken; updates and deletes
    // refuse an unknown ID; a membership needs both ends, and its removal an existing one.
    uint32_t AddGroup(const std::string& name, const std::string& description = std::string());
    bool StoreUser(TModelUser& user, bool add);
    bool StoreGroup(TModelGroup& group, bool add);
    bool DeleteUser(uint32_t id);
    bool DeleteGroup(uint32_t id);
    bool AddMembership(uint32_t group, uint32_t user);
    bool DeleteMembership(uint32_t group, uint32_t user);
    // The user's memberships as they stand, known groups or not (a list out of step).
    void SetMemberships(uint32_t user, const std::vector<uint32_t>& groups);
    std::vector<TModelUser> GetUsers() const;
    std::vector<TModelGroup> GetGroups() const;
    std::optional<TModelUser> FindUserByID(uint32_t id) const;
    std::optional<TModelGroup> FindGroup(uint32_t id) const;
    // The members of the group, in user order.
    std::vector<uint32_t> GetGroupMembers(uint32_t id) const;
    // The user records the administration lists were sent, in arrival order, each with the
    // password bytes exactly as they came (empty: the password is not to change).
    std::vector<TModelUser> GetUserWrites() const;

    // Queries; a copy, so that the caller needs no lock.
    std::optional<TModelUser> FindUser(const std::string& name) const;
    std::vector<TModelRepos> GetRepositories() const;
    std::optional<TModelRepos> FindRepos(uint32_t id) const;
    std::optional<TModelStream> FindStream(uint32_t id) const;
    // The stream without its listings and revision lists (a copy of those is long for a
    // large tree): its names, folder, root, lock.
    std::optional<TModelStream> FindStreamSummary(uint32_t id) const;
    std::optional<TModelFile> FindFile(uint32_t id) const;
    // A misbehaving server: the SHA-1 it recorded for the file's revision names other content
    // than the revision holds. False when there is no such revision.
    bool AlterRecordedSha1(uint32_t id, uint32_t revision);
    // The live file at the path of the stream, if any, as the stream holds it: its revisions
    // are those of the stream's history of the file (see TModelStream::m_mRevisions).
    std::optional<TModelFile> FindFileAt(uint32_t stream, const std::string& path) const;
    // The file as the stream holds it, by ID (all its revisions when the stream lists none).
    std::optional<TModelFile> FindFileIn(uint32_t stream, uint32_t id) const;
    std::vector<TModelChangeset> GetChangesets() const;
    // What a workspace of the stream must hold: every live file's path with the SHA-1 of its
    // head revision (40 lowercase hexadecimal digits), every folder's path with "/".
    std::map<std::string, std::string> GetStreamContent(uint32_t stream) const;
    std::vector<TModelIssueType> GetIssueTypes() const;
    std::vector<TModelIssueState> GetIssueStates() const;
    std::vector<TModelIssueAction> GetIssueActions() const;
    std::vector<TModelIssueField> GetIssueFields() const;
    // The form layout of the type; empty for none or a type the model does not have.
    std::string GetIssueTypeXRC(uint32_t type) const;
    std::optional<TModelIssue> FindIssue(uint32_t id) const;
    // Every issue, by ID.
    std::vector<TModelIssue> GetIssues() const;
    bool SetIssueReview(uint32_t id, uint32_t change);               // false without the issue
    bool SetIssueFieldValues(uint32_t id, const std::string& props); // false without it
    // The changeset a history entry (numbered from 1 in the order added) is linked to; 0: none.
    uint32_t IssueHistoryChange(uint32_t history) const;
    void SetIssueHistoryChange(uint32_t history, uint32_t change);

    // The version of the server's file-type table, which workspaces compare with their own.
    uint16_t GetFileTypeVersion() const { return m_nFileTypeVersion; }
    // Appends a type to the list the file-type call serves.
    void AddFileType(const TModelFileType& type);
    std::vector<TModelFileType> GetFileTypes() const;
    // Adds, replaces or removes a type by name (PeerModelFileTypes.cpp); false when the name
    // is taken (add) or unknown (update, delete).
    bool StoreFileType(const TModelFileType& type, bool add);
    bool DeleteFileType(const std::string& type);
    void SetFileTypeVersion(uint16_t version) { m_nFileTypeVersion = version; }

    // What the server answers a custom action it is asked to perform (PeerModelEvents.cpp):
    // handled, success and the message; the runs asked for {action, context 1, 2, 3}.
    struct TCustomActionRun
    {
        uint32_t m_nAction = 0;
        uint32_t m_aContext[3] = {0, 0, 0};
    };
    void SetCustomActionOutcome(bool handled, bool success, const std::string& message);
    void GetCustomActionOutcome(bool& handled, bool& success, std::string& message) const;
    void AddCustomActionRun(const TCustomActionRun& run);
    std::vector<TCustomActionRun> GetCustomActionRuns() const;

    // The event log (PeerModelEvents.cpp): appended with a fresh ID; the count limit of the
    // last request (0: all).
    uint32_t AddEvent(TModelEvent event);
    std::vector<TModelEvent> GetEvents() const;
    void DeleteEvents();
    void SetEventRequestCount(uint32_t count) { m_nEventRequestCount = count; }
    uint32_t GetEventRequestCount() const { return m_nEventRequestCount; }

    // The server's scripts by number (PeerModelEvents.cpp); a refusal text makes every save
    // fail with it.
    void SetScript(uint16_t kind, const std::string& text);
    std::map<uint16_t, std::string> GetScripts() const;
    // A repository's scripts (repository 0: the server's, as above).
    void SetReposScript(uint32_t repos, uint16_t kind, const std::string& text);
    std::map<uint16_t, std::string> GetReposScripts(uint32_t repos) const;
    void SetScriptRefusal(const std::string& text);
    std::string GetScriptRefusal() const;

    // The policy sets (PeerModelPolicies.cpp): added with a new ID (the copy-from set's
    // policies when from is one), replaced and removed by ID; false for an unknown ID.
    uint32_t AddPolicySet(TModelPolicySet set, uint32_t from = 0);
    bool UpdatePolicySet(const TModelPolicySet& set);
    bool DeletePolicySet(uint32_t id);
    std::vector<TModelPolicySet> GetPolicySets() const;
    std::optional<TModelPolicySet> FindPolicySet(uint32_t id) const;

    // Links the folder of linked into the folder of stream; the link's ID.
    uint32_t AddSharedFolder(uint32_t stream, const std::string& path, uint32_t linked,
                             const std::string& linkedPath);
    // The links either end of which is in the stream, as its component list serves them.
    std::vector<TModelSharedFolder> GetSharedFolders(uint32_t stream) const;
    // Every link both of whose streams exist (PeerServerLinks.cpp).
    std::vector<TModelSharedFolder> GetAllSharedFolders() const;
    // Removes the link; false when there is none of that ID.
    bool DeleteSharedFolder(uint32_t id);
    // Gives the link another linked end; false when there is none of that ID.
    bool UpdateSharedFolder(uint32_t id, uint32_t linked, const std::string& linkedPath);
    // A custom action or property; its ID.
    uint32_t AddCustomAction(const TModelCustomAction& action);
    // Those of the repository and kind for the stream: its own and those of every stream.
    std::vector<TModelCustomAction> GetCustomActions(uint32_t repos, uint32_t stream,
                                                     bool action) const;
    // Every custom action and property, in the order added (PeerServerCustomActions.cpp);
    // the writes are false for an unknown ID.
    std::vector<TModelCustomAction> GetAllCustomActions() const;
    bool UpdateCustomAction(const TModelCustomAction& action);
    bool DeleteCustomAction(uint32_t id);
    // The clients' writes in the order served: "add <name>", "update <id> <name>",
    // "delete <id>".
    std::vector<std::string> GetCustomActionWrites() const;
    void NoteCustomActionAdd(const std::string& name);

    // Takes (lock) or gives back the stream's lock for the user: a lock another user holds is
    // neither taken nor given back. False, with why, when refused.
    bool LockStream(uint32_t stream, const std::string& user, bool lock, std::string& why);
    // Deletes a stream (folder false) or a stream folder with every stream and folder below
    // it (folder true); false, with why, for an ID of the other kind or none. A stream that
    // has child streams is not deleted.
    bool DeleteStream(uint32_t stream, bool folder, std::string& why);
    // Creates a stream or a stream folder as the stream list's call 1 asks: a child of
    // parentStream (its content copied) or, without one, an empty stream in the folder
    // parentFolder; a stream folder inside parentFolder. The new ID; 0, with why, when a
    // parent is no stream, a folder is no folder, or a sibling has the name (case ignored).
    uint32_t CreateStream(uint32_t repos, uint32_t parentFolder, uint32_t parentStream,
                          const std::string& name, const std::string& description, bool folder,
                          std::string& why);
    // Moves a stream or stream folder into the folder newParent (0: the top) under the name;
    // false, with why, for an unknown stream, a destination that is no folder or lies below
    // the moved folder, or a sibling of that name.
    bool MoveStream(uint32_t stream, uint32_t newParent, const std::string& name, std::string& why);
    // Sets the description and the lock holder (an empty name unlocks).
    bool UpdateStream(uint32_t stream, const std::string& description, const std::string& locker,
                      std::string& why);

    // Takes (take) or gives back the file's exclusive lock for the lock's workspace: a lock
    // another workspace holds is neither taken nor given back; false then.
    bool LockFile(const TModelFileLock& lock, bool take);
    // False, with why, when an item of a submit changes a file another user holds locked.
    bool CheckFileLocks(uint32_t stream, const std::vector<TModelSubmitItem>& items,
                        const std::string& user, std::string& why) const;
    // Gives back the user's locks of the files the changeset changed, as its submit does.
    void ReleaseFileLocks(uint32_t change, const std::string& user);
    // Every file lock held, by file ID.
    std::vector<TModelFileLock> GetFileLocks() const;
    // Gives back the locks the workspace's changeset took, as the changeset's delete does.
    void ReleaseChangesetLocks(const std::string& workspace, const std::string& change);

    // Checks a submit against the stream and, when it fits, stores it as one changeset.
    // Nothing of the model changes when it does not fit; why tells what is wrong. Each issue
    // given (ID, action; action 0: none) is linked to the changeset and the action performed.
    // The changeset remembers the workspace it came from (ID, identity and name; 0 for none),
    // whose updates get it back as their own.
    bool Submit(uint32_t stream, const std::string& user, const std::string& description,
                const std::vector<TModelSubmitItem>& items, TModelSubmitResult& result,
                std::string& why, const std::vector<std::pair<uint32_t, uint32_t>>& issues = {},
                uint32_t workspace = 0, const std::string& client = std::string(),
                const std::string& identity = std::string());
    // What the model holds, kept aside so that a changeset the server does not keep after all
    // can be taken back (a server that keeps a changeset only once the client has confirmed
    // its own commit). The counters of numbers are kept too.
    struct TSnapshot;
    std::shared_ptr<const TSnapshot> Snapshot() const;
    // The model as the snapshot holds it, if the changeset is still its last one and nothing
    // else was stored since; false (nothing changes) otherwise. The numbers the changeset was
    // given (its own, its files' and folders') are handed out again when reuse is set, as a
    // server whose store rolls its counters back with the changeset does; else a number handed
    // out is never handed out again.
    bool Withdraw(const TSnapshot& before, uint32_t change, bool reuse = false);
    std::optional<TModelChangeset> FindChangeset(uint32_t id) const;
    // Every changeset stored from now on carries the time it was stored (a server's clock);
    // without it a changeset carries none (PeerModelState.cpp).
    void StampChangesets(bool stamp);
    // The changeset's time (seconds since 1970 UTC; 0 for none), as the sample dates its
    // history; false when there is no such changeset.
    bool SetChangesetTime(uint32_t id, int64_t time);
    int64_t GetChangesetTime(uint32_t id) const;

    // The work kept from one run of a server to the next (PeerModelState.cpp): the streams of
    // every repository, the files with every revision, the changesets, the issues with their
    // field values and changesets, the file locks, what merges integrated, and the counters
    // of numbers. Users, repositories, issue metadata and the other lists are made afresh by
    // whoever makes the model. SaveState gives it as bytes with a check sum; LoadState puts
    // what they hold in the place of the model's own and is false (nothing changes) with why
    // set when the bytes are damaged, of another format, or name a repository the model does
    // not have. An issue of a type or state the model lacks is left out, its reference added
    // to leftOut.
    std::string SaveState() const;
    bool LoadState(const std::string& bytes, std::string& why,
                   std::vector<std::string>* leftOut = nullptr);
    // The stream's changesets after the change reference, in submit order.
    std::vector<TModelChangeset> GetChangesetsAfter(uint32_t stream, uint32_t after) const;
    // The reference of the stream's last changeset; 0 when it has none.
    uint32_t GetLastChange(uint32_t stream) const;

    // Merges from a parent stream. What a merge into the child offers: the parent's
    // changesets after the last one integrated into the child, in submit order, without those
    // a merge done on the server brought in.
    std::vector<TModelChangeset> GetMergeOffer(uint32_t child, uint32_t parent) const;
    // The last changeset of the parent integrated into the child; 0 when none is.
    uint32_t GetIntegrated(uint32_t child, uint32_t parent) const;
    // A merge the server sent to the workspace, up to the parent's changeset upTo: the next
    // submit accepted from that workspace into the child carries it, and records the
    // parent's changesets up to upTo as integrated into the child.
    void OfferMerge(uint32_t workspace, uint32_t child, uint32_t parent, uint32_t upTo);

    // Merges done on the server (the quick and the slow merge): stores the items as one
    // changeset of the destination stream, as Submit does, and records the source changesets
    // as integrated into it. Nothing changes when the items do not fit.
    bool SubmitMerge(uint32_t destination, const std::string& user, const std::string& description,
                     const std::vector<TModelSubmitItem>& items,
                     const std::vector<uint32_t>& sources, TModelSubmitResult& result,
                     std::string& why);
    // Whether a merge brought the changeset into the stream: one done on the server, or a merge
    // from the parent stream up to its mark.
    bool IsMergedInto(uint32_t stream, uint32_t change) const;

    // Stores a shelveset of the user; the same user shelving the same changeset again
    // replaces it under its ID. Returns the ID.
    uint32_t Shelve(const TModelShelveset& shelveset);
    std::optional<TModelShelveset> FindShelveset(uint32_t id) const;
    std::vector<TModelShelveset> GetShelvesets() const;
    // False when there is no such shelveset.
    bool DeleteShelveset(uint32_t id);
    // Gives up the ownership of a shelveset (PeerServerShelvesets.cpp); false when none.
    bool ReleaseShelveset(uint32_t id);
    // Drops the reviews of the workspace (its database's identity), as the workspace's
    // delete asks (PeerServerReviews.cpp).
    void DeleteWorkspaceReviews(const std::string& workspace);
    // A submitted changeset's new description (PeerServerShelvesets.cpp); false when none.
    bool SetChangesetDescription(uint32_t id, const std::string& text);

    // The report folders and reports (PeerReports.h), one tree for every repository.
    CPeerReports& Reports() { return m_oReports; }
    // The issue views and the relations of issues (PeerIssueViews.h).
    CPeerIssueViews& IssueViews() { return m_oIssueViews; }
    CPeerIssueFilters& IssueFilters() { return m_oIssueFilters; }
    // Repository administration (PeerRepos.h); a repository's new name (PeerServerRepos.cpp).
    CPeerRepos& Repos() { return m_oRepos; }
    void RenameRepos(uint32_t id, const std::string& name);
    // Takes the repository out of the server's list (PeerServerRepos.cpp); false without it.
    // Its streams stay, reached from no repository.
    bool DeleteRepos(uint32_t id);
    CPeerIssueForms& IssueForms() { return m_oIssueForms; }
    CPeerIssueFiles& IssueFiles() { return m_oIssueFiles; }

private:
    CPeerProjects m_oProjects;
    CPeerMergeRules m_oMergeRules;
    CPeerItemHistory m_oItemHistory;
    CPeerProjectStats m_oProjectStats;
    std::atomic<uint32_t> m_nServerAccess{0xff};
    TModelStream* Stream(uint32_t id);
    // Submit's work, with the lock held.
    bool SubmitLocked(uint32_t stream, const std::string& user, const std::string& description,
                      const std::vector<TModelSubmitItem>& items, TModelSubmitResult& result,
                      std::string& why, const std::vector<std::pair<uint32_t, uint32_t>>& issues,
                      uint32_t workspace, const std::string& client,
                      const std::string& identity = std::string());
    // The live file at the path, or the one last deleted there brought back (its copy in
    // files, the stream's listing and the deleted revision); end() when there is none.
    std::map<std::string, uint32_t>::iterator ReinstateAt(TModelStream& stream,
                                                          std::map<uint32_t, TModelFile>& files,
                                                          const std::string& path);
    // The file with only the revisions the stream's history lists (all when it lists none).
    static TModelFile AsHeldBy(const TModelStream& stream, const TModelFile& file);
    // The issue after the action, without the lock; false with why when refused.
    bool CheckAction(const TModelIssue& issue, uint32_t action, TModelIssue& after,
                     std::string& why) const;

    mutable std::mutex m_oMutex;
    CPeerReports m_oReports;
    CPeerIssueViews m_oIssueViews;
    CPeerIssueFilters m_oIssueFilters;
    CPeerRepos m_oRepos;
    CPeerIssueForms m_oIssueForms;
    CPeerIssueFiles m_oIssueFiles;
    std::vector<TModelUser> m_aUsers;
    std::vector<TModelGroup> m_aGroups;
    std::vector<TModelUser> m_aUserWrites;
    uint32_t m_nNextGroup = 1;
    std::map<uint32_t, TModelRepos> m_mRepos;
    std::map<uint32_t, TModelStream> m_mStreams;
    std::map<uint32_t, TModelFile> m_mFiles;
    std::vector<TModelChangeset> m_aChangesets; // in submit order
    std::vector<TModelIssueType> m_aIssueTypes;
    std::vector<TModelFileType> m_aFileTypes;
    std::vector<TModelPolicySet> m_aPolicySets;
    std::vector<TModelEvent> m_aEvents;
    std::map<uint16_t, std::string> m_mScripts;
    std::map<uint32_t, std::map<uint16_t, std::string>> m_mReposScripts;
    bool m_bRunHandled = true;
    bool m_bRunSuccess = true;
    std::string m_strRunMessage;
    std::vector<TCustomActionRun> m_aCustomActionRuns;
    std::string m_strScriptRefusal;
    uint32_t m_nNextEvent = 1;
    std::atomic<uint32_t> m_nEventRequestCount{0xffffffff};
    uint32_t m_nNextPolicySet = 1;
    std::vector<TModelSharedFolder> m_aSharedFolders;
    std::vector<TModelCustomAction> m_aCustomActions;
    std::vector<std::string> m_aCustomActionWrites;
    uint32_t m_nNextLink = 400; // links and custom actions share one counter
    std::vector<TModelIssueState> m_aIssueStates;
    std::vector<TModelIssueAction> m_aIssueActions;
    std::vector<TModelIssueField> m_aIssueFields;
    std::vector<TModelIssueTemplate> m_aIssueTemplates;
    std::vector<TModelIssueTypeRequest> m_aIssueTypeRequests;
    uint32_t m_nNextIssueField = 1;
    uint32_t m_nNextIssueMeta = 3; // one counter for types, states and actions
    std::map<uint32_t, TModelIssue> m_mIssues;
    std::map<uint32_t, uint32_t> m_mHistoryChanges; // history entry -> changeset
    uint32_t m_nNextIssue = 20;
    uint32_t m_nNextUser = 7; // the first user is 7, as the scripted login says
    uint32_t m_nNextRepos = 1;
    uint32_t m_nNextStream = 5;   // the first stream is 5, as the scripted lists say
    uint32_t m_nNextFolder = 900; // folders and files share no counter
    uint32_t m_nNextFile = 7001;
    uint32_t m_nNextChange = 55;
    std::map<uint32_t, TModelShelveset> m_mShelvesets;
    std::map<uint32_t, TModelFileLock> m_mFileLocks; // by file ID
    struct TMergeOffer
    {
        uint32_t m_nChild = 0;
        uint32_t m_nParent = 0;
        uint32_t m_nUpTo = 0;
    };
    std::map<uint32_t, TMergeOffer> m_mMergeOffers; // by workspace, until its next submit
    // (child, parent) -> the parent's last changeset integrated into the child
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_mIntegrated;
    uint32_t m_nNextShelveset = 300;
    bool m_bStampChangesets = false;
    std::atomic<uint16_t> m_nFileTypeVersion{1};
};

} // namespace TARNIX::TEST
