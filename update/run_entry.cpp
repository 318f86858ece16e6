// The thread routines of the run and the first scan, as dialog members.
#include <exception>

#include "update/run_dialog.h"
#include "base/log/debug_log.h"
#include "base/log/system_error.h"
#include "hub/hub_utility.h"
#include "update/hub_worker.h"
#include "update/main_task.h"
#include "update/run_display.h"
#include "ui/control_ids.h"

namespace hbx {

namespace {
// Three attempts that all find nothing take about 300 ms, since each failed attempt waits 100 ms.
inline constexpr int kScanAttempts = 3;
}

int RunDialog::MainThreadFun(MainThreadInfo* pMainThreadInfo) {
  try {
    // Any std::exception from the task is logged with the last system error and ends here; 1 is
    // returned either way.
    update::MainTask task(*this, options, utility_, ports_, m_RunThreads, *pMainThreadInfo);
    task.run();
  } catch (const std::exception&) {
    HBX_DLG_ERR(L"%s:%d: Catch Error, Error=%s", systemErrorText(ports_.system.lastError()));
  }
  return 1;
}

update::HubResult RunDialog::ChildThreadFun(ChildThreadInfo* pChildThreadInfo) {
  // The worker lives outside the try so that the handler can still mark its abnormal end, and its
  // result is returned after either path.
  update::HubWorker worker(*this, options, utility_, ports_, m_RunThreads, *pChildThreadInfo);
  try {
    worker.run();
  } catch (const std::exception&) {
    worker.abnormalEnd(ports_.system.lastError());
  }
  return worker.result();
}

void RunDialog::vRequestStop() {
  // The request is made before the check, so the log line tells which of the two requests this
  // call was.
  m_RunThreads.requestStop();
  if (m_RunThreads.stopNowRequested()) {
    HBX_DLG_ERR(L"%s:%d: Stop requested again: the run ends at once");
  } else {
    HBX_DLG_ERR(L"%s:%d: Stop requested: no hub starts its writes, the writes in progress are finished");
  }
}

bool RunDialog::vScanUSBPort() {
  HBX_DLG_MSG(L"%s:%d:   vScanUSBPort !!!");
  try {
    for (int attempt = 0; attempt < kScanAttempts; ++attempt) {
      // A hook in m_RunHooks takes the place of the utility object's own device opening.
      if (m_RunHooks.openDevices) m_RunHooks.openDevices(&m_DevList);
      else utility_.m_ZeltUSBLib.OpenDev(&m_DevList, 1);
      if (m_DevList.DevNums != 0) {
        HBX_DLG_MSG(L"%s:%d: Device Number : %d", m_DevList.DevNums);
        vShowHubInfo(static_cast<std::uint8_t>(m_DevList.DevNums));
        break;
      }
      // Each empty attempt resets the count and spare-version fields before the next try.
      m_Model.setItemText(ui::ctrl::kHubCount, L"0");
      m_Model.setItemText(ui::ctrl::kSpareVersion, L"");
      HBX_DLG_ERR(L"%s:%d: Can not found Corvane hubs:  , retry [%d]", attempt);
      ports_.clock.sleepMs(100);
    }
    return true;
  } catch (const std::exception&) {
    HBX_DLG_ERR(L"%s:%d: vScanUSBPort:  dwErrorCode %s", systemErrorText(ports_.system.lastError()));
    return false;
  }
}

}  // namespace hbx
