/* Two clients, each with a home folder of its own, work on one stream of the stateful test
   server through the SDK's C functions. Each client numbers its first workspace 1, so the
   server must tell the two apart by more than that number. Every step runs in a process of its
   own (this program started again, never a fork of the one that serves) with the client's home
   folder, as a user's separate runs of a tool would:
   anna makes her workspace, adds notes.txt and submits; ben makes his, whose first update
   brings notes.txt, edits it and submits; anna's update brings ben's edit; ben's update after
   anna's next edit brings hers. Exit status 0 when every check held. */

#define _XOPEN_SOURCE 700

#include "SDKServerC.h"
#include "tarnix_sdk.h"

#include <ftw.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int s_nFailures = 0;
static unsigned short s_nPort = 0; /* the test server's */

#define CHECK(cond)                                                                                \
    do                                                                                             \
    {                                                                                              \
        if (!(cond))                                                                               \
        {                                                                                          \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++s_nFailures;                                                                         \
        }                                                                                          \
    } while (0)

typedef struct TClient
{
    const char* pszUser;
    const char* pszPassword;
    char szHome[512];
    char szRoot[600];
    TNXHANDLE hConnection;
    TNXHANDLE hRepos;
    TNXHANDLE hWorkspace;
} TClient;

static void Shown(uint32_t type, char* text, void* user)
{
    if (type >= 1)
        fprintf(stderr, "  %s: %s\n", (const char*)user, text ? text : "");
    free(text);
}

static const char* Path(const TClient* client, const char* name)
{
    static char path[700];
    snprintf(path, sizeof path, "%s/%s", client->szRoot, name);
    return path;
}

static void WriteText(const TClient* client, const char* name, const char* text)
{
    FILE* file = fopen(Path(client, name), "wb");
    CHECK(file != NULL);
    if (file)
    {
        fputs(text, file);
        fclose(file);
    }
}

static int HoldsText(const TClient* client, const char* name, const char* text)
{
    char buffer[256];
    size_t n = 0;
    FILE* file = fopen(Path(client, name), "rb");
    if (!file)
        return 0;
    n = fread(buffer, 1, sizeof buffer - 1, file);
    fclose(file);
    buffer[n] = '\0';
    if (strcmp(buffer, text) != 0)
        fprintf(stderr, "  %s: %s holds \"%s\"\n", client->pszUser, name, buffer);
    return strcmp(buffer, text) == 0;
}

/* Logs in and finds the workspace of the client's root, making it (with its first update)
   when asked. */
static void Open(TClient* client, int make)
{
    TTNXRepository repos;
    TTNXStream stream;
    TTNXWorkspace workspace;
    unsigned int position = 0;
    unsigned int access = 0;
    client->hConnection =
        TNX_CreateConnection("127.0.0.1", s_nPort, 0, client->pszUser, client->pszPassword, 0);
    CHECK(client->hConnection != NULL);
    CHECK(TNX_SetMessageCB(client->hConnection, Shown, (void*)client->pszUser) == tnxSuccess);
    CHECK(TNX_ConnectToServer(client->hConnection, &access) == tnxSuccess);
    memset(&repos, 0, sizeof repos);
    CHECK(TNX_GetFirstRepos(client->hConnection, &position, &repos) == tnxSuccess);
    client->hRepos = (TNXHANDLE)(uintptr_t)repos.tHandle;
    free(repos.pszReposName);
    memset(&stream, 0, sizeof stream);
    CHECK(TNX_GetStreamByName(client->hConnection, 1, &stream, "main") == tnxSuccess);
    free(stream.pszName);
    free(stream.pszDescription);
    free(stream.pszStreamPath);
    if (make)
        CHECK(TNX_CreateClientWorkspace(client->hConnection, 1, stream.nId, "", client->szRoot,
                                        "ws") == tnxSuccess);
    memset(&workspace, 0, sizeof workspace);
    CHECK(TNX_WorkspaceForPath(client->hConnection, client->hRepos, client->szRoot, &workspace) ==
          tnxSuccess);
    /* Each client numbers its first workspace 1. */
    CHECK(workspace.nId == 1);
    client->hWorkspace = (TNXHANDLE)(uintptr_t)workspace.tHandle;
    free(workspace.pszPath);
    free(workspace.pszFriendlyName);
}

static void Close(TClient* client)
{
    if (client->hWorkspace)
        CHECK(TNX_ReleaseWorkspace(client->hWorkspace) == tnxSuccess);
    if (client->hConnection)
        TNX_DestroyConnection(client->hConnection);
}

static uint32_t Record(const TClient* client, int checkout, const char* name)
{
    TNXHANDLE transaction = TNX_CreateWSTransaction(client->hWorkspace);
    uint32_t status = tnxFailure;
    CHECK(transaction != 0);
    if (!transaction)
        return tnxFailure;
    status = checkout ? TNX_CheckoutFile(transaction, Path(client, name))
                      : TNX_AddFile(transaction, Path(client, name));
    if (status == tnxSuccess)
        status = TNX_CommitWSTransaction(transaction);
    CHECK(TNX_DestroyWSTransaction(transaction) == tnxSuccess);
    return status;
}

static TClient s_oAnna = {"anna", "pw-anna", "", "", 0, 0, 0};
static TClient s_oBen = {"ben", "pw-ben", "", "", 0, 0, 0};

static void AnnaAdds(void)
{
    Open(&s_oAnna, 1);
    WriteText(&s_oAnna, "notes.txt", "anna's notes\n");
    CHECK(Record(&s_oAnna, 0, "notes.txt") == tnxSuccess);
    CHECK(TNX_SubmitChanges(s_oAnna.hWorkspace, "", "notes") == tnxSuccess);
    CHECK(TNX_WSUpdateToLatest(s_oAnna.hWorkspace) == tnxSuccess);
    Close(&s_oAnna);
}

static void BenEdits(void)
{
    Open(&s_oBen, 1);
    CHECK(HoldsText(&s_oBen, "notes.txt", "anna's notes\n"));
    CHECK(Record(&s_oBen, 1, "notes.txt") == tnxSuccess);
    WriteText(&s_oBen, "notes.txt", "ben's notes\n");
    CHECK(TNX_SubmitChanges(s_oBen.hWorkspace, "", "ben's edit") == tnxSuccess);
    CHECK(TNX_WSUpdateToLatest(s_oBen.hWorkspace) == tnxSuccess);
    Close(&s_oBen);
}

static void AnnaUpdatesAndEdits(void)
{
    Open(&s_oAnna, 0);
    CHECK(TNX_WSUpdateToLatest(s_oAnna.hWorkspace) == tnxSuccess);
    CHECK(HoldsText(&s_oAnna, "notes.txt", "ben's notes\n"));
    CHECK(Record(&s_oAnna, 1, "notes.txt") == tnxSuccess);
    WriteText(&s_oAnna, "notes.txt", "anna's again\n");
    CHECK(TNX_SubmitChanges(s_oAnna.hWorkspace, "", "anna's edit") == tnxSuccess);
    Close(&s_oAnna);
}

static void BenUpdates(void)
{
    Open(&s_oBen, 0);
    CHECK(TNX_WSUpdateToLatest(s_oBen.hWorkspace) == tnxSuccess);
    CHECK(HoldsText(&s_oBen, "notes.txt", "anna's again\n"));
    Close(&s_oBen);
}

typedef struct TStep
{
    TClient* pClient;
    void (*pfnRun)(void);
    const char* pszName;
} TStep;

static const TStep kSteps[] = {
    {&s_oAnna, AnnaAdds, "anna adds notes.txt and submits"},
    {&s_oBen, BenEdits, "ben's first update brings it; ben edits and submits"},
    {&s_oAnna, AnnaUpdatesAndEdits, "anna's update brings ben's edit"},
    {&s_oBen, BenUpdates, "ben's update brings anna's next edit"},
};

/* Runs step i in this program started again with the client's home folder; 1 when it held. */
static int RunStep(int i, const char* self)
{
    extern char** environ;
    int status = 0;
    const TClient* client = kSteps[i].pClient;
    char index[16];
    char home[600];
    char port[48];
    char* env[256];
    size_t n = 0;
    pid_t child = 0;
    /* Everything the child needs is made before the fork: the server's threads go on. */
    snprintf(index, sizeof index, "%d", i);
    snprintf(home, sizeof home, "HOME=%s", client->szHome);
    snprintf(port, sizeof port, "TNX_TWO_HOMES_PORT=%u", (unsigned)s_nPort);
    env[n++] = home;
    env[n++] = port;
    for (char** e = environ; *e && n + 1 < sizeof env / sizeof env[0]; ++e)
        if (strncmp(*e, "HOME=", 5) != 0 && strncmp(*e, "TNX_TWO_HOMES_PORT=", 19) != 0)
            env[n++] = *e;
    env[n] = NULL;
    child = fork();
    if (child == 0)
    {
        execle(self, self, "--step", index, (char*)NULL, env);
        _exit(127);
    }
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
    {
        fprintf(stderr, "step failed: %s\n", kSteps[i].pszName);
        return 0;
    }
    return 1;
}

static int RemoveEntry(const char* path, const struct stat* st, int type, struct FTW* walk)
{
    (void)st;
    (void)type;
    (void)walk;
    return remove(path);
}

/* One step in a process of its own: the client's home folder is HOME. */
static int Step(int i)
{
    TClient* client = kSteps[i].pClient;
    const char* home = getenv("HOME");
    const char* port = getenv("TNX_TWO_HOMES_PORT");
    if (i < 0 || i >= (int)(sizeof kSteps / sizeof kSteps[0]) || !home || !port)
        return 2;
    s_nPort = (unsigned short)atoi(port);
    snprintf(client->szHome, sizeof client->szHome, "%s", home);
    snprintf(client->szRoot, sizeof client->szRoot, "%s/ws", home);
    CHECK(TNX_EnsureInitialised() == tnxSuccess);
    kSteps[i].pfnRun();
    return s_nFailures ? 1 : 0;
}

int main(int argc, char** argv)
{
    char base[] = "/tmp/tnx-two-homes-XXXXXX";
    TNXTestServer* server = NULL;
    size_t i;
    setlocale(LC_ALL, "");
    if (argc == 3 && strcmp(argv[1], "--step") == 0)
        return Step(atoi(argv[2]));
    if (!mkdtemp(base))
        return 2;
    snprintf(s_oAnna.szHome, sizeof s_oAnna.szHome, "%s/anna", base);
    snprintf(s_oBen.szHome, sizeof s_oBen.szHome, "%s/ben", base);
    CHECK(mkdir(s_oAnna.szHome, 0700) == 0);
    CHECK(mkdir(s_oBen.szHome, 0700) == 0);
    snprintf(s_oAnna.szRoot, sizeof s_oAnna.szRoot, "%s/ws", s_oAnna.szHome);
    snprintf(s_oBen.szRoot, sizeof s_oBen.szRoot, "%s/ws", s_oBen.szHome);
    server = tnxtest_server_new("anna", "pw-anna");
    CHECK(server != NULL);
    if (!server)
        return 1;
    tnxtest_server_add_user(server, "ben", "pw-ben");
    /* Check-outs in Main take no lock by default. */
    tnxtest_server_set_access(server, 0x102 | 0x400);
    s_nPort = tnxtest_server_port(server);

    for (i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i)
        CHECK(RunStep((int)i, "/proc/self/exe"));

    CHECK(tnxtest_server_report(server) == 0);
    tnxtest_server_free(server);
    CHECK(nftw(base, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0);
    if (s_nFailures)
        fprintf(stderr, "%d checks failed\n", s_nFailures);
    return s_nFailures ? 1 : 0;
}
