/*
 * Table-driven tests for the text, success flag and reset flag that ResultTexts::build makes from
 * a finished device record. Each row fills a RecordCase, recordOf copies it into a CEcrPassport,
 * and the test passes that record to build with a ResultContext. errorClassNames checks the
 * error-class name lookup just inside and just outside its named ranges. inTheChosenLanguage first
 * sets the text language and the default QLocale. cleanup restores English and the C locale after
 * every row so that no language carries into the next row.
 */
#include "fiscal/ResultTexts.h"

#include "app/Texts.h"
#include "devicelink/ResultCodes.h"
#include "records/EcrPassport.h"
#include "platform/LanguageId.h"
#include "protocol/Protocol.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

/** The parts of a final record the result text reads. */
struct RecordCase
{
    // Result bits are ORed together in the rows. The built text reads some bits as failures and
    // others as notes that still end in success.
    quint32 result = 0;
    quint16 lastCommand = 0;
    QString commandData;
    QString responseData;
    qint32 deviceError = 0;
    quint32 statusA = 0;
    quint32 statusB = 0;
    QString errorText;
    QString portErrorText;
    qint32 errorClass = 0;
    bool fiscalised = false;
    bool sendCertificates = false;
    bool certificatesSent = false;
    // tanzanian and kazakh are not copied into the record. resultText puts them into the
    // ResultContext, because they choose how the text is shown rather than what happened.
    bool tanzanian = false;
    bool kazakh = false;
    bool fiscalise = false; ///< the operation was a fiscalisation
    bool written = true;    ///< it sent the device something that writes
};

// Copies a RecordCase into a passport with every field the result text reads. Fields a row leaves
// out keep the RecordCase defaults, so a plain RecordCase{} is a successful read of an
// unfiscalised device that wrote something.
CEcrPassport recordOf(const RecordCase &c)
{
    CEcrPassport r;
    r.ResultCode = c.result;
    r.LastCommand = c.lastCommand;
    r.CommandData = c.commandData;
    r.ResponseData = c.responseData;
    r.DeviceError = c.deviceError;
    r.StatusA = c.statusA;
    r.StatusB = c.statusB;
    r.ErrorText = c.errorText;
    r.PortErrorText = c.portErrorText;
    r.Fiscalization.DeviceErrorClass = c.errorClass;
    r.Fiscalised = c.fiscalised;
    r.Fiscalization.SendCertificates = c.sendCertificates;
    r.Fiscalization.CertificatesSent = c.certificatesSent;
    r.Fiscalization.FiscaliseMode = c.fiscalise;
    r.Fiscalization.Written = c.written;
    return r;
}

// The text for a default record: result 0 and not fiscalised. Note rows add their note lines after
// it.
const QString notFiscalisedOk = u"Operation OK\r\nDevice Fiscal Status - Not fiscalized."_s;
// The sentence for a missing answer, quoted and followed by one space like every entry that comes
// from a result bit.
const QString noResponse =
    u"\"Not Responding. Communication error!\r\n\r\nPlease, check POWER, CONNECTIONS, is ECR in work mode?\" "_s;

} // namespace

// QTest data columns need RecordCase to be a registered metatype.
Q_DECLARE_METATYPE(RecordCase)

class TestResultTexts : public QObject
{
    Q_OBJECT

private slots:
    void resultText_data();
    void resultText();
    void errorClassNames_data();
    void errorClassNames();
    void inTheChosenLanguage_data();
    void inTheChosenLanguage();
    void cleanup();
};

// Columns are the record, the exact expected text, whether the operation counts as a success, and
// whether the caller should reset its record.
void TestResultTexts::resultText_data()
{
    QTest::addColumn<RecordCase>("record");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("reset");

    // A failure that has a last command opens with that command's code in hex, its data and the
    // response. It then gives the error entries and a closing line break.
    QTest::newRow("no answer to 0x4A")
        << RecordCase{.result = ResultNoAnswer, .lastCommand = protocol::Status}
        << u"Last sent command: '0x4A' ''. Response: ''\r\nError: \r\n"_s + noResponse + u"\r\n"_s << false << true;
    // With no bits, no status and no error class, the text is the OK line plus the device's fiscal
    // state, and the record is kept.
    QTest::newRow("success, not fiscalised") << RecordCase{} << notFiscalisedOk << true << false;
    QTest::newRow("success, fiscalised") << RecordCase{.fiscalised = true}
                                         << u"Operation OK\r\nDevice Fiscal Status - Fiscalized."_s << true << false;
    // A registration that found the device fiscalised already and wrote nothing says so, ended well or not.
    const QString nothingWritten = u"The device was already fiscalized: nothing was written to it."_s;
    // The "nothing written" line needs all three: fiscalise mode, fiscalised, and written false.
    QTest::newRow("fiscalised already, nothing written")
        << RecordCase{.fiscalised = true, .fiscalise = true, .written = false}
        << u"Operation OK\r\nDevice Fiscal Status - Fiscalized.\r\n"_s + nothingWritten << true << false;
    // Here written keeps its default of true, so no "nothing written" line appears.
    QTest::newRow("registered by this operation") << RecordCase{.fiscalised = true, .fiscalise = true}
                                                  << u"Operation OK\r\nDevice Fiscal Status - Fiscalized."_s << true
                                                  << false;
    // The line is added even after a failure: the serial mismatch entry is followed by a blank
    // line and then the sentence.
    QTest::newRow("fiscalised already, another serial, nothing written")
        << RecordCase{.result = ResultSerialMismatch, .lastCommand = protocol::Identification, .commandData = u"I"_s,
                      .fiscalised = true, .fiscalise = true, .written = false}
        << u"Last sent command: '0x5A' 'I'. Response: ''\r\nError: \r\n\"Data Verification Failed\" \r\n\r\n"_s
               + nothingWritten
        << false << true;
    // written is false but fiscalise is not set, so the line stays out.
    QTest::newRow("a read writes nothing and says nothing of it")
        << RecordCase{.fiscalised = true, .written = false} << u"Operation OK\r\nDevice Fiscal Status - Fiscalized."_s
        << true << false;
    // The frame limit in the entry is part of the expected text; this row only checks that it is
    // shown.
    QTest::newRow("data too long for one frame")
        << RecordCase{.result = ResultFrameTooLong, .lastCommand = protocol::RegistrationRecord, .commandData = u"x"_s}
        << u"Last sent command: '0x62' 'x'. Response: ''\r\nError: \r\n\"Data too long for one frame (at most 219 "
           "bytes): nothing was sent\" \r\n"_s
        << false << true;
    // ResultNotFiscalised on its own adds a quoted note under the OK text and counts as success.
    // No command line is shown even though a last command is set.
    QTest::newRow("0x10 alone is a note")
        << RecordCase{.result = ResultNotFiscalised, .lastCommand = protocol::Parameter}
        << notFiscalisedOk + u"\r\n\"Not Fiscalized\" \r\n"_s << true << false;
    // An unnamed bit alone is a note too. Its entry prints the result code in decimal, so 0x2000
    // appears as 8192.
    QTest::newRow("unnamed bit alone: catch-all note")
        << RecordCase{.result = 0x2000} << notFiscalisedOk + u"\r\n\"Error: 8192\" \r\n"_s << true << false;
    // an answer cut off after 1024 bytes is a failure, not "Operation OK"
    QTest::newRow("overflow alone fails")
        << RecordCase{.result = ResultOverflow, .lastCommand = protocol::Parameter, .commandData = u"P200"_s}
        << u"Last sent command: '0xC2' 'P200'. Response: ''\r\nError: \r\n\"Error: -2147483648\" \r\n"_s << false << true;
    // The code is printed as a signed 32-bit number. Overflow alone gave -2147483648, and with the
    // 0x10 note bit the sum gives -2147483632. The note entry follows after a blank line.
    QTest::newRow("overflow with a note fails")
        << RecordCase{.result = ResultOverflow | ResultNotFiscalised}
        << u"\"Error: -2147483632\" \r\n\r\n\"Not Fiscalized\" \r\n"_s << false << true;
    // Overflow together with ResultIncomplete is not printed as two entries; this row expects one
    // unknown-error entry only.
    QTest::newRow("overflow with incomplete: one entry")
        << RecordCase{.result = ResultOverflow | ResultIncomplete} << u"\"ERR_UNKNOWN\" \r\n"_s << false << true;
    // The application title from the context is put into the unsent-data note. The note follows
    // the no-answer entry after a blank line.
    QTest::newRow("unsent-data note names the application")
        << RecordCase{.result = ResultNoAnswer | 0x4}
        << noResponse + u"\r\n\r\n\"Error Unsent data to Kassonic!!!\" \r\n"_s << false << true;
    // The bits are set as checksum, stopped and NAK. The text lists them in the order of its own
    // table: stopped, NAK, checksum.
    QTest::newRow("rows in table order")
        << RecordCase{.result = ResultChecksum | ResultStopped | ResultNak}
        << u"\"Stopped by user\" \"NAK\" \"Invalid CS\" \r\n"_s << false << true;
    // With only StatusA set, the status is shown as 12 hex digits. The error byte is the top byte
    // of StatusA, named and then given in decimal and hex: 0x05000000 gives byte 5.
    QTest::newRow("error byte 5") << RecordCase{.statusA = 0x05000000}
                                  << u"0x000005000000: ErrCode or Overflow: Turnover Amount Zero (5 0x05)."_s << false
                                  << true;
    // A non-empty ErrorText takes the place of the table's name for the error byte.
    QTest::newRow("error byte 5 with ErrorText")
        << RecordCase{.statusA = 0x05000000, .errorText = u"X"_s}
        << u"0x000005000000: ErrCode or Overflow: X (5 0x05)."_s << false << true;
    QTest::newRow("error byte 200") << RecordCase{.statusA = 0xC8000000}
                                    << u"0x0000C8000000: ErrCode or Overflow: No paper (200 0xC8)."_s << false << true;
    // 0x90 has no entry in the error-byte table, so the name is left empty before the numbers.
    QTest::newRow("error byte 0x90") << RecordCase{.statusA = 0x90000000}
                                     << u"0x000090000000: ErrCode or Overflow: (144 0x90)."_s << false << true;
    // The 12 digits are the low 16 bits of StatusB followed by StatusA: 0x21 and 0x01010021 give
    // 0x002101010021. The names of the set bits come first, then the error byte (1) on its own
    // line.
    QTest::newRow("status bits in table order, then the error byte")
        << RecordCase{.statusA = 0x01010021, .statusB = 0x21}
        << u"0x002101010021: 'Common Error' 'Syntax error' 'Common Error 4,5' 'Error writing FM' 'No paper' "
           "\r\nErrCode or Overflow: Sale Overflow (1 0x01)."_s
        << false << true;
    // The top bit of StatusB suppresses the status entirely, so the row reads as a plain success.
    QTest::newRow("StatusB top bit suppresses the status")
        << RecordCase{.statusA = 0x05000021, .statusB = 0x80000021} << notFiscalisedOk << true << false;
    // A device error is shown as a quoted number. The error class name follows it, with the
    // command line in front.
    QTest::newRow("device error and error class")
        << RecordCase{.lastCommand = protocol::Parameter, .commandData = u"P1,123"_s, .responseData = u"F\t606"_s, .deviceError = 7,
                      .errorClass = 606}
        << u"Last sent command: '0xC2' 'P1,123'. Response: 'F\t606'\r\nError: \r\n\"Error: 7\" Error Timeout "_s
        << false << true;
    // A class without a name is shown as its number in parentheses.
    QTest::newRow("class 615 has no name") << RecordCase{.errorClass = 615} << u"(615)."_s << false << true;
    QTest::newRow("class 606") << RecordCase{.errorClass = 606} << u"Error Timeout "_s << false << true;
    // The Tanzanian page prefixes the class name but still has no name for 615.
    QTest::newRow("class 606 on the Tanzanian page")
        << RecordCase{.errorClass = 606, .tanzanian = true} << u"TRA Error Timeout "_s << false << true;
    QTest::newRow("class 615 on the Tanzanian page")
        << RecordCase{.errorClass = 615, .tanzanian = true} << u"(615)."_s << false << true;
    // The port error text goes first. In this row, with its last command, no command line appears,
    // only the port failure entry.
    QTest::newRow("port error text in front")
        << RecordCase{.result = ResultPortOpenFailed, .lastCommand = protocol::ProductInfo, .portErrorText = u"Port vanished"_s}
        << u"Port vanished\r\n\r\n\"Communication error!\r\nPlease, check COM port settings.\r\n Not connected\" \r\n"_s
        << false << true;
    // In the Kazakh view, the value of parameter 7 is replaced by eight stars. The five digits
    // here still become eight.
    QTest::newRow("Kazakh inspector password masked")
        << RecordCase{.result = ResultNoAnswer, .lastCommand = protocol::Parameter, .commandData = u"P7,12345"_s, .kazakh = true}
        << u"Last sent command: '0xC2' 'P7,********'. Response: ''\r\nError: \r\n"_s + noResponse + u"\r\n"_s << false
        << true;
    // Masking compares the whole parameter number, so P70 is not taken for P7.
    QTest::newRow("other Kazakh parameters shown")
        << RecordCase{.result = ResultNoAnswer, .lastCommand = protocol::Parameter, .commandData = u"P70,1"_s, .kazakh = true}
        << u"Last sent command: '0xC2' 'P70,1'. Response: ''\r\nError: \r\n"_s + noResponse + u"\r\n"_s << false
        << true;
    // For the certificates command, an F piece is masked with one star per character: 20
    // characters become 20 stars.
    QTest::newRow("key piece masked")
        << RecordCase{.result = ResultNoAnswer, .lastCommand = protocol::Certificates, .commandData = u"F3,MIIEowIBAAKCAQEAx8Kq"_s}
        << u"Last sent command: '0xC4' 'F3,"_s + QString(20, u'*') + u"'. Response: ''\r\nError: \r\n"_s + noResponse
               + u"\r\n"_s
        << false << true;
    // A C piece of the certificates command is masked as well.
    QTest::newRow("closing checksum masked")
        << RecordCase{.result = ResultNoAnswer, .lastCommand = protocol::Certificates, .commandData = u"C2,1A2B3C4D"_s}
        << u"Last sent command: '0xC4' 'C2,********'. Response: ''\r\nError: \r\n"_s + noResponse + u"\r\n"_s
        << false << true;
    // The same F prefix on another command is shown as sent.
    QTest::newRow("other commands' F data shown")
        << RecordCase{.result = ResultNoAnswer, .lastCommand = protocol::FreeFiscalRecords, .commandData = u"F1,2"_s}
        << u"Last sent command: '0x44' 'F1,2'. Response: ''\r\nError: \r\n"_s + noResponse + u"\r\n"_s << false
        << true;
    // The device question answered No after the reads (0x3E the last of them): nothing was sent.
    QTest::newRow("No to the device question names no command")
        << RecordCase{.result = ResultNotConfirmed, .lastCommand = protocol::ReadClock, .responseData = u"240512"_s}
        << u"\"Nothing was sent: the device does not match the form, and the question was answered No.\" \r\n"_s
        << false << true;
    // When certificates were to be sent and were sent, the text is only the p12 line, and the
    // ResultNotFiscalised note is dropped.
    QTest::newRow("p12 sent: only the p12 line")
        << RecordCase{.result = ResultNotFiscalised, .sendCertificates = true, .certificatesSent = true}
        << u"p12 file successfully sent to ECR."_s << true << false;
    // A p12 run that did not send fails without asking for the record to be reset.
    QTest::newRow("p12 not sent is no success")
        << RecordCase{.sendCertificates = true} << u"Failed to send p12 file to ECR."_s << false << false;
    // Any failure bit outranks the p12 lines and gives the usual failure text and reset.
    QTest::newRow("p12 with an error takes the failure path")
        << RecordCase{.result = ResultChecksum, .sendCertificates = true, .certificatesSent = true}
        << u"\"Invalid CS\" \r\n"_s << false << true;
}

void TestResultTexts::resultText()
{
    QFETCH(RecordCase, record);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(bool, reset);

    // appTitle is the name the unsent-data note uses.
    ResultContext context;
    context.tanzanianView = record.tanzanian;
    context.kazakhView = record.kazakh;
    context.appTitle = u"Kassonic"_s;
    const OperationResult result = ResultTexts::build(recordOf(record), context);
    QCOMPARE(result.text, text);
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.resetRecord, reset);
}

// The rows probe each edge: 600 and 612 named, 613 not, 620 named, 629 not, 636 named, 637 not,
// 599 not. Together they bound the named ranges the lookup keeps.
void TestResultTexts::errorClassNames_data()
{
    QTest::addColumn<int>("errorClass");
    QTest::addColumn<QString>("name");
    QTest::newRow("600") << 600 << u"Error Base "_s;
    QTest::newRow("612") << 612 << u"Error CRC "_s;
    // An unnamed class gives an empty QString; it is not a placeholder text.
    QTest::newRow("613") << 613 << QString();
    QTest::newRow("619") << 619 << QString();
    QTest::newRow("620") << 620 << u"Error Command File "_s;
    QTest::newRow("629") << 629 << QString();
    QTest::newRow("636") << 636 << u"Error NAK "_s;
    QTest::newRow("637") << 637 << QString();
    QTest::newRow("599") << 599 << QString();
}

void TestResultTexts::errorClassNames()
{
    QFETCH(int, errorClass);
    QFETCH(QString, name);
    QCOMPARE(ResultTexts::errorClassName(errorClass), name);
}

// The same texts in the chosen language: each table switches by the language
// rule, numbers and codes stay plain digits whatever the locale.
void TestResultTexts::inTheChosenLanguage_data()
{
    // languageNumber is handed to texts::selectLanguage; each row's name gives the language it
    // picks.
    QTest::addColumn<int>("languageNumber");
    QTest::addColumn<RecordCase>("record");
    QTest::addColumn<QString>("text");

    // Tables with no entries for a language fall back to English word by word, so "Response" stays
    // English among the Czech words.
    QTest::newRow("cs, no answer (no Czech protocol words)")
        << 1029 << RecordCase{.result = ResultNoAnswer, .lastCommand = protocol::Status}
        << u"Poslední odeslaný příkaz: '0x4A' ''. Response: ''\r\nChyba: \r\n\"Neodpovídá. Chyba komunikace!\r\n\r\n"
           "Zkontrolujte prosím NAPÁJENÍ a PŘIPOJENÍ. Je ECR v pracovním režimu?\" \r\n"_s;
    QTest::newRow("ru, no answer")
        << 1049 << RecordCase{.result = ResultNoAnswer, .lastCommand = protocol::Status}
        << u"Последняя отправленная команда: '0x4A' ''. Ответ: ''\r\nОшибка: \r\n\"Нет ответа. Ошибка связи!\r\n\r\n"
           "Проверьте ПИТАНИЕ и ПОДКЛЮЧЕНИЕ. Находится ли ККМ в рабочем режиме?\" \r\n"_s;
    // 12345 is printed as plain digits with no group separator, even though the Czech locale is
    // set by default.
    QTest::newRow("cs, device error number not grouped")
        << 1029
        << RecordCase{.lastCommand = protocol::Parameter, .commandData = u"P1,x"_s, .responseData = u"F"_s, .deviceError = 12345}
        << u"Poslední odeslaný příkaz: '0xC2' 'P1,x'. Response: 'F'\r\nChyba: \r\n\"Chyba: 12345\" "_s;
    QTest::newRow("pl, error byte 5")
        << 1045 << RecordCase{.statusA = 0x05000000}
        << u"0x000005000000: Kod błędu lub przepełnienie: Zerowa kwota obrotu (5 0x05)."_s;
    // The frame words are Czech but the error-byte name comes from the English table.
    QTest::newRow("cs, error byte 5 (no Czech status bytes)")
        << 1029 << RecordCase{.statusA = 0x05000000}
        << u"0x000005000000: Kód chyby nebo přetečení: Turnover Amount Zero (5 0x05)."_s;
    // Bits 16 and 18 of StatusA give 0x000000050000, and their names in table order.
    QTest::newRow("bg, paper status bits")
        << 1026 << RecordCase{.statusA = (1u << 16) | (1u << 18)}
        << u"0x000000050000: 'Няма хартия за контролната лента' 'Няма хартия' "_s;
    // A fiscalised record with the not-fiscalised note is still a success. The OK line, the state
    // and the note are all translated.
    QTest::newRow("es, fiscalised with a note")
        << 3082 << RecordCase{.result = ResultNotFiscalised, .fiscalised = true}
        << u"Operación OK\r\nEstado fiscal del dispositivo - Fiscalizado.\r\n\"No fiscalizado\" \r\n"_s;
    QTest::newRow("zh, success") << 2052 << RecordCase{}
                                 << u"操作 OK\r\n设备税控状态 - 未初始化."_s;
    // Chinese has the unsent-data note but not the note for 0x10, which falls back to English.
    QTest::newRow("zh, unsent data note (no Chinese device errors)")
        << 2052 << RecordCase{.result = 0x4u | ResultNotFiscalised} // 0x4: data left unsent
        << u"操作 OK\r\n设备税控状态 - 未初始化.\r\n\"错误 有数据未发送到 Kassonic！！！\" \"Not Fiscalized\" \r\n"_s;
}

// Only the text is compared here; the ok and reset flags were covered by resultText.
void TestResultTexts::inTheChosenLanguage()
{
    QFETCH(int, languageNumber);
    QFETCH(RecordCase, record);
    // Both the text language and the default QLocale are switched, so number formatting would
    // follow the locale if the code used it.
    QLocale::setDefault(platform::languageid::localeOf(texts::selectLanguage(languageNumber)));
    ResultContext context;
    context.appTitle = u"Kassonic"_s;
    QTEST(ResultTexts::build(recordOf(record), context).text, "text");
}

// Runs after every row. It restores English and the C locale so that no row's language leaks into
// the next.
void TestResultTexts::cleanup()
{
    texts::selectLanguage(1033);
    QLocale::setDefault(QLocale::c());
}

QTEST_GUILESS_MAIN(TestResultTexts)
#include "test_resulttexts.moc"
