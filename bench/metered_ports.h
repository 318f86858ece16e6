/*
 * Wraps each host port in a subclass of the same interface whose overrides hand their arguments to
 * the matching method of the real port through Metered::call, which keeps a HostCall alive for the
 * length of that call. While it lives, profiling samples taken on the calling thread count for the
 * host, so the program's own CPU time is what remains. MeteredPorts owns one wrapper per port,
 * built from a Ports bundle, and ports() gives back a new bundle that points at those wrappers,
 * handed to the program in place of the host's.
 */
#pragma once
// The host's ports, each call marked as time inside the host (HostCall), for
// the benchmarks that split the CPU time between host and program. They pass
// every call on unchanged.
#include <utility>

#include "bench/cpu_split.h"
#include "platform/ports.h"

namespace hbx::bench {

// Derives from the port it wraps so a wrapper can stand wherever that port is expected; it keeps
// only a reference to the real port, which must outlive it.
template <class Port>
class Metered : public Port {
 public:
  explicit Metered(Port& inner) : inner_(inner) {}

 protected:
  // R and P come from the member pointer and A from the arguments, so each override passes its own
  // parameters, references and out-parameters included, and they bind to the inner method's
  // parameters as in a direct call; values the inner port writes through them reach the caller.
  template <class R, class... P, class... A>
  R call(R (Port::*method)(P...), A&&... args) {
    // The marker lives until the inner call and its return value are done; its count is per
    // thread, so only samples on this thread move to the host, and a port call made from inside
    // another only deepens the count.
    const HostCall inside;
    // The member pointer names a virtual method of Port, so this dispatches to the real port's
    // override, not back to the wrapper; returning a void call is allowed, so the same line serves
    // the void methods.
    return (inner_.*method)(std::forward<A>(args)...);
  }

 private:
  Port& inner_;
};

namespace p = platform;

// The base's injected class name makes DeviceIoPort and the other port names usable unqualified
// here, and each method is marked override, so a signature change in the port shows up here as a
// compile error.
class MeteredDeviceIo final : public Metered<p::DeviceIoPort> {
 public:
  using Metered::Metered;
  p::OpenResult openDevice(const std::wstring& name, std::uint32_t a, std::uint32_t s, std::uint32_t f) override {
    return call(&DeviceIoPort::openDevice, name, a, s, f);
  }
  p::OsHandle createEvent(bool manual, bool initial) override {
    return call(&DeviceIoPort::createEvent, manual, initial);
  }
  // Only pointers and references are forwarded, so the request's output lands in the caller's own
  // buffers and slot.
  p::IoctlStart deviceIoControl(p::OsHandle d, std::uint32_t code, const std::uint8_t* in, std::uint32_t inLength,
                                std::uint8_t* out, std::uint32_t outLength, p::OsHandle e,
                                p::OverlappedSlot& slot) override {
    return call(&DeviceIoPort::deviceIoControl, d, code, in, inLength, out, outLength, e, slot);
  }
  std::uint32_t waitForEvent(p::OsHandle e, std::uint32_t ms) override {
    return call(&DeviceIoPort::waitForEvent, e, ms);
  }
  bool getOverlappedResult(p::OsHandle d, p::OverlappedSlot& slot, std::uint32_t& bytes,
                           std::uint32_t& error) override {
    return call(&DeviceIoPort::getOverlappedResult, d, slot, bytes, error);
  }
  // Methods with no result still go through call, so their host time is marked too.
  void cancelIo(p::OsHandle d) override { call(&DeviceIoPort::cancelIo, d); }
  void closeHandle(p::OsHandle h) override { call(&DeviceIoPort::closeHandle, h); }
};

class MeteredHubIo final : public Metered<p::HubIoPort> {
 public:
  using Metered::Metered;
  p::OpenResult openHub(const std::wstring& path, std::uint32_t a, std::uint32_t s) override {
    return call(&HubIoPort::openHub, path, a, s);
  }
  // inOut stays a reference the whole way, so the inner port's changes to the buffer are what the
  // caller sees.
  p::HubIoctlResult hubIoctl(p::OsHandle h, std::uint32_t code, std::vector<std::uint8_t>& inOut) override {
    return call(&HubIoPort::hubIoctl, h, code, inOut);
  }
  void closeHub(p::OsHandle h) override { call(&HubIoPort::closeHub, h); }
};

class MeteredSetupApi final : public Metered<p::SetupApiPort> {
 public:
  using Metered::Metered;
  p::OsHandle getClassDevs(const p::Guid& g) override { return call(&SetupApiPort::getClassDevs, g); }
  bool enumDeviceInterface(p::OsHandle l, const p::Guid& g, std::uint32_t i, p::DeviceInterfaceInfo& info) override {
    return call(&SetupApiPort::enumDeviceInterface, l, g, i, info);
  }
  p::PropertyValue deviceRegistryProperty(p::OsHandle l, const p::DeviceInfoData& d, std::uint32_t property,
                                          std::uint32_t bytes) override {
    return call(&SetupApiPort::deviceRegistryProperty, l, d, property, bytes);
  }
  bool setPropChangeParams(p::OsHandle l, const p::DeviceInfoData& d, std::uint32_t change, std::uint32_t scope,
                           std::uint32_t profile, std::uint32_t& error) override {
    return call(&SetupApiPort::setPropChangeParams, l, d, change, scope, profile, error);
  }
  bool callClassInstallerPropChange(p::OsHandle l, const p::DeviceInfoData& d, std::uint32_t& error) override {
    return call(&SetupApiPort::callClassInstallerPropChange, l, d, error);
  }
  void destroyList(p::OsHandle l) override { call(&SetupApiPort::destroyList, l); }
};

class MeteredRegistry final : public Metered<p::RegistryPort> {
 public:
  using Metered::Metered;
  p::RegOpenResult openKey(const std::wstring& key, std::uint32_t a) override {
    return call(&RegistryPort::openKey, key, a);
  }
  p::RegQueryResult queryValue(p::OsHandle k, const std::wstring& n, std::vector<std::uint8_t>& b) override {
    return call(&RegistryPort::queryValue, k, n, b);
  }
  std::int32_t setValue(p::OsHandle k, const std::wstring& n, std::uint32_t t,
                        const std::vector<std::uint8_t>& d) override {
    return call(&RegistryPort::setValue, k, n, t, d);
  }
  std::int32_t deleteValue(p::OsHandle k, const std::wstring& n) override {
    return call(&RegistryPort::deleteValue, k, n);
  }
  std::int32_t flushKey(p::OsHandle k) override { return call(&RegistryPort::flushKey, k); }
  void closeKey(p::OsHandle k) override { call(&RegistryPort::closeKey, k); }
};

// A profiling timer advances only with CPU time, so time a thread spends blocked inside these
// calls, such as the waits for a launched process, adds samples to neither side; only their CPU
// work counts for the host.
class MeteredProcesses final : public Metered<p::ProcessPort> {
 public:
  using Metered::Metered;
  bool processStatusAvailable() override { return call(&ProcessPort::processStatusAvailable); }
  std::optional<std::vector<std::uint32_t>> enumProcesses(std::uint32_t n) override {
    return call(&ProcessPort::enumProcesses, n);
  }
  std::optional<std::wstring> processBaseName(std::uint32_t pid) override {
    return call(&ProcessPort::processBaseName, pid);
  }
  std::uint32_t currentProcessId() override { return call(&ProcessPort::currentProcessId); }
  bool terminateProcess(std::uint32_t pid, std::uint32_t code, bool& opened, std::uint32_t& error) override {
    return call(&ProcessPort::terminateProcess, pid, code, opened, error);
  }
  bool requestStop(std::uint32_t pid, std::uint32_t& error) override {
    return call(&ProcessPort::requestStop, pid, error);
  }
  bool tryLockUpdate() override { return call(&ProcessPort::tryLockUpdate); }
  void unlockUpdate() override { call(&ProcessPort::unlockUpdate); }
  p::ProcessLaunch createProcessAndWait(const std::wstring& c, const std::wstring& d, std::uint32_t ms) override {
    return call(&ProcessPort::createProcessAndWait, c, d, ms);
  }
  p::ProcessLaunch shellExecuteAndWait(const std::wstring& f, const std::wstring& a, std::uint32_t ms) override {
    return call(&ProcessPort::shellExecuteAndWait, f, a, ms);
  }
};

// Besides its place in MeteredPorts, the update-run benchmark wraps its timed logging system in
// this class alone, so that the debug output's time counts for the host.
class MeteredSystem final : public Metered<p::SystemPort> {
 public:
  using Metered::Metered;
  std::wstring moduleFileName(std::uint32_t n) override { return call(&SystemPort::moduleFileName, n); }
  bool setCurrentDirectory(const std::wstring& d) override { return call(&SystemPort::setCurrentDirectory, d); }
  std::wstring currentDirectory() override { return call(&SystemPort::currentDirectory); }
  std::wstring tempPath() override { return call(&SystemPort::tempPath); }
  std::wstring systemDirectory() override { return call(&SystemPort::systemDirectory); }
  p::OsVersionInfo versionEx() override { return call(&SystemPort::versionEx); }
  bool hasIsWow64Process() override { return call(&SystemPort::hasIsWow64Process); }
  bool isWow64Process() override { return call(&SystemPort::isWow64Process); }
  bool isWow64Process2(std::uint16_t& process, std::uint16_t& native) override {
    return call(&SystemPort::isWow64Process2, process, native);
  }
  std::uint16_t programMachine() override { return call(&SystemPort::programMachine); }
  bool disableFsRedirection(std::uintptr_t& t, std::uint32_t& e) override {
    return call(&SystemPort::disableFsRedirection, t, e);
  }
  bool revertFsRedirection(std::uintptr_t t, std::uint32_t& e) override {
    return call(&SystemPort::revertFsRedirection, t, e);
  }
  bool enableShutdownPrivilege(std::uint32_t& e) override { return call(&SystemPort::enableShutdownPrivilege, e); }
  bool exitWindows(std::uint32_t f, std::uint32_t r) override { return call(&SystemPort::exitWindows, f, r); }
  bool fileVersion(const std::wstring& path, std::uint32_t& ms, std::uint32_t& ls) override {
    return call(&SystemPort::fileVersion, path, ms, ls);
  }
  std::wstring ansiRoundTrip(const std::wstring& t) override { return call(&SystemPort::ansiRoundTrip, t); }
  void outputDebugString(const std::wstring& t) override { call(&SystemPort::outputDebugString, t); }
  bool allocConsole() override { return call(&SystemPort::allocConsole); }
  void freeConsole() override { call(&SystemPort::freeConsole); }
  void consoleWrite(const std::string& t) override { call(&SystemPort::consoleWrite, t); }
  void errorWrite(const std::string& t) override { call(&SystemPort::errorWrite, t); }
  void focusConsole() override { call(&SystemPort::focusConsole); }
  int interruptRequests() override { return call(&SystemPort::interruptRequests); }
  std::uint32_t lastError() override { return call(&SystemPort::lastError); }
};

class MeteredFiles final : public Metered<p::FilePort> {
 public:
  using Metered::Metered;
  p::OpenResult createFile(const std::wstring& path, std::uint32_t a, std::uint32_t s, std::uint32_t c,
                           std::uint32_t f) override {
    return call(&FilePort::createFile, path, a, s, c, f);
  }
  p::FileIoResult readFile(p::OsHandle h, std::uint8_t* b, std::uint32_t n) override {
    return call(&FilePort::readFile, h, b, n);
  }
  p::FileIoResult writeFile(p::OsHandle h, const std::uint8_t* d, std::uint32_t n) override {
    return call(&FilePort::writeFile, h, d, n);
  }
  bool fileSize(p::OsHandle h, std::int64_t& size, std::uint32_t& e) override {
    return call(&FilePort::fileSize, h, size, e);
  }
  bool isDiskFile(p::OsHandle h) override { return call(&FilePort::isDiskFile, h); }
  void closeFile(p::OsHandle h) override { call(&FilePort::closeFile, h); }
  bool deleteFile(const std::wstring& path, std::uint32_t& e) override { return call(&FilePort::deleteFile, path, e); }
  bool createDirectory(const std::wstring& path, std::uint32_t& e) override {
    return call(&FilePort::createDirectory, path, e);
  }
  bool removeDirectory(const std::wstring& path, std::uint32_t& e) override {
    return call(&FilePort::removeDirectory, path, e);
  }
  bool moveFileReplacing(const std::wstring& from, const std::wstring& to, std::uint32_t& e) override {
    return call(&FilePort::moveFileReplacing, from, to, e);
  }
  int access(const std::wstring& path, int mode, int& crtErrno, std::uint32_t& e) override {
    return call(&FilePort::access, path, mode, crtErrno, e);
  }
  std::uint32_t fileAttributes(const std::wstring& path, std::uint32_t& e) override {
    return call(&FilePort::fileAttributes, path, e);
  }
};

class MeteredPayloads final : public Metered<p::PayloadPort> {
 public:
  using Metered::Metered;
  std::optional<std::vector<std::uint8_t>> payload(const std::wstring& type, std::uint32_t id) override {
    return call(&PayloadPort::payload, type, id);
  }
};

// sleepMs blocks rather than using CPU, so like the waits above it moves no samples; the clock
// reads are brief calls marked all the same.
class MeteredClock final : public Metered<p::ClockPort> {
 public:
  using Metered::Metered;
  void sleepMs(std::uint32_t ms) override { call(&ClockPort::sleepMs, ms); }
  std::int64_t performanceCounter() override { return call(&ClockPort::performanceCounter); }
  std::int64_t performanceFrequency() override { return call(&ClockPort::performanceFrequency); }
  std::int64_t calendarSeconds() override { return call(&ClockPort::calendarSeconds); }
};

class MeteredWindows final : public Metered<p::WindowPort> {
 public:
  using Metered::Metered;
  int messageBox(const std::wstring& text, const std::wstring& caption, std::uint32_t flags) override {
    return call(&WindowPort::messageBox, text, caption, flags);
  }
};

// The digest runs over the caller's buffer through the forwarded pointer, so hashing a large
// payload counts as host time, not program time.
class MeteredDigest final : public Metered<p::DigestPort> {
 public:
  using Metered::Metered;
  bool sha256(const std::uint8_t* data, std::size_t size, p::Sha256Digest& out) override {
    return call(&DigestPort::sha256, data, size, out);
  }
};

// Every port of a host, metered.
class MeteredPorts {
 public:
  // Each wrapper is bound by reference to the matching port of `host`, so the host's ports, not
  // the Ports bundle itself, must outlive this object; members are built in the order declared
  // below, which this list follows.
  explicit MeteredPorts(const p::Ports& host)
      : deviceIo_(host.deviceIo),
        hubIo_(host.hubIo),
        setupApi_(host.setupApi),
        registry_(host.registry),
        processes_(host.processes),
        system_(host.system),
        files_(host.files),
        payloads_(host.payloads),
        clock_(host.clock),
        windows_(host.windows),
        digest_(host.digest) {}
  // The returned bundle refers to the wrappers inside this object, in the field order of
  // platform::Ports, so it is valid only while this object lives; measureRun keeps it in a
  // unique_ptr for the whole run.
  p::Ports ports() {
    return {deviceIo_, hubIo_, setupApi_, registry_, processes_, system_, files_, payloads_, clock_, windows_, digest_};
  }

 private:
  // One wrapper per port, each holding only its reference, so all counting lives in the
  // thread-local depth and the global sample counters.
  MeteredDeviceIo deviceIo_;
  MeteredHubIo hubIo_;
  MeteredSetupApi setupApi_;
  MeteredRegistry registry_;
  MeteredProcesses processes_;
  MeteredSystem system_;
  MeteredFiles files_;
  MeteredPayloads payloads_;
  MeteredClock clock_;
  MeteredWindows windows_;
  MeteredDigest digest_;
};

}  // namespace hbx::bench
