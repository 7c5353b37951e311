#pragma once

/** Why a port on the network failed, kept apart from the device's own faults; None on a serial port. */
enum class NetworkFault {
    None = 0,
    Refused = 1,           ///< nothing listens at the address
    UnknownHost = 2,       ///< the host name does not resolve
    NoConnect = 3,         ///< the connection was not made within the connect limit
    Reset = 4,             ///< the connection broke during the operation
    Silent = 5,            ///< the server accepted the connection and passed no byte back
    ResetIrreversible = 6, ///< the connection broke after a command that cannot be undone went out
};
