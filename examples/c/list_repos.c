/* A first program of the library: it connects to a server, lists the repositories the user
   may see with their streams, and disconnects. A server that is down, or a login the server
   refuses, ends it with exit status 2 and the reason on standard error.

   Usage: list_repos HOST PORT USER PASSWORD */

#include "tarnix_sdk.h"

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

/* The connection's messages (information 0, warning 1, error 2): the text is ours to free. */
static void Shown(uint32_t type, char* text, void* user)
{
    (void)user;
    fprintf(stderr, "%s%s\n", type == 2 ? "error: " : type == 1 ? "warning: " : "",
            text ? text : "");
    free(text);
}

/* A text of the library, or a mark for one the locale cannot show (the library gives null). */
static const char* Printable(const char* text)
{
    return text ? text : "(not shown in this locale)";
}

int main(int argc, char** argv)
{
    TNXCONNECTION connection;
    TTNXRepository repos;
    unsigned int position = 0;
    unsigned int access = 0;
    uint32_t status;

    if (argc != 5)
    {
        fprintf(stderr, "usage: %s HOST PORT USER PASSWORD\n", argv[0]);
        return 1;
    }
    /* Names travel in the multibyte encoding of the locale: take the user's (UTF-8). */
    setlocale(LC_ALL, "");
    if (TNX_EnsureInitialised() != tnxSuccess)
    {
        fprintf(stderr, "the library did not start\n");
        return 2;
    }
    connection =
        TNX_CreateConnection(argv[1], (unsigned int)strtoul(argv[2], NULL, 10), 0, argv[3], argv[4], 0);
    if (!connection)
    {
        fprintf(stderr, "no connection could be made for %s:%s\n", argv[1], argv[2]);
        return 2;
    }
    /* Without a callback the library drops its messages. */
    TNX_SetMessageCB(connection, Shown, NULL);
    if (TNX_ConnectToServer(connection, &access) != tnxSuccess)
    {
        TTNXExceptionInfo error = {0, NULL};
        if (TNX_GetErrorStatus(connection, &error) == tnxSuccess)
            fprintf(stderr, "cannot connect to %s:%s: %s\n", argv[1], argv[2],
                    Printable(error.pszMessage));
        else
            fprintf(stderr, "cannot connect to %s:%s\n", argv[1], argv[2]);
        free(error.pszMessage);
        TNX_DestroyConnection(connection);
        return 2;
    }

    for (status = TNX_GetFirstRepos(connection, &position, &repos); status == tnxSuccess;
         status = TNX_GetNextRepos(connection, &position, &repos))
    {
        TTNXStream stream;
        void* at = NULL;
        uint32_t more;
        printf("%s\n", Printable(repos.pszReposName));
        for (more = TNX_GetFirstStream(connection, repos.nId, &at, &stream); more == tnxSuccess;
             more = TNX_GetNextStream(connection, repos.nId, &at, &stream))
        {
            printf("  %s\n", Printable(stream.pszStreamPath));
            free(stream.pszName);
            free(stream.pszDescription);
            free(stream.pszStreamPath);
        }
        free(repos.pszReposName);
    }

    TNX_DisconnectFromServer(connection);
    TNX_DestroyConnection(connection);
    return 0;
}
