// The instrument network's wire in numbers: the bytes that frame a request and a reply, the
// outcome codes of the link and of the commands, and the relay's messages on TCP. Every layer
// that speaks the wire takes them from here (the library, the coordinator's commands, the
// program, the relay server), so that no byte of the protocol is written out twice.
//
// Constants only, with no other header behind them: a program that speaks the same wire without
// the library (tools/kvnet-relay) includes this header alone. NET20/KVNet20.h includes it, so
// the library's users have these names with the library's interface.
#pragma once

// =============================================================================================
// Results of the commands
// =============================================================================================
// Every command function returns one of these, or the instrument's own non-zero status (a
// status of 1, 2 or 3 cannot be told from ours). The service frames and the echo probe give
// the same numbers for the same outcomes.
constexpr int KVNet20_CmdDone = 0;         // carried out; reply data stored
constexpr int KVNet20_CmdBadArgument = 1;  // an argument out of range: nothing was sent
constexpr int KVNet20_CmdSendFailed = 2;   // BladLacza not 0 after a flush or a write
constexpr int KVNet20_CmdBadReply = 3;     // reply missing or wrong

// =============================================================================================
// Relay buffers of the link state
// =============================================================================================
constexpr int KVNet20_RozmBuforaNad = 1024;  // outgoing relay message
constexpr int KVNet20_RozmBuforaOdb = 1028;  // rebuilt relay reply

namespace kvnet20::wire {

// ---------------------------------------------------------------------------------------------
// Frames on the line
// ---------------------------------------------------------------------------------------------
// A request is FF FF 00 <content> 01, a reply <anything> 00 <content> 01. The content never
// holds 00 or 01: between them the command frame carries printable text, and a service frame
// refuses the addresses that would put them there.
inline constexpr unsigned char kPreambleByte = 0xFF;  // twice, before a request's start byte
inline constexpr unsigned char kStartByte = 0x00;
inline constexpr unsigned char kEndByte = 0x01;

// The link's outcome (BladLacza) after a read that timed out: the run-time's serial time-out
// error. The relay link and a link that reaches nobody give it too, for a connection or a reply
// that is not there, so that callers tell a silent instrument the same way on every link.
inline constexpr int kTimeOutCode = -99;

// The command frame's text: destination, source, tag and command (or status) as two hex digits
// each, then the request or reply data, then the checksum's two digits.
inline constexpr int kFixedFieldsLength = 8;
inline constexpr int kChecksumLength = 2;

// A type code (standard command 3) is the model number * 8 + the hardware version - 1: masked
// with this, it names the model whatever the hardware version.
inline constexpr int kTypeCodeModelMask = 0xFFF8;

// ---------------------------------------------------------------------------------------------
// Service frames
// ---------------------------------------------------------------------------------------------
// FF FF 00 <address byte><letter><data><length byte> 01, the length byte being this base plus
// the bytes from the address byte to the length byte itself, modulo 256.
inline constexpr unsigned char kServiceLengthBase = 0x80;
// Addresses below this are the frame's own bytes (00, 01).
inline constexpr unsigned char kServiceLowestAddress = 2;
// Function letters.
inline constexpr char kServicePassword = 'D';
inline constexpr char kServiceCancelPassword = 'E';
inline constexpr char kServiceRead = 'F';
inline constexpr char kServiceWrite = 'G';
inline constexpr char kServiceNoOperation = 'H';

// ---------------------------------------------------------------------------------------------
// Relay messages on TCP
// ---------------------------------------------------------------------------------------------
// A message is a letter, four hexadecimal digits giving the number of bytes that follow, and
// those bytes. The PC sends "b" and a frame's content (what lies between its start and end
// bytes); the relay answers each message once: "b" and the instrument's reply content, or "c",
// "0004" and its own error code in four digits.
inline constexpr int kRelayHeaderLength = 5;
inline constexpr char kRelayFrameLetter = 'b';
inline constexpr char kRelayErrorLetter = 'c';
// Longest message the PC sends, header included, and the content it can carry.
inline constexpr int kRelayLongestMessage = KVNet20_RozmBuforaNad - 1;
inline constexpr int kRelayLongestContent = kRelayLongestMessage - kRelayHeaderLength;
// Longest reply content the relay sends.
inline constexpr int kRelayLongestReply = 1024;

// The relay's error codes, in a "c" reply; they become the link's outcome (BladLacza).
inline constexpr int kRelayLineUnavailable = 0x0001;  // the line cannot be opened, or failed
inline constexpr int kRelayWriteFailed = 0x0002;      // the frame could not be written in time
inline constexpr int kRelayNoReply = 0x0003;          // no start byte came back in time
inline constexpr int kRelayIncompleteReply = 0x0004;  // a start byte, but no end byte in time
inline constexpr int kRelayReplyTooLong = 0x0005;     // over kRelayLongestReply bytes of reply
inline constexpr int kRelayRefused = 0x0006;          // a read-only relay does not pass this frame
inline constexpr int kRelayNoRoom = 0x0007;           // the relay takes no more clients; it closes

}  // namespace kvnet20::wire
