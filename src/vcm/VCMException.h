#pragma once

#include "vcm/VCMString.h"

namespace TARNIX
{

// Root of every exception the system throws. Caught by reference where a message can be shown
// or where a C boundary must not be crossed; each concrete class renders its own message.
class EBaseException
{
public:
    EBaseException() {}
    EBaseException(const EBaseException&) {}
    EBaseException& operator=(const EBaseException&) { return *this; }
    virtual ~EBaseException();

    // The text shown to the user or written to the log.
    virtual VCM::CString GetErrorMessage() const = 0;
};

// An array element was addressed outside 0..count - 1.
class EArrayIndexOutOfRange : public EBaseException
{
public:
    explicit EArrayIndexOutOfRange(int index) : m_nIndex(index) {}
    VCM::CString GetErrorMessage() const override;
    int GetIndex() const { return m_nIndex; }

private:
    int m_nIndex; // the offending index
};

// A map was walked from a position outside its pairs.
class EMapIndexOutOfRange : public EBaseException
{
public:
    explicit EMapIndexOutOfRange(int index) : m_nIndex(index) {}
    VCM::CString GetErrorMessage() const override;
    int GetIndex() const { return m_nIndex; }

private:
    int m_nIndex; // the position minus one, i.e. the zero-based pair index asked for
};

// A value of a CList was asked for at no element (an empty list or a null position).
class EListPositionInvalid : public EBaseException
{
public:
    VCM::CString GetErrorMessage() const override;
};

namespace VCM
{

// Text could not be converted to or from UTF-8 in a message buffer, record buffer or
// property list.
class EBufferEncodingError : public EBaseException
{
public:
    CString GetErrorMessage() const override;
};

} // namespace VCM

} // namespace TARNIX
