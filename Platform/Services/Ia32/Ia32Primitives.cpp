/** @file
  Bare-metal backend of the hardware primitives: processor instructions on
  a 32-bit x86 processor (in/out, plain memory accesses, CPUID, MMX moves
  followed by EMMS, SIDT, INT3, PAUSE).

  Built only into the freestanding image; the host build binds the same
  primitives to a simulated board instead.
**/
#include <Library/PlatformHardwareLib.h>

namespace {

constexpr UINT8 WIDTH_8  = 1;
constexpr UINT8 WIDTH_16 = 2;
constexpr UINT8 WIDTH_32 = 4;
constexpr UINT8 WIDTH_64 = 8;

constexpr UINT32 CPUID_EAX = 0;
constexpr UINT32 CPUID_EBX = 1;
constexpr UINT32 CPUID_ECX = 2;
constexpr UINT32 CPUID_EDX = 3;

/** What a read of an unsupported width returns: nothing drives the bus. **/
constexpr UINT32 FLOATING_BUS = 0xFFFFFFFFu;

/** IDTR image stored by SIDT: 16-bit limit, then the base. **/
struct __attribute__ ((packed)) IA32_DESCRIPTOR {
  UINT16    Limit;
  UINTN     Base;
};

//
// One MMX register per case: the register number is part of the instruction.
// The value goes through memory so that no general register pair is needed.
//
#define READ_MM(Register, Value) \
  __asm__ __volatile__ ("movq %%" Register ", %0\n\temms" : "=m" (Value) : : "memory")
#define WRITE_MM(Register, Value) \
  __asm__ __volatile__ ("movq %0, %%" Register "\n\temms" : : "m" (Value) : "memory")

} // namespace

/**
  Read an I/O port.

  @param[in] Port   Port number.
  @param[in] Width  1, 2 or 4 bytes.

  @return The value (all ones for another width).
**/
UINT32
EFIAPI
PlatformIoRead (
  IN UINT16  Port,
  IN UINT8   Width
  )
{
  switch (Width) {
    case WIDTH_8: {
      UINT8  Value;
      __asm__ __volatile__ ("inb %w1, %b0" : "=a" (Value) : "Nd" (Port));
      return Value;
    }

    case WIDTH_16: {
      UINT16  Value;
      __asm__ __volatile__ ("inw %w1, %w0" : "=a" (Value) : "Nd" (Port));
      return Value;
    }

    case WIDTH_32: {
      UINT32  Value;
      __asm__ __volatile__ ("inl %w1, %0" : "=a" (Value) : "Nd" (Port));
      return Value;
    }

    default:
      return FLOATING_BUS;
  }
}

/**
  Write an I/O port.

  @param[in] Port   Port number.
  @param[in] Width  1, 2 or 4 bytes (another width writes nothing).
  @param[in] Value  Value to write.
**/
VOID
EFIAPI
PlatformIoWrite (
  IN UINT16  Port,
  IN UINT8   Width,
  IN UINT32  Value
  )
{
  switch (Width) {
    case WIDTH_8:
      __asm__ __volatile__ ("outb %b0, %w1" : : "a" ((UINT8)Value), "Nd" (Port));
      break;

    case WIDTH_16:
      __asm__ __volatile__ ("outw %w0, %w1" : : "a" ((UINT16)Value), "Nd" (Port));
      break;

    case WIDTH_32:
      __asm__ __volatile__ ("outl %0, %w1" : : "a" (Value), "Nd" (Port));
      break;

    default:
      break;
  }
}

/**
  Read memory-mapped register space with one access of Width bytes (an
  8-byte read is two 4-byte accesses on this processor).

  @return The value (all ones for another width).
**/
UINT64
EFIAPI
PlatformMmioRead (
  IN UINTN  Address,
  IN UINT8  Width
  )
{
  switch (Width) {
    case WIDTH_8:
      return *reinterpret_cast<volatile UINT8 *>(Address);
    case WIDTH_16:
      return *reinterpret_cast<volatile UINT16 *>(Address);
    case WIDTH_32:
      return *reinterpret_cast<volatile UINT32 *>(Address);
    case WIDTH_64:
      return *reinterpret_cast<volatile UINT64 *>(Address);
    default:
      return MAX_UINT64;
  }
}

/** Write memory-mapped register space with one access of Width bytes. **/
VOID
EFIAPI
PlatformMmioWrite (
  IN UINTN   Address,
  IN UINT8   Width,
  IN UINT64  Value
  )
{
  switch (Width) {
    case WIDTH_8:
      *reinterpret_cast<volatile UINT8 *>(Address) = (UINT8)Value;
      break;
    case WIDTH_16:
      *reinterpret_cast<volatile UINT16 *>(Address) = (UINT16)Value;
      break;
    case WIDTH_32:
      *reinterpret_cast<volatile UINT32 *>(Address) = (UINT32)Value;
      break;
    case WIDTH_64:
      *reinterpret_cast<volatile UINT64 *>(Address) = Value;
      break;
    default:
      break;
  }
}

/**
  CPUID of Leaf; ECX is left as it is (the leaves used take no sub-leaf).

  @param[in]  Leaf       CPUID leaf in EAX.
  @param[out] Registers  EAX, EBX, ECX, EDX.
**/
VOID
EFIAPI
PlatformCpuid (
  IN  UINT32  Leaf,
  OUT UINT32  Registers[4]
  )
{
  UINT32  Eax;
  UINT32  Ebx;
  UINT32  Ecx;
  UINT32  Edx;

  __asm__ __volatile__ ("cpuid" : "=a" (Eax), "=b" (Ebx), "=c" (Ecx), "=d" (Edx) : "a" (Leaf));
  Registers[CPUID_EAX] = Eax;
  Registers[CPUID_EBX] = Ebx;
  Registers[CPUID_ECX] = Ecx;
  Registers[CPUID_EDX] = Edx;
}

/**
  Read MMX register Index (0-7), then EMMS so that x87 code can run.

  @return The 64-bit register value (0 for another index).
**/
UINT64
EFIAPI
PlatformReadMm (
  IN UINT8  Index
  )
{
  UINT64  Value = 0;

  switch (Index) {
    case 0: READ_MM ("mm0", Value); break;
    case 1: READ_MM ("mm1", Value); break;
    case 2: READ_MM ("mm2", Value); break;
    case 3: READ_MM ("mm3", Value); break;
    case 4: READ_MM ("mm4", Value); break;
    case 5: READ_MM ("mm5", Value); break;
    case 6: READ_MM ("mm6", Value); break;
    case 7: READ_MM ("mm7", Value); break;
    default: break;
  }

  return Value;
}

/** Load MMX register Index (0-7) with Value, then EMMS. **/
VOID
EFIAPI
PlatformWriteMm (
  IN UINT8   Index,
  IN UINT64  Value
  )
{
  switch (Index) {
    case 0: WRITE_MM ("mm0", Value); break;
    case 1: WRITE_MM ("mm1", Value); break;
    case 2: WRITE_MM ("mm2", Value); break;
    case 3: WRITE_MM ("mm3", Value); break;
    case 4: WRITE_MM ("mm4", Value); break;
    case 5: WRITE_MM ("mm5", Value); break;
    case 6: WRITE_MM ("mm6", Value); break;
    case 7: WRITE_MM ("mm7", Value); break;
    default: break;
  }
}

/** @return Base of the interrupt descriptor table (SIDT). **/
UINTN
EFIAPI
PlatformReadIdtBase (
  VOID
  )
{
  IA32_DESCRIPTOR  Idtr;

  __asm__ __volatile__ ("sidt %0" : "=m" (Idtr));
  return Idtr.Base;
}

/** INT3; returns when the breakpoint exception handler returns. **/
VOID
EFIAPI
PlatformBreakpoint (
  VOID
  )
{
  __asm__ __volatile__ ("int3" : : : "memory");
}

/** PAUSE: spin-loop hint. **/
VOID
EFIAPI
PlatformCpuPause (
  VOID
  )
{
  __asm__ __volatile__ ("pause" : : : "memory");
}

/**
  Store Size bytes into a module global. The image runs from flash, so the
  store may not take; readers cope with the built-in value.
**/
VOID
EFIAPI
PlatformModuleGlobalWrite (
  OUT VOID        *Global,
  IN  CONST VOID  *Value,
  IN  UINTN       Size
  )
{
  volatile UINT8  *Destination = static_cast<volatile UINT8 *>(Global);
  CONST UINT8     *Source      = static_cast<CONST UINT8 *>(Value);

  for (UINTN Index = 0; Index < Size; Index++) {
    Destination[Index] = Source[Index];
  }
}

/**
  One turn of a dead loop: PAUSE, then check whether the debugger released
  the processor by setting *Release.

  @retval TRUE   Released.
  @retval FALSE  Keep waiting.
**/
BOOLEAN
EFIAPI
PlatformDeadLoopPoll (
  IN OUT volatile UINTN  *Release
  )
{
  PlatformCpuPause ();
  return *Release != 0;
}

/**
  Board tables supplied in place of the image's own: none on the board
  itself, where the image carries the board's tables.

  @return NULL.
**/
CONST VOID *
EFIAPI
PlatformBoardTableGet (
  IN  CONST CHAR8  *Name,
  OUT UINTN        *Size
  )
{
  *Size = 0;
  return NULL;
}
