// The filter driver's device object of a hub, the hub interfaces that belong
// to a hub (with their driver keys), the restart of a hub, and device
// registry properties, all through SetupAPI.
#include <algorithm>
#include <cwctype>

#include "base/log/debug_log.h"
#include "base/log/system_error.h"
#include "hub/discovery/command_line_argument.h"
#include "hub/hub_utility.h"
#include "platform/handles.h"

namespace hbx {

namespace {

// Byte limit handed to each registry property read.
constexpr std::uint32_t kPropertyBufferBytes = 4096;
// Longest object path kept; objectPath cuts anything past this many characters, its own "0001"
// suffix included.
constexpr std::size_t kObjectPathChars = 255;
// How long, in milliseconds, the restart waits for the device-console tool to finish.
constexpr std::uint32_t kDevConWaitMs = 12'000'000;
// Seconds GetObjecNameFromDriverName keeps retrying, counted from before its first enumeration,
// before it gives up with -9.
constexpr double kObjectWaitSeconds = 20.0;
// Compared with GetOSVersion to decide whether a driver name in braces can skip the SetupAPI
// search.
constexpr std::uint8_t kOsWindows8 = 16;

// Upper-cases each character on its own with towupper, so the result follows the current C locale
// and keeps its length.
std::wstring upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// Compares upper-cased copies, so texts of different lengths never match.
bool sameTextIgnoringCase(const std::wstring& a, const std::wstring& b) { return upper(a) == upper(b); }

// The text after the first "#" (the whole text when it has none).
std::wstring afterFirstHash(const std::wstring& text) {
  // Only the first "#" splits: "A#B#C" gives "B#C".
  const std::size_t hash = text.find(L'#');
  return hash == std::wstring::npos ? text : text.substr(hash + 1);
}

// "\Device\USBPDO-12" -> "USBPDO_12".
std::wstring physicalObjectForm(const std::wstring& pdoName) {
  // With no backslash, find_last_of gives npos and npos + 1 wraps to 0, so the whole name is kept
  // before its dashes are replaced.
  std::wstring form = pdoName.substr(pdoName.find_last_of(L'\\') + 1);
  std::replace(form.begin(), form.end(), L'-', L'_');
  return form;
}

// "USBPDO_12" gives "\\.\USBPDO_120001"; a name long enough to pass the length limit loses the end
// of the suffix first.
std::wstring objectPath(const std::wstring& name) { return (L"\\\\.\\" + name + L"0001").substr(0, kObjectPathChars); }

// rfind from position 0 can only match at 0, so this is a prefix test; an empty prefix always
// matches.
bool startsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Finds the object path of the hub whose driver name is given and stores it in DeviceObjectName.
// Returns 0 on success, -1 when the list or an interface detail cannot be had, -4 when nothing was
// enumerated or the retry list fails, -5 when hubs were seen but none matched, and -9 on timeout.
int CHubUtility::GetObjecNameFromDriverName(DriverInfo* Driverinfo, bool /*bHub*/, bool bWait) {
  // Only the hub interface class is ever asked for.
  const platform::Guid& interfaceClass = platform::kGuidDevinterfaceUsbHub;
  const std::wstring driverName = strField(Driverinfo->DriverName);
  // On other versions a driver name starting with "{" becomes an object path with no enumeration,
  // e.g. "{x}" gives "\\.\{x}0001".
  if (GetOSVersion() != kOsWindows8 && !driverName.empty() && driverName.front() == L'{') {
    vSetField(Driverinfo->DeviceObjectName, objectPath(driverName));
    HBX_LOG_MSG(L"%s:%d: Get MCCI Driver , ObjectName =%s", strField(Driverinfo->DeviceObjectName));
    return 0;
  }
  platform::SetupApiPort& setupApi = ports_.setupApi;
  // Taken before the first enumeration, so the timeout covers every pass and every sleep between
  // passes.
  const std::int64_t start = ports_.clock.performanceCounter();
  platform::DeviceInfoList list(setupApi, setupApi.getClassDevs(interfaceClass));
  if (!list.valid()) {
    HBX_LOG_ERR(L"%s:%d: Can not found any Hubs");
    return -1;
  }
  // Both sides are compared from after their first "#" in upper case, so "X#ab#cd" and "Y#AB#CD"
  // both give "AB#CD" and match.
  const std::wstring nameKey = upper(afterFirstHash(driverName));
  // Stays -4 only while no interface is enumerated; the first interface that does not match turns
  // it into -5 for good.
  int result = -4;
  std::wstring strDeviceName;
  while (true) {
    platform::DeviceInterfaceInfo info;
    for (std::uint32_t index = 0; setupApi.enumDeviceInterface(list.get(), interfaceClass, index, info); ++index) {
      // A failed detail ends the call at once, even when waiting was asked for.
      if (!info.detailOk) {
        HBX_LOG_ERR(L"%s:%d: Get Device Interface Detail failed");
        return -1;
      }
      // Kept only for the timeout log, which names the last interface seen.
      strDeviceName = info.devicePath;
      const std::wstring interfaceKey = upper(afterFirstHash(info.devicePath));
      const std::wstring pdoName =
          vGetSetupDiDeviceRegistryProperty(list.get(), &info.device, platform::spdrp::kPhysicalDeviceObjectName);
      const std::wstring pdoForm = pdoName.empty() ? std::wstring() : physicalObjectForm(pdoName);
      // A device without a physical device object name matches by its path only.
      const bool matches = interfaceKey == nameKey || (!pdoForm.empty() && sameTextIgnoringCase(pdoForm, driverName));
      if (!matches) {
        result = -5;
        continue;
      }
      // The stored path comes from the physical object form, even when the match was by interface
      // path.
      vSetField(Driverinfo->DeviceObjectName, objectPath(pdoForm));
      HBX_LOG_MSG(L"%s:%d: GetObjecNameFromDriverName[%s]", strField(Driverinfo->DeviceObjectName));
      return 0;
    }
    // Without waiting, one pass decides: the -4 or -5 set above.
    if (!bWait) return result;
    // The cached frequency is preferred; when neither source gives a positive value, 1 keeps the
    // division defined.
    std::int64_t frequency = m_llCounterFrequency > 0 ? m_llCounterFrequency : ports_.clock.performanceFrequency();
    if (frequency <= 0) frequency = 1;
    const double fsdif =
        static_cast<double>(ports_.clock.performanceCounter() - start) / static_cast<double>(frequency);
    // The check runs only after a whole pass: a pass ending 20.5 s after the start returns -9, one
    // ending at 19 s still sleeps and runs again.
    if (fsdif > kObjectWaitSeconds) {
      HBX_LOG_MSG(L"%s:%d:  Time Out, fsdif= : %f ,  strDeviceName=%s, Driverinfo->DriverName=%s", fsdif, strDeviceName,
                  driverName);
      return -9;
    }
    // The fresh list is taken before the 5-second sleep, so the next pass sees the hubs present at
    // that moment.
    list.reset(setupApi.getClassDevs(interfaceClass));
    if (!list.valid()) {
      HBX_LOG_ERR(L"%s:%d: Can not found any Hubs, GetLastError=%s", systemErrorText(ports_.system.lastError()));
      // A failed refresh returns -4, the same code as a single pass that enumerated nothing.
      return -4;
    }
    ports_.clock.sleepMs(5000);
    HBX_LOG_MSG(L"%s:%d: Can not find Target Hubs[%s] Retry", driverName);
  }
}

// Lists the hub-class interfaces through ucGetHWId into local arrays, then copies only the first
// `count` entries out; caller entries past `count` keep what they held. driverKeys may be null.
std::uint8_t CHubUtility::ucGetHubInterfaces(const HubInfo& hub, HubInterfacePaths& paths, bool bRestart,
                                             HubInterfacePaths* driverKeys) {
  HubInterfacePaths found;
  HubInterfacePaths keys;
  const std::uint8_t count = ucGetHWId(platform::kGuidDevinterfaceUsbHub, hub, found, bRestart, &keys);
  std::copy_n(found.begin(), count, paths.begin());
  if (driverKeys != nullptr) std::copy_n(keys.begin(), count, driverKeys->begin());
  return count;
}

// Records each interface of `interfaceClass` whose path or physical object name starts with the
// hub's connected name, at most paths.size() of them, and returns how many. With bRestart each
// recorded device is restarted before its path is stored.
std::uint8_t CHubUtility::ucGetHWId(const platform::Guid& interfaceClass, const HubInfo& hub, HubInterfacePaths& paths,
                                    bool bRestart, HubInterfacePaths* driverKeys) {
  platform::SetupApiPort& setupApi = ports_.setupApi;
  std::uint8_t count = 0;
  platform::DeviceInfoList list(setupApi, setupApi.getClassDevs(interfaceClass));
  if (!list.valid()) {
    HBX_LOG_ERR(L"%s:%d: hDevInfo = INVALID_HANDLE_VALUE, dwErrorCode : %s",
                systemErrorText(ports_.system.lastError()));
    return 0;
  }
  try {
    // An empty connected name is a prefix of every text, so then every interface matches.
    const std::wstring name = upper(hub.strConnectedHubName);
    platform::DeviceInterfaceInfo info;
    for (std::uint32_t index = 0; setupApi.enumDeviceInterface(list.get(), interfaceClass, index, info); ++index) {
      if (!info.detailOk) {
        HBX_LOG_ERR(L"%s:%d: SetupDiGetInterfaceDeviceDetail failed!!, dwErrorCode : %s", systemErrorText(info.error));
        // Stops at the first failed detail; entries recorded so far stay and are counted.
        return count;
      }
      // Drops the first four characters before upper-casing; a path of four characters or fewer
      // becomes empty.
      const std::wstring path = upper(info.devicePath.size() > 4 ? info.devicePath.substr(4) : std::wstring());
      std::wstring objectKey =
          vGetSetupDiDeviceRegistryProperty(list.get(), &info.device, platform::spdrp::kPhysicalDeviceObjectName);
      // e.g. "\Device\X{a-b}" becomes "{A_B}"; a name without "{" is kept whole, dashes still
      // replaced.
      const std::size_t brace = objectKey.find(L'{');
      if (brace != std::wstring::npos) objectKey = objectKey.substr(brace);
      std::replace(objectKey.begin(), objectKey.end(), L'-', L'_');
      objectKey = upper(objectKey);
      if (!startsWith(path, name) && !startsWith(objectKey, name)) continue;
      // Once the array is full, later matches are skipped, restart included, yet the enumeration
      // runs on to its end.
      if (count >= paths.size()) continue;
      const std::wstring driverKey =
          vGetSetupDiDeviceRegistryProperty(list.get(), &info.device, platform::spdrp::kDriver);
      // Keeps the part after the last backslash, e.g. "{class}\0003" gives "0003"; a missing
      // property gives an empty key.
      const std::wstring instance = driverKey.substr(driverKey.find_last_of(L'\\') + 1);
      if (driverKeys != nullptr) (*driverKeys)[count] = instance;
      if (count == 0) m_PowerSettingsFound.noteListedDriverKey(instance);
      if (bRestart) {
        const std::wstring hardwareId =
            vGetSetupDiDeviceRegistryProperty(list.get(), &info.device, platform::spdrp::kHardwareId);
        HBX_LOG_MSG(L"%s:%d: Trigger Device!!!!!Get Hub ID Number, strDevConParam[%s]", hardwareId);
        // On 64-bit Windows the class installer's restart is left to the
        // amd64 device-console tool, for the 32-bit and the 64-bit build.
        if (bIs64BitWindows()) {
          // The id is one argument, whatever characters it holds.
          ports_.processes.shellExecuteAndWait(m_strProgramFolder + L"\\devconAMD64.exe",
                                               L"Restart " + quoteCommandLineArgument(hardwareId), kDevConWaitMs);
          ports_.clock.sleepMs(500);
        } else {
          // The installer's result is not checked; the path is recorded either way.
          bChangeDeviceStatus(list.get(), info.device, platform::dics::kPropChange);
        }
        // On the tool path this follows the earlier 500 ms, so each restarted device costs 1 s of
        // sleep plus the tool's run.
        ports_.clock.sleepMs(500);
      }
      // Stores the stripped, upper-cased path, not the raw device path.
      paths[count] = path;
      ++count;
    }
    return count;
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d: OpenDevice fail, dwErrorCode : %s", systemErrorText(ports_.system.lastError()));
    return count;
  }
}

bool CHubUtility::bChangeDeviceStatus(platform::OsHandle hDevInfo, const platform::DeviceInfoData& devInfo,
                                      std::uint32_t dwStateChange) {
  try {
    // True only when all four calls, two per scope, succeed.
    bool allDone = true;
    // The global scope first, then the current hardware profile; the second
    // pass runs whatever the first did.
    for (const std::uint32_t scope : {platform::dics::kFlagGlobal, platform::dics::kFlagConfigSpecific}) {
      // Reset per scope, so each log shows its own call's error.
      std::uint32_t error = 0;
      // A failed set is logged, but the installer is still called for that scope.
      if (!ports_.setupApi.setPropChangeParams(hDevInfo, devInfo, dwStateChange, scope, 0, error)) {
        HBX_LOG_ERR(L"%s:%d: SetupDiSetClassInstallParams Fail , dwErrorCode %s", systemErrorText(error));
        allDone = false;
      }
      if (!ports_.setupApi.callClassInstallerPropChange(hDevInfo, devInfo, error)) {
        HBX_LOG_ERR(L"%s:%d: SetupDiCallClassInstaller Fail , dwErrorCode %s", systemErrorText(error));
        allDone = false;
      }
    }
    return allDone;
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d: vSafeRemoveUSB: dwErrorCode %s", systemErrorText(ports_.system.lastError()));
    return false;
  }
}

// Null device, failed read, no value and non-string types all give an empty text, so callers
// cannot tell these apart from an empty value.
std::wstring CHubUtility::vGetSetupDiDeviceRegistryProperty(platform::OsHandle hDevInfo,
                                                            const platform::DeviceInfoData* devInfo,
                                                            std::uint32_t dwProperty) {
  if (devInfo == nullptr) return L"";
  try {
    const platform::PropertyValue value =
        ports_.setupApi.deviceRegistryProperty(hDevInfo, *devInfo, dwProperty, kPropertyBufferBytes);
    if (!value.ok || value.regType == platform::regtype::kNone) return L"";
    switch (value.regType) {
      case platform::regtype::kSz:
      case platform::regtype::kExpandSz:
      // A multi-string gives only its first string.
      case platform::regtype::kMultiSz: return usblayout::readText(value.bytes, 0);  // the first string
      default:
        HBX_LOG_WRN(L"%s:%d:  Type[%d] Not Valid dwPropertyRegDataType %d", dwProperty, value.regType);
        return L"";
    }
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d:   dwErrorCode %s", systemErrorText(ports_.system.lastError()));
    return L"";
  }
}

}  // namespace hbx
