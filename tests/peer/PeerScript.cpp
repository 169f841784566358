/*
 * Plays the server's side of a connection for the client's tests, as a list of steps. The chained
 * methods mostly append steps and return the script; nothing runs until Start hands the list to a
 * thread, which accepts the client at the first step that needs one. Frames arrive through one
 * decoder shared by all connections and leave through the deflater once compression is on. A
 * failed Check throws, which ends the run and shuts the connection down. The test steers the
 * thread with Release and ReleaseHeld, then calls Finish and reads the transcript.
 */
#include "peer/PeerScript.h"

#include <openssl/sha.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <snappy.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

// How long a step waits for the client at most. It only keeps a broken test from hanging: a
// loaded machine may take many seconds for what takes milliseconds alone, so no normal run
// comes near it.
constexpr int kStepLimitMs = 60000;

// Selects the rule ExpectMessage applies to a frame's field word: a checksum for one-way messages,
// 0 for a synchronous call, an ID of at least 100 for an asynchronous one, and a checksum that
// depends on the presented version for data.
enum TKind
{
    KIND_ONE_WAY,
    KIND_CALL,
    KIND_ASYNC_CALL,
    KIND_DATA,
};

// Opens a listening socket on the loopback address and stores its port in `port`. The caller owns
// the descriptor. On failure nothing stays open and an exception leaves the function, so a script
// is never built on half a listener.
int Listen(unsigned short& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    // getsockname below reads back which one it was.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 4) != 0)
    {
        ::close(fd);
        throw std::runtime_error("bind or listen failed");
    }
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Returns the accepted descriptor, owned by the caller, or -1 when nobody connects in time or the
// wait fails. The poll comes first because accept4 alone would block without a limit.
int AcceptWithin(int listener, int milliseconds)
{
    pollfd entry{listener, POLLIN, 0};
    if (::poll(&entry, 1, milliseconds) <= 0)
        return -1;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
    {
        // Without this, small frames written one after another could be held back until earlier
        // ones are acknowledged, which would slow the tests down.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    return fd;
}

// Gives the body's size, not its bytes, so large or binary bodies do not flood the transcript and
// the failure texts that quote it.
std::string Describe(const TPeerFrame& frame)
{
    std::ostringstream out;
    out << "frame handle " << frame.m_nHandle << " code " << frame.m_nCode << " field "
        << frame.m_nField << " body " << frame.m_strBody.size() << " bytes"
        << (frame.m_bLongPrefix ? " (long prefix)" : "");
    return out.str();
}

} // namespace

// Both ports exist as soon as the script does, so a test can give them to the client before Start.
// A client that connects early waits in the listener's queue until a step accepts it.
CPeerScript::CPeerScript()
{
    m_nListener = Listen(m_nPort);
    m_nReferralListener = Listen(m_nReferralPort);
}

// Joins the thread before closing anything, since its steps use these descriptors and the
// deflater.
CPeerScript::~CPeerScript()
{
    if (m_oThread.joinable())
    {
        // Release only ever raises the count, so this large number lets the WaitForTest steps
        // still ahead pass and the join need not wait for them.
        Release(1 << 30);
        m_oThread.join();
    }
    for (int fd : {m_nClient, m_nFirstClient, m_nListener, m_nReferralListener})
        if (fd >= 0)
            ::close(fd);
    delete m_pDeflater;
}

// Takes effect when called, not as a step. The version decides whether data messages must carry a
// checksum, so the last one set before Start holds for the run.
CPeerScript& CPeerScript::PresentVersion(unsigned int major, unsigned int minor,
                                         unsigned int letter)
{
    m_nVersion[0] = major;
    m_nVersion[1] = minor;
    m_nVersion[2] = letter;
    return *this;
}

// The list is not guarded by the mutex: it has to be complete before Start, because the thread
// then walks it.
void CPeerScript::Add(const std::string& what, std::function<void()> action)
{
    m_aSteps.push_back({what, std::move(action)});
}

// Locked because the test may read the transcript while the thread still writes it.
void CPeerScript::Log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aTranscript.push_back(line);
}

// The exception leaves the step and Run turns it into a broken script. The text is built by the
// caller even when the check holds, which is why loops over many frames test first and call this
// only on failure.
void CPeerScript::Check(bool ok, const std::string& why)
{
    if (!ok)
        throw std::runtime_error(why);
}

// Accepts on first use, so no separate step is needed for the first connection. After a Drop, the
// next step that needs a client waits here for a new one.
void CPeerScript::EnsureClient()
{
    if (m_nClient >= 0)
        return;
    m_nClient = AcceptWithin(m_nListener, kStepLimitMs);
    Check(m_nClient >= 0, "no client connected");
    Log("  client connected");
}

// Returns the next frame, logged and kept for GetReceived. `want` only names what was awaited in
// the failure text. Frames already buffered are handed out before the socket is read, as one read
// may bring several.
TPeerFrame CPeerScript::Receive(const std::string& want)
{
    EnsureClient();
    // One deadline for the whole frame: a client that sends it in small pieces does not extend the
    // wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepLimitMs);
    TPeerFrame frame;
    for (;;)
    {
        if (m_oDecoder.Next(frame))
        {
            m_nStreamEnds = m_oDecoder.GetStreamEnds();
            Log("  < " + Describe(frame));
            // Taken only after Log has returned: Log locks the same mutex, which is not recursive,
            // so locking earlier would hang the thread.
            std::lock_guard<std::mutex> lock(m_oMutex);
            m_aReceived.push_back(frame);
            return frame;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        Check(left > 0, "timed out waiting for " + want);
        pollfd entry{m_nClient, POLLIN, 0};
        // A timeout or an interrupted wait is not judged here; the next round checks the deadline.
        if (::poll(&entry, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[65536];
        const ssize_t got = ::recv(m_nClient, buffer, sizeof(buffer), 0);
        if (got <= 0)
            Check(false, "the client closed the connection while the peer waited for " + want);
        m_oDecoder.Feed(buffer, static_cast<size_t>(got));
        m_nStreamEnds = m_oDecoder.GetStreamEnds();
    }
}

// Like Receive, but returns a view of the message and neither logs nor records it, so frames read
// this way do not appear in GetReceived. The caller logs a summary instead.
TPeerFrameView CPeerScript::ReceiveView(const std::string& want)
{
    EnsureClient();
    TPeerFrameView frame;
    // A frame already buffered is taken without looking at the clock: the content's steps
    // read thousands of frames a step.
    if (m_oDecoder.NextView(frame))
    {
        m_nStreamEnds = m_oDecoder.GetStreamEnds();
        return frame;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepLimitMs);
    for (;;)
    {
        if (m_oDecoder.NextView(frame))
        {
            m_nStreamEnds = m_oDecoder.GetStreamEnds();
            return frame;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            Check(false, "timed out waiting for " + want);
        pollfd entry{m_nClient, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[65536];
        const ssize_t got = ::recv(m_nClient, buffer, sizeof(buffer), 0);
        if (got <= 0)
            Check(false, "the client closed the connection while the peer waited for " + want);
        m_oDecoder.Feed(buffer, static_cast<size_t>(got));
        m_nStreamEnds = m_oDecoder.GetStreamEnds();
    }
}

// Sends the bytes as they are, repeating until all are out, since send may take only a part.
// MSG_NOSIGNAL turns a client that has gone into a failed step; otherwise SIGPIPE could end the
// whole test program.
void CPeerScript::Write(const std::string& bytes)
{
    EnsureClient();
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t sent =
            ::send(m_nClient, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        Check(sent > 0, "writing to the client failed");
        done += static_cast<size_t>(sent);
    }
}

// The way out for whole frames: compressed once SwitchCompression has made the deflater, raw
// before. SendRaw goes straight to Write and so bypasses compression.
void CPeerScript::WriteFrame(const std::string& frame)
{
    Write(m_pDeflater ? m_pDeflater->Compress(frame) : frame);
}

// Reads exactly one frame and requires it to be the wanted one; ExpectEventually is the lenient
// form. Handle and code are compared first, then the field word by kind, then the body if there is
// a check.
void CPeerScript::ExpectMessage(uint16_t handle, uint16_t code, const TBodyCheck& check, int kind)
{
    const TPeerFrame frame = Receive("a message");
    std::ostringstream want;
    want << "handle " << handle << " code " << code;
    Check(frame.m_nHandle == handle && frame.m_nCode == code,
          "expected " + want.str() + ", got " + Describe(frame));
    const size_t length = frame.m_strMessage.size();
    switch (kind)
    {
    case KIND_ONE_WAY:
        // The length counts the 8 bytes before the body. A body of 8 bytes makes a message of 16
        // and needs field 0; a body of 9 makes 17 and needs the checksum.
        Check(frame.m_nField == (length < 17 ? 0 : PeerChecksum(frame.m_strMessage)),
              "wrong checksum field of a one-way message");
        break;
    case KIND_CALL:
        Check(frame.m_nField == 0, "a synchronous call with a request id");
        // Remembered in order of arrival, so that Reply and ReplyTo can answer with the call's own
        // handle, code and field.
        m_aCalls.push_back({handle, code, frame.m_nField});
        break;
    case KIND_ASYNC_CALL:
        Check(frame.m_nField >= 100, "an asynchronous call with id below 100");
        m_aCalls.push_back({handle, code, frame.m_nField});
        break;
    case KIND_DATA:
    {
        // Versions before 2005.1 want a checksum on data messages longer than 16 bytes, later ones
        // want 0. With 2004.2 or 2005.0 presented `old` is true, with 2005.1 or 2016.1 it is
        // false.
        const bool old = m_nVersion[0] < 2005 || (m_nVersion[0] == 2005 && m_nVersion[1] < 1);
        const uint32_t checksum = old && length > 16 ? PeerChecksum(frame.m_strMessage) : 0;
        Check(frame.m_nField == checksum, "wrong checksum field of a data message");
        break;
    }
    default:
        break;
    }
    if (check)
    {
        std::string why;
        bool ok = false;
        // A reader that runs past the end of the body throws; caught here, its text becomes the
        // reason and the failure still names the expected message.
        try
        {
            ok = check(frame.m_strBody, why);
        }
        catch (const std::exception& e)
        {
            why = e.what();
        }
        Check(ok, "body of " + want.str() + ": " + why);
    }
}

// Checks the client's opening message against fixed values and the server name it was given. The
// body must end right after the name, so an extra field fails the step too.
CPeerScript& CPeerScript::ExpectHello(const std::string& serverName)
{
    Add("expect hello for " + serverName,
        [this, serverName]
        {
            ExpectMessage(
                0, 7,
                [serverName](const std::string& body, std::string& why)
                {
                    CPeerReader in(body);
                    const uint32_t a = in.U32(), b = in.U32();
                    const uint16_t c = in.U16(), d = in.U16(), e = in.U16();
                    const uint32_t f = in.U32();
                    // These 20 bytes are stepped over without a check, as their content is not
                    // known to the script.
                    in.Bytes(20);
                    const std::string name = in.Text();
                    // Set before the result is known; it is read only when the check returns
                    // false.
                    why = "fixed fields or name " + name;
                    return a == 1 && b == 2 && c == 2016 && d == 1 && e == 0 && f == 2 &&
                           name == serverName && in.AtEnd();
                },
                KIND_ONE_WAY);
        });
    return *this;
}

// This and the three methods below differ only in the kind they pass on. The arguments are
// captured by value because the step runs later, on the script's thread.
CPeerScript& CPeerScript::ExpectOneWay(uint16_t handle, uint16_t code, TBodyCheck check)
{
    Add("expect one-way " + std::to_string(handle) + "/" + std::to_string(code),
        [=] { ExpectMessage(handle, code, check, KIND_ONE_WAY); });
    return *this;
}

CPeerScript& CPeerScript::ExpectCall(uint16_t handle, uint16_t code, TBodyCheck check)
{
    Add("expect call " + std::to_string(handle) + "/" + std::to_string(code),
        [=] { ExpectMessage(handle, code, check, KIND_CALL); });
    return *this;
}

CPeerScript& CPeerScript::ExpectAsyncCall(uint16_t handle, uint16_t code, TBodyCheck check)
{
    Add("expect async call " + std::to_string(handle) + "/" + std::to_string(code),
        [=] { ExpectMessage(handle, code, check, KIND_ASYNC_CALL); });
    return *this;
}

CPeerScript& CPeerScript::ExpectData(uint16_t handle, uint16_t code, TBodyCheck check)
{
    Add("expect data " + std::to_string(handle) + "/" + std::to_string(code),
        [=] { ExpectMessage(handle, code, check, KIND_DATA); });
    return *this;
}

// Passes over other frames until the wanted one comes; they are still logged and recorded by
// Receive. The field word is not checked. Each frame starts a new time limit, so a client that
// keeps sending other frames keeps the step alive.
CPeerScript& CPeerScript::ExpectEventually(uint16_t handle, uint16_t code, TBodyCheck check)
{
    Add("expect eventually " + std::to_string(handle) + "/" + std::to_string(code),
        [=]
        {
            for (;;)
            {
                const TPeerFrame frame = Receive("a message");
                if (frame.m_nHandle != handle || frame.m_nCode != code)
                    continue;
                std::string why;
                const bool fits = !check || check(frame.m_strBody, why);
                Check(fits, "body: " + why);
                return;
            }
        });
    return *this;
}

// Takes any number of data messages, none included, up to the end message; any other frame breaks
// the step. `onData` runs on the script's thread for each data body, in order, while `check`
// judges only the end message's body.
CPeerScript& CPeerScript::ExpectDataUntil(uint16_t handle, uint16_t dataCode, uint16_t endCode,
                                          std::function<void(const std::string& body)> onData,
                                          TBodyCheck check)
{
    Add("expect data " + std::to_string(handle) + "/" + std::to_string(dataCode) + " until " +
            std::to_string(endCode),
        [=]
        {
            for (;;)
            {
                const TPeerFrame frame = Receive("a data or end message");
                const size_t length = frame.m_strMessage.size();
                Check(frame.m_nHandle == handle &&
                          (frame.m_nCode == dataCode || frame.m_nCode == endCode),
                      "expected data or the end, got " + Describe(frame));
                if (frame.m_nCode == dataCode)
                {
                    // The same version rule as in ExpectMessage: a checksum before 2005.1, and
                    // only above 16 bytes.
                    const bool old =
                        m_nVersion[0] < 2005 || (m_nVersion[0] == 2005 && m_nVersion[1] < 1);
                    const uint32_t checksum =
                        old && length > 16 ? PeerChecksum(frame.m_strMessage) : 0;
                    Check(frame.m_nField == checksum, "wrong checksum field of a data message");
                    if (onData)
                        onData(frame.m_strBody);
                    continue;
                }
                Check(frame.m_nField == (length < 17 ? 0 : PeerChecksum(frame.m_strMessage)),
                      "wrong checksum field of a one-way message");
                std::string why;
                const bool fits = !check || check(frame.m_strBody, why);
                Check(fits, "body: " + why);
                return;
            }
        });
    return *this;
}

// Compares a stream of data blocks with the expected content as they arrive, without collecting
// them. Uses ReceiveView and logs one summary line, so large contents stay cheap and the
// transcript short.
CPeerScript& CPeerScript::ExpectContentUntil(uint16_t handle, uint16_t dataCode, uint16_t endCode,
                                             std::string content, TBodyCheck check)
{
    Add("expect content " + std::to_string(handle) + "/" + std::to_string(dataCode) + " until " +
            std::to_string(endCode) + ", " + std::to_string(content.size()) + " bytes",
        [=]
        {
            const bool old = m_nVersion[0] < 2005 || (m_nVersion[0] == 2005 && m_nVersion[1] < 1);
            // `at` is how much of the content has been matched, `blocks` counts data messages and
            // `packed` those that came compressed.
            size_t at = 0, blocks = 0, packed = 0;
            std::string expanded;
            for (;;)
            {
                const TPeerFrameView frame = ReceiveView("a data or end message");
                if (frame.m_nHandle != handle || frame.m_nCode != dataCode)
                {
                    // The end, or a frame that breaks the step: judged as a whole frame.
                    TPeerFrame whole;
                    whole.m_nField = frame.m_nField;
                    whole.m_nHandle = frame.m_nHandle;
                    whole.m_nCode = frame.m_nCode;
                    // The message starts with 8 bytes that are not part of the body. Both forms
                    // are kept, as the checksum covers the whole message and the check reads the
                    // body.
                    whole.m_strMessage.assign(frame.m_pMessage, frame.m_nLength);
                    whole.m_strBody.assign(frame.m_pMessage + 8, frame.m_nLength - 8);
                    Log("  " + std::to_string(blocks) + " data messages (" +
                        std::to_string(packed) + " compressed), " + std::to_string(at) + " bytes");
                    Log("  < " + Describe(whole));
                    Check(frame.m_nHandle == handle && frame.m_nCode == endCode,
                          "expected data or the end, got " + Describe(whole));
                    // Each block was compared on arrival, so only the total is left to check: a
                    // stream that stops early is caught here.
                    Check(at == content.size(), "the content ended after " + std::to_string(at) +
                                                    " of " + std::to_string(content.size()) +
                                                    " bytes");
                    Check(
                        whole.m_nField ==
                            (whole.m_strMessage.size() < 17 ? 0 : PeerChecksum(whole.m_strMessage)),
                        "wrong checksum field of a one-way message");
                    std::string why;
                    const bool fits = !check || check(whole.m_strBody, why);
                    Check(fits, "body: " + why);
                    return;
                }
                // Each check builds its text only when it fails: a step reads thousands of
                // blocks, and the peer's own work stays out of the client's figures.
                uint32_t checksum = 0;
                // The copy into a string is made only for the old versions, whose data messages
                // carry a checksum; for later ones no block is copied for it.
                if (old && frame.m_nLength > 16)
                    checksum = PeerChecksum(std::string(frame.m_pMessage, frame.m_nLength));
                if (frame.m_nField != checksum)
                    Check(false, "wrong checksum field of a data message");
                // The body is one block: a u16 word (bit 15: Snappy) and the stored bytes.
                const unsigned char* body =
                    reinterpret_cast<const unsigned char*>(frame.m_pMessage + 8);
                const size_t length = frame.m_nLength - 8;
                if (length < 2)
                    Check(false, "a data message without its block");
                const unsigned int word = static_cast<unsigned int>(body[0] << 8 | body[1]);
                // The word is big-endian. Bytes 80 05 give 0x8005: the Snappy bit is set and 5
                // stored bytes follow, so the body must be 7 bytes long.
                const size_t stored = word & 0x7FFF;
                if (length != 2 + stored)
                    Check(false, "a data message's block is not its whole body");
                const char* bytes = reinterpret_cast<const char*>(body + 2);
                size_t n = stored;
                if (word & 0x8000)
                {
                    if (!snappy::Uncompress(bytes, stored, &expanded))
                        Check(false, "block " + std::to_string(blocks) + " is not valid Snappy");
                    bytes = expanded.data();
                    n = expanded.size();
                    ++packed;
                }
                // `at` never passes the content's size, so the subtraction cannot wrap. Testing
                // the length first keeps memcmp within the content when the client sends too much.
                if (n > content.size() - at || std::memcmp(content.data() + at, bytes, n) != 0)
                    Check(false, "block " + std::to_string(blocks) +
                                     " differs from the content at " + std::to_string(at));
                at += n;
                ++blocks;
            }
        });
    return *this;
}

// The frame is encoded when the step runs, and goes out compressed if compression is on by then.
// The checksum argument is handed to the encoder.
CPeerScript& CPeerScript::Send(uint16_t handle, uint16_t code, const std::string& body,
                               TPeerChecksum checksum)
{
    Add("send " + std::to_string(handle) + "/" + std::to_string(code),
        [=] { WriteFrame(EncodePeerOneWay(handle, code, body, checksum)); });
    return *this;
}

// Answers the call received last. The call is not removed from the list, so a second Reply would
// answer the same one again.
CPeerScript& CPeerScript::Reply(uint8_t result, const std::string& body)
{
    Add("reply " + std::to_string(result),
        [=]
        {
            Check(!m_aCalls.empty(), "no call to reply to");
            const TCall call = m_aCalls.back();
            // The reply repeats the call's field and handle and sets the top bit of its code, so
            // code 9 is answered with 0x8009. The result byte comes before the body.
            WriteFrame(EncodePeerFrame(call.m_nField, call.m_nHandle,
                                       static_cast<uint16_t>(call.m_nCode | 0x8000),
                                       std::string(1, static_cast<char>(result)) + body));
        });
    return *this;
}

// Answers a call by its place, from 0, among those taken by ExpectCall and ExpectAsyncCall. This
// lets a script answer asynchronous calls out of order: after three calls, ReplyTo(2) may come
// before ReplyTo(0).
CPeerScript& CPeerScript::ReplyTo(int index, uint8_t result, const std::string& body)
{
    Add("reply to call " + std::to_string(index),
        [=]
        {
            Check(index >= 0 && index < static_cast<int>(m_aCalls.size()), "no such call");
            const TCall call = m_aCalls[static_cast<size_t>(index)];
            WriteFrame(EncodePeerFrame(call.m_nField, call.m_nHandle,
                                       static_cast<uint16_t>(call.m_nCode | 0x8000),
                                       std::string(1, static_cast<char>(result)) + body));
        });
    return *this;
}

// Answers `count` synchronous calls of this code with result 0 and the call's own body. Other
// frames that arrive meanwhile are read but neither answered nor counted.
CPeerScript& CPeerScript::ServeCalls(int count, uint16_t code)
{
    Add("serve " + std::to_string(count) + " calls of code " + std::to_string(code),
        [=] { AnswerCalls(count, code, 0, true); });
    return *this;
}

// Answers synchronous calls with result 1 and no body until the client closes the connection, so a
// step placed after it runs only then.
CPeerScript& CPeerScript::RefuseCalls()
{
    Add("refuse every call", [=] { AnswerCalls(-1, kAnyCode, 1, false); });
    return *this;
}

// The answer function supplies the whole reply body, the leading result byte included; the result
// given here is not used. It runs on the script's thread until the client closes.
CPeerScript& CPeerScript::AnswerCallsWith(TCallAnswer answer)
{
    Add("answer every call", [this, answer] { AnswerCalls(-1, kAnyCode, 0, false, answer); });
    return *this;
}

// Unlike the call-serving steps, this hands over every frame, one-way messages too, and the
// function returns a complete encoded frame or an empty string for no answer. The frames are
// recorded for GetReceived but not logged.
CPeerScript& CPeerScript::AnswerFramesWith(TFrameAnswer answer)
{
    Add("answer every frame",
        [this, answer]
        {
            ServeFrames(-1,
                        [&](const TPeerFrame& frame)
                        {
                            {
                                std::lock_guard<std::mutex> lock(m_oMutex);
                                m_aReceived.push_back(frame);
                            }
                            return answer(frame);
                        });
        });
    return *this;
}

// Turns the call-serving steps into a frame answer for ServeFrames. A frame with another code or a
// field other than 0, such as an asynchronous call, yields an empty answer and is passed over. The
// reference captures hold because ServeFrames returns before this method does.
void CPeerScript::AnswerCalls(int count, int code, uint8_t result, bool echo,
                              const TCallAnswer& answer)
{
    ServeFrames(count,
                [&](const TPeerFrame& frame)
                {
                    if ((code != kAnyCode && frame.m_nCode != code) || frame.m_nField != 0)
                        return std::string();
                    return EncodePeerFrame(
                        0, frame.m_nHandle, static_cast<uint16_t>(frame.m_nCode | 0x8000),
                        answer ? answer(frame.m_nHandle, frame.m_nCode, frame.m_strBody)
                               : std::string(1, static_cast<char>(result)) +
                                     (echo ? frame.m_strBody : ""));
                });
}

// Serves until `count` answers have been given, or with a negative count until the client closes.
// Only answers count, not frames read.
void CPeerScript::ServeFrames(int count, const TFrameAnswer& answer)
{
    EnsureClient();
    // Batches the answers of one read into one write, as a busy server would.
    std::string out;
    char buffer[65536];
    for (int served = 0; count < 0 || served < count;)
    {
        TPeerFrame frame;
        while ((count < 0 || served < count) && m_oDecoder.Next(frame))
        {
            const std::string reply = answer(frame);
            if (reply.empty())
                continue;
            // Compressed here, one by one in sending order, because the batch goes out through
            // Write, which does not compress.
            out += m_pDeflater ? m_pDeflater->Compress(reply) : reply;
            ++served;
        }
        if (!out.empty())
        {
            // Written before the next wait: a client that waits for these answers would send
            // nothing more.
            Write(out);
            out.clear();
        }
        if (count >= 0 && served >= count)
            break;
        // Serving without an end, the read itself waits for the client.
        pollfd entry{m_nClient, POLLIN, 0};
        if (count >= 0 && ::poll(&entry, 1, kStepLimitMs) <= 0)
            Check(false, "timed out serving calls");
        // Only a wait that passes with no data counts as silence. The clock then moves on and the
        // wait starts again, so timers of the client can fire without real time passing.
        if (count < 0 && m_nSilenceMs > 0 && ::poll(&entry, 1, m_nSilenceMs) == 0)
        {
            Log("the client is silent: advance the clock " + std::to_string(m_nSilenceAdvance) +
                " us");
            m_oClock.Advance(m_nSilenceAdvance);
            continue;
        }
        const ssize_t got = ::recv(m_nClient, buffer, sizeof(buffer), 0);
        if (got <= 0)
        {
            // The end of the connection is the normal end when serving without a count, and a
            // failure while answers are still due.
            Check(count < 0, "the client closed the connection while calls were due");
            return;
        }
        m_oDecoder.Feed(buffer, static_cast<size_t>(got));
    }
}

// Announces an object to the client under this handle. It must come before messages that name the
// handle, as in SendAftermath.
CPeerScript& CPeerScript::CreateObject(uint16_t handle, uint8_t type)
{
    return Send(0, 6, CPeerWriter().U16(handle).U8(type).Get());
}

CPeerScript& CPeerScript::ReleaseObject(uint16_t handle)
{
    return Send(0, 7, CPeerWriter().U16(handle).Get());
}

// Switches each direction at its own point in the stream, so the order inside this step matters.
CPeerScript& CPeerScript::SwitchCompression()
{
    Add("switch compression",
        [this]
        {
            // Sent while there is no deflater yet, so the switch message itself goes out raw. What
            // WriteFrame sends after it is compressed.
            WriteFrame(EncodePeerOneWay(0, 17, std::string(), TPeerChecksum::RIGHT));
            m_pDeflater = new CPeerDeflater;
            // Everything before the acknowledgement is raw; the acknowledgement itself too.
            for (;;)
            {
                // The client may still have raw messages under way; they are logged and recorded
                // but not checked.
                const TPeerFrame frame = Receive("the compression acknowledgement");
                if (frame.m_nHandle == 0 && frame.m_nCode == 20)
                {
                    Check(frame.m_strBody.empty(), "acknowledgement with a body");
                    break;
                }
            }
            // Called only after the acknowledgement has been taken, because the bytes before it
            // must not be inflated.
            m_oDecoder.StartInflate();
        });
    return *this;
}

// Tells the client to move to the second listener, then carries on with the connection it makes
// there. The steps that follow talk to the new connection.
CPeerScript& CPeerScript::ReferToOther()
{
    Add("refer to the second listener",
        [this]
        {
            // The client may be gone already: it moves as soon as it is told.
            const std::string frame =
                EncodePeerOneWay(0, 25, CPeerWriter().Text("127.0.0.1").U16(m_nReferralPort).Get(),
                                 TPeerChecksum::RIGHT);
            EnsureClient();
            // The result is ignored on purpose, where Write would break the step. The frame also
            // bypasses the deflater.
            [[maybe_unused]] const ssize_t sent =
                ::send(m_nClient, frame.data(), frame.size(), MSG_NOSIGNAL);
            const int next = AcceptWithin(m_nReferralListener, kStepLimitMs);
            Check(next >= 0, "nobody connected to the second listener");
            ::close(m_nClient);
            m_nClient = next;
            // A new connection starts raw and at a frame boundary, so leftover input and the
            // compression state of the old one have to go.
            m_oDecoder.Reset();
            delete m_pDeflater;
            m_pDeflater = nullptr;
            Log("  client connected to the second listener");
        });
    return *this;
}

// Closes the present connection, if there is one, and waits for another on the main listener.
// Decoder and deflater start afresh, as the new connection begins uncompressed.
CPeerScript& CPeerScript::AcceptNext()
{
    Add("take the next connection",
        [this]
        {
            if (m_nClient >= 0)
                ::close(m_nClient);
            m_nClient = -1;
            m_oDecoder.Reset();
            delete m_pDeflater;
            m_pDeflater = nullptr;
            EnsureClient();
        });
    return *this;
}

// Parks the first connection open and makes the second the current one, so the following steps act
// on the second until ReturnToFirst.
CPeerScript& CPeerScript::AcceptBeside()
{
    Add("take a second connection beside the first",
        [this]
        {
            EnsureClient();
            // There is one decoder, one deflater and room for one parked connection. The
            // compression state of the first could not be kept aside, so it must be uncompressed.
            Check(!m_pDeflater && m_nFirstClient < 0, "a compressed or second connection");
            m_nFirstClient = m_nClient;
            m_nClient = -1;
            m_oDecoder.Reset();
            EnsureClient();
        });
    return *this;
}

// Makes the parked connection current again. The decoder is reset so that a rest of the second
// connection's input is not taken for the start of a frame; what the first sent meanwhile is still
// waiting in its socket.
CPeerScript& CPeerScript::ReturnToFirst()
{
    Add("close the second connection and return to the first",
        [this]
        {
            Check(m_nFirstClient >= 0, "no first connection kept");
            if (m_nClient >= 0)
                ::close(m_nClient);
            m_nClient = m_nFirstClient;
            m_nFirstClient = -1;
            m_oDecoder.Reset();
        });
    return *this;
}

// Sends bytes that need not form frames, split at the given offsets to test how the client
// reassembles them.
CPeerScript& CPeerScript::SendRaw(const std::string& bytes, const std::vector<size_t>& cuts)
{
    Add("send " + std::to_string(bytes.size()) + " raw bytes",
        [=]
        {
            size_t from = 0;
            for (size_t cut : cuts)
            {
                // Offsets must rise and lie inside the bytes. With 10 bytes and cuts 4, 4 and 12,
                // the second 4 and the 12 are skipped and two pieces go out, of 4 and 6 bytes.
                if (cut <= from || cut >= bytes.size())
                    continue;
                Write(bytes.substr(from, cut - from));
                // The short pause makes it likely that the client reads the pieces separately
                // instead of in one go.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                from = cut;
            }
            Write(bytes.substr(from));
        });
    return *this;
}

// Ends the connection from the server's side, as an orderly close or as a reset. A later step that
// needs a client accepts a new one.
CPeerScript& CPeerScript::Drop(bool reset)
{
    Add(reset ? "reset the connection" : "close the connection",
        [=]
        {
            EnsureClient();
            if (reset)
            {
                // Linger switched on with a time of 0 makes close drop the connection with a
                // reset, which the client sees as an error instead of an end of stream.
                linger option{1, 0};
                ::setsockopt(m_nClient, SOL_SOCKET, SO_LINGER, &option, sizeof(option));
            }
            ::close(m_nClient);
            m_nClient = -1;
            m_oDecoder.Reset();
        });
    return *this;
}

// A setting, not a step: it takes effect when called. Only steps that serve without a count use
// it, and 0 milliseconds leaves it off.
CPeerScript& CPeerScript::AdvanceClockWhenSilent(int milliseconds, uint64_t microseconds)
{
    m_nSilenceMs = milliseconds;
    m_nSilenceAdvance = microseconds;
    return *this;
}

// Sends nothing for the given time and fails if a complete frame arrives, one already buffered
// included. An incomplete frame does not fail the step. This takes real time, so it suits short
// spans.
CPeerScript& CPeerScript::StaySilent(int milliseconds)
{
    Add("stay silent " + std::to_string(milliseconds) + " ms",
        [=]
        {
            EnsureClient();
            const auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            TPeerFrame frame;
            for (;;)
            {
                // The frame is read before it is described: both in one call would leave
                // their order to the compiler, and the report showed an empty frame.
                const bool arrived = m_oDecoder.Next(frame);
                Check(!arrived, arrived ? "unexpected " + Describe(frame) : std::string());
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count();
                if (left <= 0)
                    return;
                pollfd entry{m_nClient, POLLIN, 0};
                if (::poll(&entry, 1, static_cast<int>(left)) <= 0)
                    continue;
                char buffer[4096];
                const ssize_t got = ::recv(m_nClient, buffer, sizeof(buffer), 0);
                if (got <= 0)
                    return; // the client closed: nothing more can arrive
                m_oDecoder.Feed(buffer, static_cast<size_t>(got));
            }
        });
    return *this;
}

// Watches the main listener, not the referral one. It says nothing about a connection that is
// already open, and one that does arrive is closed before the step fails.
CPeerScript& CPeerScript::ExpectNoConnection(int milliseconds)
{
    Add("expect no connection for " + std::to_string(milliseconds) + " ms",
        [=]
        {
            const int fd = AcceptWithin(m_nListener, milliseconds);
            if (fd >= 0)
                ::close(fd);
            Check(fd < 0, "a client connected");
        });
    return *this;
}

// Moves the clock the client reads, without waiting. Being a step, it happens at its place among
// the messages.
CPeerScript& CPeerScript::AdvanceClock(uint64_t microseconds)
{
    Add("advance the client's clock by " + std::to_string(microseconds) + " us",
        [=] { m_oClock.Advance(microseconds); });
    return *this;
}

// Blocks the script until the test has called Release with `n` or more. The count is kept, so a
// Release that comes before this step starts is not lost.
CPeerScript& CPeerScript::WaitForTest(int n)
{
    Add("wait for the test (" + std::to_string(n) + ")",
        [=]
        {
            std::unique_lock<std::mutex> lock(m_oMutex);
            Check(m_oReleased.wait_for(lock, std::chrono::milliseconds(kStepLimitMs),
                                       [&] { return m_nReleased >= n; }),
                  "the test never released step " + std::to_string(n));
        });
    return *this;
}

// Blocks until ReleaseHeld. Here a flag is used instead of a count, so the same pause can be used
// repeatedly without numbering it.
CPeerScript& CPeerScript::Hold()
{
    Add("hold until the test releases",
        [this]
        {
            std::unique_lock<std::mutex> lock(m_oMutex);
            // Tells the other thread that the script stands at a hold; it is set under the mutex,
            // which the wait below gives up.
            m_nHeld = 1;
            const bool released = m_oReleased.wait_for(
                lock, std::chrono::milliseconds(kStepLimitMs), [&] { return m_bHoldReleased; });
            // The release is used up here, so the next Hold needs a ReleaseHeld of its own.
            m_bHoldReleased = false;
            m_nHeld = 0;
            Check(released, "the test never released the hold");
        });
    return *this;
}

// Runs the test's own action on the script's thread, between the neighbouring steps. An exception
// derived from std::exception breaks the script like a failed check.
CPeerScript& CPeerScript::Do(std::function<void()> action, const std::string& what)
{
    Add(what, std::move(action));
    return *this;
}

// Builds the body of the server's details message. Its length depends on the version, as later
// servers append fields.
std::string CPeerScript::DetailsBody(const TPeerDetails& details)
{
    CPeerWriter out;
    out.U32(1)
        .U16(static_cast<uint16_t>(details.m_nMajor))
        .U8(static_cast<uint8_t>(details.m_nMinor))
        .U8(static_cast<uint8_t>(details.m_nLetter))
        .Text("peer")
        .U32(0)
        .U32(0)
        .U32(details.m_nCapabilities);
    // Compares major, then minor. 2006.2 passes 2005.1 but not 2007.2 and gets the identity only;
    // 2008.0 passes both, since its greater major decides, and gets the build as well.
    const auto atLeast = [&](unsigned int major, unsigned int minor) {
        return details.m_nMajor > major || (details.m_nMajor == major && details.m_nMinor >= minor);
    };
    if (atLeast(2005, 1))
        out.Bytes(details.m_strIdentity);
    if (atLeast(2007, 2))
        out.U32(details.m_nBuild);
    return out.Get();
}

// Returns the 20 raw digest bytes, not hexadecimal text, since they are hashed again or compared
// with a message body.
std::string CPeerScript::Sha1(const std::string& bytes)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    ::SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof(digest));
}

// Hashes user and password joined without a separator, each shortened by `cut` first. ASCII text
// passes through whole.
std::string CPeerScript::LoginDigest(const std::string& user, const std::string& password)
{
    const auto cut = [](const std::string& text)
    {
        // Counts the bytes that are not UTF-8 continuation bytes, which gives the number of
        // characters.
        size_t characters = 0;
        for (const unsigned char byte : text)
            characters += (byte & 0xC0) != 0x80;
        size_t end = 0;
        while (end < text.size())
        {
            size_t next = end + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                ++next;
            // The number of characters is used as a limit in bytes, and only whole characters are
            // kept. An "a" followed by a two-byte letter has 2 characters in 3 bytes: the "a" ends
            // at 1 and stays, the letter would end at 3 and is left out.
            if (next > characters)
                break;
            end = next;
        }
        return text.substr(0, end);
    };
    return Sha1(cut(user) + cut(password));
}

// Also sets the version the script checks by, so the client and the checksum rules work from the
// same one.
CPeerScript& CPeerScript::SendDetails(const TPeerDetails& details)
{
    PresentVersion(details.m_nMajor, details.m_nMinor, details.m_nLetter);
    return Send(0, 0, DetailsBody(details));
}

// Appends the whole exchange: the login request, the challenge, the client's answer and two
// closing messages. The request must name this host and user and ask for no encryption.
CPeerScript& CPeerScript::ExpectChallengeLogin(const std::string& host, const std::string& user,
                                               const std::string& password,
                                               const std::string& challenge)
{
    ExpectOneWay(0, 9,
                 [=](const std::string& body, std::string& why)
                 {
                     CPeerReader in(body);
                     const std::string gotHost = in.Text(), gotUser = in.Text();
                     const uint8_t encrypt = in.U8();
                     why = "host " + gotHost + ", user " + gotUser;
                     return gotHost == host && gotUser == user && encrypt == 0 && in.AtEnd();
                 });
    Send(0, 1, CPeerWriter().U8(0).Block(challenge, false).Get());
    // Computed while the script is built, by the peer's own code, so the client's digest is tested
    // against an independent result: SHA-1 over the login digest followed by the challenge.
    const std::string answer = Sha1(LoginDigest(user, password) + challenge);
    ExpectOneWay(0, 10,
                 [=](const std::string& body, std::string& why)
                 {
                     why = "not the answer of the peer's own digest";
                     return body == answer;
                 });
    Send(0, 2, CPeerWriter().U8(0).Get());
    return Send(0, 14, std::string());
}

// The form of login in which the password itself arrives in the request, so there is no challenge
// and one closing message is enough. The failure text does not print the received password.
CPeerScript& CPeerScript::ExpectPlainLogin(const std::string& host, const std::string& user,
                                           const std::string& password)
{
    ExpectOneWay(0, 36,
                 [=](const std::string& body, std::string& why)
                 {
                     CPeerReader in(body);
                     const std::string gotHost = in.Text(), gotUser = in.Text();
                     const std::string gotPassword = in.Text();
                     const uint8_t encrypt = in.U8();
                     why = "host " + gotHost + ", user " + gotUser + " or the password";
                     return gotHost == host && gotUser == user && gotPassword == password &&
                            encrypt == 0 && in.AtEnd();
                 });
    return Send(0, 14, std::string());
}

// The u16 count comes first and must match the entries that follow.
std::string CPeerScript::ReposBody(const std::vector<TPeerRepos>& repos)
{
    CPeerWriter out;
    out.U16(static_cast<uint16_t>(repos.size()));
    for (const TPeerRepos& one : repos)
        out.U32(one.m_nID).Text(one.m_strName).U32(one.m_nAccess);
    return out.Get();
}

// Sends what follows a successful login. Each of the two objects is created before the message
// that refers to its handle, and the repository list follows the access word.
CPeerScript& CPeerScript::SendAftermath(const std::vector<TPeerRepos>& repos,
                                        uint32_t connectionAccess)
{
    CreateObject(1, 4);
    Send(0, 8, CPeerWriter().U16(1).Get());
    CreateObject(2, 5);
    Send(0, 9, CPeerWriter().U16(2).Get());
    Send(0, 10, CPeerWriter().U32(7).U32(0).U32(connectionAccess).Get());
    Send(0, 11, ReposBody(repos));
    Send(0, 20, CPeerWriter().U32(0).Get());
    return Send(0, 21, CPeerWriter().U32(0).Get());
}

CPeerScript& CPeerScript::LogIn(const std::string& host, const std::string& user,
                                const std::string& password, const TPeerDetails& details)
{
    ExpectHello("127.0.0.1");
    SendDetails(details);
    ExpectChallengeLogin(host, user, password);
    return SendAftermath();
}

// Called from the test's thread. The count never goes down: Release(3) frees the waits for 1, 2
// and 3, and a later Release(2) changes nothing.
void CPeerScript::Release(int n)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    if (n > m_nReleased)
        m_nReleased = n;
    m_oReleased.notify_all();
}

// The flag stays set until a Hold takes it, so a release that comes just before the hold is kept;
// two releases before one hold count as one.
void CPeerScript::ReleaseHeld()
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_bHoldReleased = true;
    m_oReleased.notify_all();
}

// The flag is set before the thread exists, so the test cannot find the script not running merely
// because its thread has yet to begin.
void CPeerScript::Start()
{
    m_bRunning = true;
    m_oThread = std::thread([this] { Run(); });
}

// The body of the script's thread. Each step is logged before it runs, so the last ">" line of a
// broken transcript names the step that failed. Steps after it are not run.
void CPeerScript::Run()
{
    for (TStep& step : m_aSteps)
    {
        Log("> " + step.m_strWhat);
        try
        {
            step.m_fnAction();
        }
        catch (const std::exception& e)
        {
            // The failure is kept in the transcript and the flag, because an exception that left
            // the thread would end the test program.
            Log(std::string("!! broken: ") + e.what());
            m_bFailed = true;
            // The client's clock is the peer's and stands still now: a client waiting for an
            // answer would wait for ever. It sees the connection end instead.
            for (int fd : {m_nClient, m_nFirstClient})
                if (fd >= 0)
                    ::shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    m_bRunning = false;
}

// Waits for the last step, so the test must have released its waits by then. The result is read
// after the join and is final; a repeated call returns the same.
bool CPeerScript::Finish()
{
    if (m_oThread.joinable())
        m_oThread.join();
    return !m_bFailed;
}

// May be called while the script runs and then gives the lines so far, which helps when a test is
// stuck.
std::string CPeerScript::Transcript() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::string text;
    for (const std::string& line : m_aTranscript)
        text += line + "\n";
    return text;
}

// Returns a copy, so the thread may go on adding frames. It holds those read by Receive and
// AnswerFramesWith, not those taken by ExpectContentUntil or the call-serving steps.
std::vector<TPeerFrame> CPeerScript::GetReceived() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aReceived;
}

} // namespace TARNIX::TEST
