/*
 * Handles the "/TRACE" option. takeTraceFile takes the option and its file out of the line.
 * nStartTrace opens the trace writer, but only after checking that the trace file is not the
 * program, nor the firmware file or report file the line names. Each refusal writes a
 * suppressed-message line to standard error and returns the command-line-error exit code. Success
 * returns 0.
 */
#include "app/run_trace.h"

#include <array>

#include "app/command_line.h"
#include "base/log/format.h"
#include "base/log/message_line.h"
#include "base/text/text_util.h"
#include "hub/hub_utility.h"
#include "update/run_dialog.h"

namespace hbx::app {

namespace {

int nRefuse(platform::SystemPort& system, const std::wstring& text) {
  system.errorWrite(strSuppressedMessageLine(L"Error", text));
  return exitValue(ExitCode::kCommandLineError);
}

// The firmware file and the report file the line names, as written.
std::array<std::wstring, 2> namedFiles(const std::wstring& line) {
  // The report option comes out of a copy first, so the firmware span is looked for in what
  // remains. The span is found in the upper-cased text but cut from the original, so the name
  // keeps its case; its quotes are then removed.
  std::wstring rest = line;
  const std::wstring report = cmdline::takeReportFile(rest).value_or(std::wstring());
  std::wstring firmware;
  if (const auto span = cmdline::firmwareSpan(text::upper(rest))) {
    firmware = rest.substr(span->begin, span->end - span->begin);
    text::removeAll(firmware, L"\"");
  }
  return {firmware, report};
}

}  // namespace

std::optional<std::wstring> takeTraceFile(std::wstring& line) { return cmdline::takeFileOption(line, L"/TRACE"); }

int nStartTrace(trace::TraceWriter& writer, const CHubUtility& utility, platform::SystemPort& system,
                const std::wstring& line, const std::wstring& file) {
  // The option given without its file is refused before anything is compared or opened.
  if (file.empty()) return nRefuse(system, L"Please Input Trace File!!! ");
  const std::wstring& folder = utility.strProgramFolder();
  const std::wstring trace = cmdline::strComparablePath(folder, file);
  const std::array<std::wstring, 2> named = namedFiles(line);
  // Each name is compared with the trace file in the form strComparablePath gives against the
  // program folder. Names the line does not give are empty and skipped.
  for (const std::wstring& used : {utility.strModulePath(), named[0], named[1]}) {
    if (!used.empty() && cmdline::strComparablePath(folder, used) == trace)
      return nRefuse(system, L"The trace file must not be the firmware file, the program or the report file: " + file);
  }
  std::uint32_t error = 0;
  if (!writer.open(file, error)) {
    return nRefuse(system,
                   wformat(L"The trace file could not be written[%s], error %d", file, static_cast<int>(error)));
  }
  return 0;
}

}  // namespace hbx::app
