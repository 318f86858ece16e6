/*
 * Classifies each filter-driver request into a phase and an optional image index, and parses the
 * fault aims a bench names in JSON, either a bare request number or a phase with an nth count and
 * an optional image. AimCounter keeps a running total and per-phase counts; count() must run for a
 * request before hits() is asked whether that same request is the one aimed at.
 */
#include "sim/hub/fault_aim.h"

#include <nlohmann/json.hpp>

#include "hub/device/filter_protocol.h"
#include "sim/bench/bench_fields.h"

namespace hbx::sim::hub {

namespace {

struct PhaseText {
  Phase phase;
  const char* name;
};
// The table serves both directions: Phase::None is absent, so phaseName gives "other" for it and
// parsing never produces it.
constexpr std::array<PhaseText, 7> kNamed{{{Phase::Register, "register"},
                                           {Phase::Erase, "erase"},
                                           {Phase::Table, "table"},
                                           {Phase::Download, "download"},
                                           {Phase::Readback, "readback"},
                                           {Phase::Reset, "reset"},
                                           {Phase::Descriptor, "descriptor"}}};

}  // namespace

const char* phaseName(Phase phase) {
  for (const auto& p : kNamed) {
    if (p.phase == phase) return p.name;
  }
  return "other";
}

RequestKind classifyRequest(std::uint32_t code, const std::uint8_t* in, std::uint32_t inLength) {
  // A missing or short buffer yields a default kind, which counts under its own phase index.
  if (in == nullptr || inLength < filter::kHeaderSize) return {};
  const filter::Header h = filter::decodeHeader(in);
  if (code == filter::kIoctlGeneric) {
    const bool descriptor = h.kind == filter::kKindGetDeviceDescriptor || h.kind == filter::kKindGetStringDescriptor;
    // Any generic request that is not a descriptor read counts as a register access.
    return {descriptor ? Phase::Descriptor : Phase::Register, std::nullopt};
  }
  if (h.kind != filter::kKindVendor) return {};
  // For vendor requests the header's third, fourth and fifth words carry the opcode, the value and
  // the address.
  const std::uint32_t opcode = h.word3, value = h.word4, address = h.word5;
  if (code == filter::kIoctlVendorIn) {
    if (opcode == filter::op::kImageRead || opcode == filter::op::kImageRead0) return {Phase::Readback, value};
    return {Phase::Register, std::nullopt};
  }
  switch (opcode) {
    // Only the low byte of the value names the erased image: a value of 0x0101 counts as image 1.
    case filter::op::kErase: return {Phase::Erase, value & 0xFF};
    case filter::op::kConfigWrite:
    case filter::op::kConfigWrite0: return {Phase::Table, value};
    case filter::op::kFirmwareWrite:
    case filter::op::kFirmwareWrite0: return {Phase::Download, value};
    case filter::op::kCpuReset: return {Phase::Reset, std::nullopt};
    case filter::op::kRegisterWrite:
      // Writing 1 to the CPU reset register counts as a reset; any other register write is
      // register traffic.
      if (address == filter::reg::kCpuReset && value == 1) return {Phase::Reset, std::nullopt};
      return {Phase::Register, std::nullopt};
    default: return {Phase::Register, std::nullopt};
  }
}

nlohmann::json FaultAim::toJson() const {
  // A numeric aim serializes back to its bare number, and an aim with neither a number nor a phase
  // serializes as 0.
  if (request != 0 || phase == Phase::None) return request;
  nlohmann::json aim = {{"phase", phaseName(phase)}, {"nth", nth}};
  if (image) aim["image"] = *image;
  return aim;
}

FaultAim parseFaultAim(const nlohmann::json& value, const std::string& where) {
  FaultAim aim;
  if (value.is_number()) {
    // A request number of 0 leaves the aim with no phase, so hits() never fires for it.
    aim.request = numberValue(value, where, 0, 0xFFFFFFFFu);
    return aim;
  }
  if (!value.is_object()) throw BenchFieldError{where, "expected a request number or {\"phase\": ...}"};
  checkKeys(value, where, {"phase", "nth", "image"});
  const std::string name =
      value.contains("phase") && value["phase"].is_string() ? value["phase"].get<std::string>() : "";
  for (const auto& p : kNamed) {
    if (name == p.name) aim.phase = p.phase;
  }
  if (aim.phase == Phase::None) {
    throw BenchFieldError{where + "/phase", "expected register, erase, table, download, readback, reset or descriptor"};
  }
  // nth is checked to be at least 1 and image to be 0 or 1.
  if (value.contains("nth")) aim.nth = numberValue(value["nth"], where + "/nth", 1, 0xFFFFFFFFu);
  if (value.contains("image")) aim.image = numberValue(value["image"], where + "/image", 0, 1);
  return aim;
}

void AimCounter::count(const RequestKind& kind) {
  ++requests_;
  last_ = kind;
  auto& counts = byPhase_[static_cast<std::size_t>(kind.phase)];
  // Slot 2 counts every request of the phase and slots 0 and 1 count by image: erasing image 1
  // twice and image 0 once leaves {1, 2, 3}.
  ++counts[2];
  // An image index of 2 or more, such as an erase low byte of 5, counts only in the total.
  if (kind.image && *kind.image < 2) ++counts[*kind.image];
}

bool AimCounter::hits(const FaultAim& aim) const {
  // A numbered aim compares with the running total, so aim 5 hits exactly when the fifth counted
  // request is checked.
  if (aim.request != 0) return requests_ == aim.request;
  if (aim.phase == Phase::None || aim.phase != last_.phase) return false;
  if (aim.image && last_.image != aim.image) return false;
  const auto& counts = byPhase_[static_cast<std::size_t>(aim.phase)];
  // With nth 2 and image 1 the aim hits on the second image-1 request of that phase, when
  // counts[1] reaches 2.
  return counts[aim.image ? *aim.image : 2] == aim.nth;
}

}  // namespace hbx::sim::hub
