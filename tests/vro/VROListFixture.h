#pragma once

// The fixture of the record-list tests: one connection to the scripted peer in a temporary
// home (the waits read the client options), and the peer-side encoders of what the lists
// send and receive. Bodies are built with the peer's own writer, never the client's buffers.

#include "common/TestTempHome.h"
#include "vrm/VRMPeerFixture.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TARNIX::TEST
{

// A property list as the peer writes it: u16 length, then entries (u16 id, u16 length, value).
inline std::string PeerProps(const std::vector<std::pair<uint16_t, std::string>>& entries)
{
    CPeerWriter list;
    for (const auto& entry : entries)
        list.U16(entry.first).U16(static_cast<uint16_t>(entry.second.size())).Bytes(entry.second);
    return CPeerWriter().U16(static_cast<uint16_t>(list.Get().size())).Bytes(list.Get()).Get();
}
inline std::string PeerU32(uint32_t value)
{
    return CPeerWriter().U32(value).Get();
}
// A property text value: UTF-8 and a zero byte.
inline std::string PeerPropText(const std::string& utf8)
{
    return utf8 + std::string(1, '\0');
}

inline CPeerScript::TBodyCheck BodyIs(const std::string& want)
{
    return [want](const std::string& body, std::string& why)
    {
        if (body == want)
            return true;
        why = "body of " + std::to_string(body.size()) + " bytes differs from the " +
              std::to_string(want.size()) + " expected";
        return false;
    };
}

class CListTest : public CPeerTest
{
protected:
    void SetUp() override
    {
        m_oHome.SetUp();
        CPeerTest::SetUp();
    }
    void TearDown() override
    {
        CPeerTest::TearDown();
        m_oHome.TearDown();
    }
    // Maps a list made by the test under its handle, as message 6 would.
    template <class T>
    VCM::TObjectInvokeRef<T> Map(T* list, unsigned char type)
    {
        VCM::TObjectInvokeRef<T> ref(list);
        Conn()->SetObjectHandleMap(list->GetHandle(), list, type);
        return ref;
    }

    // The temporary home, for the options file the waits read.
    struct THome : CTempHomeTest
    {
        void TestBody() override {}
        using CTempHomeTest::SetUp;
        using CTempHomeTest::TearDown;
    } m_oHome;
};

} // namespace TARNIX::TEST
