#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstdint>

/**
 * The Telnet side of a serial server that speaks COM Port Control: data bytes
 * with IAC doubled, option negotiation (binary both ways, no go-ahead, COM
 * port control; everything else refused) and the port settings sent as
 * sub-negotiations. Pure byte work, so it is tested without a socket.
 */
class TelnetStream
{
public:
    static constexpr std::uint8_t Iac = 255, Dont = 254, Do = 253, Wont = 252, Will = 251, Sb = 250, Se = 240;
    static constexpr std::uint8_t Binary = 0, SuppressGoAhead = 3, ComPort = 44;
    /** COM Port Control commands a client sends; the server answers each with the number plus 100. */
    enum ComCommand : std::uint8_t {
        SetBaudRate = 1,
        SetDataSize = 2,
        SetParity = 3,
        SetStopSize = 4,
        SetControl = 5,
        Purge = 12
    };
    static constexpr std::uint8_t ServerReply = 100;

    /** Data bytes as they go on the connection: each 0xFF doubled. */
    static QByteArray escape(QByteArrayView data);
    /** One COM Port Control sub-negotiation carrying value. */
    static QByteArray comPortCommand(ComCommand command, QByteArrayView value);
    /**
     * What a client says first: the options it wants, then 8N1 without flow
     * control at baud, then a purge of both of the server's buffers.
     */
    QByteArray opening(std::uint32_t baud);

    /**
     * Takes bytes from the connection (a command may be split over calls):
     * appends the data bytes to data and the negotiation answers to reply.
     */
    void feed(QByteArrayView bytes, QByteArray &data, QByteArray &reply);

    /** The line speed the server last confirmed; 0 before it has. */
    std::uint32_t confirmedBaud() const { return m_confirmedBaud; }
    /** True once the server has sent any Telnet command. */
    bool serverSpoke() const { return m_serverSpoke; }

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    void negotiate(std::uint8_t verb, std::uint8_t option, QByteArray &reply);
    void subnegotiation();
    static bool wanted(std::uint8_t option);

    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    QByteArray m_sub;
    std::array<bool, 256> m_local{};  ///< options this side has agreed to do (WILL sent)
    std::array<bool, 256> m_remote{}; ///< options the server was asked or allowed to do (DO sent)
    std::uint32_t m_confirmedBaud = 0;
    bool m_serverSpoke = false;
};
