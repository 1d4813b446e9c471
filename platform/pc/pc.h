// platform/pc/pc.h: the virtual PC that the drivers, the keyboard poll and the sound calls talk to:
// conventional memory, the DPMI services, software interrupts and I/O ports.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Conventional memory: the first megabyte at its physical addresses.
constexpr uint32_t ConventionalBytes = 0x100000;
uint8_t* ConventionalMemory();
// Pointer to segment:offset (segment × 16 + offset, wrapped to the first megabyte).
uint8_t* RealModeAddress(uint16_t segment, uint16_t offset);

// The real-mode transfer buffer of the DOS extender: a fixed region below 1 MB.
constexpr uint16_t TransferSegment = 0x9000;
constexpr uint32_t TransferBytes = 16384;
uint8_t* TransferBufferAddress();

// The program segment prefix selector handed to the sound system.
uint16_t ProgramSegmentPrefix();

// ---- DPMI.
#pragma pack(push, 1)
// The register structure of the real-mode interrupt simulation (service 0300h).
struct RealModeRegisters {
  uint32_t EDI, ESI, EBP, Reserved, EBX, EDX, ECX, EAX;
  uint16_t Flags, ES, DS, FS, GS, IP, CS, SP, SS;
};
#pragma pack(pop)
static_assert(sizeof(RealModeRegisters) == 50);
constexpr uint16_t CarryFlag = 0x0001;
constexpr uint16_t ZeroFlag = 0x0040;

// Service 0300h: simulates real-mode interrupt `number` with the register set, which receives
// the results. Returns false when nothing serves that interrupt.
bool SimulateRealModeInt(uint8_t number, RealModeRegisters& regs);
// A software interrupt issued from protected mode, passed down by the extender (same services).
bool ProtectedModeInt(uint8_t number, RealModeRegisters& regs);
// Service 0800h: maps a physical address range into linear memory. Returns the linear address,
// or 0 when the host refuses.
uintptr_t MapPhysicalRegion(uint32_t physical, uint32_t size);
// The program's base address: linear address minus base is an address of the program.
uintptr_t ProgramBaseAddress();
// Calls a protected-mode routine copied out of the BIOS (the VBE set-window entry) with BX and DX;
// all general registers are preserved around the call.
void CallProtectedModeRoutine(const uint8_t* code, uint16_t bx, uint16_t dx);

// ---- I/O ports.
void OutPort(uint16_t port, uint8_t value);
void OutPortString(uint16_t port, const uint8_t* data, size_t count);
uint8_t InPort(uint16_t port);

// ---- Wiring of the emulated devices (platform internals and tests).
using InterruptService = void (*)(RealModeRegisters& regs);
void InstallInterruptService(uint8_t number, InterruptService service);
using PortWrite = void (*)(uint16_t port, uint8_t value);
using PortRead = uint8_t (*)(uint16_t port);
void InstallPortHandler(uint16_t port, PortWrite write, PortRead read);
using PhysicalMapper = uintptr_t (*)(uint32_t physical, uint32_t size);
void InstallPhysicalMapper(PhysicalMapper mapper);
using ProtectedModeRoutine = void (*)(uint16_t bx, uint16_t dx);
// A routine that the BIOS exposes through a table copied into program memory: the code bytes
// of such an entry are a four-byte signature and the routine's number.
constexpr uint8_t RoutineSignature[4] = {'C', 'V', 'P', 'M'};
void InstallProtectedModeRoutine(uint8_t number, ProtectedModeRoutine routine);

// Puts the machine in its power-on state: memory cleared, keyboard emptied, every device reset
// (the adapter takes the profile of the current host settings). Tests call it between cases.
using ResetHook = void (*)();
void AddResetHook(ResetHook hook);
void ResetMachine();
// A card plugged in by a unit the PC does not know (the sound card, by the machine's wiring): its
// installer runs once, at the machine's first use after the PC's own devices (at once when the
// machine is up already), and may install services and a reset hook.
using DeviceInstaller = void (*)();
void PlugInDevice(DeviceInstaller install);
// Brings the devices up on first use (called by everything above; ResetMachine implies it).
void EnsureMachine();
