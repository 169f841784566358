#pragma once

// The connection's own messages (handle 0) in both directions, and the codes that name them:
// the socket half (VRMConnectBase.h) sends the hello and watches for the frames that switch the
// incoming stream; the protocol half (VRMConnectionImpl.h) handles everything else. Integers
// are big-endian, strings u16 byte count and UTF-8, identities 20 raw bytes, blocks u16 length
// with bit 15 for Snappy.
//
// Messages the server sends (TConnectionRxCode):
//
// | code | body                                                                          |
// |------|-------------------------------------------------------------------------------|
// | 0    | server details: u32 platform, u16 major, u8 minor, u8 letter, string, u32, u32  |
// |      | (not used), u32 capability flags; from 2005.1, when bytes remain, the server's|
// |      | identity; from 2007.2, when bytes remain, u32 build                           |
// | 1    | u8 result of the opening of a challenge login; on 0 a block: the challenge    |
// | 2    | u8 result of the challenge answer                                             |
// | 4    | u8 result of a host login                                                     |
// | 6    | create object: u16 handle, u8 object type (VRMObjectTypes.h)                  |
// | 7    | release handle: u16 handle                                                    |
// | 8, 9 | u16 handle of the user list (type 4), of the group list (type 5)              |
// | 10   | u32 user id, u32 user access, u32 connection access                           |
// | 11   | u16 count, then count times: u32 repository id, string name, u32 access        |
// | 13   | string: why the server refuses the connection                                 |
// | 14   | logged in (body not used)                                                     |
// | 16   | notification: three u32                                                        |
// | 17   | compression: everything after it is zlib (VRMConnectionImpl.h)                |
// | 18   | echo: u32, sent back as message 21                                            |
// | 19   | system event: a property list, queued for WaitForEvent                        |
// | 20,21| u32 count, then count pairs of u32 user or group id (0: everyone), u32 mask:   |
// |      | the global file (20) or stream (21) permissions                               |
// | 22   | outcome of a custom action: string message, string action, bool handled,       |
// |      | bool success                                                                   |
// | 23   | u8 reason of a failed login                                                   |
// | 25   | referral: string host, u16 port                                                |
// | 27   | string for standard output                                                     |
// | 28   | compressed envelope: one block of whole frames (VRMConnectionImpl.h)          |
// Codes 3 and 5 are ignored; counts never size anything before their entries were read.
//
// One-way messages the client sends (TConnectionTxCode):
//
// | code | body                                                                          |
// |------|-------------------------------------------------------------------------------|
// | 0    | empty: the server met is refused (its identity does not match)                |
// | 7    | hello (VRMConnectBase.h), the first message after every connect               |
// | 9    | challenge login: string host, string user, bool encrypt                       |
// | 10   | the challenge's answer: the 20 bytes of SHA-1 (user digest, challenge)        |
// | 12   | host login: string host                                                       |
// | 20   | empty: compression is on; the last frame sent raw                             |
// | 21   | echo reply: the u32 of message 18                                             |
// | 30   | notifications: u8 on                                                          |
// | 35   | custom-action reply: string message, u16 request id, bool handled, bool success|
// | 36   | plain login: string host, string user, string password, bool encrypt          |
//
// Requests (method calls, TConnectionCall; the reply starts with the result byte, 0 success, 4
// access denied):
//
// | code | request                  | body                                                |
// |------|--------------------------|-----------------------------------------------------|
// | 4    | open a repository view   | u32 repository id, string name; reply: u16 handle   |
// | 5    | add a repository         | string name, string first stream, u8 a, u8 b, u8 c, |
// |      |                          | string changeset format, two access lists (u32 n,   |
// |      |                          | n pairs u32 id, u32 mask)                           |
// | 6    | delete a repository      | u32 repository id, string name                      |
// | 1 3 16 17 22-29 31 39 | lists    | empty; reply: u16 handle of the list the server made|
// | 13 14 15 18 41 42 | administration | empty (18, 41 and 42 without a time limit)       |
// | 32   | perform a custom action  | u32 action, u32 repository, u32 stream; from 2016.1 |
// |      |                          | also u32 changeset                                  |
// | 33 34| file / stream permissions| one access list                                     |
// | 40   | plug-in request          | u32 plug-in id, u16 request (1 start, 0 stop)       |

namespace TARNIX::VRM
{

// Codes of the messages the server sends on handle 0 (the first table).
enum TConnectionRxCode : unsigned short
{
    CONN_RX_SERVER_DETAILS = 0,
    CONN_RX_CHALLENGE = 1,
    CONN_RX_ANSWER_VERDICT = 2,
    CONN_RX_SYSTEM_LOGIN_REPLY = 3, // ignored
    CONN_RX_HOST_VERDICT = 4,
    CONN_RX_NOTHING = 5, // ignored
    CONN_RX_CREATE_OBJECT = 6,
    CONN_RX_RELEASE_HANDLE = 7,
    CONN_RX_USER_LIST = 8,
    CONN_RX_GROUP_LIST = 9,
    CONN_RX_USER_ACCESS = 10,
    CONN_RX_USER_REPOS = 11,
    CONN_RX_REFUSED = 13,
    CONN_RX_AUTHENTICATED = 14,
    CONN_RX_NOTIFICATION = 16,
    CONN_RX_ENABLE_COMPRESSION = 17,
    CONN_RX_ECHO = 18,
    CONN_RX_SYSTEM_EVENT = 19,
    CONN_RX_FILE_ACCESS = 20,
    CONN_RX_STREAM_ACCESS = 21,
    CONN_RX_CUSTOM_ACTION_OUTCOME = 22,
    CONN_RX_LOGIN_FAILURE = 23,
    CONN_RX_PROXY_REFERRAL = 25,
    CONN_RX_STANDARD_OUTPUT = 27,
    CONN_RX_COMPRESSED_ENVELOPE = 28,
};

// Codes of the one-way messages the client sends on handle 0 (the second table).
enum TConnectionTxCode : unsigned short
{
    CONN_TX_REFUSE_SERVER = 0,
    CONN_TX_HELLO = 7,
    CONN_TX_START_CHALLENGE = 9,
    CONN_TX_CHALLENGE_ANSWER = 10,
    CONN_TX_HOST_LOGIN = 12,
    CONN_TX_COMPRESSION_ON = 20,
    CONN_TX_ECHO_REPLY = 21,
    CONN_TX_NOTIFICATIONS = 30,
    CONN_TX_CUSTOM_ACTION_REPLY = 35,
    CONN_TX_PLAIN_PASSWORD = 36,
};

// Codes of the requests, method calls on handle 0 (the third table).
enum TConnectionCall : unsigned short
{
    CONN_CALL_EVENT_ENUM = 1,
    CONN_CALL_POLICY_SET_ENUM = 3,
    CONN_CALL_REPOS_VIEW = 4,
    CONN_CALL_ADD_REPOS = 5,
    CONN_CALL_DELETE_REPOS = 6,
    CONN_CALL_TRUNCATE_LOG = 13,
    CONN_CALL_BEGIN_BACKUP = 14,
    CONN_CALL_END_BACKUP = 15,
    CONN_CALL_SCRIPT_ENUM = 16,
    CONN_CALL_CONNECTION_ENUM = 17,
    CONN_CALL_MAKE_SNAPSHOTS = 18,
    CONN_CALL_ISSUE_TYPE_ENUM = 22,
    CONN_CALL_ISSUE_STATE_ENUM = 23,
    CONN_CALL_ISSUE_ACTION_ENUM = 24,
    CONN_CALL_ISSUE_FORM_ENUM = 25,
    CONN_CALL_ISSUE_FORM_CTRL_ENUM = 26,
    CONN_CALL_ISSUE_FIELD_ENUM = 27,
    CONN_CALL_ISSUE_TEMPLATE_ENUM = 28,
    CONN_CALL_MIME_ENUM = 29,
    CONN_CALL_CUSTOM_ACTION_ENUM = 31,
    CONN_CALL_PERFORM_CUSTOM_ACTION = 32,
    CONN_CALL_FILE_PERMISSIONS = 33,
    CONN_CALL_STREAM_PERMISSIONS = 34,
    CONN_CALL_PLUGIN_ENUM = 39,
    CONN_CALL_PLUGIN_REQUEST = 40,
    CONN_CALL_WRITE_DB_STATS = 41,
    CONN_CALL_CLEAR_DB_STATS = 42,
};

} // namespace TARNIX::VRM
