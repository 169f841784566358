#pragma once

// What the script editor needs of the node whose server script it shows: the text, read with
// an answer that tells a failed or offline read from an empty script, and the upload with
// the server's reason on a refusal. The script nodes implement it; the editor never writes a
// script it could not read.

#include "vcm/VCMString.h"

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class IScriptSource
{
public:
    enum TLoad : int
    {
        LOAD_DONE = 0,    // text is the script
        LOAD_OFFLINE = 1, // no online connection to read it through
        LOAD_FAILED = 2,  // the server did not give it
    };

    virtual TLoad LoadScriptText(VCM::CString& text) = 0;
    // False with the server's reason (empty when it gave none) when not stored.
    virtual bool SaveScriptText(const VCM::CString& text, VCM::CString& error) = 0;
    // The connection both go through, whose progress shows while they run; may be null.
    virtual VRM::IConnectionProxyBase* GetScriptProxy() { return nullptr; }

protected:
    ~IScriptSource() = default;
};

} // namespace TARNIX::VWX
