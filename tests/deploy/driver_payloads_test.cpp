// Writing the driver package and the device-console tool.
#include <filesystem>

#include "tests/deploy/deploy_fixture.h"
#include <fstream>

namespace hbx::testing {
namespace {

namespace fs = std::filesystem;

// Windows 8.1 must get kSys64Payload in the amd64 folder, while 10 and 11 get kSys64KmdfPayload.
// The other files do not depend on the Windows version.
TEST_F(DeployTest, PackageIsWrittenByteForByteWithTheAmd64BuildOfTheWindows) {
  struct Case {
    const char* windows;
    driver::PayloadId amd64;
  };
  for (const Case& c : {Case{"8.1", driver::kSys64Payload}, Case{"10", driver::kSys64KmdfPayload},
                        Case{"11", driver::kSys64KmdfPayload}}) {
    SCOPED_TRACE(c.windows);
    // The concatenation yields e.g. {"usb": {"windows": "8.1"}}. The temporary string lives until
    // the end of the full expression, so c_str stays valid through start's call.
    CHubUtility& utility = start((std::string(R"({"usb": {"windows": ")") + c.windows + R"("}})").c_str());
    // Distinct bytes per build, so the test sees which one was taken.
    host->payloads().replace(L"SYS", 154, {'3', '2'});
    host->payloads().replace(L"SYS", 155, {'6', '4'});
    host->payloads().replace(L"SYS", 165, {'K', 'M', 'D', 'F'});

    // Writes the whole package under kDriverFolder. Each check below compares a file with
    // carried(), which is read after the replacements above.
    ASSERT_EQ(utility.nLoadFilterDriverLib(kTemp), 0);
    const std::wstring folder = std::wstring(kDriverFolder) + L"\\";
    EXPECT_EQ(bytesOf(folder + L"zeltufdriver.inf"), carried(driver::kInfPayload));
    EXPECT_EQ(bytesOf(folder + L"zeltufdriver.cat"), carried(driver::kCatPayload));
    EXPECT_EQ(bytesOf(folder + L"i386\\zeltufdriver.sys"), carried(driver::kSys32Payload));
    EXPECT_EQ(bytesOf(folder + L"amd64\\zeltufdriver.sys"), carried(c.amd64));
    EXPECT_EQ(bytesOf(folder + L"k9371937.DLL"), carried(driver::kSupportLibraryPayload));
    EXPECT_EQ(bytesOf(folder + L"msvcrtd.dll"), carried(driver::kDebugRuntimePayload));
    EXPECT_EQ(bytesOf(folder + L"DeleteZeltufdriver.bat"), carried(driver::kUninstallScriptPayload));
  }
}

// Each driver build overwrites the same C:\driver.sys in turn and must report version 1.0.7.0. The
// tools are checked only for the two-byte "MZ" header that begins a PE file.
TEST_F(DeployTest, CarriedDriverBuildsAndToolsAreVersionedPeFiles) {
  CHubUtility& utility = start();
  for (const driver::PayloadId& id : {driver::kSys32Payload, driver::kSys64Payload, driver::kSys64KmdfPayload}) {
    const fs::path file = bench.path() / "drive_c" / "driver.sys";
    // carried returns a new vector on each call. Both temporaries live until the end of the
    // statement, so data() and size() refer to equal bytes.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(carried(id).data()), static_cast<std::streamsize>(carried(id).size()));
    EXPECT_EQ(utility.vGetFileVersionInfo(L"C:\\driver.sys"), L"1.0.7.0") << id.id;
  }
  for (const driver::PayloadId& id : {driver::kDevcon32Payload, driver::kDevcon64Payload,
                                      driver::kSupportLibraryPayload, driver::kDebugRuntimePayload}) {
    const std::vector<std::uint8_t> bytes = carried(id);
    ASSERT_GE(bytes.size(), 2u) << id.id;
    EXPECT_EQ(bytes[0], 'M') << id.id;
    EXPECT_EQ(bytes[1], 'Z') << id.id;
  }
}

TEST_F(DeployTest, StaleFilesAreReplaced) {
  CHubUtility& utility = start();
  // The stale content is longer than nothing, so the check only passes if the writer truncates the
  // old file instead of writing over its start.
  bench.write("drive_c/Windows/Temp/HBX763xFW/FilterDriver/zeltufdriver.inf", "stale and much longer than nothing");
  ASSERT_EQ(utility.nLoadFilterDriverLib(kTemp), 0);
  EXPECT_EQ(bytesOf(std::wstring(kDriverFolder) + L"\\zeltufdriver.inf"), carried(driver::kInfPayload));
}

// The first payload that cannot be written stops the package with its
// status and log line; files after it are not written.
TEST_F(DeployTest, FirstFailedPayloadStopsThePackage) {
  struct Case {
    driver::PayloadId id;
    int status;
    const char* logLine;
  };
  // Failing on the first or the last file returns -1; failing on any of the files between returns
  // -10.
  const Case cases[] = {
      {driver::kInfPayload, -1, "Load Filter Driver inf, WriteFile Failed, Erroe=1814"},
      {driver::kCatPayload, -10, "Load Filter Driver cat, WriteFile Failed, Erroe=1814"},
      {driver::kSys32Payload, -10, "Load Load Filter Driver i368/zeltufdriver.sys, WriteFile Failed, Erroe=1814"},
      {driver::kSys64KmdfPayload, -10, "Load Filter Driver amd64/zeltufdriver.sys, WriteFile Failed, Erroe=1814"},
      {driver::kSupportLibraryPayload, -10, "Load k9371937.DLL, WriteFile Failed, Erroe=1814"},
      {driver::kDebugRuntimePayload, -10, " Load msvcrtd.dll, WriteFile Failed, Erroe=1814"},
      {driver::kUninstallScriptPayload, -1, "Load Filter Driver inf, WriteFile Failed, Erroe=1814"},
  };
  // Case k removes the payload of packageFiles()[k]. So files 0..k-1 exist and file k and all
  // after it do not; for k = 2, only the inf and cat are on disk.
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    CHubUtility& utility = start();
    host->payloads().remove(cases[k].id.type, cases[k].id.id);
    EXPECT_EQ(utility.nLoadFilterDriverLib(kTemp), cases[k].status);
    EXPECT_NE(debugLog().find("CHubUtility::nLoadFilterDriverLib:"), std::string::npos);
    EXPECT_NE(debugLog().find(cases[k].logLine), std::string::npos) << debugLog();
    for (std::size_t f = 0; f < packageFiles().size(); ++f) {
      EXPECT_EQ(exists(std::wstring(kDriverFolder) + L"\\" + packageFiles()[f]), f < k) << f;
    }
  }
}

TEST_F(DeployTest, FileThatCannotBeReplacedFailsTheWriter) {
  CHubUtility& utility = start();
  const fs::path cat = bench.write("drive_c/Windows/Temp/HBX763xFW/FilterDriver/zeltufdriver.cat", "locked");
  // With owner write permission removed, replacing the file fails, so its old content stays and
  // the writer stops before the i386 driver.
  fs::permissions(cat, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(utility.nLoadFilterDriverLib(kTemp), -10);
  EXPECT_EQ(readText(cat), "locked");
  EXPECT_FALSE(exists(std::wstring(kDriverFolder) + L"\\i386\\zeltufdriver.sys"));
  EXPECT_NE(debugLog().find("Load Filter Driver cat, WriteFile Failed, Erroe=80"), std::string::npos);
}

TEST_F(DeployTest, ShortWriteFailsTheWriter) {
  CHubUtility& utility = start();
  // Writes to the cat file come out shorter than asked. The writer treats this as a failure,
  // returns -10 and writes nothing after it.
  host->files().shortWritesTo("zeltufdriver.cat");
  EXPECT_EQ(utility.nLoadFilterDriverLib(kTemp), -10);
  EXPECT_FALSE(exists(std::wstring(kDriverFolder) + L"\\i386\\zeltufdriver.sys"));
}

TEST_F(DeployTest, UninstallScriptAloneIsWrittenOrReportsMinusTen) {
  CHubUtility& utility = start();
  // nLoadDelInstall_INF writes only the uninstall script, not the rest of the package.
  EXPECT_EQ(utility.nLoadDelInstall_INF(kTemp), 0);
  EXPECT_TRUE(exists(std::wstring(kDriverFolder) + L"\\DeleteZeltufdriver.bat"));
  EXPECT_FALSE(exists(std::wstring(kDriverFolder) + L"\\zeltufdriver.inf"));
  host->payloads().remove(L"BAT", 164);
  EXPECT_EQ(utility.nLoadDelInstall_INF(kTemp), -10);
}

TEST_F(DeployTest, DevconOfTheWindowsIsPlacedKeptAndRemoved) {
  struct Case {
    const char* bench;
    const char* mine;
    const char* other;
    driver::PayloadId id;
  };
  // mine is the tool for this computer: devconAMD64.exe from kDevcon64Payload for a WOW64 or x64
  // program, otherwise devcon.exe. The last case shows that a missing isWow64Process2Present still
  // gives the x64 build the 64-bit tool.
  for (const Case& c :
       {Case{R"({"os": {"wow64": true}})", "devconAMD64.exe", "devcon.exe", driver::kDevcon64Payload},
        Case{R"({"os": {"wow64": false}})", "devcon.exe", "devconAMD64.exe", driver::kDevcon32Payload},
        // The 64-bit build is no WOW64 process, on Windows old and new.
        Case{R"({"os": {"program": "x64"}})", "devconAMD64.exe", "devcon.exe", driver::kDevcon64Payload},
        Case{R"({"os": {"program": "x64", "isWow64Process2Present": false}})", "devconAMD64.exe", "devcon.exe",
             driver::kDevcon64Payload}}) {
    SCOPED_TRACE(c.bench);
    CHubUtility& utility = start(c.bench);
    const fs::path folder = bench.path() / "drive_c" / "HBX";
    // The HBX folder is cleared, so the first add must create the folder and write the tool.
    fs::remove_all(folder);
    ASSERT_EQ(utility.nADD_Delete_DevconFile(L"C:\\HBX", true), 0);
    const std::string written = readText(folder / c.mine);
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), carried(c.id));
    EXPECT_FALSE(fs::exists(folder / c.other));

    // An existing tool is kept as it is.
    bench.write(fs::path("drive_c/HBX") / c.mine, "user's own");
    // A tool already present is not overwritten, so the user's bytes survive a second add.
    EXPECT_EQ(utility.nADD_Delete_DevconFile(L"C:\\HBX", true), 0);
    EXPECT_EQ(readText(folder / c.mine), "user's own");

    // Removal takes only the tool of this Windows.
    bench.write(fs::path("drive_c/HBX") / c.other, "other");
    // Removal deletes only this computer's tool and leaves the other one.
    EXPECT_EQ(utility.nADD_Delete_DevconFile(L"C:\\HBX", false), 0);
    EXPECT_FALSE(fs::exists(folder / c.mine));
    EXPECT_TRUE(fs::exists(folder / c.other));
    // Removing again when the tool is already gone still returns 0.
    EXPECT_EQ(utility.nADD_Delete_DevconFile(L"C:\\HBX", false), 0);
  }
}

TEST_F(DeployTest, DevconThatCannotBeWrittenIsMinusTen) {
  CHubUtility& utility = start();
  // Without the EXE payload the add cannot write the tool and returns -10.
  host->payloads().remove(L"EXE", 152);
  EXPECT_EQ(utility.nADD_Delete_DevconFile(L"C:\\HBX", true), -10);
  EXPECT_NE(debugLog().find("CHubUtility::nADD_Delete_DevconFile:"), std::string::npos);
  EXPECT_NE(debugLog().find("Load Filter Driver inf, WriteFile Failed, Erroe=1814"), std::string::npos);
}

TEST_F(DeployTest, RegistryTestFindsTheFilterInAnyCase) {
  struct Case {
    const char* registry;  // the USB class key's values, as bench.json writes them
    bool registered;
  };
  const Case cases[] = {
      {R"({"UpperFilters": {"type": "REG_MULTI_SZ", "value": ["ZeltFilter"]}})", true},
      {R"({"UpperFilters": {"type": "REG_MULTI_SZ", "value": ["zeltfilter"]}})", true},
      {R"({"UpperFilters": {"type": "REG_MULTI_SZ", "value": ["usbfilter", "ZELTFILTER"]}})", true},
      {R"({"UpperFilters": {"type": "REG_MULTI_SZ", "value": ["usbfilter"]}})", false},
      {R"({"UpperFilters": {"type": "REG_MULTI_SZ", "value": []}})", false},
      {R"({})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registry);
    // The case's JSON becomes the values of the USB class key. The filter name is matched in any
    // case and at any position in the list; an empty list or no value at all counts as not
    // registered.
    CHubUtility& utility = start(
        (std::string(
             R"({"hubs": {"driverInstalled": false}, "registry": {"SYSTEM\\CurrentControlSet\\Control\\Class\\{36FC9E60-C465-11CF-8056-444553540000}": )") +
         c.registry + "}}")
            .c_str());
    EXPECT_EQ(utility.bIsInstallZeltFilterDriverFromRegistry(), c.registered);
  }
  // No class key at all.
  CHubUtility& utility = start(R"({"hubs": {"driverInstalled": false}, "registry": {"SYSTEM\\Other": {}}})");
  // The bench names some other key, and deleteKey then removes the class key itself. The read
  // fails, and the failed registry read is logged.
  host->registry().deleteKey(driver::kUsbClassKey);
  EXPECT_FALSE(utility.bIsInstallZeltFilterDriverFromRegistry());
  EXPECT_NE(debugLog().find("bRegistryReadWrite(REG_MULTI_SZ) Failed, wSubKey[SYSTEM"), std::string::npos);
}

}  // namespace
}  // namespace hbx::testing
