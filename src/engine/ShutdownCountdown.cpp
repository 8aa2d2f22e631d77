/*
 * Texts and counting for the post-run shutdown countdown. tick lowers the remaining seconds by one
 * per call and reports true only on the step that lands on zero.
 */
#include "engine/ShutdownCountdown.h"

#include "app/Platform.h"

namespace sq {

std::string ShutdownCountdown::title()
{
    return "更新完毕，准备关机..";
}

std::string ShutdownCountdown::stoppedMessage()
{
    return "已停止关机倒计时！";
}

std::string ShutdownCountdown::label() const
{
    return "距离关机还有 " + std::to_string(m_remaining) + " 秒";
}

bool ShutdownCountdown::tick()
{
    if (m_stopped || m_remaining <= 0)
        return false;
    m_remaining -= 1;
    return m_remaining == 0;
}

bool ShutdownCountdown::shutdownNow(Platform& platform)
{
    return platform.shutdown();
}

} // namespace sq
