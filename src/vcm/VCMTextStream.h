#pragma once

// What the text readers and writers of this layer (the diff text model, the diff output, the
// three-way merge and the XML parser) need of a stream. The read and write streams of module
// VFH, which lies above this one, implement these interfaces; this layer never includes them.
// Callers pass their streams as they are: a CReadStream is an ITextSource, a CWriteStream an
// ITextSink.

#include "vcm/VCMEncoding.h"

#include <cstddef>

namespace TARNIX::VCM
{

// A read stream as a source of converted text.
class ITextSource
{
public:
    // Up to length bytes of the converted data; 0 only at its end.
    virtual size_t SourceRead(void* buffer, size_t length) = 0;
    // As SourceRead, but with every line end as it stands in the data (no line-end
    // conversion, whatever the stream's flags): a lone CR stays a character of its line.
    virtual size_t SourceReadLineEndsAsTheyStand(void* buffer, size_t length) = 0;
    // Encodings of the data entering and leaving the stream.
    virtual VFH::TEncoding SourceInputEncoding() const = 0;
    virtual VFH::TEncoding SourceOutputEncoding() const = 0;
    // Sets the encoding of the data leaving the stream; the input encoding stays.
    virtual void SourceSetOutputEncoding(VFH::TEncoding output) = 0;
    // Raises the stream's encoding error unless it hands out text (text mode on) in the
    // platform's 32-bit wide characters.
    virtual void SourceRequireWideText() const = 0;
    // The stream turns a tab into spaces when it reads lines.
    virtual bool SourceExpandsTabs() const = 0;
    // A NUL character is read as "." instead of failing while on is set.
    virtual void SourceHandleNullChars(bool on) = 0;
    // The size of the data entering the stream, when it is known before reading (a file):
    // true with bytes set. May throw the stream's error; it is a hint only.
    virtual bool SourceSize(unsigned long long& bytes) const = 0;

protected:
    ~ITextSource() = default;
};

// A write stream as a sink of text.
class ITextSink
{
public:
    // Writes length bytes of data in the stream's input encoding.
    virtual void SinkWrite(const void* data, size_t length) = 0;
    // Writes count wide characters, then a line end in the stream's style when lineEnd is set.
    virtual void SinkWriteLine(const wchar_t* text, size_t count, bool lineEnd) = 0;
    virtual void SinkSetEncoding(VFH::TEncoding input, VFH::TEncoding output) = 0;
    // Line ends from now on: LF when linuxLineEndings is set, else CR LF.
    virtual void SinkSetLineEndings(bool linuxLineEndings) = 0;

protected:
    ~ITextSink() = default;
};

} // namespace TARNIX::VCM
