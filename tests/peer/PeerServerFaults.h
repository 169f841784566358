#pragma once

// The fault switch of the stateful test server (PeerServer.h): a test arms a fault that names
// one message of the conversation and what the server does with it instead of serving it.
// Each armed fault fires once, at the n-th matching message after it was armed (or after a
// message it waits for), and is spent;
// every fault that fired is listed among the server's refusals ("fault: ..."), so that a test
// sees it hit and the rerun after it meets a server that behaves.
//
// A message is named by the type of the object it is addressed to (the type message 6 gave the
// handle; 0 for handle 0, the connection itself) and its code, on one side of the conversation:
//
// | side       | action     | what the server does at the n-th matching message               |
// |------------|------------|------------------------------------------------------------------|
// | the client | REFUSE     | a call gets the result byte m_nResult and nothing else; a one-way |
// |            |            | message is ignored                                               |
// | the client | DROP       | closes the connection without serving the message                |
// | the client | DROP_AFTER | serves it, then closes once the answers queued are written      |
// | the server | DROP       | closes the connection instead of sending the message            |
// | the server | DROP_AFTER | sends it, then closes; nothing queued after it goes out         |
// | the client | HOLD       | keeps it unanswered until the test calls ReleaseHeld, then       |
// |            |            | serves it; the connection's later messages are served meanwhile  |
// | the server | ALTER      | sends it with the last byte of its body changed (a block of     |
// |            |            | content that is not the content announced)                      |
//
// A closed connection is closed as a server that went away closes it: the client reads the end
// of the stream, or a reset when it wrote more meanwhile.

#include <cstdint>
#include <string>

namespace TARNIX::TEST
{

struct TPeerFault
{
    enum TAction
    {
        REFUSE,     // the client's call fails with m_nResult
        DROP,       // the connection goes before the message is served or sent
        DROP_AFTER, // the connection goes after the message was served or sent
        HOLD,       // the client's message waits, unserved, until ReleaseHeld
        ALTER,      // the server's message goes out with the last byte of its body changed
    };
    TAction m_eAction = REFUSE;
    uint8_t m_nType = 0;   // object type the message is addressed to; 0: handle 0
    uint16_t m_nCode = 0;  // the message's code
    int m_nNth = 1;        // fires at the n-th matching message; 1 the first
    bool m_bSent = false;  // matches the server's messages, not the client's (REFUSE drops)
    uint8_t m_nResult = 1; // what a refused call is answered
    // Counting starts once the client sent a message of this code to an object of the type
    // (the unshelve's commit, say); -1: as soon as the fault is armed.
    uint8_t m_nAfterType = 0;
    int m_nAfterCode = -1;
    int m_nSeen = 0; // matching messages so far; kept by the server
    std::string Describe() const;
};

} // namespace TARNIX::TEST
