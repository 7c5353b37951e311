/*
 * Holds fixed protocol captions for six languages and chooses among them. english() fills every
 * field it knows of a ProtocolTexts. Each other language starts from a copy of it and overwrites
 * what it translates, so any field a language leaves alone keeps its English text. of() maps a
 * language code to one of these builders, languageOfCountry() reads a country's protocol language
 * from the country list, and kind() turns a stored operation kind into the chosen table's word for
 * it.
 */
#include "history/print/ProtocolTexts.h"

#include "history/HistoryRow.h"
#include "protocol/CountryList.h"

using namespace Qt::Literals::StringLiterals;

namespace history {

namespace {

// This is the base table that every other builder copies. A field added to ProtocolTexts needs its
// English text here to appear in the languages that do not set it themselves.
ProtocolTexts english()
{
    ProtocolTexts t;
    // language records which table was built, so a caller of of() with an unrecognised code can
    // see that English was chosen.
    t.language = u"en"_s;
    t.title = u"Service protocol"_s;
    t.program = u"Program"_s;
    t.version = u"version"_s;
    t.technician = u"Technician"_s;
    t.company = u"Service company"_s;
    t.dateTime = u"Date and time"_s;
    t.operationId = u"Operation id"_s;
    t.duration = u"Duration"_s;
    // seconds is the unit shown after a duration. Several languages below leave it at this value.
    t.seconds = u"s"_s;
    t.device = u"Device"_s;
    t.model = u"Model"_s;
    t.firmware = u"Firmware"_s;
    t.serial = u"Serial number"_s;
    t.fiscalMemory = u"Fiscal memory number"_s;
    t.countryNo = u"Country number"_s;
    // The three state words that follow cover a state that is true, false or not known.
    t.fiscalBefore = u"Fiscal state before"_s;
    t.fiscalAfter = u"Fiscal state after"_s;
    t.fiscalised = u"fiscalised"_s;
    t.notFiscalised = u"not fiscalised"_s;
    t.unknown = u"unknown"_s;
    t.page = u"Country page"_s;
    t.layout = u"layout"_s;
    t.operation = u"Operation"_s;
    t.valuesWritten = u"Values written"_s;
    t.noValues = u"none"_s;
    t.valueName = u"Item"_s;
    t.value = u"Value"_s;
    t.result = u"Result"_s;
    // success and failure, together with outcomeUnknown further down, are the three result words:
    // completed, failed, or not known because the program ended first.
    t.success = u"completed successfully"_s;
    t.failure = u"failed"_s;
    t.resultCode = u"result code"_s;
    t.deviceError = u"device error"_s;
    t.clockCheck = u"Clock check"_s;
    // clockInStep, clockAhead and clockBehind each carry one %1 for a number of seconds, and every
    // translation below keeps exactly one %1. A text without it would drop the number when arg
    // fills it.
    t.clockInStep = u"device clock in step with the PC clock (%1 s)"_s;
    t.clockAhead = u"device clock %1 s ahead of the PC clock"_s;
    t.clockBehind = u"device clock %1 s behind the PC clock"_s;
    // clockNotRead and clockSet take no number.
    t.clockNotRead = u"the device clock was not read"_s;
    t.clockSet = u"the device clock was set to the PC clock"_s;
    t.signatureTechnician = u"Technician's signature"_s;
    t.signatureOwner = u"Owner's signature"_s;
    t.dateLine = u"Date"_s;
    // Each kind word pairs with a kind constant in kind(). A new operation kind needs a field here
    // and an entry there, or it is shown as stored.
    t.kindRead = u"read"_s;
    t.kindRegistration = u"registration"_s;
    t.kindDeregistration = u"deregistration"_s;
    t.kindClosure = u"closure"_s;
    t.kindPremises = u"business premises data"_s;
    t.kindCertificates = u"certificate transfer"_s;
    t.kindClock = u"clock set"_s;
    t.valuesNotWritten = u"Values not written"_s;
    t.fate = u"What happened"_s;
    // fateRefused takes the device's error number in %1. The other fate texts take no argument.
    t.fateRefused = u"refused by the device (error %1)"_s;
    // fateUnanswered and fateUnknown are kept apart. The first is for a value that went out
    // without a reply; the second is for a value whose fate was never settled because the
    // operation did not finish.
    t.fateUnanswered = u"sent, but the device did not answer: it may hold it"_s;
    t.fateNotSent = u"not sent"_s;
    t.fateUnknown = u"not known: the operation did not reach its end"_s;
    t.outcomeUnknown = u"outcome unknown: the program ended before the operation did"_s;
    // parameter takes a parameter's index in %1.
    t.parameter = u"Parameter %1"_s;
    // closing and operationKind caption two particular parameters that get their own words instead
    // of the numbered parameter text.
    t.closing = u"Closing of the registration data"_s;
    t.operationKind = u"Kind of operation"_s;
    // record names a value made of several fields. The three texts after it name fixed values that
    // are listed by name rather than by command code.
    t.record = u"Registration record"_s;
    t.clientCertificate = u"Client certificate"_s;
    t.privateKey = u"Private key"_s;
    t.serverCertificate = u"Server certificate"_s;
    return t;
}

ProtocolTexts czech()
{
    // Czech keeps program, model and seconds from english(). firmware is assigned explicitly, with
    // the same text as in English.
    ProtocolTexts t = english();
    // Each builder's language code is the one of() compares against, so language always names the
    // branch that produced the table.
    t.language = u"cs"_s;
    t.title = u"Servisní protokol"_s;
    t.version = u"verze"_s;
    t.technician = u"Technik"_s;
    t.company = u"Servisní firma"_s;
    t.dateTime = u"Datum a čas"_s;
    t.operationId = u"Identifikátor operace"_s;
    t.duration = u"Trvání"_s;
    t.device = u"Zařízení"_s;
    t.firmware = u"Firmware"_s;
    t.serial = u"Výrobní číslo"_s;
    t.fiscalMemory = u"Číslo fiskální paměti"_s;
    t.countryNo = u"Číslo země"_s;
    t.fiscalBefore = u"Fiskální stav před"_s;
    t.fiscalAfter = u"Fiskální stav po"_s;
    t.fiscalised = u"fiskalizováno"_s;
    t.notFiscalised = u"nefiskalizováno"_s;
    t.unknown = u"neznámý"_s;
    t.page = u"Stránka země"_s;
    t.layout = u"rozvržení"_s;
    t.operation = u"Operace"_s;
    t.valuesWritten = u"Zapsané hodnoty"_s;
    t.noValues = u"žádné"_s;
    t.valueName = u"Položka"_s;
    t.value = u"Hodnota"_s;
    t.result = u"Výsledek"_s;
    t.success = u"úspěšně dokončeno"_s;
    t.failure = u"selhalo"_s;
    t.resultCode = u"kód výsledku"_s;
    t.deviceError = u"chyba zařízení"_s;
    t.clockCheck = u"Kontrola hodin"_s;
    t.clockInStep = u"hodiny zařízení souhlasí s hodinami PC (%1 s)"_s;
    t.clockAhead = u"hodiny zařízení jdou o %1 s napřed oproti PC"_s;
    t.clockBehind = u"hodiny zařízení jdou o %1 s pozadu oproti PC"_s;
    t.clockNotRead = u"hodiny zařízení nebyly přečteny"_s;
    t.clockSet = u"hodiny zařízení byly nastaveny podle PC"_s;
    t.signatureTechnician = u"Podpis technika"_s;
    t.signatureOwner = u"Podpis majitele"_s;
    t.dateLine = u"Datum"_s;
    t.kindRead = u"čtení"_s;
    t.kindRegistration = u"registrace"_s;
    t.kindDeregistration = u"deregistrace"_s;
    t.kindClosure = u"uzavření"_s;
    t.kindPremises = u"údaje o provozovně"_s;
    t.kindCertificates = u"přenos certifikátů"_s;
    t.kindClock = u"nastavení hodin"_s;
    t.valuesNotWritten = u"Nezapsané hodnoty"_s;
    t.fate = u"Co se stalo"_s;
    // As in English, the Czech refusal text keeps one %1 for the device error.
    t.fateRefused = u"zařízení odmítlo (chyba %1)"_s;
    t.fateUnanswered = u"odesláno, ale zařízení neodpovědělo: mohlo ji převzít"_s;
    t.fateNotSent = u"neodesláno"_s;
    t.fateUnknown = u"neznámo: operace nedoběhla do konce"_s;
    t.outcomeUnknown = u"výsledek neznámý: program skončil dříve než operace"_s;
    t.parameter = u"Parametr %1"_s;
    t.closing = u"Uzavření registračních údajů"_s;
    t.operationKind = u"Druh operace"_s;
    t.record = u"Registrační záznam"_s;
    t.clientCertificate = u"Klientský certifikát"_s;
    t.privateKey = u"Soukromý klíč"_s;
    t.serverCertificate = u"Certifikát serveru"_s;
    return t;
}

ProtocolTexts greek()
{
    // Greek overwrites every field english() sets except seconds, which stays as the English unit.
    ProtocolTexts t = english();
    t.language = u"el"_s;
    t.title = u"Πρωτόκολλο τεχνικής υπηρεσίας"_s;
    t.program = u"Πρόγραμμα"_s;
    t.version = u"έκδοση"_s;
    t.technician = u"Τεχνικός"_s;
    t.company = u"Εταιρεία τεχνικής υποστήριξης"_s;
    t.dateTime = u"Ημερομηνία και ώρα"_s;
    t.operationId = u"Αναγνωριστικό εργασίας"_s;
    t.duration = u"Διάρκεια"_s;
    t.device = u"Συσκευή"_s;
    t.model = u"Μοντέλο"_s;
    t.firmware = u"Υλικολογισμικό"_s;
    t.serial = u"Σειριακός αριθμός"_s;
    t.fiscalMemory = u"Αριθμός φορολογικής μνήμης"_s;
    t.countryNo = u"Αριθμός χώρας"_s;
    t.fiscalBefore = u"Φορολογική κατάσταση πριν"_s;
    t.fiscalAfter = u"Φορολογική κατάσταση μετά"_s;
    t.fiscalised = u"φορολογημένη"_s;
    t.notFiscalised = u"μη φορολογημένη"_s;
    t.unknown = u"άγνωστη"_s;
    t.page = u"Σελίδα χώρας"_s;
    t.layout = u"διάταξη"_s;
    t.operation = u"Εργασία"_s;
    t.valuesWritten = u"Τιμές που γράφτηκαν"_s;
    t.noValues = u"καμία"_s;
    t.valueName = u"Στοιχείο"_s;
    t.value = u"Τιμή"_s;
    t.result = u"Αποτέλεσμα"_s;
    t.success = u"ολοκληρώθηκε επιτυχώς"_s;
    t.failure = u"απέτυχε"_s;
    t.resultCode = u"κωδικός αποτελέσματος"_s;
    t.deviceError = u"σφάλμα συσκευής"_s;
    t.clockCheck = u"Έλεγχος ρολογιού"_s;
    // The Greek clock texts keep their %1 and the unit "s" in the same order as the English ones.
    t.clockInStep = u"το ρολόι της συσκευής συμφωνεί με το ρολόι του Η/Υ (%1 s)"_s;
    t.clockAhead = u"το ρολόι της συσκευής πάει %1 s μπροστά από τον Η/Υ"_s;
    t.clockBehind = u"το ρολόι της συσκευής πάει %1 s πίσω από τον Η/Υ"_s;
    t.clockNotRead = u"το ρολόι της συσκευής δεν διαβάστηκε"_s;
    t.clockSet = u"το ρολόι της συσκευής ρυθμίστηκε με το ρολόι του Η/Υ"_s;
    t.signatureTechnician = u"Υπογραφή τεχνικού"_s;
    t.signatureOwner = u"Υπογραφή ιδιοκτήτη"_s;
    t.dateLine = u"Ημερομηνία"_s;
    t.kindRead = u"ανάγνωση"_s;
    t.kindRegistration = u"φορολόγηση"_s;
    t.kindDeregistration = u"αποφορολόγηση"_s;
    t.kindClosure = u"κλείσιμο"_s;
    t.kindPremises = u"στοιχεία καταστήματος"_s;
    t.kindCertificates = u"μεταφορά πιστοποιητικών"_s;
    t.kindClock = u"ρύθμιση ρολογιού"_s;
    t.valuesNotWritten = u"Τιμές που δεν γράφτηκαν"_s;
    t.fate = u"Τι συνέβη"_s;
    t.fateRefused = u"απορρίφθηκε από τη συσκευή (σφάλμα %1)"_s;
    t.fateUnanswered = u"στάλθηκε, αλλά η συσκευή δεν απάντησε: ίσως την έχει"_s;
    t.fateNotSent = u"δεν στάλθηκε"_s;
    t.fateUnknown = u"άγνωστο: η εργασία δεν ολοκληρώθηκε"_s;
    t.outcomeUnknown = u"άγνωστο αποτέλεσμα: το πρόγραμμα τερμάτισε πριν από την εργασία"_s;
    t.parameter = u"Παράμετρος %1"_s;
    t.closing = u"Κλείσιμο των στοιχείων φορολόγησης"_s;
    t.operationKind = u"Είδος εργασίας"_s;
    t.record = u"Εγγραφή φορολόγησης"_s;
    t.clientCertificate = u"Πιστοποιητικό πελάτη"_s;
    t.privateKey = u"Ιδιωτικό κλειδί"_s;
    t.serverCertificate = u"Πιστοποιητικό διακομιστή"_s;
    return t;
}

ProtocolTexts russian()
{
    // Russian overwrites every field english() sets, including the unit of seconds.
    ProtocolTexts t = english();
    t.language = u"ru"_s;
    t.title = u"Сервисный протокол"_s;
    t.program = u"Программа"_s;
    t.version = u"версия"_s;
    t.technician = u"Техник"_s;
    t.company = u"Сервисная организация"_s;
    t.dateTime = u"Дата и время"_s;
    t.operationId = u"Идентификатор операции"_s;
    t.duration = u"Длительность"_s;
    // The Russian unit replaces the English one. clockInStep below uses the same unit after its
    // %1.
    t.seconds = u"с"_s;
    t.device = u"Устройство"_s;
    t.model = u"Модель"_s;
    t.firmware = u"Прошивка"_s;
    t.serial = u"Заводской номер"_s;
    t.fiscalMemory = u"Номер фискальной памяти"_s;
    t.countryNo = u"Номер страны"_s;
    t.fiscalBefore = u"Фискальное состояние до"_s;
    t.fiscalAfter = u"Фискальное состояние после"_s;
    t.fiscalised = u"фискализировано"_s;
    t.notFiscalised = u"не фискализировано"_s;
    t.unknown = u"неизвестно"_s;
    t.page = u"Страница страны"_s;
    t.layout = u"вариант"_s;
    t.operation = u"Операция"_s;
    t.valuesWritten = u"Записанные значения"_s;
    t.noValues = u"нет"_s;
    t.valueName = u"Параметр"_s;
    t.value = u"Значение"_s;
    t.result = u"Результат"_s;
    t.success = u"успешно завершено"_s;
    t.failure = u"не выполнено"_s;
    t.resultCode = u"код результата"_s;
    t.deviceError = u"ошибка устройства"_s;
    t.clockCheck = u"Проверка часов"_s;
    t.clockInStep = u"часы устройства совпадают с часами ПК (%1 с)"_s;
    t.clockAhead = u"часы устройства спешат на %1 с относительно ПК"_s;
    t.clockBehind = u"часы устройства отстают на %1 с от ПК"_s;
    t.clockNotRead = u"часы устройства не прочитаны"_s;
    t.clockSet = u"часы устройства установлены по часам ПК"_s;
    t.signatureTechnician = u"Подпись техника"_s;
    t.signatureOwner = u"Подпись владельца"_s;
    t.dateLine = u"Дата"_s;
    t.kindRead = u"чтение"_s;
    t.kindRegistration = u"регистрация"_s;
    t.kindDeregistration = u"снятие с регистрации"_s;
    t.kindClosure = u"закрытие"_s;
    t.kindPremises = u"данные о торговой точке"_s;
    t.kindCertificates = u"передача сертификатов"_s;
    t.kindClock = u"установка часов"_s;
    t.valuesNotWritten = u"Незаписанные значения"_s;
    t.fate = u"Что произошло"_s;
    t.fateRefused = u"отклонено устройством (ошибка %1)"_s;
    t.fateUnanswered = u"отправлено, но устройство не ответило: оно могло его принять"_s;
    t.fateNotSent = u"не отправлено"_s;
    t.fateUnknown = u"неизвестно: операция не завершилась"_s;
    t.outcomeUnknown = u"результат неизвестен: программа завершилась раньше операции"_s;
    t.parameter = u"Параметр %1"_s;
    t.closing = u"Завершение регистрационных данных"_s;
    t.operationKind = u"Вид операции"_s;
    t.record = u"Регистрационная запись"_s;
    t.clientCertificate = u"Сертификат клиента"_s;
    t.privateKey = u"Закрытый ключ"_s;
    t.serverCertificate = u"Сертификат сервера"_s;
    return t;
}

ProtocolTexts slovenian()
{
    // Slovenian keeps program, model, firmware and seconds from english(). Its parameter text
    // matches English but is still set explicitly.
    ProtocolTexts t = english();
    t.language = u"sl"_s;
    t.title = u"Servisni zapisnik"_s;
    t.version = u"različica"_s;
    t.technician = u"Serviser"_s;
    t.company = u"Servisno podjetje"_s;
    t.dateTime = u"Datum in čas"_s;
    t.operationId = u"Oznaka operacije"_s;
    t.duration = u"Trajanje"_s;
    t.device = u"Naprava"_s;
    t.serial = u"Serijska številka"_s;
    t.fiscalMemory = u"Številka davčnega pomnilnika"_s;
    t.countryNo = u"Številka države"_s;
    t.fiscalBefore = u"Davčno stanje prej"_s;
    t.fiscalAfter = u"Davčno stanje potem"_s;
    t.fiscalised = u"fiskalizirana"_s;
    t.notFiscalised = u"ni fiskalizirana"_s;
    t.unknown = u"neznano"_s;
    t.page = u"Stran države"_s;
    t.layout = u"postavitev"_s;
    t.operation = u"Operacija"_s;
    t.valuesWritten = u"Zapisane vrednosti"_s;
    t.noValues = u"nobene"_s;
    t.valueName = u"Postavka"_s;
    t.value = u"Vrednost"_s;
    t.result = u"Rezultat"_s;
    t.success = u"uspešno končano"_s;
    t.failure = u"ni uspelo"_s;
    t.resultCode = u"koda rezultata"_s;
    t.deviceError = u"napaka naprave"_s;
    t.clockCheck = u"Preverjanje ure"_s;
    t.clockInStep = u"ura naprave se ujema z uro računalnika (%1 s)"_s;
    t.clockAhead = u"ura naprave prehiteva uro računalnika za %1 s"_s;
    t.clockBehind = u"ura naprave zaostaja za uro računalnika za %1 s"_s;
    t.clockNotRead = u"ura naprave ni bila prebrana"_s;
    t.clockSet = u"ura naprave je bila nastavljena po uri računalnika"_s;
    t.signatureTechnician = u"Podpis serviserja"_s;
    t.signatureOwner = u"Podpis lastnika"_s;
    t.dateLine = u"Datum"_s;
    t.kindRead = u"branje"_s;
    t.kindRegistration = u"registracija"_s;
    t.kindDeregistration = u"odjava"_s;
    t.kindClosure = u"zaprtje"_s;
    t.kindPremises = u"podatki o poslovnem prostoru"_s;
    t.kindCertificates = u"prenos potrdil"_s;
    t.kindClock = u"nastavitev ure"_s;
    t.valuesNotWritten = u"Nezapisane vrednosti"_s;
    t.fate = u"Kaj se je zgodilo"_s;
    t.fateRefused = u"naprava je zavrnila (napaka %1)"_s;
    t.fateUnanswered = u"poslano, a naprava ni odgovorila: morda jo je prevzela"_s;
    t.fateNotSent = u"ni poslano"_s;
    t.fateUnknown = u"neznano: operacija se ni končala"_s;
    t.outcomeUnknown = u"izid neznan: program se je končal pred operacijo"_s;
    t.parameter = u"Parameter %1"_s;
    t.closing = u"Zaključek podatkov o registraciji"_s;
    t.operationKind = u"Vrsta operacije"_s;
    t.record = u"Zapis za registracijo"_s;
    t.clientCertificate = u"Potrdilo odjemalca"_s;
    t.privateKey = u"Zasebni ključ"_s;
    t.serverCertificate = u"Potrdilo strežnika"_s;
    return t;
}

ProtocolTexts spanish()
{
    // Spanish keeps firmware and seconds from english().
    ProtocolTexts t = english();
    t.language = u"es"_s;
    t.title = u"Protocolo de servicio"_s;
    t.program = u"Programa"_s;
    t.version = u"versión"_s;
    t.technician = u"Técnico"_s;
    t.company = u"Empresa de servicio"_s;
    t.dateTime = u"Fecha y hora"_s;
    t.operationId = u"Identificador de la operación"_s;
    t.duration = u"Duración"_s;
    t.device = u"Equipo"_s;
    t.model = u"Modelo"_s;
    t.serial = u"Número de serie"_s;
    t.fiscalMemory = u"Número de memoria fiscal"_s;
    t.countryNo = u"Número de país"_s;
    t.fiscalBefore = u"Estado fiscal antes"_s;
    t.fiscalAfter = u"Estado fiscal después"_s;
    t.fiscalised = u"fiscalizado"_s;
    t.notFiscalised = u"no fiscalizado"_s;
    t.unknown = u"desconocido"_s;
    t.page = u"Página del país"_s;
    t.layout = u"diseño"_s;
    t.operation = u"Operación"_s;
    t.valuesWritten = u"Valores escritos"_s;
    t.noValues = u"ninguno"_s;
    t.valueName = u"Elemento"_s;
    t.value = u"Valor"_s;
    t.result = u"Resultado"_s;
    t.success = u"terminado con éxito"_s;
    t.failure = u"falló"_s;
    t.resultCode = u"código de resultado"_s;
    t.deviceError = u"error del equipo"_s;
    t.clockCheck = u"Control del reloj"_s;
    t.clockInStep = u"el reloj del equipo coincide con el del PC (%1 s)"_s;
    t.clockAhead = u"el reloj del equipo va %1 s adelantado respecto al PC"_s;
    t.clockBehind = u"el reloj del equipo va %1 s atrasado respecto al PC"_s;
    t.clockNotRead = u"no se leyó el reloj del equipo"_s;
    t.clockSet = u"el reloj del equipo se ajustó al reloj del PC"_s;
    t.signatureTechnician = u"Firma del técnico"_s;
    t.signatureOwner = u"Firma del propietario"_s;
    t.dateLine = u"Fecha"_s;
    t.kindRead = u"lectura"_s;
    t.kindRegistration = u"registro"_s;
    t.kindDeregistration = u"baja"_s;
    t.kindClosure = u"cierre"_s;
    t.kindPremises = u"datos del local"_s;
    t.kindCertificates = u"transferencia de certificados"_s;
    t.kindClock = u"ajuste del reloj"_s;
    t.valuesNotWritten = u"Valores no escritos"_s;
    t.fate = u"Qué ocurrió"_s;
    t.fateRefused = u"rechazado por el equipo (error %1)"_s;
    t.fateUnanswered = u"enviado, pero el equipo no respondió: puede haberlo tomado"_s;
    t.fateNotSent = u"no enviado"_s;
    t.fateUnknown = u"desconocido: la operación no llegó a su fin"_s;
    t.outcomeUnknown = u"resultado desconocido: el programa terminó antes que la operación"_s;
    t.parameter = u"Parámetro %1"_s;
    t.closing = u"Cierre de los datos de registro"_s;
    t.operationKind = u"Tipo de operación"_s;
    t.record = u"Registro de inscripción"_s;
    t.clientCertificate = u"Certificado de cliente"_s;
    t.privateKey = u"Clave privada"_s;
    t.serverCertificate = u"Certificado del servidor"_s;
    return t;
}

} // namespace

// Only the exact lower-case codes "cs", "el", "ru", "sl" and "es" match. Anything else, such as a
// region form like "cs_CZ" or an upper-case code, yields English. Each call builds a fresh table.
ProtocolTexts ProtocolTexts::of(const QString &language)
{
    if (language == u"cs"_s)
        return czech();
    if (language == u"el"_s)
        return greek();
    if (language == u"ru"_s)
        return russian();
    if (language == u"sl"_s)
        return slovenian();
    if (language == u"es"_s)
        return spanish();
    return english();
}

// A country the list does not know gives English. Otherwise the row's protocolLanguage is returned
// as stored, and of() then matches it or falls back to English.
QString ProtocolTexts::languageOfCountry(const QString &country)
{
    const CountryRow *row = countrylist::find(country);
    return row ? row->protocolLanguage : u"en"_s;
}

QString ProtocolTexts::kind(const QString &stored) const
{
    // The list is built on every call from this object's own fields, so it gives the words of
    // whichever language this ProtocolTexts holds. Seven kinds are mapped.
    const QList<QPair<QString, QString>> kinds = {{kind::Read, kindRead},
                                                  {kind::Registration, kindRegistration},
                                                  {kind::Deregistration, kindDeregistration},
                                                  {kind::Closure, kindClosure},
                                                  {kind::PremisesData, kindPremises},
                                                  {kind::CertificateTransfer, kindCertificates},
                                                  {kind::ClockSet, kindClock}};
    for (const auto &[name, shown] : kinds) {
        if (name == stored)
            return shown;
    }
    // A stored kind outside the seven is returned unchanged rather than empty, so the protocol
    // still names it.
    return stored;
}

} // namespace history
