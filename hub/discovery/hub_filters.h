#pragma once
// The hub filters of a run: which hubs a walk lists and a scan keeps. The
// settings file and the command line set them at start-up, into the run's
// options; the walks read them. The fields keep the names the program has
// always given them: its log lines name them.
#include <cstdint>
#include <string>

namespace hbx {

struct HubFilters {
  std::uint8_t m_ucUsbMode = 0;  // 0 both speeds, 2 USB 3.0 only, 1 USB 2.0 only
  std::wstring m_strVID_Indetify;
  // The accepted firmware versions (any text holding the 12-digit versions);
  // empty: no test.
  std::wstring m_strFW_Indetify;
  std::wstring m_strPID30_Indetify;  // empty: no test
  std::wstring m_strPID20_Indetify;  // empty: no test
  std::wstring m_strManuString_Indetify;
  std::uint8_t m_bCheckManuString = 0;  // 1: the manufacturer text is compared
  // The part of the version a hub must carry: ";"-separated texts compared
  // with `m_ucPartOfFWVersionLength` characters from `m_ucPartOfFWVersionStart`
  // of the version text; empty: no test.
  std::wstring m_strPartOfFWVersion;
  std::uint8_t m_ucPartOfFWVersionStart = 0;
  std::uint8_t m_ucPartOfFWVersionLength = 0;
  std::uint8_t m_ucRequestedHubNumber = 0;  // "/N"
  std::uint8_t m_bRequestedHubNumber = 0;
};

}  // namespace hbx
