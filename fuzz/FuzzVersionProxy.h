#pragma once

// The server version a fuzz target plays: a proxy that answers every version gate of the code
// under test from one version, picked by the input.

#include "common/TestConnectionProxy.h"
#include "vcm/VCMUtils.h"

namespace TARNIX::FUZZ
{

struct TVersion
{
    unsigned short major;
    unsigned char minor, letter;
};

class CVersionProxy : public TEST::CTestConnectionProxy
{
public:
    explicit CVersionProxy(const TVersion& version) : m_tVersion(version) {}
    bool IsServerVersionAtLeast(int major, int minor, VRM::TConnectFlag) override
    {
        return IsServerVersionAtLeast(major, minor, 0, false);
    }
    bool IsServerVersionAtLeast(int major, int minor, int letter, VRM::TConnectFlag) override
    {
        return VCM::IsVersionAtLeast(static_cast<unsigned>(major), static_cast<unsigned>(minor),
                                     static_cast<unsigned>(letter), m_tVersion.major,
                                     m_tVersion.minor, m_tVersion.letter);
    }

protected:
    const TVersion& Version() const { return m_tVersion; }

private:
    TVersion m_tVersion;
};

} // namespace TARNIX::FUZZ
