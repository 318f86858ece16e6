// Windows paths on the simulated host and the Windows file semantics.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "base/log/format.h"
#include <nlohmann/json.hpp>

#include "sim/bench/host_faults.h"
#include "sim/host/sim_files.h"
#include "sim/host/win_paths.h"
#include "tests/sim/temp_folder.h"

namespace hbx::sim {
namespace {

namespace fs = std::filesystem;
using namespace platform;

// Fixture for the path tests: a fresh temporary folder onto which WinPaths maps drive C, with
// Tools/FW.bin holding one byte and an empty Tools/Sub, and C:\Tools as the current folder.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("Tools/FW.bin", "x");
    fs::create_directories(folder.path() / "Tools" / "Sub");
  }
  // Declared before paths so that it is constructed first; the initializer of paths reads
  // folder.path().
  hbx::testing::TempFolder folder;
  WinPaths paths{folder.path(), L"C:\\Tools"};
};

// Each case must resolve to the file as it is spelt on disk, FW.bin, whatever case the Windows
// spelling uses. For example, ".\sub\..\fw.bin" starts at C:\Tools, finds Sub, climbs back to
// Tools and ends at FW.bin.
TEST_F(PathsTest, ResolvesWindowsPathsIgnoringCase) {
  const fs::path bin = folder.path() / "Tools" / "FW.bin";
  struct Case {
    const wchar_t* windows;
    fs::path host;
  } cases[] = {
      {L"C:\\tools\\fw.BIN", bin},
      {L"c:/TOOLS/Fw.bin", bin},
      {L"FW.BIN", bin},  // relative to the current folder
      {L".\\sub\\..\\fw.bin", bin},
      {L"\\Tools\\fw.bin", bin},                                     // drive-relative
      {L"C:\\Tools\\New.txt", folder.path() / "Tools" / "New.txt"},  // a new name keeps its case
      {L"C:\\..\\..\\Tools\\fw.bin", bin},                           // cannot climb above the drive
      {L"Z:\\tmp", fs::path("/tmp")},
  };
  for (const Case& c : cases) {
    const auto host = paths.toHost(c.windows);
    ASSERT_TRUE(host.has_value()) << toUtf8(c.windows);
    EXPECT_EQ(*host, c.host) << toUtf8(c.windows);
  }
  for (const wchar_t* refused : {L"D:\\x", L"\\\\.\\ZELTFILTER0", L"\\\\?\\C:\\x"}) {
    EXPECT_FALSE(paths.toHost(refused).has_value()) << toUtf8(refused);
  }
  // The reverse mapping puts a host path under Z:, turns slashes into backslashes and drops the
  // trailing separator.
  EXPECT_EQ(WinPaths::fromHost("/tmp/a/"), L"Z:\\tmp\\a");
}

// Under WOW64, System32 and most of what lies below it map to SysWOW64, but drivers\etc and spool
// stay put. Sysnative reaches the real System32, and other Windows folders are untouched.
TEST_F(PathsTest, SystemFolderIsRedirectedPerThreadUnderWow64) {
  const fs::path windows = folder.path() / "Windows";
  struct Case {
    const wchar_t* path;
    fs::path redirected;  // on a thread with redirection on
    fs::path native;      // with it off, and as the 64-bit system sees it
  } cases[] = {
      {L"C:\\Windows\\System32\\drivers\\x.sys", windows / "SysWOW64" / "drivers" / "x.sys",
       windows / "System32" / "drivers" / "x.sys"},
      {L"C:\\Windows\\SYSTEM32", windows / "SysWOW64", windows / "SYSTEM32"},
      {L"C:\\Windows\\System32\\drivers\\etc\\hosts", windows / "System32" / "drivers" / "etc" / "hosts",
       windows / "System32" / "drivers" / "etc" / "hosts"},
      {L"C:\\Windows\\System32\\spool", windows / "System32" / "spool", windows / "System32" / "spool"},
      {L"C:\\Windows\\Sysnative\\cmd.exe", windows / "System32" / "cmd.exe", windows / "Sysnative" / "cmd.exe"},
      {L"C:\\Windows\\Temp", windows / "Temp", windows / "Temp"},
  };
  paths.setWow64(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.path));
    EXPECT_EQ(paths.toHost(c.path), c.redirected);
    // toHostNative ignores both WOW64 and this thread's switch, so it gives the native column for
    // every case.
    EXPECT_EQ(paths.toHostNative(c.path), c.native);
    // With redirection off on this thread, toHost agrees with toHostNative, and Sysnative is then
    // taken as a plain folder name.
    paths.setRedirectionOff(true);
    EXPECT_EQ(paths.toHost(c.path), c.native);
    // The switch is this thread's only.
    std::thread([&] { EXPECT_EQ(paths.toHost(c.path), c.redirected); }).join();
    // Turned back on before the next case, so that each case starts redirected.
    paths.setRedirectionOff(false);
  }
  // A 32-bit Windows has one system folder.
  paths.setWow64(false);
  EXPECT_EQ(paths.toHost(L"C:\\Windows\\System32"), windows / "System32");
}

// Adds the simulated file layer on top of PathsTest's folder and drive mapping.
class FilesTest : public PathsTest {
 protected:
  // The members of a derived class are built after those of its base, so paths is complete when
  // SimFiles receives it.
  SimFiles files{paths};
};

// The createFile result depends on the creation disposition and on whether the file and its folder
// exist.
TEST_F(FilesTest, CreationDispositions) {
  // kCreateNew on a name that already exists, here spelt in another case, gives kInvalidHandle and
  // kFileExists.
  const OpenResult again = files.createFile(L"C:\\Tools\\fw.bin", access::kGenericWrite, 0, creation::kCreateNew, 0);
  EXPECT_EQ(again.handle, kInvalidHandle);
  EXPECT_EQ(again.error, err::kFileExists);

  const OpenResult fresh = files.createFile(L"C:\\Tools\\new.bin", access::kGenericWrite, 0, creation::kCreateNew, 0);
  ASSERT_NE(fresh.handle, kInvalidHandle);
  const std::uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(files.writeFile(fresh.handle, data, 3).bytes, 3u);
  files.closeFile(fresh.handle);
  // The write goes through to the host file, so after closing, the file on disk is exactly 3 bytes
  // long.
  EXPECT_EQ(fs::file_size(folder.path() / "Tools" / "new.bin"), 3u);

  // A missing file in an existing folder answers kFileNotFound, a missing folder answers
  // kPathNotFound, and opening a folder as a file answers kAccessDenied.
  EXPECT_EQ(files.createFile(L"C:\\Tools\\none.bin", access::kGenericRead, 0, creation::kOpenExisting, 0).error,
            err::kFileNotFound);
  EXPECT_EQ(files.createFile(L"C:\\Nowhere\\x.bin", access::kGenericRead, 0, creation::kOpenExisting, 0).error,
            err::kPathNotFound);
  EXPECT_EQ(files.createFile(L"C:\\Tools\\Sub", access::kGenericRead, 0, creation::kOpenExisting, 0).error,
            err::kAccessDenied);
}

// A new open must be allowed by the share mode of every handle already open, and its own share
// mode must allow their access.
TEST_F(FilesTest, ShareModesBetweenOpenHandles) {
  const OpenResult reader =
      files.createFile(L"C:\\Tools\\fw.bin", access::kGenericRead, share::kRead, creation::kOpenExisting, 0);
  ASSERT_NE(reader.handle, kInvalidHandle);
  // The reader does not share writing, and a writer's share must cover reading.
  EXPECT_EQ(files
                .createFile(L"C:\\TOOLS\\FW.BIN", access::kGenericWrite, share::kRead | share::kWrite,
                            creation::kOpenExisting, 0)
                .error,
            err::kSharingViolation);
  // A share mode of 0 denies the existing reader its read access, so this open fails even though
  // it only reads.
  EXPECT_EQ(files.createFile(L"C:\\Tools\\fw.bin", access::kGenericRead, 0, creation::kOpenExisting, 0).error,
            err::kSharingViolation);
  // Both sides now agree: this open only reads and shares reading, so it gets a second handle.
  const OpenResult second =
      files.createFile(L"C:\\Tools\\fw.bin", access::kGenericRead, share::kRead, creation::kOpenExisting, 0);
  EXPECT_NE(second.handle, kInvalidHandle);
  std::uint32_t error = 0;
  // Deleting the file while handles are open fails with a sharing violation; once both handles are
  // closed, the same delete succeeds.
  EXPECT_FALSE(files.deleteFile(L"C:\\Tools\\fw.bin", error));
  EXPECT_EQ(error, err::kSharingViolation);
  files.closeFile(second.handle);
  files.closeFile(reader.handle);
  EXPECT_TRUE(files.deleteFile(L"C:\\Tools\\fw.bin", error));
}

// Modes follow the CRT access call: 0 checks that the path exists, 4 checks read and 6 checks read
// and write. Each failure sets both a CRT errno and a Windows error, and only the Windows error
// tells a missing folder from a missing file.
TEST_F(FilesTest, AccessTest) {
  const fs::path readOnly = folder.write("Tools/ro.txt", "r");
  // No write bit is left on the file, so of the three modes tried on ro.txt only mode 6 is
  // refused.
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
  struct Case {
    const wchar_t* path;
    int mode;
    int result;
    int crtErrno;
    std::uint32_t error;
  } cases[] = {
      {L"C:\\Tools\\fw.bin", 6, 0, 0, 0},
      {L"C:\\Tools\\Sub", 6, 0, 0, 0},
      {L"C:\\Tools\\ro.txt", 0, 0, 0, 0},
      {L"C:\\Tools\\ro.txt", 4, 0, 0, 0},
      {L"C:\\Tools\\ro.txt", 6, -1, EACCES, err::kAccessDenied},
      {L"C:\\Tools\\none.txt", 0, -1, ENOENT, err::kFileNotFound},
      {L"C:\\None\\none.txt", 0, -1, ENOENT, err::kPathNotFound},
  };
  for (const Case& c : cases) {
    int crtErrno = 0;
    std::uint32_t error = 0;
    EXPECT_EQ(files.access(c.path, c.mode, crtErrno, error), c.result) << toUtf8(c.path) << " mode " << c.mode;
    EXPECT_EQ(crtErrno, c.crtErrno) << toUtf8(c.path);
    EXPECT_EQ(error, c.error) << toUtf8(c.path);
  }
}

// Tests run as root, which writes anywhere: the simulator itself refuses every
// change inside a read-only folder, and only there.
TEST_F(FilesTest, ReadOnlyFolderRefusesEveryChangeInsideIt) {
  folder.write("Tools/Sub/old.txt", "o");
  // The folder is given in lowercase, yet the rule covers C:\Tools and everything below it, as the
  // cases for Sub show.
  files.makeFolderReadOnly(L"C:\\tools");
  std::uint32_t error = 0;
  int crtErrno = 0;
  EXPECT_EQ(files.createFile(L"C:\\Tools\\new.bin", access::kGenericWrite, 0, creation::kCreateNew, 0).error,
            err::kAccessDenied);
  EXPECT_EQ(files.createFile(L"C:\\Tools\\Sub\\old.txt", access::kGenericWrite, 0, creation::kOpenExisting, 0).error,
            err::kAccessDenied);
  // Deleting a file, creating a folder and removing a folder below the read-only folder each fail
  // and report kAccessDenied through error.
  EXPECT_FALSE(files.deleteFile(L"C:\\Tools\\fw.bin", error));
  EXPECT_EQ(error, err::kAccessDenied);
  EXPECT_FALSE(files.createDirectory(L"C:\\Tools\\Sub\\New", error));
  EXPECT_EQ(error, err::kAccessDenied);
  EXPECT_FALSE(files.removeDirectory(L"C:\\Tools\\Sub", error));
  EXPECT_EQ(error, err::kAccessDenied);
  // Mode 6 is refused on the folder and on its files, while mode 4 passes and a read-only open
  // still gets a handle.
  EXPECT_EQ(files.access(L"C:\\Tools", 6, crtErrno, error), -1);
  EXPECT_EQ(files.access(L"C:\\Tools\\fw.bin", 6, crtErrno, error), -1);
  EXPECT_EQ(files.access(L"C:\\Tools\\fw.bin", 4, crtErrno, error), 0);
  const OpenResult reader =
      files.createFile(L"C:\\Tools\\fw.bin", access::kGenericRead, share::kRead, creation::kOpenExisting, 0);
  EXPECT_NE(reader.handle, kInvalidHandle);
  files.closeFile(reader.handle);
  // A folder beside it whose name starts the same is not inside it.
  fs::create_directories(folder.path() / "ToolsOther");
  // As text, "C:\Tools" begins "C:\ToolsOther", so this success shows that the check compares
  // whole path components.
  EXPECT_TRUE(files.createDirectory(L"C:\\ToolsOther\\New", error));
}

TEST_F(FilesTest, FileHeldByAnotherProgramCannotBeOpenedOrDeleted) {
  // Given as a bare name in upper case, the hold still applies to C:\Tools\fw.bin, while other
  // names in that folder stay usable.
  files.heldByAnotherProgram("FW.BIN");
  std::uint32_t error = 0;
  EXPECT_EQ(
      files.createFile(L"C:\\Tools\\fw.bin", access::kGenericRead, share::kRead, creation::kOpenExisting, 0).error,
      err::kSharingViolation);
  EXPECT_FALSE(files.deleteFile(L"C:\\Tools\\fw.bin", error));
  EXPECT_EQ(error, err::kSharingViolation);
  const OpenResult other = files.createFile(L"C:\\Tools\\other.bin", access::kGenericWrite, 0, creation::kCreateNew, 0);
  EXPECT_NE(other.handle, kInvalidHandle);
  files.closeFile(other.handle);
}

// readHostFaults reports a bad host section with its place, a slash path such as
// /host/readOnlyFolders/0, often followed by a reason. Matching uses find, so the expected text
// only has to appear somewhere in the error.
TEST(HostFaultsTest, RefusesAWrongHostSectionNamingThePlace) {
  struct Case {
    const char* json;
    const char* place;
  } cases[] = {
      {R"({"host": {"diskFull": true}})", "/host/diskFull: unknown key"},
      {R"({"host": {"shortWriteTo": "C:\\x\\a.bin"}})", "/host/shortWriteTo: expected a file name"},
      {R"({"host": {"sharingViolationOn": 3}})", "/host/sharingViolationOn"},
      {R"({"host": {"readOnlyFolders": "C:\\x"}})", "/host/readOnlyFolders: expected an array"},
      {R"({"host": {"readOnlyFolders": ["x"]}})", "/host/readOnlyFolders/0"},
      {R"({"host": {"driverInstall": "maybe"}})", "/host/driverInstall"},
  };
  for (const Case& c : cases) {
    const HostFaultsLoad load = readHostFaults(nlohmann::json::parse(c.json));
    EXPECT_NE(load.error.find(c.place), std::string::npos) << c.json << " gave: " << load.error;
  }
  const HostFaultsLoad whole = readHostFaults(nlohmann::json::parse(
      R"({"host": {"shortWriteTo": "a.bin", "readOnlyFolders": ["C:\\x"], "driverInstall": "restartNeeded"}})"));
  // An accepted section leaves error empty and converts the driverInstall text "restartNeeded"
  // into InstallOutcome::RestartNeeded.
  EXPECT_EQ(whole.error, "");
  EXPECT_EQ(whole.faults.shortWriteTo, "a.bin");
  EXPECT_EQ(whole.faults.driverInstall, setup::InstallOutcome::RestartNeeded);
}

}  // namespace
}  // namespace hbx::sim
