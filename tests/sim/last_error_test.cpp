// The simulated host's GetLastError: the program's ports set it to the error
// of the call that failed, per thread, and leave it when a call succeeds.
#include "sim/host/last_error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/handles.h"
#include "sim/host/sim_host.h"

namespace hbx::sim {
namespace {

using namespace platform;

// host is declared before ports, so it is built first; SetUp then creates C:\Tools\fw.bin and
// clears the thread's last error.
class LastErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    std::filesystem::create_directories(host.driveC() / "Tools", ec);
    std::ofstream(host.driveC() / "Tools" / "fw.bin") << "x";
    setThreadLastError(0);
  }
  SimHost host{SimHostOptions{}};
  Ports ports = host.ports();
};

// The expected codes are standard Windows errors: 2 file not found, 3 path not found, 5 access
// denied, 6 invalid handle, 32 sharing violation, 122 insufficient buffer, 259 no more items.
TEST_F(LastErrorTest, FailedCallsReportTheirWindowsError) {
  struct Case {
    const char* call;
    std::function<void(Ports&)> fail;
    std::uint32_t error;
  };
  const std::vector<Case> cases{
      {"CreateFileW of a missing file",
       [](Ports& p) {
         p.files.createFile(L"C:\\Tools\\none.bin", access::kGenericRead, 0, creation::kOpenExisting, 0);
       },
       2},
      {"CreateFileW in a missing folder",
       [](Ports& p) {
         p.files.createFile(L"C:\\Nowhere\\a.bin", access::kGenericWrite, 0, creation::kCreateAlways, 0);
       },
       3},
      {"CreateFileW of a folder",
       [](Ports& p) { p.files.createFile(L"C:\\Tools", access::kGenericRead, 0, creation::kOpenExisting, 0); }, 5},
      {"ReadFile on a closed handle",
       [](Ports& p) {
         std::uint8_t b = 0;
         // 0x7777 is used as a handle that is not open, so the call fails with 6.
         p.files.readFile(0x7777, &b, 1);
       },
       6},
      {"CreateFileW of a file held unshared",
       [](Ports& p) {
         // held is opened with share mode 0, so the second open fails with 32 even though it asks
         // only for read sharing; held closes when the lambda returns.
         const FileHandle held(
             p.files,
             p.files.createFile(L"C:\\Tools\\fw.bin", access::kGenericRead, 0, creation::kOpenExisting, 0).handle);
         p.files.createFile(L"C:\\Tools\\fw.bin", access::kGenericRead, share::kRead, creation::kOpenExisting, 0);
       },
       32},
      {"SetupDiGetDeviceRegistryPropertyW into a short buffer",
       [](Ports& p) {
         const DeviceInfoList list(p.setupApi, p.setupApi.getClassDevs(kGuidDevinterfaceUsbHub));
         DeviceInterfaceInfo info;
         p.setupApi.enumDeviceInterface(list.get(), kGuidDevinterfaceUsbHub, 0, info);
         // A buffer length of 2 cannot hold the hardware id, so the call fails with 122.
         p.setupApi.deviceRegistryProperty(list.get(), info.device, spdrp::kHardwareId, 2);
       },
       122},
      {"SetupDiEnumDeviceInterfaces past the last",
       [](Ports& p) {
         const DeviceInfoList list(p.setupApi, p.setupApi.getClassDevs(kGuidDevinterfaceUsbHub));
         DeviceInterfaceInfo info;
         // Index 1000 is past the last hub interface, so enumeration reports 259.
         p.setupApi.enumDeviceInterface(list.get(), kGuidDevinterfaceUsbHub, 1000, info);
       },
       259},
      {"CreateFileW of a filter device object without the driver",
       [](Ports& p) { p.deviceIo.openDevice(L"\\\\.\\USB#VID_2E8B_0001", 0, 0, fileflag::kOverlapped); }, 2},
      {"DeviceIoControl on a closed hub handle",
       [](Ports& p) {
         std::vector<std::uint8_t> io(64);
         p.hubIo.hubIoctl(0x7777, ioctl::kUsbGetNodeInformation, io);
       },
       6},
      {"DeleteFileW of a file held without delete sharing",
       [](Ports& p) {
         // held shares read only, not delete, so deleting the file fails with 32.
         const FileHandle held(
             p.files,
             p.files.createFile(L"C:\\Tools\\fw.bin", access::kGenericRead, share::kRead, creation::kOpenExisting, 0)
                 .handle);
         std::uint32_t error = 0;
         p.files.deleteFile(L"C:\\Tools\\fw.bin", error);
       },
       32},
  };
  for (const Case& c : cases) {
    // Clearing first keeps a code left by an earlier case from passing this one.
    setThreadLastError(0);
    c.fail(ports);
    EXPECT_EQ(ports.system.lastError(), c.error) << c.call;
  }
}

TEST_F(LastErrorTest, SuccessLeavesTheErrorAndEachThreadHasItsOwn) {
  // This open fails and sets 2; the successful open that follows must leave that 2 in place.
  ports.files.createFile(L"C:\\Tools\\none.bin", access::kGenericRead, 0, creation::kOpenExisting, 0);
  const FileHandle opened(
      ports.files,
      ports.files.createFile(L"C:\\Tools\\fw.bin", access::kGenericRead, share::kRead, creation::kOpenExisting, 0)
          .handle);
  ASSERT_TRUE(opened.valid());
  EXPECT_EQ(ports.system.lastError(), 2u);  // as GetLastError after a CreateFileW that worked

  std::uint32_t other = 0xFFFF;
  // A new thread starts with 0, and its own failure (3) must not reach the main thread's value.
  std::thread([&] {
    other = ports.system.lastError();
    ports.files.createFile(L"C:\\Nowhere\\a.bin", access::kGenericWrite, 0, creation::kCreateAlways, 0);
  }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(ports.system.lastError(), 2u);
}

TEST_F(LastErrorTest, OwnedHandlesAreClosedOnceAndMoveWithTheirOwner) {
  FileHandle first(
      ports.files,
      ports.files.createFile(L"C:\\Tools\\fw.bin", access::kGenericRead, 0, creation::kOpenExisting, 0).handle);
  ASSERT_TRUE(first.valid());
  // The move hands the handle to second and leaves first empty, so the handle is closed only once.
  FileHandle second = std::move(first);
  EXPECT_FALSE(first.valid());
  // Still held unshared: a second open is refused until the owner goes.
  EXPECT_EQ(ports.files.createFile(L"C:\\Tools\\fw.bin", access::kGenericRead, share::kRead, creation::kOpenExisting, 0)
                .handle,
            kInvalidHandle);
  // Closing the only owner releases the unshared open, so the reopen below succeeds.
  second.reset();
  const FileHandle again(
      ports.files,
      ports.files.createFile(L"C:\\Tools\\fw.bin", access::kGenericRead, 0, creation::kOpenExisting, 0).handle);
  EXPECT_TRUE(again.valid());
}

}  // namespace
}  // namespace hbx::sim
