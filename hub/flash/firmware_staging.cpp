// Staging a firmware file (firmware code only) as the download file.
#include <vector>

#include "base/log/debug_log.h"
#include "base/log/system_error.h"
#include "hub/hub_utility.h"
#include "image/image_layout.h"
#include "image/source_file.h"
#include "image/temp_bin_file.h"
#include "image/version_rules.h"
#include "platform/handles.h"

namespace hbx {

using namespace platform;

// Reads a firmware file into the utility's cached source and stages a firmware area built from its
// code as the temporary download file under the program folder. readSource always reloads and
// replaces m_Source. sourceOf reuses it only for the same non-empty path. vCreateTempBinDataFile
// checks how the read ended, then hands the bytes to bStageFirmwareCode. That prepares the folder
// and file, builds the area, writes it and records its digest. Both clear m_TempBinDigest first,
// so any failed staging leaves no digest behind.
const image::LoadedSource& CHubUtility::readSource(const std::wstring& path) {
  m_Source = image::loadSource(ports_.files, path);
  return m_Source;
}

const image::LoadedSource& CHubUtility::sourceOf(const std::wstring& path) {
  // An empty path never matches the cache, so it always leads to a fresh read.
  return m_Source.path == path && !path.empty() ? m_Source : readSource(path);
}

bool CHubUtility::vCreateTempBinDataFile(const std::wstring& strFWFile) {
  m_TempBinDigest.clear();
  HBX_LOG_MSG(L"%s:%d: theFile.Open: [%s]", strFWFile);
  const image::LoadedSource& source = readSource(strFWFile);
  const image::SourceRead& read = source.read;
  // Both steps mean no buffer could hold the file, so the file's size is logged instead of the
  // bytes read.
  if (read.step == image::ReadStep::TooLarge || read.step == image::ReadStep::Memory) {
    HBX_LOG_ERR(L"%s:%d: malloc.  uiFWBinDataFileSize: [%x]", read.size);
    return false;
  }
  // A read that stopped short gives both the bytes read and the expected size.
  if (read.step == image::ReadStep::Read) {
    HBX_LOG_WRN(L"%s:%d: vCreateTempBinDataFile: FW[%s] ReadFileSize != FWFileSize ", m_strFWBinFilePath,
                read.bytesRead, read.size);
    return false;
  }
  // Any step other than Done here is an open or read failure that carries a system error.
  if (read.step != image::ReadStep::Done) {
    HBX_LOG_ERR(L"%s:%d: vCreateTempBinDataFile: m_strFWBinFilePath : %s , dwErrorCode %s", m_strFWBinFilePath,
                systemErrorText(read.error));
    return false;
  }
  return bStageFirmwareCode(source.bytes);
}

bool CHubUtility::bStageFirmwareCode(std::span<const std::uint8_t> code) {
  FilePort& files = ports_.files;
  m_TempBinDigest.clear();
  std::uint32_t error = 0;
  try {
    const std::wstring folder = image::tempBinFolder(m_strProgramFolder);
    const std::wstring path = image::tempBinFile(m_strProgramFolder);
    HBX_LOG_MSG(L"%s:%d: strTempBinDirectory = [%s]", folder);
    files.createDirectory(folder, error);  // an existing folder is fine
    // A failed delete is only logged: the truncating create further down still replaces the old
    // contents.
    if (!files.deleteFile(path, error)) {
      HBX_LOG_WRN(L"%s:%d: vCreateTempBinDataFile: No strTempBinDataFilePath[%s] to Delete  , ErrorCode = %s", path,
                  systemErrorText(error));
    }
    {
      // A test of whether the file can be opened, before any work on the code. The handle closes
      // at the end of this block, and an invalid one ends the staging.
      const OpenResult created = files.createFile(path, access::kGenericWrite, share::kWrite | share::kDelete,
                                                  creation::kOpenAlways, fileflag::kWriteThrough);
      const platform::FileHandle createdFile(files, created.handle);
      if (!createdFile.valid()) {
        HBX_LOG_ERR(L"%s:%d: CreateFile Failed: [%s], ErrorCode = %s", path, systemErrorText(created.error));
        return false;
      }
    }

    // The marker comes from the version bytes and the length must fit its
    // 16 bits: without both there is nothing sound to stage.
    const std::optional<image::VersionBytes> version = image::versionBytesAt(code, image::kVersionInCode);
    if (version) HBX_LOG_MSG(L"%s:%d: FW from binary: [%s]", version::strLogVersion(*version));
    // Without a value, no file contents are written, and the digest stays cleared.
    const std::optional<std::vector<std::uint8_t>> area = image::firmwareAreaFromCode(code);
    if (!area) {
      HBX_LOG_ERR(L"%s:%d: vCreateTempBinDataFile: FW[%s] of %d bytes cannot be staged", m_strFWBinFilePath,
                  static_cast<std::int64_t>(code.size()));
      return false;
    }

    // Written with truncation: a file that could not be deleted above must not
    // keep bytes of an earlier staging behind the new ones.
    const OpenResult out = files.createFile(path, access::kGenericWrite, share::kWrite | share::kDelete,
                                            creation::kCreateAlways, fileflag::kWriteThrough);
    if (out.handle == kInvalidHandle) {
      HBX_LOG_ERR(L"%s:%d: vCreateTempBinDataFile: m_strFWBinFilePath : %s , dwErrorCode %s", m_strFWBinFilePath,
                  systemErrorText(out.error));
      return false;
    }
    bool written = false;
    {
      // The handle closes when this block ends, before the result is checked, so a failed write
      // also leaves the file closed.
      const platform::FileHandle file(files, out.handle);
      written = image::writeAll(files, file.get(), *area, error);
    }
    if (!written) {
      HBX_LOG_ERR(L"%s:%d: vCreateTempBinDataFile: m_strFWBinFilePath : %s , dwErrorCode %s", m_strFWBinFilePath,
                  systemErrorText(error));
      return false;
    }
    // Recorded only after every byte of the area was written, so the digest always matches the
    // staged file.
    m_TempBinDigest.record(*area);
    return true;
  } catch (...) {
    HBX_LOG_ERR(L"%s:%d: vCreateTempBinDataFile: m_strFWBinFilePath : %s , dwErrorCode %s", m_strFWBinFilePath,
                systemErrorText(error));
    return false;
  }
}

}  // namespace hbx
