/*
 * Writes the run report as JSON, but only when a report was requested. vWriteRunReport takes the
 * recorder's facts from the dialog and adds the ending: the mode, the exit code, the end time and
 * the trace file. strRunReportJson renders them, and bWriteFileAtomically writes the text. The
 * text goes to a sibling ".tmp" file first and is moved over the target only after the whole text
 * was written, so a failed write leaves an earlier report as it was. A report that cannot be
 * written is stated on standard error.
 */
#include "app/run_report_file.h"

#include "app/run_report_json.h"
#include "base/log/format.h"
#include "base/log/message_line.h"
#include "platform/handles.h"
#include "update/run_dialog.h"

namespace hbx::app {

namespace {

// The first matching test wins: help, then the version file, the serial comparison, export, and a
// version check that writes no hub. Anything else counts as an update, the only mode whose report
// carries a source.
std::string modeOf(const RunOptions& options) {
  if (options.m_bHelp) return "help";
  if (options.writesVersionFile()) return "version-file";
  if (options.comparesSerials()) return "serial-comparison";
  if (options.exportsRoms()) return "export";
  if (options.checksVersion() && !options.writesHubs()) return "check";
  return "update";
}

}  // namespace

bool bWriteFileAtomically(platform::FilePort& files, const std::wstring& path, const std::string& text,
                          std::uint32_t& error) {
  const std::wstring temporary = path + L".tmp";
  const platform::OpenResult opened =
      files.createFile(temporary, platform::access::kGenericWrite, 0, platform::creation::kCreateAlways, 0);
  if (opened.handle == platform::kInvalidHandle) {
    error = opened.error;
    return false;
  }
  bool written = false;
  {
    const platform::FileHandle file(files, opened.handle);
    const platform::FileIoResult result = files.writeFile(
        file.get(), reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
    // A short write counts as a failure as well as a failed call.
    written = result.ok && result.bytes == text.size();
    if (!written) error = result.error;
  }
  if (written && files.moveFileReplacing(temporary, path, error)) return true;
  // The temporary file goes after a failed write or move. Its own deletion error is dropped, so
  // `error` keeps the first failure.
  std::uint32_t ignored = 0;
  files.deleteFile(temporary, ignored);
  return false;
}

void vWriteRunReport(platform::Ports ports, const RunDialog& dialog, int exitCode, const std::wstring& traceFile) {
  const report::RunRecorder& recorder = dialog.m_Report;
  if (!recorder.requested()) return;
  // calendarSeconds gives the end time, which strUtcTime renders later.
  const ReportEnding ending{modeOf(dialog.options), exitCode, ports.clock.calendarSeconds(), traceFile};
  const std::string document = strRunReportJson(recorder.facts(), ending);
  std::uint32_t error = 0;
  if (bWriteFileAtomically(ports.files, recorder.file(), document, error)) return;
  ports.system.errorWrite(strSuppressedMessageLine(
      L"Error",
      wformat(L"The run report could not be written[%s], error %d", recorder.file(), static_cast<int>(error))));
}

}  // namespace hbx::app
