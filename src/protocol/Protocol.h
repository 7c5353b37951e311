#pragma once

/**
 * The fiscal devices' serial protocol, named once: the bytes that frame an
 * exchange, the command bytes and the country numbers the devices report. The
 * link, its steps, the simulated device and the tests all say
 * protocol::ReadClock, never 0x3E. Only names live here; the host side and the
 * simulated device keep their own framing code.
 */
namespace protocol {

// The bytes that frame an exchange.
inline constexpr char Soh = 0x01;       ///< starts a frame
inline constexpr char Etx = 0x03;       ///< ends a frame
inline constexpr char Separator = 0x04; ///< between an answer's data and its status block
inline constexpr char CheckEnd = 0x05;  ///< ends the checked part; the four check characters follow
inline constexpr char Ack = 0x11;       ///< the host took a line of free text
inline constexpr char Nak = 0x15;       ///< the device refuses a frame
inline constexpr char Syn = 0x16;       ///< the device is busy
inline constexpr char TextMark = 0x1A;  ///< starts each line of free text; TextMark "E\r\n" ends the text

// The commands, as the command byte of a request frame carries them.
inline constexpr int CloseNonFiscalReceipt = 0x27;
inline constexpr int SetClock = 0x3D; ///< "DD-MM-YY HH:MM:SS"
inline constexpr int ReadClock = 0x3E;
inline constexpr int FreeFiscalRecords = 0x44;  ///< "S"
inline constexpr int Status = 0x4A;             ///< "" or "I"
inline constexpr int Identification = 0x5A;     ///< "I"
inline constexpr int GreekRegistration = 0x5B;  ///< "1,<registration number>"
inline constexpr int RegistrationRecord = 0x62; ///< TAB-separated registration fields
inline constexpr int FiscalIdentity = 0x63;
inline constexpr int ParameterText = 0x95; ///< "R<index>" reads a text, "P<index>,<text>" writes one
inline constexpr int ProductInfo = 0xA0;   ///< "S"
inline constexpr int ErrorText = 0xAE;     ///< "<error byte>"
inline constexpr int FinishJournal = 0xB5; ///< "E"
inline constexpr int Parameter = 0xC2;     ///< "P<index>,<value>"; "P200" ends a registration
inline constexpr int RawText = 0xC3;       ///< answered by free text, not by a frame
inline constexpr int Certificates = 0xC4;  ///< "V", "E", "F<file>,<piece>", "C<file>,<closing>"

/** The country numbers the devices report, for the countries the program has pages for. */
namespace country {
inline constexpr int Greece = 1;
inline constexpr int Kazakhstan = 11;
inline constexpr int Czechia = 14;
inline constexpr int Tanzania = 24;
inline constexpr int Slovenia = 31;
inline constexpr int Panama = 32;
} // namespace country

} // namespace protocol
