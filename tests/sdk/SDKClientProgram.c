/* A C client of the SDK library: it sees nothing but tarnix_sdk.h (and the scripted peer's C
   interface). It connects to the peer, reads a user, the pseudo-entries and the errors of
   bad handles, drives a plug-in provider written in C, and frees every string it is given
   (the leak checker watches). Exit status 0 when every check held. */

#define _POSIX_C_SOURCE 200809L

#include "SDKPeerC.h"
#include "SDKServerC.h"
#include "tarnix_sdk.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Total of failed checks in the whole run. A failed check doesn't stop the program, so one run can
   report several failures; main turns any nonzero total into exit status 1. */
static int s_nFailures = 0;

/* Evaluates the condition once, so calls with side effects can stand inside it, and prints the
   source text of the condition on failure. It never returns from the enclosing function: where
   later code can't run after a failure, the caller needs its own test, as StatefulServer has for a
   null server. The do/while wrapper makes the macro one statement, so it works in an unbraced if. */
#define CHECK(cond)                                                                                \
    do                                                                                             \
    {                                                                                              \
        if (!(cond))                                                                               \
        {                                                                                          \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++s_nFailures;                                                                         \
        }                                                                                          \
    } while (0)

/* A provider that records each call it gets. */
typedef struct TRecorder
{
    /* Must stay the first member: the callbacks receive a pointer to this base and cast it back to
       TRecorder, which is valid only while both share one address. */
    TTNXPluginProvider base;
    /* Log of the calls in order, each entry ended by a semicolon. It must start as an empty
       string, since Note appends to it. */
    char calls[512];
} TRecorder;

/* Appends one entry to the log of the recorder that contains self. PluginHost later compares the
   whole log with one expected string, so a missing, extra or reordered callback shows up there. */
static void Note(TTNXPluginProvider* self, const char* what)
{
    TRecorder* recorder = (TRecorder*)self;
    /* The bound is the room left after the present text, less one for the terminator that strncat
       adds, so a full log is cut short and not overrun. */
    strncat(recorder->calls, what, sizeof recorder->calls - strlen(recorder->calls) - 1);
    strncat(recorder->calls, ";", sizeof recorder->calls - strlen(recorder->calls) - 1);
}
/* Fills the first two slots of the table. If the library called either during PluginHost's
   sequence, the entry "unused;" would break the comparison of the log. */
static void Unused(TTNXPluginProvider* self)
{
    Note(self, "unused");
}
/* Logs its three strings in the order received, so swapped arguments would be noticed. The fixed
   41 must come back through the out value of TNXSERVER_AddPlugin. */
static uint32_t AddPlugin(TTNXPluginProvider* self, const char* a, const char* b, const char* c)
{
    char text[128];
    snprintf(text, sizeof text, "add %s %s %s", a, b, c);
    Note(self, text);
    return 41;
}
/* The answer depends on the id, which proves that the id arrived: 3 gives 4. GetStatus adds 2
   instead, so 3 gives 5 and the two getters can't be confused. */
static uint32_t GetRequest(TTNXPluginProvider* self, uint32_t id)
{
    Note(self, "getreq");
    return id + 1;
}
/* Both numbers go into the log because nothing is returned to check: id 3 with request 9 is logged
   as "setreq 3 9". */
static void SetRequest(TTNXPluginProvider* self, uint32_t id, uint32_t request)
{
    char text[64];
    snprintf(text, sizeof text, "setreq %u %u", (unsigned)id, (unsigned)request);
    Note(self, text);
}
static uint32_t GetStatus(TTNXPluginProvider* self, uint32_t id)
{
    Note(self, "getstatus");
    return id + 2;
}
static void SetStatus(TTNXPluginProvider* self, uint32_t id, uint32_t status)
{
    char text[64];
    snprintf(text, sizeof text, "setstatus %u %u", (unsigned)id, (unsigned)status);
    Note(self, text);
}
static void LogInfo(TTNXPluginProvider* self, const char* text)
{
    char line[128];
    snprintf(line, sizeof line, "info %s", text);
    Note(self, line);
}
static void LogWarning(TTNXPluginProvider* self, const char* text)
{
    char line[128];
    snprintf(line, sizeof line, "warning %s", text);
    Note(self, line);
}
static void LogError(TTNXPluginProvider* self, const char* text)
{
    char line[128];
    snprintf(line, sizeof line, "error %s", text);
    Note(self, line);
}
static uint16_t GetPortNo(TTNXPluginProvider* self)
{
    Note(self, "port");
    return 2010;
}
/* Returns the provider's own address, which PluginHost can compare with the address of its
   recorder because base is the first member. */
static void* GetPluginPwd(TTNXPluginProvider* self)
{
    Note(self, "pwd");
    return self;
}

/* The initialisers are positional, so their order must follow the members of
   TTNXPluginProviderOps. Swapping functions of the same signature, such as LogInfo and LogWarning,
   would still compile, and only the comparison of the log would reveal it. */
static const TTNXPluginProviderOps kOps = {Unused,     Unused,    AddPlugin, GetRequest,
                                           SetRequest, GetStatus, SetStatus, LogInfo,
                                           LogWarning, LogError,  GetPortNo, GetPluginPwd};

/* Releases the six strings the library allocated for a user. Each pointer must be null or owned by
   the caller, which is why the struct is zeroed before it is first filled. The pointers aren't
   reset, so a second call needs a refilled or zeroed struct. */
static void FreeUser(TTNXUser* user)
{
    free(user->pszUserName);
    free(user->pszUserDesc);
    free(user->pszUserEmail);
    free(user->pszUserAuth);
    free(user->pszUserCertCommonName);
    free(user->pszUserNTCredentials);
}

/* Against the stateful test server: the login, the logged-in user, the stream tree. */
static void StatefulServer(void)
{
    TNXTestServer* server = tnxtest_server_new("carol", "pw");
    TNXCONNECTION connection;
    TTNXUser user;
    TTNXStream stream;
    unsigned int position = 0;
    unsigned int access = 0;
    int count = 0;

    CHECK(server != NULL);
    if (!server)
        return;
    connection =
        TNX_CreateConnection("127.0.0.1", tnxtest_server_port(server), 0, "carol", "pw", 0);
    CHECK(connection != NULL);
    CHECK(TNX_ConnectToServer(connection, &access) == tnxSuccess);
    CHECK(access == 0xff);

    memset(&user, 0, sizeof user);
    CHECK(TNX_GetFirstUser(connection, &position, &user) == tnxSuccess);
    CHECK(user.pszUserName && strcmp(user.pszUserName, "carol") == 0);
    FreeUser(&user);
    /* The position left by TNX_GetFirstUser carries the walk on; the server has one user here, so
       the second step already finds no item. */
    CHECK(TNX_GetNextUser(connection, &position, &user) == tnxNoItem);

    CHECK(TNX_GetStreamCount(connection, 1, &count) == tnxSuccess);
    CHECK(count == 2);
    memset(&stream, 0, sizeof stream);
    /* main's child dev sits in the folder that holds it, the top, beside main. */
    CHECK(TNX_GetStreamByName(connection, 1, &stream, "dev") == tnxSuccess);
    CHECK(stream.pszName && strcmp(stream.pszName, "dev") == 0);
    CHECK(stream.nParentId == 0);
    free(stream.pszName);
    free(stream.pszDescription);
    free(stream.pszStreamPath);

    /* The issue type Bug: a new issue by its creation action, then closed. */
    {
        TTNXIssueType type;
        TTNXIssue issue;
        TTNXIssueValue value;
        /* Issue types are walked with a pointer-sized position, unlike the unsigned one used for
           users, so this one hides the outer variable of the same name. */
        void* position = NULL;
        void* values = TNX_StartIssueSave();
        char text[] = "it crashes";
        unsigned int created = 0;
        unsigned int open = 0;

        memset(&type, 0, sizeof type);
        CHECK(TNX_GetFirstIssueType(connection, &position, &type) == tnxSuccess);
        CHECK(type.pszName && strcmp(type.pszName, "Bug") == 0);
        CHECK(type.nCreationAction != 0);
        free(type.pszName);
        free(type.pszIssueRefFormat);
        value.nFieldValueId = 1;
        value.pszFieldValue = text;
        CHECK(TNX_AddIssueValueForUpdate(values, &value) == tnxSuccess);
        CHECK(TNX_CreateNewIssue(connection, 1, type.nId, values, 0, "new", 0, &created) ==
              tnxSuccess);
        /* The value set belongs to the caller and is destroyed once the issue has been created
           from it. */
        TNX_DestroyIssueValuesHandle(values);
        memset(&issue, 0, sizeof issue);
        CHECK(TNX_GetIssueById(connection, &issue, 1, created) == tnxSuccess);
        CHECK(issue.pszRef && strncmp(issue.pszRef, "BUG-", 4) == 0);
        /* Keeps the state reached by creation, so that the check after the close action can show
           that the state changed. */
        open = issue.nStateId;
        free(issue.pszRef);
        /* Create again is not valid in its state; Close (one more than Create) is. */
        CHECK(TNX_PerformIssueAction(connection, 1, created, type.nCreationAction, 0, "", 0) ==
              tnxFailure);
        CHECK(TNX_PerformIssueAction(connection, 1, created, type.nCreationAction + 1, 0, "", 0) ==
              tnxSuccess);
        memset(&issue, 0, sizeof issue);
        CHECK(TNX_GetIssueById(connection, &issue, 1, created) == tnxSuccess);
        CHECK(issue.nStateId != open);
        free(issue.pszRef);
    }

    TNX_DestroyConnection(connection);
    /* The one refusal is that of the second Create. */
    CHECK(tnxtest_server_report(server) == 1);
    /* The connection is destroyed and the report read before this, since the server can't be used
       afterwards. */
    tnxtest_server_free(server);
}

static void PluginHost(void)
{
    TRecorder recorder;
    unsigned int value = 7;
    /* Zeroing also makes the log an empty string, which Note needs for its first strlen. */
    memset(&recorder, 0, sizeof recorder);
    recorder.base.pOps = &kOps;

    /* Without a provider: 2, 0, null, and the out value untouched. */
    TNXSERVER_SetPluginProvider(NULL);
    /* The 7 set at the declaration is a marker: finding it again shows that the failed call wrote
       nothing. */
    CHECK(TNXSERVER_AddPlugin("a", "b", "c", &value) == tnxFailure && value == 7);
    CHECK(TNXSERVER_GetPortNo() == 0);
    CHECK(TNXSERVER_GetPluginPwd() == NULL);

    TNXSERVER_SetPluginProvider(&recorder.base);
    CHECK(TNXSERVER_AddPlugin("a", "b", "c", &value) == tnxSuccess && value == 41);
    CHECK(TNXSERVER_GetPluginRequest(3, &value) == tnxSuccess && value == 4);
    CHECK(TNXSERVER_SetPluginRequest(3, 9) == tnxSuccess);
    CHECK(TNXSERVER_GetPluginStatus(3, &value) == tnxSuccess && value == 5);
    CHECK(TNXSERVER_SetPluginStatus(3, 8) == tnxSuccess);
    TNXSERVER_LogInfo("i");
    TNXSERVER_LogWarning("w");
    TNXSERVER_LogError("e");
    CHECK(TNXSERVER_GetPortNo() == 2010);
    CHECK(TNXSERVER_GetPluginPwd() == &recorder);
    /* Checks the number, order and arguments of all callbacks so far in one comparison. The calls
       without a provider left no entry. */
    CHECK(strcmp(recorder.calls, "add a b c;getreq;setreq 3 9;getstatus;setstatus 3 8;info i;"
                                 "warning w;error e;port;pwd;") == 0);
    {
        /* Starts non-null so that the check proves the failing call itself stored null, in
           contrast to AddPlugin without a provider. */
        void* out = &recorder;
        CHECK(TNXSERVER_GetPluginConnection(3, &out) == tnxFailure && out == NULL);
    }
    CHECK(TNXSERVER_GetPluginRequest(3, NULL) == tnxInvalidArgument);
    /* The recorder lives on this function's stack, so it is unregistered before the function
       returns. */
    TNXSERVER_SetPluginProvider(NULL);
}

/* The actions of issue type 3, walked with a position of the caller's, and a value set. */
static void IssueActions(TNXCONNECTION connection)
{
    TTNXIssueAction action;
    TTNXIssueValue value;
    void* position = NULL;
    void* values;
    char text[] = "v";

    memset(&action, 0, sizeof action);
    CHECK(TNX_GetFirstIssueAction(connection, 3, &position, &action) == tnxSuccess);
    CHECK(action.nId == 9 && action.tEndUserType == tnxEnduserUser && action.nEndState == 4);
    /* NO_MORE_ITEMS ends a list inside its fixed array: this one stops at index 2, while the list
       of notified users below is empty because the mark stands at index 0. */
    CHECK(action.anValidEndUsers[1] == 2 && action.anValidEndUsers[2] == NO_MORE_ITEMS);
    CHECK(action.anMandatoryFields[0] == 0 && action.anNotifiedUsers[0] == NO_MORE_ITEMS);
    CHECK(action.pszLabel && strcmp(action.pszLabel, "Close it") == 0);
    free(action.pszName);
    free(action.pszLabel);
    CHECK(TNX_GetNextIssueAction(connection, 3, &position, &action) == tnxNoItem);
    /* The strings of the first action were just freed, so the null shows that a walk that ends
       doesn't leave the old pointer in the struct. */
    CHECK(action.pszName == NULL);

    values = TNX_StartIssueSave();
    CHECK(values != NULL);
    value.nFieldValueId = 1;
    value.pszFieldValue = text;
    CHECK(TNX_AddIssueValueForUpdate(values, &value) == tnxSuccess);
    TNX_DestroyIssueValuesHandle(values);
    /* The handle is already destroyed; the library must answer with a failure and not use it. */
    CHECK(TNX_AddIssueValueForUpdate(values, &value) == tnxFailure);
}

/* A workspace made with its first update on the scripted peer (a 2006.2 server), a check-out
   committed to the server, the selected submit's refusal of an empty list, and the deletion
   with the files. */
static void WorkspaceLife(const char* home)
{
    static const char content[] = "first text\n";
    char root[512];
    /* Larger than root, so that the longest root (511 characters) plus "/a.txt" still fits. */
    char file[600];
    /* Starts empty so that the later strcmp is defined, and fails, when the file couldn't be
       opened. */
    char text[64] = "";
    TNXTestPeer* peer = tnxtest_peer_new();
    TNXCONNECTION connection;
    TTNXRepository repos;
    TTNXWorkspace workspace;
    TTNXChangeItemID items[1];
    unsigned int position = 0;
    uint32_t status = 0;
    void* transaction;
    FILE* in;

    snprintf(root, sizeof root, "%s/ws", home);
    snprintf(file, sizeof file, "%s/a.txt", root);
    /* The peer's whole script is laid down before tnxtest_peer_start, in the order in which the
       steps below need it. */
    tnxtest_peer_login_at(peer, "alice", "secret", 2006, 2);
    tnxtest_peer_serve_repos_view(peer);
    tnxtest_peer_serve_streams(peer);
    tnxtest_peer_serve_first_update(peer, "a.txt", content, (unsigned int)strlen(content));
    tnxtest_peer_serve_commit_push(peer);
    tnxtest_peer_refuse_calls(peer);
    tnxtest_peer_start(peer);
    connection =
        TNX_CreateConnection("127.0.0.1", tnxtest_peer_port(peer), 0, "alice", "secret", 0);
    CHECK(connection != NULL);
    CHECK(TNX_ConnectToServer(connection, NULL) == tnxSuccess);
    memset(&repos, 0, sizeof repos);
    CHECK(TNX_GetFirstRepos(connection, &position, &repos) == tnxSuccess);
    free(repos.pszReposName);

    CHECK(TNX_CreateClientWorkspace(connection, 1, 5, "", root, "life") == tnxSuccess);
    in = fopen(file, "r");
    CHECK(in != NULL);
    if (in)
    {
        CHECK(fgets(text, sizeof text, in) != NULL);
        fclose(in);
    }
    CHECK(strcmp(text, content) == 0);

    memset(&workspace, 0, sizeof workspace);
    /* The lookup is given the path of the file, not the root, so it must find the workspace that
       contains it. The struct holds its handle as an integer, hence the casts through uintptr_t
       wherever it is passed on. */
    CHECK(TNX_WorkspaceForPath(connection, (TNXHANDLE)(uintptr_t)repos.tHandle, file, &workspace) ==
          tnxSuccess);
    CHECK(workspace.nStreamID == 5);
    CHECK(workspace.pszFriendlyName && strcmp(workspace.pszFriendlyName, "life") == 0);
    free(workspace.pszPath);
    free(workspace.pszFriendlyName);
    transaction = TNX_CreateWSTransaction((TNXHANDLE)(uintptr_t)workspace.tHandle);
    CHECK(transaction != NULL);
    /* The check-out is only added to the transaction here; the commit carries it out, and the
       transaction is destroyed separately afterwards. */
    CHECK(TNX_CheckoutFile(transaction, file) == tnxSuccess);
    CHECK(TNX_CommitWSTransaction(transaction) == tnxSuccess);
    CHECK(TNX_DestroyWSTransaction(transaction) == tnxSuccess);
    CHECK(TNX_GetWSFileStatus((TNXHANDLE)(uintptr_t)workspace.tHandle, file, &status) ==
          tnxSuccess);
    /* Tests one bit, since the status may carry other flags as well. */
    CHECK((status & tnxFileCheckedOut) != 0);
    items[0].nID = 1;
    CHECK(TNX_SubmitSelectedChanges((TNXHANDLE)(uintptr_t)workspace.tHandle, "", "d", items, 0) ==
          tnxInvalidArgument);

    CHECK(TNX_WSDelete((TNXHANDLE)(uintptr_t)workspace.tHandle, 1, 0) == tnxSuccess);
    CHECK(TNX_ReleaseWorkspace((TNXHANDLE)(uintptr_t)workspace.tHandle) == tnxSuccess);
    /* The root folder itself must be gone, not just the file in it. */
    CHECK(access(root, F_OK) != 0);
    TNX_DestroyConnection(connection);
    CHECK(tnxtest_peer_finish(peer) == 1);
    tnxtest_peer_free(peer);
}

int main(void)
{
    /* A writable array, because mkdtemp replaces the X characters in place with the name it chose. */
    char home[] = "/tmp/tnx-c-client-XXXXXX";
    TNXTestPeer* peer;
    TNXCONNECTION connection;
    TTNXUser user;
    TTNXExceptionInfo error;
    unsigned int position = 0;
    unsigned int access = 0;

    if (!mkdtemp(home))
        return 2;
    /* Set before the library is initialised, so that whatever it looks up through HOME falls in
       the temporary folder and not in the real home. */
    setenv("HOME", home, 1);

    CHECK(TNX_EnsureInitialised() == tnxSuccess);
    PluginHost();

    /* Pseudo-entries need no server. */
    memset(&user, 0, sizeof user);
    CHECK(TNX_GetUserById(NULL, &user, 0) == tnxSuccess);
    CHECK(user.pszUserName && strcmp(user.pszUserName, "Everyone") == 0);
    CHECK(user.tUserType == tnxUserEveryone);
    FreeUser(&user);

    /* A handle the library never made is refused, never read. */
    CHECK(TNX_IsConnected((TNXCONNECTION)&user) == tnxFailure);
    CHECK(TNX_GetErrorStatus((TNXCONNECTION)&user, &error) == tnxFailure);

    /* Workspace folder and file calls on handles the library never made. */
    {
        TTNXWSFolderInfo folder;
        TTNXWSFileInfo file;
        uint32_t status = 7;
        /* The filler bytes make sure that a zero ptHandle afterwards was written by the failing
           call and wasn't there before. The 7 in status serves the same purpose. */
        memset(&folder, 0xab, sizeof folder);
        memset(&file, 0xab, sizeof file);
        CHECK(TNX_GetWSFolder((TNXHANDLE)&user, "/tmp", tnxPathTypeFolderOnly, &folder) ==
              tnxFailure);
        CHECK(folder.ptHandle == 0);
        CHECK(TNX_GetWSFolderFile((TNXHANDLE)&user, "a.c", &file) == tnxFailure);
        CHECK(file.ptHandle == 0);
        CHECK(TNX_GetWSFileStatus((TNXHANDLE)&user, "/tmp/a.c", &status) == tnxFailure);
        CHECK(status == 0);
        /* Releasing is lenient where the other calls are strict: an unknown or null handle counts
           as success. */
        CHECK(TNX_ReleaseWSFolder((TNXHANDLE)&user) == tnxSuccess);
        CHECK(TNX_ReleaseWSFile(NULL) == tnxSuccess);
        /* Pins the combined value of four public flags, so a renumbering in the header that
           changes their union is caught. */
        CHECK((tnxFileBeingChanged | tnxFileCheckedOut | tnxFileLockedByMe | tnxFileModified) ==
              0x161u);
    }

    peer = tnxtest_peer_new();
    tnxtest_peer_login(peer, "alice", "secret");
    tnxtest_peer_serve_user(peer, 5, "bob", 17);
    tnxtest_peer_serve_issue_action(peer, 9, 3, 2);
    tnxtest_peer_expect_close(peer);
    tnxtest_peer_start(peer);

    connection =
        TNX_CreateConnection("127.0.0.1", tnxtest_peer_port(peer), 0, "alice", "secret", 0);
    CHECK(connection != NULL);
    CHECK(TNX_ConnectToServer(connection, &access) == tnxSuccess);
    CHECK(access == 0xff);
    CHECK(TNX_IsConnected(connection) == tnxSuccess);

    /* Seventeen groups: the first sixteen and status 3. */
    memset(&user, 0, sizeof user);
    /* Too many groups isn't a plain failure: the user is still filled in, so its strings must be
       checked and freed as after a success. */
    CHECK(TNX_GetFirstUser(connection, &position, &user) == tnxTooManyEntries);
    CHECK(user.nId == 5 && user.pszUserName && strcmp(user.pszUserName, "bob") == 0);
    CHECK(user.anGroupId[0] == 1 && user.anGroupId[15] == 16);
    CHECK(user.pszUserAuth && strcmp(user.pszUserAuth, "Password") == 0);
    FreeUser(&user);
    CHECK(TNX_GetNextUser(connection, &position, &user) == tnxNoItem);
    CHECK(user.pszUserName == NULL);
    CHECK(TNX_GetNextUser(connection, NULL, &user) == tnxInvalidArgument);

    IssueActions(connection);

    CHECK(TNX_GetErrorStatus(connection, &error) == tnxNoItem);
    CHECK(error.tType == 0 && error.pszMessage == NULL);

    /* Comes before tnxtest_peer_finish, because the script expects the connection to be closed. */
    TNX_DestroyConnection(connection);
    /* The destroyed handle answers 2. */
    CHECK(TNX_IsConnected(connection) == tnxFailure);
    CHECK(tnxtest_peer_finish(peer) == 1);
    tnxtest_peer_free(peer);

    StatefulServer();
    WorkspaceLife(home);
    /* rmdir removes only an empty folder, so it depends on WorkspaceLife having deleted its
       workspace. The result isn't checked and doesn't affect the exit status. */
    rmdir(home);
    if (s_nFailures)
        fprintf(stderr, "%d checks failed\n", s_nFailures);
    return s_nFailures ? 1 : 0;
}
