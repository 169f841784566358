#ifndef TNX_TEST_SDK_SERVER_C_H
#define TNX_TEST_SDK_SERVER_C_H

/* The stateful test server for C test programs: a repository in memory ("Main", stream
   "main", with the stream "dev" below it), one user, and the issue type "Bug" ("BUG-%d":
   the action "Create" into "Open", "Close" from there to "Closed"), served on 127.0.0.1 from
   a thread of its own until it is freed. */

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct TNXTestServer TNXTestServer;

    /* A started server that knows the user; null when it could not listen. */
    TNXTestServer* tnxtest_server_new(const char* user, const char* password);
    void tnxtest_server_free(TNXTestServer* server);
    unsigned short tnxtest_server_port(TNXTestServer* server);
    /* The number of changesets the server holds. */
    unsigned int tnxtest_server_changesets(TNXTestServer* server);
    /* Lines the server had no answer for, or refused, so far (1 when any). */
    int tnxtest_server_report(TNXTestServer* server);

#ifdef __cplusplus
}
#endif

#endif
