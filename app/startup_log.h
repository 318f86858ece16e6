#pragma once
// Start-up is one method of the dialog in the debug log: the steps it is made
// of (the settings, the options, the older copy, the driver) write their
// lines under the name OnInitDialog, as they always have.
#include "base/log/debug_log.h"

namespace hbx {

inline constexpr const char* kOnInitDialog = "hbx::StepResult hbx::ZAr763ORIdirevaVodoRev::OnInitDialog()";

}  // namespace hbx

#define STARTUP_LOG(level, format, ...) \
  ::hbx::log::writeAt(::hbx::log::Level::level, ::hbx::kOnInitDialog, __LINE__, format __VA_OPT__(, ) __VA_ARGS__)
