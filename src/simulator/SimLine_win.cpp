#include "simulator/SimLine.h"

// Windows has no pseudo-terminals: a simulated device needs a line of its own
// there (a virtual null-modem pair), which this program does not install. The
// Windows programs talk to the simulated device of a Linux machine instead.

SimLine::SimLine(std::shared_ptr<SimDevice> device)
    : m_device(device ? std::move(device) : std::make_shared<SimDevice>())
{
}

SimLine::~SimLine() = default;

bool SimLine::start(QString *error)
{
    if (error)
        *error = QStringLiteral("the simulated device needs a pseudo-terminal, which Windows does not have");
    return false;
}

void SimLine::stop()
{
}

bool SimLine::isRunning() const
{
    return false;
}

QString SimLine::slavePath() const
{
    return {};
}

int SimLine::currentBaud() const
{
    return 0;
}

bool SimLine::waitForReceived(int, int) const
{
    return false;
}
