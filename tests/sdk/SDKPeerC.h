#ifndef TNX_TEST_SDK_PEER_C_H
#define TNX_TEST_SDK_PEER_C_H

/* The scripted server peer for C test programs: a script is built step by step, started,
   and finished (which tells whether every step held). */

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct TNXTestPeer TNXTestPeer;

    TNXTestPeer* tnxtest_peer_new(void);
    void tnxtest_peer_free(TNXTestPeer* peer);
    unsigned short tnxtest_peer_port(TNXTestPeer* peer);
    /* Hello, server details and the challenge login of user and password from this machine's
       full host name, then the user list (handle 1) and the group list (handle 2). */
    void tnxtest_peer_login(TNXTestPeer* peer, const char* user, const char* password);
    /* The same login on a server of version major.minor (no letter). */
    void tnxtest_peer_login_at(TNXTestPeer* peer, const char* user, const char* password,
                               unsigned int major, unsigned int minor);
    /* On a 2006.2 server, after the view: the first update of workspace 1 of stream 5, its
       root holding one file of the name with length bytes; then (empty_update) a later update
       that brings nothing new; then (commit_push) the push of one commit of one item to the
       change-item synchronisation object. */
    void tnxtest_peer_serve_first_update(TNXTestPeer* peer, const char* name, const char* bytes,
                                         unsigned int length);
    void tnxtest_peer_serve_empty_update(TNXTestPeer* peer);
    void tnxtest_peer_serve_commit_push(TNXTestPeer* peer);
    /* Answers every further call with result 1. */
    void tnxtest_peer_refuse_calls(TNXTestPeer* peer);
    /* Expects the user list's request and sends one user with the given number of groups
       (numbered 1 up), then the list's end. */
    void tnxtest_peer_serve_user(TNXTestPeer* peer, unsigned int id, const char* name,
                                 unsigned int groups);
    /* Expects the group list's request and sends one group, then the list's end. */
    void tnxtest_peer_serve_group(TNXTestPeer* peer, unsigned int id, const char* name);
    /* Expects a synchronous call of code to handle and answers it with result. */
    void tnxtest_peer_expect_call(TNXTestPeer* peer, unsigned short handle, unsigned short code,
                                  unsigned char result);
    /* Takes every frame until the client closes the connection. */
    void tnxtest_peer_serve_calls(TNXTestPeer* peer);
    /* The number of frames the peer received, and whether any body held the bytes given. */
    unsigned int tnxtest_peer_frame_count(TNXTestPeer* peer);
    int tnxtest_peer_received_bytes(TNXTestPeer* peer, const char* bytes, unsigned int length);
    /* Expects the request for the issue action list and sends one action of the issue type
       with end users 1 to endUsers, then the list's end. */
    void tnxtest_peer_serve_issue_action(TNXTestPeer* peer, unsigned int id, unsigned int type,
                                         unsigned int endUsers);
    /* Expects the request for the view of repository 1, answered on handle 50. */
    void tnxtest_peer_serve_repos_view(TNXTestPeer* peer);
    /* Expects the view's stream list and sends stream 5 ("main"), then the list's end. */
    void tnxtest_peer_serve_streams(TNXTestPeer* peer);
    /* Expects the view's request for revision of file 40 in stream 5 and sends its length
       bytes. */
    void tnxtest_peer_serve_revision(TNXTestPeer* peer, unsigned int revision, const char* bytes,
                                     unsigned int length);
    /* Expects the request for the issue type list and sends one type ("B-%d", creation action
       11), then the list's end. */
    void tnxtest_peer_serve_issue_type(TNXTestPeer* peer, unsigned int id, const char* name);
    /* Expects the request for the issue state list and sends one state of the issue type with
       modifiable fields 100 up (modifiable of them) and valid actions 200 and 201. */
    void tnxtest_peer_serve_issue_state(TNXTestPeer* peer, unsigned int id, unsigned int type,
                                        unsigned int modifiable);
    /* Expects the view's query for all issues and sends issues 1 to count ("BUG-<id>", type
       3, state 4, owner 7); the list's release is expected when the query is destroyed. */
    void tnxtest_peer_serve_all_issues(TNXTestPeer* peer, unsigned int count);
    /* Waits until the client closes the connection. */
    void tnxtest_peer_expect_close(TNXTestPeer* peer);
    void tnxtest_peer_start(TNXTestPeer* peer);
    /* 1 when every step held; otherwise prints the transcript and gives 0. */
    int tnxtest_peer_finish(TNXTestPeer* peer);

#ifdef __cplusplus
}
#endif

#endif
