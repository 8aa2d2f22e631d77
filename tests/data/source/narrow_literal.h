#pragma once
// Fails the header literal check: a narrow literal would be GB18030 in the core and UTF-8 in the windows.
inline const char* caption() { return "站点状态"; }
