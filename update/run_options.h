#pragma once
// What a run was asked to do: the mode and flags of the command line, the
// version a check compares with, the chip type of the chosen firmware source,
// the hub filters and the values of the settings file. Start-up fills it
// once; the main task, the workers and the side tasks read it through a const
// reference and ask it questions rather than combining flags themselves.
#include <cstdint>
#include <string>

#include "hub/discovery/hub_filters.h"
#include "update/settings.h"

namespace hbx {

struct RunOptions {
  // The flags under the names the dialog has always given them: logs and
  // scripts describe runs with them.
  std::uint8_t m_bMP = 0;            // "/MP": every hub is written, whatever it runs
  std::uint8_t m_bHelp = 0;          // "/?", or "/DOS" alone
  std::uint8_t m_bSilent = 0;        // "/SILENT"
  std::uint8_t m_bAuto = 0;          // "/A"
  std::uint8_t m_bOutputVer = 0;     // "/O": the version file
  std::uint8_t m_bAssignVID = 0;     // "/VID"
  std::uint8_t m_bCheckFW = 0;       // "/C": compare the hubs' version with m_strChkFWVer
  std::uint8_t m_bExport = 0;        // "/E": read the hubs' ROMs into files
  std::uint8_t m_bCmpSN = 0;         // "/I": compare the serial numbers of two hubs
  std::uint8_t m_bUpdate = 0;        // the hubs are written
  std::uint8_t m_bNoUninstall = 0;   // "/UN": the driver and the power settings stay
  std::uint8_t m_bConsole = 0;       // "/DOS"
  std::uint8_t m_ucMsgBoxLevel = 0;  // boxes of a lower kind are suppressed
  std::wstring m_strChkFWVer;
  // The chip type of the firmware source: only hubs of this type are written.
  std::uint8_t m_bMajorType = 0;
  // Which hubs the run works on: the settings' values, then the command
  // line's. The Start button hands them to the utility object's walks.
  HubFilters hubFilters;
  Settings settings;

  bool writesHubs() const { return m_bUpdate != 0; }
  bool checksVersion() const { return m_bCheckFW != 0; }
  bool exportsRoms() const { return m_bExport != 0; }
  bool writesVersionFile() const { return m_bOutputVer != 0; }
  bool comparesSerials() const { return m_bCmpSN != 0; }
  bool showsConsole() const { return m_bConsole != 0; }
  // No window: the run is silent or talks through the console.
  bool hidden() const { return m_bSilent != 0 || m_bConsole != 0; }
  // The driver and the power settings the run changed stay as they are.
  bool keepsHostChanges() const { return m_bNoUninstall != 0; }
  // A check that neither writes nor exports: the hub's work ends with it.
  bool checksOnly() const { return checksVersion() && !writesHubs() && !exportsRoms(); }
  // Firmware goes into the hubs: neither an export nor a side task (the
  // version file, the serial comparison) rides on the update flag.
  bool updatesFirmware() const { return writesHubs() && !exportsRoms() && !writesVersionFile() && !comparesSerials(); }
  // Mass production writes every hub whatever it runs, and a check or an
  // export writes none: none of them asks which hubs are already up to date.
  bool skipsVersionGates() const { return m_bMP != 0 || checksVersion() || exportsRoms(); }
  // The settings list the versions a hub must run to be written.
  bool requiresListedVersion() const { return settings.check_fw_version == 1; }
  // The settings ask for the processor reset after the writes and the check
  // of the version the hub comes back with.
  bool relinksAfterUpdate() const { return settings.EnableRelinkAfterFWUpg == 1; }
};

}  // namespace hbx
