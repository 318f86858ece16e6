#pragma once
// The one way into the Windows SDK for this folder. The version is set before
// <windows.h> so every file sees the same declarations: Windows 7, the oldest
// system the program's imports load on (bcrypt.dll needs Vista, and the
// device-property calls of the setup library are declared from Windows 7 on).
// Newer calls (IsWow64Process2) are looked up at run time, never linked.
#ifndef WINVER
#define WINVER 0x0601
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
