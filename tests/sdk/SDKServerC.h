#ifndef TNX_TEST_SDK_SERVER_C_H
#define TNX_TEST_SDK_SERVER_C_H

/* The stateful test server for C test programs: a repository in memory ("Main", stream
   "main", with the stream "dev" below it), its users, the file types "application/generic"
   ("*.bin"), "text/plain" ("*.txt") and "application/symlink", and the issue type "Bug" ("BUG-%d":
   the action "Create" into "Open", "Close" from there to "Closed"), served on 127.0.0.1 from a
   thread of its own until it is freed. */

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct TNXTestServer TNXTestServer;

    /* A started server that knows the user; null when it could not listen. */
    TNXTestServer* tnxtest_server_new(const char* user, const char* password);
    /* One more user who may log in. */
    void tnxtest_server_add_user(TNXTestServer* server, const char* user, const char* password);
    /* The access bits logins get for repository 1 (Main) from now on. */
    void tnxtest_server_set_access(TNXTestServer* server, unsigned int access);
    void tnxtest_server_free(TNXTestServer* server);
    unsigned short tnxtest_server_port(TNXTestServer* server);
    /* The number of changesets the server holds. */
    unsigned int tnxtest_server_changesets(TNXTestServer* server);
    /* What a workspace of the stream (by its path, e.g. "main") must hold, as the server's
       model says: one line "path\tvalue\n" per entry, in byte order of the paths, a path
       written "/a/b.txt"; the value is "/" for a folder, the SHA-1 of a file's head revision
       in 40 lowercase hexadecimal digits, "link:" and that SHA-1 for a symbolic link (the
       server stores its target). Freed with free(); null for an unknown stream. */
    char* tnxtest_server_content(TNXTestServer* server, const char* stream);
    /* The name of the state the issue is in ("" for an unknown issue), freed with free(), and
       the number of changesets it is linked to through *changes when not null. */
    char* tnxtest_server_issue_state(TNXTestServer* server, unsigned int issue,
                                     unsigned int* changes);
    /* Lines the server had no answer for, or refused, so far (1 when any). */
    int tnxtest_server_report(TNXTestServer* server);

#ifdef __cplusplus
}
#endif

#endif
