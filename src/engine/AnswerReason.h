#pragma once
// One short line saying what a back end answered, for the ledger, the run report and the pre-flight
// check: the message of a JSON answer, else the page's text without its tags, cut short.

#include <string>

namespace sq {

// "无应答（超时或连接断开）" for an empty answer.
std::string answerReason(const std::string& answer);

} // namespace sq
