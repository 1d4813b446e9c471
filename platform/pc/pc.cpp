// platform/pc/pc.cpp: conventional memory, interrupt and port dispatch, the DPMI services.
#include "platform/pc/pc.h"

#include <cstring>
#include <vector>

namespace {
alignas(64) uint8_t memory[ConventionalBytes];
InterruptService interrupts[256];
struct PortHandler { PortWrite write = nullptr; PortRead read = nullptr; };
PortHandler ports[65536];
PhysicalMapper mapper = nullptr;
ProtectedModeRoutine protectedModeRoutines[256];
// A function-local static is built on first call, so AddResetHook works even from another unit's
// static initialiser.
std::vector<ResetHook>& ResetHooks() {
  static std::vector<ResetHook> hooks;
  return hooks;
}
bool started = false;
}  // namespace

namespace {
std::vector<DeviceInstaller>& PluggedDevices() {
  static std::vector<DeviceInstaller> devices;
  return devices;
}
}  // namespace

// Each device unit of the PC installs its services and reset hook here, once, on the machine's
// first use; the cards plugged in from outside follow in the order they were plugged in.
void RegisterVideoDevices();
void RegisterKeyboardDevice();

void EnsureMachine() {
  if (started) return;
  // Set before the installers run: any call they make that comes back here returns at once instead
  // of registering everything again, and a PlugInDevice made meanwhile installs directly rather
  // than growing the list being walked.
  started = true;
  RegisterKeyboardDevice();
  RegisterVideoDevices();
  for (DeviceInstaller install : PluggedDevices()) install();
  ResetMachine();
}

void PlugInDevice(DeviceInstaller install) {
  if (started) install();
  else PluggedDevices().push_back(install);
}

uint8_t* ConventionalMemory() { return memory; }

uint8_t* RealModeAddress(uint16_t segment, uint16_t offset) {
  // The mask wraps only because ConventionalBytes is a power of two: FFFF:0010 gives 0xFFFF0 +
  // 0x10 = 0x100000, which becomes 0.
  uint32_t linear = (uint32_t(segment) * 16 + offset) & (ConventionalBytes - 1);
  return memory + linear;
}

uint8_t* TransferBufferAddress() { return RealModeAddress(TransferSegment, 0); }
uint16_t ProgramSegmentPrefix() { return 0x0100; }

// On false the registers are left as the caller set them.
bool SimulateRealModeInt(uint8_t number, RealModeRegisters& regs) {
  EnsureMachine();
  if (!interrupts[number]) return false;
  interrupts[number](regs);
  return true;
}

bool ProtectedModeInt(uint8_t number, RealModeRegisters& regs) { return SimulateRealModeInt(number, regs); }

uintptr_t MapPhysicalRegion(uint32_t physical, uint32_t size) {
  EnsureMachine();
  return mapper ? mapper(physical, size) : 0;
}

uintptr_t ProgramBaseAddress() { return 0; }

void CallProtectedModeRoutine(const uint8_t* code, uint16_t bx, uint16_t dx) {
  EnsureMachine();
  // The caller must supply five readable bytes: the signature, then the number at code[4], whose 8
  // bits cannot overrun the 256-entry table.
  if (std::memcmp(code, RoutineSignature, 4) != 0) return;  // not a routine of ours: nothing runs
  if (ProtectedModeRoutine routine = protectedModeRoutines[code[4]]) routine(bx, dx);
}

void OutPort(uint16_t port, uint8_t value) {
  EnsureMachine();
  if (ports[port].write) ports[port].write(port, value);
}

void OutPortString(uint16_t port, const uint8_t* data, size_t count) {
  EnsureMachine();
  if (PortWrite w = ports[port].write) {
    for (size_t i = 0; i < count; ++i) w(port, data[i]);
  }
}

uint8_t InPort(uint16_t port) {
  EnsureMachine();
  // A port with no reader answers with all bits set.
  return ports[port].read ? ports[port].read(port) : 0xFF;
}

void InstallInterruptService(uint8_t number, InterruptService service) { interrupts[number] = service; }
// Replaces both directions at once; a null write or read leaves that direction unhandled.
void InstallPortHandler(uint16_t port, PortWrite write, PortRead read) { ports[port] = {write, read}; }
void InstallPhysicalMapper(PhysicalMapper m) { mapper = m; }
void InstallProtectedModeRoutine(uint8_t number, ProtectedModeRoutine routine) { protectedModeRoutines[number] = routine; }
void AddResetHook(ResetHook hook) { ResetHooks().push_back(hook); }

void ResetMachine() {
  if (!started) {
    // EnsureMachine sets started before calling ResetMachine, so the nested call does the clearing
    // and this one must not repeat it.
    EnsureMachine();  // registers the devices, then comes back here once
    return;
  }
  // Cleared before the hooks run, in the order they were added, so whatever a hook writes to
  // memory survives. Installed services and port handlers stay.
  std::memset(memory, 0, sizeof memory);
  for (ResetHook hook : ResetHooks()) hook();
}
