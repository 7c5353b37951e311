/*
 * Converts bytes between a client and a serial server that speaks Telnet with COM Port Control. On
 * the way out, escape doubles IAC, comPortCommand wraps each setting as IAC SB … IAC SE, and
 * opening sends the client's option requests and line settings while recording them in m_local and
 * m_remote. On the way in, feed runs a byte-by-byte state machine whose state persists between
 * calls, so a command split across two reads picks up where it left off. Option verbs go to
 * negotiate, and sub-negotiation bytes collect in m_sub until subnegotiation reads the server's
 * confirmed baud from them.
 */
#include "devicelink/TelnetStream.h"

namespace {

// Most significant byte first: 115200 (0x0001C200) becomes 00 01 C2 00, the order the baud rate
// command and its reply use.
QByteArray be32(std::uint32_t value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * (3 - i))) & 0xFF);
    return bytes;
}

void put(QByteArray &out, std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    out.append(char(a));
    out.append(char(b));
    out.append(char(c));
}

} // namespace

QByteArray TelnetStream::escape(QByteArrayView data)
{
    QByteArray out;
    // The eight spare bytes cover a few doubled 0xFF; longer runs make the array grow.
    out.reserve(data.size() + 8);
    for (const char c : data) {
        out.append(c);
        if (std::uint8_t(c) == Iac)
            out.append(c);
    }
    return out;
}

QByteArray TelnetStream::comPortCommand(ComCommand command, QByteArrayView value)
{
    QByteArray out;
    put(out, Iac, Sb, ComPort);
    out.append(char(command));
    // The value is escaped as well, so a 0xFF byte inside it cannot end the sub-negotiation early.
    out.append(escape(value));
    out.append(char(Iac));
    out.append(char(Se));
    return out;
}

bool TelnetStream::wanted(std::uint8_t option)
{
    return option == Binary || option == SuppressGoAhead || option == ComPort;
}

QByteArray TelnetStream::opening(std::uint32_t baud)
{
    QByteArray out;
    for (const std::uint8_t option : {Binary, SuppressGoAhead, ComPort}) {
        put(out, Iac, Will, option);
        // Marking options as agreed before the server answers means its DO and WILL replies find
        // them already set, and negotiate sends no second answer.
        m_local[option] = true;
    }
    for (const std::uint8_t option : {Binary, SuppressGoAhead}) {
        put(out, Iac, Do, option);
        m_remote[option] = true;
    }
    out += comPortCommand(SetBaudRate, be32(baud));
    out += comPortCommand(SetDataSize, QByteArray(1, char(8)));
    out += comPortCommand(SetParity, QByteArray(1, char(1)));   // none
    out += comPortCommand(SetStopSize, QByteArray(1, char(1))); // one
    out += comPortCommand(SetControl, QByteArray(1, char(1)));  // no flow control
    out += comPortCommand(Purge, QByteArray(1, char(3)));       // both directions
    return out;
}

void TelnetStream::negotiate(std::uint8_t verb, std::uint8_t option, QByteArray &reply)
{
    // Answer only a change of state, so that two sides never echo each other forever.
    switch (verb) {
    case Do:
        // A refused option gets WONT every time; no state is kept for it.
        if (!wanted(option)) {
            put(reply, Iac, Wont, option);
        } else if (!m_local[option]) {
            m_local[option] = true;
            put(reply, Iac, Will, option);
        }
        return;
    case Dont:
        if (m_local[option]) {
            m_local[option] = false;
            put(reply, Iac, Wont, option);
        }
        return;
    case Will:
        // The server may send binary data and drop go-ahead; nothing else (an echo would mix our bytes in).
        if (option == Binary || option == SuppressGoAhead) {
            if (!m_remote[option]) {
                m_remote[option] = true;
                put(reply, Iac, Do, option);
            }
        } else {
            put(reply, Iac, Dont, option);
        }
        return;
    case Wont:
        if (m_remote[option]) {
            m_remote[option] = false;
            put(reply, Iac, Dont, option);
        }
        return;
    default: return;
    }
}

void TelnetStream::subnegotiation()
{
    // A baud reply holds the option, the command plus ServerReply (101) and four big-endian bytes,
    // so six at least. Anything shorter or different is dropped.
    if (m_sub.size() >= 6 && std::uint8_t(m_sub[0]) == ComPort && std::uint8_t(m_sub[1]) == ServerReply + SetBaudRate) {
        std::uint32_t baud = 0;
        for (int i = 2; i < 6; ++i)
            baud = (baud << 8) | std::uint8_t(m_sub[i]);
        m_confirmedBaud = baud;
    }
    m_sub.clear();
}

void TelnetStream::feed(QByteArrayView bytes, QByteArray &data, QByteArray &reply)
{
    for (const char c : bytes) {
        const auto b = std::uint8_t(c);
        switch (m_state) {
        case State::Data:
            if (b == Iac)
                m_state = State::Iac;
            else
                data.append(c);
            break;
        case State::Iac:
            // IAC IAC is a data byte, not a command, so it does not count as the server speaking.
            m_serverSpoke = m_serverSpoke || b != Iac;
            if (b == Iac) {
                data.append(c);
                m_state = State::Data;
            } else if (b == Sb) {
                m_sub.clear();
                m_state = State::Sub;
            } else if (b >= Will) {
                m_verb = b;
                m_state = State::Option;
            } else {
                m_state = State::Data; // NOP, go-ahead and the like carry nothing for us
            }
            break;
        case State::Option:
            negotiate(m_verb, b, reply);
            m_state = State::Data;
            break;
        case State::Sub:
            if (b == Iac)
                m_state = State::SubIac;
            else if (m_sub.size() < 64)
                m_sub.append(c);
            break;
        case State::SubIac:
            if (b == Se) {
                subnegotiation();
                m_state = State::Data;
            } else {
                // Inside a sub-negotiation, IAC IAC stands for one 0xFF. Any other byte after IAC
                // is dropped and collection resumes.
                if (b == Iac && m_sub.size() < 64)
                    m_sub.append(c);
                m_state = State::Sub;
            }
            break;
        }
    }
}
