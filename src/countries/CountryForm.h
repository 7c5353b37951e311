#pragma once

// The country page kit: how a country page is declared.
//
// A country page is
//   1. a form file, src/countries/FormXX.{h,cpp}: a class derived from
//      CountryForm whose FormSpec holds the page's tables (below) and which
//      overrides parameters() (and, where the page needs it, check(),
//      loadTemplate(), loadRecord(), clear(), flow());
//   2. optionally a widget file, src/countries/ui/CFiscViewXX.{h,cpp}: a class
//      derived from CFormView that adds only what the page alone has (a
//      certificate group, a layout switch, its tooltips on its own widgets);
//      without one the generic CFormView shows the form;
//   3. one line in src/protocol/CountryList.h: the code, the form class, the
//      page class (void without a widget file) and the row's fields (view id,
//      country number, protocol language, and the flags that set the country's
//      history kinds and result texts apart; the code page follows from the
//      number). The build includes the form's and the page's headers from the
//      line (src/CMakeLists.txt); start-up, the page and form factories, the
//      history, the protocol, kassonic-cli and the tests read the row. A
//      program that adds a country while it runs (the tests' "XT", tests/xt/)
//      gives countrylist::add() the row with its makeForm instead;
//   4. a simulated device of the country (src/simulator/SimCountry.cpp), which
//      tests/countries/test_countrytable.cpp asks of every line of the list;
//      the manual pages' and README's lists of countries are checked against
//      the list, and kassonic-cli's help takes it from the table.
//
// The tables, written with designated initialisers:
//   FieldSpec   one text field: caption (template key and name in messages),
//               edit kind and allowed set, maximum length, upper-case style,
//               record member (fromRecord/toRecord, or noRecord), place on the
//               page (row/column/span), tooltip, hidden, password, read-only,
//               secret (a key or password: on the page only, never in a template,
//               on the command line or in output; secretVariable: where
//               kassonic-cli takes one the user supplies), input lock (Caption:
//               the edit stays usable, only its caption greys);
//   ChoiceSpec  a radio group, check box, drop-down list or date picker, with its
//               command-line key (--choice KEY=VALUE; --operation=N picks the
//               form's operation choice);
//   LineSpec    one template line in file order (a field, a choice, or a fixed
//               key), and whether it is written and read;
//   CheckSpec   the checks before a send, in order: the rule, the message entry
//               (ConfirmTexts 5 "enter data", 6 "enter all data", or none) and
//               the field or choice the page focuses.
//
// Behaviour a form may override: parameters() (required), targetSerialNo(),
// readParameters() (what Read queues, e.g. 0x95 reads), check() (a check the
// table cannot say), clear(), loadTemplate()/loadRecord() (a split or a date),
// and for the pages that read, confirm and then fiscalise: flow() returning
// SendFlow::ReadConfirmSend, confirmation() (what the dialog shows from the
// record of that read, and whether TIN and VRN are typed again),
// takeConfirmRead() (what the page takes from it) and confirmationRefusal()
// (what the read must have obtained). FiscaliseFlow (countries/FiscaliseFlow.h)
// runs every Send, for the window and kassonic-cli alike: the checks, a read,
// the checks again on what it left, the confirmation once the read has ended
// (or, with FormSpec::readWaitMs, once that time has passed, showing what is
// there; a failed read is shown in it, with "N/A" for what it did not obtain),
// then the fiscalisation of exactly what the confirmation showed; a read the
// form refuses (confirmationRefusal) ends with its reason and nothing is sent. The window asks in a dialog, kassonic-cli on the
// terminal or by --yes.
//
// One rule takes values, typed, from a template or from --set: a value with
// characters the field's edit would drop (outside its set; for an unfiltered
// edit, line ends and other control characters) is refused, naming the field
// and the characters, and the page keeps what it had; an upper-case field
// raises small letters. A TAB in an unfiltered field is kept and never sent:
// the checks see the values as they will be sent.
//
// What the device must be before anything irreversible is sent: a field whose
// value names the device itself sets FieldSpec::compared (DeviceValue::
// FiscalMemoryNo, or DeviceValue::SerialNo for the device's own factory or
// serial number; never an identifier the owner chooses, such as the Czech
// cash-register ID, nor a serial number the command is about to write), and
// FormSpec::fiscalStates says which fiscal state each operation needs (one
// entry per item of the operation choice, or one entry for a page without
// that choice: a registration needs NotFiscalised, a deregistration or closure
// Fiscalised). fillParameters() puts both into the record's
// Fiscalization.Expected; the worker compares them with what the device
// reports after identification and asks before the first irreversible
// command when anything differs. A page that declares nothing is not compared.
// FormSpec::certificateHolderField names the field a Czech certificate must be
// issued to (the DIČ); the transfer refuses a certificate of another holder.
//
// A page with certificates adds a CertificateGroup (ui/CertificateGroup.h,
// Czech scheme with the server certificate, Slovenian without) to its form
// grid and sets CFormView::m_certificates; the transfer leaves the fields as
// typed.
//
// The widget page, kassonic-cli and the contract test
// (tests/countries/test_formcontract.cpp) all work from these tables: a new
// country needs no code in the command line. Shared test set-up for page tests
// is in tests/support/ (SimulatedPort, RefusingPage, waitIdle, missing).

#include "app/Texts.h"
#include "records/DeviceCheck.h"
#include "records/EcrDateTime.h"
#include "records/EcrFiscalization.h"
#include "records/TrmPars.h"
#include "ssl/CertificateExtractor.h"
#include "templates/TemplateFormat.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class CEcrPassport;
class CountryForm;
struct structTrmPars;

/** How a field's edit filters what reaches it (the restricted edits' classes). */
enum class EditKind {
    OwnSet,     ///< CHexEdit with only the characters of FieldSpec::allowed
    Digits,     ///< CHexEdit, "0123456789" (the restricted edit's default class)
    Unfiltered, ///< CHexEdit that lets every character through
    NoPaste,    ///< CEditNoPaste, mode 4: every character, pasting allowed, no context menu
};

/** What the page does with an input while an operation runs. */
enum class InputLock {
    ReadOnly, ///< edits become read-only
    Disable,  ///< the control is disabled
    None,     ///< stays usable
    Caption,  ///< a field's edit stays usable; only its group-box caption greys
};

/** A value the device reports about itself, which a field may be compared with before a send. */
enum class DeviceValue {
    None,           ///< not compared
    FiscalMemoryNo, ///< the device's fiscal memory number
    SerialNo,       ///< the device's own factory or serial number (not one about to be written)
};

/** Where a control sits in the page's form grid. */
struct GridPlace
{
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
};

/** One text field of a country page. */
struct FieldSpec
{
    QString caption;        ///< group-box caption: the template key and the name in messages
    int captionControl = 0; ///< control number of the group box
    int editControl = 0;    ///< control number of the edit
    EditKind kind = EditKind::Digits;
    QString allowed; ///< the own set when kind is OwnSet
    int maxLength = 0;
    bool upperCase = false; ///< small letters arrive as capitals
    bool hidden = false;    ///< neither caption nor edit shows
    bool password = false;  ///< the edit masks its characters
    bool readOnly = false;  ///< only a read or a template fills it
    /**
     * Refused characters are refused again by the checks before a send, not
     * only where a value is taken (template, --set, typing): for a value
     * written to the device as it stands, whatever filled it.
     */
    bool strict = false;
    /**
     * A secret (a key, a password): on the page only. Never written to a
     * template (a template that holds it still fills it), never taken from
     * the command line, shown in output as platform::maskedSecret(), its
     * refused characters never repeated; its parameter node (secretNode()) is
     * marked so that texts, outputs and traces mask it; its copies are wiped.
     */
    bool secret = false;
    /**
     * A secret the user supplies: the environment variable kassonic-cli takes
     * it from when the template leaves it empty (else it asks on the terminal
     * without echo); null: kassonic-cli asks for it nowhere (a read fills it).
     */
    const char *secretVariable = nullptr;
    InputLock lock = InputLock::ReadOnly;
    GridPlace place;
    QString tooltip;     ///< "\r\n" line breaks as written in the page's texts
    QString templateKey; ///< key of its template line when it is not the caption
    /** The field's value in a device record after a read; null: a read leaves it empty. */
    QString (*fromRecord)(const CEcrPassport &record) = nullptr;
    /** Puts the value into the record ((1,1) of the view update); null: nothing. */
    void (*toRecord)(CEcrPassport &record, const QString &value) = nullptr;
    /** Marks a field that has no record member on purpose (the contract test asks for one or this). */
    bool noRecord = false;
    /** The device's own value this field must equal before anything irreversible is sent. */
    DeviceValue compared = DeviceValue::None;
    /** Where a read finds the value on the wire; a secret field's is masked there (in traces and output). */
    structSecretAnswer answer;

    /** The key of the field's template line. */
    QString key() const { return templateKey.isEmpty() ? caption : templateKey; }
    /** The characters the edit lets through; empty for the unfiltered kinds. */
    QString effectiveSet() const;
    /** True when the edit filters nothing. */
    bool unfiltered() const { return kind == EditKind::Unfiltered || kind == EditKind::NoPaste; }
    /** text as the edit would keep it: upper-cased when styled, refused characters (refusedCharacters()) dropped. */
    QString filtered(const QString &text) const;
    /** text in the edit's upper-case style, every character kept (what a read shows). */
    QString styled(const QString &text) const { return upperCase ? text.toUpper() : text; }
    /**
     * The characters of text the edit would drop (after the upper-case style), each once: those
     * outside its set, or for an unfiltered edit the control characters but TAB and the line and
     * paragraph separators (a TAB is kept and never reaches the device).
     */
    QString refusedCharacters(const QString &text) const;
    /**
     * Why the edit would not take text as it stands, naming the field and the
     * characters (a secret's characters are not repeated); empty when it would.
     */
    QString refusal(const QString &text) const;
};

/** The kinds of choice a page offers besides its text fields. */
enum class ChoiceKind {
    Radio,    ///< value: the index of the selected button ("0", "1", ...)
    CheckBox, ///< value: "1" set, "0" clear
    DropDown, ///< value: the selected item's text
    Date,     ///< value: "yyyy-MM-dd", or empty when the date is not valid
};

/** A radio group, check box, drop-down list or date picker. */
struct ChoiceSpec
{
    QString key; ///< command-line key (--choice KEY=VALUE) and, for a check box, its caption
    ChoiceKind kind = ChoiceKind::CheckBox;
    QString caption;           ///< group-box caption; empty: no frame (a check box shows key)
    QStringList items;         ///< radio button captions, or drop-down items
    std::vector<int> controls; ///< control numbers: one per radio button, else one
    int groupControl = 0;      ///< control number of the frame, 0 when none
    QString defaultValue;      ///< a Date defaults to today
    InputLock lock = InputLock::Disable;
    GridPlace place;
    Qt::Alignment align = {}; ///< alignment in its grid cell
    QStringList tooltips;     ///< one per control
};

/** One template line, in file order. */
struct LineSpec
{
    int field = -1;          ///< the field whose value the line holds, or -1
    int choice = -1;         ///< the choice whose value the line holds, or -1
    QString key;             ///< a fixed key; empty: the field's key or the choice's caption/key
    bool write = true;       ///< saving writes it
    bool read = true;        ///< opening reads it
    bool repeatsKey = false; ///< its key is an earlier line's on purpose (the first occurrence wins)
};

/** One check before a send; the first failing check stops the send. */
struct CheckSpec
{
    /** How a check fails. */
    enum Rule {
        Empty,       ///< the field is empty
        ShorterThan, ///< the field holds 1 .. length-1 characters
        NotExactly,  ///< the field is not empty and not exactly length characters
        Custom,      ///< fails(form) is true
    };
    /** The message entries of ConfirmTexts; NoMessage: the page only focuses. */
    static constexpr int EnterData = 5;
    static constexpr int EnterAllData = 6;
    static constexpr int NoMessage = -1;

    int field = -1; ///< the field checked, named and focused
    Rule rule = Empty;
    int length = 0;
    int entry = EnterData; ///< ConfirmTexts entry of the message, or NoMessage
    int choice = -1;       ///< a choice named and focused instead of a field
    /** For Custom: true when the check fails. */
    bool (*fails)(const CountryForm &form) = nullptr;
    /** The check applies only while this is true; null: always. */
    bool (*when)(const CountryForm &form) = nullptr;
};

/** How a page's Fiscalise/Send proceeds. */
enum class SendFlow {
    Direct,          ///< checks, then the fiscalisation
    ReadConfirmSend, ///< checks, a read, the confirmation with what the device reported, then the fiscalisation
};

/** What the confirmation before a fiscalisation shows (CDialogFiscalConfirm). */
struct Confirmation
{
    QString serialLabel; ///< the caption above the serial number
    QString serialNo;    ///< the serial number about to be written
    /** The serial the device reports now, shown below; nullopt: not shown, empty: "N/A". */
    std::optional<QString> deviceSerialNo;
    /** The caption of deviceSerialNo. */
    static QString deviceSerialLabel() { return UiTexts(texts::ui::ReportedByDevice); }
    EcrDateTime time;    ///< the device clock the read reported; not valid shows "N/A"
    QString expectedTin; ///< the values the Tanzanian page has retyped
    QString expectedVrn;
    bool retypeTinVrn = false; ///< the user types TIN and VRN again (and is asked about the EFD clock)
    /** The result text of the read before the confirmation when it failed: shown with it; empty when it did not. */
    QString readFailure;
};

/** The tables of one country page. */
struct FormSpec
{
    QString code; ///< "CZ", ...
    std::span<const FieldSpec> fields;
    std::span<const ChoiceSpec> choices;
    std::span<const LineSpec> lines;
    std::span<const CheckSpec> checks;
    int operationChoice = -1; ///< the radio group --operation=N picks, or -1
    int columns = 2;          ///< columns of the form grid that stretch equally
    QString readCaption;      ///< button 1109
    QString sendCaption;      ///< button 1108
    QString readTooltip;      ///< empty: none
    /**
     * ReadConfirmSend: how long the confirmation waits for the read before it
     * opens with what is there; 0: it opens only once the read has ended.
     */
    int readWaitMs = 0;
    /**
     * The fiscal state the device must be in before the send: one per item of the
     * operation choice, or one for a page without it; empty: not compared.
     */
    std::span<const structDeviceCheck::State> fiscalStates;
    /** The field a certificate of the page must be issued to (Czech: the DIČ), or -1. */
    int certificateHolderField = -1;
};

/**
 * One country page's form without widgets: its values, the checks before a
 * send, the parameter list, the template lines and the record mapping, all
 * driven by its FormSpec. The widget page and kassonic-cli both work on it.
 */
class CountryForm
{
public:
    /** Outcome of the checks: the message to show (may be empty) and what to focus. */
    struct Check
    {
        bool ok = true;
        QString message;
        int field = -1;           ///< the field to select and focus, or -1
        int choice = -1;          ///< the choice to focus (a drop-down opens), or -1
        bool information = false; ///< shown with the information icon instead of the warning

        /** The caption of what the page focuses; empty when nothing. */
        QString focusCaption(const CountryForm &form) const;
    };

    explicit CountryForm(const FormSpec &table);
    virtual ~CountryForm();
    CountryForm(const CountryForm &) = default;
    CountryForm &operator=(const CountryForm &) = default;

    const FormSpec &table() const { return *m_table; }
    std::span<const FieldSpec> fields() const { return m_table->fields; }
    std::span<const ChoiceSpec> choices() const { return m_table->choices; }
    QString code() const { return m_table->code; }

    QString value(int field) const { return m_values.at(size_t(field)); }
    /** A field's value as it will be sent: without TABs. */
    QString sentValue(int field) const { return value(field).remove(u'\t'); }
    /** Sets a value as it stands (a control's text, a template's, a read's). */
    void setValue(int field, const QString &text) { m_values.at(size_t(field)) = text; }
    QString choice(int choice) const { return m_choices.at(size_t(choice)); }
    void setChoice(int choice, const QString &value) { m_choices.at(size_t(choice)) = value; }
    /** A radio group's selected index (0 when unreadable). */
    int choiceIndex(int choice) const { return m_choices.at(size_t(choice)).toInt(); }
    /** Overwrites and empties the values of the secret fields. */
    void wipeSecrets();
    /** True when a check box is set. */
    bool isSet(int choice) const { return m_choices.at(size_t(choice)) == QLatin1String("1"); }

    /** The field whose template key is key (where two share it, the one typed in), or -1. */
    int fieldOfKey(const QString &key) const;
    /** The choice whose key is key, or -1. */
    int choiceOfKey(const QString &key) const;
    /** True when key is the template key of a field declared secret. */
    bool isSecretKey(const QString &key) const;
    /** Every key a value can be set by, each once: template keys of the fields and lines, then choice keys. */
    QStringList keys() const;

    /**
     * Sets a value as the page's edit would take it: a field's upper-case style
     * turns small letters into capitals; a value with characters its edit
     * refuses, or a choice value the control cannot show, is refused. Returns
     * the reason (naming the field and the characters), empty when set.
     */
    virtual QString setByKey(const QString &key, const QString &value);
    /** The reason the choice cannot take value; empty when it can. */
    virtual QString refuseChoice(int choice, const QString &value) const;
    /**
     * The first field (of the strict ones only, when asked) holding characters
     * its edit refuses, with the reason naming them; -1 when none.
     */
    int refusedField(QString *reason = nullptr, bool strictOnly = false) const;

    /** The page's clearing before a read: the text fields become empty, choices stay. */
    virtual void clear();
    /** The first field longer than its maximum, or -1 (the data exchange refuses the values). */
    int overlongField() const;
    /** The data exchange's message for an overlong field. */
    QString overlongMessage(int field) const;
    /** The checks before a send, in their order; the first failing one. */
    virtual Check check() const;
    /** The message of a failed check: entry + " '" + caption + "'!". */
    QString checkMessage(int entry, const QString &caption) const;

    /** The parameter nodes for the device, in sending order. */
    virtual std::list<structTrmPars> parameters() const = 0;
    /** Where the page sets a serial number to program; empty for none. */
    virtual QString targetSerialNo() const { return QString(); }
    /** Parameter reads the page's Read queues (e.g. 0x95 nodes); none by default. */
    virtual std::list<structTrmPars> readParameters() const { return {}; }
    /** Overlong values (the data exchange), refused characters of strict fields, then the checks. */
    Check checkValues() const;
    /** Puts the parameter list, the target serial and what the device must be into the record. */
    void fillParameters(CEcrPassport &record) const;
    /** Puts what the page's Read queues into the record, without TABs, and declares the secrets. */
    void prepareRead(CEcrPassport &record) const;
    /**
     * What the device must be before the certificates in record go out: as
     * before a registration (its own numbers the page names, its country), in
     * either fiscal state, since erasing its certificate store cannot be undone.
     */
    void prepareCertificates(CEcrPassport &record) const;
    /** Declares in the record the answer fields that carry a secret field's value. */
    void declareSecrets(CEcrPassport &record) const;
    /** A copy of record in which every secret field's member holds the mask (for output). */
    CEcrPassport maskedRecord(const CEcrPassport &record) const;
    /** What the device must report before the send: the compared fields and the fiscal state. */
    structDeviceCheck deviceCheck() const;
    /**
     * Send preparation on the page's record: resets it, refuses overlong values,
     * runs the checks, and on success fills its parameter list and target serial.
     * A failed check leaves the record reset.
     */
    virtual Check prepareSend(CEcrPassport &record) const;
    /** How Fiscalise/Send proceeds. */
    virtual SendFlow flow() const { return SendFlow::Direct; }
    /** How long the confirmation waits for the read before it opens (FormSpec::readWaitMs). */
    virtual int readWaitMs() const { return m_table->readWaitMs; }
    /**
     * What the confirmation shows after the read that precedes it: by default
     * "SerialNo", the serial number and the clock the device reported.
     */
    virtual Confirmation confirmation(const CEcrPassport &record) const;
    /** Takes what the page shows from the read before the confirmation; by default nothing. */
    virtual void takeConfirmRead(const CEcrPassport &record) { Q_UNUSED(record); }
    /** True when the chosen send is to leave the device fiscalised: a registration, not a deregistration or closure. */
    virtual bool registers() const { return true; }
    /**
     * Why the read before the confirmation, failed or not, cannot lead to it
     * (say, the device reported no serial number to write back); empty when it
     * can. The flow then ends with this reason first and the read's result,
     * nothing sent. Any other failed read is shown with the confirmation
     * ("N/A" for what it did not obtain), and the person decides.
     */
    virtual QString confirmationRefusal(const CEcrPassport &record) const
    {
        Q_UNUSED(record);
        return QString();
    }

    /** The template lines the page writes, in file order. */
    virtual QList<TemplateLine> templateLines() const;
    /**
     * Fills values from a template's text as the page's open does: a missing
     * key empties, an upper-case field takes small letters as capitals.
     */
    virtual void loadTemplate(const QString &text);
    /** Fills the fields from a device record after a read, as their edits keep the values. */
    virtual void loadRecord(const CEcrPassport &record);
    /**
     * The fields holding characters their edit does not take, which only a
     * read can put there (a read shows what the device reports): one sentence
     * naming them for the result text; empty when there are none.
     */
    QString refusedValuesNote() const;
    /** Puts the fields into the record ((1,1) of the view update). */
    virtual void storeRecord(CEcrPassport &record) const;
    /** The values as the page shows them: caption and value, in table order; a secret one masked. */
    virtual QList<TemplateLine> shownFields() const;
    /** True with the scheme when the page transfers certificates. */
    virtual bool certificateScheme(CertificateScheme *scheme) const
    {
        Q_UNUSED(scheme);
        return false;
    }

    /** The key of a template line. */
    QString lineKey(const LineSpec &line) const;
    /** The caption that names a choice in messages and template lines. */
    QString choiceCaption(int choice) const;

protected:
    /** A 0xC2 parameter node. */
    static structTrmPars node(std::uint8_t command, int index, const QString &value, bool longBusy = false);
    /** A parameter node carrying a field's value, under the field's caption. */
    structTrmPars fieldNode(std::uint8_t command, int index, int field) const;
    /** A parameter node marked secret, carrying a copy of a secret field's value that can be wiped. */
    structTrmPars secretNode(std::uint8_t command, int index, int field) const;
    /** text as the field's edit shows it: upper-cased when the field has the style. */
    QString styled(int field, const QString &text) const;
    /** A choice back to its default (a Date to today). */
    void resetChoice(int choice);

private:
    const FormSpec *m_table;
    std::vector<QString> m_values;
    std::vector<QString> m_choices;
};
