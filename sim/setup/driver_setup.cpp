/*
 * Carries out the driver setup commands a program launches on the simulated Windows machine: a
 * rundll32 call of the setup library's InstallHinfSection, or a batch script whose rundll32 lines
 * do the same. runSetupCommand picks the path by the program's base name; runScript feeds each
 * script line to runRundll32, which hands the arguments to installHinfSection. That parses the INF
 * with InfFile and lets a SectionRunner copy and delete files under the system directory and edit
 * the simulated registry, as host.install allows. After every InstallHinfSection call the hub
 * bench is told, under its own mutex, whether the filter now counts as installed.
 */
#include "sim/setup/driver_setup.h"

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "sim/host/sim_registry.h"
#include "sim/host/sim_system.h"
#include "sim/host/win_paths.h"
#include "sim/hub/hub_bench.h"
#include "sim/setup/inf_file.h"
#include "sim/usb/usb_host.h"

namespace hbx::sim::setup {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kAppendMultiSz = 0x00010008;      // FLG_ADDREG_TYPE_MULTI_SZ | FLG_ADDREG_APPEND
constexpr std::uint32_t kNewMultiSz = 0x00010002;         // FLG_ADDREG_TYPE_MULTI_SZ | FLG_ADDREG_NOCLOBBER
constexpr std::uint32_t kDeleteFromMultiSz = 0x00018002;  // FLG_DELREG_MULTI_SZ_DELSTRING
constexpr std::uint32_t kAddRegDword = 0x00010001;
// Size caps for reading from the host: a larger script or INF is refused whole rather than cut.
constexpr std::size_t kMaxScriptBytes = 64 * 1024;
constexpr std::size_t kMaxInfBytes = 1024 * 1024;
constexpr wchar_t kServicesKey[] = L"SYSTEM\\CurrentControlSet\\Services\\";
constexpr wchar_t kFilterMark[] = L"ZELTFILTER";
constexpr wchar_t kServiceName[] = L"ZeltFilter";

std::wstring upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// Everything after the last backslash or slash; a name with neither comes back whole, since npos +
// 1 wraps to 0.
std::wstring baseName(const std::wstring& path) { return path.substr(path.find_last_of(L"\\/") + 1); }

std::wstring folderOf(const std::wstring& path) {
  // Only a backslash separates here; a path without one lives in ".".
  const std::size_t cut = path.find_last_of(L'\\');
  return cut == std::wstring::npos ? L"." : path.substr(0, cut);
}

// A path as CreateProcessW's current directory resolves it.
std::wstring resolve(const std::wstring& path, const std::wstring& currentDirectory) {
  // Any colon, as in C:\x.inf, or a leading backslash counts as absolute. Example: .\drv\x.inf
  // with current directory C:\kit becomes C:\kit\drv\x.inf.
  if (path.find(L':') != std::wstring::npos || path.starts_with(L"\\")) return path;
  std::wstring relative = path;
  if (relative.starts_with(L".\\")) relative = relative.substr(2);
  return currentDirectory + L"\\" + relative;
}

std::optional<std::vector<std::uint8_t>> readHostFile(const fs::path& file, std::size_t limit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // Reads one byte past the limit: if that byte arrives, the file is larger than the limit and
  // gives nullopt, as an unopenable file does.
  std::vector<std::uint8_t> bytes(limit + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > limit) return std::nullopt;
  return bytes;
}

// Turns a REG_MULTI_SZ value, stored as little-endian UTF-16 bytes, into its strings. Runs of zero
// units never yield empty entries, an odd last byte is ignored, and a missing or differently typed
// value gives an empty list.
std::vector<std::wstring> multiStrings(const std::optional<RegValue>& value) {
  std::vector<std::wstring> list;
  if (!value || value->type != platform::regtype::kMultiSz) return list;
  std::wstring current;
  for (std::size_t i = 0; i + 1 < value->bytes.size(); i += 2) {
    const auto unit = static_cast<wchar_t>(value->bytes[i] | (value->bytes[i + 1] << 8));
    if (unit != 0) {
      current += unit;
    } else if (!current.empty()) {
      list.push_back(current);
      current.clear();
    }
  }
  // A final string without its terminator is still kept.
  if (!current.empty()) list.push_back(current);
  return list;
}

// Base 0 lets stoul take 0x hex and leading-0 octal as well as decimal; any text it cannot read
// becomes 0.
std::uint32_t number(const std::wstring& text) {
  try {
    return static_cast<std::uint32_t>(std::stoul(text, nullptr, 0));
  } catch (...) {
    return 0;
  }
}

// The INF decorations of a machine: its install sections and its
// SourceDisksFiles.
struct Decoration {
  const wchar_t* section;
  const wchar_t* sourceFiles;
};

Decoration decorationOf(std::uint16_t nativeMachine) {
  switch (nativeMachine) {
    case platform::machine::kAmd64: return {L".NTAMD64", L".amd64"};
    case platform::machine::kArm64: return {L".NTARM64", L".arm64"};
    // Any other machine falls back to the x86 decorations.
    default: return {L".NTx86", L".x86"};
  }
}

// One InstallHinfSection call.
class SectionRunner {
 public:
  // infFolder is the Windows folder of the INF; SourceDisksFiles subfolders are found under it.
  SectionRunner(SetupHost& host, const InfFile& inf, std::wstring infFolder)
      : host_(host), inf_(inf), infFolder_(std::move(infFolder)) {}

  void run(const std::wstring& section) {
    // Only an install is refused or waits for a restart; the uninstall works.
    installing_ = upper(section).find(L"UNINSTALL") == std::wstring::npos;
    // A refused install runs nothing at all; the caller still ends with 0.
    if (installing_ && host_.install == InstallOutcome::Fails) return;
    // The decoration follows the machine Windows runs on, whichever build of
    // the program started the setup library.
    const Decoration decoration = decorationOf(host_.system.identity().nativeMachine);
    std::wstring chosen;
    // Example on AMD64: section DefaultInstall tries DefaultInstall.NTAMD64, then
    // DefaultInstall.NT, then DefaultInstall; the first present one wins, and none present means
    // nothing happens.
    for (const wchar_t* suffix : {decoration.section, L".NT", L""}) {
      if (inf_.hasSection(section + suffix)) {
        chosen = section + suffix;
        break;
      }
    }
    if (chosen.empty()) return;
    // The SourceDisksFiles suffix follows the machine even when the .NT or bare section was
    // chosen.
    platform_ = decoration.sourceFiles;
    for (const InfLine& line : inf_.section(chosen)) {
      bool ok = true;
      for (const std::wstring& list : line.fields) {
        // Once a list fails, the && skips the line's remaining CopyFiles lists; the other
        // directives run every list they name.
        if (line.key == L"copyfiles") ok = ok && copyFiles(list);
        else if (line.key == L"delfiles") deleteFiles(list);
        else if (line.key == L"addreg") addRegistry(list);
        else if (line.key == L"delreg") deleteRegistry(list);
      }
      if (!ok) return;  // the setup library stops at a file it cannot copy
    }
    // Services are handled only after every file line has gone through; DelService removes the
    // service's whole key.
    for (const InfLine& line : inf_.section(chosen + L".Services")) {
      if (line.fields.empty()) continue;
      if (line.key == L"addservice") addService(line.fields);
      else if (line.key == L"delservice") host_.registry.deleteKey(kServicesKey + line.fields[0]);
    }
  }

 private:
  // The first field of the list's DestinationDirs entry, else of DefaultDestDir, picks the folder:
  // 11 gives the system directory itself, while 12, any other number, or an empty or missing entry
  // all give its drivers folder.
  std::wstring destinationFolder(const std::wstring& list) const {
    auto dirid = inf_.value(L"DestinationDirs", list);
    if (!dirid) dirid = inf_.value(L"DestinationDirs", L"DefaultDestDir");
    const std::wstring system = host_.system.systemDirectory();
    if (!dirid || dirid->empty() || number((*dirid)[0]) == 12) return system + L"\\drivers";
    if (number((*dirid)[0]) == 11) return system;
    return system + L"\\drivers";
  }

  bool copyFiles(const std::wstring& list) {
    const std::wstring target = destinationFolder(list);
    for (const InfLine& line : inf_.section(list)) {
      if (line.fields.empty() || line.fields[0].empty()) continue;
      const std::wstring& file = line.fields[0];
      std::wstring subfolder;
      // The second field of the file's SourceDisksFiles entry, the machine-decorated section
      // first, is a subfolder of the INF folder. Example: x.sys = 1,amd64 copies from <inf
      // folder>\amd64\x.sys.
      auto source = inf_.value(L"SourceDisksFiles" + platform_, file);
      if (!source) source = inf_.value(L"SourceDisksFiles", file);
      if (source && source->size() >= 2) subfolder = (*source)[1];
      if (!subfolder.empty() && !subfolder.starts_with(L"\\")) subfolder = L"\\" + subfolder;
      const auto from = host_.paths.toHost(infFolder_ + subfolder + L"\\" + file);
      const auto to = host_.paths.toHost(target + L"\\" + file);
      std::error_code ec;
      // A source that is missing or not a regular file, or a path with no host mapping, fails the
      // whole list.
      if (!from || !to || !fs::is_regular_file(*from, ec)) return false;
      // Under RestartNeeded an install keeps an existing target as it is and counts it as copied.
      if (installing_ && host_.install == InstallOutcome::RestartNeeded && fs::exists(*to, ec)) continue;
      fs::create_directories(to->parent_path(), ec);
      fs::copy_file(*from, *to, fs::copy_options::overwrite_existing, ec);
      // A failed copy stops the list; files copied before it stay in place.
      if (ec) return false;
    }
    return true;
  }

  void deleteFiles(const std::wstring& list) {
    // Uses the same destination rules as copying; files that are absent or cannot be removed are
    // passed over silently.
    const std::wstring target = destinationFolder(list);
    for (const InfLine& line : inf_.section(list)) {
      if (line.fields.empty() || line.fields[0].empty()) continue;
      if (const auto file = host_.paths.toHost(target + L"\\" + line.fields[0])) {
        std::error_code ec;
        fs::remove(*file, ec);
      }
    }
  }

  // Lines: root, key, value name, flags, value. Only HKLM is on this computer.
  void addRegistry(const std::wstring& list) {
    for (const InfLine& line : inf_.section(list)) {
      // Lines with fewer than five fields or another root are skipped.
      if (line.fields.size() < 5 || upper(line.fields[0]) != L"HKLM") continue;
      const std::wstring& key = line.fields[1];
      const std::wstring& name = line.fields[2];
      const std::uint32_t flags = number(line.fields[3]);
      // Appending adds the value only if no entry matches it ignoring case, then writes the whole
      // list back, creating the value if it was missing.
      if (flags == kAppendMultiSz) {
        std::vector<std::wstring> entries = multiStrings(host_.registry.value(key, name));
        bool present = false;
        for (const std::wstring& e : entries) present = present || upper(e) == upper(line.fields[4]);
        if (!present) entries.push_back(line.fields[4]);
        host_.registry.setMultiString(key, name, entries);
      } else if (flags == kNewMultiSz) {
        // Written only when the value does not exist yet, as a one-entry list.
        if (!host_.registry.value(key, name)) host_.registry.setMultiString(key, name, {line.fields[4]});
      } else if (flags == kAddRegDword) {
        host_.registry.setDword(key, name, number(line.fields[4]));
      } else {
        // Every other flag, including one that fails to parse and so reads as 0, stores the value
        // as a string.
        host_.registry.setString(key, name, line.fields[4]);
      }
    }
  }

  void deleteRegistry(const std::wstring& list) {
    for (const InfLine& line : inf_.section(list)) {
      if (line.fields.size() < 5 || upper(line.fields[0]) != L"HKLM") continue;
      // Only the delete-string flag is handled; any other DelReg line does nothing.
      if (number(line.fields[3]) != kDeleteFromMultiSz) continue;
      const std::wstring& key = line.fields[1];
      const std::wstring& name = line.fields[2];
      const auto existing = host_.registry.value(key, name);
      if (!existing) continue;
      std::vector<std::wstring> kept;
      // Drops every entry equal to the field ignoring case and rewrites the list, even when
      // nothing matched.
      for (const std::wstring& e : multiStrings(existing)) {
        if (upper(e) != upper(line.fields[4])) kept.push_back(e);
      }
      host_.registry.setMultiString(key, name, kept);
    }
  }

  // AddService = name, flags, install section.
  void addService(const std::vector<std::wstring>& fields) {
    const std::wstring key = kServicesKey + fields[0];
    // The service key is created even when the line names no install section.
    host_.registry.createKey(key);
    if (fields.size() < 3) return;
    // Each recognised directive's first field becomes a service value; numbers go through
    // number(), so unreadable ones are stored as 0.
    for (const InfLine& line : inf_.section(fields[2])) {
      if (line.fields.empty()) continue;
      if (line.key == L"servicetype") host_.registry.setDword(key, L"Type", number(line.fields[0]));
      else if (line.key == L"starttype") host_.registry.setDword(key, L"Start", number(line.fields[0]));
      else if (line.key == L"errorcontrol") host_.registry.setDword(key, L"ErrorControl", number(line.fields[0]));
      else if (line.key == L"displayname") host_.registry.setString(key, L"DisplayName", line.fields[0]);
      else if (line.key == L"servicebinary") host_.registry.setString(key, L"ImagePath", line.fields[0]);
    }
  }

  SetupHost& host_;
  const InfFile& inf_;
  std::wstring infFolder_;
  std::wstring platform_;
  bool installing_ = false;
};

// "setupapi,InstallHinfSection <section> <mode> <inf path>": the path is the
// rest of the line.
platform::ProcessLaunch installHinfSection(SetupHost& host, const std::wstring& arguments,
                                           const std::wstring& currentDirectory) {
  const std::vector<std::wstring> args = usb::splitCommandLine(arguments);
  if (args.size() < 3) return {true, 0, 0};  // the setup library shows its usage box and ends
  std::size_t pathStart = 0;
  // Finds where the path begins in the raw text by stepping over two space-separated words, so
  // spaces inside the path survive. Example: DefaultInstall 132 .\drv dir\x.inf leaves .\drv
  // dir\x.inf.
  for (int skipped = 0; skipped < 2; ++skipped) {
    while (pathStart < arguments.size() && arguments[pathStart] == L' ') ++pathStart;
    while (pathStart < arguments.size() && arguments[pathStart] != L' ') ++pathStart;
  }
  std::wstring infPath = arguments.substr(pathStart);
  while (!infPath.empty() && infPath.front() == L' ') infPath.erase(0, 1);
  while (!infPath.empty() && infPath.back() == L' ') infPath.pop_back();
  // Relative paths resolve against the launching process's current directory.
  infPath = resolve(infPath, currentDirectory);
  const auto file = host.paths.toHost(infPath);
  const auto bytes = file ? readHostFile(*file, kMaxInfBytes) : std::nullopt;
  // An INF that cannot be mapped, cannot be opened or is over 1 MiB runs no section, yet the
  // installed state below is still refreshed.
  if (bytes) {
    const InfFile inf = InfFile::parse(*bytes);
    SectionRunner(host, inf, folderOf(infPath)).run(args[0]);
  }
  {
    // Computed before the hub mutex is taken, so the registry and file lookups happen outside it.
    const bool installed = filterInstalled(host);
    std::lock_guard<std::mutex> lock(host.hubs.mutex());
    host.hubs.setDriverInstalled(installed);
  }
  // rundll32 ends with 0 whatever the section did.
  return {true, 0, 0};
}

std::optional<platform::ProcessLaunch> runRundll32(SetupHost& host, const std::wstring& commandLine,
                                                   const std::wstring& currentDirectory) {
  std::size_t cut = commandLine.find(L' ');
  // A command line with no space after the program has no entry point and ends like a finished
  // call.
  if (cut == std::wstring::npos) return platform::ProcessLaunch{true, 0, 0};
  std::wstring rest = commandLine.substr(cut + 1);
  while (!rest.empty() && rest.front() == L' ') rest.erase(0, 1);
  cut = rest.find(L' ');
  const std::wstring entry = upper(rest.substr(0, cut));
  // The entry match ignores case; any other entry, or the right one without arguments, does
  // nothing and ends the same way.
  if (entry != L"SETUPAPI,INSTALLHINFSECTION" || cut == std::wstring::npos) return platform::ProcessLaunch{true, 0, 0};
  return installHinfSection(host, rest.substr(cut + 1), currentDirectory);
}

// A batch script: only its setup-library lines do anything on this computer;
// "%~dp0" is the script's folder with its trailing "\".
platform::ProcessLaunch runScript(SetupHost& host, const std::wstring& script, const std::wstring& currentDirectory) {
  const auto file = host.paths.toHost(script);
  std::error_code ec;
  // A missing script fails the launch itself with file-not-found, unlike a failing section.
  if (!file || !fs::is_regular_file(*file, ec)) return {false, platform::err::kFileNotFound, 0};
  const auto bytes = readHostFile(*file, kMaxScriptBytes);
  // A script over 64 KiB runs no line and returns 1 where a finished one returns 0.
  if (!bytes) return {true, 0, 1};
  const std::wstring folder = folderOf(script) + L"\\";
  std::wstring line;
  auto runLine = [&](std::wstring text) {
    while (!text.empty() && (text.front() == L' ' || text.front() == L'\t' || text.front() == L'@')) text.erase(0, 1);
    // Every %~dp0, in any case, is replaced; upper() is recomputed on each pass because each
    // replacement shifts the positions.
    for (std::size_t at; (at = upper(text).find(L"%~DP0")) != std::wstring::npos;) text.replace(at, 5, folder);
    // Only lines starting with rundll32 act, and their results are ignored, so a script that was
    // read ends with 0.
    if (upper(text).starts_with(L"RUNDLL32")) runRundll32(host, text, currentDirectory);
  };
  // Each byte is widened to one character, so only single-byte text reads as written; CR and LF
  // both end a line, and the empty line between them does nothing.
  for (std::uint8_t b : *bytes) {
    if (b == '\r' || b == '\n') {
      runLine(line);
      line.clear();
    } else {
      line += static_cast<wchar_t>(b);
    }
  }
  // The last line may have no line ending.
  runLine(line);
  return {true, 0, 0};
}

}  // namespace

std::optional<platform::ProcessLaunch> runSetupCommand(SetupHost& host, const std::wstring& commandLine,
                                                       const std::wstring& currentDirectory) {
  const std::vector<std::wstring> args = usb::splitCommandLine(commandLine);
  // nullopt: neither rundll32 nor a .bat or .cmd script, so nothing here runs.
  if (args.empty()) return std::nullopt;
  // Matched on the upper-cased base name, so C:\Windows\System32\rundll32.exe and RUNDLL32 both
  // qualify.
  const std::wstring program = upper(baseName(args[0]));
  if (program == L"RUNDLL32.EXE" || program == L"RUNDLL32") return runRundll32(host, commandLine, currentDirectory);
  if (program.ends_with(L".BAT") || program.ends_with(L".CMD")) {
    // The rundll32 path gets the whole command line; a script gets only its resolved path, and its
    // arguments are dropped.
    return runScript(host, resolve(args[0], currentDirectory), currentDirectory);
  }
  return std::nullopt;
}

std::wstring installedDriverPath(SimSystem& system) {
  return system.systemDirectory() + L"\\drivers\\zeltufdriver.sys";
}

// Installed needs both an UpperFilters entry of the USB class key containing kFilterMark, ignoring
// case, and the driver file present as a regular file in the drivers folder.
bool filterInstalled(SetupHost& host) {
  bool named = false;
  for (const std::wstring& e : multiStrings(host.registry.value(usb::kUsbClassKey, L"UpperFilters"))) {
    named = named || upper(e).find(kFilterMark) != std::wstring::npos;
  }
  const auto file = host.paths.toHostNative(installedDriverPath(host.system));
  std::error_code ec;
  return named && file && fs::is_regular_file(*file, ec);
}

void completeInstalledState(SetupHost& host, const std::optional<std::vector<std::uint8_t>>& driverFile) {
  // Sets UpperFilters to the service name only when the value is absent; an existing list is left
  // as it is, even one without the filter.
  if (!host.registry.value(usb::kUsbClassKey, L"UpperFilters")) {
    host.registry.setMultiString(usb::kUsbClassKey, L"UpperFilters", {kServiceName});
  }
  const auto file = host.paths.toHostNative(installedDriverPath(host.system));
  std::error_code ec;
  // The driver file is written only when bytes are given, the path maps and no file exists there;
  // write errors go unreported.
  if (!driverFile || !file || fs::exists(*file, ec)) return;
  fs::create_directories(file->parent_path(), ec);
  std::ofstream out(*file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(driverFile->data()), static_cast<std::streamsize>(driverFile->size()));
}

}  // namespace hbx::sim::setup
