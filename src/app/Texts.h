#pragma once

#include <QString>
#include <QStringList>

#include <vector>

/**
 * The language text tables. Entries are addressed by number as in the
 * program's tables; English is the reference and the fallback. Each language
 * is one data file under resources/texts/.
 */
namespace texts {

enum class Table { Ui, Message, DeviceError, Protocol, StatusByte, Confirm, Speed, Network };

/** Every table, in the order of Table. */
inline constexpr Table AllTables[] = {Table::Ui,         Table::Message, Table::DeviceError, Table::Protocol,
                                      Table::StatusByte, Table::Confirm, Table::Speed,       Table::Network};

/** Number of entries of a table (UiTexts 342, MessageTexts 40, ...). */
int size(Table table);
/** Name of a table as the data files write it ("UiTexts", ...). */
QString name(Table table);
/** Entry of the table in the chosen language; empty when out of range. */
QString get(Table table, int index);
/** What a Windows language number chooses. */
struct LanguageChoice
{
    int localeId = 1024;       ///< the locale number to store (1024: the user's default locale)
    QString language;          ///< language file ("cs", "zh", ...); empty: English throughout
    std::vector<Table> tables; ///< the tables that switch to that language; the rest stay English
};

/** The language rule: locale number, language and switched tables of a Windows language number. */
LanguageChoice choose(int languageNumber);
/** Every language number the program knows, by language, for the help texts. */
QString languageNumbersText();
/**
 * Chooses the language from a Windows language number, switching only the
 * tables that language has; returns the locale number to store.
 */
int selectLanguage(int languageNumber);
/**
 * The entries a language file gives for a table, without the English fallback:
 * size(table) texts, empty where the file gives none.
 */
QStringList ownEntries(const QString &language, Table table);
/** Language code ("en", "es", ...) whose texts the table currently holds. */
QString language(Table table);

/** Entries of NetworkTexts: a device behind a serial server on the network. */
namespace network {
inline constexpr int Refused = 0;           ///< "The network device %1 refused the connection."
inline constexpr int UnknownHost = 1;       ///< "The host of the network device %1 is unknown."
inline constexpr int Unreachable = 2;       ///< "The network device %1 could not be reached."
inline constexpr int Reset = 3;             ///< "The connection to the network device %1 broke during the operation."
inline constexpr int Silent = 4;            ///< "The network device %1 accepted the connection but passed no bytes back: ..."
inline constexpr int ResetRegistering = 5;  ///< "... broke while the device was registering: the device may have registered. ..."
inline constexpr int KeyUnencrypted = 6;    ///< "The private key goes to %1 over the network unencrypted. Send it anyway?"
inline constexpr int NetworkDevice = 7;     ///< "&Network device…"
inline constexpr int Host = 8;              ///< "Host"
inline constexpr int TcpPort = 9;           ///< "TCP port"
inline constexpr int Kind = 10;             ///< "Kind"
inline constexpr int RawTcp = 11;           ///< "raw TCP"
inline constexpr int Rfc2217 = 12;          ///< "RFC 2217 (Telnet)"
inline constexpr int KeyNeedsYes = 13;      ///< "The private key would go to %1 over the network unencrypted: give --yes ..."
inline constexpr int Remove = 14;           ///< "&Remove"
} // namespace network

/** Entry numbers of UiTexts that the program's texts name but do not number. */
namespace ui {
inline constexpr int SelectedTestMode = 176; ///< "Selected Test Mode"
inline constexpr int TestModes = 177;        ///< "Test Modes"
inline constexpr int TesterLimits = 178;     ///< "Tester Limits"
inline constexpr int Mode = 179;             ///< "Mode"
inline constexpr int Browse = 180;           ///< "Browse"
inline constexpr int DefaultSettings = 181;  ///< "Default settings"
inline constexpr int SelectComPort = 182;    ///< "Please, select COM port"
inline constexpr int ExtraSpeed = 183;       ///< "Extra Speed"
// The device pane, Stop, the simulated device and the program's own messages.
inline constexpr int Device = 184;               ///< "Device"
inline constexpr int Model = 185;                ///< "Model"
inline constexpr int Firmware = 186;             ///< "Firmware"
inline constexpr int SerialNumber = 187;         ///< "Serial number"
inline constexpr int FiscalMemoryNumber = 188;   ///< "Fiscal memory number"
inline constexpr int FiscalState = 189;          ///< "Fiscal state"
inline constexpr int DeviceClock = 190;          ///< "Device clock"
inline constexpr int Port = 191;                 ///< "Port"
inline constexpr int DidNotAnswer = 192;         ///< "did not answer"
inline constexpr int NotRead = 193;              ///< "not read"
inline constexpr int Stop = 194;                 ///< "&Stop"
inline constexpr int StopTooltip = 195;          ///< "Stop the running operation"
inline constexpr int SimulatedDevice = 196;      ///< "SIMULATED DEVICE"
inline constexpr int SimulatedBar = 197;         ///< "SIMULATED DEVICE (%1) — no real fiscal device is connected"
inline constexpr int NoFileManager = 198;        ///< "No file manager could be started. The log files are in:\n%1"
inline constexpr int NothingSentNo = 199;        ///< "Nothing was sent: the device does not match the form, ..."
inline constexpr int TemplateHoldsNothing = 200; ///< "The file holds no field of this page (...)"
inline constexpr int ClockInStep = 201;          ///< "in step with the PC clock"
inline constexpr int ClockAhead = 202;           ///< "%1 ahead of the PC clock"
inline constexpr int ClockBehind = 203;          ///< "%1 behind the PC clock"
inline constexpr int Country = 204;              ///< "Country"
inline constexpr int History = 205;              ///< "&History"
// The numbered entries of the window's own texts.
inline constexpr int ComPort = 1;             ///< "&COM Port"
inline constexpr int FiscFiles = 2;           ///< "&Fisc Files"
inline constexpr int OpenTemplate = 3;        ///< "&Open...\tCtrl+O"
inline constexpr int SaveTemplateAs = 4;      ///< "Save &As...\tCtrl+S"
inline constexpr int LogFilesFolder = 5;      ///< "&Log Files Folder"
inline constexpr int About = 7;               ///< "About" (the About box's caption)
inline constexpr int Retry = 31;              ///< "Retry"
inline constexpr int Cancel = 32;             ///< "Cancel"
inline constexpr int DefaultButton = 33;      ///< "Default"
inline constexpr int BrowseFiles = 34;        ///< "Browse"
inline constexpr int AppName = 55;            ///< the program's name
inline constexpr int DeviceFiscalStatus = 64; ///< "Device Fiscal Status"
inline constexpr int CommunicationError = 97; ///< "Communication error!"
inline constexpr int CheckComPort = 98;       ///< "Communication error!\r\nPlease, check COM port settings.\r\n"
inline constexpr int CheckPower = 103;        ///< "Communication error!\r\n\r\nPlease, check POWER, ..."
inline constexpr int Operation = 137;         ///< "Operation"
// The protocol, the service history, the COM port search, the standard buttons.
inline constexpr int ProtocolButton = 206;        ///< "&Protocol…"
inline constexpr int ProtocolTooltip = 207;       ///< "The protocol of the last operation as a PDF, ..."
inline constexpr int ProtocolSaveCaption = 208;   ///< "Protocol of the operation"
inline constexpr int PdfFiles = 209;              ///< "PDF files (*.pdf)"
inline constexpr int ProtocolTitle = 210;         ///< "Protocol"
inline constexpr int NotInHistoryYet = 211;       ///< "The operation is not in the service history yet: %1"
inline constexpr int ServiceHistory = 212;        ///< "Service history"
inline constexpr int HistoryFilter = 213;         ///< "Filter: serial number, operation, country, result…"
inline constexpr int CopyButton = 214;            ///< "&Copy"
inline constexpr int ExportCsv = 215;             ///< "&Export CSV…"
inline constexpr int Refresh = 216;               ///< "&Refresh"
inline constexpr int Close = 217;                 ///< "C&lose"
inline constexpr int Started = 218;               ///< "Started"
inline constexpr int FiscalMemory = 219;          ///< "Fiscal memory"
inline constexpr int Result = 220;                ///< "Result"
inline constexpr int ResultCode = 221;            ///< "Result code"
inline constexpr int SharedColumn = 222;          ///< "Shared"
inline constexpr int User = 223;                  ///< "User"
inline constexpr int Pc = 224;                    ///< "PC"
inline constexpr int Id = 225;                    ///< "Id"
inline constexpr int Ok = 226;                    ///< "ok"
inline constexpr int Failed = 227;                ///< "failed"
inline constexpr int OutcomeUnknown = 265;        ///< "unknown": the device may have taken it; the end was not recorded
inline constexpr int TypedPortNotCom = 266;       ///< "%1: name a COM port as Windows does (COM5, \\.\COM12)"
inline constexpr int TypedPortNotOpened = 267;    ///< "COM%1 cannot be opened: it is not there, or another program holds it."
inline constexpr int Shared = 228;                ///< "shared"
inline constexpr int NotSharedYet = 229;          ///< "not shared yet"
inline constexpr int HistoryUnreadable = 230;     ///< "The history cannot be read: %1"
inline constexpr int HistoryCountPending = 231;   ///< "%1 of %2 operations, %3 not shared yet"
inline constexpr int HistoryCount = 232;          ///< "%1 of %2 operations"
inline constexpr int ExportCaption = 233;         ///< "Export the service history"
inline constexpr int CsvFiles = 234;              ///< "CSV files (*.csv)"
inline constexpr int CouldNotWrite = 235;         ///< "%1 could not be written: %2"
inline constexpr int OperationTitle = 236;        ///< "Operation %1"
inline constexpr int Find = 237;                  ///< "&Find"
inline constexpr int FindTooltip = 238;           ///< "Probe every port at once for a device"
inline constexpr int State = 239;                 ///< "State"
inline constexpr int Serial = 240;                ///< "Serial"
inline constexpr int Continue = 241;              ///< "Continue"
inline constexpr int Check = 242;                 ///< "Check"
inline constexpr int CloseWhileRegistering = 243; ///< "The device is registering and cannot be interrupted: ..."
inline constexpr int PortChangeLater = 244;     ///< "COM port change will be applied\nnext time when COM port starts."
inline constexpr int ReportedByDevice = 245;    ///< "Reported by the device now"
inline constexpr int FiscalTab = 246;           ///< "Fiscal"
inline constexpr int Yes = 247;                 ///< "&Yes"
inline constexpr int No = 248;                  ///< "&No"
inline constexpr int OkButton = 249;            ///< "OK"
inline constexpr int Abort = 250;               ///< "&Abort"
inline constexpr int Ignore = 251;              ///< "&Ignore"
inline constexpr int Checking = 252;            ///< "checking…"
inline constexpr int AboutCommand = 253;        ///< "&About"
inline constexpr int FirstOperationKind = 254;  ///< "read", "registration", ... "clock set", in the history's order
inline constexpr int DeviceBusyFor = 261;       ///< "%1, device busy for %2 s"
inline constexpr int NoAnswerFor = 262;         ///< "%1, no answer for %2 s"
inline constexpr int CannotBeInterrupted = 263; ///< "the device is registering and cannot be interrupted"
inline constexpr int ReadBeforeConfirmFailed = 264; ///< "The read before this confirmation failed: ..."
// The protocol's captions, the port search, the history's problems and the last English leftovers.
inline constexpr int PdfTitle = 268;               ///< "Service protocol"
inline constexpr int PdfProgram = 269;             ///< "Program"
inline constexpr int PdfVersion = 270;             ///< "version"
inline constexpr int PdfTechnician = 271;          ///< "Technician"
inline constexpr int PdfCompany = 272;             ///< "Service company"
inline constexpr int PdfDateTime = 273;            ///< "Date and time"
inline constexpr int PdfOperationId = 274;         ///< "Operation id"
inline constexpr int PdfDuration = 275;            ///< "Duration"
inline constexpr int PdfSeconds = 276;             ///< "s"
inline constexpr int PdfCountryNo = 277;           ///< "Country number"
inline constexpr int PdfFiscalBefore = 278;        ///< "Fiscal state before"
inline constexpr int PdfFiscalAfter = 279;         ///< "Fiscal state after"
inline constexpr int PdfFiscalised = 280;          ///< "fiscalised"
inline constexpr int PdfNotFiscalised = 281;       ///< "not fiscalised"
inline constexpr int PdfUnknownState = 282;        ///< "unknown"
inline constexpr int PdfPage = 283;                ///< "Country page"
inline constexpr int PdfLayout = 284;              ///< "layout"
inline constexpr int PdfValuesWritten = 285;       ///< "Values written"
inline constexpr int PdfNoValues = 286;            ///< "none"
inline constexpr int PdfValueName = 287;           ///< "Item"
inline constexpr int PdfValue = 288;               ///< "Value"
inline constexpr int PdfValuesNotWritten = 289;    ///< "Values not written"
inline constexpr int PdfFate = 290;                ///< "What happened"
inline constexpr int PdfFateRefused = 291;         ///< "refused by the device (error %1)"
inline constexpr int PdfFateUnanswered = 292;      ///< "sent, but the device did not answer: it may hold it"
inline constexpr int PdfFateNotSent = 293;         ///< "not sent"
inline constexpr int PdfFateUnknown = 294;         ///< "not known: the operation did not reach its end"
inline constexpr int PdfOutcomeUnknown = 295;      ///< "outcome unknown: the program ended before the operation did"
inline constexpr int PdfParameter = 296;           ///< "Parameter %1"
inline constexpr int PdfClosing = 297;             ///< "Closing of the registration data"
inline constexpr int PdfOperationKind = 298;       ///< "Kind of operation"
inline constexpr int PdfRecord = 299;              ///< "Registration record"
inline constexpr int PdfClientCertificate = 300;   ///< "Client certificate"
inline constexpr int PdfPrivateKey = 301;          ///< "Private key"
inline constexpr int PdfServerCertificate = 302;   ///< "Server certificate"
inline constexpr int PdfSuccess = 303;             ///< "completed successfully"
inline constexpr int PdfResultCode = 304;          ///< "result code"
inline constexpr int PdfDeviceError = 305;         ///< "device error"
inline constexpr int PdfClockCheck = 306;          ///< "Clock check"
inline constexpr int PdfClockInStep = 307;         ///< "device clock in step with the PC clock (%1 s)"
inline constexpr int PdfClockAhead = 308;          ///< "device clock %1 s ahead of the PC clock"
inline constexpr int PdfClockBehind = 309;         ///< "device clock %1 s behind the PC clock"
inline constexpr int PdfClockNotRead = 310;        ///< "the device clock was not read"
inline constexpr int PdfClockSet = 311;            ///< "the device clock was set to the PC clock"
inline constexpr int PdfSignatureTechnician = 312; ///< "Technician's signature"
inline constexpr int PdfSignatureOwner = 313;      ///< "Owner's signature"
inline constexpr int PdfDateLine = 314;            ///< "Date"
inline constexpr int FinderWaiting = 315;          ///< "waiting"
inline constexpr int FinderProbing = 316;          ///< "probing at %1 baud"
inline constexpr int FinderProbingSilent = 317;    ///< "probing at %1 baud, no answer for %2 s"
inline constexpr int FinderFound = 318;            ///< "device at %1 baud"
inline constexpr int FinderSilent = 319;           ///< "no device answered"
inline constexpr int FinderNoAccess = 320;         ///< "no access"
inline constexpr int FinderVanished = 321;         ///< "the port went away"
inline constexpr int FinderStopped = 322;          ///< "stopped"
inline constexpr int PortAtBaud = 323;             ///< "%1, %2 baud"
inline constexpr int BusyNotStarted = 324;         ///< "The device is still busy with another operation; the fisc..."
inline constexpr int DateTimeGroup = 325;          ///< "Date / Time"
inline constexpr int EfdSameAsTra = 326;           ///< "Are you sure the EFD date and time which you set\r\nare t..."
inline constexpr int TinNotMatch = 327;            ///< "Entered TIN not match!"
inline constexpr int VrnNotMatch = 328;            ///< "Entered VRN not match!"
inline constexpr int SpoolWaiting = 329;           ///< "%1 rows wait in the spool and are not listed: %2"
inline constexpr int SpoolFileSetAside = 330;      ///< "A damaged spool file was set aside: %1"
inline constexpr int RowsSetAside = 331;           ///< "%1 damaged rows are set aside (not listed) in %2"
inline constexpr int PushFailed = 332;             ///< "The last push to the team's server failed (%1): %2"
inline constexpr int CountInSpool = 333;           ///< ", %1 waiting in the spool"
inline constexpr int CountSetAside = 334;          ///< ", %1 set aside"
inline constexpr int NotRecordedNothingSent = 335; ///< "The service history could not record the operation before..."
inline constexpr int FrameTooLong = 336;           ///< "Data too long for one frame (at most %1 bytes): nothing w..."
inline constexpr int RowNotKept = 337;             ///< "its row was not kept"
inline constexpr int BusyStillRunning = 338;       ///< "The previous operation is still running for %1 seconds..."
inline constexpr int InvalidComPortNumber = 339;   ///< "Invalid COM port number"
inline constexpr int NothingWrittenAlreadyFiscal =
    340;                                    ///< "The device was already fiscalized: nothing was written to it."
inline constexpr int EnterNoMoreThan = 341; ///< "Please enter no more than %1 characters."
inline constexpr int BusyEarlierCommand = 342; ///< "The device is still busy with an earlier command: waiting..."
} // namespace ui

/** Entry numbers of ConfirmTexts. */
namespace confirm {
inline constexpr int Title = 0;            ///< "Fiscalization Confirmation"
inline constexpr int AboutToFiscalise = 1; ///< "You are about to fiscalize device with following parameters:"
inline constexpr int AreYouSure = 2;       ///< "WARNING: Fiscalization operation is irreversible!\r\nAre you sure?"
inline constexpr int Confirm = 3;          ///< "Confirm"
inline constexpr int ConfirmFollowing = 4; ///< "Confirm Following Parameters"
inline constexpr int EnterDataFor = 5;     ///< "Please, enter data for"
inline constexpr int EnterAllDataFor = 6;  ///< "Please, enter all data for"
inline constexpr int FileAuthFailed = 7;   ///< "File Authentication FAILED!"
inline constexpr int Date = 8;             ///< "Date"
inline constexpr int Time = 9;             ///< "Time"
inline constexpr int Irreversible = 10;    ///< "WARNING: The fiscalization operation is irreversible!"
} // namespace confirm

} // namespace texts

inline QString UiTexts(int i)
{
    return texts::get(texts::Table::Ui, i);
}
inline QString MessageTexts(int i)
{
    return texts::get(texts::Table::Message, i);
}
inline QString DeviceErrorTexts(int i)
{
    return texts::get(texts::Table::DeviceError, i);
}
inline QString ProtocolTexts(int i)
{
    return texts::get(texts::Table::Protocol, i);
}
inline QString StatusByteTexts(int i)
{
    return texts::get(texts::Table::StatusByte, i);
}
inline QString ConfirmTexts(int i)
{
    return texts::get(texts::Table::Confirm, i);
}
inline QString SpeedTexts(int i)
{
    return texts::get(texts::Table::Speed, i);
}
