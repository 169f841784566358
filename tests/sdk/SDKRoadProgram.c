/* The main road of two users through the SDK's C functions alone, against the stateful test
   server: anna and ben log in on connections of their own, list the repositories and streams
   and make a workspace each of stream main (anna's database in the home folder, ben's in his
   root without the revisions' history); anna adds a tree (text, binary, a symbolic link, an
   empty folder, non-ASCII names) and submits; ben updates and has the same bytes; both edit
   one text file in different places, anna submits first and ben's update merges both; both
   edit the same line, ben's update leaves the conflict with its markers, ben resolves it and
   submits; anna moves, deletes and reverts, then submits one of two edits by its change item
   and the other after it; a synchronisation changes nothing, a new workspace brings the
   stream's head; the consistency check finds nothing; an issue is filed and closed. After
   every step the oracle, which shares nothing with the client, compares each workspace with
   the server's model of the stream: names, folders, the SHA-1 of every file (computed here by
   OpenSSL) and of every link target. Exit status 0 when every check held. */

#define _XOPEN_SOURCE 700

#include "SDKServerC.h"
#include "tarnix_sdk.h"

#include <ctype.h>
#include <dirent.h>
#include <ftw.h>
#include <locale.h>
#include <openssl/sha.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int s_nFailures = 0;

#define CHECK(cond)                                                                                \
    do                                                                                             \
    {                                                                                              \
        if (!(cond))                                                                               \
        {                                                                                          \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++s_nFailures;                                                                         \
        }                                                                                          \
    } while (0)

/* The names of the tree, in UTF-8. */
#define DEJA "d\xc3\xa9j\xc3\xa0"
#define GRUSS                                                                                      \
    DEJA "/gr\xc3\xbc\xc3\x9f"                                                                     \
         "e.txt"
#define NIHON "\xe6\x97\xa5\xe6\x9c\xac.txt"

/* One user's side of the road: the connection and the workspace. */
typedef struct TSide
{
    const char* pszUser;
    char szRoot[512];
    TNXCONNECTION hConnection;
    TNXHANDLE hRepos;
    TNXHANDLE hWorkspace;
} TSide;

static TNXTestServer* s_pServer;
static TSide s_oA = {"anna", "", NULL, 0, 0};
static TSide s_oB = {"ben", "", NULL, 0, 0};
static TSide s_oC = {"anna", "", NULL, 0, 0}; /* anna's second workspace, made late */
static unsigned int s_nMain = 0;              /* the id of stream main */

/* ------------------------------------------------------------------------------------------ */
/* Files */

static const char* Path(const TSide* side, const char* name)
{
    static char path[2][1024];
    static int next = 0;
    next = 1 - next;
    snprintf(path[next], sizeof path[next], "%s/%s", side->szRoot, name);
    return path[next];
}

static void Write(const TSide* side, const char* name, const char* bytes, size_t size)
{
    FILE* out = fopen(Path(side, name), "wb");
    CHECK(out != NULL);
    if (!out)
        return;
    CHECK(fwrite(bytes, 1, size, out) == size);
    fclose(out);
}

static void WriteText(const TSide* side, const char* name, const char* text)
{
    Write(side, name, text, strlen(text));
}

/* The whole file, null-terminated, freed with free(); null when it cannot be read. */
static char* ReadAll(const char* path, size_t* size)
{
    FILE* in = fopen(path, "rb");
    char* bytes = NULL;
    size_t used = 0;
    size_t room = 0;
    size_t got;
    if (!in)
        return NULL;
    do
    {
        if (used + 4096 + 1 > room)
        {
            room = (used + 4096 + 1) * 2;
            bytes = (char*)realloc(bytes, room);
            if (!bytes)
                break;
        }
        got = fread(bytes + used, 1, 4096, in);
        used += got;
    } while (got > 0);
    fclose(in);
    if (bytes)
        bytes[used] = '\0';
    if (size)
        *size = used;
    return bytes;
}

static char* ReadText(const TSide* side, const char* name)
{
    return ReadAll(Path(side, name), NULL);
}

/* Ten numbered lines, the line at index edited when edit is not null. */
static void NumberedLines(char* text, size_t size, int at, const char* edit)
{
    int i;
    text[0] = '\0';
    for (i = 0; i < 10; ++i)
    {
        char line[64];
        if (i == at)
            snprintf(line, sizeof line, "%s\n", edit);
        else
            snprintf(line, sizeof line, "line %d\n", i);
        strncat(text, line, size - strlen(text) - 1);
    }
}

/* Replaces the first occurrence of what in text by by. */
static void Replace(char* text, size_t size, const char* what, const char* by)
{
    char* at = strstr(text, what);
    char rest[1024];
    if (!at)
        return;
    snprintf(rest, sizeof rest, "%s", at + strlen(what));
    *at = '\0';
    strncat(text, by, size - strlen(text) - 1);
    strncat(text, rest, size - strlen(text) - 1);
}

/* ------------------------------------------------------------------------------------------ */
/* The oracle */

typedef struct TEntry
{
    char* pszLine; /* "path\tvalue\n" */
} TEntry;

typedef struct TListing
{
    TEntry* pEntries;
    size_t nCount;
    size_t nRoom;
} TListing;

static void Hex(const unsigned char* digest, char* out)
{
    static const char kHex[] = "0123456789abcdef";
    int i;
    for (i = 0; i < SHA_DIGEST_LENGTH; ++i)
    {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    out[2 * SHA_DIGEST_LENGTH] = '\0';
}

static void AddEntry(TListing* listing, const char* path, const char* value)
{
    size_t size = strlen(path) + strlen(value) + 3;
    if (listing->nCount == listing->nRoom)
    {
        listing->nRoom = listing->nRoom ? listing->nRoom * 2 : 16;
        listing->pEntries =
            (TEntry*)realloc(listing->pEntries, listing->nRoom * sizeof *listing->pEntries);
    }
    listing->pEntries[listing->nCount].pszLine = (char*)malloc(size);
    snprintf(listing->pEntries[listing->nCount].pszLine, size, "%s\t%s\n", path, value);
    ++listing->nCount;
}

/* Every entry below the folder but the workspace's own: a folder as "/", a file as the SHA-1
   of its bytes, a symbolic link as "link:" and the SHA-1 of its target. */
static void Walk(const char* folder, const char* prefix, TListing* listing)
{
    DIR* dir = opendir(folder);
    struct dirent* entry;
    if (!dir)
        return;
    while ((entry = readdir(dir)) != NULL)
    {
        char full[1024];
        char path[1024];
        char value[64];
        unsigned char digest[SHA_DIGEST_LENGTH];
        struct stat st;
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0 ||
            strcmp(entry->d_name, ".tarnix") == 0)
            continue;
        snprintf(full, sizeof full, "%s/%s", folder, entry->d_name);
        snprintf(path, sizeof path, "%s/%s", prefix, entry->d_name);
        if (lstat(full, &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
        {
            AddEntry(listing, path, "/");
            Walk(full, path, listing);
        }
        else if (S_ISLNK(st.st_mode))
        {
            char target[4096];
            ssize_t n = readlink(full, target, sizeof target);
            SHA1((const unsigned char*)target, n > 0 ? (size_t)n : 0, digest);
            strcpy(value, "link:");
            Hex(digest, value + 5);
            AddEntry(listing, path, value);
        }
        else
        {
            size_t size = 0;
            char* bytes = ReadAll(full, &size);
            SHA1((const unsigned char*)(bytes ? bytes : ""), bytes ? size : 0, digest);
            free(bytes);
            Hex(digest, value);
            AddEntry(listing, path, value);
        }
    }
    closedir(dir);
}

static int ByLine(const void* a, const void* b)
{
    return strcmp(((const TEntry*)a)->pszLine, ((const TEntry*)b)->pszLine);
}

/* The workspace's disk in the model's form, freed with free(). Lines sort by their paths as
   the model's do: a tab sorts before every character of a name. */
static char* Disk(const TSide* side)
{
    TListing listing = {NULL, 0, 0};
    size_t size = 1;
    size_t i;
    char* text;
    Walk(side->szRoot, "", &listing);
    if (listing.nCount)
        qsort(listing.pEntries, listing.nCount, sizeof *listing.pEntries, ByLine);
    for (i = 0; i < listing.nCount; ++i)
        size += strlen(listing.pEntries[i].pszLine);
    text = (char*)malloc(size);
    text[0] = '\0';
    for (i = 0; i < listing.nCount; ++i)
    {
        strcat(text, listing.pEntries[i].pszLine);
        free(listing.pEntries[i].pszLine);
    }
    free(listing.pEntries);
    return text;
}

/* The number of lines of a listing. */
static int Lines(const char* text)
{
    int n = 0;
    for (; text && *text; ++text)
        n += *text == '\n';
    return n;
}

/* The workspace holds what the server's model says the stream holds. */
static void ExpectInStep(const TSide* side, const char* step)
{
    char* model = tnxtest_server_content(s_pServer, "main");
    char* disk = Disk(side);
    CHECK(model != NULL);
    if (model && strcmp(model, disk) != 0)
    {
        fprintf(stderr,
                "after \"%s\", %s's workspace differs from the stream.\nmodel:\n%sdisk:\n%s", step,
                side->pszUser, model, disk);
        ++s_nFailures;
    }
    free(model);
    free(disk);
}

/* ------------------------------------------------------------------------------------------ */
/* The SDK's side */

/* The connection's warnings and errors, printed as they come: they tell why a check failed. */
static void Shown(uint32_t type, char* text, void* user)
{
    if (type >= 1)
        fprintf(stderr, "  %s: %s\n", (const char*)user, text ? text : "");
    free(text);
}

/* The kinds of recorded change a step asks of a transaction. */
typedef enum TOp
{
    opAdd,
    opAddFolder,
    opCheckout,
    opDelete,
    opDeleteFolder,
    opMove,
    opRevert
} TOp;

/* One recorded change in one transaction of its own, committed. */
static uint32_t Record(const TSide* side, TOp op, const char* name, const char* to)
{
    TNXHANDLE transaction = TNX_CreateWSTransaction(side->hWorkspace);
    uint32_t status = tnxFailure;
    CHECK(transaction != 0);
    if (!transaction)
        return tnxFailure;
    switch (op)
    {
    case opAdd:
        status = TNX_AddFile(transaction, Path(side, name));
        break;
    case opAddFolder:
        status = TNX_AddFolder(transaction, Path(side, name));
        break;
    case opCheckout:
        status = TNX_CheckoutFile(transaction, Path(side, name));
        break;
    case opDelete:
        status = TNX_DeleteFile(transaction, Path(side, name));
        break;
    case opDeleteFolder:
        status = TNX_DeleteFolder(transaction, Path(side, name));
        break;
    case opMove:
        status = TNX_MoveFile(transaction, Path(side, name), Path(side, to), 1);
        break;
    case opRevert:
        status = TNX_RevertFile(transaction, Path(side, name));
        break;
    }
    if (status == tnxSuccess)
        status = TNX_CommitWSTransaction(transaction);
    CHECK(TNX_DestroyWSTransaction(transaction) == tnxSuccess);
    if (status != tnxSuccess)
    {
        fprintf(stderr, "%s: change %d of %s gave %u\n", side->pszUser, (int)op, name,
                (unsigned)status);
    }
    return status;
}

/* The status bits of a file of the workspace; ~0 when they cannot be read. */
static uint32_t Status(const TSide* side, const char* name)
{
    uint32_t status = 0;
    return TNX_GetWSFileStatus(side->hWorkspace, Path(side, name), &status) == tnxSuccess ? status
                                                                                          : ~0u;
}

static uint32_t Submit(const TSide* side, const char* description)
{
    uint32_t status = TNX_SubmitChanges(side->hWorkspace, "", description);
    if (status != tnxSuccess)
    {
        fprintf(stderr, "%s: the submit \"%s\" gave %u\n", side->pszUser, description,
                (unsigned)status);
    }
    return status;
}

static uint32_t Update(const TSide* side)
{
    uint32_t status = TNX_WSUpdateToLatest(side->hWorkspace);
    if (status != tnxSuccess)
    {
        fprintf(stderr, "%s: the update gave %u\n", side->pszUser, (unsigned)status);
    }
    return status;
}

static void Connect(TSide* side, const char* password)
{
    TTNXRepository repos;
    unsigned int position = 0;
    unsigned int access = 0;
    side->hConnection = TNX_CreateConnection("127.0.0.1", tnxtest_server_port(s_pServer), 0,
                                             side->pszUser, password, 0);
    CHECK(side->hConnection != NULL);
    CHECK(TNX_SetMessageCB(side->hConnection, Shown, (void*)side->pszUser) == tnxSuccess);
    CHECK(TNX_ConnectToServer(side->hConnection, &access) == tnxSuccess);
    memset(&repos, 0, sizeof repos);
    CHECK(TNX_GetFirstRepos(side->hConnection, &position, &repos) == tnxSuccess);
    CHECK(repos.pszReposName && strcmp(repos.pszReposName, "Main") == 0);
    side->hRepos = (TNXHANDLE)(uintptr_t)repos.tHandle;
    free(repos.pszReposName);
    CHECK(TNX_GetNextRepos(side->hConnection, &position, &repos) == tnxNoItem);
}

/* The user's workspace of stream main, made and found again by its root. */
/* With the client's options, or (own) with the database in the root and without the
   history of the revisions, whose contents the sync then downloads. */
static void MakeWorkspace(TSide* side, const char* home, const char* name, int own)
{
    TTNXWorkspace workspace;
    snprintf(side->szRoot, sizeof side->szRoot, "%s/%s", home, name);
    if (own)
        CHECK(TNX_CreateClientWorkspaceAdvanced(side->hConnection, 1, s_nMain, "", side->szRoot,
                                                name, true, false, false, false) == tnxSuccess);
    else
        CHECK(TNX_CreateClientWorkspace(side->hConnection, 1, s_nMain, "", side->szRoot, name) ==
              tnxSuccess);
    memset(&workspace, 0, sizeof workspace);
    CHECK(TNX_WorkspaceForPath(side->hConnection, side->hRepos, side->szRoot, &workspace) ==
          tnxSuccess);
    CHECK(workspace.nStreamID == s_nMain);
    CHECK(workspace.pszPath && strcmp(workspace.pszPath, side->szRoot) == 0);
    side->hWorkspace = (TNXHANDLE)(uintptr_t)workspace.tHandle;
    free(workspace.pszPath);
    free(workspace.pszFriendlyName);
}

/* ------------------------------------------------------------------------------------------ */
/* The steps */

static void ListAndCreate(const char* home)
{
    TTNXStream stream;
    int count = 0;
    Connect(&s_oA, "pw-anna");
    Connect(&s_oB, "pw-ben");
    CHECK(TNX_GetStreamCount(s_oA.hConnection, 1, &count) == tnxSuccess);
    CHECK(count == 2);
    memset(&stream, 0, sizeof stream);
    CHECK(TNX_GetStreamByName(s_oB.hConnection, 1, &stream, "main") == tnxSuccess);
    s_nMain = stream.nId;
    CHECK(stream.nParentId == 0);
    free(stream.pszName);
    free(stream.pszDescription);
    free(stream.pszStreamPath);
    MakeWorkspace(&s_oA, home, "ws-anna", 0);
    MakeWorkspace(&s_oB, home, "ws-ben", 1);
    /* anna's database lies in the home folder, ben's in his root. */
    CHECK(access(Path(&s_oA, ".tarnix"), F_OK) != 0);
    CHECK(access(Path(&s_oB, ".tarnix"), F_OK) == 0);
    /* The stream is empty: each new root holds only the default ignore file. */
    for (count = 0; count < 2; ++count)
    {
        char* disk = Disk(count ? &s_oB : &s_oA);
        CHECK(Lines(disk) == 1 && strncmp(disk, "/.tnxignore\t", 12) == 0);
        free(disk);
    }
}

static const char* Binary(void)
{
    static char bytes[5000];
    size_t i;
    for (i = 0; i < sizeof bytes; ++i)
        bytes[i] = (char)((i * 131) ^ (i >> 5));
    return bytes;
}

static void AddTree(const char* home)
{
    char text[512];
    (void)home;
    NumberedLines(text, sizeof text, -1, NULL);
    WriteText(&s_oA, "readme.txt", text);
    CHECK(Record(&s_oA, opAdd, "readme.txt", NULL) == tnxSuccess);
    Write(&s_oA, "data.bin", Binary(), 5000);
    CHECK(Record(&s_oA, opAdd, "data.bin", NULL) == tnxSuccess);
    CHECK(symlink("readme.txt", Path(&s_oA, "link")) == 0);
    CHECK(Record(&s_oA, opAdd, "link", NULL) == tnxSuccess);
    CHECK(mkdir(Path(&s_oA, "empty"), 0777) == 0);
    CHECK(Record(&s_oA, opAddFolder, "empty", NULL) == tnxSuccess);
    CHECK(mkdir(Path(&s_oA, DEJA), 0777) == 0);
    CHECK(Record(&s_oA, opAddFolder, DEJA, NULL) == tnxSuccess);
    WriteText(&s_oA, GRUSS,
              "gr\xc3\xbc\xc3\x9f"
              "e\n");
    CHECK(Record(&s_oA, opAdd, GRUSS, NULL) == tnxSuccess);
    WriteText(&s_oA, NIHON, "\xe6\x97\xa5\xe6\x9c\xac\n");
    CHECK(Record(&s_oA, opAdd, NIHON, NULL) == tnxSuccess);
    /* The ignore file the new workspace was given goes under version control too. */
    CHECK(Record(&s_oA, opAdd, ".tnxignore", NULL) == tnxSuccess);
    CHECK(Submit(&s_oA, "the tree") == tnxSuccess);
    {
        char* model = tnxtest_server_content(s_pServer, "main");
        CHECK(Lines(model) == 8);
        free(model);
    }
    CHECK(Update(&s_oA) == tnxSuccess);
}

static void BUpdates(const char* home)
{
    (void)home;
    CHECK(Update(&s_oB) == tnxSuccess);
}

/* The copies of ben's bytes that a merge kept beside readme.txt, removed; 1 when one of them
   held what. */
static int RemoveBackup(const TSide* side, const char* what)
{
    DIR* dir = opendir(side->szRoot);
    struct dirent* entry;
    int found = 0;
    if (!dir)
        return 0;
    while ((entry = readdir(dir)) != NULL)
        if (strncmp(entry->d_name, ".#readme", 8) == 0)
        {
            char* kept = ReadText(side, entry->d_name);
            found = kept && strstr(kept, what) != NULL;
            free(kept);
            CHECK(unlink(Path(side, entry->d_name)) == 0);
        }
    closedir(dir);
    return found;
}

static void EditsInDifferentPlaces(const char* home)
{
    char mine[512];
    char theirs[512];
    char both[512];
    char* got;
    (void)home;
    NumberedLines(theirs, sizeof theirs, 1, "A's line");
    NumberedLines(mine, sizeof mine, 8, "B's line");
    CHECK(Status(&s_oA, "readme.txt") == 0);
    CHECK(Record(&s_oA, opCheckout, "readme.txt", NULL) == tnxSuccess);
    /* Main's check-outs take no lock by default, so both users edit the file at once. */
    CHECK(Status(&s_oA, "readme.txt") == (tnxFileBeingChanged | tnxFileCheckedOut));
    WriteText(&s_oA, "readme.txt", theirs);
    CHECK(Record(&s_oB, opCheckout, "readme.txt", NULL) == tnxSuccess);
    WriteText(&s_oB, "readme.txt", mine);
    CHECK(Submit(&s_oA, "A's edit") == tnxSuccess);
    CHECK(Status(&s_oA, "readme.txt") == 0);
    CHECK(Update(&s_oB) == tnxSuccess);
    snprintf(both, sizeof both, "%s", theirs);
    Replace(both, sizeof both, "line 8", "B's line");
    got = ReadText(&s_oB, "readme.txt");
    CHECK(got && strcmp(got, both) == 0);
    free(got);
    /* Beside it the merge kept a copy of what ben had. */
    CHECK(RemoveBackup(&s_oB, "B's line"));
    /* ben submits the merge; anna's update brings it. */
    CHECK(Submit(&s_oB, "B's edit on A's") == tnxSuccess);
    CHECK(Update(&s_oA) == tnxSuccess);
    got = ReadText(&s_oA, "readme.txt");
    CHECK(got && strcmp(got, both) == 0);
    free(got);
    CHECK(Update(&s_oB) == tnxSuccess);
}

static void EditsOnTheSameLine(const char* home)
{
    char base[512];
    char mine[512];
    char theirs[512];
    char resolved[512];
    char* got;
    char* marked;
    (void)home;
    got = ReadText(&s_oA, "readme.txt");
    CHECK(got != NULL);
    snprintf(base, sizeof base, "%s", got ? got : "");
    free(got);
    snprintf(mine, sizeof mine, "%s", base);
    Replace(mine, sizeof mine, "line 5", "B's five");
    snprintf(theirs, sizeof theirs, "%s", base);
    Replace(theirs, sizeof theirs, "line 5", "A's five");
    CHECK(Record(&s_oA, opCheckout, "readme.txt", NULL) == tnxSuccess);
    WriteText(&s_oA, "readme.txt", theirs);
    CHECK(Record(&s_oB, opCheckout, "readme.txt", NULL) == tnxSuccess);
    WriteText(&s_oB, "readme.txt", mine);
    CHECK(Submit(&s_oA, "A's five") == tnxSuccess);
    /* The update runs to its end and leaves ben's change pending with its conflict, the
       markers written over the file. */
    CHECK(TNX_WSUpdateToLatest(s_oB.hWorkspace) == tnxUpdateWarnings);
    marked = ReadText(&s_oB, "readme.txt");
    CHECK(marked != NULL);
    if (marked)
    {
        CHECK(strstr(marked, "<<<<<<< readme.txt\n") != NULL);
        CHECK(strstr(marked, "=======\n") != NULL);
        /* The closing marker names the revision ben's text was made on. */
        CHECK(strstr(marked, ">>>>>>> ") != NULL &&
              isdigit((unsigned char)strstr(marked, ">>>>>>> ")[8]));
        CHECK(strstr(marked, "B's five") != NULL);
        CHECK(strstr(marked, "A's five") != NULL);
        if (!strstr(marked, "<<<<<<< "))
            fprintf(stderr, "ben's file after the conflict:\n%s", marked);
    }
    free(marked);
    CHECK(RemoveBackup(&s_oB, "B's five"));
    /* ben keeps both lines. */
    snprintf(resolved, sizeof resolved, "%s", base);
    Replace(resolved, sizeof resolved, "line 5", "A's five and B's five");
    WriteText(&s_oB, "readme.txt", resolved);
    CHECK(Submit(&s_oB, "resolved") == tnxSuccess);
    CHECK(Update(&s_oB) == tnxSuccess);
    CHECK(Update(&s_oA) == tnxSuccess);
    got = ReadText(&s_oA, "readme.txt");
    CHECK(got && strcmp(got, resolved) == 0);
    free(got);
}

static void MoveDeleteRevert(const char* home)
{
    char* before;
    char* after;
    (void)home;
    CHECK(Record(&s_oA, opMove, "data.bin", DEJA "/data.bin") == tnxSuccess);
    CHECK(Record(&s_oA, opDelete, NIHON, NULL) == tnxSuccess);
    CHECK(Record(&s_oA, opDeleteFolder, "empty", NULL) == tnxSuccess);
    before = ReadText(&s_oA, GRUSS);
    CHECK(Record(&s_oA, opCheckout, GRUSS, NULL) == tnxSuccess);
    WriteText(&s_oA, GRUSS, "not wanted\n");
    CHECK(Record(&s_oA, opRevert, GRUSS, NULL) == tnxSuccess);
    after = ReadText(&s_oA, GRUSS);
    CHECK(before && after && strcmp(before, after) == 0);
    free(before);
    free(after);
    CHECK(Submit(&s_oA, "tidy up") == tnxSuccess);
    CHECK(Update(&s_oA) == tnxSuccess);
    CHECK(Update(&s_oB) == tnxSuccess);
    {
        char* model = tnxtest_server_content(s_pServer, "main");
        CHECK(Lines(model) == 6);
        free(model);
    }
}

static void FreeChangeset(TTNXChangeset* changeset)
{
    free(changeset->pszID);
    free(changeset->pszDescription);
    free(changeset->pszBriefDescription);
    free(changeset->pszClientName);
}

static void FreeChangeItem(TTNXChangeItem* item)
{
    free(item->pszChangeID);
    free(item->pszPath);
    free(item->pszRenamePath);
    free(item->pszMIMEType);
}

/* The id of the change item of the workspace's first local changeset whose path ends in
   name; 0 when there is none. */
static uint32_t ChangeItemOf(const TSide* side, const char* name)
{
    TNXHANDLE changesets =
        TNX_CreateWSChangesetsQueryHandle(side->hConnection, side->hWorkspace, 0);
    TNXHANDLE items;
    TTNXChangeset changeset;
    TTNXChangeItem item;
    uint32_t found = 0;
    uint32_t status;
    CHECK(changesets != 0);
    memset(&changeset, 0, sizeof changeset);
    if (!changesets ||
        TNX_GetFirstChangeset(side->hConnection, changesets, &changeset) != tnxSuccess)
    {
        TNX_DestroyChangesetsQueryHandle(changesets);
        return 0;
    }
    items = TNX_CreateWSChangeQueryHandle(side->hConnection, side->hWorkspace, 0, changeset.nID);
    CHECK(items != 0);
    FreeChangeset(&changeset);
    TNX_DestroyChangesetsQueryHandle(changesets);
    memset(&item, 0, sizeof item);
    for (status = TNX_GetFirstChangeItem(side->hConnection, items, &item); status == tnxSuccess;
         status = TNX_GetNextChangeItem(side->hConnection, items, &item))
    {
        const size_t length = item.pszPath ? strlen(item.pszPath) : 0;
        if (length >= strlen(name) && strcmp(item.pszPath + length - strlen(name), name) == 0)
            found = item.nItem;
        FreeChangeItem(&item);
        memset(&item, 0, sizeof item);
    }
    TNX_DestroyChangeQueryHandle(items);
    return found;
}

/* The model's line of the path ("/" and the name), freed with free(); null when there is
   none. */
static char* ModelLine(const char* name)
{
    char* model = tnxtest_server_content(s_pServer, "main");
    char key[256];
    char* at;
    char* line = NULL;
    snprintf(key, sizeof key, "/%s\t", name);
    at = model ? strstr(model, key) : NULL;
    if (at && (at == model || at[-1] == '\n'))
    {
        const size_t length = strcspn(at, "\n");
        line = (char*)malloc(length + 1);
        memcpy(line, at, length);
        line[length] = '\0';
    }
    free(model);
    return line;
}

/* anna edits two files and submits one of them, then the other. */
static void SubmitOneOfTwo(const char* home)
{
    TTNXChangeItemID selected;
    char* readme = ModelLine("readme.txt");
    char* greeting = ModelLine(GRUSS);
    char* now;
    (void)home;
    CHECK(Record(&s_oA, opCheckout, "readme.txt", NULL) == tnxSuccess);
    WriteText(&s_oA, "readme.txt", "only this first\n");
    CHECK(Record(&s_oA, opCheckout, GRUSS, NULL) == tnxSuccess);
    WriteText(&s_oA, GRUSS, "and this later\n");
    selected.nID = ChangeItemOf(&s_oA, "readme.txt");
    CHECK(selected.nID != 0);
    CHECK(TNX_SubmitSelectedChanges(s_oA.hWorkspace, "", "the readme", &selected, 1) == tnxSuccess);
    /* Only the readme went. */
    now = ModelLine("readme.txt");
    CHECK(readme && now && strcmp(readme, now) != 0);
    free(now);
    now = ModelLine(GRUSS);
    CHECK(greeting && now && strcmp(greeting, now) == 0);
    free(now);
    free(readme);
    free(greeting);
    /* The greeting is still anna's pending edit, on disk and unsent. */
    CHECK(ChangeItemOf(&s_oA, GRUSS) != 0);
    CHECK(Submit(&s_oA, "the greeting") == tnxSuccess);
    CHECK(Update(&s_oA) == tnxSuccess);
    CHECK(Update(&s_oB) == tnxSuccess);
}

/* A synchronisation of a workspace in step changes nothing; a new workspace of the stream
   brings its head. */
static void SynchroniseAndANewWorkspace(const char* home)
{
    CHECK(TNX_WSSynchronise(s_oB.hWorkspace, NULL) == tnxSuccess);
    s_oC.hConnection = s_oA.hConnection;
    s_oC.hRepos = s_oA.hRepos;
    MakeWorkspace(&s_oC, home, "ws-anna-2", 1);
    ExpectInStep(&s_oC, "a new workspace of the stream");
}

/* The consistency check records nothing on a workspace in step: the next submit has
   nothing to send. */
static void ConsistencyCheck(const char* home)
{
    const unsigned int before = tnxtest_server_changesets(s_pServer);
    const TSide* const sides[] = {&s_oA, &s_oB, &s_oC};
    size_t i;
    (void)home;
    for (i = 0; i < sizeof sides / sizeof sides[0]; ++i)
    {
        CHECK(TNX_CheckConsistency(sides[i]->hWorkspace) == tnxSuccess);
        CHECK(TNX_SubmitChanges(sides[i]->hWorkspace, "", "nothing") == tnxFailure);
    }
    ExpectInStep(&s_oC, "the consistency check");
    CHECK(tnxtest_server_changesets(s_pServer) == before);
}

/* anna files a bug and ben closes it; the server's model follows. */
static void IssueCreatedAndClosed(const char* home)
{
    TTNXIssueType type;
    TTNXIssue issue;
    TTNXIssueValue value;
    void* position = NULL;
    TNXHANDLE values = TNX_StartIssueSave();
    char text[] = "the link points at readme.txt";
    unsigned int created = 0;
    unsigned int changes = 7;
    char* state;
    (void)home;
    memset(&type, 0, sizeof type);
    CHECK(TNX_GetFirstIssueType(s_oA.hConnection, &position, &type) == tnxSuccess);
    CHECK(type.pszName && strcmp(type.pszName, "Bug") == 0);
    free(type.pszName);
    free(type.pszIssueRefFormat);
    value.nFieldValueId = 1;
    value.pszFieldValue = text;
    CHECK(TNX_AddIssueValueForUpdate(values, &value) == tnxSuccess);
    CHECK(TNX_CreateNewIssue(s_oA.hConnection, 1, type.nId, values, 0, "filed", 0, &created) ==
          tnxSuccess);
    TNX_DestroyIssueValuesHandle(values);
    state = tnxtest_server_issue_state(s_pServer, created, NULL);
    CHECK(strcmp(state, "Open") == 0);
    free(state);
    memset(&issue, 0, sizeof issue);
    CHECK(TNX_GetIssueById(s_oB.hConnection, &issue, 1, created) == tnxSuccess);
    CHECK(issue.pszRef && strncmp(issue.pszRef, "BUG-", 4) == 0);
    free(issue.pszRef);
    CHECK(TNX_PerformIssueAction(s_oB.hConnection, 1, created, type.nCreationAction + 1, 0, "fixed",
                                 0) == tnxSuccess);
    state = tnxtest_server_issue_state(s_pServer, created, &changes);
    CHECK(strcmp(state, "Closed") == 0);
    free(state);
    /* No submit of the library names issues: the issue has no changeset. */
    CHECK(changes == 0);
}

static int RemoveEntry(const char* path, const struct stat* st, int type, struct FTW* walk)
{
    (void)st;
    (void)type;
    (void)walk;
    return remove(path);
}

typedef struct TStep
{
    const char* pszName;
    void (*pfnRun)(const char* home);
    int bAInStep; /* anna's workspace holds the stream's content afterwards */
    int bBInStep; /* likewise ben's */
} TStep;

static const TStep kSteps[] = {
    {"list repositories and streams, make a workspace each", ListAndCreate, 0, 0},
    {"A adds a tree and submits", AddTree, 1, 0},
    {"B updates and has the same bytes", BUpdates, 1, 1},
    {"both edit one file in different places; A first, B's update merges both",
     EditsInDifferentPlaces, 1, 1},
    {"both edit the same line; B resolves the conflict and submits", EditsOnTheSameLine, 1, 1},
    {"A moves a file, deletes a file and a folder, reverts an edit", MoveDeleteRevert, 1, 1},
    {"A submits one of two edits, then the other", SubmitOneOfTwo, 1, 1},
    {"B synchronises; a new workspace brings the stream's head", SynchroniseAndANewWorkspace, 1, 1},
    {"the consistency check finds nothing", ConsistencyCheck, 1, 1},
    {"an issue is filed and closed", IssueCreatedAndClosed, 1, 1},
};

int main(void)
{
    char home[] = "/tmp/tnx-c-road-XXXXXX";
    size_t i;

    if (!mkdtemp(home))
        return 2;
    setenv("HOME", home, 1);
    /* The names go to the library in the multibyte encoding of the locale (UTF-8). */
    setlocale(LC_ALL, "");
    CHECK(TNX_EnsureInitialised() == tnxSuccess);
    s_pServer = tnxtest_server_new("anna", "pw-anna");
    CHECK(s_pServer != NULL);
    if (!s_pServer)
        return 1;
    tnxtest_server_add_user(s_pServer, "ben", "pw-ben");
    /* Both users edit one file at once: check-outs in Main take no lock by default. */
    tnxtest_server_set_access(s_pServer, 0x102 | 0x400);

    for (i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i)
    {
        const int failures = s_nFailures;
        fprintf(stderr, "step: %s\n", kSteps[i].pszName);
        kSteps[i].pfnRun(home);
        if (kSteps[i].bAInStep)
            ExpectInStep(&s_oA, kSteps[i].pszName);
        if (kSteps[i].bBInStep)
            ExpectInStep(&s_oB, kSteps[i].pszName);
        if (s_nFailures != failures)
            fprintf(stderr, "step failed: %s\n", kSteps[i].pszName);
    }

    for (i = 0; i < 3; ++i)
    {
        TSide* side = i == 0 ? &s_oC : i == 1 ? &s_oB : &s_oA;
        if (side->hWorkspace)
        {
            CHECK(TNX_WSDelete(side->hWorkspace, 1, 0) == tnxSuccess);
            CHECK(TNX_ReleaseWorkspace(side->hWorkspace) == tnxSuccess);
        }
        if (side != &s_oC && side->hConnection)
            TNX_DestroyConnection(side->hConnection);
    }
    CHECK(tnxtest_server_report(s_pServer) == 0);
    tnxtest_server_free(s_pServer);
    CHECK(nftw(home, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0);
    if (s_nFailures)
        fprintf(stderr, "%d checks failed\n", s_nFailures);
    return s_nFailures ? 1 : 0;
}
