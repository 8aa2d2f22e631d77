#pragma once
// Passes the header literal check: non-ASCII text only in comments ("标题"), UTF-16 and u8 literals.
#include <QString>
#include <string>
inline QString caption() { return QStringLiteral("站点状态"); }
inline std::u8string marker() { return u8"分类"; }
inline const char* key() { return "plain ascii"; }
