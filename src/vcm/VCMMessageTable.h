#pragma once

#include "vcm/VCMMap.h"
#include "vcm/VCMMutex.h"
#include "vcm/VCMPosition.h"
#include "vcm/VCMXMLParser.h"

namespace TARNIX
{

// Number of a user message: bits 31-30 the class (0 information "I", 1 warning "W", 2 error
// "E", 3 notification "N"), bits 29-0 the number within the class. Its text form is the class
// letter and four decimal digits: E0123 is 0x80000000 + 123.
typedef unsigned int TMsgID;

} // namespace TARNIX

namespace TARNIX::VCM
{

// Levels of messages, from the group element that holds them.
enum TMessageLevel : unsigned int
{
    MSG_LEVEL_INFO = 0,         // "Info"
    MSG_LEVEL_WARNING = 1,      // "Warning"
    MSG_LEVEL_ERROR = 2,        // "Error"
    MSG_LEVEL_FATAL = 3,        // "Fatal"
    MSG_LEVEL_NOTIFICATION = 4, // "Ntf"
};

// One message of the table.
struct TMessage
{
    CString m_strID; // the five-character id as written in the file, such as E0123
    unsigned int m_nLevel = MSG_LEVEL_INFO; // a TMessageLevel
    CString m_strText; // the text as written, white space kept; %1 to %4 are placeholders
};

// The texts of the client's numbered user messages, read from "client-msgs.xml" on the first
// lookup and kept as a map from number to message.
//
// File format (XML, UTF-8):
// 1. The root element may have any name; it and every element not named below are ignored.
// 2. Group elements "Info", "Ntf", "Warning", "Error" and "Fatal" (any case) set the level
//    of the messages after them, until the next group element starts (also after the
//    group's end); before any group the level is information.
// 3. A message is an element "Message" (any case) with exactly one attribute, "ID" (exact
//    case), five characters long: the class letter and four decimal digits. Its text content
//    is the message text. A "Message" that breaks these rules is skipped.
// 4. Elements inside a "Message" are ignored; the end of any element ends the message.
// 5. Text arriving in several pieces is joined; a second message with the same number adds
//    its text after the first one's and takes its place otherwise.
//
// GetMessage and Reset are serialised, so the first lookup parses once whatever the number
// of threads asking; an enumeration (GetStartPosition, GetNextMessage) runs while no other
// thread uses the table.
class CMessageTable : public CXMLParser
{
public:
    explicit CMessageTable(const CString& fileName);
    ~CMessageTable() override;

    // Sets the toolkit file-system location to read the file from (a folder, or an archive
    // URL such as "file:/x/tarnix-en-classic.prz#zip:") and has the next lookup read it again.
    void Reset(const CString& location);
    // The location set by the last Reset; empty when none was set.
    CString GetLocation();
    // The message of a number. False, with message unchanged, when no location is set, the
    // file can't be read or parsed, or the number is not in it.
    bool GetMessage(const unsigned int& id, TMessage& message);
    // Parses when needed; false when that fails. Otherwise position is at the first message,
    // or null for an empty table.
    bool GetStartPosition(__POSITION*& position);
    // The message at position, which moves on (null after the last); ascending number order.
    void GetNextMessage(TMessage& message, __POSITION*& position);

    // "E0123" to 0x80000000 + 123; an unknown class letter (or an empty text) gives 0.
    static unsigned int GetIDFromString(const CString& idText);
    // 0x80000000 + 123 to "E0123": the last four digits of the number, zero-padded.
    static CString GetStringFromID(unsigned int id);

    // Reads the file: a plain file when no location is set, else through the toolkit's file
    // system at the location.
    bool DoParseFile();

    void StartElement(const CString& name, const CArray<CString>& attributeNames,
                      const CArray<CString>& attributeValues) override;
    void Characters(const unsigned char* text, int length) override;
    void EndElement() override;

private:
    bool EnsureParsed();

    CMutex m_oMutex;                          // guards lookups and resets
    CMap<unsigned int, TMessage> m_oMessages; // messages by number
    TMessage m_tCurrent;                      // the message being read
    unsigned int m_nCurrentLevel;             // level of the last group element met
    CString m_strFileName;                    // "client-msgs.xml" for the system's table
    CString m_strLocation;                    // toolkit file-system location; empty: none set
    bool m_bInMessage;                        // inside a "Message" element
    bool m_bValidMessage;                     // the current "Message" passed the id checks
    bool m_bParsed;                           // the file was read successfully
};

} // namespace TARNIX::VCM
