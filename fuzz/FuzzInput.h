#pragma once
// Splits one fuzz input into the arguments of a call: single control bytes from the front, then
// fields ended by a zero byte, then the rest. An exhausted input gives zeros and empty fields, so
// every input, however short, is a valid call.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sq::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_rest(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t byte()
    {
        if (m_rest.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return b;
    }
    // The bytes up to the next zero byte (which is consumed), or everything left.
    std::string_view field()
    {
        const std::size_t zero = m_rest.find('\0');
        const std::string_view f = m_rest.substr(0, zero);
        m_rest.remove_prefix(zero == std::string_view::npos ? m_rest.size() : zero + 1);
        return f;
    }
    std::string_view rest()
    {
        const std::string_view r = m_rest;
        m_rest = {};
        return r;
    }
    bool empty() const { return m_rest.empty(); }

private:
    std::string_view m_rest;
};

// A broken invariant: abort with a message, which both libFuzzer and the replay program report.
[[noreturn]] void fail(const char* what);
inline void check(bool ok, const char* what)
{
    if (!ok)
        fail(what);
}

} // namespace sq::fuzz
