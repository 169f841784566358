#pragma once

// The scripted server peer: a server on 127.0.0.1 (port 0) with a thread of its own that plays
// a script of steps against one client connection, speaking the real frame format through its
// own encoder and decoder (PeerFrames.h). A second listener stands for the proxy a referral
// names. A broken expectation ends the script; Finish() then answers false and Transcript()
// tells what happened, step by step.
//
// Steps wait for the client for at most the peer's step limit of real time (10 s), so that a
// broken client never hangs a test.

#include "peer/PeerClock.h"
#include "peer/PeerFrames.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TARNIX::TEST
{

// The server details the canned login sends.
struct TPeerDetails
{
    unsigned int m_nMajor = 2016;
    unsigned int m_nMinor = 1;
    unsigned int m_nLetter = 1;                          // "a"
    unsigned int m_nBuild = 1234;                        // sent from 2007.2 on
    std::string m_strIdentity = std::string(20, '\x5A'); // sent from 2005.1 on
    uint32_t m_nCapabilities = 0;
};
// One repository of the user's repository list (message 11).
struct TPeerRepos
{
    uint32_t m_nID;
    std::string m_strName;
    uint32_t m_nAccess;
};
class CPeerScript
{
public:
    // Decides whether a body is what the step expects; why names what is wrong.
    using TBodyCheck = std::function<bool(const std::string& body, std::string& why)>;

    CPeerScript();
    ~CPeerScript();
    CPeerScript(const CPeerScript&) = delete;
    CPeerScript& operator=(const CPeerScript&) = delete;

    unsigned short GetPort() const { return m_nPort; }
    unsigned short GetReferralPort() const { return m_nReferralPort; }
    CPeerClock& GetClock() { return m_oClock; }
    // The server version the peer presents; decides the checksum of data messages it expects.
    CPeerScript& PresentVersion(unsigned int major, unsigned int minor, unsigned int letter);

    // Expectations. Each takes the next frame from the client.
    // The hello with its fixed fields and the server name given.
    CPeerScript& ExpectHello(const std::string& serverName);
    // A one-way message: first field 0 below 17 bytes, else the adler32.
    CPeerScript& ExpectOneWay(uint16_t handle, uint16_t code, TBodyCheck check = {});
    // A synchronous call (first field 0) or an asynchronous one (first field from 100); the
    // next Reply answers it.
    CPeerScript& ExpectCall(uint16_t handle, uint16_t code, TBodyCheck check = {});
    CPeerScript& ExpectAsyncCall(uint16_t handle, uint16_t code, TBodyCheck check = {});
    // A data message: checksum by the version presented (adler32 below 2005.1 when L > 16).
    CPeerScript& ExpectData(uint16_t handle, uint16_t code, TBodyCheck check = {});
    // Frames are taken and ignored until a one-way message of the handle and code comes,
    // which check judges (a client that streams may send any number of messages first).
    CPeerScript& ExpectEventually(uint16_t handle, uint16_t code, TBodyCheck check = {});
    // Data messages of dataCode, as many as come (each given to onData), up to the one-way
    // message endCode, which check judges; any other frame breaks the step.
    CPeerScript& ExpectDataUntil(uint16_t handle, uint16_t dataCode, uint16_t endCode,
                                 std::function<void(const std::string& body)> onData,
                                 TBodyCheck check = {});
    // The same for a client that streams megabytes, kept lean so that the peer costs little
    // beside it: the data messages stay out of the transcript and the received frames, and
    // their blocks (expanded when compressed) are only compared with content at their place.
    // The step breaks unless the blocks add up to content exactly.
    CPeerScript& ExpectContentUntil(uint16_t handle, uint16_t dataCode, uint16_t endCode,
                                    std::string content, TBodyCheck check = {});

    // Sending.
    CPeerScript& Send(uint16_t handle, uint16_t code, const std::string& body,
                      TPeerChecksum checksum = TPeerChecksum::RIGHT);
    // Answers the call expected last: its code | 0x8000, its request id, result and body.
    CPeerScript& Reply(uint8_t result, const std::string& body = std::string());
    // Answers an earlier call by its position among the calls expected (0 = the first).
    CPeerScript& ReplyTo(int call, uint8_t result, const std::string& body = std::string());
    // Answers count synchronous calls of this code, to any handle and in any order, with
    // result 0 and the call's own body; other frames are taken and ignored. A negative count
    // serves until the client closes the connection.
    CPeerScript& ServeCalls(int count, uint16_t code);
    // Answers every synchronous call, of any code and handle, with result 1 and no body until
    // the client closes the connection; other frames are taken and ignored.
    CPeerScript& RefuseCalls();
    // Answers every synchronous call, of any code and handle, with the result byte and body
    // that answer gives for it, until the client closes the connection; other frames are taken
    // and ignored.
    using TCallAnswer =
        std::function<std::string(uint16_t handle, uint16_t code, const std::string& body)>;
    CPeerScript& AnswerCallsWith(TCallAnswer answer);
    // Answers every frame from the client, calls and one-way messages alike, with the bytes
    // that answer gives for it (whole frames, as EncodePeerFrame and EncodePeerOneWay make them;
    // empty for no answer), until the client closes the connection. The frames are kept as
    // received (GetReceived), so that a test can tell what a server that answers like this was
    // asked.
    using TFrameAnswer = std::function<std::string(const TPeerFrame& frame)>;
    CPeerScript& AnswerFramesWith(TFrameAnswer answer);
    CPeerScript& CreateObject(uint16_t handle, uint8_t type);
    CPeerScript& ReleaseObject(uint16_t handle);
    // Sends message 17 raw and deflates from then on; expects the client's 20 raw and
    // inflates everything after it.
    CPeerScript& SwitchCompression();
    // Sends the referral to the second listener and moves to the connection that arrives
    // there (whose hello the next step expects).
    CPeerScript& ReferToOther();
    // Closes the connection being played and takes the next one on the main listener.
    CPeerScript& AcceptNext();
    // Keeps the connection being played open, unread, and takes the next one on the main
    // listener, as a client that opens a second connection beside its first (a background
    // task's clone) meets it; ReturnToFirst closes that one and plays the first again.
    // Neither connection may be compressed.
    CPeerScript& AcceptBeside();
    CPeerScript& ReturnToFirst();
    // Raw bytes, cut at the given offsets into separate writes.
    CPeerScript& SendRaw(const std::string& bytes, const std::vector<size_t>& cuts = {});
    // Closes the connection; with reset the client sees a connection reset.
    CPeerScript& Drop(bool reset);
    // Nothing may arrive from the client for this long.
    CPeerScript& StaySilent(int milliseconds);
    // No client may connect for this long.
    CPeerScript& ExpectNoConnection(int milliseconds);
    CPeerScript& AdvanceClock(uint64_t microseconds);
    // Not a step: while the script serves without an end (ServeCalls with a negative count,
    // RefuseCalls, AnswerCallsWith, AnswerFramesWith), the clock moves forward by microseconds
    // each time the client has sent nothing for milliseconds of real time. A client left
    // waiting for what the script never sends then meets its own limit at once instead of
    // sitting it out. Set before Start.
    CPeerScript& AdvanceClockWhenSilent(int milliseconds, uint64_t microseconds);
    // Waits until the test calls Release(n) (n counts from 1).
    CPeerScript& WaitForTest(int n);
    // Holds the script here, the client's answer unsent, until the test calls ReleaseHeld;
    // GetHeldCount is 1 while it holds (as the stateful server's held messages count).
    CPeerScript& Hold();
    // Runs any action on the peer's thread.
    CPeerScript& Do(std::function<void()> action, const std::string& what);

    // Canned steps of a login, so that a test starts logged in.
    // The server-details body of the peer's own encoder.
    static std::string DetailsBody(const TPeerDetails& details);
    // SHA-1 of the bytes, by the peer itself.
    static std::string Sha1(const std::string& bytes);
    // The user digest a server keeps for a login: SHA-1 over the user name's bytes followed by
    // the password's (both UTF-8, the server's locale), each cut to as many bytes as it has
    // characters without splitting one.
    static std::string LoginDigest(const std::string& user, const std::string& password);
    // Presents the details' version and sends them (message 0).
    CPeerScript& SendDetails(const TPeerDetails& details);
    // Kind 0: expects 9 {host, user, false}, sends the challenge, expects 10 with
    // SHA-1(SHA-1(user, password), challenge) and sends the verdict 2 {0} and 14.
    CPeerScript& ExpectChallengeLogin(const std::string& host, const std::string& user,
                                      const std::string& password,
                                      const std::string& challenge = "challenge!");
    // Kind 3: expects 36 {host, user, password, false} and sends 14.
    CPeerScript& ExpectPlainLogin(const std::string& host, const std::string& user,
                                  const std::string& password);
    // What a server sends after the login: the user list (6 {1, 4}, 8 {1}), the group list
    // (6 {2, 5}, 9 {2}), 10 {user 7, 0, access}, 11 with the repositories given (id, name,
    // access), and empty permission lists 20 and 21.
    static std::string ReposBody(const std::vector<TPeerRepos>& repos);
    CPeerScript& SendAftermath(const std::vector<TPeerRepos>& repos = {{1, "Main", 0x102}},
                               uint32_t connectionAccess = 0xff);
    // Hello, the details and the kind-0 login with its aftermath.
    CPeerScript& LogIn(const std::string& host, const std::string& user,
                       const std::string& password, const TPeerDetails& details = TPeerDetails());

    // Starts playing the script on the peer's thread.
    void Start();
    // Lets a WaitForTest(n) step go on.
    void Release(int n);
    // Lets the Hold step that holds go on; one that comes later goes on at once.
    void ReleaseHeld();
    int GetHeldCount() const { return m_nHeld; }
    // Whether the script is still playing.
    bool IsRunning() const { return m_bRunning; }
    // Waits (real time) for the script's end; true when every step held.
    bool Finish();
    std::string Transcript() const;
    // zlib streams that ended in the client's compressed stream.
    int GetStreamEnds() const { return m_nStreamEnds; }
    // Frames the peer received, in order (also the ones no step expected).
    std::vector<TPeerFrame> GetReceived() const;

private:
    struct TStep
    {
        std::string m_strWhat;            // for the transcript
        std::function<void()> m_fnAction; // throws std::runtime_error when broken
    };
    struct TCall
    {
        uint16_t m_nHandle; // of the call
        uint16_t m_nCode;   // of the call
        uint32_t m_nField;  // its request id
    };

    void Add(const std::string& what, std::function<void()> action);
    void Run();
    void Log(const std::string& line);
    void EnsureClient();
    TPeerFrame Receive(const std::string& want);
    // The next frame where the decoder holds it, neither described nor kept.
    TPeerFrameView ReceiveView(const std::string& want);
    void Write(const std::string& bytes);
    void WriteFrame(const std::string& frame);
    void Check(bool ok, const std::string& why);
    void ExpectMessage(uint16_t handle, uint16_t code, const TBodyCheck& check, int kind);
    // Answers count calls of the code (kAnyCode: any), with the result and, when echo is set,
    // the call's own body; a negative count answers until the client closes the connection.
    static constexpr int kAnyCode = -1;
    void AnswerCalls(int count, int code, uint8_t result, bool echo,
                     const TCallAnswer& answer = {});
    // Takes the client's frames and writes what answer gives for each, until count frames
    // were answered (a negative count: until the client closes the connection).
    void ServeFrames(int count, const TFrameAnswer& answer);

    int m_nListener = -1;                      // 127.0.0.1, the server
    int m_nReferralListener = -1;              // 127.0.0.1, the proxy of a referral
    int m_nClient = -1;                        // the connection being played; -1 before accept
    int m_nFirstClient = -1;                   // kept open by AcceptBeside; -1 when none
    unsigned short m_nPort = 0;                // of m_nListener
    unsigned short m_nReferralPort = 0;        // of m_nReferralListener
    unsigned int m_nVersion[3] = {2016, 1, 0}; // presented: major, minor, letter
    CPeerClock m_oClock;                       // the client's clock while the peer exists
    CPeerClock::CInstall m_oClockInstall{m_oClock};
    CPeerStreamDecoder m_oDecoder;        // the client's byte stream
    CPeerDeflater* m_pDeflater = nullptr; // set once the peer compresses
    std::vector<TStep> m_aSteps;          // the script
    std::vector<TCall> m_aCalls;          // calls expected so far, in order
    std::vector<TPeerFrame> m_aReceived;  // every frame taken from the client
    std::vector<std::string> m_aTranscript;
    mutable std::mutex m_oMutex; // guards the transcript, the received frames, m_nReleased
    std::condition_variable m_oReleased;
    int m_nReleased = 0;          // highest n given to Release
    bool m_bHoldReleased = false; // ReleaseHeld was called; a Hold step takes it
    std::atomic<int> m_nHeld{0};  // 1 while a Hold step holds
    std::thread m_oThread;        // plays the script
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bFailed{false};
    std::atomic<int> m_nStreamEnds{0};
    int m_nSilenceMs = 0;           // of AdvanceClockWhenSilent; 0: the clock stays
    uint64_t m_nSilenceAdvance = 0; // microseconds it moves then
};

} // namespace TARNIX::TEST
