#pragma once

// A workspace ready for the server-driven operations, on either engine, whose connection proxy
// answers every version question with yes; messages are built as the connection hands them
// to an object.

#include "vrw/VRWChangeOpsFixture.h"

#include "vcm/VCMBuffer.h"
#include "vcm/VCMDigest.h"

#include <openssl/sha.h>

#include <string>

namespace TARNIX::TEST
{

class CCurrentServerProxy : public CTestConnectionProxy
{
public:
    bool IsServerVersionAtLeast(int, int, VRM::TConnectFlag) override { return true; }
    bool IsServerVersionAtLeast(int, int, int, VRM::TConnectFlag) override { return true; }
};

class COpsFixture : public CChangeOpsFixture
{
protected:
    CTestConnectionProxy* NewConnection() override { return new CCurrentServerProxy; }

    // A message for the object of handle, rewound for reading.
    template <typename F>
    static VCM::CBuffer Msg(unsigned short handle, unsigned short code, F fill)
    {
        VCM::CBuffer msg;
        fill(msg);
        msg.SetHandle(handle);
        msg.SetMsgCode(code);
        msg.Rewind();
        return msg;
    }
    static VCM::CBuffer Msg(unsigned short handle, unsigned short code)
    {
        return Msg(handle, code, [](VCM::CBuffer&) {});
    }
    static std::string Sha1(const std::string& bytes)
    {
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
        return std::string(reinterpret_cast<const char*>(digest), SHA_DIGEST_LENGTH);
    }
    static void AddSha1(VCM::CBuffer& msg, const std::string& bytes)
    {
        msg.AddSHA1(reinterpret_cast<const unsigned char*>(Sha1(bytes).data()));
    }
    static void AddBlock(VCM::CBuffer& msg, const std::string& bytes)
    {
        VCM::CBinaryData block;
        block.SetData(bytes.data(), bytes.size());
        msg.Add(block, false);
    }
    // The shown messages of the error class.
    int Errors() const
    {
        int count = 0;
        for (const auto& shown : m_pConnection->m_aMessages)
            if (!shown.m_strText.empty() && shown.m_strText[0] == L'E')
                ++count;
        return count;
    }
};

} // namespace TARNIX::TEST
