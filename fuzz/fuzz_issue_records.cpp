// Issue tracker records arrive from the server as message bodies. Byte 0 of the input picks
// the reader, byte 1 the version gates (one bit each); the rest is the body. Every reader
// must stop at the body's end with a buffer exception, and a record read whole must not make
// the next reader of the same bytes misbehave.
//
// Reader 11 is an attachment download from the scripted server peer: byte 1 picks the
// attachment's encoding (bits 0-1: binary, UTF-8, UTF-16), the rest is a run of messages to
// the attachment list, each a code byte, a u16 length and that many body bytes. Whatever they
// hold, the download ends; it succeeds only with the blocks received before the end message
// as the target's contents (binary), and otherwise leaves the target as it was and nothing
// beside it. A build without the peer reads nothing for reader 11.
#include "FuzzStart.h"
#include "FuzzTempFolder.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMException.h"
#include "vro/VROIssueRecords.h"

#include <cstdint>
#include <cstdlib>

#ifdef TARNIX_FUZZ_WITH_PEER
#include "peer/PeerClientProxy.h"
#include "peer/PeerScript.h"
#include "vro/VROIssueFileEnum.h"

#include <snappy.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#endif

using namespace TARNIX;
using namespace TARNIX::VRO;

namespace
{

template <class T, class F>
void ReadAll(VCM::CBuffer& msg, F read)
{
    // Records follow one another as in a stream of record messages.
    while (!msg.IsEndOfBuffer())
    {
        T rec;
        read(msg, rec);
    }
}

#ifdef TARNIX_FUZZ_WITH_PEER
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int CountEntries(const std::string& folder)
{
    int entries = 0;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                ++entries;
        ::closedir(dir);
    }
    return entries;
}

// The contents the client must have written, by the peer's own reading of the blocks; false
// when the run of messages makes the download fail or never end.
bool ExpectedContents(const std::vector<std::pair<uint8_t, std::string>>& messages,
                      std::string& contents)
{
    for (const auto& message : messages)
    {
        if (message.first == VRO::ISSUE_FILE_MSG_DATA_END)
            return true;
        if (message.first == VRO::ISSUE_FILE_MSG_DATA_FAILED)
            return false;
        if (message.first != VRO::ISSUE_FILE_MSG_DATA)
            continue;
        const std::string& body = message.second;
        if (body.size() < 2)
            return false;
        const unsigned word = static_cast<unsigned>(static_cast<uint8_t>(body[0])) << 8 |
                              static_cast<uint8_t>(body[1]);
        const size_t stored = word & 0x7FFF;
        if (body.size() < 2 + stored)
            return false;
        std::string block = body.substr(2, stored);
        if (word & 0x8000)
        {
            std::string plain;
            if (!snappy::IsValidCompressedBuffer(block.data(), block.size()) ||
                !snappy::Uncompress(block.data(), block.size(), &plain))
                return false;
            block = plain;
        }
        contents += block;
    }
    return false;
}

void Download(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    static const std::string folder = FUZZ::MakeTempFolder("tarnix-fuzz-issue-download");
    const VFH::TEncoding encodings[] = {VFH::ENC_BINARY, VFH::ENC_UTF8, VFH::ENC_UTF16,
                                        VFH::ENC_BINARY};
    const VFH::TEncoding encoding = encodings[data[1] & 3];
    std::vector<std::pair<uint8_t, std::string>> messages;
    for (size_t pos = 2; pos + 3 <= size && messages.size() < 64;)
    {
        const uint8_t code = data[pos] % 8;
        size_t length = static_cast<size_t>(data[pos + 1]) << 8 | data[pos + 2];
        pos += 3;
        length = std::min(length, size - pos);
        messages.emplace_back(code, std::string(reinterpret_cast<const char*>(data + pos), length));
        pos += length;
    }

    const std::string target = folder + "/target";
    {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << "old";
    }
    TEST::CPeerScript peer;
    peer.ExpectHello("127.0.0.1").ExpectOneWay(36, VRO::ISSUE_FILE_MSG_DOWNLOAD);
    for (const auto& message : messages)
        peer.Send(36, message.first, message.second);
    peer.Drop(false);
    VCM::TObjectInvokeRef<TEST::CPeerClientProxy> proxy(new TEST::CPeerClientProxy(peer.GetPort()));
    peer.Start();
    if (!proxy->Connect())
        std::abort();
    VCM::TObjectInvokeRef<VRO::CIssueFileEnum> list(new VRO::CIssueFileEnum(proxy.GetObject(), 36));
    proxy->Impl()->SetObjectHandleMap(36, list.GetObject());
    const unsigned char result = list->GetFileData(7, VCM::CString(target.c_str()), encoding);
    proxy->DropConnection();
    peer.Finish();

    std::string expected;
    const bool complete = ExpectedContents(messages, expected);
    const std::string written = ReadFile(target);
    // Messages after the end may still reach the list in the same pump and fail it; a run
    // that never ends must fail.
    if (result == 0 ? !complete || (encoding == VFH::ENC_BINARY && written != expected)
                    : written != "old")
        std::abort();
    if (CountEntries(folder) != 1)
        std::abort(); // something was left beside the target
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    TIssueWireGates gates;
    const uint8_t bits = data[1];
    gates.m_bIssueFlags = bits & 1;
    gates.m_bTypeLists = bits & 2;
    gates.m_bTenthUnits = bits & 4;
    gates.m_bTimeText = bits & 8;
    gates.m_bRequirementFlags = bits & 16;
    gates.m_bTopLevelOnly = bits & 32;
    VCM::CBuffer msg;
    for (size_t i = 2; i < size; ++i)
        msg.Add(static_cast<unsigned char>(data[i]));
    try
    {
        switch (data[0] % 12)
        {
        case 0:
            ReadAll<TIssue>(msg, [&](VCM::CBuffer& m, TIssue& r) { ReadIssue(m, r, gates); });
            break;
        case 1:
            ReadAll<TIssueType>(msg, [&](VCM::CBuffer& m, TIssueType& r)
                                { ReadIssueType(m, r, gates); });
            break;
        case 2:
            ReadAll<TIssueField>(msg,
                                 [&](VCM::CBuffer& m, TIssueField& r)
                                 {
                                     ReadIssueField(m, r);
                                     VCM::CString value;
                                     for (bool more = r.GetFirstEnumValue(value); more;
                                          more = r.GetNextEnumValue(value))
                                     {
                                     }
                                     TIssueField::GetTypeDescription(r.ValueType);
                                 });
            break;
        case 3:
            ReadAll<TIssueState>(msg,
                                 [](VCM::CBuffer& m, TIssueState& r) { ReadIssueState(m, r); });
            break;
        case 4:
            ReadAll<TIssueAction>(msg,
                                  [](VCM::CBuffer& m, TIssueAction& r) { ReadIssueAction(m, r); });
            break;
        case 5:
            ReadAll<TIssueForm>(msg, [](VCM::CBuffer& m, TIssueForm& r) { ReadIssueForm(m, r); });
            break;
        case 6:
            ReadAll<TIssueFormCtrl>(msg, [&](VCM::CBuffer& m, TIssueFormCtrl& r)
                                    { ReadIssueFormCtrl(m, r, gates); });
            break;
        case 7:
            ReadAll<TIssueHistory>(msg, [&](VCM::CBuffer& m, TIssueHistory& r)
                                   { ReadIssueHistory(m, r, gates); });
            break;
        case 8:
            ReadAll<TIssuePermission>(msg, [&](VCM::CBuffer& m, TIssuePermission& r)
                                      { ReadIssuePermission(m, r, gates); });
            break;
        case 9:
            ReadAll<TIssueTemplate>(msg, [](VCM::CBuffer& m, TIssueTemplate& r)
                                    { ReadIssueTemplate(m, r); });
            break;
        case 11:
#ifdef TARNIX_FUZZ_WITH_PEER
            Download(data, size);
#endif
            break;
        default:
            ReadAll<TIssueView>(msg,
                                [&](VCM::CBuffer& m, TIssueView& r)
                                {
                                    ReadIssueView(m, r, gates);
                                    VCM::CBuffer out;
                                    if (!WriteIssueView(out, r, gates))
                                        std::abort(); // what was read can be written again
                                });
            break;
        }
    }
    catch (const VCM::EBufferCorruption&)
    {
    }
    catch (const VCM::EBufferEncodingError&)
    {
    }
    return 0;
}
