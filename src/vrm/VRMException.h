#pragma once

// Exceptions of the remote-object layer that callers outside it catch by class.

#include "vcm/VCMException.h"

namespace TARNIX::VRM
{

// The user cancelled a long operation in a progress display.
class EProgressCancel : public EBaseException
{
public:
    VCM::CString GetErrorMessage() const override;
};

// The connection database could not be created, opened or reattached.
class EConnectDBNotInitialised : public EBaseException
{
public:
    VCM::CString GetErrorMessage() const override;
};

// A plain-password server entry whose password has no stored form: longer than the 20
// characters of the enciphered block, or holding a character it can't keep. Never carries the
// password itself.
class EPasswordNotStorable : public EBaseException
{
public:
    VCM::CString GetErrorMessage() const override;
};

} // namespace TARNIX::VRM
